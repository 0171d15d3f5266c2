// Tells the user to wait until the token shows its next code.
#pragma once

#include <memory>

#include "interaction.h"

class SettingsManager;

class WaitForNextTokenInteraction : public Interaction {
 public:
  explicit WaitForNextTokenInteraction(std::weak_ptr<SettingsManager> settings)
      : settings(std::move(settings)) {}

  // Focuses the dialog's only action.
  virtual void set_widget_focus() = 0;

 protected:
  std::weak_ptr<SettingsManager> settings;
};

// The smart card's PIN.
#pragma once

#include <memory>
#include <string>

#include "security_indicator_interaction.h"

class SettingsManager;

class SmartcardPinInteraction : public SecurityIndicatorInteraction {
 public:
  explicit SmartcardPinInteraction(std::weak_ptr<SettingsManager> settings)
      : settings(std::move(settings)) {}

  virtual std::string pin() const = 0;
  // The caller uses it to clear the PIN.
  virtual void set_pin(const std::string& pin) = 0;
  virtual void set_widget_focus() = 0;

 protected:
  std::weak_ptr<SettingsManager> settings;
};

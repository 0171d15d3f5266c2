// A new SecurID PIN, entered twice.
#pragma once

#include <memory>
#include <string>

#include "interaction.h"

class SettingsManager;

class EnterPinInteraction : public Interaction {
 public:
  explicit EnterPinInteraction(std::weak_ptr<SettingsManager> settings)
      : settings(std::move(settings)) {}

  virtual std::string pin1() const = 0;
  virtual void set_pin1(const std::string& pin) = 0;
  // The PIN repeated.
  virtual std::string pin2() const = 0;
  virtual void set_pin2(const std::string& pin) = 0;
  virtual void set_widget_focus() = 0;
  // While the entries differ the dialog shows "PINs do not match" and refuses
  // to accept; equal, non-empty PINs may be accepted.
  virtual void verify_matching_PINs() = 0;

 protected:
  std::weak_ptr<SettingsManager> settings;
};

// SecurID user name and passcode.
#pragma once

#include <string>

#include "security_indicator_interaction.h"

class RsaPasscodeInteraction : public SecurityIndicatorInteraction {
 public:
  // On: the user can see the user name but not change it.
  virtual void set_readonly_username(bool on) = 0;
  virtual std::string username() const = 0;
  virtual void set_username(const std::string& user) = 0;
  virtual std::string passcode() const = 0;
  // The callers use it to clear the passcode.
  virtual void set_passcode(const std::string& passcode) = 0;
  virtual void set_widget_focus() = 0;
};

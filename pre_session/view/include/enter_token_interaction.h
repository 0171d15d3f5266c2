// The next SecurID token code.
#pragma once

#include <string>

#include "interaction.h"

class EnterTokenInteraction : public Interaction {
 public:
  virtual std::string token() const = 0;
  // The callers use it to clear the code.
  virtual void set_token(const std::string& token) = 0;
  virtual void set_widget_focus() = 0;
};

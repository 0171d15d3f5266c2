// A message for the user, shown with a severity.
#pragma once

#include <string>

#include "interaction.h"

class ErrorInteraction : public Interaction {
 public:
  // The severity of a message (fixed numbers). Held as int: a kind outside
  // the list may be passed, and is shown as an error.
  enum ErrorType : int {
    kInformation = 0,
    kAlert = 1,
    kError = 2,
    kCatastrophic = 3,  // the connection to the broker is lost
  };

  // Message options, as passed to setOptions and to
  // View::create_error_interaction_modal: only the low two bits count; 1
  // information, 2 alert, any other value error.
  enum EMessageOptions : unsigned {
    kOptionsMask = 3u,
    kOptionInformation = 1u,
    kOptionAlert = 2u,
  };

  virtual void setOptions(unsigned options) = 0;
  virtual void setErrorMsg(const std::string& text) = 0;
  virtual void setInfoMsg(const std::string& text) = 0;
  virtual void setWarningMsg(const std::string& text) = 0;
};

// An interaction that shows how far the broker's identity is trusted, beside
// the server's address.
#pragma once

#include <string>

#include "interaction.h"

class SecurityIndicatorInteraction : public Interaction {
 public:
  // Fixed numbers.
  enum ESecurityLevel {
    kSecurityError = 0,  // the server's identity is not verified
    kSecurityAlert = 1,  // the user chose to trust a server that cannot be verified
    kSecurityGood = 2,   // the server's identity has been verified
  };

  virtual void setSecurityIndicator(ESecurityLevel level, const std::string& server) = 0;
  // The level and the server text last set.
  virtual ESecurityLevel security_level() const = 0;
  virtual std::string security_text() const = 0;
};

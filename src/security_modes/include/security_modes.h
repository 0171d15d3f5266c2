// The certificate verification mode: stored among the settings and applied
// by the transport when it judges a broker's certificate.
#pragma once

namespace Security {

enum Modes {
  kNoVerification = -2,      // the broker-type probe; a failed handshake counts as success
  kAskSettings = -1,         // resolve through SettingsManager::secuirty_level
  kAcceptAll = 0,            // accept every certificate, noting whether it was verified
  kAllowUserOverride = 1,    // the user may accept a self-issued or out-of-date certificate
  kVerifiedOnly = 2,         // accept verified certificates only
};

}  // namespace Security

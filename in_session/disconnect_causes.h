// The message the user sees when a session ends, by the SDK's disconnect
// cause. Causes without a row end the session silently.
#pragma once

#include <optional>
#include <string>

struct DisconnectMessage {
  enum Kind { kError, kWarning };
  Kind kind;
  std::string text;  // untranslated; the translation context is "InSessionController"
};

std::optional<DisconnectMessage> disconnect_message(int cause);

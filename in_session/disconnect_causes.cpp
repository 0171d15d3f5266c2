/*
 * Gives the message for an SDK disconnect cause. The configuration-error cause gets an error whose
 * text carries the cause in hexadecimal, other causes are looked up in a fixed table of kind and
 * text, and a cause found in neither place gets no message.
 */
#include "disconnect_causes.h"

#include <cstdio>

namespace {

// One table row; the cause is matched by equality.
struct Row {
  int cause;
  DisconnectMessage::Kind kind;
  const char* text;
};

// Kept out of kRows because its text is built around the number.
constexpr int kConfigurationError = 513;

// Searched front to back; the first row with an equal cause supplies both the kind and the text.
const Row kRows[] = {
    {0, DisconnectMessage::kWarning,
     "This desktop has no sources available or it has timed out.  Please try connecting to this desktop again "
     "later."},
    {256, DisconnectMessage::kError, "The Connection Server has stopped this session due to an internal error"},
    {257, DisconnectMessage::kWarning,
     "You have been disconnected because you logged in from another location or your host was shutdown or "
     "restarted. Click OK to continue."},
    {258, DisconnectMessage::kWarning,
     "You have been disconnected because your session timed out. Click OK to continue."},
    {260, DisconnectMessage::kWarning,
     "You have been disconnected because an administrator disconnected you. Click OK to continue."},
    {261, DisconnectMessage::kWarning,
     "You have been disconnected because you logged in from another location. Click OK to continue."},
    {770, DisconnectMessage::kWarning,
     "You have been disconnected an administrator disconnected you. Click OK to continue."},
    {1024, DisconnectMessage::kError, "The network connection has been lost (TCP/TLS)"},
    {1025, DisconnectMessage::kError, "Session startup has timed out (media channels)"},
    {1026, DisconnectMessage::kError, "Session startup has timed out (UDP)"},
    {1027, DisconnectMessage::kError, "The network connection has been lost (UDP)"},
    {1028, DisconnectMessage::kError, "Session stopped due to an incompatible VM video driver version"},
    {1029, DisconnectMessage::kError,
     "Failed to find a common enabled encryption algorithm (AES-GCM-128 or SALSA-12-256)"},
    {1031, DisconnectMessage::kError,
     "The network connection has been closed (TCP/TLS) possibly due to AES-GCM-128 being disabled"},
};

}  // namespace

std::optional<DisconnectMessage> disconnect_message(int cause) {
  if (cause == kConfigurationError) {
    // Sixteen bytes hold any unsigned in hex along with its terminator; 513 prints as 201, so the
    // text reads (0x201).
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(cause));
    return DisconnectMessage{DisconnectMessage::kError,
                             std::string("You have been disconnected due to a configuration error (0x") + hex +
                                 "). Please contact your IT administrator for assistance."};
  }
  for (const Row& row : kRows)
    if (row.cause == cause) return DisconnectMessage{row.kind, row.text};
  // Causes found in neither place, such as 259, give no message.
  return std::nullopt;
}

// What the client tells the broker about itself when it connects; no setting
// changes it. Both the state machine and the sequential path send these.
#pragma once

namespace client_identity {

inline constexpr char kProductName[] = "Vorlane kovra client";
inline constexpr char kProductVersion[] = "1.0";
inline constexpr char kPlatform[] = "Unknown";
inline constexpr char kLocale[] = "en_US";

}  // namespace client_identity

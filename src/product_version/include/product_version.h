// The product's version as people see it: major, minor, patch and build
// joined by dots (1.0.0.25113), the same in --version and in both About
// texts. The broker hears the client's protocol version, which is another
// thing.
#pragma once

#include <string>

namespace product_version {

inline constexpr int kMajor = 1;
inline constexpr int kMinor = 0;
inline constexpr int kPatch = 0;
inline constexpr int kBuild = 25113;

inline std::string text() {
  return std::to_string(kMajor) + '.' + std::to_string(kMinor) + '.' + std::to_string(kPatch) + '.' +
         std::to_string(kBuild);
}

}  // namespace product_version

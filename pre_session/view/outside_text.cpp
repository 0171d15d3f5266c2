#include "outside_text.h"

namespace {

// The UTF-8 form of U+202A to U+202E is E2 80 AA to E2 80 AE, that of
// U+2066 to U+2069 is E2 81 A6 to E2 81 A9.
bool is_explicit_direction_at(const std::string& text, std::size_t i) {
  if (i + 2 >= text.size() || static_cast<unsigned char>(text[i]) != 0xE2) return false;
  const auto second = static_cast<unsigned char>(text[i + 1]);
  const auto third = static_cast<unsigned char>(text[i + 2]);
  return (second == 0x80 && third >= 0xAA && third <= 0xAE) || (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

}  // namespace

std::string isolated_outside_text(const std::string& text) {
  if (text.empty()) return text;
  static const char kFirstStrongIsolate[] = "\xE2\x81\xA8";
  static const char kPopDirectionalIsolate[] = "\xE2\x81\xA9";
  std::string out = kFirstStrongIsolate;
  out.reserve(text.size() + 6);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_explicit_direction_at(text, i)) {
      i += 2;
    } else {
      out += text[i];
    }
  }
  out += kPopDirectionalIsolate;
  return out;
}

std::string shown_failure(const ConnectionBrokerClient::Result& result) {
  return result.context + ": " + isolated_outside_text(result.detail);
}

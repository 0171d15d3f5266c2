#include "wide_text.h"

#include <iterator>

#include <utf8.h>

std::string WideToUtf8(const WideString& text) {
  std::string out;
  out.reserve(text.size());
  utf8::utf16to8(text.begin(), text.end(), std::back_inserter(out));
  return out;
}

WideString Utf8ToWide(const std::string& text) {
  // Every kind of bad input (stray bytes, truncated sequences, encoded
  // surrogates) is reported the same way.
  const auto invalid = utf8::find_invalid(text.begin(), text.end());
  if (invalid != text.end()) {
    throw utf8::invalid_utf8(static_cast<std::uint8_t>(*invalid));
  }
  WideString out;
  out.reserve(text.size());
  utf8::utf8to16(text.begin(), text.end(), std::back_inserter(out));
  return out;
}

// The body of HttpsXmlClient's reply as XML: its nesting depth bounded
// before the parser descends into it, then parsed in place.
#include "https_xml_client_http.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include <rapidxml/rapidxml.hpp>

namespace https_xml {

std::size_t xml_nesting_depth(const char* text, std::size_t size, std::size_t limit) {
  // A walk over the text that takes every step the parser takes (default
  // flags), with the parser's own character classes, but keeps the open
  // elements in a counter instead of on the call stack. It may go on where
  // the parser would stop with an error; it never stops or skips earlier, so
  // the depth it finds is never below the parser's.
  using tables = rapidxml::internal::lookup_tables<0>;
  std::size_t p = 0, depth = 0, deepest = 0;
  // The parser reads a zero-terminated copy: past the end it sees a zero.
  auto at = [&](std::size_t i) -> unsigned char {
    return i < size ? static_cast<unsigned char>(text[i]) : 0;
  };
  auto is_space = [&](std::size_t i) { return tables::lookup_whitespace[at(i)] != 0; };
  auto skip_space = [&] {
    while (is_space(p)) ++p;
  };
  auto skip_name = [&] {
    while (tables::lookup_node_name[at(p)]) ++p;
  };
  // Moves past the next `close` (of 2 or 3 bytes); false at the end.
  auto skip_past = [&](const char* close) {
    const std::size_t n = std::strlen(close);
    for (;; ++p) {
      if (at(p) == 0) return false;
      if (p + n <= size && std::memcmp(text + p, close, n) == 0) break;
    }
    p += n;
    return true;
  };
  auto matches = [&](std::size_t i, const char* literal) {
    const std::size_t n = std::strlen(literal);
    return i + n <= size && std::memcmp(text + i, literal, n) == 0;
  };
  // One node after its "<"; false where the parser fails.
  auto node = [&]() -> bool {
    const unsigned char c = at(p);
    if (c == '?') {
      ++p;  // "<?>" does not end there
      return skip_past("?>");
    }
    if (c == '!') {
      if (matches(p + 1, "--")) {
        p += 3;
        return skip_past("-->");
      }
      if (matches(p + 1, "[CDATA[")) {
        p += 8;
        return skip_past("]]>");
      }
      if (matches(p + 1, "DOCTYPE") && is_space(p + 8)) {
        p += 9;
        while (at(p) != '>') {
          if (at(p) == 0) return false;
          if (at(p++) != '[') continue;
          for (int brackets = 1; brackets > 0; ++p) {
            if (at(p) == 0) return false;
            if (at(p) == '[') ++brackets;
            if (at(p) == ']') --brackets;
          }
        }
        ++p;
        return true;
      }
      // Any other "<!": skipped to the next ">", brackets or not.
      for (++p; at(p) != '>'; ++p) {
        if (at(p) == 0) return false;
      }
      ++p;
      return true;
    }
    // An element: name (quotes included, if the parser takes them),
    // attributes, then "/>" or ">" and its contents.
    const std::size_t name = p;
    skip_name();
    if (p == name) return false;
    skip_space();
    while (tables::lookup_attribute_name[at(p)]) {
      ++p;
      while (tables::lookup_attribute_name[at(p)]) ++p;
      skip_space();
      if (at(p) != '=') return false;
      ++p;
      skip_space();
      const unsigned char quote = at(p);
      if (quote != '\'' && quote != '"') return false;
      for (++p; at(p) != quote; ++p) {
        if (at(p) == 0) return false;
      }
      ++p;
      skip_space();
    }
    if (at(p) == '/') {
      ++p;
      if (at(p) != '>') return false;
      ++p;
      return true;
    }
    if (at(p) != '>') return false;
    ++p;
    ++depth;
    deepest = std::max(deepest, depth);
    return true;
  };

  if (matches(0, "\xEF\xBB\xBF")) p = 3;
  while (deepest <= limit) {
    skip_space();
    const unsigned char c = at(p);
    if (depth == 0) {
      // Between top-level nodes only "<" may follow.
      if (c != '<') break;
      ++p;
      if (!node()) break;
      continue;
    }
    if (c == 0) break;
    if (c != '<') {
      // Character data runs to the next "<".
      while (at(p) != 0 && at(p) != '<') ++p;
      continue;
    }
    if (at(p + 1) == '/') {
      p += 2;
      skip_name();
      skip_space();
      if (at(p) != '>') break;
      ++p;
      --depth;
      continue;
    }
    ++p;
    if (!node()) break;
  }
  return deepest;
}

IHttpsXmlClient::PostResult parse_xml_reply(const std::string& body) {
  const char* const processing = "processing connection server reply";
  if (xml_nesting_depth(body.data(), body.size(), kMaxXmlDepth) > kMaxXmlDepth)
    return IHttpsXmlClient::PostResult("reply nested deeper than " + std::to_string(kMaxXmlDepth) + " levels",
                                       processing);
  try {
    std::shared_ptr<char[]> text(new char[body.size() + 1]);
    std::memcpy(text.get(), body.data(), body.size());
    text[body.size()] = '\0';
    auto doc = std::make_shared<rapidxml::xml_document<char>>();
    doc->parse<0>(text.get());
    IHttpsXmlClient::PostResult result;
    result.reply_text = text;
    result.reply_doc = doc;
    return result;
  } catch (const std::exception& e) {
    return IHttpsXmlClient::PostResult(e.what(), processing);
  }
}

}  // namespace https_xml

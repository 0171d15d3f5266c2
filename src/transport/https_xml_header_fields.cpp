/*
 * Helpers for header field lines: a name compared without regard to letter case, blanks and tabs
 * trimmed from both ends, and a line split at its first colon into a name and a trimmed value.
 */
#include "https_xml_header_fields.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <string>

namespace https_xml {
namespace fields {

bool same_name(const std::string& a, const char* b) {
  std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string trim(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return text.substr(b, e - b);
}

bool split_field(const std::string& line, std::string& name, std::string& value) {
  std::size_t colon = line.find(':');
  // A line starting with a colon has an empty name and is refused too. Later colons stay in the
  // value: "Host: a:443" gives "a:443".
  if (colon == std::string::npos || colon == 0) return false;
  name = line.substr(0, colon);
  value = trim(line.substr(colon + 1));
  return true;
}

}  // namespace fields
}  // namespace https_xml

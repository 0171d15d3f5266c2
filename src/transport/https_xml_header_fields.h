// Reading the field lines of an HTTP header, as the reply reader and the
// cookie reader of HttpsXmlClient's HTTP side both do.
#pragma once

#include <cstddef>
#include <string>

namespace https_xml {
namespace fields {

// The field name equals b, letter case ignored.
bool same_name(const std::string& a, const char* b);

// Without the blanks and tabs at either end.
std::string trim(const std::string& text);

// Splits a header line into its name and trimmed value; false without a colon.
bool split_field(const std::string& line, std::string& name, std::string& value);

// Calls f(line) for every field line of the header after the status line,
// unfolded: a line that begins with a blank or a tab continues the field
// before it, and its line end counts as one blank (RFC 9112 section 5.2).
// Such a line with no field before it is passed over.
template <class F>
void for_each_field(const std::string& header, F f) {
  std::string field;
  bool have_field = false;
  std::size_t pos = header.find("\r\n");
  while (pos != std::string::npos) {
    const std::size_t start = pos + 2;
    const std::size_t end = header.find("\r\n", start);
    if (end == std::string::npos || end == start) break;
    if (header[start] == ' ' || header[start] == '\t') {
      if (have_field) {
        field += ' ';
        field.append(header, start, end - start);
      }
    } else {
      if (have_field) f(field);
      field.assign(header, start, end - start);
      have_field = true;
    }
    pos = end;
  }
  if (have_field) f(field);
}

}  // namespace fields
}  // namespace https_xml

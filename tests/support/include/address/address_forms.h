// Every form an address may take and every form it may not, one named row
// each: the one table that both the transport's split and the controller's
// address parser are held to.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace test_support {

// One row of the table. `text` is the input, and the other four fields are what the split or
// parser must yield from it. On a refused row those four are all empty, so a test compares them
// only when `accepted` is true.
struct AddressForm {
  // Unique in the table; `PrintTo` prints it, so a failing row is named by it rather than dumped
  // field by field.
  const char* name;
  const char* text;
  bool accepted;
  const char* scheme;  // in lower case, with "://"
  const char* host;    // without brackets
  // Leading zeros are dropped, e.g. "host:08443" gives "8443". The accepted range is 1 to 65535 in
  // at most five digits: "host:00080" is accepted, but "host:000080", "host:0" and "host:65536"
  // are refused.
  const char* port;    // in decimal; empty: none given, the default applies
  // Starts with "/" when present, e.g. "broker.example/kovra" gives "/kovra". A colon with no port
  // before the path, as in "host:/path", is refused.
  const char* path;
};
// Googletest finds this overload by argument lookup when it prints a parameter, so test output
// shows only the row's name.
inline void PrintTo(const AddressForm& form, std::ostream* os) { *os << form.name; }

inline std::vector<AddressForm> address_forms() {
  return {
      // Accepted.
      {"name", "host", true, "", "host", "", ""},
      {"name_port", "host:443", true, "", "host", "443", ""},
      {"name_colon_without_port", "host:", true, "", "host", "", ""},
      {"https_name_port", "https://host:8443", true, "https://", "host", "8443", ""},
      {"http_name", "http://10.1.2.3", true, "http://", "10.1.2.3", "", ""},
      {"https_capitals", "HTTPS://host", true, "https://", "host", "", ""},
      {"https_mixed_case_port", "Https://host:8443", true, "https://", "host", "8443", ""},
      {"http_capitals_ipv6", "HTTP://[::1]:80", true, "http://", "::1", "80", ""},
      {"ipv4_port", "1.2.3.4:8443", true, "", "1.2.3.4", "8443", ""},
      {"ipv4", "1.2.3.4", true, "", "1.2.3.4", "", ""},
      {"name_path", "broker.example/kovra", true, "", "broker.example", "", "/kovra"},
      {"https_name_path", "https://broker.example/path", true, "https://", "broker.example", "", "/path"},
      {"https_name_port_path", "https://broker.example:443/index.html", true, "https://", "broker.example", "443",
       "/index.html"},
      {"ipv6", "[::1]", true, "", "::1", "", ""},
      {"ipv6_port", "[::1]:8443", true, "", "::1", "8443", ""},
      {"ipv6_colon_without_port", "[::1]:", true, "", "::1", "", ""},
      {"ipv6_long_port", "[2001:db8::5]:8443", true, "", "2001:db8::5", "8443", ""},
      {"https_ipv6", "https://[2001:db8::5]", true, "https://", "2001:db8::5", "", ""},
      {"https_ipv6_port_path", "https://[fe80::1]:443/x", true, "https://", "fe80::1", "443", "/x"},
      {"ipv6_path", "[::1]/x", true, "", "::1", "", "/x"},
      {"ipv4_mapped_ipv6", "[::ffff:1.2.3.4]:443", true, "", "::ffff:1.2.3.4", "443", ""},
      {"port_lowest", "host:1", true, "", "host", "1", ""},
      {"port_highest", "127.0.0.1:65535", true, "", "127.0.0.1", "65535", ""},
      {"ipv6_port_highest", "[::1]:65535", true, "", "::1", "65535", ""},
      {"port_leading_zero", "host:08443", true, "", "host", "8443", ""},
      {"port_five_digits_padded", "host:00080", true, "", "host", "80", ""},
      // Refused.
      {"empty", "", false, "", "", "", ""},
      {"scheme_alone", "https://", false, "", "", "", ""},
      {"port_without_host", ":443", false, "", "", "", ""},
      {"ipv6_unclosed", "[::1", false, "", "", "", ""},
      {"https_ipv6_unclosed", "https://[::1", false, "", "", "", ""},
      {"ipv6_then_letter", "[::1]x", false, "", "", "", ""},
      {"ipv6_port_letter", "[::1]:x", false, "", "", "", ""},
      {"ipv6_two_ports", "[::1]:8443:1", false, "", "", "", ""},
      {"brackets_empty", "[]", false, "", "", "", ""},
      {"brackets_name", "[localhost]:443", false, "", "", "", ""},
      {"brackets_ipv4", "[127.0.0.1]:443", false, "", "", "", ""},
      {"ipv6_bare", "::1", false, "", "", "", ""},
      {"ipv6_bare_long", "2001:db8::5", false, "", "", "", ""},
      {"port_letters", "host:port", false, "", "", "", ""},
      {"port_then_letters", "broker.example:44x3", false, "", "", "", ""},
      {"two_ports", "host:1:2", false, "", "", "", ""},
      {"bracket_in_name", "ho[st", false, "", "", "", ""},
      {"other_scheme", "ftp://broker.example", false, "", "", "", ""},
      {"other_scheme_capitals", "FTP://broker.example", false, "", "", "", ""},
      {"https_capitals_alone", "HTTPS://", false, "", "", "", ""},
      {"colon_before_path", "host:/path", false, "", "", "", ""},
      {"port_zero", "host:0", false, "", "", "", ""},
      {"port_zero_padded", "host:00000", false, "", "", "", ""},
      {"port_65536", "host:65536", false, "", "", "", ""},
      {"port_70000", "127.0.0.1:70000", false, "", "", "", ""},
      {"ipv6_port_99999", "[::1]:99999", false, "", "", "", ""},
      {"ipv6_port_100789", "[::1]:100789", false, "", "", "", ""},
      {"port_six_digits_padded", "host:000080", false, "", "", "", ""},
      {"port_twenty_digits", "host:18446744073709551617", false, "", "", "", ""},
      {"port_plus", "host:+80", false, "", "", "", ""},
      {"port_minus", "host:-1", false, "", "", "", ""},
      {"port_space", "host: 80", false, "", "", "", ""},
      {"https_port_70000_path", "https://host:70000/path", false, "", "", "", ""},
  };
}

}  // namespace test_support

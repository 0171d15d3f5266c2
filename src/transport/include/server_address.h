// The address a broker client connects to, as a user types it:
// "[http[s]://]host[:port]", where the host is a name, an IPv4 address or an
// IPv6 address in brackets ("[2001:db8::5]:8443"). The brackets keep the
// address's own colons apart from the one before the port.
#pragma once

#include <string>

namespace server_address {

struct Parts {
  std::string scheme;  // "http://", "https://" or empty, as written
  std::string host;    // what is looked up: a name, or an address without brackets
  std::string port;    // the port given, or the default port when none is
};

// Splits the address; false, and `out` untouched, when it is not one (a
// second colon outside brackets, letters after the colon, anything after the
// closing bracket but a port, brackets around anything but an IPv6 address).
bool split(const std::string& url, const std::string& default_port, Parts& out);

// The host as an address names it: an IPv6 address in brackets, anything
// else as it is.
std::string shown_host(const std::string& host);

}  // namespace server_address

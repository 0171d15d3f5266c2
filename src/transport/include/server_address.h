// What an address is, the one reading of it that every part of the client
// shares (the broker clients, the probe, the direct road), as a user types it:
//
//   [http:// | https://] host [ ":" [port] ] [ "/" path ]
//
//   host  a name or an IPv4 address (no ":", "/", "[" or "]" in it), or an
//         IPv6 address in brackets ("[2001:db8::5]"); never empty. The
//         brackets keep the address's own colons apart from the port's, so a
//         bare IPv6 address is not an address.
//   port  1 to 65535 in decimal: one to five digits, no sign. Given as "08443"
//         it is port 8443; a longer text or any other value is refused, never
//         handed to the system's look-up (which would take it modulo 65536).
//         A colon with no port after it, at the end, stands for no port.
//   path  a "/" right after the host or port and all that follows; not read.
// A scheme is read without regard to case ("HTTPS://" is "https://"); any
// other scheme is no address.
#pragma once

#include <string>

namespace server_address {

struct Parts {
  std::string scheme;  // "http://", "https://" (in lower case, however written) or empty
  std::string host;    // what is looked up: a name, or an address without brackets
  std::string port;    // the port in decimal without leading zeros, or the default port when none is given
  std::string path;    // "/" and what follows it, or empty
};

// Splits the address; false, and `out` untouched, when it is not one.
bool split(const std::string& url, const std::string& default_port, Parts& out);

// A port's digits as the port in decimal without leading zeros ("08443"
// gives "8443"), or empty when they name none of 1 to 65535: one to five
// digits, no sign.
std::string port_number(const std::string& digits);

// True when `host` is an IPv4 address in four decimal parts or an IPv6
// address (without brackets) rather than a name: the forms a certificate is
// judged against as an IP address, and for which no name is sent in the
// handshake. Shorter IPv4 forms ("127.1") are judged as names, which no
// certificate for the address matches.
bool is_ip_literal(const std::string& host);

// The address the system's look-up reads `host` as without asking anyone
// (getaddrinfo with AI_NUMERICHOST), as inet_ntop writes it: "0:0::1" gives
// "::1", and the short IPv4 forms the look-up takes ("127.1", "2130706433",
// "0x7f.0.0.1", "010.0.0.1" in octal) the dotted address they reach; an IPv4
// address mapped into IPv6 ("::ffff:127.0.0.1") gives the IPv4 address, which
// a connection to it reaches. Any other text (a name, an address in brackets)
// as it is.
std::string canonical_ip_text(const std::string& host);

// `text` with its ASCII letters in lower case, as a scheme and a host name
// are compared: the user's locale has no say.
std::string lower_case(std::string text);

// The host as an address names it: an IPv6 address in brackets, anything
// else as it is.
std::string shown_host(const std::string& host);

}  // namespace server_address

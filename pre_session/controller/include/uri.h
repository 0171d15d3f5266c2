// Splits an address as the user types it (a host, a host and port, or a full
// http or https address) into scheme, host and port. Used to find the host
// of a direct connection.
#pragma once

#include <string>

class Uri {
 public:
  Uri() = default;
  Uri(const Uri&) = default;
  explicit Uri(const std::string& address) { parse(address); }

  // Fields of the first match of
  //   ^((http|https)://)?(\[[^]]*\]|[^:/]*)(:([0-9]*))?.*
  // (case-sensitive). The host ends at the first ":" or "/", so a path never
  // becomes part of it; a bracketed IPv6 literal is one host, given without
  // its brackets. Nothing is defaulted: no port leaves the port empty.
  void parse(const std::string& address);

  std::string protocol;  // "http", "https" or empty
  std::string hostName;
  std::string port;      // digits only, or empty
};

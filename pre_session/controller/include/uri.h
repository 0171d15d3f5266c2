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

  // The fields of the address as the transport reads it
  // (server_address::split): a bracketed IPv6 address is one host, given
  // without its brackets, and a path is left out. Nothing is defaulted: no
  // port leaves the port empty. What is not an address leaves every field
  // empty.
  void parse(const std::string& address);

  std::string protocol;  // "http", "https" or empty
  std::string hostName;
  std::string port;      // 1 to 65535 in decimal, or empty
};

#include "uri.h"

#include "server_address.h"

void Uri::parse(const std::string& address) {
  server_address::Parts parts;
  if (!server_address::split(address, std::string(), parts)) return;
  // The scheme as written ends in "://".
  protocol = parts.scheme.substr(0, parts.scheme.find(':'));
  hostName = parts.host;
  port = parts.port;
}

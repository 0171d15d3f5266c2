#include "uri.h"

#include "server_address.h"

void Uri::parse(const std::string& address) {
  // Left empty when refused: nothing of an earlier address stays behind.
  server_address::Parts parts;
  server_address::split(address, std::string(), parts);
  // The scheme ends in "://".
  protocol = parts.scheme.substr(0, parts.scheme.find(':'));
  hostName = parts.host;
  port = parts.port;
}

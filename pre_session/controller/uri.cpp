#include "uri.h"

#include <boost/regex.hpp>

void Uri::parse(const std::string& address) {
  static const boost::regex pattern("^((http|https)://)?(\\[[^\\]]*\\]|[^:/]*)(:([0-9]*))?.*");
  boost::smatch match;
  if (!boost::regex_match(address, match, pattern)) return;
  protocol = match[2].matched ? match[2].str() : std::string();
  hostName = match[3].matched ? match[3].str() : std::string();
  if (hostName.size() >= 2 && hostName.front() == '[' && hostName.back() == ']')
    hostName = hostName.substr(1, hostName.size() - 2);
  port = match[5].matched ? match[5].str() : std::string();
}

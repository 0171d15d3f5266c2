#include "server_address.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/address_v6.hpp>
#include <boost/regex.hpp>

namespace server_address {

namespace {

bool is_ipv6_address(const std::string& text) {
  boost::system::error_code error;
  boost::asio::ip::make_address_v6(text, error);
  return !error;
}

}  // namespace

bool split(const std::string& url, const std::string& default_port, Parts& out) {
  // Group 4 is a bracketed literal's inside, group 5 any other host: up to
  // the first colon, and no bracket in it.
  static const boost::regex pattern("^((http|https)://)?(\\[([^\\]]*)\\]|([^:\\[\\]]*))(:([0-9]*))?");
  boost::smatch match;
  if (!boost::regex_match(url, match, pattern)) return false;
  const bool bracketed = match[4].matched;
  if (bracketed && !is_ipv6_address(match[4].str())) return false;
  out.scheme = match[1].str();
  out.host = bracketed ? match[4].str() : match[5].str();
  const std::string port = match[7].str();
  out.port = port.empty() ? default_port : port;
  return true;
}

std::string shown_host(const std::string& host) {
  return is_ipv6_address(host) ? "[" + host + "]" : host;
}

}  // namespace server_address

/*
 * Reads a typed server address into scheme, host, port and path, and derives what a connection
 * needs from a host: whether it is an IP literal, the address the system look-up reads it as, and
 * the form shown back to a user. split walks the text left to right with one cursor, and each part
 * starts where the last one stopped. The port goes through port_number. IP literals are recognised
 * by Boost.Asio's make_address alone, while canonical_ip_text asks getaddrinfo, which takes more
 * forms.
 */
#include "server_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/address_v6.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

namespace server_address {

namespace {

const char* const kSchemes[] = {"https://", "http://"};
const std::size_t kMostPortDigits = 5;
const unsigned long kHighestPort = 65535;

// The one reading of an IP address's text: false for anything else.
bool read_ip(const std::string& text, boost::asio::ip::address& out) {
  boost::system::error_code error;
  out = boost::asio::ip::make_address(text, error);
  // Any parse error means the text is no address.
  return !error;
}

bool is_ipv6_address(const std::string& text) {
  boost::asio::ip::address address;
  return read_ip(text, address) && address.is_v6();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool starts_with_scheme(const std::string& url, const std::string& scheme) {
  return lower_case(url.substr(0, scheme.size())) == scheme;
}

}  // namespace

bool split(const std::string& url, const std::string& default_port, Parts& out) {
  Parts parts;
  std::size_t at = 0;
  for (const char* scheme : kSchemes) {
    if (starts_with_scheme(url, scheme)) {
      parts.scheme = scheme;
      // Without a scheme, the host starts at the first byte.
      at = parts.scheme.size();
      break;
    }
  }

  if (at < url.size() && url[at] == '[') {
    const std::size_t close = url.find(']', at);
    // An opening bracket with no closing one is no address.
    if (close == std::string::npos) return false;
    parts.host = url.substr(at + 1, close - at - 1);
    if (!is_ipv6_address(parts.host)) return false;
    at = close + 1;
  } else {
    // The host runs up to the first port colon, path slash or stray bracket; "a]b" stops at "]"
    // and is then refused below.
    const std::size_t end = url.find_first_of(":/[]", at);
    parts.host = url.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (parts.host.empty()) return false;
    at = end == std::string::npos ? url.size() : end;
  }

  parts.port = default_port;
  if (at < url.size() && url[at] == ':') {
    // The port text runs to the path's slash or to the end, so "h:08443/x" gives "08443".
    const std::size_t end = url.find('/', at + 1);
    const std::string digits = url.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    // "host:" alone takes the default port; a colon before a path needs one.
    if (!digits.empty() || end != std::string::npos) {
      parts.port = port_number(digits);
      if (parts.port.empty()) return false;
    }
    at = end == std::string::npos ? url.size() : end;
  }

  // Whatever is left must be a path; "[::1]x" and "h[1]" end here.
  if (at < url.size() && url[at] != '/') return false;
  parts.path = url.substr(at);
  // The parts are built in a local so that `out` changes only on success.
  out = parts;
  return true;
}

std::string port_number(const std::string& digits) {
  // Counted before the value, so no text is too long to read.
  if (digits.empty() || digits.size() > kMostPortDigits) return std::string();
  unsigned long value = 0;
  for (const char c : digits) {
    if (!is_digit(c)) return std::string();
    // Five digits bound the value by 99999, so the sum cannot overflow; a sign or a space stops
    // the loop here.
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  // "0" and "65536" are refused; "08443" reaches 8443 and is written back as "8443".
  if (value == 0 || value > kHighestPort) return std::string();
  return std::to_string(value);
}

bool is_ip_literal(const std::string& host) {
  boost::asio::ip::address address;
  return read_ip(host, address);
}

// The connection's own look-up takes these forms too: what it reads as one
// address is one host, however it was written.
std::string lower_case(std::string text) {
  // Only the 26 ASCII capitals change; every other byte, UTF-8 ones included, passes through.
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string canonical_ip_text(const std::string& host) {
  // c_str() would end the text at an embedded NUL, and the look-up would then read a different
  // text from the one given, so such a host is handed back unchanged.
  if (host.empty() || host.find('\0') != std::string::npos) return host;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  // With AI_NUMERICHOST a name fails here instead of being resolved, and it comes back as it is.
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return host;
  // Frees the result list on every return below.
  const std::unique_ptr<addrinfo, void (*)(addrinfo*)> owned(found, ::freeaddrinfo);
  namespace ip = boost::asio::ip;
  // Only the first result is read.
  if (found->ai_family == AF_INET) {
    const sockaddr_in* v4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    return ip::make_address_v4(ntohl(v4->sin_addr.s_addr)).to_string();
  }
  if (found->ai_family != AF_INET6) return host;
  const sockaddr_in6* v6 = reinterpret_cast<const sockaddr_in6*>(found->ai_addr);
  ip::address_v6::bytes_type bytes;
  std::memcpy(bytes.data(), &v6->sin6_addr, bytes.size());
  // The scope id is carried over, so a link-local address keeps it.
  const ip::address_v6 address(bytes, v6->sin6_scope_id);
  // A connection to ::ffff:a.b.c.d goes to the IPv4 address a.b.c.d.
  if (address.is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, address).to_string();
  return address.to_string();
}

std::string shown_host(const std::string& host) {
  // split strips these brackets again, so the shown form splits back to the same host.
  return is_ipv6_address(host) ? "[" + host + "]" : host;
}

}  // namespace server_address

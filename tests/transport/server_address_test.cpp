// The address split, row by row: names, IPv4 and IPv6 addresses with and
// without a port and a scheme, and what is not an address.
#include <gtest/gtest.h>

#include <string>

#include "server_address.h"

namespace {

struct SplitRow {
  const char* url;
  bool valid;
  const char* scheme;
  const char* host;
  const char* port;
};

TEST(ServerAddress, SplitsEachForm) {
  const SplitRow rows[] = {
      {"host", true, "", "host", "4172"},
      {"host:443", true, "", "host", "443"},
      {"host:", true, "", "host", "4172"},
      {"https://host:8443", true, "https://", "host", "8443"},
      {"http://host", true, "http://", "host", "4172"},
      {"1.2.3.4:8443", true, "", "1.2.3.4", "8443"},
      {"1.2.3.4", true, "", "1.2.3.4", "4172"},
      {"host/path", true, "", "host/path", "4172"},
      {"[::1]", true, "", "::1", "4172"},
      {"[::1]:8443", true, "", "::1", "8443"},
      {"[::1]:", true, "", "::1", "4172"},
      {"[2001:db8::5]:8443", true, "", "2001:db8::5", "8443"},
      {"https://[2001:db8::5]", true, "https://", "2001:db8::5", "4172"},
      {"[::ffff:1.2.3.4]:443", true, "", "::ffff:1.2.3.4", "443"},
      {"", true, "", "", "4172"},
      {"[::1", false, "", "", ""},
      {"[::1]x", false, "", "", ""},
      {"[::1]:x", false, "", "", ""},
      {"[::1]:1:2", false, "", "", ""},
      {"[]", false, "", "", ""},
      {"[host]", false, "", "", ""},
      {"[1.2.3.4]", false, "", "", ""},
      {"::1", false, "", "", ""},
      {"2001:db8::5", false, "", "", ""},
      {"host:port", false, "", "", ""},
      {"host:1:2", false, "", "", ""},
      {"ho[st", false, "", "", ""},
      {"HTTPS://host", false, "", "", ""},
  };
  for (const SplitRow& row : rows) {
    server_address::Parts parts;
    parts.host = "untouched";
    EXPECT_EQ(server_address::split(row.url, "4172", parts), row.valid) << row.url;
    if (!row.valid) {
      EXPECT_EQ(parts.host, "untouched") << row.url;
      continue;
    }
    EXPECT_EQ(parts.scheme, row.scheme) << row.url;
    EXPECT_EQ(parts.host, row.host) << row.url;
    EXPECT_EQ(parts.port, row.port) << row.url;
  }
}

TEST(ServerAddress, ShowsAnIpv6HostInBrackets) {
  EXPECT_EQ(server_address::shown_host("::1"), "[::1]");
  EXPECT_EQ(server_address::shown_host("2001:db8::5"), "[2001:db8::5]");
  EXPECT_EQ(server_address::shown_host("1.2.3.4"), "1.2.3.4");
  EXPECT_EQ(server_address::shown_host("broker.example.com"), "broker.example.com");
  EXPECT_EQ(server_address::shown_host(""), "");
}

}  // namespace

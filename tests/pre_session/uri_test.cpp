// Splitting a typed address into scheme, host and port.
#include <gtest/gtest.h>

#include <string>

#include "uri.h"

namespace {

struct Row {
  const char* name;
  const char* address;
  const char* protocol;
  const char* host;
  const char* port;
};

class UriTable : public ::testing::TestWithParam<Row> {};

TEST_P(UriTable, Parses) {
  const Row& row = GetParam();
  const Uri uri(row.address);
  EXPECT_EQ(row.protocol, uri.protocol);
  EXPECT_EQ(row.host, uri.hostName);
  EXPECT_EQ(row.port, uri.port);
  const Uri copy(uri);
  EXPECT_EQ(uri.hostName, copy.hostName);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UriTable,
    ::testing::Values(
        Row{"empty", "", "", "", ""},
        Row{"bare_host", "broker.example", "", "broker.example", ""},
        Row{"host_and_port", "broker.example:8443", "", "broker.example", "8443"},
        Row{"https_port_path", "https://broker.example:443/index.html", "https", "broker.example", "443"},
        Row{"http", "http://10.1.2.3", "http", "10.1.2.3", ""},
        Row{"upper_case_scheme", "HTTPS://broker.example", "", "HTTPS", ""},
        Row{"other_scheme", "ftp://broker.example", "", "ftp", ""},
        Row{"colon_then_letters", "broker.example:abc", "", "broker.example", ""},
        Row{"port_then_letters", "broker.example:44x3", "", "broker.example", "44"},
        Row{"host_ends_at_slash", "https://broker.example/path", "https", "broker.example", ""},
        Row{"bare_host_and_path", "broker.example/kovra", "", "broker.example", ""},
        Row{"ipv6_bracketed_port", "[::1]:5", "", "::1", "5"},
        Row{"ipv6_bracketed_scheme", "https://[fe80::1]:443/x", "https", "fe80::1", "443"},
        Row{"ipv6_bare", "::1", "", "", ""}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(Uri, DefaultIsEmpty) {
  const Uri uri;
  EXPECT_EQ("", uri.protocol + uri.hostName + uri.port);
}

}  // namespace

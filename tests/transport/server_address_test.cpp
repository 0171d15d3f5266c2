// The address split, row by row over the one table of forms: names, IPv4 and
// IPv6 addresses with and without a port, a scheme and a path, and what is
// not an address (a port outside 1 to 65535 among them).
#include <gtest/gtest.h>

#include <string>

#include "address_forms.h"
#include "server_address.h"

namespace {

using test_support::AddressForm;

class SplitForms : public ::testing::TestWithParam<AddressForm> {};

TEST_P(SplitForms, SplitsOrRefuses) {
  const AddressForm& form = GetParam();
  server_address::Parts parts;
  parts.host = "untouched";
  ASSERT_EQ(server_address::split(form.text, "4172", parts), form.accepted);
  if (!form.accepted) {
    EXPECT_EQ(parts.host, "untouched");
    return;
  }
  EXPECT_EQ(parts.scheme, form.scheme);
  EXPECT_EQ(parts.host, form.host);
  EXPECT_EQ(parts.port, *form.port ? form.port : "4172");
  EXPECT_EQ(parts.path, form.path);
}

INSTANTIATE_TEST_SUITE_P(Rows, SplitForms, ::testing::ValuesIn(test_support::address_forms()),
                         [](const ::testing::TestParamInfo<AddressForm>& info) { return std::string(info.param.name); });

TEST(ServerAddress, ShowsAnIpv6HostInBrackets) {
  EXPECT_EQ(server_address::shown_host("::1"), "[::1]");
  EXPECT_EQ(server_address::shown_host("2001:db8::5"), "[2001:db8::5]");
  EXPECT_EQ(server_address::shown_host("1.2.3.4"), "1.2.3.4");
  EXPECT_EQ(server_address::shown_host("broker.example.com"), "broker.example.com");
  EXPECT_EQ(server_address::shown_host(""), "");
}

// An IP address is told from a name. What the system's look-up reads as an
// address without asking anyone (the short IPv4 forms too) is written as
// inet_ntop writes it, an IPv4 address mapped into IPv6 as the IPv4 address.
struct LiteralRow {
  const char* name;
  const char* host;
  bool ip;
  const char* canonical;
};
void PrintTo(const LiteralRow& row, std::ostream* os) { *os << row.name; }

class IpLiterals : public ::testing::TestWithParam<LiteralRow> {};

TEST_P(IpLiterals, AreToldAndWrittenOneWay) {
  const LiteralRow& row = GetParam();
  EXPECT_EQ(server_address::is_ip_literal(row.host), row.ip);
  EXPECT_EQ(server_address::canonical_ip_text(row.host), row.canonical);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, IpLiterals,
    ::testing::Values(LiteralRow{"ipv4", "127.0.0.1", true, "127.0.0.1"},
                      LiteralRow{"ipv6_short", "::1", true, "::1"},
                      LiteralRow{"ipv6_zero_written", "0::1", true, "::1"},
                      LiteralRow{"ipv6_every_group", "0:0:0:0:0:0:0:1", true, "::1"},
                      LiteralRow{"ipv6_upper_case", "2001:DB8::5", true, "2001:db8::5"},
                      LiteralRow{"ipv4_mapped", "::ffff:1.2.3.4", true, "1.2.3.4"},
                      LiteralRow{"ipv4_mapped_in_hex", "::ffff:7f00:1", true, "127.0.0.1"},
                      LiteralRow{"name", "Broker.Example", false, "Broker.Example"},
                      LiteralRow{"ipv6_in_brackets", "[::1]", false, "[::1]"},
                      LiteralRow{"ipv4_short", "127.1", false, "127.0.0.1"},
                      LiteralRow{"ipv4_three_parts", "10.1.2", false, "10.1.0.2"},
                      LiteralRow{"ipv4_one_number", "2130706433", false, "127.0.0.1"},
                      LiteralRow{"ipv4_leading_zeros", "127.000.000.001", false, "127.0.0.1"},
                      LiteralRow{"ipv4_octal", "010.0.0.1", false, "8.0.0.1"},
                      LiteralRow{"ipv4_hex", "0x7f.0.0.1", false, "127.0.0.1"},
                      LiteralRow{"ipv4_hex_capitals", "0X7F.0.0.1", false, "127.0.0.1"},
                      LiteralRow{"empty", "", false, ""}),
    [](const ::testing::TestParamInfo<LiteralRow>& info) { return std::string(info.param.name); });

}  // namespace

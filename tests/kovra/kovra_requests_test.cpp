// The request documents, byte for byte, against the protocol's literal texts.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kovra_requests.h"

namespace {

// Joins the lines, each ended by CR LF.
std::string lines(const std::vector<std::string>& texts) {
  // The loop appends a terminator after every text, the last one included, so {"a", "b"} gives
  // "a\r\nb\r\n" and an empty vector gives an empty string; each expected document therefore ends
  // in CR LF.
  std::string out;
  for (const std::string& t : texts) out += t + "\r\n";
  return out;
}

// Each case pairs the text a kovra_requests builder returned with the literal document it must
// equal.
struct RequestCase {
  // The instantiation's lambda also uses the name as the generated test name, so each name must be
  // unique and, as gtest requires for parameter names, made only of letters, digits and
  // underscores.
  const char* name;
  // The builder's output is kept as a plain string, so the test compares bytes and not XML
  // structure: attribute quoting, element order and whitespace all count.
  std::string built;
  std::string expected;
};

// gtest prints a parameter through this overload in failure messages, so a failing case is shown
// by its name instead of by both documents.
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

// The fixture holds no state; every test takes its case from GetParam().
class KovraRequestTest : public ::testing::TestWithParam<RequestCase> {};

// Exact string equality means a missing CR, an empty element left out, or a change to the four
// spaces before <reason> in the bye document each fails the case.
TEST_P(KovraRequestTest, IsByteForByte) { EXPECT_EQ(GetParam().built, GetParam().expected); }

// Beyond one case per builder, two edge cases pin empty input: an empty domain still gives
// <domain></domain>, and an empty time zone still gives an empty <time-zone-windows> element. The
// probe document is the odd one out, with no encoding in its declaration and <broker> as its root.
// The lambda turns each name into a test such as Requests/KovraRequestTest.IsByteForByte/hello.
INSTANTIATE_TEST_SUITE_P(
    Requests, KovraRequestTest,
    ::testing::Values(
        RequestCase{"hello", kovra_requests::hello("Vorlane kovra client", "1.2.3", "Unknown", "en_US"),
                    lines({"<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<kovra-client version=\"1.0\">",
                           "<hello>", "<client-info>", "<product-name>Vorlane kovra client</product-name>",
                           "<product-version>1.2.3</product-version>", "<platform>Unknown</platform>",
                           "<locale>en_US</locale>", "</client-info>", "<caps>", "<cap>Fixme - Hardcoded cap</cap>",
                           "</caps>", "<client-to-broker-variables>", "</client-to-broker-variables>", "</hello>",
                           "</kovra-client>"})},
        RequestCase{"get_authentication_method", kovra_requests::get_authentication_method(),
                    lines({"<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<kovra-client version=\"1.0\">",
                           "<get-authentication-method>", "</get-authentication-method>", "</kovra-client>"})},
        RequestCase{"authenticate", kovra_requests::authenticate_password("alice", "pw", "CORP"),
                    lines({"<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<kovra-client version=\"1.0\">",
                           "<authenticate method=\"password\">", "<username>alice</username>",
                           "<password>pw</password>", "<domain>CORP</domain>", "</authenticate>",
                           "</kovra-client>"})},
        RequestCase{"authenticate_empty_domain", kovra_requests::authenticate_password("alice", "pw", ""),
                    lines({"<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<kovra-client version=\"1.0\">",
                           "<authenticate method=\"password\">", "<username>alice</username>",
                           "<password>pw</password>", "<domain></domain>", "</authenticate>", "</kovra-client>"})},
        RequestCase{"get_resource_list", kovra_requests::get_resource_list(),
                    lines({"<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<kovra-client version=\"1.0\">",
                           "<get-resource-list>", "<protocols>", "<protocol>KOVRA</protocol>", "</protocols>",
                           "<resource-types>", "<resource-type>DESKTOP</resource-type>", "</resource-types>",
                           "</get-resource-list>", "</kovra-client>"})},
        RequestCase{"allocate_resource", kovra_requests::allocate_resource("desk-7", "W. Europe Standard Time"),
                    lines({"<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<kovra-client version=\"1.0\">",
                           "<allocate-resource>", "<resource-id>desk-7</resource-id>", "<protocol>KOVRA</protocol>",
                           "<client-info>", "<time-zone-windows>W. Europe Standard Time</time-zone-windows>",
                           "<ip-address>127.0.0.1</ip-address>", "<mac-address>00:00:00:00:00:00</mac-address>",
                           "<client-to-agent-variables>", "</client-to-agent-variables>", "</client-info>",
                           "<username>no username</username>", "<domain>no domain</domain>",
                           "</allocate-resource>", "</kovra-client>"})},
        RequestCase{"allocate_resource_unknown_time_zone", kovra_requests::allocate_resource("d", ""),
                    lines({"<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<kovra-client version=\"1.0\">",
                           "<allocate-resource>", "<resource-id>d</resource-id>", "<protocol>KOVRA</protocol>",
                           "<client-info>", "<time-zone-windows></time-zone-windows>",
                           "<ip-address>127.0.0.1</ip-address>", "<mac-address>00:00:00:00:00:00</mac-address>",
                           "<client-to-agent-variables>", "</client-to-agent-variables>", "</client-info>",
                           "<username>no username</username>", "<domain>no domain</domain>",
                           "</allocate-resource>", "</kovra-client>"})},
        RequestCase{"bye", kovra_requests::bye(),
                    lines({"<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<kovra-client version=\"1.0\">", "<bye>",
                           "    <reason>Terminating due to receiving an error response</reason>", "</bye>",
                           "</kovra-client>"})},
        RequestCase{"probe", kovra_requests::probe(),
                    lines({"<?xml version=\"1.0\"?>", "<broker version=\"1.0\">", "</broker>"})}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

}  // namespace

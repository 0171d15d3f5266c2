// Every request of the Brivane client, byte for byte, as it reaches the
// transport.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brivane_broker_client.h"
#include "fake_transport.h"
#include "timezone.h"

namespace {

using test_support::FakeTransport;

// Joins lines, each ended by CR LF.
std::string crlf_lines(const std::vector<std::string>& lines) {
  // Each line gets CR LF appended, including the last, so an empty list yields an empty string and
  // one line yields "line\r\n".
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The five characters that html_encode escapes, one of each, mixed with plain letters. Appending
// this to every free-text argument shows whether each argument is escaped.
const char kSpecial[] = "a&b<c>d\"e'f";
// kSpecial as it must appear on the wire: each of the five characters becomes its named entity,
// and every other byte is unchanged.
const char kSpecialEscaped[] = "a&amp;b&lt;c&gt;d&quot;e&apos;f";

// One parameterised case: a name that gtest prints and uses in the test name, a call made on a
// fresh client, and the exact request bytes that call must post.
struct RequestRow {
  const char* name;
  std::function<void(BrivaneBrokerClient&)> send;
  std::string expected;
};

// Builds the six lines of one screen parameter, with every tag on its own line. The certificate
// rows put values and value on one line, so they spell out their bytes instead of using this
// helper.
std::vector<std::string> param(const std::string& name, const std::string& value) {
  return {"<param>", "<name>" + name + "</name>", "<values>", "<value>" + value + "</value>",
          "</values>", "</param>"};
}

// Builds a complete do-submit-authentication request for one screen, with the broker version
// attribute and the params in the order given. That order is the order the client must write them
// in.
std::string screen(const std::string& version, const std::string& name,
                   const std::vector<std::vector<std::string>>& params) {
  std::vector<std::string> lines = {"<?xml version=\"1.0\"?>",
                                    "<broker version=\"" + version + "\">",
                                    "<do-submit-authentication>", "<screen>",
                                    "<name>" + name + "</name>", "<params>"};
  for (const auto& p : params) lines.insert(lines.end(), p.begin(), p.end());
  lines.insert(lines.end(), {"</params>", "</screen>", "</do-submit-authentication>", "</broker>"});
  return crlf_lines(lines);
}

// Short alias so expected values read as "user" + S.
const std::string S = kSpecialEscaped;

std::vector<RequestRow> request_rows() {
  // An empty handler, copied into each lambda. These tests look only at the posted bytes, never at
  // replies.
  const AuthenticationHandler none;
  return {
      {"password_domain_before_password",
       [none](BrivaneBrokerClient& c) {
         // The arguments are given as user, password, domain, but the expected request lists
         // domain before password. The password "pw&<" becomes "pw&amp;&lt;", followed by the
         // escaped specials.
         c.send_password_authentication(std::string("user") + kSpecial,
                                        std::string("pw&<") + kSpecial,
                                        std::string("dom") + kSpecial, none);
       },
       screen("4.5", "windows-password",
              {param("username", "user" + S), param("domain", "dom" + S),
               param("password", "pw&amp;&lt;" + S)})},
      {"securid_passcode",
       [none](BrivaneBrokerClient& c) {
         // The passcode and username are escaped like the password screen, but this screen is sent
         // with broker version 4.5.
         c.send_securid_authentication(std::string("u") + kSpecial, std::string("1234") + kSpecial,
                                       none);
       },
       screen("4.5", "securid-passcode",
              {param("username", "u" + S), param("passcode", "1234" + S)})},
      {"securid_token_code",
       [none](BrivaneBrokerClient& c) { c.send_securid_token_code(kSpecial, none); },
       screen("4.0", "securid-nexttokencode", {param("tokencode", S)})},
      {"securid_pinchange_version_1_0",
       [none](BrivaneBrokerClient& c) {
         // PIN change is the only screen posted with broker version 1.0.
         c.send_securid_pinchange(std::string("1") + kSpecial, std::string("2") + kSpecial, none);
       },
       screen("1.0", "securid-pinchange", {param("pin1", "1" + S), param("pin2", "2" + S)})},
      {"securid_wait_empty_params",
       [none](BrivaneBrokerClient& c) { c.send_securid_wait(none); },
       crlf_lines({"<?xml version=\"1.0\"?>", "<broker version=\"4.0\">",
                   "<do-submit-authentication>", "<screen>", "<name>securid-wait</name>",
                   "<!-- empty params avoid a NullPointerException - API 2.0 and earlier -->",
                   "<params></params>", "</screen>", "</do-submit-authentication>",
                   "</broker>"})},
      {"disclaimer_accepted",
       [none](BrivaneBrokerClient& c) { c.send_accept_disclaimer(true, none); },
       screen("4.0", "disclaimer", {param("accept", "true")})},
      {"disclaimer_refused",
       [none](BrivaneBrokerClient& c) { c.send_accept_disclaimer(false, none); },
       screen("4.0", "disclaimer", {param("accept", "false")})},
      {"new_password",
       [none](BrivaneBrokerClient& c) {
         // The two new-password arguments are given different values ("n" and "m"), so a swap or
         // duplication of newPassword1/newPassword2 would show.
         c.send_new_password(std::string("o") + kSpecial, std::string("n") + kSpecial,
                             std::string("m") + kSpecial, none);
       },
       screen("4.0", "windows-password-expired",
              {param("oldPassword", "o" + S), param("newPassword1", "n" + S),
               param("newPassword2", "m" + S)})},
      {"certificate_confirmed",
       [none](BrivaneBrokerClient& c) { c.send_certificate_confirmation(true, none); },
       crlf_lines({"<?xml version=\"1.0\"?>", "<broker version=\"4.0\">",
                   "<do-submit-authentication>", "<screen>", "<name>cert-auth</name>", "<params>",
                   "<param>", "<name>accept</name>", "<values><value>true</value></values>",
                   "</param>", "</params>", "</screen>", "</do-submit-authentication>",
                   "</broker>"})},
      {"certificate_refused",
       [none](BrivaneBrokerClient& c) { c.send_certificate_confirmation(false, none); },
       crlf_lines({"<?xml version=\"1.0\"?>", "<broker version=\"4.0\">",
                   "<do-submit-authentication>", "<screen>", "<name>cert-auth</name>", "<params>",
                   "<param>", "<name>accept</name>", "<values><value>false</value></values>",
                   "</param>", "</params>", "</screen>", "</do-submit-authentication>",
                   "</broker>"})},
      {"empty_values_still_sent",
       [none](BrivaneBrokerClient& c) { c.send_password_authentication("", "", "", none); },
       screen("4.5", "windows-password",
              {param("username", ""), param("domain", ""), param("password", "")})},
      {"line_break_in_value_unchanged",
       [none](BrivaneBrokerClient& c) { c.send_securid_token_code("12\r\n34", none); },
       screen("4.0", "securid-nexttokencode", {param("tokencode", "12\r\n34")})},
      {"get_configuration",
       [](BrivaneBrokerClient& c) { c.get_authentication_configuration(AuthenticationHandler()); },
       crlf_lines({"<?xml version=\"1.0\"?>", "<broker version=\"4.0\">", "<get-configuration/>",
                   "</broker>"})},
      {"logout",
       [](BrivaneBrokerClient& c) { c.send_do_logout(LogoutHandler()); },
       crlf_lines({"<?xml version=\"1.0\"?>", "<broker version=\"4.0\">", "<do-logout/>",
                   "</broker>"})},
      {"tunnel_first_step_of_listing",
       [](BrivaneBrokerClient& c) { c.send_get_desktop_list_request(DesktopsListHandler()); },
       crlf_lines({"<?xml version=\"1.0\"?>", "<broker version=\"4.0\">",
                   "<get-tunnel-connection>", "<bypass-tunnel>true</bypass-tunnel>",
                   "</get-tunnel-connection>", "</broker>"})},
      {"desktop_connection_escapes_id_and_zone",
       [](BrivaneBrokerClient& c) {
         // The desktop id is escaped. The environment block is fixed text except the time zone,
         // which depends on the machine; "@TZID@" marks where the test puts the encoded zone.
         c.send_connect_to_desktop(std::string("id") + kSpecial, DesktopConnectHandler());
       },
       crlf_lines({"<?xml version=\"1.0\"?>", "<broker version=\"4.0\">",
                   "<get-desktop-connection>", "<desktop-id>id" + S + "</desktop-id>",
                   "<protocol><name>KOVRA</name></protocol>", "<environment-information>",
                   "<info name=\"IP_Address\">127.0.0.1</info>",
                   "<info name=\"MAC_Address\">00-00-00-00-00-00</info>",
                   "<info name=\"Machine_Name\">NONE</info>",
                   "<info name=\"Machine_Domain\">local</info>",
                   "<info name=\"LoggedOn_Domainname\">local</info>",
                   "<info name=\"LoggedOn_Username\">unknown</info>",
                   "<info name=\"Type\">Vorlane_Kovra</info>",
                   "<info name=\"TZID\">" + std::string("@TZID@") + "</info>",
                   "</environment-information>", "</get-desktop-connection>", "</broker>"})},
  };
}

// gtest calls this to describe a failing parameter, so it prints the row name instead of dumping
// the std::function.
void PrintTo(const RequestRow& row, std::ostream* os) { *os << row.name; }

class RequestBytes : public ::testing::TestWithParam<RequestRow> {};

// Each row gets its own transport and a client owned by a shared pointer; the unowned-client test
// below shows requests throw without such ownership.
TEST_P(RequestBytes, ExactBytesPostedToBrokerPath) {
  auto transport = std::make_shared<FakeTransport>();
  auto client = std::make_shared<BrivaneBrokerClient>(transport);
  GetParam().send(*client);
  std::string expected = GetParam().expected;
  const std::string::size_type tz = expected.find("@TZID@");
  // Replaces the six-character "@TZID@" marker with the local zone, passed through the client's
  // own html_encode exactly as the request must carry it. Rows without the marker are left
  // unchanged.
  if (tz != std::string::npos) expected.replace(tz, 6, client->html_encode(get_tzid()));
  // Exactly one post: no request may be split or sent twice, and nothing else may be posted before
  // it.
  ASSERT_EQ(transport->posted().size(), 1u);
  EXPECT_EQ(transport->posted()[0], expected);
  // Every row, including the tunnel and logout requests, goes to the single XML path.
  EXPECT_EQ(transport->posts()[0].path, "/broker/xml");
}

// Row names double as test names, so they must stay unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Brivane, RequestBytes, ::testing::ValuesIn(request_rows()),
                         [](const auto& info) { return std::string(info.param.name); });

// The locale is sent through send_hello after connect_to_broker stored it.
TEST(BrivaneHelloRequest, SendsStoredLocaleEscaped) {
  auto transport = std::make_shared<FakeTransport>();
  auto client = std::make_shared<BrivaneBrokerClient>(transport);
  // connect_to_broker only stores the locale and starts a connect; the single-post assertion below
  // shows it posts nothing itself.
  client->connect_to_broker("broker.example", "p", "1", "mac", "de_DE&<x>", Security::kVerifiedOnly,
                            BrokerConnectedHandler(), false);
  // The set-locale request carries the stored locale with its specials escaped.
  client->send_hello(SendHelloResponseHandler());
  ASSERT_EQ(transport->posted().size(), 1u);
  EXPECT_EQ(transport->posted()[0],
            crlf_lines({"<?xml version=\"1.0\"?>", "<broker version=\"4.0\">", "<set-locale>",
                        "<locale>de_DE&amp;&lt;x&gt;</locale>", "</set-locale>", "</broker>"}));
}

// A client that no shared pointer owns posts nothing and reports nothing.
TEST(BrivaneUnownedClient, RequestFailsWithBadWeakPointerAndPostsNothing) {
  auto transport = std::make_shared<FakeTransport>();
  BrivaneBrokerClient client(transport);
  bool called = false;
  // A client on the stack has no shared owner, so its requests throw std::bad_weak_ptr before
  // anything reaches the transport or the handler.
  EXPECT_THROW(client.send_password_authentication(
                   "u", "p", "d", [&called](ConnectionBrokerClient::Result,
                                            ConnectionBrokerClient::AuthResult) { called = true; }),
               std::bad_weak_ptr);
  // Connecting throws the same way, without the transport being asked to connect.
  EXPECT_THROW(client.connect_to_broker("h", "p", "1", "mac", "en_US", Security::kVerifiedOnly,
                                        BrokerConnectedHandler(), false),
               std::bad_weak_ptr);
  // Pumping afterwards must not deliver anything to the handler that was never registered.
  client.update();
  EXPECT_TRUE(transport->posted().empty());
  EXPECT_TRUE(transport->connects().empty());
  EXPECT_FALSE(called);
}

}  // namespace

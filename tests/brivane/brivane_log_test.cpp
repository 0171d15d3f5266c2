// The trace and status lines of the Brivane client, in category 134.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brivane_broker_client.h"
#include "fake_transport.h"
#include "log_capture.h"

namespace {

using test_support::FakeTransport;
using test_support::parsed_reply;

// One expected log entry, matched on its level and its exact text; entry() builds the level-4
// ones, and the rows write any other level out by hand.
struct Line {
  int level;
  std::string text;
};

// One parameter of the BrivaneLogLines suite. The name doubles as the gtest case name, run drives
// the client and its fake transport, and lines are the entries the capture must hold afterwards.
struct LogRow {
  const char* name;
  std::function<void(BrivaneBrokerClient&, FakeTransport&)> run;
  std::vector<Line> lines;  // must appear in this order (others may come between)
};
// gtest calls this to print a failing parameter, so a failure shows the row name rather than the
// raw bytes of the struct and its std::function.
void PrintTo(const LogRow& row, std::ostream* os) { *os << row.name; }

// Every entry trace is expected at level 4 as "ENTRY: " followed by the full signature. That text
// must match the client's character for character, including "virtual" and the spacing inside
// template arguments.
Line entry(const std::string& signature) { return {4, "ENTRY: " + signature}; }

// Shared by several rows because the screen handler is traced from both the configuration path and
// the submit path. Comparison is exact string equality, so "xml_node<> *", space included, must
// stay as written.
const std::string kScreen =
    "void BrivaneBrokerClient::handle_authentication_screen(rapidxml::xml_node<> *, "
    "AuthenticationHandler, bool)";
const std::string kSubmit =
    "void BrivaneBrokerClient::handle_submit_authentication(IHttpsXmlClient::PostResult, "
    "AuthenticationHandler)";
const std::string kDesktops =
    "void BrivaneBrokerClient::handle_get_desktop_list(IHttpsXmlClient::PostResult, "
    "DesktopsListHandler)";
const std::string kConnectDesktop =
    "void BrivaneBrokerClient::handle_connect_to_desktop(IHttpsXmlClient::PostResult, "
    "DesktopConnectHandler)";

// Built once when the suite is instantiated; AppearInOrder runs each row against a fresh client
// and transport.
std::vector<LogRow> log_rows() {
  // An empty handler copied into each request-only row. Those rows never answer the post, so only
  // the request's own entry trace is expected and the handler is never reached.
  const AuthenticationHandler none;
  return {
      {"password_request",
       [none](BrivaneBrokerClient& c, FakeTransport&) {
         c.send_password_authentication("u", "p", "d", none);
       },
       {entry("virtual void BrivaneBrokerClient::send_password_authentication(std::string, "
              "std::string, std::string, AuthenticationHandler)")}},
      {"securid_request",
       [none](BrivaneBrokerClient& c, FakeTransport&) { c.send_securid_authentication("u", "p", none); },
       {entry("virtual void BrivaneBrokerClient::send_securid_authentication(std::string, "
              "std::string, AuthenticationHandler)")}},
      {"token_code_request",
       [none](BrivaneBrokerClient& c, FakeTransport&) { c.send_securid_token_code("1", none); },
       {entry("virtual void BrivaneBrokerClient::send_securid_token_code(std::string, "
              "AuthenticationHandler)")}},
      {"pin_change_request",
       [none](BrivaneBrokerClient& c, FakeTransport&) { c.send_securid_pinchange("1", "1", none); },
       {entry("virtual void BrivaneBrokerClient::send_securid_pinchange(std::string, "
              "std::string, AuthenticationHandler)")}},
      {"wait_request",
       [none](BrivaneBrokerClient& c, FakeTransport&) { c.send_securid_wait(none); },
       {entry("virtual void BrivaneBrokerClient::send_securid_wait(AuthenticationHandler)")}},
      {"disclaimer_request",
       [none](BrivaneBrokerClient& c, FakeTransport&) { c.send_accept_disclaimer(true, none); },
       {entry("virtual void BrivaneBrokerClient::send_accept_disclaimer(bool, "
              "AuthenticationHandler)")}},
      {"new_password_request",
       [none](BrivaneBrokerClient& c, FakeTransport&) { c.send_new_password("a", "b", "b", none); },
       {entry("virtual void BrivaneBrokerClient::send_new_password(std::string, std::string, "
              "std::string, AuthenticationHandler)")}},
      {"certificate_request",
       [none](BrivaneBrokerClient& c, FakeTransport&) { c.send_certificate_confirmation(true, none); },
       {entry("virtual void BrivaneBrokerClient::send_certificate_confirmation(bool, "
              "AuthenticationHandler)")}},
      {"connect_and_failure",
       [](BrivaneBrokerClient& c, FakeTransport& t) {
         // The connect is answered through answer_connect rather than answer_post, and update()
         // follows, as after every answer in these scenarios, so the client processes it.
         c.connect_to_broker("h", "p", "1", "mac", "en_US", Security::kVerifiedOnly,
                             BrokerConnectedHandler(), false);
         IHttpsXmlClient::Result r;
         // A non-zero value makes this a failed connect. The expected level-3 line joins "Couldn't
         // connect to the broker:" and err_msg with no space between them, and typ_msg does not
         // appear in it.
         r.value = 1;
         r.typ_msg = "connecting";
         r.err_msg = "Connection refused";
         t.answer_connect(r);
         // Without this update() the expected handle_connect_to_broker lines have nothing to
         // follow from, and the row fails on its second line.
         c.update();
       },
       {entry("virtual bool BrivaneBrokerClient::connect_to_broker(std::string, std::string, "
              "std::string, std::string, std::string, Security::Modes, BrokerConnectedHandler, "
              "bool)"),
        entry("void BrivaneBrokerClient::handle_connect_to_broker(IHttpsXmlClient::Result, "
              "BrokerConnectedHandler)"),
        {3, "void BrivaneBrokerClient::handle_connect_to_broker(IHttpsXmlClient::Result, "
            "BrokerConnectedHandler): Couldn't connect to the broker:Connection refused"}}},
      {"hello_then_reply",
       [](BrivaneBrokerClient& c, FakeTransport& t) {
         // The locale given here is the one the hello carries. The expected "ja_JP -> ja_JP" line
         // at level 3 must appear before the entry trace of the hello handler.
         c.connect_to_broker("h", "p", "1", "mac", "ja_JP", Security::kVerifiedOnly,
                             BrokerConnectedHandler(), false);
         c.send_hello(SendHelloResponseHandler());
         // An error reply with a default handler: this row checks only the order of the log lines,
         // not what the handler would be told.
         t.answer_post("<broker><result>error</result></broker>");
         c.update();
       },
       {{3, "ja_JP -> ja_JP"},
        entry("void BrivaneBrokerClient::handle_send_hello(IHttpsXmlClient::PostResult, "
              "SendHelloResponseHandler, std::string)")}},
      {"transport_failure_names_its_cause",
       [](BrivaneBrokerClient& c, FakeTransport& t) {
         c.get_authentication_configuration(AuthenticationHandler());
         // A PostResult built from an error text and a context stands for a failed exchange. The
         // expected level-2 line puts the context before the error text, giving "...https request
         // error: communicating with connection server: HTTP/1.1 500 Internal Server Error".
         t.answer_post(IHttpsXmlClient::PostResult("HTTP/1.1 500 Internal Server Error",
                                                   "communicating with connection server"));
         c.update();
       },
       {{2, "Making connection server request: https request error: communicating with connection "
            "server: HTTP/1.1 500 Internal Server Error"}}},
      {"configuration_and_screen",
       [](BrivaneBrokerClient& c, FakeTransport& t) {
         c.get_authentication_configuration(AuthenticationHandler());
         // The reply names a password screen with one username value. It yields the screen-name
         // line, one "Found name" trace and the level-3 line saying which username is required.
         t.answer_post("<broker><configuration><result>ok</result><authentication><screen>"
                  "<name>windows-password</name><params><param><name>username</name><values>"
                  "<value>jdoe</value></values></param></params></screen></authentication>"
                  "</configuration></broker>");
         c.update();
       },
       {entry("virtual void BrivaneBrokerClient::get_authentication_configuration("
              "AuthenticationHandler)"),
        entry("void BrivaneBrokerClient::handle_get_configuration(IHttpsXmlClient::PostResult, "
              "AuthenticationHandler)"),
        entry(kScreen),
        {2, "DEBUG: screen_name is: windows-password"},
        {4, kScreen + ": Found name: 'username' value: 'jdoe'"},
        {3, "handle_authenticate: screen: windows-password username must be: jdoe"}}},
      {"secret_param_values_hidden",
       [](BrivaneBrokerClient& c, FakeTransport&) {
         // Called directly with a parsed reply, bypassing the transport. The passcode value must
         // show up as '<hidden>', so the typed code never reaches the log.
         c.handle_submit_authentication(
             parsed_reply("<broker><submit-authentication><result>partial</result>"
                          "<authentication><screen><name>securid-passcode</name><params><param>"
                          "<name>passcode</name><values><value>4711</value></values></param>"
                          "</params></screen></authentication></submit-authentication></broker>"),
             AuthenticationHandler());
       },
       {{2, kSubmit + ": This is a PARTIAL response..."},
        {4, kScreen + ": Found name: 'passcode' value: '<hidden>'"}}},
      {"complete_with_card_flag",
       [](BrivaneBrokerClient& c, FakeTransport&) {
         // The flag value "False" keeps its capital letter in the trace, and this complete reply
         // also logs that smartcard monitoring is being turned off.
         c.handle_submit_authentication(
             parsed_reply("<broker><submit-authentication><result>ok</result>"
                          "<logout-on-cert-removal-enabled>False</logout-on-cert-removal-enabled>"
                          "</submit-authentication></broker>"),
             AuthenticationHandler());
       },
       {entry(kSubmit),
        {3, kSubmit + " This is a COMPLETE and SUCCESSFUL response..."},
        {3, kSubmit + ": I saw the logout-on-cert-removal-enabled flag, and the value is 'False'"},
        {3, kSubmit + ": Disabling smartcard monitoring!"}}},
      {"listing",
       [](BrivaneBrokerClient& c, FakeTransport& t) {
         // A listing takes two posts: the tunnel connection first, then the internal desktop-list
         // request. Each answer therefore needs its own update(), and the entry traces come in
         // that order.
         c.send_get_desktop_list_request(DesktopsListHandler());
         t.answer_post("<broker><result>ok</result></broker>");
         c.update();
         t.answer_post("<broker><desktops><result>ok</result><desktop><id>7</id><name>Seven</name>"
                  "</desktop></desktops></broker>");
         c.update();
       },
       {entry("void BrivaneBrokerClient::send_get_tunnel_connection_request("
              "DesktopsListHandler)"),
        entry("void BrivaneBrokerClient::handle_tunnel_connection(IHttpsXmlClient::PostResult, "
              "DesktopsListHandler)"),
        entry("void BrivaneBrokerClient::send_get_desktop_list_request_internal("
              "DesktopsListHandler)"),
        entry(kDesktops),
        {2, kDesktops + ":id: 7 name: Seven"}}},
      {"desktop_connection_without_token",
       [](BrivaneBrokerClient& c, FakeTransport& t) {
         // The reply carries a token that the expected lines leave out. Only the address and port
         // are traced, and the check after run confirms the token never appears.
         c.send_connect_to_desktop("7", DesktopConnectHandler());
         t.answer_post("<broker><desktop-connection><result>ok</result><address>10.0.0.1</address>"
                  "<port>4172</port><protocol-settings><token>SECRET-TOKEN</token>"
                  "</protocol-settings></desktop-connection></broker>");
         c.update();
       },
       {entry("virtual void BrivaneBrokerClient::send_connect_to_desktop(std::string, "
              "DesktopConnectHandler)"),
        entry(kConnectDesktop),
        {2, kConnectDesktop + ": IP address is: 10.0.0.1"},
        {2, kConnectDesktop + ": IP port is: 4172"}}},
      {"logout_and_disconnect",
       [](BrivaneBrokerClient& c, FakeTransport& t) {
         c.send_do_logout(LogoutHandler());
         t.answer_post("<broker><result>ok</result></broker>");
         c.update();
         // Disconnecting after the logout handler has run adds its own entry trace as the last
         // expected line.
         c.disconnect_from_broker();
       },
       {entry("virtual void BrivaneBrokerClient::send_do_logout(LogoutHandler)"),
        entry("void BrivaneBrokerClient::handle_do_logout(IHttpsXmlClient::PostResult, "
              "LogoutHandler)"),
        entry("virtual void BrivaneBrokerClient::disconnect_from_broker()")}},
  };
}

class BrivaneLogLines : public ::testing::TestWithParam<LogRow> {};

TEST_P(BrivaneLogLines, AppearInOrder) {
  // Created before the client, so the capture is already in place for anything the client logs
  // from its construction on.
  test_support::LogCapture log;
  auto transport = std::make_shared<FakeTransport>();
  // The client holds the same transport, so run can answer the client's posts through its second
  // argument.
  auto client = std::make_shared<BrivaneBrokerClient>(transport);
  GetParam().run(*client, *transport);
  const auto entries = log.entries();
  // next carries over from one expected line to the next, so each search resumes after the
  // previous match. With entries [A, X, B], lines [A, B] match at 0 and 2, while [B, A] fails
  // because A is never seen after B.
  size_t next = 0;
  for (const Line& line : GetParam().lines) {
    bool found = false;
    // The loop's ++next still runs on the matching entry, so next ends one past the match and no
    // entry can satisfy two expected lines.
    for (; next < entries.size() && !found; ++next) {
      const auto& e = entries[next];
      // Only category 134 with code 0 counts, so a line with the same text but another category or
      // code does not satisfy a row.
      found = e.category == 134 && e.code == 0 && e.level == line.level && e.text == line.text;
    }
    EXPECT_TRUE(found) << "missing or out of order: [" << line.level << "] " << line.text;
  }
  // Checked for every row, not only the desktop-connection one, so no scenario may log the token.
  EXPECT_FALSE(log.contains("SECRET-TOKEN"));
}

// The name generator turns each row name into the test name, so row names must stay unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Brivane, BrivaneLogLines, ::testing::ValuesIn(log_rows()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BrivaneLogLines, ConstructionAndDestruction) {
  test_support::LogCapture log;
  {
    // The inner scope drops the last shared_ptr, so the destructor's trace is in the log before it
    // is read.
    auto client = std::make_shared<BrivaneBrokerClient>(std::make_shared<FakeTransport>());
  }
  // Only the level-4 texts of category 134 are searched for the two traces below.
  const auto traces = log.texts(134, 4);
  const std::vector<std::string> wanted = {
      "ENTRY: BrivaneBrokerClient::BrivaneBrokerClient(boost::shared_ptr<IHttpsXmlClient>)",
      "ENTRY: virtual BrivaneBrokerClient::~BrivaneBrokerClient()"};
  for (const std::string& w : wanted) {
    // std::find over the texts, so the two traces may come in either order and among other level-4
    // traces.
    EXPECT_NE(std::find(traces.begin(), traces.end(), w), traces.end()) << w;
  }
}

}  // namespace

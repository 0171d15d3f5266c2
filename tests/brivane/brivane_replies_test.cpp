// The Brivane client's reply readers, fed parsed replies directly.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "brivane_broker_client.h"
#include "brivane_replies.h"
#include "fake_transport.h"

namespace {

using test_support::FakeTransport;
using test_support::parsed_reply;
// Short names for the client's result types, used by every table below.
typedef ConnectionBrokerClient::Result Result;
typedef ConnectionBrokerClient::AuthResult AuthResult;

// Renders all four fields into one string, so a single EXPECT_EQ compares a whole Result and a
// mismatch prints both sides readably.
std::string describe(const Result& r) {
  std::ostringstream os;
  os << "{error=" << r.is_error << " partial=" << r.is_partial << " context='" << r.context
     << "' detail='" << r.detail << "'}";
  return os.str();
}

// ---- check_result ------------------------------------------------------------

struct CheckRow {
  // Becomes the test name through the instantiation's name generator.
  const char* name;
  std::string reply;  // empty: a failed exchange
  // The value check_result must return. The rows use 0 for ok, 1 for partial and 2 for any error,
  // and only the last must also be reported once.
  int answer;
  std::string detail;  // of the reported error
};
// Lets gtest print only the row name for a failing parameter.
void PrintTo(const CheckRow& row, std::ostream* os) { *os << row.name; }

// The rows pin down how check_result sorts a reply. The result text is trimmed of blanks, "ok" and
// "partial" match only in lower case, and any other text, empty included, is an error.
std::vector<CheckRow> check_rows() {
  // For an error, the detail is the first of a non-empty user-message, an error-message and an
  // error-code, else "Generic broker error". The result is looked for among the root's children
  // and its first child's children, the root's name is not checked, a root without children gives
  // the "level 1" detail, and a result found in neither place gives "level 2".
  return {
      {"ok", "<broker><result>ok</result></broker>", 0, ""},
      {"ok_with_blanks", "<broker><result> \n ok\t</result></broker>", 0, ""},
      {"partial", "<broker><result>partial</result></broker>", 1, ""},
      {"partial_with_blanks", "<broker><result> partial </result></broker>", 1, ""},
      {"error_generic", "<broker><result>error</result></broker>", 2, "Generic broker error"},
      {"error_with_blanks", "<broker><result> error </result></broker>", 2,
       "Generic broker error"},
      {"error_upper_case", "<broker><result>ERROR</result></broker>", 2, "Generic broker error"},
      {"ok_other_case_is_error", "<broker><result>OK</result></broker>", 2,
       "Generic broker error"},
      {"empty_result_is_error", "<broker><result/></broker>", 2, "Generic broker error"},
      {"unknown_text_is_error", "<broker><result>maybe</result></broker>", 2,
       "Generic broker error"},
      {"error_code",
       "<broker><result>error</result><error-code>E42</error-code></broker>", 2, "E42"},
      {"error_message_over_code",
       "<broker><result>error</result><error-code>E42</error-code>"
       "<error-message>bad thing</error-message></broker>",
       2, "bad thing"},
      {"user_message_over_all",
       "<broker><result>error</result><user-message>Ask your admin</user-message>"
       "<error-code>E42</error-code><error-message>bad thing</error-message></broker>",
       2, "Ask your admin"},
      {"empty_user_message_ignored",
       "<broker><result>error</result><error-message>bad thing</error-message>"
       "<user-message></user-message></broker>",
       2, "bad thing"},
      {"messages_before_result_not_read",
       "<broker><x/><error-message>early</error-message></broker>", 2,
       "bad XML reply - missing result_node level 2"},
      {"nested_result_in_first_child",
       "<broker><set-locale><result>ok</result></set-locale></broker>", 0, ""},
      {"nested_error_messages_are_siblings_of_result",
       "<broker><get-desktops><result>error</result><error-code>NOPE</error-code>"
       "</get-desktops></broker>",
       2, "NOPE"},
      {"result_two_levels_deep",
       "<broker><a><b><result>ok</result></b></a></broker>", 2,
       "bad XML reply - missing result_node level 2"},
      {"root_of_any_name", "<other><result>ok</result></other>", 0, ""},
      {"empty_root", "<broker/>", 2, "bad XML reply - missing result_node level 1"},
      {"failed_exchange", "", 2, "https request error"},
  };
}

class CheckResult : public ::testing::TestWithParam<CheckRow> {};

// Each row runs twice, once with a collecting handler and once with an empty one, and both runs
// must return the same value.
TEST_P(CheckResult, SortsReplyAndReportsErrorsOnce) {
  const CheckRow& row = GetParam();
  // An empty row text stands for a failed exchange built from an error text and a context. The
  // expected detail is just "https request error", with neither string appended.
  IHttpsXmlClient::PostResult reply =
      row.reply.empty()
          ? IHttpsXmlClient::PostResult("Connection reset by peer", "communicating with connection server")
          : parsed_reply(row.reply);
  std::vector<Result> reports;
  // The lambda only records reports, so the count below checks that an error is reported exactly
  // once.
  const int answer = BrivaneBrokerClient::check_result(reply, [&reports](Result r) {
    reports.push_back(r);
  });
  EXPECT_EQ(answer, row.answer);
  // Every error report carries the same context and is never partial, whichever part of the reply
  // supplied the detail.
  if (row.answer == BrivaneBrokerClient::kReplyError) {
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(describe(reports[0]),
              describe(Result(true, false, "Making connection server request", row.detail)));
  } else {
    // Ok and partial replies report nothing; a partial reply is told apart only by the returned
    // value.
    EXPECT_TRUE(reports.empty());
  }
  // An empty report handler is never called.
  EXPECT_EQ(BrivaneBrokerClient::check_result(reply, BrivaneBrokerClient::ReportHandler()),
            row.answer);
}

// Row names become test names, so they must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Brivane, CheckResult, ::testing::ValuesIn(check_rows()),
                         [](const auto& info) { return std::string(info.param.name); });

// A parsed document with no root element at all gets its own detail, distinct from the "level 1"
// and "level 2" details for a root that holds nothing usable.
TEST(BrivaneCheckResult, DocumentWithoutRootElement) {
  IHttpsXmlClient::PostResult reply;
  // A fresh xml_document holds no nodes, so reply_doc is set but has no root.
  reply.reply_doc = std::make_shared<rapidxml::xml_document<char>>();
  std::vector<Result> reports;
  EXPECT_EQ(BrivaneBrokerClient::check_result(reply, [&reports](Result r) { reports.push_back(r); }),
            BrivaneBrokerClient::kReplyError);
  // ASSERT, so reports[0] is never read from an empty vector.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].detail, "bad XML reply - missing broker_node");
}

// ---- authentication replies ----------------------------------------------------

struct Outcome {
  // One flat record of everything a single handler call reports, with defaults, so step() and
  // failure() set only what differs and describe() can compare whole calls.
  bool error = false;
  bool partial = false;
  std::string context;
  std::string detail;
  // The AuthResult value. The tables pair each screen name with its own number, and a failure
  // keeps the default 0.
  int value = 0;
  std::vector<std::string> domains;
  std::string username;
  std::string message;
  std::string disclaimer;
  bool stop_scard = false;
};

std::string describe(const Outcome& o) {
  std::ostringstream os;
  os << "{error=" << o.error << " partial=" << o.partial << " context='" << o.context
     << "' detail='" << o.detail << "' value=" << o.value << " domains=[";
  for (const std::string& d : o.domains) os << d << ";";
  os << "] username='" << o.username << "' message='" << o.message << "' disclaimer='"
     << o.disclaimer << "' stop_scard=" << o.stop_scard << "}";
  return os.str();
}

// Copies a Result and an AuthResult into an Outcome. It also expects spare_text to be empty on
// every call, so any reply that fills spare_text fails the row that reads it.
Outcome outcome_of(const Result& r, const AuthResult& a) {
  Outcome o;
  o.error = r.is_error;
  o.partial = r.is_partial;
  o.context = r.context;
  o.detail = r.detail;
  o.value = a.value;
  o.domains = a.windows_domains;
  o.username = a.required_username;
  o.message = a.securid_message;
  o.disclaimer = a.disclaimer_text;
  o.stop_scard = a.stop_scard_monitoring;
  EXPECT_TRUE(a.spare_text.empty());
  return o;
}

// A step the flow moved to: no error and an empty context, with only the value set and, for the
// password screen, the partial flag.
Outcome step(int value, bool partial = false) {
  Outcome o;
  o.value = value;
  o.partial = partial;
  return o;
}

// A failed call with an empty AuthResult, so value, domains and texts keep their defaults.
Outcome failure(const std::string& context, const std::string& detail, bool partial = false) {
  Outcome o;
  o.error = true;
  o.partial = partial;
  o.context = context;
  o.detail = detail;
  return o;
}

// Failures while reading a screen's structure share this context and are never partial.
Outcome screen_failure(const std::string& detail) {
  return failure("parsing authentication request", detail);
}

// The outcome added after a screen step when the screen carries an error param; unlike the other
// failures it is marked partial.
Outcome broker_error(const std::string& detail) {
  return failure("Zandrel Brivane authentication", detail, true);
}

// A vector of pairs rather than a map keeps the order and allows the same name twice, which
// later_param_of_same_name_wins relies on.
typedef std::vector<std::pair<std::string, std::vector<std::string>>> Params;

// Names and values go in unescaped, so callers must pass text free of XML special characters.
std::string params_xml(const Params& params) {
  std::string xml = "<params>";
  for (const auto& p : params) {
    // All values of one param go into a single values element, one value element each, in the
    // given order.
    xml += "<param><name>" + p.first + "</name><values>";
    for (const std::string& v : p.second) xml += "<value>" + v + "</value>";
    xml += "</values></param>";
  }
  return xml + "</params>";
}

// A submit-authentication reply naming the next screen.
std::string partial_screen(const std::string& name, const Params& params = {}) {
  // The result element sits directly under broker, ahead of submit-authentication.
  return "<broker version=\"4.5\"><result>partial</result><submit-authentication>"
         "<authentication><screen><name>" +
         name + "</name>" + params_xml(params) +
         "</screen></authentication></submit-authentication></broker>";
}

// Builds replies whose screen structure is deliberately broken, which partial_screen cannot
// produce.
std::string partial_raw(const std::string& inside_submit) {
  return "<broker><result>partial</result><submit-authentication>" + inside_submit +
         "</submit-authentication></broker>";
}

// An ok reply; the default empty body gives an empty submit-authentication element.
std::string complete(const std::string& inside_submit = "") {
  return "<broker version=\"4.5\"><result>ok</result><submit-authentication>" + inside_submit +
         "</submit-authentication></broker>";
}

struct AuthRow {
  const char* name;
  std::string reply;
  // The outcomes in the order the handler is called.
  std::vector<Outcome> expected;
};
void PrintTo(const AuthRow& row, std::ostream* os) { *os << row.name; }

std::vector<AuthRow> auth_rows() {
  Outcome authenticated = step(1);
  // In a complete reply, a card flag of "false" in any letter case sets stop_scard; "true" or an
  // empty flag leaves it unset.
  Outcome authenticated_stop = step(1);
  authenticated_stop.stop_scard = true;
  // The password screen, with or without an error, is the only screen step reported as partial.
  Outcome password_step = step(2, true);
  password_step.domains = {"CORP", "LAB"};
  password_step.username = "jdoe";
  Outcome pin_step = step(7);
  pin_step.message = "Choose 4 to 8 digits";
  Outcome disclaimer_step = step(9);
  // The reader's line ends turn each carriage return into CR LF, so "Line one\rLine two\r\nend"
  // becomes "Line one\r\nLine two\r\n\nend". The lone CR gains an LF, and so does the CR of the
  // existing CR LF.
  disclaimer_step.disclaimer = "Line one\r\nLine two\r\n\nend";
  Outcome no_disclaimer = step(9);
  // A disclaimer screen without a text param still reports a text, this fixed one.
  no_disclaimer.disclaimer = "No disclaimer text";
  Outcome later_domains = step(2, true);
  later_domains.domains = {"SECOND"};
  // The context used when a broker or submit-authentication element is missing, whether the result
  // was ok or partial.
  const std::string submit_ctx = "parsing submit authentication reply";
  // An error param on the password screen replaces its step with value 4 in a single outcome.
  // Other screens keep their step and add a broker_error with the error's first value. An unknown
  // screen gives only its failure, or only the broker_error when it has an error. Params before
  // the screen name are skipped, a later param of the same name replaces an earlier one, and a
  // complete reply ignores any screen.
  return {
      {"complete_authenticated", complete(), {authenticated}},
      {"complete_logout_flag_false", complete("<logout-on-cert-removal-enabled>false</logout-on-cert-removal-enabled>"), {authenticated_stop}},
      {"complete_logout_flag_false_capitals", complete("<logout-on-cert-removal-enabled>FALSE</logout-on-cert-removal-enabled>"), {authenticated_stop}},
      {"complete_logout_flag_true", complete("<logout-on-cert-removal-enabled>true</logout-on-cert-removal-enabled>"), {authenticated}},
      {"complete_logout_flag_empty", complete("<logout-on-cert-removal-enabled/>"), {authenticated}},
      {"complete_with_screen_not_read", complete("<authentication><screen><name>securid-passcode</name></screen></authentication>"), {authenticated}},
      {"root_not_broker", "<brokers><result>ok</result><submit-authentication/></brokers>", {failure(submit_ctx, "could not find broker tag")}},
      {"broker_without_submit", "<broker><result>ok</result></broker>", {failure(submit_ctx, "could not find submit_authentication_node tag")}},
      {"partial_broker_without_submit", "<broker><result>partial</result></broker>", {failure(submit_ctx, "could not find submit_authentication_node tag")}},
      {"broker_error_reply", "<broker><result>error</result><user-message>Account locked</user-message></broker>", {failure("Making connection server request", "Account locked")}},
      {"windows_password_with_domains_and_user", partial_screen("windows-password", {{"domain", {"CORP", "LAB"}}, {"username", {"jdoe"}}}), {password_step}},
      {"windows_password_error_one_outcome", partial_screen("windows-password", {{"error", {"Bad password"}}}), {step(4, true)}},
      {"password_expired", partial_screen("windows-password-expired"), {step(3)}},
      {"securid_passcode", partial_screen("securid-passcode"), {step(5)}},
      {"securid_passcode_with_error_two_outcomes", partial_screen("securid-passcode", {{"error", {"Wrong passcode", "second"}}}), {step(5), broker_error("Wrong passcode")}},
      {"next_token_code", partial_screen("securid-nexttokencode"), {step(6)}},
      {"pin_change_with_message", partial_screen("securid-pinchange", {{"message", {"Choose 4 to 8 digits", "x"}}}), {pin_step}},
      {"securid_wait", partial_screen("securid-wait"), {step(8)}},
      {"new_password_refused", partial_screen("windows-password-expired", {{"error", {"Too short"}}}), {step(3), broker_error("Too short")}},
      {"disclaimer_carriage_returns", partial_screen("disclaimer", {{"text", {"Line one\rLine two\r\nend"}}}), {disclaimer_step}},
      {"disclaimer_without_text", partial_screen("disclaimer"), {no_disclaimer}},
      {"cert_auth_with_user", partial_screen("cert-auth", {{"user", {"CN=jdoe"}}}), {step(11)}},
      {"cert_auth_with_user_and_error", partial_screen("cert-auth", {{"user", {"CN=jdoe"}}, {"error", {"revoked"}}}), {step(11), broker_error("revoked")}},
      {"cert_auth_without_user_one_outcome", partial_screen("cert-auth", {{"error", {"revoked"}}}), {screen_failure("could not find cert username params tag")}},
      {"unknown_screen_names_it", partial_screen("smartcard-pin"), {screen_failure("unknown authentication screen 'smartcard-pin'")}},
      {"unknown_screen_with_error", partial_screen("smartcard-pin", {{"error", {"No card"}}}), {broker_error("No card")}},
      {"params_before_name_ignored", partial_raw("<authentication><screen><params><param><name>error</name><values><value>x</value></values></param></params><name>windows-password</name></screen></authentication>"), {step(2, true)}},
      {"later_param_of_same_name_wins", partial_screen("windows-password", {{"domain", {"FIRST", "OTHER"}}, {"domain", {"SECOND"}}}), {later_domains}},
      {"param_without_value", partial_raw("<authentication><screen><name>securid-passcode</name><params><param><name>error</name><values></values></param></params></screen></authentication>"), {screen_failure("could not find value tag")}},
      {"param_without_values", partial_raw("<authentication><screen><name>securid-passcode</name><params><param><name>error</name></param></params></screen></authentication>"), {screen_failure("could not find values tag")}},
      {"param_without_name", partial_raw("<authentication><screen><name>securid-passcode</name><params><param><values><value>v</value></values></param></params></screen></authentication>"), {screen_failure("could not find name tag")}},
      {"no_authentication", partial_raw("<screen/>"), {screen_failure("could not find authentication tag")}},
      {"no_screen", partial_raw("<authentication/>"), {screen_failure("could not find screen tag")}},
      {"no_screen_name", partial_raw("<authentication><screen><params/></screen></authentication>"), {screen_failure("could not find name tag")}},
  };
}

class AuthenticationReply : public ::testing::TestWithParam<AuthRow> {};

// The outcomes are compared as one vector of descriptions, so both the number and the order of
// handler calls matter.
TEST_P(AuthenticationReply, GivesItsOutcomesInOrder) {
  auto client = std::make_shared<BrivaneBrokerClient>(std::make_shared<FakeTransport>());
  std::vector<std::string> got;
  client->handle_submit_authentication(parsed_reply(GetParam().reply),
                                       [&got](Result r, AuthResult a) {
                                         // Each call is flattened through outcome_of, which also
                                         // checks that spare_text is empty.
                                         got.push_back(describe(outcome_of(r, a)));
                                       });
  std::vector<std::string> expected;
  for (const Outcome& o : GetParam().expected) expected.push_back(describe(o));
  EXPECT_EQ(got, expected);
  // With an empty handler the same reply is read without any call.
  client->handle_submit_authentication(parsed_reply(GetParam().reply), AuthenticationHandler());
}

INSTANTIATE_TEST_SUITE_P(Brivane, AuthenticationReply, ::testing::ValuesIn(auth_rows()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- configuration --------------------------------------------------------------

std::vector<AuthRow> configuration_rows() {
  // The first screen of a configuration is a non-partial step, even when the reply's result says
  // partial.
  Outcome two_domains = step(2);
  two_domains.domains = {"CORP", "LAB"};
  // The context used when the broker or configuration element is missing.
  const std::string ctx = "parsing get configurations reply";
  const std::string screen =
      "<authentication><screen><name>windows-password</name>" +
      params_xml({{"domain", {"CORP", "LAB"}}}) + "</screen></authentication>";
  // Here the result and the screen sit inside configuration, and a broker error found there is
  // reported with the request context rather than ctx.
  return {
      {"windows_password_two_domains",
       "<broker version=\"4.0\"><configuration><result>ok</result>" + screen +
           "</configuration></broker>",
       {two_domains}},
      {"partial_read_as_complete",
       "<broker><configuration><result>partial</result>" + screen + "</configuration></broker>",
       {two_domains}},
      {"no_configuration", "<broker><result>ok</result></broker>",
       {failure(ctx, "could not find configuration tag")}},
      {"root_not_broker", "<brokerx><result>ok</result><configuration/></brokerx>",
       {failure(ctx, "could not find broker tag")}},
      {"no_authentication", "<broker><configuration><result>ok</result></configuration></broker>",
       {screen_failure("could not find authentication tag")}},
      {"broker_error",
       "<broker><configuration><result>error</result><error-code>CFG</error-code>"
       "</configuration></broker>",
       {failure("Making connection server request", "CFG")}},
  };
}

class ConfigurationReply : public ::testing::TestWithParam<AuthRow> {};

TEST_P(ConfigurationReply, GivesTheFirstScreen) {
  auto client = std::make_shared<BrivaneBrokerClient>(std::make_shared<FakeTransport>());
  std::vector<std::string> got;
  // The configuration handler has the same signature as the authentication one, so the same
  // Outcome flattening applies.
  client->handle_get_configuration(parsed_reply(GetParam().reply), [&got](Result r, AuthResult a) {
    got.push_back(describe(outcome_of(r, a)));
  });
  std::vector<std::string> expected;
  for (const Outcome& o : GetParam().expected) expected.push_back(describe(o));
  EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Brivane, ConfigurationReply, ::testing::ValuesIn(configuration_rows()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- hello and logout -------------------------------------------------------------

struct SimpleRow {
  const char* name;
  std::string reply;  // empty: a failed exchange
  // The single Result the handler must receive.
  Result expected;
};
void PrintTo(const SimpleRow& row, std::ostream* os) { *os << row.name; }

// An empty text gives a failed exchange with a timeout error; any other text is parsed as the
// reply.
IHttpsXmlClient::PostResult reply_of(const std::string& text) {
  return text.empty() ? IHttpsXmlClient::PostResult("timed out", "communicating with connection server")
                      : parsed_reply(text);
}

// Shared by the hello and logout tests. Both report a partial reply as plain success and an error
// with the request context.
std::vector<SimpleRow> simple_rows() {
  return {
      {"ok", "<broker><result>ok</result></broker>", Result()},
      {"partial_reported_as_success", "<broker><result>partial</result></broker>", Result()},
      {"error", "<broker><result>error</result><error-message>nope</error-message></broker>",
       Result(true, false, "Making connection server request", "nope")},
      {"failed_exchange", "", Result(true, false, "Making connection server request", "https request error")},
  };
}

class HelloReply : public ::testing::TestWithParam<SimpleRow> {};

// The handler is called exactly once per row, error or not. Its locale is the one passed to
// handle_send_hello, and its AuthResult value stays 0.
TEST_P(HelloReply, ReportsTheLocaleThatWasSent) {
  auto client = std::make_shared<BrivaneBrokerClient>(std::make_shared<FakeTransport>());
  std::vector<std::string> got;
  client->handle_send_hello(reply_of(GetParam().reply),
                            [&got](Result r, ConnectionBrokerClient::HelloResult h, AuthResult a) {
                              // Result, locale and value are joined into one string, so a single
                              // comparison covers all three.
                              got.push_back(describe(r) + " " + h.server_locale + " " +
                                            std::to_string(a.value));
                            },
                            "fr_FR");
  EXPECT_EQ(got, std::vector<std::string>{describe(GetParam().expected) + " fr_FR 0"});
}

INSTANTIATE_TEST_SUITE_P(Brivane, HelloReply, ::testing::ValuesIn(simple_rows()),
                         [](const auto& info) { return std::string(info.param.name); });

class LogoutReply : public ::testing::TestWithParam<SimpleRow> {};

// Exactly one handler call per row, carrying the expected Result.
TEST_P(LogoutReply, ReportsOnce) {
  auto client = std::make_shared<BrivaneBrokerClient>(std::make_shared<FakeTransport>());
  std::vector<std::string> got;
  client->handle_do_logout(reply_of(GetParam().reply),
                           [&got](Result r) { got.push_back(describe(r)); });
  EXPECT_EQ(got, std::vector<std::string>{describe(GetParam().expected)});
}

INSTANTIATE_TEST_SUITE_P(Brivane, LogoutReply, ::testing::ValuesIn(simple_rows()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- desktops ---------------------------------------------------------------------

std::string desktop(const std::string& inner) { return "<desktop>" + inner + "</desktop>"; }
// The result element sits inside desktops, ahead of the desktop elements, and its text can be
// overridden to test partial and error replies.
std::string desktops_reply(const std::string& desktops, const std::string& result = "ok") {
  return "<broker version=\"4.0\"><desktops><result>" + result + "</result>" + desktops +
         "</desktops></broker>";
}
// Loaded before each DesktopsReply row, so every row shows whether its reply replaced this listing
// or left it alone.
const std::string kFirstListing =
    desktops_reply(desktop("<id>9</id><name>Nine</name><reset-allowed>true</reset-allowed>") +
                   desktop("<id>10</id><name>Ten</name>"));

struct DesktopsRow {
  const char* name;
  std::string reply;
  Result expected;
  // What list_of prints once the row's reply has been handled on top of kFirstListing.
  std::string listed;  // what get_desktop_list gives afterwards, after kFirstListing
};
void PrintTo(const DesktopsRow& row, std::ostream* os) { *os << row.name; }

// Prints each desktop as id=name, with "(reset)" for reset-allowed ones, in id order compared as
// text. That is why "10" comes before "9": '1' sorts before '9'.
std::string list_of(ConnectionBrokerClient& client) {
  ConnectionBrokerClient::DesktopInfoList list;
  client.get_desktop_list(list);
  std::string text;
  for (const auto& d : list) {
    text += d.id + "=" + d.name + (d.reset_allowed ? "(reset)" : "") + ";";
  }
  return text;
}

// A successful reply replaces the whole listing, a later duplicate id replaces the earlier one,
// and an empty id is kept. Any error, even on the third of four desktops, leaves the earlier
// listing as it was.
std::vector<DesktopsRow> desktops_rows() {
  const std::string ctx = "parsing get desktops reply";
  // kFirstListing as list_of prints it, the expected listing after every failing row.
  const std::string unchanged = "10=Ten;9=Nine(reset);";
  // reset-allowed counts only when its text is exactly "true" and it comes after the name. "TRUE"
  // is ignored, and so is a reset-allowed placed between id and name, while other elements after
  // the name do not hide it. The id must come before the name.
  return {
      {"replaces_earlier_listing",
       desktops_reply(desktop("<id>b</id><name>B</name>") + desktop("<id>a</id><name>A</name>")),
       Result(), "a=A;b=B;"},
      {"partial_read_as_ok", desktops_reply(desktop("<id>p</id><name>P</name>"), "partial"),
       Result(), "p=P;"},
      {"reset_allowed_only_exact_true",
       desktops_reply(
           desktop("<id>1</id><name>One</name><reset-allowed>TRUE</reset-allowed>") +
           desktop("<id>2</id><reset-allowed>true</reset-allowed><name>Two</name>") +
           desktop("<id>3</id><name>Three</name><other/><reset-allowed>true</reset-allowed>")),
       Result(), "1=One;2=Two;3=Three(reset);"},
      {"duplicate_id_later_wins",
       desktops_reply(desktop("<id>d</id><name>First</name><reset-allowed>true</reset-allowed>") +
                      desktop("<id>d</id><name>Second</name>")),
       Result(), "d=Second;"},
      {"empty_id_stored", desktops_reply(desktop("<id/><name>Nameless</name>")), Result(),
       "=Nameless;"},
      {"other_elements_skipped",
       desktops_reply("<pool/>" + desktop("<id>x</id><name>X</name>") + "<pool/>"), Result(),
       "x=X;"},
      {"no_desktops", desktops_reply(""), Result(true, false, ctx, "no desktops available"),
       unchanged},
      {"only_other_elements", desktops_reply("<pool/>"),
       Result(true, false, ctx, "no desktops available"), unchanged},
      {"third_of_four_without_id",
       desktops_reply(desktop("<id>a</id><name>A</name>") + desktop("<id>b</id><name>B</name>") +
                      desktop("<name>C</name>") + desktop("<id>d</id><name>D</name>")),
       Result(true, false, ctx, "could not find id tag"), unchanged},
      {"name_before_id", desktops_reply(desktop("<name>N</name><id>n</id>")),
       Result(true, false, ctx, "could not find name tag"), unchanged},
      {"no_desktops_element", "<broker><result>ok</result></broker>",
       Result(true, false, ctx, "could not find desktops tag"), unchanged},
      {"root_not_broker", "<reply><result>ok</result><desktops/></reply>",
       Result(true, false, ctx, "could not find broker tag"), unchanged},
      {"broker_error", desktops_reply("", "error"),
       Result(true, false, "Making connection server request", "Generic broker error"),
       unchanged},
  };
}

class DesktopsReply : public ::testing::TestWithParam<DesktopsRow> {};

// The first listing is loaded with an empty handler, so only the row's reply reaches got, and it
// must produce exactly one call.
TEST_P(DesktopsReply, FillsTheMapFromASuccessfulListingOnly) {
  auto client = std::make_shared<BrivaneBrokerClient>(std::make_shared<FakeTransport>());
  client->handle_get_desktop_list(parsed_reply(kFirstListing), DesktopsListHandler());
  // ASSERT, because if the first load failed the comparison of the final listing would prove
  // nothing.
  ASSERT_EQ(list_of(*client), "10=Ten;9=Nine(reset);");
  std::vector<std::string> got;
  client->handle_get_desktop_list(parsed_reply(GetParam().reply),
                                  [&got](Result r) { got.push_back(describe(r)); });
  EXPECT_EQ(got, std::vector<std::string>{describe(GetParam().expected)});
  // Shows whether the row's reply replaced kFirstListing or left it untouched.
  EXPECT_EQ(list_of(*client), GetParam().listed);
}

INSTANTIATE_TEST_SUITE_P(Brivane, DesktopsReply, ::testing::ValuesIn(desktops_rows()),
                         [](const auto& info) { return std::string(info.param.name); });

// The listing's tunnel step: an error ends it, ok or partial goes on.
struct TunnelRow {
  const char* name;
  std::string tunnel_reply;
  // Whether the tunnel reply leads to a second post that asks for the desktops.
  bool desktops_requested;
};
void PrintTo(const TunnelRow& row, std::ostream* os) { *os << row.name; }

class TunnelReply : public ::testing::TestWithParam<TunnelRow> {};

// The handler sees only the final outcome: one error if the tunnel step fails, or one success
// after the desktops are listed.
TEST_P(TunnelReply, DecidesWhetherDesktopsAreRequested) {
  auto transport = std::make_shared<FakeTransport>();
  auto client = std::make_shared<BrivaneBrokerClient>(transport);
  std::vector<std::string> got;
  // Posts only the tunnel request; the desktops request waits for the tunnel answer.
  client->send_get_desktop_list_request([&got](Result r) { got.push_back(describe(r)); });
  transport->answer_post(GetParam().tunnel_reply);
  client->update();
  if (!GetParam().desktops_requested) {
    // A single post means the desktops request never went out, and the error was reported from the
    // tunnel reply.
    EXPECT_EQ(transport->posted().size(), 1u);
    ASSERT_EQ(got.size(), 1u);
    // Only the error flag is checked, since the detail depends on how the tunnel reply failed.
    EXPECT_NE(got[0].find("error=1"), std::string::npos);
    return;
  }
  // The second post must be the desktops request, and the handler must not have run yet while the
  // listing is still pending.
  ASSERT_EQ(transport->posted().size(), 2u);
  EXPECT_NE(transport->posted()[1].find("<get-desktops>"), std::string::npos);
  EXPECT_TRUE(got.empty());
  transport->answer_post(desktops_reply(desktop("<id>1</id><name>One</name>")));
  client->update();
  // The handler is called once, with a success, only after the desktops answer.
  EXPECT_EQ(got, std::vector<std::string>{describe(Result())});
  EXPECT_EQ(list_of(*client), "1=One;");
}

// The ok row nests its result inside tunnel-connection and the partial row puts it directly under
// broker, so both places are accepted; the malformed reply is treated as an error.
INSTANTIATE_TEST_SUITE_P(
    Brivane, TunnelReply,
    ::testing::Values(
        TunnelRow{"ok", "<broker><tunnel-connection><result>ok</result></tunnel-connection></broker>", true},
        TunnelRow{"partial", "<broker><result>partial</result></broker>", true},
        TunnelRow{"error", "<broker><result>error</result></broker>", false},
        TunnelRow{"malformed", "<broker><result>ok</broker>", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- desktop connection -----------------------------------------------------------

struct ConnectionRow {
  const char* name;
  std::string reply;
  // The Result the handler must receive, with the details below.
  Result expected;
  std::string details;  // address|port|session id
};
void PrintTo(const ConnectionRow& row, std::ostream* os) { *os << row.name; }

// The result element sits inside desktop-connection, ahead of the connection fields, and its text
// can be overridden.
std::string connection_reply(const std::string& inner, const std::string& result = "ok") {
  return "<broker version=\"4.0\"><desktop-connection><result>" + result + "</result>" + inner +
         "</desktop-connection></broker>";
}

// The address must come before the port, and the token must sit inside protocol-settings. Any
// failure leaves address, port and session id all empty, and an id element in the reply is not
// used.
std::vector<ConnectionRow> connection_rows() {
  const std::string ctx = "parsing get desktop connection reply";
  // The &amp; in the token is read back as a single &, so the session id is the entity-decoded
  // text.
  const std::string settings = "<protocol-settings><token>T0k&amp;en</token></protocol-settings>";
  return {
      {"address_port_token",
       connection_reply("<id>d1</id><address>10.0.0.5</address><port>4172</port>" + settings),
       Result(), "10.0.0.5|4172|T0k&en"},
      {"partial_read_as_ok",
       connection_reply("<address>h</address><port>1</port>" + settings, "partial"), Result(),
       "h|1|T0k&en"},
      {"port_before_address",
       connection_reply("<port>4172</port><address>10.0.0.5</address>" + settings),
       Result(true, false, ctx, "could not find port tag"), "||"},
      {"token_outside_settings",
       connection_reply("<address>h</address><port>1</port><protocol-settings/><token>t</token>"),
       Result(true, false, ctx, "could not find token tag"), "||"},
      {"no_settings", connection_reply("<address>h</address><port>1</port>"),
       Result(true, false, ctx, "could not find protocol-settings tag"), "||"},
      {"no_address", connection_reply("<port>1</port>" + settings),
       Result(true, false, ctx, "could not find address tag"), "||"},
      {"no_connection_element", "<broker><result>ok</result></broker>",
       Result(true, false, ctx, "could not find desktop-connection tag"), "||"},
      {"root_not_broker", "<x><result>ok</result></x>",
       Result(true, false, ctx, "could not find broker tag"), "||"},
      {"broker_error",
       connection_reply("<user-message>Desktop busy</user-message>", "error"),
       Result(true, false, "Making connection server request", "Desktop busy"), "||"},
  };
}

class ConnectionReply : public ::testing::TestWithParam<ConnectionRow> {};

// The handler gets one call with the Result and the connection, joined as address|port|session id
// for comparison.
TEST_P(ConnectionReply, GivesAddressPortAndSessionId) {
  auto client = std::make_shared<BrivaneBrokerClient>(std::make_shared<FakeTransport>());
  std::vector<std::string> got;
  client->handle_connect_to_desktop(
      parsed_reply(GetParam().reply),
      [&got](Result r, ConnectionBrokerClient::DesktopConnectionResult d) {
        got.push_back(describe(r) + " " + d.address + "|" + d.port + "|" + d.session_id);
      });
  // Exactly one call is expected, even for a failing reply.
  EXPECT_EQ(got, std::vector<std::string>{describe(GetParam().expected) + " " + GetParam().details});
}

INSTANTIATE_TEST_SUITE_P(Brivane, ConnectionReply, ::testing::ValuesIn(connection_rows()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// ---- the pure readers of desktop replies --------------------------------------

namespace {

struct ListingRow {
  const char* name;
  std::string reply;
  std::string error;             // the reason, empty on success
  std::vector<std::string> ids;  // read, in the reply's order
};
void PrintTo(const ListingRow& row, std::ostream* os) { *os << row.name; }

class DesktopListReader : public ::testing::TestWithParam<ListingRow> {};

// brivane_replies::desktop_list returns the Result instead of calling a handler, and fills the
// vector in reply order rather than sorted by id.
TEST_P(DesktopListReader, ReadsTheDesktopsInOrder) {
  const ListingRow& row = GetParam();
  std::vector<ConnectionBrokerClient::DesktopInfo> desktops;
  const Result r = brivane_replies::desktop_list(test_support::parsed_reply(row.reply), desktops);
  // is_error must be set exactly when the row names a reason.
  EXPECT_EQ(r.is_error, !row.error.empty());
  EXPECT_EQ(r.detail, row.error);
  if (r.is_error) {
    // The context is checked only for errors.
    EXPECT_EQ(r.context, "parsing get desktops reply");
  }
  std::vector<std::string> ids;
  for (const auto& d : desktops) ids.push_back(d.id);
  // On an error, desktops read before the failure stay in the vector, as the last row shows; the
  // client tests above expect the client's listing to stay unchanged in the same case.
  EXPECT_EQ(ids, row.ids);
}

// A name before the id is reported as a missing name, since the name is looked for after the id.
INSTANTIATE_TEST_SUITE_P(
    Brivane, DesktopListReader,
    ::testing::Values(
        ListingRow{"two_in_order",
                   "<broker><desktops><result>ok</result>"
                   "<desktop><id>b</id><name>B</name><reset-allowed>true</reset-allowed></desktop>"
                   "<desktop><id>a</id><name>A</name></desktop></desktops></broker>",
                   "", {"b", "a"}},
        ListingRow{"no_broker", "<other/>", "could not find broker tag", {}},
        ListingRow{"no_desktops_tag", "<broker><result>ok</result></broker>",
                   "could not find desktops tag", {}},
        ListingRow{"empty_listing", "<broker><desktops><result>ok</result></desktops></broker>",
                   "no desktops available", {}},
        ListingRow{"name_before_id_is_missing_name",
                   "<broker><desktops><desktop><name>A</name><id>a</id></desktop></desktops></broker>",
                   "could not find name tag", {}},
        ListingRow{"second_without_id_keeps_the_first",
                   "<broker><desktops><desktop><id>a</id><name>A</name></desktop>"
                   "<desktop><name>B</name></desktop></desktops></broker>",
                   "could not find id tag", {"a"}}),
    [](const auto& info) { return std::string(info.param.name); });

// This reply has no result element, and the reader still succeeds.
TEST(DesktopConnectionReader, ReadsAddressPortAndToken) {
  ConnectionBrokerClient::DesktopConnectionResult connection;
  const Result r = brivane_replies::desktop_connection(
      test_support::parsed_reply("<broker><desktop-connection><address>10.0.0.5</address>"
                                 "<port>4172</port><protocol-settings><token>T0K</token>"
                                 "</protocol-settings></desktop-connection></broker>"),
      connection);
  // Success is judged only by is_error; the context and detail are not checked here.
  EXPECT_FALSE(r.is_error);
  EXPECT_EQ(connection.address, "10.0.0.5");
  EXPECT_EQ(connection.port, "4172");
  EXPECT_EQ(connection.session_id, "T0K");
}

TEST(DesktopConnectionReader, AMissingTokenIsAnErrorWithNothingRead) {
  ConnectionBrokerClient::DesktopConnectionResult connection;
  const Result r = brivane_replies::desktop_connection(
      test_support::parsed_reply("<broker><desktop-connection><address>10.0.0.5</address>"
                                 "<port>4172</port><protocol-settings/></desktop-connection></broker>"),
      connection);
  EXPECT_TRUE(r.is_error);
  EXPECT_EQ(r.context, "parsing get desktop connection reply");
  EXPECT_EQ(r.detail, "could not find token tag");
  // The address came before the missing token, yet it stays empty: nothing is written to the
  // connection on this error.
  EXPECT_TRUE(connection.address.empty());
}

}  // namespace

// ---- the pure readers of authentication replies -------------------------------

namespace {

// What the handler would be told of a reply: the check's failure, or the
// reader's outcomes (with the client's own line ends for a disclaimer).
std::vector<std::string> reader_outcomes(const std::string& text, bool configuration) {
  // A client is made only for its cr_to_crlf, so the pure readers produce the same disclaimer text
  // as the client's handler.
  const auto client = std::make_shared<BrivaneBrokerClient>(std::make_shared<FakeTransport>());
  const brivane_replies::LineEnds line_ends = [&client](const std::string& t) { return client->cr_to_crlf(t); };
  const IHttpsXmlClient::PostResult reply = parsed_reply(text);
  // Filled by the check, and used only when the check sorts the reply as an error.
  Result failure;
  const brivane_replies::CheckResult sorted = brivane_replies::check(reply, failure);
  // An error gives one outcome with an empty AuthResult, the same shape the client's handler gives
  // for a broker error.
  if (sorted == brivane_replies::kReplyError) return {describe(outcome_of(failure, AuthResult()))};
  // The partial flag for the submit reader comes from the check, as in the client; the
  // configuration reader takes no such flag.
  const brivane_replies::AuthenticationReading reading =
      configuration ? brivane_replies::configuration(reply, line_ends)
                    : brivane_replies::submitted_authentication(reply, sorted == brivane_replies::kReplyPartial,
                                                                line_ends);
  std::vector<std::string> got;
  // Each outcome pairs a Result with the step's AuthResult, in the order a handler would be
  // called.
  for (const brivane_replies::AuthOutcome& o : reading.outcomes) got.push_back(describe(outcome_of(o.result, o.step)));
  return got;
}

// Describes the expected outcomes the same way reader_outcomes describes what it got, so the two
// vectors compare directly.
std::vector<std::string> described(const std::vector<Outcome>& outcomes) {
  std::vector<std::string> out;
  for (const Outcome& o : outcomes) out.push_back(describe(o));
  return out;
}

class AuthenticationReader : public ::testing::TestWithParam<AuthRow> {};

// Runs the same rows as AuthenticationReply, so the pure reader and the client's handler must
// agree on every row.
TEST_P(AuthenticationReader, GivesTheOutcomesInOrder) {
  EXPECT_EQ(reader_outcomes(GetParam().reply, false), described(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Brivane, AuthenticationReader, ::testing::ValuesIn(auth_rows()),
                         [](const auto& info) { return std::string(info.param.name); });

class ConfigurationReader : public ::testing::TestWithParam<AuthRow> {};

// Runs the same rows as ConfigurationReply, so the configuration reader must match the client's
// handler.
TEST_P(ConfigurationReader, GivesTheFirstScreen) {
  EXPECT_EQ(reader_outcomes(GetParam().reply, true), described(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Brivane, ConfigurationReader, ::testing::ValuesIn(configuration_rows()),
                         [](const auto& info) { return std::string(info.param.name); });

// What the client traces: the screen, every value read (up to a failure),
// whether a user is required, and the card flag.
struct TraceRow {
  const char* name;
  std::string reply;
  // Passed straight to the reader with no check step, so a row can pair any reply with either
  // flag.
  bool partial;
  std::string trace;
};
void PrintTo(const TraceRow& row, std::ostream* os) { *os << row.name; }

// "reached" means the screen element was found and "screen=" that its name was read. Values follow
// in reading order, one entry per value, so a param with two values appears twice, as in domain:A
// domain:B.
std::string trace_of(const brivane_replies::AuthenticationReading& r) {
  std::string out = std::string(r.screen_reached ? "reached " : "") + (r.screen_named ? "screen=" + r.screen_name + " " : "");
  for (const auto& v : r.values) out += v.first + ":" + v.second + " ";
  if (r.username_required) out += "user-required ";
  if (r.has_card_flag) out += "card-flag=" + r.card_flag + " ";
  return out + std::to_string(r.outcomes.size()) + " outcome(s)";
}

class AuthenticationReaderTrace : public ::testing::TestWithParam<TraceRow> {};

TEST_P(AuthenticationReaderTrace, KeepsWhatWasRead) {
  // Identity line ends, since no disclaimer text is traced in these rows.
  const brivane_replies::LineEnds same = [](const std::string& t) { return t; };
  EXPECT_EQ(trace_of(brivane_replies::submitted_authentication(parsed_reply(GetParam().reply), GetParam().partial,
                                                               same)),
            GetParam().trace);
}

// Values read before a broken param are kept, a screen without a name is reached but not named,
// and a reply without submit-authentication reaches nothing. The card flag is recorded with its
// letter case kept, and every row ends in exactly one outcome.
INSTANTIATE_TEST_SUITE_P(
    Brivane, AuthenticationReaderTrace,
    ::testing::Values(
        TraceRow{"password_screen_with_user",
                 partial_screen("windows-password", {{"domain", {"A", "B"}}, {"username", {"jdoe"}}}), true,
                 "reached screen=windows-password domain:A domain:B username:jdoe user-required 1 outcome(s)"},
        TraceRow{"values_before_a_broken_param",
                 partial_raw("<authentication><screen><name>securid-passcode</name><params><param><name>a</name>"
                             "<values><value>1</value></values></param><param><name>b</name></param></params>"
                             "</screen></authentication>"),
                 true, "reached screen=securid-passcode a:1 1 outcome(s)"},
        TraceRow{"no_screen_name", partial_raw("<authentication><screen/></authentication>"), true,
                 "reached 1 outcome(s)"},
        TraceRow{"no_submit_element", "<broker><result>partial</result></broker>", true, "1 outcome(s)"},
        TraceRow{"complete_with_card_flag",
                 complete("<logout-on-cert-removal-enabled>False</logout-on-cert-removal-enabled>"), false,
                 "card-flag=False 1 outcome(s)"},
        TraceRow{"complete_without_card_flag", complete(), false, "1 outcome(s)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

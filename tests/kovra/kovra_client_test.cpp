// KovraBrokerClient over a fake transport: what it posts, what each transport
// outcome becomes, and that every request ends in exactly one handler call.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "fake_transport.h"
#include "kovra_broker_client.h"
#include "kovra_requests.h"
#include "log_capture.h"
#include "reply_support.h"

namespace {

using test_support::connect_result;
using test_support::FakeTransport;
using kovra_test::response;
using Result = ConnectionBrokerClient::Result;
using CertResult = ConnectionBrokerClient::CertResult;
using AuthResult = ConnectionBrokerClient::AuthResult;
using HelloResult = ConnectionBrokerClient::HelloResult;
using DesktopConnectionResult = ConnectionBrokerClient::DesktopConnectionResult;

// A fresh fake transport and Kovra client for each test. Nothing reaches the client until a test
// answers the fake and calls update.
struct Fixture {
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  std::shared_ptr<KovraBrokerClient> client = std::make_shared<KovraBrokerClient>(transport);
};

// ---------------------------------------------------------------- connection

struct ConnectCase {
  // Used only as the printed name and the generated test name.
  const char* name;
  // The outcome handed to answer_connect, as if the transport had finished connecting.
  IHttpsXmlClient::Result transport_result;
  // The Result the connect handler should receive. A default Result means no error with empty
  // texts.
  Result expected;
  // Expected CertResult.is_error. It is true only in the two certificate-problem cases, and there
  // the Result itself still reports success.
  bool cert_error;
  bool verified;
  bool allow_to_continue;
  // Expected scard_cert_status as an int. The certificate-problem cases expect 2 and all the
  // others expect 0.
  int scard_status;
};

// Lets gtest name a failing case instead of dumping its bytes.
void PrintTo(const ConnectCase& c, std::ostream* os) { *os << c.name; }

// A successful connect whose only setting is the verified flag, so one helper covers both the
// verified and the unverified success case.
IHttpsXmlClient::Result verified_connect(bool verified) {
  IHttpsXmlClient::Result r;
  r.verified = verified;
  return r;
}

// A certificate failure with subject "broker.test", the message "self-issued certificate" and host
// "broker.test". The flag decides whether the user may still continue.
IHttpsXmlClient::Result cert_problem(bool overridable) {
  Security::X509CertInfo info;
  info.subject_cn = "broker.test";
  IHttpsXmlClient::Result r(info, "self-issued certificate", "broker.test", overridable);
  return r;
}

class KovraConnectTest : public ::testing::TestWithParam<ConnectCase> {};

// The call returns true at once and records one transport connect with the given url and mode, no
// timeout and default port "443". The answer reaches the handler only on a later update, and
// exactly once even though update runs twice.
TEST_P(KovraConnectTest, TransportOutcomeBecomesRecords) {
  const ConnectCase& c = GetParam();
  Fixture f;
  int calls = 0;
  Result got;
  CertResult cert;
  EXPECT_TRUE(f.client->connect_to_broker("https://broker.test", "Vorlane kovra client", "1.0", "Unknown", "en_US",
                                          Security::kAllowUserOverride,
                                          [&](Result r, CertResult cr) {
                                            ++calls;
                                            got = r;
                                            cert = cr;
                                          },
                                          false));
  ASSERT_EQ(f.transport->connects().size(), 1u);
  EXPECT_EQ(f.transport->connects()[0].url, "https://broker.test");
  EXPECT_EQ(f.transport->connects()[0].mode, Security::kAllowUserOverride);
  // not_a_date_time is the boost posix_time value for "no time set", so the client passes no
  // connect timeout.
  EXPECT_TRUE(f.transport->connects()[0].timeout.is_not_a_date_time());
  EXPECT_EQ(f.transport->connects()[0].default_port, "443");
  f.transport->answer_connect(c.transport_result);
  EXPECT_EQ(calls, 0) << "completions run only inside update";
  f.client->update();
  f.client->update();
  ASSERT_EQ(calls, 1);
  EXPECT_EQ(got.is_error, c.expected.is_error);
  EXPECT_FALSE(got.is_partial);
  EXPECT_EQ(got.context, c.expected.context);
  EXPECT_EQ(got.detail, c.expected.detail);
  EXPECT_EQ(cert.is_error, c.cert_error);
  EXPECT_EQ(cert.verified, c.verified);
  EXPECT_EQ(cert.allow_to_continue, c.allow_to_continue);
  // The enum is compared as an int against the case's plain number.
  EXPECT_EQ(static_cast<int>(cert.scard_cert_status), c.scard_status);
  EXPECT_TRUE(cert.scard_cert_names.empty());
  // With a certificate problem, the certificate's subject, message and host are passed through to
  // the CertResult unchanged.
  if (c.cert_error) {
    EXPECT_EQ(cert.cert_info.subject_cn, "broker.test");
    EXPECT_EQ(cert.message, "self-issued certificate");
    EXPECT_EQ(cert.host, "broker.test");
  } else {
    // Without a certificate problem, cert_info holds "<Unknown>" placeholders while message and
    // host stay empty.
    EXPECT_EQ(cert.cert_info.subject_cn, "<Unknown>");
    EXPECT_EQ(cert.cert_info.sha1_fingerprint, "<Unknown>");
    EXPECT_EQ(cert.message, "");
    EXPECT_EQ(cert.host, "");
  }
}

// An aborted connect with texts keeps them, while one without texts gets "connecting to broker"
// and "connection aborted". A time-out always gets the fixed texts, and code 7, which matches no
// named case, passes its own texts through as an error.
INSTANTIATE_TEST_SUITE_P(
    Connect, KovraConnectTest,
    ::testing::Values(
        ConnectCase{"connected_verified", verified_connect(true), Result(), false, true, false, 0},
        ConnectCase{"connected_unverified", verified_connect(false), Result(), false, false, false, 0},
        ConnectCase{"connection_error",
                    connect_result(1, "Connection refused", "Error connecting to Brivane Connection Server"),
                    Result(true, false, "Connection refused", "Error connecting to Brivane Connection Server"), false,
                    false, false, 0},
        ConnectCase{"certificate_problem_overridable", cert_problem(true), Result(), true, false, true, 2},
        ConnectCase{"certificate_problem_final", cert_problem(false), Result(), true, false, false, 2},
        ConnectCase{"aborted_with_texts", connect_result(2, "connect", "aborted by user"),
                    Result(true, false, "connect", "aborted by user"), false, false, false, 0},
        ConnectCase{"aborted_without_texts", connect_result(2),
                    Result(true, false, "connecting to broker", "connection aborted"), false, false, false, 0},
        ConnectCase{"time_out", connect_result(3),
                    Result(true, false, "connecting to broker", "connection timed out"), false, false, false, 0},
        ConnectCase{"unknown_code", connect_result(7, "step", "why"), Result(true, false, "step", "why"), false, false,
                    false, 0}),
    [](const ::testing::TestParamInfo<ConnectCase>& info) { return std::string(info.param.name); });

// A null handler is accepted and never called. The product name given to connect is kept and
// reused by the later hello, XML-escaped in the body that is sent.
TEST(KovraConnect, EmptyHandlerIsNeverCalledAndTextsAreStored) {
  Fixture f;
  // Connect still answers true with a null handler.
  EXPECT_TRUE(f.client->connect_to_broker("b", "P<&>", "V", "Pl", "L", Security::kVerifiedOnly, nullptr, true));
  f.transport->answer_connect(connect_result(0));
  f.client->update();
  f.client->send_hello(nullptr);
  ASSERT_EQ(f.transport->posts().size(), 1u);
  // Each of <, & and > in the stored name appears as an entity, so the value cannot break the XML
  // of the request.
  EXPECT_NE(f.transport->posts()[0].xml.find("<product-name>P&lt;&amp;&gt;</product-name>"), std::string::npos);
}

TEST(KovraConnect, DisconnectClosesTheTransport) {
  Fixture f;
  f.client->disconnect_from_broker();
  EXPECT_EQ(f.transport->disconnects(), 1);
}

// ---------------------------------------------------------------- requests as posted

TEST(KovraRequestsPosted, EveryValueEscapedAndPostedToKovraPath) {
  Fixture f;
  // The allocation request takes its time zone from this source, and that text is escaped like any
  // other value.
  f.client->set_time_zone_source([] { return std::string("Zone \"A\" & <B>"); });
  f.client->connect_to_broker("b", "Vorlane <kovra> client", "1.0 & more", "'Unknown'", "en_\"US\"", Security::kAcceptAll,
                              nullptr, false);
  f.client->send_hello(nullptr);
  f.client->get_authentication_configuration(nullptr);
  f.client->send_password_authentication("u\"ser'", "p&<>\"'w", "D<M>", nullptr);
  f.client->send_get_desktop_list_request(nullptr);
  // A resource id that contains a closing tag stays text inside its element once escaped.
  f.client->send_connect_to_desktop("desk</resource-id><x>", nullptr);
  f.client->send_do_logout(nullptr);

  // Six calls produce six posts, so one post per request, even with null handlers and without
  // waiting for any answer.
  ASSERT_EQ(f.transport->posts().size(), 6u);
  for (const auto& post : f.transport->posts()) EXPECT_EQ(post.path, "/kovra-broker/xml");
  // The expected bodies come from kovra_requests with arguments escaped by hand, so any difference
  // points at the client's escaping rather than at the layout of the request.
  EXPECT_EQ(f.transport->posts()[0].xml,
            kovra_requests::hello("Vorlane &lt;kovra&gt; client", "1.0 &amp; more", "&apos;Unknown&apos;",
                                  "en_&quot;US&quot;"));
  EXPECT_EQ(f.transport->posts()[1].xml, kovra_requests::get_authentication_method());
  EXPECT_EQ(f.transport->posts()[2].xml,
            kovra_requests::authenticate_password("u&quot;ser&apos;", "p&amp;&lt;&gt;&quot;&apos;w", "D&lt;M&gt;"));
  EXPECT_EQ(f.transport->posts()[3].xml, kovra_requests::get_resource_list());
  EXPECT_EQ(f.transport->posts()[4].xml,
            kovra_requests::allocate_resource("desk&lt;/resource-id&gt;&lt;x&gt;",
                                              "Zone &quot;A&quot; &amp; &lt;B&gt;"));
  EXPECT_EQ(f.transport->posts()[5].xml, kovra_requests::bye());
}

// ---------------------------------------------------------------- hello

struct HelloOutcome {
  // Counts handler calls so that each test can insist on exactly one.
  int calls = 0;
  Result result;
  HelloResult hello;
  AuthResult auth;
};

// Sends a hello, answers it with the given reply and updates twice. The second update shows that
// no second call follows. The fixture is local, so every test gets a fresh client.
HelloOutcome run_hello(const IHttpsXmlClient::PostResult& reply) {
  Fixture f;
  HelloOutcome out;
  f.client->send_hello([&out](Result r, HelloResult h, AuthResult a) {
    ++out.calls;
    out.result = r;
    out.hello = h;
    out.auth = a;
  });
  f.transport->answer_post(reply);
  f.client->update();
  f.client->update();
  return out;
}

// A complete broker description whose locale, fr_FR, differs from the en_US default, so a test can
// tell the broker's locale from the fallback.
const char kBrokerInfo[] =
    "<brokers-info><broker-info><product-name>KB</product-name><product-version>2</product-version>"
    "<platform>linux</platform><locale>fr_FR</locale><ip-address>10.0.0.1</ip-address><hostname>b1</hostname>"
    "</broker-info></brokers-info>";

// A single hello reply carries both the broker description and the authentication method, and one
// handler call reports the locale together with the method and its domains.
TEST(KovraHello, BrokerLocaleAndAuthenticationMethodTogether) {
  HelloOutcome out = run_hello(response(std::string("<hello-resp>") + kBrokerInfo +
                                        "<method>AUTHENTICATE_VIA_PASSWORD</method>"
                                        "<domains><domain>CORP</domain></domains></hello-resp>"));
  ASSERT_EQ(out.calls, 1);
  EXPECT_FALSE(out.result.is_error);
  EXPECT_EQ(out.hello.server_locale, "fr_FR");
  EXPECT_EQ(out.auth.value, AuthResult::Value_WindowsPassword);
  EXPECT_EQ(out.auth.windows_domains, std::vector<std::string>{"CORP"});
}

// The reply has no method element, so the hello fails at the method step. The locale was already
// taken from the description, which is read first, and it is still reported.
TEST(KovraHello, MethodFailureKeepsBrokerLocale) {
  HelloOutcome out = run_hello(response(std::string("<hello-resp>") + kBrokerInfo + "</hello-resp>"));
  ASSERT_EQ(out.calls, 1);
  EXPECT_TRUE(out.result.is_error);
  EXPECT_EQ(out.result.context, "processing authentication method");
  EXPECT_EQ(out.hello.server_locale, "fr_FR");
  EXPECT_EQ(out.auth.value, AuthResult::Value_Unspecified);
}

// The description lacks ip-address. Its locale element is present yet ignored: the locale falls
// back to en_US, and the method after the description is never applied.
TEST(KovraHello, DescriptionFailureReportsDefaultLocale) {
  HelloOutcome out = run_hello(response(
      "<hello-resp><brokers-info><broker-info><product-name>KB</product-name><product-version>2</product-version>"
      "<platform>p</platform><locale>fr_FR</locale><hostname>h</hostname></broker-info></brokers-info>"
      "<method>AUTHENTICATION_NOT_REQUIRED</method></hello-resp>"));
  ASSERT_EQ(out.calls, 1);
  EXPECT_TRUE(out.result.is_error);
  EXPECT_EQ(out.result.context, "parsing hello response");
  EXPECT_EQ(out.result.detail, "could not find ip-address tag");
  EXPECT_EQ(out.hello.server_locale, "en_US");
  EXPECT_EQ(out.auth.value, AuthResult::Value_Unspecified);
}

// An error-resp reply becomes a "protocol error" context, with the default locale.
TEST(KovraHello, ErrorReplyReportsProtocolErrorAndDefaultLocale) {
  HelloOutcome out = run_hello(response(
      "<error-resp><result><result-id>E</result-id><result-str>s</result-str></result>"
      "<detected-by>d</detected-by></error-resp>"));
  ASSERT_EQ(out.calls, 1);
  EXPECT_EQ(out.result.context, "protocol error");
  EXPECT_EQ(out.hello.server_locale, "en_US");
}

// This PostResult constructor takes the detail first and the context second. The failed post's
// texts reach the handler unchanged.
TEST(KovraHello, FailedPostReportsTransportTexts) {
  HelloOutcome out = run_hello(IHttpsXmlClient::PostResult("HTTP/1.1 500", "communicating with connection server"));
  ASSERT_EQ(out.calls, 1);
  EXPECT_EQ(out.result.context, "communicating with connection server");
  EXPECT_EQ(out.result.detail, "HTTP/1.1 500");
  EXPECT_EQ(out.hello.server_locale, "en_US");
}

// ---------------------------------------------------------------- authentication

TEST(KovraAuthentication, MethodReplyReachesHandlerOnce) {
  Fixture f;
  int calls = 0;
  AuthResult auth;
  f.client->get_authentication_configuration([&](Result r, AuthResult a) {
    ++calls;
    EXPECT_FALSE(r.is_error);
    auth = a;
  });
  f.transport->answer_post(response("<r><method>AUTHENTICATION_NOT_REQUIRED</method></r>"));
  f.client->update();
  f.client->update();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(auth.value, AuthResult::Value_Authenticated);
}

// An unrecognised method still ends the request with exactly one handler call, this time as an
// error, so the caller is never left waiting.
TEST(KovraAuthentication, UnknownMethodsEndTheWaitWithAnError) {
  Fixture f;
  int calls = 0;
  Result result;
  f.client->get_authentication_configuration([&](Result r, AuthResult) {
    ++calls;
    result = r;
  });
  f.transport->answer_post(response("<r><method>KERBEROS</method></r>"));
  f.client->update();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(result.is_error);
  EXPECT_EQ(result.detail, "no supported authentication method");
}

// The reply echoes the username and domain in escaped form, and the call still succeeds. That
// shows the echo is compared after unescaping with the raw values sent. No captured log line may
// contain the start of the password.
TEST(KovraAuthentication, PasswordNeverLoggedAndEchoComparedUnescaped) {
  test_support::LogCapture log;
  Fixture f;
  const std::string password = "S3cr&t<pw>";
  int calls = 0;
  AuthResult auth;
  f.client->send_password_authentication("a&b", password, "C<D", [&](Result r, AuthResult a) {
    ++calls;
    EXPECT_FALSE(r.is_error) << r.detail;
    auth = a;
  });
  f.transport->answer_post(response(
      "<authenticate-resp><username>a&amp;b</username><domain>C&lt;D</domain>"
      "<result><result-id>AUTH_SUCCESSFUL_AND_COMPLETE</result-id></result></authenticate-resp>"));
  f.client->update();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(auth.value, AuthResult::Value_Authenticated);
  for (const auto& entry : log.entries()) {
    EXPECT_EQ(entry.text.find("S3cr"), std::string::npos) << entry.text;
  }
}

// ---------------------------------------------------------------- resource list

std::string listed_resource(const std::string& id, const std::string& name) {
  return "<resource><resource-name>" + name + "</resource-name><resource-id>" + id +
         "</resource-id><resource-type>DESKTOP</resource-type><resource-state>READY</resource-state>"
         "<protocols><protocol>KOVRA</protocol></protocols></resource>";
}

// Wraps resource elements in a successful resource-list reply.
std::string listing(const std::string& resources) {
  return "<get-resource-list-resp><result><result-id>SUCCESSFUL</result-id></result>" + resources +
         "</get-resource-list-resp>";
}

// Requests the list, answers it with the reply and updates twice. It checks for exactly one
// handler call and returns that call's Result for the test to inspect.
Result list(Fixture& f, const IHttpsXmlClient::PostResult& reply) {
  int calls = 0;
  Result got;
  f.client->send_get_desktop_list_request([&](Result r) {
    ++calls;
    got = r;
  });
  f.transport->answer_post(reply);
  f.client->update();
  f.client->update();
  EXPECT_EQ(calls, 1);
  return got;
}

// Renders the client's current desktops as "id=name" in the order get_desktop_list returns them.
std::vector<std::string> listed(Fixture& f) {
  ConnectionBrokerClient::DesktopInfoList desktops;
  f.client->get_desktop_list(desktops);
  std::vector<std::string> out;
  for (const auto& d : desktops) out.push_back(d.id + "=" + d.name);
  return out;
}

// Ids are ordered as strings, byte by byte: "1" < "10" < "2" < "9", because '0' sorts before
// end-of-string comparisons only after the shared '1'. So "10" comes before "2", unlike a numeric
// order.
TEST(KovraResourceList, SortedByIdBytewise) {
  Fixture f;
  EXPECT_FALSE(list(f, response(listing(listed_resource("9", "n9") + listed_resource("10", "n10") + listed_resource("2", "n2") +
                                        listed_resource("1", "n1"))))
                   .is_error);
  EXPECT_EQ(listed(f), (std::vector<std::string>{"1=n1", "10=n10", "2=n2", "9=n9"}));
}

// Of two resources with the same id, the later one in the reply wins.
TEST(KovraResourceList, SameIdTwiceKeepsTheLater) {
  Fixture f;
  list(f, response(listing(listed_resource("a", "first") + listed_resource("a", "second"))));
  EXPECT_EQ(listed(f), (std::vector<std::string>{"a=second"}));
}

// A new successful listing replaces the stored desktops instead of merging with them, so "a"
// disappears.
TEST(KovraResourceList, EachSuccessfulListingReplacesTheDesktops) {
  Fixture f;
  list(f, response(listing(listed_resource("a", "A") + listed_resource("b", "B"))));
  list(f, response(listing(listed_resource("b", "B2"))));
  EXPECT_EQ(listed(f), (std::vector<std::string>{"b=B2"}));
}

// Resource b parses, but c has no name, so the whole listing fails and the earlier desktops stay.
// Nothing from a half-parsed reply is kept.
TEST(KovraResourceList, FailurePartWayKeepsThePreviousDesktops) {
  Fixture f;
  list(f, response(listing(listed_resource("a", "A"))));
  Result r = list(f, response(listing(listed_resource("b", "B") + "<resource><resource-id>c</resource-id></resource>")));
  EXPECT_TRUE(r.is_error);
  EXPECT_EQ(r.context, "parsing get-resource-list-resp");
  EXPECT_EQ(r.detail, "could not find resource-name tag");
  EXPECT_EQ(listed(f), (std::vector<std::string>{"a=A"}));
}

// An error-resp counts as a failure too, and the previous desktops remain.
TEST(KovraResourceList, ErrorReplyKeepsThePreviousDesktops) {
  Fixture f;
  list(f, response(listing(listed_resource("a", "A"))));
  Result r = list(f, response("<error-resp><result><result-id>E</result-id><result-str>s</result-str></result>"
                              "<detected-by>d</detected-by></error-resp>"));
  EXPECT_EQ(r.context, "protocol error");
  EXPECT_EQ(listed(f), (std::vector<std::string>{"a=A"}));
}

// ---------------------------------------------------------------- allocation

TEST(KovraAllocation, TargetOrEmptyRecordWithError) {
  Fixture f;
  f.client->set_time_zone_source([] { return std::string("UTC"); });
  std::vector<std::pair<Result, DesktopConnectionResult>> got;
  auto handler = [&](Result r, DesktopConnectionResult t) { got.emplace_back(r, t); };
  f.client->send_connect_to_desktop("d1", handler);
  f.transport->answer_post(response(
      "<allocate-resource-resp><result><result-id>SUCCESSFUL</result-id></result><target>"
      "<ip-address>10.0.0.5</ip-address><port>4172</port><session-id>S</session-id><connect-tag>T</connect-tag>"
      "</target></allocate-resource-resp>"));
  f.client->update();
  f.client->send_connect_to_desktop("d1", handler);
  f.transport->answer_post(response(
      "<allocate-resource-resp><result><result-id>SUCCESSFUL</result-id></result><target>"
      "<ip-address>10.0.0.5</ip-address><port>4172</port><session-id>S</session-id></target>"
      "</allocate-resource-resp>"));
  f.client->update();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_FALSE(got[0].first.is_error);
  EXPECT_EQ(got[0].second.address, "10.0.0.5");
  EXPECT_EQ(got[0].second.port, "4172");
  EXPECT_EQ(got[0].second.session_id, "T");
  EXPECT_TRUE(got[1].first.is_error);
  EXPECT_EQ(got[1].first.detail, "could not find connect-tag tag");
  EXPECT_EQ(got[1].second.address, "");
  EXPECT_EQ(got[1].second.port, "");
  EXPECT_EQ(got[1].second.session_id, "");
}

// ---------------------------------------------------------------- bye

TEST(KovraLogout, SuccessWhateverTheReplyThenCookiesDeleted) {
  for (const IHttpsXmlClient::PostResult& reply :
       {response("<bye-resp/>"), IHttpsXmlClient::PostResult("x", "communicating with connection server"),
        response("<error-resp/>")}) {
    Fixture f;
    int calls = 0;
    int deletions_seen_by_handler = -1;
    f.client->send_do_logout([&](Result r) {
      ++calls;
      EXPECT_FALSE(r.is_error);
      EXPECT_EQ(r.context, "");
      deletions_seen_by_handler = f.transport->cookie_deletions();
    });
    f.transport->answer_post(reply);
    f.client->update();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(deletions_seen_by_handler, 0);
    EXPECT_EQ(f.transport->cookie_deletions(), 1);
    EXPECT_EQ(f.transport->disconnects(), 0);
  }
}

// ---------------------------------------------------------------- operations the protocol lacks

struct UnimplementedCase {
  const char* name;
  std::function<void(KovraBrokerClient&, ConnectionBrokerClient::AuthenticationHandler)> call;
  std::string signature;
};

void PrintTo(const UnimplementedCase& c, std::ostream* os) { *os << c.name; }

class KovraUnimplementedTest : public ::testing::TestWithParam<UnimplementedCase> {};

// Each operation answers during the call, with no update, as an error whose context is its own
// signature and with a default AuthResult. It posts nothing.
TEST_P(KovraUnimplementedTest, AnswersAtOnceWithItsOwnSignature) {
  Fixture f;
  int calls = 0;
  GetParam().call(*f.client, [&](Result r, AuthResult a) {
    ++calls;
    EXPECT_TRUE(r.is_error);
    EXPECT_FALSE(r.is_partial);
    EXPECT_EQ(r.context, GetParam().signature);
    EXPECT_EQ(r.detail, "error - unimplemented auth method");
    EXPECT_EQ(a.value, AuthResult::Value_Unspecified);
    EXPECT_TRUE(a.windows_domains.empty());
  });
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(f.transport->posts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kovra, KovraUnimplementedTest,
    ::testing::Values(
        UnimplementedCase{"securid_authentication",
                          [](KovraBrokerClient& c, auto h) { c.send_securid_authentication("u", "p", h); },
                          "virtual void KovraBrokerClient::send_securid_authentication(std::string, std::string, "
                          "AuthenticationHandler)"},
        UnimplementedCase{"securid_token_code", [](KovraBrokerClient& c, auto h) { c.send_securid_token_code("1", h); },
                          "virtual void KovraBrokerClient::send_securid_token_code(std::string, AuthenticationHandler)"},
        UnimplementedCase{"securid_pinchange",
                          [](KovraBrokerClient& c, auto h) { c.send_securid_pinchange("1", "1", h); },
                          "virtual void KovraBrokerClient::send_securid_pinchange(std::string, std::string, "
                          "AuthenticationHandler)"},
        UnimplementedCase{"securid_wait", [](KovraBrokerClient& c, auto h) { c.send_securid_wait(h); },
                          "virtual void KovraBrokerClient::send_securid_wait(AuthenticationHandler)"},
        UnimplementedCase{"accept_disclaimer", [](KovraBrokerClient& c, auto h) { c.send_accept_disclaimer(true, h); },
                          "virtual void KovraBrokerClient::send_accept_disclaimer(bool, AuthenticationHandler)"},
        UnimplementedCase{"new_password", [](KovraBrokerClient& c, auto h) { c.send_new_password("a", "b", "b", h); },
                          "virtual void KovraBrokerClient::send_new_password(std::string, std::string, std::string, "
                          "AuthenticationHandler)"},
        UnimplementedCase{"certificate_confirmation",
                          [](KovraBrokerClient& c, auto h) { c.send_certificate_confirmation(false, h); },
                          "virtual void KovraBrokerClient::send_certificate_confirmation(bool, AuthenticationHandler)"}),
    [](const ::testing::TestParamInfo<UnimplementedCase>& info) { return std::string(info.param.name); });

// Both clients report the same name.
TEST(KovraName, IsKovra) {
  Fixture f;
  EXPECT_EQ(f.client->name(), "Kovra");
}

}  // namespace

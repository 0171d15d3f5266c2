/*
 * Tests the shared ConnectionBrokerClient base through ListingClient, a minimal subclass that
 * exposes protected members and makes every broker request a no-op except the desktop listing. The
 * listing installs next_listing through replace_desktops, as a real broker client does after a
 * successful listing. The tests cover html_encode and cr_to_crlf byte for byte, the desktop map,
 * the defaults and numeric values of the result records, construction over a given or default
 * transport, releasing a replaced transport, and the ENTRY log line of each operation. Clients are
 * made by shared pointer over an inert fake transport.
 */
#include "connection_broker_client.h"

#include <gtest/gtest.h>

#include <boost/asio/ssl/context.hpp>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "fake_transport.h"
#include "https_xml_client.h"
#include "log_capture.h"
#include "temp_home.h"

namespace {

using Client = ConnectionBrokerClient;

using InertTransport = test_support::FakeTransport;

// The smallest concrete client: its listing installs the desktops it is
// given, the way a broker client installs a successful listing.
class ListingClient : public ConnectionBrokerClient {
 public:
  using ConnectionBrokerClient::ConnectionBrokerClient;
  using ConnectionBrokerClient::current_transport;
  using ConnectionBrokerClient::m_desktops;
  using ConnectionBrokerClient::m_locale;
  using ConnectionBrokerClient::m_platform;
  using ConnectionBrokerClient::m_product_name;
  using ConnectionBrokerClient::m_product_version;
  using ConnectionBrokerClient::m_scard_cert_status;
  using ConnectionBrokerClient::m_transport;
  using ConnectionBrokerClient::replace_desktops;
  using ConnectionBrokerClient::replace_transport;

  // Desktops installed by the next send_get_desktop_list_request; the tests set it before each
  // listing.
  DesktopInfoList next_listing;

  void update() override {}
  // Connecting does nothing and reports failure by returning false, so no test here depends on a
  // connection.
  bool connect_to_broker(std::string, std::string, std::string, std::string, std::string,
                         Security::Modes, BrokerConnectedHandler, bool) override {
    return false;
  }
  void disconnect_from_broker() override {}
  void send_hello(SendHelloResponseHandler) override {}
  void get_authentication_configuration(AuthenticationHandler) override {}
  void send_password_authentication(std::string, std::string, std::string,
                                    AuthenticationHandler) override {}
  void send_securid_authentication(std::string, std::string, AuthenticationHandler) override {}
  void send_securid_token_code(std::string, AuthenticationHandler) override {}
  void send_securid_pinchange(std::string, std::string, AuthenticationHandler) override {}
  void send_securid_wait(AuthenticationHandler) override {}
  void send_accept_disclaimer(bool, AuthenticationHandler) override {}
  void send_new_password(std::string, std::string, std::string, AuthenticationHandler) override {}
  void send_certificate_confirmation(bool, AuthenticationHandler) override {}
  // Installs the listing before calling the handler, so a handler reading get_desktop_list already
  // sees it. The handler gets a default Result, which is a success, and a null handler is allowed.
  void send_get_desktop_list_request(DesktopsListHandler handler) override {
    replace_desktops(next_listing);
    if (handler) handler(Result());
  }
  void send_connect_to_desktop(std::string, DesktopConnectHandler) override {}
  void send_do_logout(LogoutHandler) override {}
  std::string name() const override { return "Listing"; }
};

// The client is made by a shared pointer, as in production, over a transport that only records.
std::shared_ptr<ListingClient> make_client() {
  return std::make_shared<ListingClient>(std::make_shared<InertTransport>());
}

Client::DesktopInfo desktop(const std::string& id, const std::string& name) {
  Client::DesktopInfo info;
  info.id = id;
  info.name = name;
  return info;
}

// Extracts the ids in list order, so ordering can be compared directly.
std::vector<std::string> ids(const Client::DesktopInfoList& list) {
  std::vector<std::string> out;
  for (const auto& d : list) out.push_back(d.id);
  return out;
}

// ---- html_encode and cr_to_crlf ------------------------------------------

struct TextCase {
  const char* name;
  std::string input;
  std::string expected;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

std::string case_name(const testing::TestParamInfo<TextCase>& info) { return info.param.name; }

class HtmlEncode : public testing::TestWithParam<TextCase> {};

TEST_P(HtmlEncode, EscapesTheFiveCharactersAndKeepsEveryOtherByte) {
  EXPECT_EQ(make_client()->html_encode(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlEncode,
    testing::Values(
        TextCase{"Empty", "", ""},
        TextCase{"EachSpecialOnce", "a\"b&c'd<e>f", "a&quot;b&amp;c&apos;d&lt;e&gt;f"},
        TextCase{"EntityEscapedAgain", "&amp;", "&amp;amp;"},
        TextCase{"BytesAbove127Kept", "caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
        TextCase{"ControlBytesAndLineBreaksKept", std::string("a\r\n\t\x01z"),
                 std::string("a\r\n\t\x01z")},
        TextCase{"EmbeddedZeroKept", std::string("a\0<", 3), std::string("a\0&lt;", 6)}),
    case_name);

class CrToCrlf : public testing::TestWithParam<TextCase> {};

TEST_P(CrToCrlf, FollowsEveryCarriageReturnWithALineFeed) {
  EXPECT_EQ(make_client()->cr_to_crlf(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CrToCrlf,
                         testing::Values(TextCase{"Empty", "", ""},
                                         TextCase{"LoneCarriageReturn", "a\rb", "a\r\nb"},
                                         TextCase{"CarriageReturnLineFeed", "a\r\nb", "a\r\n\nb"},
                                         TextCase{"LoneLineFeedKept", "a\nb", "a\nb"},
                                         TextCase{"TrailingAndRepeated", "\r\rx\r",
                                                  "\r\n\r\nx\r\n"}),
                         case_name);

// ---- the desktop map ------------------------------------------------------

TEST(DesktopList, EmptyClientEmptiesTheCallersList) {
  auto client = make_client();
  Client::DesktopInfoList list{desktop("stale", "Stale")};
  // get_desktop_list clears the caller's list before copying in the client's desktops, so stale
  // entries never survive.
  client->get_desktop_list(list);
  EXPECT_TRUE(list.empty());
}

TEST(DesktopList, OrderedByIdByteByByte) {
  auto client = make_client();
  client->next_listing = {desktop("9", "nine"), desktop("10000", "ten thousand"),
                          desktop("B", "upper"), desktop("a", "lower"),
                          desktop("\xc3\xa9", "e acute")};
  client->send_get_desktop_list_request(nullptr);
  Client::DesktopInfoList list;
  client->get_desktop_list(list);
  // The order compares ids as bytes, not numbers or case-folded text. "10000" precedes "9" because
  // '1' < '9', "B" (0x42) precedes "a" (0x61), and a leading byte above 0x7F sorts last.
  EXPECT_EQ(ids(list), (std::vector<std::string>{"10000", "9", "B", "a", "\xc3\xa9"}));
}

TEST(DesktopList, EachListingReplacesThePreviousOne) {
  auto client = make_client();
  client->next_listing = {desktop("1", "one"), desktop("2", "two"), desktop("3", "three")};
  client->send_get_desktop_list_request(nullptr);
  client->next_listing = {desktop("2", "two renamed")};
  // The second listing replaces the map wholesale: ids "1" and "3" vanish, and "2" takes its new
  // name.
  client->send_get_desktop_list_request(nullptr);

  Client::DesktopInfoList list;
  client->get_desktop_list(list);
  ASSERT_EQ(ids(list), (std::vector<std::string>{"2"}));
  EXPECT_EQ(list[0].name, "two renamed");
}

TEST(DesktopList, ListingThatNamesAnIdTwiceKeepsTheLaterEntry) {
  auto client = make_client();
  // Desktops are keyed by id, so a repeated id leaves one entry, the one listed last.
  client->next_listing = {desktop("1", "first"), desktop("1", "second")};
  client->send_get_desktop_list_request(nullptr);
  Client::DesktopInfoList list;
  client->get_desktop_list(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "second");
}

TEST(DesktopList, CopiesEveryField) {
  auto client = make_client();
  Client::DesktopInfo full = desktop("id", "name");
  full.type = "type";
  full.state = "state";
  full.protocols = {"KOVRA", "RDP"};
  full.spare_text = "spare";
  full.session_type = "desktop";
  full.icon_sizes = {"16", "32"};
  full.icons = {"i16", "i32"};
  full.reset_allowed = true;
  client->next_listing = {full};
  client->send_get_desktop_list_request(nullptr);
  Client::DesktopInfoList list;
  client->get_desktop_list(list);
  ASSERT_EQ(list.size(), 1u);
  const auto& d = list[0];
  // std::tie compares all ten fields at once, so a field that the copy drops fails this single
  // check.
  EXPECT_EQ(std::tie(d.name, d.id, d.type, d.state, d.protocols, d.spare_text, d.session_type,
                     d.icon_sizes, d.icons, d.reset_allowed),
            std::tie(full.name, full.id, full.type, full.state, full.protocols, full.spare_text,
                     full.session_type, full.icon_sizes, full.icons, full.reset_allowed));
}

// ---- records --------------------------------------------------------------

TEST(Records, DefaultsAreSuccessAndEmpty) {
  Client::Result result;
  EXPECT_FALSE(result.is_error);
  EXPECT_FALSE(result.is_partial);
  EXPECT_EQ(result.context, "");
  EXPECT_EQ(result.detail, "");

  Client::AuthResult auth;
  EXPECT_EQ(auth.value, 0);
  // A default AuthResult is Value_Unspecified, whose number is 0.
  EXPECT_EQ(auth.value, Client::AuthResult::Value_Unspecified);
  EXPECT_TRUE(auth.disclaimer_text.empty() && auth.spare_text.empty() &&
              auth.securid_message.empty() && auth.required_username.empty() &&
              auth.windows_domains.empty());
  EXPECT_FALSE(auth.stop_scard_monitoring);

  Client::DesktopInfo info;
  EXPECT_TRUE(info.name.empty() && info.id.empty() && info.type.empty() && info.state.empty() &&
              info.protocols.empty() && info.spare_text.empty() && info.session_type.empty() &&
              info.icon_sizes.empty() && info.icons.empty());
  EXPECT_FALSE(info.reset_allowed);

  // A default hello reply assumes the en_US locale rather than an empty one.
  EXPECT_EQ(Client::HelloResult().server_locale, "en_US");

  Client::DesktopConnectionResult connection;
  EXPECT_TRUE(connection.address.empty() && connection.port.empty() &&
              connection.session_id.empty());
}

TEST(Records, AuthValuesKeepTheirNumbers) {
  using A = Client::AuthResult;
  // Pins each value's number, for code that relies on it. No value is listed for 10, and
  // Value_ConfirmCert is 11.
  const std::vector<std::pair<A::Value, int>> table = {
      {A::Value_Unspecified, 0},
      {A::Value_Authenticated, 1},
      {A::Value_WindowsPassword, 2},
      {A::Value_WindowsPasswordExpired, 3},
      {A::Value_UnknownUsernamePassword, 4},
      {A::Value_SecurID, 5},
      {A::Value_SecurIDNextTokenCode, 6},
      {A::Value_SecurIDPinChange, 7},
      {A::Value_SecurIDWait, 8},
      {A::Value_Disclaimer, 9},
      {A::Value_ConfirmCert, 11}};
  for (const auto& row : table) EXPECT_EQ(static_cast<int>(row.first), row.second);
}

TEST(Records, CertResultWithoutProblem) {
  const Client::CertResult made_without_arguments;
  EXPECT_FALSE(made_without_arguments.is_error);
  EXPECT_TRUE(made_without_arguments.verified);
  EXPECT_FALSE(made_without_arguments.allow_to_continue);
  EXPECT_TRUE(made_without_arguments.message.empty() && made_without_arguments.host.empty() &&
              made_without_arguments.scard_cert_names.empty());
  EXPECT_EQ(made_without_arguments.scard_cert_status, 0);
  EXPECT_EQ(made_without_arguments.cert_info.subject_cn, Security::X509CertInfo().subject_cn);

  // The bool constructor sets only verified; it is still not an error.
  const Client::CertResult unverified(false);
  EXPECT_FALSE(unverified.is_error);
  EXPECT_FALSE(unverified.verified);
}

TEST(Records, FailingCertResultIsAnUnverifiedError) {
  Security::X509CertInfo info;
  info.subject_cn = "broker.example";
  for (bool can_continue : {false, true}) {
    // The full constructor always marks the result as an unverified error, whether or not
    // continuing is allowed, and keeps every other argument. SCardCert_NoneValid has the number 2.
    const Client::CertResult failing(info, "self signed", "127.0.0.1", can_continue, {"card"},
                                     Client::CertResult::SCardCert_NoneValid);
    EXPECT_TRUE(failing.is_error);
    EXPECT_FALSE(failing.verified);
    EXPECT_EQ(failing.allow_to_continue, can_continue);
    EXPECT_EQ(failing.cert_info.subject_cn, "broker.example");
    EXPECT_EQ(failing.message, "self signed");
    EXPECT_EQ(failing.host, "127.0.0.1");
    EXPECT_EQ(failing.scard_cert_names, std::vector<std::string>{"card"});
    EXPECT_EQ(failing.scard_cert_status, 2);
  }
}

// ---- construction, transport and log lines --------------------------------

TEST(Construction, StartsEmptyOverTheGivenTransport) {
  auto transport = std::make_shared<InertTransport>();
  auto client = std::make_shared<ListingClient>(transport);
  EXPECT_EQ(client->m_transport, transport);
  EXPECT_TRUE(client->m_desktops.empty());
  EXPECT_EQ(client->m_scard_cert_status, 0);
  EXPECT_TRUE(client->m_product_name.empty() && client->m_product_version.empty() &&
              client->m_platform.empty() && client->m_locale.empty());
}

TEST(Construction, DefaultTransportIsAnHttpsClientThatOwnsItself) {
  test_support::TempHome home;
  // The default constructor creates its own HttpsXmlClient; the test runs under a temporary home.
  auto client = std::make_shared<ListingClient>();
  auto* https = dynamic_cast<HttpsXmlClient*>(client->m_transport.get());
  ASSERT_NE(https, nullptr);
  // Every exchange of the client takes shared ownership of it; that fails
  // unless the client was made by the shared pointer it expects.
  std::weak_ptr<HttpsXmlClient> watch;
  // shared_from_this succeeds only when a shared pointer already owns the transport.
  ASSERT_NO_THROW(watch = https->shared_from_this());
  client.reset();
  // Releasing the client frees the transport, so the client held the only reference to it.
  EXPECT_TRUE(watch.expired());
}

TEST(Construction, ReplacedTransportIsReleasedOutsideTheLock) {
  auto client = make_client();
  auto old_transport = std::make_shared<InertTransport>();
  client->replace_transport(old_transport);
  // The old transport's destructor reads the transport, as a keep-alive
  // worker might while it is being shut down; under the lock it would deadlock.
  bool read_during_release = false;
  // The test's reference is dropped next, leaving the client as the old transport's last owner.
  // The replace_transport call below therefore runs this destructor hook, which reads the client's
  // transport. That read returns only if the lock is no longer held during the release.
  old_transport->set_on_destroy([&] { read_during_release = client->current_transport() != nullptr; });
  old_transport.reset();
  auto new_transport = std::make_shared<InertTransport>();
  client->replace_transport(new_transport);
  EXPECT_TRUE(read_during_release);
  EXPECT_EQ(client->current_transport(), new_transport);
}

struct LogCase {
  const char* name;
  std::function<void(std::shared_ptr<ListingClient>&)> action;
  std::string line;
};
void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

class EntryLines : public testing::TestWithParam<LogCase> {};

TEST_P(EntryLines, LogsTheSignature) {
  test_support::TempHome home;
  // Made before capture starts, so the constructor's own ENTRY line stays out of the capture; the
  // constructor cases make a second client while capturing.
  std::shared_ptr<ListingClient> client = make_client();  // made before capturing
  test_support::LogCapture capture;
  GetParam().action(client);
  // Exactly one captured line must match, so an operation that logs its entry twice, or also logs
  // through another entry point, fails.
  EXPECT_EQ(capture.texts(134, 4), std::vector<std::string>{GetParam().line});
}

INSTANTIATE_TEST_SUITE_P(
    Operations, EntryLines,
    testing::Values(
        LogCase{"DefaultConstructor",
                [](std::shared_ptr<ListingClient>& c) { c = std::make_shared<ListingClient>(); },
                "ENTRY: ConnectionBrokerClient::ConnectionBrokerClient()"},
        LogCase{"TransportConstructor",
                [](std::shared_ptr<ListingClient>& c) {
                  c = std::make_shared<ListingClient>(std::make_shared<InertTransport>());
                },
                "ENTRY: ConnectionBrokerClient::ConnectionBrokerClient("
                "boost::shared_ptr<IHttpsXmlClient>)"},
        LogCase{"HtmlEncode",
                [](std::shared_ptr<ListingClient>& client) { client->html_encode("x");
                },
                "ENTRY: std::string ConnectionBrokerClient::html_encode(std::string) const"},
        LogCase{"CrToCrlf",
                [](std::shared_ptr<ListingClient>& client) { client->cr_to_crlf("x");
                },
                "ENTRY: std::string ConnectionBrokerClient::cr_to_crlf(std::string) const"},
        LogCase{"GetDesktopList",
                [](std::shared_ptr<ListingClient>& client) {
                  // The list starts empty; only the entry line matters here.
                  Client::DesktopInfoList list;
                  client->get_desktop_list(list);
                },
                "ENTRY: virtual void ConnectionBrokerClient::get_desktop_list(DesktopInfoList &)"}),
    [](const testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

}  // namespace

// HardhostBrokerClient: the null broker client of a direct connection.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "fake_transport.h"
#include "hardhost_broker_client.h"

namespace {

using test_support::FakeTransport;
using Result = ConnectionBrokerClient::Result;
using AuthResult = ConnectionBrokerClient::AuthResult;

// Each test builds its own fake transport and a client over it. The test keeps a shared handle on
// the transport so it can count afterwards what the client asked of it.
struct HardhostFixture {
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  std::shared_ptr<HardhostBrokerClient> client = std::make_shared<HardhostBrokerClient>(transport);
};

// A direct connection has no broker. So connect_to_broker answers false and must leave both its
// handler and the transport untouched.
TEST(Hardhost, ConnectReturnsFalseAndNeverCallsItsHandler) {
  HardhostFixture f;
  int calls = 0;
  EXPECT_FALSE(f.client->connect_to_broker("host", "p", "v", "pl", "l", Security::kVerifiedOnly,
                                           [&](Result, ConnectionBrokerClient::CertResult) { ++calls; }, false));
  // Two updates show that no completion was queued to run later. A handler that fired from either
  // update would make calls nonzero.
  f.client->update();
  f.client->update();
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(f.transport->connects().empty());
  // Zero updates on the transport means the client's update forwards no polling to the transport
  // at all.
  EXPECT_EQ(f.transport->updates(), 0) << "update polls nothing";
}

// Even with no broker, disconnecting still closes the transport exactly once.
TEST(Hardhost, DisconnectClosesTheTransportOnce) {
  HardhostFixture f;
  f.client->disconnect_from_broker();
  EXPECT_EQ(f.transport->disconnects(), 1);
}

// The name is the same "Kovra" that the Kovra client reports.
TEST(Hardhost, NameAndEmptyDesktopList) {
  HardhostFixture f;
  EXPECT_EQ(f.client->name(), "Kovra");
  // The list starts with two default entries, so an empty list afterwards proves that
  // get_desktop_list clears what it is given rather than leaving it alone.
  ConnectionBrokerClient::DesktopInfoList list(2);
  f.client->get_desktop_list(list);
  EXPECT_TRUE(list.empty());
}

// What every operation answers, inside the call.
struct OperationCase {
  // Used only for display: PrintTo and the suite's name generator both return it, so it must be a
  // valid test-name fragment.
  const char* name;
  // Calls the operation; the callback receives the one Result it reported.
  std::function<void(HardhostBrokerClient&, std::function<void(Result)>)> call;
  // The expected Result.is_error of the single report.
  bool is_error;
  // Compared with Result.context: the full signature text of the method called, or empty for the
  // logout.
  std::string step;
  // Compared with Result.detail: one of the two texts below, or empty for the logout.
  std::string reason;
};

// Without this overload, gtest would print a failing parameter as raw bytes, because the struct
// holds a std::function.
void PrintTo(const OperationCase& c, std::ostream* os) { *os << c.name; }

class HardhostOperationTest : public ::testing::TestWithParam<OperationCase> {};

// No update is called here, so exactly one call means the operation answers synchronously from
// inside the call itself. An empty post list means it never reaches the transport.
TEST_P(HardhostOperationTest, AnswersAtOnce) {
  const OperationCase& c = GetParam();
  HardhostFixture f;
  int calls = 0;
  // Default-constructed, so a missing callback leaves values that the checks below will reject.
  Result got;
  c.call(*f.client, [&](Result r) {
    ++calls;
    got = r;
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got.is_error, c.is_error);
  EXPECT_FALSE(got.is_partial);
  EXPECT_EQ(got.context, c.step);
  EXPECT_EQ(got.detail, c.reason);
  EXPECT_TRUE(f.transport->posts().empty());
}

using Report = std::function<void(Result)>;

// Adapts an operation's handler to report only its Result, checking that the
// other record holds its defaults.
ConnectionBrokerClient::AuthenticationHandler auth(Report r) {
  // The authentication operations answer with a default AuthResult: the Unspecified value and no
  // domains. Only then is the Result passed on to the shared checks.
  return [r](Result res, AuthResult a) {
    EXPECT_EQ(a.value, AuthResult::Value_Unspecified);
    EXPECT_TRUE(a.windows_domains.empty());
    r(res);
  };
}

// Detail reported by the operations that would need a broker: hello, the authentication
// configuration, the password, the desktop list and the desktop connection.
const char kNoBroker[] = "a direct connection has no broker";
// Detail reported by the securid, disclaimer, new-password and certificate operations, the same
// text the Kovra client gives for them.
const char kUnimplemented[] = "error - unimplemented auth method";

// The logout is the only case that succeeds, with empty context and detail. Every other case
// expects its own method's signature as context, so renaming a method or changing its parameter
// types changes the text these cases expect.
INSTANTIATE_TEST_SUITE_P(
    Hardhost, HardhostOperationTest,
    ::testing::Values(
        OperationCase{"do_logout", [](HardhostBrokerClient& c, Report r) { c.send_do_logout(r); }, false, "", ""},
        OperationCase{"hello",
                      [](HardhostBrokerClient& c, Report r) {
                        // Even when the hello fails, it reports the locale "en_US" and an
                        // Unspecified authentication value.
                        c.send_hello([r](Result res, ConnectionBrokerClient::HelloResult h, AuthResult a) {
                          EXPECT_EQ(h.server_locale, "en_US");
                          EXPECT_EQ(a.value, AuthResult::Value_Unspecified);
                          r(res);
                        });
                      },
                      true, "virtual void HardhostBrokerClient::send_hello(SendHelloResponseHandler)", kNoBroker},
        OperationCase{"authentication_configuration",
                      [](HardhostBrokerClient& c, Report r) { c.get_authentication_configuration(auth(r)); }, true,
                      "virtual void HardhostBrokerClient::get_authentication_configuration(AuthenticationHandler)",
                      kNoBroker},
        OperationCase{"password_authentication",
                      [](HardhostBrokerClient& c, Report r) { c.send_password_authentication("u", "p", "d", auth(r)); },
                      true,
                      "virtual void HardhostBrokerClient::send_password_authentication(std::string, std::string, "
                      "std::string, AuthenticationHandler)",
                      kNoBroker},
        OperationCase{"desktop_list", [](HardhostBrokerClient& c, Report r) { c.send_get_desktop_list_request(r); },
                      true, "virtual void HardhostBrokerClient::send_get_desktop_list_request(DesktopsListHandler)",
                      kNoBroker},
        OperationCase{"connect_to_desktop",
                      [](HardhostBrokerClient& c, Report r) {
                        // Joining address, port and session_id into one string checks in a single
                        // comparison that all three are empty.
                        c.send_connect_to_desktop("d", [r](Result res, ConnectionBrokerClient::DesktopConnectionResult t) {
                          EXPECT_EQ(t.address + t.port + t.session_id, "");
                          r(res);
                        });
                      },
                      true,
                      "virtual void HardhostBrokerClient::send_connect_to_desktop(std::string, DesktopConnectHandler)",
                      kNoBroker},
        OperationCase{"securid_authentication",
                      [](HardhostBrokerClient& c, Report r) { c.send_securid_authentication("u", "p", auth(r)); }, true,
                      "virtual void HardhostBrokerClient::send_securid_authentication(std::string, std::string, "
                      "AuthenticationHandler)",
                      kUnimplemented},
        OperationCase{"securid_token_code",
                      [](HardhostBrokerClient& c, Report r) { c.send_securid_token_code("1", auth(r)); }, true,
                      "virtual void HardhostBrokerClient::send_securid_token_code(std::string, AuthenticationHandler)",
                      kUnimplemented},
        OperationCase{"securid_pinchange",
                      [](HardhostBrokerClient& c, Report r) { c.send_securid_pinchange("1", "1", auth(r)); }, true,
                      "virtual void HardhostBrokerClient::send_securid_pinchange(std::string, std::string, "
                      "AuthenticationHandler)",
                      kUnimplemented},
        OperationCase{"securid_wait", [](HardhostBrokerClient& c, Report r) { c.send_securid_wait(auth(r)); }, true,
                      "virtual void HardhostBrokerClient::send_securid_wait(AuthenticationHandler)", kUnimplemented},
        OperationCase{"accept_disclaimer",
                      [](HardhostBrokerClient& c, Report r) { c.send_accept_disclaimer(true, auth(r)); }, true,
                      "virtual void HardhostBrokerClient::send_accept_disclaimer(bool, AuthenticationHandler)",
                      kUnimplemented},
        OperationCase{"new_password",
                      [](HardhostBrokerClient& c, Report r) { c.send_new_password("a", "b", "b", auth(r)); }, true,
                      "virtual void HardhostBrokerClient::send_new_password(std::string, std::string, std::string, "
                      "AuthenticationHandler)",
                      kUnimplemented},
        OperationCase{"certificate_confirmation",
                      [](HardhostBrokerClient& c, Report r) { c.send_certificate_confirmation(true, auth(r)); }, true,
                      "virtual void HardhostBrokerClient::send_certificate_confirmation(bool, AuthenticationHandler)",
                      kUnimplemented}),
    [](const ::testing::TestParamInfo<OperationCase>& info) { return std::string(info.param.name); });

}  // namespace

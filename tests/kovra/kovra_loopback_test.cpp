// A whole login against the loopback Kovra broker over real TLS: every
// request byte for byte, one connection, the session cookie echoed.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cert_factory.h"
#include "https_xml_client.h"
#include "kovra_broker_client.h"
#include "kovra_broker_double.h"
#include "kovra_requests.h"
#include "log_capture.h"
#include "eventually.h"
#include "temp_home.h"

namespace {

using Result = ConnectionBrokerClient::Result;
using AuthResult = ConnectionBrokerClient::AuthResult;

// Trusts the test CA in the transport's TLS context, so the broker's certificate passes
// kVerifiedOnly. The time zone is fixed so that the allocation body can be compared byte for byte.
struct Login {
  Login() {
    transport->get_ssl_context().load_verify_file(test_support::CertFactory::shared().ca_file());
    client = std::make_shared<KovraBrokerClient>(transport);
    client->set_time_zone_source([] { return std::string("W. Europe Standard Time"); });
  }

  // Runs one request: issue() must make `done` true from its handler.
  template <typename Issue>
  void run(Issue issue) {
    bool done = false;
    issue(done);
    ASSERT_TRUE(test_support::pump_until([&] { return done; }, std::chrono::seconds(60), [&] { client->update(); }));
  }

  // Declared first, so by the language's rules it is built before the transport and client and
  // destroyed after them.
  test_support::TempHome home;
  std::shared_ptr<HttpsXmlClient> transport = std::make_shared<HttpsXmlClient>();
  std::shared_ptr<KovraBrokerClient> client;
};

// Drives every request in order against a single broker, then checks the recorded requests: the
// exact bodies, all on connection 0, with the session cookie only inside the session, and no
// password in the logs.
TEST(KovraLoopback, WholeLoginFromHelloToAllocationAndBye) {
  test_support::LogCapture log;
  test_support::KovraBrokerDouble broker;
  broker.set_domains({"CORP", "LAB"});
  // The password holds XML specials, so its escaped form must appear in the body and be unescaped
  // again by the broker for the login to succeed.
  broker.set_account("alice", "test-pw&<1>", "CORP");
  test_support::KovraDesktop win10{"w10", "Windows 10"};
  win10.reset_allowed = true;
  win10.icons = {{"32", "aWNvbg=="}};
  // The desktops are given as 9, w10, 10 and are expected back sorted by id, as 10, 9, w10.
  broker.set_desktops({{"9", "Nine"}, win10, {"10", "Ten"}});
  broker.set_target("10.1.2.3", "4172", "sid-77", "tag-77");
  Login l;

  l.run([&](bool& done) {
    EXPECT_TRUE(l.client->connect_to_broker(broker.url(), "Vorlane kovra client", "1.0", "Unknown", "en_US",
                                            Security::kVerifiedOnly,
                                            [&](Result r, ConnectionBrokerClient::CertResult c) {
                                              EXPECT_FALSE(r.is_error) << r.context << ": " << r.detail;
                                              EXPECT_FALSE(c.is_error);
                                              EXPECT_TRUE(c.verified);
                                              done = true;
                                            },
                                            false));
  });
  l.run([&](bool& done) {
    l.client->send_hello([&](Result r, ConnectionBrokerClient::HelloResult h, AuthResult a) {
      EXPECT_FALSE(r.is_error) << r.context << ": " << r.detail;
      EXPECT_EQ(h.server_locale, "en_US");
      EXPECT_EQ(a.value, AuthResult::Value_WindowsPassword);
      EXPECT_EQ(a.windows_domains, (std::vector<std::string>{"CORP", "LAB"}));
      done = true;
    });
  });
  l.run([&](bool& done) {
    l.client->get_authentication_configuration([&](Result r, AuthResult a) {
      EXPECT_FALSE(r.is_error) << r.context << ": " << r.detail;
      EXPECT_EQ(a.value, AuthResult::Value_WindowsPassword);
      done = true;
    });
  });
  l.run([&](bool& done) {
    // A wrong password is not a transport or protocol error. It arrives as a successful Result
    // carrying Value_UnknownUsernamePassword.
    l.client->send_password_authentication("alice", "wrong", "CORP", [&](Result r, AuthResult a) {
      EXPECT_FALSE(r.is_error) << r.context << ": " << r.detail;
      EXPECT_EQ(a.value, AuthResult::Value_UnknownUsernamePassword);
      done = true;
    });
  });
  l.run([&](bool& done) {
    l.client->send_password_authentication("alice", "test-pw&<1>", "CORP", [&](Result r, AuthResult a) {
      EXPECT_FALSE(r.is_error) << r.context << ": " << r.detail;
      EXPECT_EQ(a.value, AuthResult::Value_Authenticated);
      done = true;
    });
  });
  l.run([&](bool& done) {
    l.client->send_get_desktop_list_request([&](Result r) {
      EXPECT_FALSE(r.is_error) << r.context << ": " << r.detail;
      done = true;
    });
  });
  ConnectionBrokerClient::DesktopInfoList desktops;
  l.client->get_desktop_list(desktops);
  ASSERT_EQ(desktops.size(), 3u);
  EXPECT_EQ(desktops[0].id, "10");
  EXPECT_EQ(desktops[1].id, "9");
  EXPECT_EQ(desktops[2].id, "w10");
  EXPECT_TRUE(desktops[2].reset_allowed);
  EXPECT_EQ(desktops[2].icon_sizes, std::vector<std::string>{"32"});
  l.run([&](bool& done) {
    l.client->send_connect_to_desktop("w10", [&](Result r, ConnectionBrokerClient::DesktopConnectionResult t) {
      EXPECT_FALSE(r.is_error) << r.context << ": " << r.detail;
      EXPECT_EQ(t.address, "10.1.2.3");
      EXPECT_EQ(t.port, "4172");
      // The target's connect tag, tag-77, becomes session_id, while sid-77 is not used.
      EXPECT_EQ(t.session_id, "tag-77");
      done = true;
    });
  });
  l.run([&](bool& done) {
    l.client->send_do_logout([&](Result r) {
      EXPECT_FALSE(r.is_error);
      done = true;
    });
  });
  // After the bye the cookies are gone: a new hello carries none.
  l.run([&](bool& done) { l.client->send_hello([&](Result, ConnectionBrokerClient::HelloResult, AuthResult) { done = true; }); });
  l.client->disconnect_from_broker();

  // The requests are read only after disconnect_from_broker, so every request has reached the
  // broker by then.
  const std::vector<test_support::RecordedRequest> requests = broker.requests();
  const std::vector<std::string> expected_bodies = {
      kovra_requests::hello("Vorlane kovra client", "1.0", "Unknown", "en_US"),
      kovra_requests::get_authentication_method(),
      kovra_requests::authenticate_password("alice", "wrong", "CORP"),
      kovra_requests::authenticate_password("alice", "test-pw&amp;&lt;1&gt;", "CORP"),
      kovra_requests::get_resource_list(),
      kovra_requests::allocate_resource("w10", "W. Europe Standard Time"),
      kovra_requests::bye(),
      kovra_requests::hello("Vorlane kovra client", "1.0", "Unknown", "en_US"),
  };
  ASSERT_EQ(requests.size(), expected_bodies.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE("request " + std::to_string(i));
    EXPECT_EQ(requests[i].request_line, "POST /kovra-broker/xml HTTP/1.1");
    EXPECT_EQ(requests[i].body, expected_bodies[i]);
    EXPECT_EQ(requests[i].connection, 0);
    const std::string cookie = requests[i].header_value("Cookie");
    // Request 0, the first hello, comes before the broker has set a cookie, and request 7 comes
    // after the bye deleted them. So only requests 1 to 6 carry the session cookie.
    const bool inside_session = i >= 1 && i <= 6;
    EXPECT_EQ(cookie, inside_session ? broker.session_cookie() : "");
  }
  // One connection for eight requests shows that the transport keeps its TLS connection open
  // between requests.
  EXPECT_EQ(broker.connections(), 1);
  for (const auto& entry : log.entries()) EXPECT_EQ(entry.text.find("test-pw"), std::string::npos) << entry.text;
}

// The bye goes out just before the disconnect: also to a broker that closes
// its connection after every reply, where it needs a connection of its own,
// and once more to one that drops it unanswered on the kept connection.
struct ByeRow {
  // Used only as the printed and generated test name.
  const char* name;
  bool closes_after_each_reply;
  bool drops_the_bye;  // closes the kept connection on reading it, answering nothing
  bool abruptly;       // that close without the TLS goodbye
  // How many connections the broker is expected to see in the end. The last request must arrive on
  // the newest of them.
  int connections;
};

void PrintTo(const ByeRow& row, std::ostream* out) { *out << row.name; }

class ByeBeforeTheDisconnect : public ::testing::TestWithParam<ByeRow> {};

// After a hello, the bye is sent and the client disconnects at once, without waiting. The broker
// must still receive the bye, and must receive it again if it was dropped unanswered.
TEST_P(ByeBeforeTheDisconnect, ReachesTheBroker) {
  const ByeRow& row = GetParam();
  test_support::KovraBrokerDouble broker;
  broker.set_close_after_each_reply(row.closes_after_each_reply);
  if (row.drops_the_bye) {
    // The scripted answer to the next bye closes the connection without a reply, gracefully or
    // abruptly according to the row.
    test_support::ScriptedReply unanswered;
    unanswered.close_after = true;
    unanswered.abrupt_close = row.abruptly;
    broker.override_next("bye", unanswered);
  }
  Login l;
  l.run([&](bool& done) {
    l.client->connect_to_broker(broker.url(), "Vorlane kovra client", "1.0", "Unknown", "en_US",
                                Security::kVerifiedOnly,
                                [&](Result r, ConnectionBrokerClient::CertResult) {
                                  EXPECT_FALSE(r.is_error) << r.context << ": " << r.detail;
                                  done = true;
                                },
                                false);
  });
  l.run([&](bool& done) {
    l.client->send_hello([&](Result r, ConnectionBrokerClient::HelloResult, AuthResult) {
      EXPECT_FALSE(r.is_error) << r.context << ": " << r.detail;
      done = true;
    });
  });

  // As after the desktop's allocation: the bye's answer is not waited for.
  l.client->send_do_logout([](Result) {});
  l.client->disconnect_from_broker();

  // With a drop there are three requests (the hello, the dropped bye and the bye sent again), and
  // otherwise two.
  const std::size_t expected = row.drops_the_bye ? 3 : 2;
  ASSERT_TRUE(broker.wait_for_requests(expected))
      << "the bye never reached the broker (again, after it was dropped)";
  const std::vector<test_support::RecordedRequest> requests = broker.requests();
  ASSERT_EQ(requests.size(), expected);
  // Every request after the hello is a bye that carries the session cookie, including a bye sent
  // again on a new connection.
  for (std::size_t i = 1; i < expected; ++i) {
    EXPECT_EQ(requests[i].body, kovra_requests::bye()) << i;
    EXPECT_EQ(requests[i].header_value("Cookie"), broker.session_cookie()) << i;
  }
  // Connections are numbered from 0, so for example two connections put the last bye on connection
  // 1.
  EXPECT_EQ(requests.back().connection, row.connections - 1);
  EXPECT_EQ(broker.connections(), row.connections);
}

// Keeping the connection needs 1 connection, and every other row needs 2: one more either because
// the broker closes after each reply or because it drops the bye.
INSTANTIATE_TEST_SUITE_P(
    Brokers, ByeBeforeTheDisconnect,
    ::testing::Values(ByeRow{"keeping_the_connection", false, false, false, 1},
                      ByeRow{"closing_after_each_reply", true, false, false, 2},
                      ByeRow{"dropping_the_bye_unanswered", false, true, false, 2},
                      ByeRow{"dropping_the_bye_without_a_goodbye", false, true, true, 2}),
    [](const ::testing::TestParamInfo<ByeRow>& info) { return std::string(info.param.name); });

// The client is built without a transport, so it makes its own. No CA file is loaded here, and the
// mode is kAcceptAll.
TEST(KovraLoopback, DefaultTransportConnectsAndTalks) {
  // Kept alive for the whole test, across the client's connect and its hello.
  test_support::TempHome home;
  test_support::KovraBrokerDouble broker;
  auto client = std::make_shared<KovraBrokerClient>();
  bool done = false;
  Result connect;
  client->connect_to_broker(broker.url(), "p", "v", "pl", "en_US", Security::kAcceptAll,
                            [&](Result r, ConnectionBrokerClient::CertResult) {
                              connect = r;
                              done = true;
                            },
                            false);
  ASSERT_TRUE(test_support::pump_until([&] { return done; }, std::chrono::seconds(60), [&] { client->update(); }));
  EXPECT_FALSE(connect.is_error) << connect.context << ": " << connect.detail;
  done = false;
  client->send_hello([&](Result r, ConnectionBrokerClient::HelloResult, AuthResult) {
    EXPECT_FALSE(r.is_error) << r.context << ": " << r.detail;
    done = true;
  });
  ASSERT_TRUE(test_support::pump_until([&] { return done; }, std::chrono::seconds(60), [&] { client->update(); }));
  client->disconnect_from_broker();
}

}  // namespace

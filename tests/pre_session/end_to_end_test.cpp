// Whole pre-session runs over real TLS: the real probe and broker clients
// against the loopback broker doubles, the user played by the scripted view.
// Each run also checks that no secret reached the log, the settings or
// standard output.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <boost/asio/ip/tcp.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "brivane_broker.h"
#include "eventually.h"
#include "kovra_broker_double.h"
#include "log_capture.h"
#include "loopback_tls_server.h"
#include "pervasive_session_data.h"
#include "pre_session_controller.h"
#include "pre_session_options.h"
#include "recording_view.h"
#include "settings_manager.h"
#include "temp_home.h"
#include "wrapped_port_fixture.h"

namespace {

using test_support::Answer;
using test_support::Kind;

class EndToEnd : public ::testing::Test {
 protected:
  // Counted before any broker double or client starts a thread.
  EndToEnd() : m_session_data(&m_view), m_threads_before(test_support::baseline_thread_count()) {}
  // The controller gives the view back as it goes: it goes first.
  ~EndToEnd() override { controller.reset(); }

  // Once the test's brokers are gone and the controller is released, no
  // thread that the client started (a keep-alive worker, a name lookup's)
  // runs on.
  void TearDown() override {
    controller.reset();
    EXPECT_TRUE(test_support::threads_back_to(m_threads_before))
        << test_support::thread_count() << " threads run, " << m_threads_before << " before the test";
  }

  test_support::ScriptedPreSessionView& ui() { return m_view.scripted(); }

  // alice's account on `broker` with one desktop, d1, whose session is at
  // 10.0.0.5 on `port` under `tag`; her login is scripted.
  void one_desktop_for_alice(test_support::KovraBrokerDouble& broker, const std::string& password,
                             const std::string& port, const std::string& tag) {
    broker.set_account("alice", password, "CORP");
    broker.set_desktops({{"d1", "Desktop 1"}});
    broker.set_target("10.0.0.5", port, "sid-1", tag);
    ui().script(Kind::kDomainLogin,
                Answer(Interaction::kAccepted).with_user("alice").with_password(password).with_domain("CORP"));
  }

  // A run as the entry routine makes it: certificates accepted as they come
  // (the doubles' authority is not the system's), saved connections not
  // offered, the address from the dialog unless preset.
  int run(PreSessionOptions options) {
    options.initSecurityMode(Security::kAcceptAll).initShowSavedConnections(false);
    controller = boost::make_shared<PreSessionController>(m_session_data, true);
    ::testing::internal::CaptureStdout();
    const int result = controller->set_up_session(options);
    m_stdout = ::testing::internal::GetCapturedStdout();
    details_valid = controller->get_session_details(address, port, session_id);
    return result;
  }

  void enable_brivane() {
    QSettings settings(SettingsManager::kOrganization, SettingsManager::kProgramApplication);
    settings.setValue("enable_zandrel_brivane", 1);
  }

  // No secret in the log, the settings files or standard output.
  void expect_secrets_kept(const std::vector<std::string>& secrets) {
    std::string settings_text;
    for (const QString& dir : {m_home.user_settings_dir(), m_home.system_settings_dir()}) {
      QDirIterator files(dir, QDir::Files, QDirIterator::Subdirectories);
      while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly)) settings_text += file.readAll().toStdString();
      }
    }
    for (const std::string& secret : secrets) {
      EXPECT_FALSE(m_log.contains(secret)) << "log holds " << secret;
      EXPECT_EQ(settings_text.find(secret), std::string::npos) << "settings hold " << secret;
      EXPECT_EQ(m_stdout.find(secret), std::string::npos) << "stdout holds " << secret;
    }
  }

  std::vector<SavedConnectionInfo> saved_connections() {
    return SettingsManager().get_saved_connection_info(SettingsManager::kConnectionApplication);
  }

  boost::shared_ptr<PreSessionController> controller;
  bool details_valid = false;
  std::string address, port, session_id;

 private:
  test_support::TempHome m_home;
  test_support::LogCapture m_log;
  test_support::RecordingView m_view;
  PervasiveSessionData m_session_data;
  std::string m_stdout;
  const std::size_t m_threads_before;
};

// The loopback address a broker or host listens on: IPv4, or IPv6 typed in
// brackets.
class OverEachFamily : public EndToEnd, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "::1" && !test_support::ipv6_loopback_available()) GTEST_SKIP() << "no IPv6 loopback";
  }
};

std::string family_name(const ::testing::TestParamInfo<std::string>& info) {
  return info.param == "::1" ? "ipv6" : "ipv4";
}

TEST_P(OverEachFamily, KovraFromTheAddressToTheSessionDetails) {
  test_support::KovraBrokerDouble broker(test_support::KovraBrokerDouble::Mode::kKovra,
                                         test_support::CertKind::kServer, 0, GetParam());
  broker.set_account("alice", "Kv-pw-5511", "CORP");
  broker.set_desktops({{"d1", "Desktop 1"}, {"d2", "Desktop 2"}});
  // The connect tag is what the session is opened with.
  broker.set_target("10.0.0.5", "4172", "sid-1", "Tag-e2e-77");

  Answer typed(Interaction::kAccepted);
  typed.with_address(broker.url()).with_connection_name("Office").with_direct(false);
  ui().script(Kind::kBrokerUrl, typed);
  Answer login(Interaction::kAccepted);
  login.with_user("alice").with_password("Kv-pw-5511").with_domain("CORP");
  ui().script(Kind::kDomainLogin, login);
  ui().script(Kind::kVmList, Answer(Interaction::kAccepted).with_desktop_id("d2"));
  // Asked for the address again, the user gives up.
  ui().script(Kind::kBrokerUrl, Answer(Interaction::kRejected));

  EXPECT_EQ(run(PreSessionOptions()), 1);
  EXPECT_TRUE(ui().shown_texts().empty()) << ui().shown_texts().front();
  ASSERT_TRUE(details_valid);
  EXPECT_EQ(address, "10.0.0.5");
  EXPECT_EQ(port, "4172");
  EXPECT_EQ(session_id, "Tag-e2e-77");

  const std::vector<SavedConnectionInfo> saved = saved_connections();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].nice_name_, "Office");
  EXPECT_EQ(saved[0].broker_url_, broker.url());
  EXPECT_EQ(saved[0].user_name_, "alice");
  EXPECT_EQ(saved[0].domain_, "CORP");
  EXPECT_EQ(saved[0].desktop_id_, "d2");
  expect_secrets_kept({"Kv-pw-5511", "Tag-e2e-77"});
}

// A scheme is read without regard to case: the broker's address with its
// scheme in capitals, typed or given with the run (as --server gives it),
// reaches the broker and goes on to the session.
struct SchemeCaseRow {
  const char* name;
  std::string scheme;
  bool preset;  // given with the run, else typed
};
void PrintTo(const SchemeCaseRow& row, std::ostream* os) { *os << row.name; }

class SchemeCase : public EndToEnd, public ::testing::WithParamInterface<SchemeCaseRow> {};

TEST_P(SchemeCase, ReachesTheBroker) {
  const SchemeCaseRow& row = GetParam();
  test_support::KovraBrokerDouble broker;
  one_desktop_for_alice(broker, "Kv-pw-3158", "4172", "Tag-case-90");
  ui().script(Kind::kVmList, Answer(Interaction::kAccepted).with_desktop_id("d1"));
  const std::string address = row.scheme + broker.http().address();
  PreSessionOptions options;
  if (row.preset) {
    options.initServerUrl(address);
  } else {
    ui().script(Kind::kBrokerUrl, Answer(Interaction::kAccepted).with_address(address).with_direct(false));
  }
  // Asked for the address again, the user gives up.
  ui().script(Kind::kBrokerUrl, Answer(Interaction::kRejected));

  EXPECT_EQ(run(options), 1);
  EXPECT_TRUE(ui().shown_texts().empty()) << ui().shown_texts().front();
  ASSERT_TRUE(details_valid);
  EXPECT_EQ(session_id, "Tag-case-90");
}

INSTANTIATE_TEST_SUITE_P(Rows, SchemeCase,
                         ::testing::Values(SchemeCaseRow{"https_capitals_given", "HTTPS://", true},
                                           SchemeCaseRow{"https_mixed_case_typed", "Https://", false},
                                           SchemeCaseRow{"http_capitals_typed", "HTTP://", false}),
                         [](const ::testing::TestParamInfo<SchemeCaseRow>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(EndToEnd, BrivaneThroughSecurIDAndTheDisclaimer) {
  enable_brivane();
  test_support::BrivaneBrokerScript script;
  script.first_screen = "securid-passcode";
  script.further_screens = {"securid-nexttokencode", "disclaimer"};
  script.token = "Brv-token-e2e-31";
  test_support::BrivaneBrokerDouble broker(script);

  ui().script(Kind::kRsaPasscode, Answer(Interaction::kAccepted).with_user("jdoe").with_passcode("Pc-e2e-8813"));
  ui().script(Kind::kEnterToken, Answer(Interaction::kAccepted).with_token("Tk-e2e-4402"));
  ui().script(Kind::kDisclaimer, Answer(Interaction::kAccepted));
  ui().script(Kind::kVmList, Answer(Interaction::kAccepted).with_desktop_id("desktop-1"));

  EXPECT_EQ(run(PreSessionOptions().initServerUrl(broker.url())), 1);
  ASSERT_TRUE(details_valid);
  EXPECT_EQ(address, "10.20.30.40");
  EXPECT_EQ(port, "4172");
  EXPECT_EQ(session_id, "Brv-token-e2e-31");
  EXPECT_EQ(broker.connected_desktop_ids(), std::vector<std::string>{"desktop-1"});
  const std::vector<std::string> shown = ui().shown_texts();
  EXPECT_NE(std::find(shown.begin(), shown.end(), script.disclaimer_text), shown.end());
  // No name was given: nothing is saved.
  EXPECT_TRUE(saved_connections().empty());
  expect_secrets_kept({"Pc-e2e-8813", "Tk-e2e-4402", "Brv-token-e2e-31"});
}

// The server takes the password but reports it expired, and from then on
// accepts only an answer to its expiry screen, which this client does not
// give. The user is told once; the client logs out and offers the address
// again, instead of a login the server can only refuse.
TEST_F(EndToEnd, BrivaneExpiredPasswordLogsOutAndOffersTheAddressAgain) {
  enable_brivane();
  test_support::BrivaneBrokerScript script;
  script.password = "Brv-pw-e2e-64";
  script.further_screens = {"windows-password-expired"};
  test_support::BrivaneBrokerDouble broker(script);

  const Answer login = Answer(Interaction::kAccepted).with_user("jdoe").with_password("Brv-pw-e2e-64").with_domain("CORP");
  ui().script(Kind::kDomainLogin, login);
  ui().script(Kind::kDomainLogin, Answer(Interaction::kRejected));  // a second login would be refused
  ui().script(Kind::kBrokerUrl, Answer(Interaction::kRejected));

  EXPECT_EQ(run(PreSessionOptions().initServerUrl(broker.url())), 0);
  EXPECT_EQ(ui().shown_texts(), std::vector<std::string>{"Your password has expired."});
  EXPECT_EQ(ui().pending_answers(Kind::kDomainLogin), 1u);
  // The address dialog came back with the address.
  EXPECT_EQ(ui().pending_answers(Kind::kBrokerUrl), 0u);
  EXPECT_EQ(ui().presets().broker_url, broker.url());
  std::vector<std::string> kinds = broker.request_kinds();
  kinds.erase(std::remove(kinds.begin(), kinds.end(), ""), kinds.end());  // the probe's
  EXPECT_EQ(kinds, (std::vector<std::string>{"set-locale", "get-configuration",
                                             "do-submit-authentication:windows-password", "do-logout"}));
  expect_secrets_kept({"Brv-pw-e2e-64"});
}

// The user looks at the desktop list for a while; meanwhile the broker (or a
// load balancer before it) closes the idle connection. Choosing a desktop
// still reaches the session: the request goes over a new connection, with
// the session's cookie, and nothing is shown but the flow's own dialogs.
std::function<bool()> waited_past_the_idle_limit(test_support::HttpsBrokerDouble& broker) {
  return [&broker] {
    broker.close_idle_connections(std::chrono::milliseconds(100));
    return broker.idle_closes() > 0;
  };
}

TEST_F(EndToEnd, KovraDesktopChosenAfterTheBrokerClosedTheIdleConnection) {
  test_support::KovraBrokerDouble broker;
  one_desktop_for_alice(broker, "Kv-pw-7730", "4172", "Tag-idle-41");
  ui().script(Kind::kVmList,
              Answer(Interaction::kAccepted).with_desktop_id("d1").once(waited_past_the_idle_limit(broker.http())));

  EXPECT_EQ(run(PreSessionOptions().initServerUrl(broker.url())), 1);
  ASSERT_TRUE(details_valid);
  EXPECT_EQ(session_id, "Tag-idle-41");
  EXPECT_TRUE(ui().shown_texts().empty());
  // The allocation went over a connection of its own, with the session's cookie.
  const std::vector<test_support::RecordedRequest> requests = broker.http().requests();
  const auto allocation = std::find_if(requests.begin(), requests.end(), [](const test_support::RecordedRequest& r) {
    return r.body.find("<allocate-resource>") != std::string::npos;
  });
  ASSERT_NE(allocation, requests.end());
  ASSERT_NE(allocation, requests.begin());
  EXPECT_GT(allocation->connection, (allocation - 1)->connection);
  EXPECT_NE(allocation->header_value("Cookie"), "");
  expect_secrets_kept({"Kv-pw-7730", "Tag-idle-41"});
}

// A port the broker writes with a leading zero reaches the session in
// decimal, as a typed one does.
TEST_F(EndToEnd, KovraSessionPortWithALeadingZeroGoesOnInDecimal) {
  test_support::KovraBrokerDouble broker;
  one_desktop_for_alice(broker, "Kv-pw-2204", "04172", "Tag-zero-12");
  ui().script(Kind::kVmList, Answer(Interaction::kAccepted).with_desktop_id("d1"));

  EXPECT_EQ(run(PreSessionOptions().initServerUrl(broker.url())), 1);
  ASSERT_TRUE(details_valid);
  EXPECT_EQ(port, "4172");
}

TEST_F(EndToEnd, BrivaneDesktopChosenAfterTheBrokerClosedTheIdleConnection) {
  enable_brivane();
  test_support::BrivaneBrokerScript script;
  script.password = "Brv-pw-idle-19";
  script.token = "Brv-token-idle-52";
  test_support::BrivaneBrokerDouble broker(script);
  ui().script(Kind::kDomainLogin,
              Answer(Interaction::kAccepted).with_user("jdoe").with_password("Brv-pw-idle-19").with_domain("CORP"));
  ui().script(Kind::kVmList, Answer(Interaction::kAccepted)
                                 .with_desktop_id("desktop-1")
                                 .once(waited_past_the_idle_limit(broker.https())));

  EXPECT_EQ(run(PreSessionOptions().initServerUrl(broker.url())), 1);
  ASSERT_TRUE(details_valid);
  EXPECT_EQ(session_id, "Brv-token-idle-52");
  EXPECT_EQ(broker.connected_desktop_ids(), std::vector<std::string>{"desktop-1"});
  EXPECT_TRUE(ui().shown_texts().empty());
  expect_secrets_kept({"Brv-pw-idle-19", "Brv-token-idle-52"});
}

TEST_P(OverEachFamily, DirectHostGivesTheWorkstationDetails) {
  test_support::LoopbackTlsServer host(test_support::LoopbackTlsServer::direct_host(GetParam()));
  Answer typed(Interaction::kAccepted);
  typed.with_address(host.address()).with_connection_name("Lab host").with_direct(true);
  ui().script(Kind::kBrokerUrl, typed);
  ui().script(Kind::kBrokerUrl, Answer(Interaction::kRejected));

  EXPECT_EQ(run(PreSessionOptions()), 2);
  EXPECT_TRUE(ui().shown_texts().empty()) << ui().shown_texts().front();
  EXPECT_EQ(host.accepted(), 1);
  ASSERT_TRUE(details_valid);
  EXPECT_EQ(address, GetParam());
  EXPECT_EQ(port, "4172");
  EXPECT_EQ(session_id, "pri0");
  EXPECT_EQ(controller->get_username(), "Workstation");
  // Saved under the address the user typed, not the number it resolved to.
  const std::vector<SavedConnectionInfo> saved = saved_connections();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].broker_url_, host.address());
  EXPECT_EQ(saved[0].connection_type_, SavedConnectionInfo::kHardHost);
}

INSTANTIATE_TEST_SUITE_P(Families, OverEachFamily, ::testing::Values("127.0.0.1", "::1"), family_name);

TEST_F(EndToEnd, ProbeThatFindsNothingAsksForTheAddressAgain) {
  // A port nobody listens on: the connection is refused at once.
  unsigned short closed_port = 0;
  {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    closed_port = acceptor.local_endpoint().port();
  }
  const std::string nowhere = "https://127.0.0.1:" + std::to_string(closed_port);
  ui().script(Kind::kBrokerUrl, Answer(Interaction::kAccepted).with_address(nowhere));
  ui().script(Kind::kError, Answer(Interaction::kAccepted));
  ui().script(Kind::kBrokerUrl, Answer(Interaction::kRejected));

  EXPECT_EQ(run(PreSessionOptions()), 0);
  EXPECT_FALSE(details_valid);
  EXPECT_EQ(ui().shown_texts(),
            std::vector<std::string>{"Unable to find connection broker. Please enter a new name or IP address."});
  // The dialog came back with the failed address for correction.
  EXPECT_EQ(ui().presets().broker_url, nowhere);
}

// A port above 65535 typed with a listener's address (its own port plus
// 65536, which the system's look-up would take modulo 65536) makes a bad
// address on the way to a broker and to a host reached directly alike: the
// address is asked for again with the message a bad address gets, and the
// listener sees no connection.
struct WrappedPortRow {
  const char* name;
  bool direct;
  std::string listen;
  std::string message;
};
void PrintTo(const WrappedPortRow& row, std::ostream* os) { *os << row.name; }

class WrappedPort : public test_support::WrappedPortFixture<EndToEnd, WrappedPortRow> {};

TEST_P(WrappedPort, AsksForTheAddressAgain) {
  const WrappedPortRow& row = GetParam();
  ui().script(Kind::kBrokerUrl, Answer(Interaction::kAccepted).with_address(m_wrapped).with_direct(row.direct));
  ui().script(Kind::kError, Answer(Interaction::kAccepted));
  ui().script(Kind::kBrokerUrl, Answer(Interaction::kRejected));
  // Should the broker be reached after all, its login is left and the run
  // ends instead of waiting there.
  ui().script(Kind::kDomainLogin, Answer(Interaction::kRejected));

  EXPECT_EQ(run(PreSessionOptions()), 0);
  EXPECT_FALSE(details_valid);
  EXPECT_EQ(ui().shown_texts(), std::vector<std::string>{row.message});
  EXPECT_EQ(m_listener->connections(), 0);
  EXPECT_EQ(ui().presets().broker_url, m_wrapped);
}

const char kNoBroker[] = "Unable to find connection broker. Please enter a new name or IP address.";
const char kNoHost[] = "Unable to establish a connection to the host card. Please enter a new name or IP address.";

INSTANTIATE_TEST_SUITE_P(Rows, WrappedPort,
                         ::testing::Values(WrappedPortRow{"broker_ipv4", false, "127.0.0.1", kNoBroker},
                                           WrappedPortRow{"broker_ipv6", false, "::1", kNoBroker},
                                           WrappedPortRow{"direct_ipv4", true, "127.0.0.1", kNoHost},
                                           WrappedPortRow{"direct_ipv6", true, "::1", kNoHost}),
                         [](const ::testing::TestParamInfo<WrappedPortRow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

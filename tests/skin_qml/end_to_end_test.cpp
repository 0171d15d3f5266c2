// The whole pre-session flow on the declarative skin against a loopback Kovra
// broker over real TLS: a saved connection is chosen on its page, the
// password typed on the login page and a desktop chosen on the desktop page,
// each as a user would, from inside the flow's own event pumping; and an
// address that never answers, whose probe the user cancels.
#include <boost/make_shared.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QMainWindow>
#include <QQuickItem>
#include <QStackedWidget>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "broker_url_interaction_qml.h"
#include "connection_manager_interaction_qml.h"
#include "domain_login_interaction_qml.h"
#include "kovra_broker_double.h"
#include "log_capture.h"
#include "loopback_tls_server.h"
#include "page_fixture.h"
#include "pervasive_session_data.h"
#include "pre_session_controller.h"
#include "pre_session_options.h"
#include "pre_session_view_qml.h"
#include "qt_platform_leaks.h"
#include "status_interaction_qml.h"
#include "status_page_qml.h"
#include "view_fixture.h"
#include "vm_list_interaction_qml.h"
#include "wrapped_port_fixture.h"

namespace {

using skin_qml_test::ViewTest;

class QmlEndToEnd : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    if (IsSkipped()) return;
    broker.set_account("alice", "test-pw", "CORP");
    broker.set_domains({"CORP"});
    std::vector<test_support::KovraDesktop> desktops = {{"d1", "Desktop 1"}, {"d2", "Desktop 2"}};
    broker.set_desktops(desktops);
    SavedConnectionInfo office;
    settings->save_connection_info(
        {office.niceName("Office").brokerUrl(broker.url()).userName("alice").domain("CORP").connectionType(
            SavedConnectionInfo::kBrokered)},
        SettingsManager::kConnectionApplication);
  }

  // Runs the flow; user() is called every 20 ms from inside it.
  int run(std::function<void()> user) {
    return run(std::move(user),
               PreSessionOptions().initSecurityMode(Security::kAcceptAll).initShowSavedConnections(true));
  }
  int run(std::function<void()> user, const PreSessionOptions& options) {
    return run(std::move(user), options, nullptr);
  }
  // The run's result; the session details when it established one, brokered
  // (1) or direct (2).
  int run(std::function<void()> user, const PreSessionOptions& options, std::string* user_name) {
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, user);
    // A flow that waits for something the test never does ends as a user
    // would end it, instead of hanging the test.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [this] {
      ADD_FAILURE() << "the flow did not end in time";
      if (view->main_window()) view->main_window()->close();
    });
    deadline.start(60000);
    timer.start(20);
    PervasiveSessionData data(view.get());
    auto controller = boost::make_shared<PreSessionController>(data, true);
    const int result = controller->set_up_session(options);
    if (result == 1 || result == 2) controller->get_session_details(address, port, session_id);
    if (user_name) *user_name = controller->get_username();
    return result;
  }

  PreSessionView_Qml& pre() { return *view->pre_session_view_qml(); }
  QQuickItem* root(QmlPage* page) { return page && page->view() ? page->view()->rootObject() : nullptr; }

  test_support::KovraBrokerDouble broker;
  std::string address, port, session_id;
};

TEST_F(QmlEndToEnd, SavedConnectionLoginAndDesktop) {
  std::vector<std::string> seen;
  const int result = run([&] {
    Interaction* current = pre().current_interaction();
    if (current == nullptr || current->isFinished()) return;
    if (auto* saved = dynamic_cast<ConnectionManagerInteraction_Qml*>(current)) {
      if (QQuickItem* r = root(saved)) {
        seen.push_back("saved connections");
        QMetaObject::invokeMethod(r, "connect", Q_ARG(QString, "Office"));
      }
    } else if (auto* login = dynamic_cast<DomainLoginInteraction_Qml*>(current)) {
      QQuickItem* r = root(login);
      if (r == nullptr || view->status_interaction_qml()->statusVisible()) return;
      seen.push_back("login as " + login->username() + " in " + login->domain());
      if (login->username().empty()) find_quick_item(r, "userField")->setProperty("text", "alice");
      find_quick_item(r, "passwordField")->setProperty("text", "test-pw");
      QMetaObject::invokeMethod(find_quick_item(r, "loginButton"), "clicked");
    } else if (auto* desktops = dynamic_cast<VmListInteraction_Qml*>(current)) {
      if (QQuickItem* r = root(desktops)) {
        seen.push_back("desktops");
        QMetaObject::invokeMethod(r, "connectToDesktop", Q_ARG(QString, "d2"));
      }
    }
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"saved connections", "login as alice in CORP", "desktops"}));
  EXPECT_EQ(address, "10.0.0.5");
  EXPECT_EQ(port, "4172");
  EXPECT_FALSE(session_id.empty());
}

// A list written by hand holds two connections named Office, for two
// accounts: a click on the second cell logs in with the second's account.
TEST_F(QmlEndToEnd, TheSecondOfTwoConnectionsOfOneNameIsTheOneUsed) {
  SavedConnectionInfo first, second;
  settings->save_connection_info(
      {first.niceName("Office").brokerUrl(broker.url()).userName("bob").domain("LAB"),
       second.niceName("Office").brokerUrl(broker.url()).userName("alice").domain("CORP")},
      SettingsManager::kConnectionApplication);
  std::string login_as;
  const int result = run([&] {
    Interaction* current = pre().current_interaction();
    if (current == nullptr || current->isFinished()) return;
    if (auto* saved = dynamic_cast<ConnectionManagerInteraction_Qml*>(current)) {
      QQuickItem* grid = root(saved) ? find_quick_item(root(saved), "cellGrid") : nullptr;
      if (grid == nullptr || saved->savedConnectionObjects().size() != 2) return;
      // What a click on the second cell's name emits.
      QMetaObject::invokeMethod(
          grid, "cellClicked",
          Q_ARG(QVariant, QVariant::fromValue(saved->savedConnectionObjects()[1])));
    } else if (auto* login = dynamic_cast<DomainLoginInteraction_Qml*>(current)) {
      if (root(login) == nullptr || !login_as.empty()) return;
      login_as = login->username() + " in " + login->domain();
      view->main_window()->close();
    }
  });
  EXPECT_EQ(login_as, "alice in CORP");
  EXPECT_EQ(result, 0);
}

TEST_F(QmlEndToEnd, ClosingTheWindowDuringANetworkWaitEndsTheRun) {
  test_support::ScriptedReply stall;
  stall.stall = true;
  broker.override_next("hello", stall);
  bool closed = false;
  const int result = run([&] {
    Interaction* current = pre().current_interaction();
    if (auto* saved = dynamic_cast<ConnectionManagerInteraction_Qml*>(current)) {
      if (!saved->isFinished() && root(saved))
        QMetaObject::invokeMethod(root(saved), "connect", Q_ARG(QString, "Office"));
    }
    if (!closed && view->status_interaction_qml()->statusVisible() && broker.requests().size() >= 1 &&
        view->main_window() != nullptr) {
      closed = true;
      view->main_window()->close();
    }
  });
  EXPECT_TRUE(closed);
  EXPECT_EQ(result, 0);
}

// A person goes from page to page: NEW CONNECTION, BACK, and a saved
// connection whose broker is down, whose failure brings up the address
// page. Each page is clicked once it shows its background
// picture, so that the next page finds the picture decoded already. The QML
// engine warns of nothing on the way.
TEST_F(QmlEndToEnd, PageChangesWarnOfNothing) {
  SavedConnectionInfo office, down;
  settings->save_connection_info(
      {office.niceName("Office").brokerUrl(broker.url()).userName("alice").domain("CORP"),
       down.niceName("Down").brokerUrl("https://127.0.0.1:9").userName("alice").domain("CORP")},
      SettingsManager::kConnectionApplication);
  std::vector<std::string> seen;
  const int result = run([&] {
    Interaction* current = pre().current_interaction();
    auto* page = dynamic_cast<QmlPage*>(current);
    if (page == nullptr || current->isFinished() || view->status_interaction_qml()->statusVisible())
      return;
    QQuickItem* r = root(page);
    QQuickItem* picture = r ? find_quick_item(r, "backgroundPicture") : nullptr;
    if (picture == nullptr || picture->property("status").toInt() != 1 /* Image.Ready */) return;
    seen.push_back(page->context_name().toStdString());
    QQuickItem* target = nullptr;
    switch (seen.size()) {
      case 1:
        target = find_quick_item(r, "newConnectionButton");
        break;
      case 2:
        target = find_quick_item(r, "backButton");
        break;
      case 3:
        target =
            skin_qml_test::visible_with_text(r, QStringLiteral("cellText"), QStringLiteral("Down"));
        break;
      default:
        view->main_window()->close();
        return;
    }
    ASSERT_NE(target, nullptr) << "nothing to click on page " << seen.size();
    skin_qml_test::send_click(page->view(), skin_qml_test::centre_of(target));
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"connectionManagerInteraction", "brokerUrlInteraction",
                                      "connectionManagerInteraction", "brokerUrlInteraction"}));
  EXPECT_TRUE(qt_warnings.qml().isEmpty()) << qt_warnings.qml().join('\n').toStdString();
}

// An address typed on the address page reaches the host, over IPv4 and over
// IPv6 with the address in brackets: the page names a host reached directly,
// whose session goes to the address it resolves to.
class TypedAddress : public QmlEndToEnd, public ::testing::WithParamInterface<std::string> {};

TEST_P(TypedAddress, ReachesTheHost) {
  if (GetParam() == "::1" && !test_support::ipv6_loopback_available()) GTEST_SKIP() << "no IPv6 loopback";
  test_support::LoopbackTlsServer host(test_support::LoopbackTlsServer::direct_host(GetParam()));
  const std::string typed = host.address();

  std::vector<std::string> seen;
  std::string user_name;
  const int result = run(
      [&] {
        auto* page = dynamic_cast<BrokerUrlInteraction_Qml*>(pre().current_interaction());
        if (page == nullptr || page->isFinished()) return;
        QQuickItem* r = root(page);
        if (r == nullptr) return;
        if (!seen.empty()) {
          // Back on the page: the address was not taken; the user leaves.
          seen.push_back("address page again");
          view->main_window()->close();
          return;
        }
        seen.push_back("typed " + typed);
        find_quick_item(r, "addressField")->setProperty("text", QString::fromStdString(typed));
        QMetaObject::invokeMethod(find_quick_item(r, "connectButton"), "clicked");
      },
      PreSessionOptions().initSecurityMode(Security::kAcceptAll).initShowSavedConnections(false), &user_name);
  EXPECT_EQ(seen, std::vector<std::string>{"typed " + typed});
  EXPECT_EQ(result, 2);
  EXPECT_EQ(host.accepted(), 1);
  EXPECT_EQ(address, GetParam());
  EXPECT_EQ(port, "4172");
  EXPECT_EQ(user_name, "Workstation");
}

INSTANTIATE_TEST_SUITE_P(Families, TypedAddress, ::testing::Values("127.0.0.1", "::1"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return std::string(info.param == "::1" ? "ipv6" : "ipv4");
                         });

// A port above 65535 with a broker's address (its own port plus 65536, which
// the system's look-up would take modulo 65536), typed on the address page or
// kept in a saved connection, is a bad address: the message a bad address
// gets, the user asked again, and no connection to the broker. The address
// page names a host reached directly; the saved connection a broker.
struct WrappedPortRow {
  const char* name;
  bool saved;  // chosen on the saved connections page, else typed
  std::string listen;
  std::string logged;  // the error's log line
};
void PrintTo(const WrappedPortRow& row, std::ostream* os) { *os << row.name; }

class WrappedPort : public test_support::WrappedPortFixture<QmlEndToEnd, WrappedPortRow> {};

TEST_P(WrappedPort, IsABadAddress) {
  const WrappedPortRow& row = GetParam();
  if (row.saved) {
    SavedConnectionInfo far;
    settings->save_connection_info(
        {far.niceName("Far").brokerUrl(m_wrapped).userName("alice").domain("CORP").connectionType(
            SavedConnectionInfo::kBrokered)},
        SettingsManager::kConnectionApplication);
  }

  test_support::LogCapture log;
  std::vector<std::string> seen;
  const int result = run(
      [&] {
        Interaction* current = pre().current_interaction();
        if (current == nullptr || current->isFinished()) return;
        if (dynamic_cast<DomainLoginInteraction_Qml*>(current)) {
          // Should the broker be reached after all, the user leaves at its login.
          seen.push_back("login");
          view->main_window()->close();
          return;
        }
        auto* typed = dynamic_cast<BrokerUrlInteraction_Qml*>(current);
        auto* saved = dynamic_cast<ConnectionManagerInteraction_Qml*>(current);
        QQuickItem* r = typed ? root(typed) : saved ? root(saved) : nullptr;
        if (r == nullptr) return;
        if (!seen.empty()) {
          seen.push_back("asked again");
          view->main_window()->close();
        } else if (saved) {
          seen.push_back("saved connection");
          QMetaObject::invokeMethod(r, "connect", Q_ARG(QString, "Far"));
        } else {
          seen.push_back("typed");
          find_quick_item(r, "addressField")->setProperty("text", QString::fromStdString(m_wrapped));
          QMetaObject::invokeMethod(find_quick_item(r, "connectButton"), "clicked");
        }
      },
      PreSessionOptions().initSecurityMode(Security::kAcceptAll).initShowSavedConnections(row.saved));
  EXPECT_EQ(seen, (std::vector<std::string>{row.saved ? "saved connection" : "typed", "asked again"}));
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(log.contains(row.logged)) << row.logged;
  EXPECT_EQ(m_listener->connections(), 0);
}

const char kNoHost[] = "Error: Unable to establish a connection to the host card.";
const char kNoBroker[] = "Error: Unable to find connection broker.";

INSTANTIATE_TEST_SUITE_P(Rows, WrappedPort,
                         ::testing::Values(WrappedPortRow{"typed_ipv4", false, "127.0.0.1", kNoHost},
                                           WrappedPortRow{"typed_ipv6", false, "::1", kNoHost},
                                           WrappedPortRow{"saved_ipv4", true, "127.0.0.1", kNoBroker},
                                           WrappedPortRow{"saved_ipv6", true, "::1", kNoBroker}),
                         [](const ::testing::TestParamInfo<WrappedPortRow>& info) {
                           return std::string(info.param.name);
                         });

// An address given with the run (as --server gives it) that accepts
// connections and never answers: the probe's wait is shown from its start,
// on the status page, and its CANCEL ends the probe as the widget skin's
// Cancel does: the address page comes up with the message that no broker
// was found.
TEST_F(QmlEndToEnd, AProbeWithoutAnswerIsShownAndCancelled) {
  // The kernel completes each connection in the listener's backlog; nothing
  // accepts it, nothing is ever written.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof where;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&where), length), 0);
  ASSERT_EQ(::listen(listener, 16), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&where), &length), 0);
  const std::string silent = "127.0.0.1:" + std::to_string(ntohs(where.sin_port));

  test_support::LogCapture log;
  bool cancelled = false, address_page = false;
  const int result = run(
      [&] {
        // The address page ends the run, whether or not the wait was shown.
        if (!address_page && dynamic_cast<BrokerUrlInteraction_Qml*>(pre().current_interaction())) {
          address_page = true;
          view->main_window()->close();
        } else if (!cancelled) {
          StatusPage_Qml* page = pre().status_page();
          QQuickItem* r = root(page);
          if (r == nullptr || !view->status_interaction_qml()->statusVisible()) return;
          auto* stack = qobject_cast<QStackedWidget*>(view->main_window()->centralWidget());
          ASSERT_EQ(stack->currentWidget(), page->view());
          EXPECT_TRUE(log.contains("Connecting to")) << "the probe has not started";
          EXPECT_FALSE(log.contains("No ConnectionBrokerClient client instantiated")) << "the probe has ended";
          QQuickItem* cancel = find_quick_item(r, "cancelButton");
          ASSERT_NE(cancel, nullptr);
          EXPECT_TRUE(cancel->isVisible());
          cancelled = true;
          QMetaObject::invokeMethod(cancel, "clicked");
        }
      },
      PreSessionOptions().initSecurityMode(Security::kAcceptAll).initServerUrl(silent));
  ::close(listener);
  EXPECT_TRUE(cancelled) << "the probe's wait was never shown";
  EXPECT_TRUE(address_page);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(log.contains("Status: cancelled by the user"));
  EXPECT_TRUE(log.contains("Error: Unable to find connection broker."));
  EXPECT_FALSE(log.contains("Abort connection.")) << "the probe ran out instead of being cancelled";
}

}  // namespace

// The whole pre-session flow on the declarative skin against a loopback Kovra
// broker over real TLS: a saved connection is chosen on its page, the
// password typed on the login page and a desktop chosen on the desktop page,
// each as a user would, from inside the flow's own event pumping.
#include <boost/make_shared.hpp>

#include <QMainWindow>
#include <QQuickItem>
#include <QTimer>
#include <functional>

#include "connection_manager_interaction_qml.h"
#include "domain_login_interaction_qml.h"
#include "kovra_broker_double.h"
#include "pervasive_session_data.h"
#include "pre_session_controller.h"
#include "pre_session_options.h"
#include "pre_session_view_qml.h"
#include "qt_platform_leaks.h"
#include "status_interaction_qml.h"
#include "view_fixture.h"
#include "vm_list_interaction_qml.h"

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
    const int result = controller->set_up_session(PreSessionOptions()
                                                      .initSecurityMode(Security::kAcceptAll)
                                                      .initShowSavedConnections(true));
    if (result == 1) controller->get_session_details(address, port, session_id);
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

}  // namespace

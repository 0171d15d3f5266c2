// The pre-session machine with the widget skin against the loopback Kovra
// broker over real TLS: the dialogs are answered by QTest from a timer, as a
// person would answer them: address typed, certificate accepted, password
// typed, desktop chosen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <boost/make_shared.hpp>
#include <functional>
#include <memory>
#include <string>

#include "broker_url_interaction_qt.h"
#include "cert_fail_interaction_qt.h"
#include "domain_login_interaction_qt.h"
#include "error_interaction_qt.h"
#include "kovra_broker_double.h"
#include "log_capture.h"
#include "loopback_tls_server.h"
#include "pervasive_session_data.h"
#include "pre_session_controller.h"
#include "pre_session_options.h"
#include "pre_session_view.h"
#include "qt_platform_leaks.h"
#include "settings_manager.h"
#include "temp_home.h"
#include "view_qt.h"
#include "vm_list_interaction_qt.h"
#include "wrapped_port.h"

namespace {

int g_argc = 1;
char g_arg0[] = "skin_qt_end_to_end_test";
char* g_argv[] = {g_arg0, nullptr};

QPushButton* button(QDialogButtonBox* box, QDialogButtonBox::ButtonRole role) {
  for (QAbstractButton* b : box->buttons())
    if (box->buttonRole(b) == role) return qobject_cast<QPushButton*>(b);
  return nullptr;
}

// Answers whichever dialog is up, once each, and notes what it did. The login
// is answered by the given step (by default: the user name when the field is
// empty, then the password, then OK).
class Person {
 public:
  using LoginStep = std::function<void(DomainLoginInteraction_Qt*)>;
  Person(std::string address, std::string password, QString desktop, LoginStep login = {})
      : m_address(std::move(address)), m_password(std::move(password)), m_desktop(std::move(desktop)),
        m_login(std::move(login)) {
    if (!m_login) {
      m_login = [this](DomainLoginInteraction_Qt* d) {
        const auto& ui = d->form();
        if (ui.username_lineEdit->text().isEmpty()) QTest::keyClicks(ui.username_lineEdit, "alice");
        QTest::keyClicks(ui.password_lineEdit, QString::fromStdString(m_password));
        QTest::mouseClick(ui.buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
      };
    }
    QObject::connect(&m_timer, &QTimer::timeout, [this] { act(); });
    m_timer.start(20);
  }
  QStringList steps;
  QString error_text;        // of an error message, if one came
  QString certificate_text;  // what the certificate dialog said of the server

 private:
  void act() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible()) continue;
      if (auto* d = qobject_cast<ErrorInteraction_Qt*>(w); d && !steps.contains("error")) {
        steps << "error";
        error_text = d->message();
        d->accept();
        return;
      }
      // Asked for the address a second time, the person gives up.
      if (auto* d = qobject_cast<BrokerUrlInteraction_Qt*>(w); d && steps.contains("error")) {
        steps << "address again";
        d->reject();
        return;
      }
      if (auto* d = qobject_cast<BrokerUrlInteraction_Qt*>(w); d && !steps.contains("address")) {
        steps << "address";
        QLineEdit* edit = d->findChild<QComboBox*>("broker_comboBox")->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromStdString(m_address));
        QTest::mouseClick(d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
        return;
      }
      if (auto* d = qobject_cast<CertFailInteraction_Qt*>(w); d && !steps.contains("certificate")) {
        steps << "certificate";
        certificate_text = d->form().lblErrorMessage->text();
        QTest::mouseClick(button(d->form().buttonBox, QDialogButtonBox::AcceptRole), Qt::LeftButton);
        return;
      }
      if (auto* d = qobject_cast<DomainLoginInteraction_Qt*>(w); d && !steps.contains("login")) {
        // Typed keys go where the focus is: wait until the dialog has it.
        if (QApplication::activeWindow() != d) return;
        steps << "login";
        m_login(d);
        return;
      }
      if (auto* d = qobject_cast<VMListInteraction_Qt*>(w); d && !steps.contains("desktop")) {
        steps << "desktop";
        QTableWidget* table = d->form().desktopList;
        for (int row = 0; row < table->rowCount(); ++row)
          if (table->item(row, 0)->text() == m_desktop) table->setCurrentCell(row, 0);
        QTest::mouseClick(d->connect_button(), Qt::LeftButton);
        return;
      }
    }
  }

  std::string m_address;
  std::string m_password;
  QString m_desktop;
  LoginStep m_login;
  QTimer m_timer;
};

// Over IPv4, and over IPv6 with the address typed in brackets.
class OverEachFamily : public ::testing::TestWithParam<std::string> {};

TEST_P(OverEachFamily, KovraBrokerThroughEveryWidgetDialog) {
  if (GetParam() == "::1" && !test_support::ipv6_loopback_available()) GTEST_SKIP() << "no IPv6 loopback";
  test_support::TempHome home;
  test_support::LogCapture log;
  // A self-signed certificate: in verification mode 1 the user may accept it.
  test_support::KovraBrokerDouble broker(test_support::KovraBrokerDouble::Mode::kKovra,
                                         test_support::CertKind::kSelfSigned, 0, GetParam());
  broker.set_account("alice", "Wd-pw-3307", "CORP");
  broker.set_desktops({{"d1", "Desktop 1"}, {"d2", "Desktop 2"}});
  broker.set_target("10.0.0.5", "4172", "sid-1", "Tag-widget-19");

  View_Qt view(g_argc, g_argv, "");
  PervasiveSessionData session_data(&view);
  Person person(broker.url(), "Wd-pw-3307", "Desktop 2");

  PreSessionOptions options;
  options.initSecurityMode(Security::kAllowUserOverride).initShowSavedConnections(false);
  auto controller = boost::make_shared<PreSessionController>(session_data, true);
  EXPECT_EQ(controller->set_up_session(options), 1);

  EXPECT_EQ(person.steps.join(",").toStdString(), "address,certificate,login,desktop")
      << person.error_text.toStdString();
  // The server is named as its address was typed.
  const std::string shown_host = GetParam() == "::1" ? "[::1]" : GetParam();
  EXPECT_TRUE(person.certificate_text.contains(QString::fromStdString("connection to " + shown_host + ".")))
      << person.certificate_text.toStdString();
  std::string address, port, session_id;
  ASSERT_TRUE(controller->get_session_details(address, port, session_id));
  EXPECT_EQ(address, "10.0.0.5");
  EXPECT_EQ(port, "4172");
  EXPECT_EQ(session_id, "Tag-widget-19");  // a Kovra session opens with the connect tag

  // What the dialogs remembered, and what they did not.
  SettingsManager settings;
  EXPECT_EQ(settings.mru_server_list(), std::vector<std::string>{broker.url()});
  EXPECT_EQ(settings.mru_domain_login_details().user_name, "alice");
  EXPECT_FALSE(log.contains("Wd-pw-3307"));
  EXPECT_FALSE(log.contains("Tag-widget-19"));
  auto* login = dynamic_cast<DomainLoginInteraction_Qt*>(
      view.get_the_presession_view()->get_domain_login_interaction({}));
  ASSERT_NE(login, nullptr);
  EXPECT_TRUE(login->form().password_lineEdit->text().isEmpty());
}

// A port above 65535 typed with the broker's address (its own port plus
// 65536, which the system's look-up would take modulo 65536) is a bad
// address: the message a bad address gets, the address asked for again, and
// no connection to the broker.
TEST_P(OverEachFamily, PortAbove65535IsABadAddress) {
  if (GetParam() == "::1" && !test_support::ipv6_loopback_available()) GTEST_SKIP() << "no IPv6 loopback";
  test_support::TempHome home;
  test_support::KovraBrokerDouble broker(test_support::KovraBrokerDouble::Mode::kKovra,
                                         test_support::CertKind::kSelfSigned, 0, GetParam());
  // A whole login, should the broker be reached after all: the run then ends
  // with a session instead of waiting.
  broker.set_account("alice", "Wd-pw-7401", "CORP");
  broker.set_desktops({{"d1", "Desktop 1"}});
  View_Qt view(g_argc, g_argv, "");
  PervasiveSessionData session_data(&view);
  Person person(test_support::wrapped_port_address(GetParam(), broker.port()), "Wd-pw-7401", "Desktop 1");

  PreSessionOptions options;
  options.initSecurityMode(Security::kAllowUserOverride).initShowSavedConnections(false);
  auto controller = boost::make_shared<PreSessionController>(session_data, true);
  EXPECT_EQ(controller->set_up_session(options), 0);

  EXPECT_EQ(person.steps.join(",").toStdString(), "address,error,address again");
  EXPECT_EQ(person.error_text.toStdString(), "Unable to find connection broker. Please enter a new name or IP address.");
  EXPECT_EQ(broker.connections(), 0);
}

INSTANTIATE_TEST_SUITE_P(Families, OverEachFamily, ::testing::Values("127.0.0.1", "::1"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return std::string(info.param == "::1" ? "ipv6" : "ipv4");
                         });

// Each run has a controller of its own, the view stays: the login dialog of
// a later run still offers the login remembered in the settings, keeps the
// focus rule, and what the user types goes where the focus is.
TEST(EndToEnd, EveryRunOffersTheRememberedLoginWithTheFocusOnTheFirstEmptyField) {
  test_support::TempHome home;
  test_support::KovraBrokerDouble broker(test_support::KovraBrokerDouble::Mode::kKovra,
                                         test_support::CertKind::kSelfSigned);
  broker.set_account("alice", "Wd-pw-4410", "CORP");
  broker.set_domains({"LAB", "CORP"});
  broker.set_desktops({{"d1", "Desktop 1"}});
  broker.set_target("10.0.0.5", "4172", "sid-1", "Tag-widget-20");

  View_Qt view(g_argc, g_argv, "");
  PervasiveSessionData session_data(&view);
  struct Shown {
    std::string user, domain, focused;
  };
  std::vector<Shown> shown;
  // Keys typed into whichever widget has the focus, as a keyboard would.
  auto type = [](const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); };
  auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Person person(broker.url(), "Wd-pw-4410", "Desktop 1", [&](DomainLoginInteraction_Qt* d) {
      QWidget* focused = QApplication::focusWidget();
      shown.push_back({d->username(), d->domain(), focused ? focused->objectName().toStdString() : ""});
      if (!focused || focused->window() != d) {
        d->reject();  // nowhere to type: the run ends
        return;
      }
      if (d->username().empty()) {
        type("alice");
        press(Qt::Key_Tab);
        type("Wd-pw-4410");
        press(Qt::Key_Tab);
        type("CORP");  // over the offered domain, which Tab selected
      } else {
        type("Wd-pw-4410");
      }
      press(Qt::Key_Return);
    });
    PreSessionOptions options;
    options.initSecurityMode(Security::kAllowUserOverride).initShowSavedConnections(false);
    auto controller = boost::make_shared<PreSessionController>(session_data, true);
    EXPECT_EQ(controller->set_up_session(options), 1);
    EXPECT_TRUE(person.steps.contains("login"));
  }
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].user, "");
  EXPECT_EQ(shown[0].focused, "username_lineEdit");
  for (size_t i = 1; i < shown.size(); ++i) {
    SCOPED_TRACE("login " + std::to_string(i + 1));
    EXPECT_EQ(shown[i].user, "alice");
    EXPECT_EQ(shown[i].domain, "CORP");
    EXPECT_EQ(shown[i].focused, "password_lineEdit");
  }
  SettingsManager settings;
  EXPECT_EQ(settings.mru_domain_login_details().user_name, "alice");
  EXPECT_EQ(settings.mru_domain_login_details().domain, "CORP");
}

}  // namespace

// Every widget dialog driven with QTest under the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QResizeEvent>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <memory>

#include "basic_interaction_impl_qt.h"
#include "broker_url_interaction_qt.h"
#include "main_window.h"
#include "cert_fail_interaction_qt.h"
#include "cert_view_interaction_qt.h"
#include "connection_manager_interaction_qt.h"
#include "disclaimer_interaction_qt.h"
#include "domain_login_interaction_qt.h"
#include "enter_pin_interaction_qt.h"
#include "enter_token_interaction_qt.h"
#include "error_interaction_qt.h"
#include "rsa_passcode_interaction_qt.h"
#include "settings_manager.h"
#include "skin_resources.h"
#include "smartcard_pin_interaction_qt.h"
#include "status_interaction_qt.h"
#include "temp_home.h"
#include "vm_list_interaction_qt.h"
#include "wait_for_next_token_interaction_qt.h"

namespace {

using Strings = std::vector<std::string>;

// The widgets' const accessors are for reading; tests drive them too.
template <typename T>
T* drive(T* const& widget) {
  // The pointer passes through unchanged; only the widget type is deduced from the findChild call.
  return widget;
}

// The decoded images are compared pixel by pixel, because the label holds its own pixmap. A label
// with no picture never matches.
bool same_picture(const QLabel* label, const char* resource) {
  const QPixmap shown = label->pixmap(Qt::ReturnByValue);
  return !shown.isNull() && shown.toImage() == QPixmap(resource).toImage();
}

// Matching is on the exact text, mnemonic ampersand included. The result is null when no button
// has that text, or when the button found is not a QPushButton.
QPushButton* button_with_text(QDialogButtonBox* box, const QString& text) {
  for (QAbstractButton* b : box->buttons())
    if (b->text() == text) return qobject_cast<QPushButton*>(b);
  return nullptr;
}

class Dialogs : public ::testing::Test {
 protected:
  // The resources are registered once per suite. Every case still gets a fresh temporary home and
  // a fresh SettingsManager.
  static void SetUpTestSuite() { init_skin_qt_resources(); }
  // Members are built in declaration order, so the temporary home exists before SettingsManager is
  // constructed, and the settings object is destroyed before the home.
  test_support::TempHome home;
  std::shared_ptr<SettingsManager> settings = std::make_shared<SettingsManager>();
};

// --- Broker address ----------------------------------------------------------

struct AddressRow {
  const char* name;
  // The recent-server list written to the settings before the dialog is built.
  Strings stored;
  int pick;               // entry made current, -1 to leave it
  const char* typed;      // text typed over the edit field, null for none
  bool with_return;       // confirmed with Return instead of the OK button
  // The list expected in the settings after the dialog is accepted.
  Strings stored_after;
  // What getBrokerUrl returns after the dialog is accepted.
  const char* broker_url;
};

class BrokerAddress : public Dialogs, public ::testing::WithParamInterface<AddressRow> {};

// The order matters: the settings are seeded before the dialog is built, so it starts from that
// list. It is shown before any editing, text is typed only after an optional pick, and confirming
// comes last, by Return or by OK.
TEST_P(BrokerAddress, StoresTheRecentServers) {
  const AddressRow& row = GetParam();
  settings->set_mru_server_list(row.stored);
  BrokerUrlInteraction_Qt dialog(nullptr, settings);
  QComboBox* box = drive(dialog.findChild<QComboBox*>("broker_comboBox"));
  dialog.show_interaction();
  if (row.pick >= 0) box->setCurrentIndex(row.pick);
  if (row.typed) {
    // Selecting all first makes the typed text replace what the field held instead of being
    // appended to it.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), row.typed);
  }
  if (row.with_return)
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  else
    QTest::mouseClick(dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
  EXPECT_TRUE(dialog.isFinished());
  EXPECT_EQ(dialog.result_interaction(), Interaction::kAccepted);
  EXPECT_EQ(settings->mru_server_list(), row.stored_after);
  EXPECT_EQ(dialog.getBrokerUrl(), row.broker_url);
}

// These rows match the rule table except in "new_into_five": here "e" falls off and five entries
// are stored, where list_to_store keeps six. The last two rows show that an empty list keeps its
// first address whether it is confirmed with OK or with Return.
INSTANTIATE_TEST_SUITE_P(
    Rows, BrokerAddress,
    ::testing::Values(
        AddressRow{"nothing_edited", {"a", "b", "c"}, -1, nullptr, false, {"a", "b", "c"}, "a"},
        AddressRow{"second_picked", {"a", "b", "c"}, 1, nullptr, false, {"b", "a", "c"}, "b"},
        AddressRow{"typed_over_current", {"a", "b", "c"}, -1, "d", false, {"d", "a", "b", "c"}, "d"},
        AddressRow{"new_into_five", {"a", "b", "c", "d", "e"}, -1, "f", false, {"f", "a", "b", "c", "d"}, "f"},
        AddressRow{"equal_to_other_entry", {"a", "b"}, -1, "b", false, {"b", "a", "b"}, "b"},
        AddressRow{"case_differs", {"a"}, -1, "A", false, {"A", "a"}, "A"},
        // The ruled row: the first address confirmed with OK is remembered.
        AddressRow{"first_address_with_ok", {}, -1, "broker.example.com", false, {"broker.example.com"},
                   "broker.example.com"},
        AddressRow{"first_address_with_return", {}, -1, "broker.example.com", true, {"broker.example.com"},
                   "broker.example.com"}),
    [](const auto& info) { return std::string(info.param.name); });

// Shown again (a run gone back to the address), the dialog offers the address
// typed before; Return where the keyboard is confirms it at once.
TEST_F(Dialogs, BrokerAddressShownAgainTakesReturnAtOnce) {
  BrokerUrlInteraction_Qt dialog(nullptr, settings);
  QComboBox* box = drive(dialog.findChild<QComboBox*>("broker_comboBox"));
  // The first showing types the address. The later ones press Return without typing, so they pass
  // only if the field already offers that address and holds the focus.
  for (int showing = 1; showing <= 3; ++showing) {
    SCOPED_TRACE("showing " + std::to_string(showing));
    dialog.show_interaction();
    // This clears the flag left by the previous round, so the isFinished check below reflects this
    // round only.
    dialog.setFinished(false);
    // Under the offscreen platform the dialog must be made active and waited for; otherwise
    // focusWidget may be null or lie outside the dialog.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    if (showing == 1) QTest::keyClicks(focused, "broker.example.com");
    QTest::keyClick(focused, Qt::Key_Return);
    EXPECT_TRUE(dialog.isFinished());
    EXPECT_EQ(dialog.result_interaction(), Interaction::kAccepted);
    EXPECT_EQ(dialog.getBrokerUrl(), "broker.example.com");
    dialog.hide_interaction();
  }
  // Confirming the same address three times leaves a single entry, so repeats do not add to the
  // list.
  EXPECT_EQ(box->count(), 1);
}

TEST_F(Dialogs, BrokerAddressCancelStoresNothingAndTheCheckBoxStartsUnchecked) {
  settings->set_mru_server_list({"a", "b"});
  BrokerUrlInteraction_Qt dialog(nullptr, settings);
  // Both setters are ignored: the checks below expect the direct-connection flag to read false and
  // the name to read empty.
  dialog.setDirectConnection(true);
  dialog.setConnectionName("named");
  EXPECT_FALSE(dialog.isDirectConnection());
  EXPECT_EQ(dialog.getConnectionName(), "");
  dialog.show_interaction();
  dialog.findChild<QComboBox*>("broker_comboBox")->setCurrentIndex(1);
  // Escape rejects the dialog, so picking index 1 has no effect on the stored order.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_EQ(dialog.result_interaction(), Interaction::kRejected);
  EXPECT_EQ(settings->mru_server_list(), (Strings{"a", "b"}));
  EXPECT_EQ(dialog.windowTitle(), "Vorlane Kovra Client");
}

// The ruling: each request's settings, never an earlier run's.
TEST_F(Dialogs, BrokerAddressFollowsTheSettingsOfEachRun) {
  settings->set_mru_server_list({"first.example.com"});
  auto dialog = std::make_unique<BrokerUrlInteraction_Qt>(nullptr, settings);
  // After this, the dialog's first run has no live settings left from the test, and the accept
  // below must still return normally.
  settings.reset();  // the first run's controller and its settings are gone
  dialog->show_interaction();
  dialog->accept();  // nothing to store into, and nothing breaks
  auto next_run = std::make_shared<SettingsManager>();
  next_run->set_mru_server_list({"second.example.com", "first.example.com"});
  // bind hands the dialog the second run's settings, and the combo box is rebuilt from that list.
  // Both entries appear, and the first becomes the current address.
  dialog->bind(nullptr, next_run);
  EXPECT_EQ(dialog->getBrokerUrl(), "second.example.com");
  auto* box = dialog->findChild<QComboBox*>("broker_comboBox");
  EXPECT_EQ(box->count(), 2);
  // The current entry is already first, so accepting stores the list in the same order.
  dialog->accept();
  EXPECT_EQ(next_run->mru_server_list(), (Strings{"second.example.com", "first.example.com"}));
  // Binding the same settings again does not append to the combo box: the count stays at two.
  dialog->bind(nullptr, next_run);  // the same run again: the list stays as left
  EXPECT_EQ(box->count(), 2);
}

// --- Certificate dialogs -----------------------------------------------------

Security::X509CertInfo certificate() {
  // The common name carries markup so the tests can check it is shown literally. The fingerprints
  // are 20 and 16 bytes in spaced form. The issuer is left unset, which the view shows as
  // "<Unknown>".
  Security::X509CertInfo cert;
  cert.subject_cn = "<b>broker</b>.example.com";
  cert.sha1_fingerprint = "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 01 02 03 04 ";
  cert.md5_fingerprint = "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF ";
  return cert;
}

struct CertFaceRow {
  const char* name;
  bool allowed;
  Strings buttons;           // texts, in the box's order
  const char* default_text;  // null: no default push button
  const char* picture;
  bool click_accept;         // the accepting button (allowed) or Close
  Interaction::EResultType result;
};

class CertFaces : public Dialogs, public ::testing::WithParamInterface<CertFaceRow> {};

// The texts are compared as sorted lists, so only the set of buttons is checked, not the order the
// box lays them out in.
TEST_P(CertFaces, ButtonsPictureAndResult) {
  const CertFaceRow& row = GetParam();
  CertFailInteraction_Qt dialog(row.allowed, "the certificate is self-signed.", certificate(), "<i>host</i>");
  const Ui_cert_fail_interaction& ui = dialog.form();
  Strings texts;
  QPushButton* default_button = nullptr;
  for (QAbstractButton* b : ui.buttonBox->buttons()) {
    texts.push_back(b->text().toStdString());
    // Records the default push button among those in the box; if several were default, the last
    // one found would be kept.
    if (auto* p = qobject_cast<QPushButton*>(b); p && p->isDefault()) default_button = p;
  }
  std::sort(texts.begin(), texts.end());
  Strings expected = row.buttons;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(texts, expected);
  if (row.default_text) {
    ASSERT_NE(default_button, nullptr);
    EXPECT_EQ(default_button->text().toStdString(), row.default_text);
  }
  EXPECT_TRUE(same_picture(ui.lblErrorImage, row.picture));
  // The detail passes through capitalise_first, so "the certificate is self-signed." is shown with
  // a capital T.
  EXPECT_EQ(ui.lblDetailedInfo->text(), "The certificate is self-signed.");
  // Host and message are shown as plain text.
  EXPECT_EQ(ui.lblErrorMessage->textFormat(), Qt::PlainText);
  // The host appears in the message only when connecting is allowed. Because the label is plain
  // text, the markup host is found literally as "<i>host</i>".
  EXPECT_EQ(ui.lblErrorMessage->text().contains("<i>host</i>"), row.allowed);
  // This dialog has no security indicator, so its indicator text stays empty.
  EXPECT_EQ(dialog.security_text(), "");

  dialog.show_interaction();
  QAbstractButton* target = nullptr;
  // The button is picked by role: connecting when allowed has AcceptRole, while Cancel and Close
  // have RejectRole. If several buttons share a role, the last one found is clicked.
  for (QAbstractButton* b : ui.buttonBox->buttons())
    if (ui.buttonBox->buttonRole(b) == (row.click_accept ? QDialogButtonBox::AcceptRole : QDialogButtonBox::RejectRole))
      target = b;
  ASSERT_NE(target, nullptr);
  QTest::mouseClick(target, Qt::LeftButton);
  EXPECT_TRUE(dialog.isFinished());
  EXPECT_EQ(dialog.result_interaction(), row.result);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CertFaces,
    ::testing::Values(CertFaceRow{"allowed_connect", true, {" Co&nnect Insecurely ", "&Cancel"}, "&Cancel",
                                  ":/bitmaps/bitmaps/warning48x48.png", true, Interaction::kAccepted},
                      CertFaceRow{"allowed_cancel", true, {" Co&nnect Insecurely ", "&Cancel"}, "&Cancel",
                                  ":/bitmaps/bitmaps/warning48x48.png", false, Interaction::kRejected},
                      CertFaceRow{"not_allowed_close", false, {"Close"}, nullptr, ":/bitmaps/bitmaps/error.png",
                                  false, Interaction::kRejected}),
    [](const auto& info) { return std::string(info.param.name); });

// A detail of several lines, as when the store cannot keep the certificate,
// is shown whole: the dialog is as tall as its texts need at its width.
TEST_F(Dialogs, CertificateDetailOfSeveralLinesIsShownWhole) {
  CertFailInteraction_Qt dialog(
      true,
      "self-signed certificate\n\nThe certificate store is full: if you connect, this certificate will not be "
      "remembered, and you will be asked again next time.",
      certificate(), "broker.example.com");
  dialog.show();
  const Ui_cert_fail_interaction& ui = dialog.form();
  QLabel* detail = ui.lblDetailedInfo;
  // The label must be at least as tall as its text needs at its current width, and it must end
  // above the separator line, so no line is clipped or covered.
  EXPECT_GE(detail->height(), detail->heightForWidth(detail->width()));
  EXPECT_LE(detail->geometry().bottom(), ui.line->geometry().top());
}

// Keys pressed on the shown warning, where the keyboard focus is, as a person
// would press them: only a deliberate choice connects insecurely.
struct CertKeyRow {
  const char* name;
  bool allowed;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  Interaction::EResultType result;
};

class CertKeys : public Dialogs, public ::testing::WithParamInterface<CertKeyRow> {};

TEST_P(CertKeys, OnlyADeliberateChoiceConnectsInsecurely) {
  const CertKeyRow& row = GetParam();
  CertFailInteraction_Qt dialog(row.allowed, "the certificate is self-signed.", certificate(), "host");
  dialog.show_interaction();
  QApplication::setActiveWindow(&dialog);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  // The key goes to the widget that really has focus, inside the dialog, rather than to the dialog
  // itself.
  EXPECT_EQ(focused->window(), &dialog);
  QTest::keyClick(focused, row.key, row.modifiers);
  // A mnemonic clicks its button the way a mouse would, a moment later.
  EXPECT_TRUE(QTest::qWaitFor([&dialog] { return dialog.isFinished(); }, 5000));
  EXPECT_EQ(dialog.result_interaction(), row.result);
}

// Return, Enter and Space all reject, so focus is not on the connect button and the default button
// is Cancel. Only Alt+N, the mnemonic marked in " Co&nnect Insecurely ", accepts. Without that
// button, every key closes.
INSTANTIATE_TEST_SUITE_P(
    Rows, CertKeys,
    ::testing::Values(CertKeyRow{"return_cancels", true, Qt::Key_Return, Qt::NoModifier, Interaction::kRejected},
                      CertKeyRow{"enter_cancels", true, Qt::Key_Enter, Qt::KeypadModifier, Interaction::kRejected},
                      CertKeyRow{"escape_cancels", true, Qt::Key_Escape, Qt::NoModifier, Interaction::kRejected},
                      CertKeyRow{"space_cancels", true, Qt::Key_Space, Qt::NoModifier, Interaction::kRejected},
                      CertKeyRow{"mnemonic_connects", true, Qt::Key_N, Qt::AltModifier, Interaction::kAccepted},
                      CertKeyRow{"return_closes", false, Qt::Key_Return, Qt::NoModifier, Interaction::kRejected},
                      CertKeyRow{"escape_closes", false, Qt::Key_Escape, Qt::NoModifier, Interaction::kRejected}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dialogs, CertificateViewShowsFieldsAsPlainTextInBlocks) {
  CertViewInteraction_Qt view(certificate());
  const Ui_cert_view_interaction& ui = view.form();
  // The same four-character blocks as format_fingerprint: twenty bytes give ten blocks and sixteen
  // bytes give eight, each followed by a space.
  EXPECT_EQ(ui.lblFingerprintSHA1->text(), "0011 2233 4455 6677 8899 AABB CCDD EEFF 0102 0304 ");
  EXPECT_EQ(ui.lblFingerprintMD5->text(), "0011 2233 4455 6677 8899 AABB CCDD EEFF ");
  EXPECT_EQ(ui.lblIssuedToCommonName->text(), "<b>broker</b>.example.com");
  EXPECT_EQ(ui.lblIssuedToCommonName->textFormat(), Qt::PlainText);
  // The issuer was never set, so the view falls back to this text.
  EXPECT_EQ(ui.lblIssuedByCommonName->text(), "<Unknown>");
  EXPECT_EQ(view.windowTitle(), "Vorlane Kovra Client");
}

TEST_F(Dialogs, CertificateViewOpensAndClosesLeavingTheFailureDialogWaiting) {
  CertFailInteraction_Qt dialog(true, "", certificate(), "host");
  dialog.show_interaction();
  // An empty detail stays empty: capitalise_first leaves "" unchanged.
  EXPECT_EQ(dialog.form().lblDetailedInfo->text(), "");
  for (int i = 0; i < 2; ++i) {
    QString shown;
    // The view opens as a modal dialog inside the click, so the click does not return until it
    // closes. The zero-delay timer is queued first and runs in that modal loop: it reads the MD5
    // label and accepts, which lets the click return. An ASSERT failure here leaves only the
    // lambda.
    QTimer::singleShot(0, [&shown] {
      auto* view = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(view, nullptr);
      shown = view->findChild<QLabel*>("lblFingerprintMD5")->text();
      view->accept();
    });
    // This runs twice, so the certificate view must open again after being closed once.
    QTest::mouseClick(dialog.form().btnShowCertificate, Qt::LeftButton);
    EXPECT_EQ(shown, "0011 2233 4455 6677 8899 AABB CCDD EEFF ");
  }
  // Closing the view must not finish or hide the failure dialog, which still waits for its own
  // answer.
  EXPECT_FALSE(dialog.isFinished());
  EXPECT_TRUE(dialog.isVisible());
}

// --- Domain login ------------------------------------------------------------

struct LoginRow {
  const char* name;
  // The login stored in the settings before the dialog is built.
  domain_login_details remembered;
  // The user name the flow sets before the remembered login is loaded.
  const char* flow_user;
  Strings domains;
  const char* shown_user;
  const char* shown_domain;
};

class LoginRecent : public Dialogs, public ::testing::WithParamInterface<LoginRow> {};

// The order matters: the flow's user name and the domain list are set first, and
// load_recent_login_details then decides what replaces them.
TEST_P(LoginRecent, OffersTheRememberedLogin) {
  const LoginRow& row = GetParam();
  settings->set_mru_domain_login_details(row.remembered);
  DomainLoginInteraction_Qt dialog(settings);
  dialog.set_username(row.flow_user);
  dialog.set_domains(row.domains, 0);
  dialog.load_recent_login_details();
  EXPECT_EQ(dialog.username(), row.shown_user);
  EXPECT_EQ(dialog.domain(), row.shown_domain);
}

// A remembered domain is matched case-insensitively and shown in the list's spelling ("d" shows
// "D"). A domain that is not listed falls back to index 0. When the remembered user is empty, or
// the flow already supplied a user, the remembered domain is not applied either, so "X" stays.
INSTANTIATE_TEST_SUITE_P(
    Rows, LoginRecent,
    ::testing::Values(LoginRow{"nothing_remembered", {"", ""}, "", {"X", "D"}, "", "X"},
                      LoginRow{"user_and_domain", {"U", "D"}, "", {"X", "D"}, "U", "D"},
                      LoginRow{"domain_other_case", {"U", "d"}, "", {"X", "D"}, "U", "D"},
                      LoginRow{"domain_not_listed", {"U", "Z"}, "", {"X", "D"}, "U", "X"},
                      LoginRow{"remembered_user_empty", {"", "D"}, "", {"X", "D"}, "", "X"},
                      LoginRow{"flow_user_wins", {"U", "D"}, "flow", {"X", "D"}, "flow", "X"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LoginFocusRow {
  const char* name;
  const char* user;
  const char* password;
  Strings domains;
  const char* focused;
};

class LoginFocus : public Dialogs, public ::testing::WithParamInterface<LoginFocusRow> {};

TEST_P(LoginFocus, FirstThingToDo) {
  const LoginFocusRow& row = GetParam();
  DomainLoginInteraction_Qt dialog(settings);
  dialog.show_interaction();
  QApplication::setActiveWindow(&dialog);
  dialog.set_username(row.user);
  dialog.set_password(row.password);
  dialog.set_domains(row.domains, 0);
  dialog.set_widget_focus();
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  QWidget* w = QApplication::focusWidget();
  // A combo box's edit field or a button inside the box counts as the box.
  while (w && w->objectName().isEmpty()) w = w->parentWidget();
  // A named button inside the box is then lifted to the box, so any button there counts as
  // "buttonBox".
  if (w && w->parentWidget() && w->parentWidget()->objectName() == "buttonBox") w = w->parentWidget();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->objectName().toStdString(), row.focused);
}

// These rows are the widget-level counterpart of the login_focus rows in the rule table: the user
// first, then the password, then the buttons, or the domain field when the list is empty.
INSTANTIATE_TEST_SUITE_P(
    Rows, LoginFocus,
    ::testing::Values(LoginFocusRow{"empty_user", "", "", {"D"}, "username_lineEdit"},
                      LoginFocusRow{"empty_password", "U", "", {"D"}, "password_lineEdit"},
                      LoginFocusRow{"filled_with_domains", "U", "p", {"D"}, "buttonBox"},
                      LoginFocusRow{"filled_without_domains", "U", "p", {}, "domain_comboBox"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dialogs, LoginRemembersUserAndDomainNeverThePassword) {
  DomainLoginInteraction_Qt dialog(settings);
  dialog.set_domains({"X"}, 0);
  dialog.show_interaction();
  dialog.set_username("U2");
  dialog.set_password("secret-password");
  auto* domain = dialog.findChild<QComboBox*>("domain_comboBox");
  domain->lineEdit()->selectAll();
  // The domain is typed into the editable combo box over the selected text, so "D2" is saved even
  // though it is not in the list.
  QTest::keyClicks(domain->lineEdit(), "D2");
  dialog.accept();
  const domain_login_details saved = settings->mru_domain_login_details();
  EXPECT_EQ(saved.user_name, "U2");
  EXPECT_EQ(saved.domain, "D2");
  // Every key of both settings stores is read back as a string and searched for the typed
  // password.
  QSettings store(SettingsManager::kOrganization, SettingsManager::kConnectionApplication);
  for (const QString& key : store.allKeys())
    EXPECT_FALSE(store.value(key).toString().contains("secret-password")) << key.toStdString();
  QSettings program(SettingsManager::kOrganization, SettingsManager::kProgramApplication);
  for (const QString& key : program.allKeys())
    EXPECT_FALSE(program.value(key).toString().contains("secret-password")) << key.toStdString();
}

TEST_F(Dialogs, LoginDomainsAndReadOnlyUser) {
  DomainLoginInteraction_Qt dialog(settings);
  dialog.set_domains({"A", "B"}, 1);
  EXPECT_EQ(dialog.domain(), "B");
  dialog.set_domains({"C"}, 0);
  EXPECT_EQ(dialog.findChild<QComboBox*>("domain_comboBox")->count(), 1);
  EXPECT_EQ(dialog.domain(), "C");
  // select_domain matches case-insensitively and returns the index; an unknown or empty name
  // returns -1.
  EXPECT_EQ(dialog.select_domain("c"), 0);
  EXPECT_EQ(dialog.select_domain("nope"), -1);
  EXPECT_EQ(dialog.select_domain(""), -1);
  // An empty list leaves no current domain, so domain() returns an empty string.
  dialog.set_domains({}, 0);
  EXPECT_EQ(dialog.domain(), "");
  dialog.set_username("fixed");
  dialog.set_readonly_username(true);
  auto* user = dialog.findChild<QLineEdit*>("username_lineEdit");
  EXPECT_TRUE(user->isReadOnly());
  // A read-only user name is disabled as well as read-only, and its value is still reported.
  EXPECT_FALSE(user->isEnabled());
  EXPECT_EQ(dialog.username(), "fixed");
  dialog.accept();  // cancelled or accepted, only user name and domain are kept
  dialog.show_interaction();
  QTest::keyClick(&dialog, Qt::Key_Escape);
  // Accepting and then cancelling with Escape both leave "fixed" as the remembered user.
  EXPECT_EQ(settings->mru_domain_login_details().user_name, "fixed");
}

// --- Secrets (ruling): empty when prepared, gone once read or cancelled ------

struct SecretRow {
  const char* name;
  // Builds a fresh dialog for each row. Several rows pass an empty weak_ptr, so those dialogs have
  // no settings at all.
  std::function<std::unique_ptr<BasicInteractionImpl_Qt>()> make;
  // The object name of the line edit that holds the secret.
  const char* field;
  // Reads the secret through the dialog's own accessor, found by dynamic_cast to its interaction
  // type.
  std::function<std::string(BasicInteractionImpl_Qt&)> read;
};

class Secrets : public Dialogs, public ::testing::WithParamInterface<SecretRow> {};

// Three stages: text put in before showing is cleared on show; reading returns the typed value and
// clears the field, so a second read is empty; and cancelling clears whatever was typed.
TEST_P(Secrets, NeverOfferedAgain) {
  const SecretRow& row = GetParam();
  std::unique_ptr<BasicInteractionImpl_Qt> dialog = row.make();
  // show_interaction is called through the Interaction side of the dialog; the row's factory
  // returns only the widget base.
  auto* interaction = dynamic_cast<Interaction*>(dialog.get());
  auto* field = dialog->findChild<QLineEdit*>(row.field);
  ASSERT_NE(field, nullptr);

  field->setText("left by the previous user");
  interaction->show_interaction();
  EXPECT_EQ(field->text(), "") << "prepared";

  QTest::keyClicks(field, "4711");
  EXPECT_EQ(row.read(*dialog), "4711");
  EXPECT_EQ(field->text(), "") << "after reading";
  EXPECT_EQ(row.read(*dialog), "");

  QTest::keyClicks(field, "4711");
  dialog->reject();
  EXPECT_EQ(field->text(), "") << "after cancelling";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Secrets,
    ::testing::Values(
        SecretRow{"login_password", [] { return std::make_unique<DomainLoginInteraction_Qt>(std::weak_ptr<SettingsManager>()); },
                  "password_lineEdit",
                  [](BasicInteractionImpl_Qt& d) { return dynamic_cast<DomainLoginInteraction&>(d).password(); }},
        SecretRow{"new_pin_first", [] { return std::make_unique<EnterPinInteraction_Qt>(std::weak_ptr<SettingsManager>()); },
                  "pin_lineEdit",
                  [](BasicInteractionImpl_Qt& d) { return dynamic_cast<EnterPinInteraction&>(d).pin1(); }},
        SecretRow{"new_pin_second", [] { return std::make_unique<EnterPinInteraction_Qt>(std::weak_ptr<SettingsManager>()); },
                  "pin_lineEdit_2",
                  [](BasicInteractionImpl_Qt& d) { return dynamic_cast<EnterPinInteraction&>(d).pin2(); }},
        SecretRow{"passcode", [] { return std::make_unique<RSAPasscodeInteraction_Qt>(); }, "passcode_lineEdit",
                  [](BasicInteractionImpl_Qt& d) { return dynamic_cast<RsaPasscodeInteraction&>(d).passcode(); }},
        SecretRow{"token_code", [] { return std::make_unique<EnterTokenInteraction_Qt>(); }, "token_lineEdit",
                  [](BasicInteractionImpl_Qt& d) { return dynamic_cast<EnterTokenInteraction&>(d).token(); }},
        SecretRow{"smartcard_pin", [] { return std::make_unique<SmartcardPinInteraction_Qt>(std::weak_ptr<SettingsManager>()); },
                  "pin_lineEdit",
                  [](BasicInteractionImpl_Qt& d) { return dynamic_cast<SmartcardPinInteraction&>(d).pin(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- SecurID -----------------------------------------------------------------

struct PinTypingRow {
  const char* name;
  const char* first;
  const char* second;
  bool mismatch_shown;
  bool ok_enabled;
};

class NewPin : public Dialogs, public ::testing::WithParamInterface<PinTypingRow> {};

// The rule runs as keys are typed into the two fields. isVisible is meaningful here because the
// dialog is shown.
TEST_P(NewPin, OkOnlyForTwoEqualEntries) {
  const PinTypingRow& row = GetParam();
  EnterPinInteraction_Qt dialog{std::weak_ptr<SettingsManager>()};
  dialog.show_interaction();
  QTest::keyClicks(dialog.form().pin_lineEdit, row.first);
  QTest::keyClicks(dialog.form().pin_lineEdit_2, row.second);
  EXPECT_EQ(dialog.form().mismatch_message_label->isVisible(), row.mismatch_shown);
  EXPECT_EQ(dialog.form().buttonBox->button(QDialogButtonBox::Ok)->isEnabled(), row.ok_enabled);
}

// "second_empty" shows the mismatch, while "nothing_typed" does not: two empty fields count as not
// yet entered.
INSTANTIATE_TEST_SUITE_P(Rows, NewPin,
                         ::testing::Values(PinTypingRow{"nothing_typed", "", "", false, false},
                                           PinTypingRow{"equal", "2468", "2468", false, true},
                                           PinTypingRow{"prefix", "2468", "246", true, false},
                                           PinTypingRow{"second_empty", "2468", "", true, false},
                                           PinTypingRow{"case_differs", "abc", "abC", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dialogs, NewPinPresetFieldsDoNotRunTheRule) {
  EnterPinInteraction_Qt dialog{std::weak_ptr<SettingsManager>()};
  // OK starts disabled, before anything is typed.
  EXPECT_FALSE(dialog.form().buttonBox->button(QDialogButtonBox::Ok)->isEnabled());
  dialog.set_pin1("1");
  dialog.set_pin2("2");
  // The setters do not run the rule: the label stays hidden until verify_matching_PINs is called.
  // isVisibleTo is used because the dialog is never shown.
  EXPECT_FALSE(dialog.form().mismatch_message_label->isVisibleTo(&dialog));
  dialog.verify_matching_PINs();
  EXPECT_TRUE(dialog.form().mismatch_message_label->isVisibleTo(&dialog));
}

TEST_F(Dialogs, SecurIdButtonsAndFocus) {
  RSAPasscodeInteraction_Qt passcode;
  // Both buttons carry mnemonics, and OK is the default push button.
  EXPECT_NE(button_with_text(passcode.form().buttonBox, "&OK"), nullptr);
  EXPECT_TRUE(button_with_text(passcode.form().buttonBox, "&OK")->isDefault());
  EXPECT_NE(button_with_text(passcode.form().buttonBox, "&Cancel"), nullptr);
  passcode.show_interaction();
  QApplication::setActiveWindow(&passcode);
  passcode.set_username("preset");
  passcode.set_readonly_username(true);
  passcode.set_widget_focus();
  // A preset, read-only user name moves the first focus to the passcode.
  EXPECT_EQ(QApplication::focusWidget(), passcode.form().passcode_lineEdit);

  WaitForNextTokenInteraction_Qt wait{std::weak_ptr<SettingsManager>()};
  // The waiting dialog has a single button, and Escape still rejects and finishes it.
  EXPECT_EQ(wait.form().buttonBox->buttons().size(), 1);
  wait.show_interaction();
  QTest::keyClick(&wait, Qt::Key_Escape);
  EXPECT_EQ(wait.result_interaction(), Interaction::kRejected);
  EXPECT_TRUE(wait.isFinished());

  EnterTokenInteraction_Qt token;
  token.show_interaction();
  QApplication::setActiveWindow(&token);
  token.form().buttonBox->setFocus();
  token.set_token("123");
  token.set_widget_focus();
  // A token that is already filled leaves focus where it was, on the button box, matching
  // Focus::unchanged in the rule table.
  EXPECT_NE(QApplication::focusWidget(), token.form().token_lineEdit);
}

TEST_F(Dialogs, SmartcardPinChecksNothingItself) {
  SmartcardPinInteraction_Qt dialog{std::weak_ptr<SettingsManager>()};
  EXPECT_EQ(dialog.windowTitle(), "Vorlane Kovra Client");
  dialog.show_interaction();
  // OK is accepted with an empty PIN: the dialog does not judge the PIN itself.
  QTest::mouseClick(button_with_text(dialog.form().buttonBox, "&OK"), Qt::LeftButton);
  EXPECT_EQ(dialog.result_interaction(), Interaction::kAccepted);
  EXPECT_EQ(dialog.pin(), "");
}

// --- Desktop list ------------------------------------------------------------

ConnectionBrokerClient::DesktopInfoList desktops(std::vector<std::pair<const char*, const char*>> rows) {
  // Builds a desktop list from (name, id) pairs. Only the name and the id are set; every other
  // field keeps its default.
  ConnectionBrokerClient::DesktopInfoList list;
  for (const auto& [name, id] : rows) {
    ConnectionBrokerClient::DesktopInfo d;
    d.name = name;
    d.id = id;
    list.push_back(d);
  }
  return list;
}

TEST_F(Dialogs, DesktopListDoubleClickChoosesThatRow) {
  VMListInteraction_Qt dialog;
  // Two rows share a name but differ in id, so the result can only be right if the choice follows
  // the row, not the name.
  dialog.set_desktop_list(desktops({{"Same", "id-1"}, {"Same", "id-2"}, {"Other", "id-3"}}));
  dialog.show_interaction();
  // Before any click, the first row is the one chosen.
  EXPECT_EQ(dialog.desktop_id(), "id-1");
  QTableWidget* table = dialog.form().desktopList;
  const QRect cell = table->visualItemRect(table->item(1, 0));
  // The single click selects row 1 first; the double-click on the same cell then accepts with that
  // row's id.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_TRUE(dialog.isFinished());
  EXPECT_EQ(dialog.result_interaction(), Interaction::kAccepted);
  EXPECT_EQ(dialog.desktop_id(), "id-2");
}

TEST_F(Dialogs, DesktopListShorterSecondListAndPlainNames) {
  VMListInteraction_Qt dialog;
  dialog.set_desktop_list(desktops({{"a", "1"}, {"b", "2"}, {"c", "3"}}));
  // The second, shorter list replaces the three rows entirely. The name shows literally, and the
  // chosen id follows the only row left.
  dialog.set_desktop_list(desktops({{"<b>bold?</b>", "9"}}));
  QTableWidget* table = dialog.form().desktopList;
  EXPECT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, 0)->text(), "<b>bold?</b>");
  EXPECT_EQ(dialog.desktop_id(), "9");
  // "1" belonged only to the earlier list; the current row stays at 0.
  dialog.set_desktop_id("1");
  EXPECT_EQ(table->currentRow(), 0);
}

TEST_F(Dialogs, DesktopListEmptyCannotBeAccepted) {
  VMListInteraction_Qt dialog;
  dialog.set_desktop_list({});
  dialog.show_interaction();
  EXPECT_FALSE(dialog.connect_button()->isEnabled());
  // With no rows, neither Return nor an explicit accept() finishes the dialog, and the id stays
  // empty.
  QTest::keyClick(&dialog, Qt::Key_Return);
  dialog.accept();
  EXPECT_FALSE(dialog.isFinished());
  EXPECT_EQ(dialog.desktop_id(), "");
  dialog.set_desktop_list(desktops({{"a", "1"}}));
  // One row is enough to enable connecting again, without showing the dialog anew.
  EXPECT_TRUE(dialog.connect_button()->isEnabled());
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_EQ(dialog.result_interaction(), Interaction::kRejected);
}

// --- Security indicator ------------------------------------------------------

struct IndicatorRow {
  const char* name;
  // Cast to ESecurityLevel in the test. The rows use 0, 1 and 2 as error, alert and good, and 3 as
  // a level with no picture.
  int level;
  const char* picture;  // null: unchanged
  const char* markup;
  const char* tip;
};

class Indicator : public Dialogs, public ::testing::WithParamInterface<IndicatorRow> {};

TEST_P(Indicator, LevelPictureTextAndTip) {
  const IndicatorRow& row = GetParam();
  VMListInteraction_Qt dialog;
  const QString before = dialog.form().lblServer->text();
  // The host contains "<", ">" and "&", which the markup must escape. The same host is used in
  // every row.
  dialog.setSecurityIndicator(static_cast<SecurityIndicatorInteraction::ESecurityLevel>(row.level),
                              "a<b>&c.example");
  // The level is stored even when it is unknown.
  EXPECT_EQ(dialog.security_level(), row.level);
  if (row.picture) {
    EXPECT_TRUE(same_picture(dialog.form().imgSecurity, row.picture));
    EXPECT_EQ(dialog.security_text(), row.markup);
    EXPECT_EQ(dialog.form().imgSecurity->toolTip(), row.tip);
    EXPECT_EQ(dialog.form().lblServer->toolTip(), row.tip);
  } else {
    // For an unknown level, the server text is left as it was and no tip is set.
    EXPECT_EQ(dialog.form().lblServer->text(), before);
    EXPECT_EQ(dialog.form().lblServer->toolTip(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Indicator,
    ::testing::Values(
        IndicatorRow{"good", 2, ":/bitmaps/bitmaps/security_good.png",
                     "<font color=\"green\">https</font>://a&lt;b&gt;&amp;c.example",
                     "The identity of this server has been verified."},
        IndicatorRow{"alert", 1, ":/bitmaps/bitmaps/security_alert.png",
                     "<font color=\"red\"><s>https</s></font>://a&lt;b&gt;&amp;c.example",
                     "You have chosen to trust this server, but its identity cannot be verified."},
        IndicatorRow{"error", 0, ":/bitmaps/bitmaps/security_error.png",
                     "<font color=\"red\"><s>https</s></font>://a&lt;b&gt;&amp;c.example",
                     "The identity of this server was not verified."},
        IndicatorRow{"unknown_level_kept_only", 3, nullptr, nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dialogs, IndicatorShowsTheSchemeOnce) {
  // The scheme is lower-cased and coloured once, and the rest of the address, port included,
  // follows unchanged.
  EXPECT_EQ(security_indicator_markup(2, "HTTPS://broker.example.com:8443"),
            "<font color=\"green\">https</font>://broker.example.com:8443");
}

TEST_F(Dialogs, DialogWithoutIndicatorIgnoresIt) {
  CertFailInteraction_Qt dialog(false, "m", certificate(), "h");
  dialog.setSecurityIndicator(SecurityIndicatorInteraction::kSecurityGood, "x");
  // Setting an indicator on a dialog that has none changes nothing: the level reads as error
  // whatever was passed.
  EXPECT_EQ(dialog.security_level(), SecurityIndicatorInteraction::kSecurityError);
}

// --- Base, status, error, disclaimer, stub -----------------------------------

TEST_F(Dialogs, ResultMappingAndFinishedFlag) {
  ErrorInteraction_Qt dialog("m");
  // A dialog never closed has QDialog's result 0, which maps to kRejected.
  EXPECT_EQ(dialog.result_interaction(), Interaction::kRejected);  // never closed
  EXPECT_FALSE(dialog.isFinished());
  // Any result other than Accepted or Rejected, 7 here, maps to kNone, and finishing still sets
  // the flag.
  dialog.done(7);
  EXPECT_EQ(dialog.result_interaction(), Interaction::kNone);
  EXPECT_TRUE(dialog.isFinished());
  // setFinished(false) clears the flag, so the next done call must set it again.
  dialog.setFinished(false);
  dialog.done(QDialog::Accepted);
  EXPECT_EQ(dialog.result_interaction(), Interaction::kAccepted);
  EXPECT_TRUE(dialog.isFinished());
}

TEST_F(Dialogs, ErrorKindsAndPlainMessage) {
  ErrorInteraction_Qt dialog("<a href=\"http://x\">click</a>");
  EXPECT_EQ(dialog.windowTitle(), "Vorlane Kovra Client - Error");
  EXPECT_EQ(dialog.message(), "<a href=\"http://x\">click</a>");
  EXPECT_EQ(dialog.findChild<QLabel*>("lblErrorMessage")->textFormat(), Qt::PlainText);
  EXPECT_TRUE(same_picture(dialog.findChild<QLabel*>("lblImage"), ":/bitmaps/bitmaps/error.png"));
  dialog.setOptions(2);
  EXPECT_EQ(dialog.windowTitle(), "Vorlane Kovra Client - Alert");
  EXPECT_TRUE(same_picture(dialog.findChild<QLabel*>("lblImage"), ":/bitmaps/bitmaps/warning48x48.png"));
  // Options 0, 3 and 4 leave the kind at alert, as set by option 2; only 5 changes it, to
  // information.
  for (unsigned unchanged : {0u, 3u, 4u}) {
    dialog.setOptions(unchanged);
    EXPECT_EQ(dialog.kind(), ErrorInteraction::kAlert);
  }
  dialog.setOptions(5);
  EXPECT_EQ(dialog.kind(), ErrorInteraction::kInformation);
  dialog.setWarningMsg("first");
  // The last setter wins: the warning is replaced, and both the title and the message follow the
  // error.
  dialog.setErrorMsg("second");
  EXPECT_EQ(dialog.windowTitle(), "Vorlane Kovra Client - Error");
  EXPECT_EQ(dialog.message(), "second");
}

TEST_F(Dialogs, DisclaimerKeepsFormattingLoadsNothingAndScrolls) {
  std::string text = "<p><b>Rules</b> <img src=\"http://tracker.example/p.png\"> <a href=\"http://x\">link</a></p>";
  // Forty extra paragraphs make the label taller than the scroll area's viewport, so the text must
  // scroll.
  for (int i = 0; i < 40; ++i) text += "<p>line</p>";
  DisclaimerInteraction_Qt dialog(text);
  QLabel* label = dialog.form().lblDisclaimerMessage;
  EXPECT_EQ(label->textFormat(), Qt::RichText);
  EXPECT_FALSE(label->text().contains("img"));
  EXPECT_FALSE(label->text().contains("href"));
  EXPECT_TRUE(label->text().contains("<b>Rules</b>"));
  // Links are neither opened nor made interactive: the label takes no text interaction at all.
  EXPECT_FALSE(label->openExternalLinks());
  EXPECT_EQ(label->textInteractionFlags(), Qt::NoTextInteraction);
  EXPECT_GT(label->height(), dialog.form().scrollArea->viewport()->height());
  const QSize fixed = dialog.size();
  // Minimum, maximum and current size are all equal, so the dialog cannot be resized.
  EXPECT_EQ(dialog.minimumSize(), fixed);
  EXPECT_EQ(dialog.maximumSize(), fixed);
  EXPECT_EQ(dialog.windowTitle(), "Vorlane Kovra Client - Disclaimer");
  dialog.show_interaction();
  QTest::keyClick(&dialog, Qt::Key_Return);
  EXPECT_EQ(dialog.result_interaction(), Interaction::kAccepted);

  // Text without tags stays plain even with a "<" in it, as in the rule table.
  DisclaimerInteraction_Qt plain("Monitored. a < b");
  EXPECT_EQ(plain.form().lblDisclaimerMessage->textFormat(), Qt::PlainText);
  EXPECT_EQ(plain.form().lblDisclaimerMessage->text(), "Monitored. a < b");
  plain.show_interaction();
  QTest::keyClick(&plain, Qt::Key_Escape);
  EXPECT_EQ(plain.result_interaction(), Interaction::kRejected);
}

TEST_F(Dialogs, ConnectionManagerStubNeverFinishes) {
  ConnectionManagerInteraction_Qt stub(settings);
  std::vector<SavedConnectionInfo> none;
  stub.setSavedConnections(&none);
  stub.show_interaction();
  // The stub ignores setFinished(true) and display(). It reports no result and no selected
  // connection, and only hiding takes effect.
  stub.setFinished(true);
  stub.display();
  stub.hide_interaction();
  EXPECT_FALSE(stub.isFinished());
  EXPECT_EQ(stub.result_interaction(), Interaction::kNone);
  EXPECT_EQ(stub.selectedSavedConnectionName(), "");
  EXPECT_FALSE(stub.isVisible());
}

TEST_F(Dialogs, MainWindowPassesCloseAndResizeOn) {
  MainWindow window;
  int closes = 0;
  QSize resized;
  // MainWindow re-emits its close and resize events as signals. The lambdas count closes and keep
  // the last size.
  QObject::connect(&window, &MainWindow::closeEventSignal, [&closes](QCloseEvent*) { ++closes; });
  QObject::connect(&window, &MainWindow::resizeEventSignal,
                   [&resized](QResizeEvent* e) { resized = e->size(); });
  window.show();
  window.resize(640, 480);
  // Processing events delivers the resize so the signal fires before the check.
  QCoreApplication::processEvents();
  EXPECT_EQ(resized, QSize(640, 480));
  // close() returns true, emits exactly one close signal and hides the window.
  EXPECT_TRUE(window.close());
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(window.isVisible());
}

}  // namespace

// The widget dialogs with canned data.
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include "about_interaction_qt.h"
#include "broker_url_interaction_qt.h"
#include "cert_fail_interaction_qt.h"
#include "cert_view_interaction_qt.h"
#include "disclaimer_interaction_qt.h"
#include "domain_login_interaction_qt.h"
#include "enter_pin_interaction_qt.h"
#include "enter_token_interaction_qt.h"
#include "error_interaction_qt.h"
#include "gallery_pages.h"
#include "rsa_passcode_interaction_qt.h"
#include "settings_manager.h"
#include "smartcard_pin_interaction_qt.h"
#include "status_interaction_qt.h"
#include "vm_list_interaction_qt.h"
#include "wait_for_next_token_interaction_qt.h"

namespace {

// The server name given to the security indicators and the certificate failure pages; it is the
// same text as the canned certificate's subject name.
const char* const kServer = "broker.example.com";

// Each certificate page calls this for its own copy, so every one of them shows the same field
// values.
Security::X509CertInfo canned_certificate() {
  Security::X509CertInfo cert;
  cert.subject_cn = "broker.example.com";
  cert.subject_o = "Example Corporation";
  cert.subject_ou = "Remote Desktops";
  cert.serial_number = "4F:2A:91:0C:77:E3:05:B8";
  cert.issuer_cn = "Example Corporation Issuing CA 2";
  cert.issuer_o = "Example Corporation";
  cert.issuer_ou = "Security";
  cert.not_before = "Mar  1 00:00:00 2026 GMT";
  cert.not_after = "Feb 28 23:59:59 2027 GMT";
  cert.sha1_fingerprint = "3A 7F 10 C2 9B 44 E1 08 6D 5A 2F 93 B7 0E C4 61 88 1D F2 A9 ";
  cert.md5_fingerprint = "C1 04 9E 5B 7A 33 D8 20 6F E4 11 A7 90 5C 3B 82 ";
  return cert;
}

// A fresh settings object holding three recent servers and one recent domain login (user name and
// domain). The broker_url and domain_login pages each keep their own copy in a function-local
// static, so the two never share one.
std::shared_ptr<SettingsManager> canned_settings() {
  auto settings = std::make_shared<SettingsManager>();
  settings->set_mru_server_list({"broker.example.com", "desktops.example.org", "10.20.30.40"});
  settings->set_mru_domain_login_details({"jsmith", "EXAMPLE"});
  return settings;
}

// Turns the dialog's own pointer type into a QWidget pointer, so every page's factory returns one
// type whatever its dialog class. T must derive from QWidget, and deletion goes through QWidget's
// virtual destructor.
template <typename T>
std::unique_ptr<QWidget> own(std::unique_ptr<T> dialog) {
  return std::unique_ptr<QWidget>(std::move(dialog));
}

// Each entry gives a page name, a description, a size and a factory. Entries given QSize() pass a
// default, invalid size. Every factory here ignores its GalleryContext and builds a new dialog on
// each call.
const GalleryRegistration pages[] = {
    GalleryRegistration({"status", "the status window", QSize(396, 250), [](GalleryContext&) {
                           auto d = std::make_unique<StatusInteraction_Qt>();
                           // Sets the status text with two strings, the second naming a
                           // controller; nothing else is set on this page.
                           d->set_status_text("Checking Authentication", "PreSessionController");
                           return own(std::move(d));
                         }}),
    GalleryRegistration({"about", "the session windows' About dialog", QSize(401, 190), [](GalleryContext&) {
                           auto d = std::make_unique<AboutInteraction_Qt>(nullptr);
                           // Fixes the dialog at whatever size it has just after construction, so
                           // the window shown cannot be resized.
                           d->setFixedSize(d->size());
                           return own(std::move(d));
                         }}),
    GalleryRegistration({"error", "an error message", QSize(401, 200), [](GalleryContext&) {
                           return own(std::make_unique<ErrorInteraction_Qt>(
                               "Could not connect to desktop Engineering Desktop: the desktop is being "
                               "updated. Try again in a few minutes."));
                         }}),
    GalleryRegistration({"error_alert", "an alert message", QSize(401, 200), [](GalleryContext&) {
                           // The alert and information pages build the same error dialog with an
                           // empty message and then set their text through setWarningMsg or
                           // setInfoMsg, so the three error pages differ only in how the text gets
                           // in.
                           auto d = std::make_unique<ErrorInteraction_Qt>("");
                           d->setWarningMsg("The session ends in five minutes.");
                           return own(std::move(d));
                         }}),
    GalleryRegistration({"error_info", "an information message", QSize(401, 200), [](GalleryContext&) {
                           auto d = std::make_unique<ErrorInteraction_Qt>("");
                           d->setInfoMsg("The connection was closed by the remote host.");
                           return own(std::move(d));
                         }}),
    GalleryRegistration({"broker_url", "the broker address with recent servers", QSize(401, 254),
                         [](GalleryContext&) {
                           // Made on the first build of this page and reused on later builds, so
                           // reopening the page hands the same settings object to each new dialog.
                           static std::shared_ptr<SettingsManager> settings = canned_settings();
                           return own(std::make_unique<BrokerUrlInteraction_Qt>(nullptr, settings));
                         }}),
    GalleryRegistration({"cert_fail_allowed", "an untrusted certificate the user may accept", QSize(),
                         [](GalleryContext&) {
                           // The flag is true here and on cert_fail_not_remembered but false on
                           // cert_fail_refused; apart from that flag, the three pages differ only
                           // in their reason text.
                           return own(std::make_unique<CertFailInteraction_Qt>(
                               true, "the certificate is self-signed and not in the list of trusted certificates.",
                               canned_certificate(), kServer));
                         }}),
    GalleryRegistration({"cert_fail_not_remembered", "an untrusted certificate a full store cannot keep", QSize(),
                         [](GalleryContext&) {
                           // The reason holds a blank line, so the dialog gets a short cause
                           // followed by a separate paragraph.
                           return own(std::make_unique<CertFailInteraction_Qt>(
                               true,
                               "self-signed certificate\n\nThe certificate store is full: if you connect, this "
                               "certificate will not be remembered, and you will be asked again next time.",
                               canned_certificate(), kServer));
                         }}),
    GalleryRegistration({"cert_fail_refused", "an invalid certificate", QSize(), [](GalleryContext&) {
                           return own(std::make_unique<CertFailInteraction_Qt>(
                               false, "the certificate has expired.", canned_certificate(), kServer));
                         }}),
    GalleryRegistration({"cert_view", "a certificate's fields", QSize(), [](GalleryContext&) {
                           return own(std::make_unique<CertViewInteraction_Qt>(canned_certificate()));
                         }}),
    GalleryRegistration({"domain_login", "Windows user name, password and domain", QSize(398, 331),
                         [](GalleryContext&) {
                           static std::shared_ptr<SettingsManager> settings = canned_settings();
                           auto d = std::make_unique<DomainLoginInteraction_Qt>(settings);
                           // The security indicator is good here and on vm_list and smartcard_pin,
                           // alert on disclaimer and error on rsa_passcode, so the gallery shows
                           // all three levels.
                           d->setSecurityIndicator(SecurityIndicatorInteraction::kSecurityGood, kServer);
                           d->set_domains({"CORP", "EXAMPLE", "LAB"}, 0);
                           // Recent login details load from the canned settings only after the
                           // domain list is set. Focus is set only after show_interaction, the
                           // same order the rsa_passcode page uses.
                           d->load_recent_login_details();
                           d->show_interaction();
                           d->set_widget_focus();
                           return own(std::move(d));
                         }}),
    GalleryRegistration({"disclaimer", "the broker's disclaimer", QSize(), [](GalleryContext&) {
                           // The text is HTML, with bold, paragraphs and a bulleted list, so the
                           // page shows how the dialog renders markup.
                           auto d = std::make_unique<DisclaimerInteraction_Qt>(
                               "<p><b>Authorised use only.</b></p><p>This system is for the use of authorised "
                               "users of Example Corporation. Activity on it is monitored and recorded.</p>"
                               "<ul><li>Do not share your credentials.</li><li>Lock your session when you "
                               "leave.</li><li>Report lost tokens at once.</li></ul><p>By continuing you accept "
                               "these terms.</p>");
                           d->setSecurityIndicator(SecurityIndicatorInteraction::kSecurityAlert, kServer);
                           return own(std::move(d));
                         }}),
    GalleryRegistration({"rsa_passcode", "SecurID user name and passcode", QSize(401, 302), [](GalleryContext&) {
                           auto d = std::make_unique<RSAPasscodeInteraction_Qt>();
                           d->setSecurityIndicator(SecurityIndicatorInteraction::kSecurityError, kServer);
                           d->set_username("jsmith");
                           d->show_interaction();
                           d->set_widget_focus();
                           return own(std::move(d));
                         }}),
    GalleryRegistration({"enter_pin", "a new PIN, the entries differing", QSize(400, 304), [](GalleryContext&) {
                           // An empty weak pointer: this dialog, like the token and smart card
                           // ones, gets no settings object.
                           auto d = std::make_unique<EnterPinInteraction_Qt>(std::weak_ptr<SettingsManager>());
                           d->show_interaction();
                           // Simulated key presses fill the two PIN fields with "1234" and "12" so
                           // they differ, as the page's description says. form() gives const
                           // pointers, hence the const_cast, and the typing comes after
                           // show_interaction.
                           QTest::keyClicks(const_cast<QLineEdit*>(d->form().pin_lineEdit), "1234");
                           QTest::keyClicks(const_cast<QLineEdit*>(d->form().pin_lineEdit_2), "12");
                           return own(std::move(d));
                         }}),
    GalleryRegistration({"enter_token", "the next token code", QSize(401, 231), [](GalleryContext&) {
                           return own(std::make_unique<EnterTokenInteraction_Qt>());
                         }}),
    GalleryRegistration({"wait_for_next_token", "wait for the next token code", QSize(401, 170),
                         [](GalleryContext&) {
                           return own(
                               std::make_unique<WaitForNextTokenInteraction_Qt>(std::weak_ptr<SettingsManager>()));
                         }}),
    GalleryRegistration({"vm_list", "the desktops offered", QSize(411, 395), [](GalleryContext&) {
                           auto d = std::make_unique<VMListInteraction_Qt>();
                           d->setSecurityIndicator(SecurityIndicatorInteraction::kSecurityGood, kServer);
                           // Four desktops; the names array and the loop bound must stay at that
                           // same count.
                           ConnectionBrokerClient::DesktopInfoList desktops(4);
                           const char* names[] = {"Engineering Desktop", "Finance (Windows 11)", "Lab Pool 3",
                                                  "Kiosk"};
                           for (int i = 0; i < 4; ++i) {
                             desktops[i].name = names[i];
                             // The ids count from 1: desktop-1 through desktop-4.
                             desktops[i].id = "desktop-" + std::to_string(i + 1);
                           }
                           d->set_desktop_list(desktops);
                           return own(std::move(d));
                         }}),
    GalleryRegistration({"smartcard_pin", "the smart card's PIN", QSize(400, 272), [](GalleryContext&) {
                           auto d =
                               std::make_unique<SmartcardPinInteraction_Qt>(std::weak_ptr<SettingsManager>());
                           d->setSecurityIndicator(SecurityIndicatorInteraction::kSecurityGood, kServer);
                           return own(std::move(d));
                         }}),
};

}  // namespace

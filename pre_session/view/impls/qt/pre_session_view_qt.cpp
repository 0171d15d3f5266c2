/*
 * Hands the pre-session flow its Qt dialogs, each owned by a unique_ptr member, so a dialog lives
 * from its first request until this view is destroyed. Most getters build their dialog once and
 * return the same object afterwards. The broker-address and domain-login dialogs are rebound on
 * every request to the asking run's controller or settings. The certificate-failure and disclaimer
 * dialogs are hidden, destroyed and built again with the new content. show() and dismiss() only
 * forward to the interaction, except that the status window is closed before the error dialog
 * appears.
 */
#include "pre_session_view_qt.h"

#include <QCoreApplication>

#include "broker_url_interaction_qt.h"
#include "cert_fail_interaction_qt.h"
#include "connection_manager_interaction_qt.h"
#include "controller_settings.h"
#include "disclaimer_interaction_qt.h"
#include "domain_login_interaction_qt.h"
#include "enter_pin_interaction_qt.h"
#include "enter_token_interaction_qt.h"
#include "error_interaction_qt.h"
#include "rsa_passcode_interaction_qt.h"
#include "smartcard_pin_interaction_qt.h"
#include "view_qt.h"
#include "vm_list_interaction_qt.h"
#include "wait_for_next_token_interaction_qt.h"

PreSessionView_Qt::PreSessionView_Qt(View_Qt* view) : m_view(view) {}

PreSessionView_Qt::~PreSessionView_Qt() = default;

// Runs once through the events already queued and returns at once; the dialogs stay responsive
// only as long as the flow keeps calling this while it waits.
void PreSessionView_Qt::update() { QCoreApplication::processEvents(); }

void PreSessionView_Qt::show(Interaction* interaction) {
  // A message stands alone: the status window's busy bar and Cancel would
  // show above and below it. Where the flow goes on waiting afterwards, it
  // shows the status window again.
  if (m_error && interaction == m_error.get()) m_view->close_status_window();
  interaction->show_interaction();
}

void PreSessionView_Qt::dismiss(Interaction* interaction) { interaction->hide_interaction(); }

// The status window is owned by View_Qt, so its lifetime follows the main view rather than this
// one.
StatusInteraction* PreSessionView_Qt::get_status_interaction() { return m_view->get_status_interaction(); }

ErrorInteraction* PreSessionView_Qt::get_error_interaction(const std::string& text, ErrorInteraction::ErrorType) {
  // The constructor's text matters only the first time; setErrorMsg replaces it on every request,
  // so a reused dialog always shows the newest message. The error type is not used.
  if (!m_error) m_error = std::make_unique<ErrorInteraction_Qt>(text);
  m_error->setErrorMsg(text);
  return m_error.get();
}

ConnectionManagerInteraction* PreSessionView_Qt::get_connection_manager_interaction(
    std::weak_ptr<SettingsManager> settings) {
  // The settings reach the dialog only when it is first made; later requests get the existing
  // dialog, still holding the first caller's settings.
  if (!m_connection_manager) m_connection_manager = std::make_unique<ConnectionManagerInteraction_Qt>(settings);
  return m_connection_manager.get();
}

BrokerUrlInteraction* PreSessionView_Qt::get_broker_url_interaction(PreSessionController* controller) {
  // The settings are fetched before the branch so that a new dialog and a rebound existing one
  // both get those of the controller asking now.
  std::weak_ptr<SettingsManager> settings = controller_settings(controller);
  if (!m_broker_url)
    m_broker_url = std::make_unique<BrokerUrlInteraction_Qt>(controller, std::move(settings));
  else
    m_broker_url->bind(controller, std::move(settings));
  return m_broker_url.get();
}

RsaPasscodeInteraction* PreSessionView_Qt::get_rsa_passcode_interaction() {
  if (!m_rsa_passcode) m_rsa_passcode = std::make_unique<RSAPasscodeInteraction_Qt>();
  return m_rsa_passcode.get();
}

// This skin has no certificate-selection dialog; callers get null and the card is ignored.
Interaction* PreSessionView_Qt::get_smartcard_cert_select_interaction(std::shared_ptr<SCard>) { return nullptr; }

SmartcardPinInteraction* PreSessionView_Qt::get_smartcard_pin_interaction(std::weak_ptr<SettingsManager> settings) {
  // As with the connection manager, only the first request's settings are kept.
  if (!m_smartcard_pin) m_smartcard_pin = std::make_unique<SmartcardPinInteraction_Qt>(settings);
  return m_smartcard_pin.get();
}

WaitForNextTokenInteraction* PreSessionView_Qt::get_wait_for_next_token_interaction(
    std::weak_ptr<SettingsManager> settings) {
  if (!m_wait_for_next_token) m_wait_for_next_token = std::make_unique<WaitForNextTokenInteraction_Qt>(settings);
  return m_wait_for_next_token.get();
}

DomainLoginInteraction* PreSessionView_Qt::get_domain_login_interaction(std::weak_ptr<SettingsManager> settings) {
  // Unlike most getters, the existing dialog is rebound here, so the last login is remembered in
  // the settings of the run asking now.
  if (!m_domain_login)
    m_domain_login = std::make_unique<DomainLoginInteraction_Qt>(std::move(settings));
  else
    m_domain_login->bind(std::move(settings));
  return m_domain_login.get();
}

CertFailInteraction* PreSessionView_Qt::get_cert_fail_interaction(bool allow_to_continue, const std::string& message,
                                                                  Security::X509CertInfo certificate,
                                                                  const std::string& host) {
  // The earlier dialog is hidden before it is destroyed, so its window does not linger. Any
  // pointer the flow kept to it is invalid once this returns.
  if (m_cert_fail) {
    dismiss(m_cert_fail.get());
    m_cert_fail.reset();
  }
  m_cert_fail = std::make_unique<CertFailInteraction_Qt>(allow_to_continue, message, std::move(certificate), host);
  return m_cert_fail.get();
}

VmListInteraction* PreSessionView_Qt::get_vm_list_interaction() {
  if (!m_vm_list) m_vm_list = std::make_unique<VMListInteraction_Qt>();
  return m_vm_list.get();
}

DisclaimerInteraction* PreSessionView_Qt::get_disclaimer_interaction(const std::string& text) {
  // Same replacement as the certificate dialog: hide, destroy, then build with this request's
  // text.
  if (m_disclaimer) {
    dismiss(m_disclaimer.get());
    m_disclaimer.reset();
  }
  m_disclaimer = std::make_unique<DisclaimerInteraction_Qt>(text);
  return m_disclaimer.get();
}

EnterPinInteraction* PreSessionView_Qt::get_enter_pin_interaction(std::weak_ptr<SettingsManager> settings) {
  if (!m_enter_pin) m_enter_pin = std::make_unique<EnterPinInteraction_Qt>(settings);
  return m_enter_pin.get();
}

EnterTokenInteraction* PreSessionView_Qt::get_enter_token_interaction() {
  if (!m_enter_token) m_enter_token = std::make_unique<EnterTokenInteraction_Qt>();
  return m_enter_token.get();
}

// No password-change dialog exists in this skin; callers get null.
Interaction* PreSessionView_Qt::get_password_change_interaction() { return nullptr; }

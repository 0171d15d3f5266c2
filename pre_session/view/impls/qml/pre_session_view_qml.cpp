#include "pre_session_view_qml.h"

#include <QCoreApplication>
#include <QLayout>
#include <QMainWindow>

#include "broker_url_interaction_qml.h"
#include "catastrophic_error_interaction.h"
#include "cert_fail_interaction_qt.h"
#include "connection_manager_interaction_qml.h"
#include "disclaimer_interaction_qt.h"
#include "domain_login_interaction_qml.h"
#include "enter_pin_interaction_qt.h"
#include "enter_token_interaction_qt.h"
#include "error_interaction_qml.h"
#include "rsa_passcode_interaction_qt.h"
#include "smartcard_pin_interaction_qt.h"
#include "status_interaction_qml.h"
#include "view_qml.h"
#include "vm_list_interaction_qml.h"
#include "wait_for_next_token_interaction_qt.h"

PreSessionView_Qml::PreSessionView_Qml(View_Qml* view) : m_view(view) {}

PreSessionView_Qml::~PreSessionView_Qml() = default;

void PreSessionView_Qml::update() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void PreSessionView_Qml::dismiss(Interaction* interaction) {
  if (interaction == nullptr) return;
  interaction->hide_interaction();
  if (interaction == m_current_interaction) m_current_interaction = nullptr;
}

void PreSessionView_Qml::show(Interaction* interaction) {
  if (interaction == m_current_interaction) return;
  if (interaction == get_status_interaction() || interaction == m_error.get() ||
      interaction == m_catastrophic_error.get()) {
    interaction->show_interaction();
    return;
  }
  if (interaction == nullptr) return;
  dismiss(m_current_interaction);
  if (auto* page = dynamic_cast<QmlPage*>(interaction)) {
    m_view->status_interaction_qml()->resume();
    page->link(*m_view->status_interaction_qml());
    if (!m_error) get_error_interaction("", ErrorInteraction::kError);
    page->link(*m_error);
    get_error_interaction("", ErrorInteraction::kCatastrophic);
    page->link(*m_catastrophic_error);
    interaction->show_interaction();
    page->showInWindow(m_view->getMainWindow());
  } else {
    interaction->show_interaction();
  }
  m_current_interaction = interaction;
}

StatusInteraction* PreSessionView_Qml::get_status_interaction() { return m_view->get_status_interaction(); }

ErrorInteraction* PreSessionView_Qml::get_error_interaction(const std::string& text, ErrorInteraction::ErrorType kind) {
  if (kind == ErrorInteraction::kCatastrophic) {
    if (!m_catastrophic_error) m_catastrophic_error = std::make_shared<CatastrophicErrorInteraction>(text);
    m_catastrophic_error->setErrorMsg(text);
    return m_catastrophic_error.get();
  }
  if (!m_error) m_error = std::make_shared<ErrorInteraction_Qml>(text);
  m_error->setErrorMsg(text);
  return m_error.get();
}

template <typename Held, typename Made, typename... Args>
Made* PreSessionView_Qml::replace(std::shared_ptr<Held>& handle, Args&&... args) {
  if (handle) dismiss(handle.get());
  handle.reset();
  auto made = std::make_shared<Made>(std::forward<Args>(args)...);
  handle = made;
  return made.get();
}

ConnectionManagerInteraction* PreSessionView_Qml::get_connection_manager_interaction(
    std::weak_ptr<SettingsManager> settings) {
  return replace<ConnectionManagerInteraction_Qml, ConnectionManagerInteraction_Qml>(m_connection_manager,
                                                                                      std::move(settings));
}

BrokerUrlInteraction* PreSessionView_Qml::get_broker_url_interaction(PreSessionController* controller) {
  return replace<BrokerUrlInteraction_Qml, BrokerUrlInteraction_Qml>(m_broker_url, controller);
}

RsaPasscodeInteraction* PreSessionView_Qml::get_rsa_passcode_interaction() {
  return replace<RsaPasscodeInteraction, RSAPasscodeInteraction_Qt>(m_rsa_passcode);
}

Interaction* PreSessionView_Qml::get_smartcard_cert_select_interaction(std::shared_ptr<SCard>) { return nullptr; }

SmartcardPinInteraction* PreSessionView_Qml::get_smartcard_pin_interaction(std::weak_ptr<SettingsManager> settings) {
  return replace<SmartcardPinInteraction, SmartcardPinInteraction_Qt>(m_smartcard_pin, std::move(settings));
}

WaitForNextTokenInteraction* PreSessionView_Qml::get_wait_for_next_token_interaction(
    std::weak_ptr<SettingsManager> settings) {
  return replace<WaitForNextTokenInteraction, WaitForNextTokenInteraction_Qt>(m_wait_for_next_token,
                                                                              std::move(settings));
}

DomainLoginInteraction* PreSessionView_Qml::get_domain_login_interaction(std::weak_ptr<SettingsManager>) {
  return replace<DomainLoginInteraction_Qml, DomainLoginInteraction_Qml>(m_domain_login);
}

CertFailInteraction* PreSessionView_Qml::get_cert_fail_interaction(bool allow_to_continue, const std::string& message,
                                                                   Security::X509CertInfo certificate,
                                                                   const std::string& host) {
  return replace<CertFailInteraction, CertFailInteraction_Qt>(m_cert_fail, allow_to_continue, message,
                                                              std::move(certificate), host);
}

VmListInteraction* PreSessionView_Qml::get_vm_list_interaction() {
  return replace<VmListInteraction, VmListInteraction_Qml>(m_vm_list);
}

DisclaimerInteraction* PreSessionView_Qml::get_disclaimer_interaction(const std::string& text) {
  return replace<DisclaimerInteraction, DisclaimerInteraction_Qt>(m_disclaimer, text);
}

EnterPinInteraction* PreSessionView_Qml::get_enter_pin_interaction(std::weak_ptr<SettingsManager> settings) {
  return replace<EnterPinInteraction, EnterPinInteraction_Qt>(m_enter_pin, std::move(settings));
}

EnterTokenInteraction* PreSessionView_Qml::get_enter_token_interaction() {
  return replace<EnterTokenInteraction, EnterTokenInteraction_Qt>(m_enter_token);
}

void PreSessionView_Qml::setRejected() {
  Interaction* held[] = {m_domain_login.get(), m_connection_manager.get(), m_broker_url.get(),
                         m_error.get(),        m_catastrophic_error.get(), m_rsa_passcode.get(),
                         m_smartcard_pin.get(), m_wait_for_next_token.get(), m_cert_fail.get(),
                         m_vm_list.get(),      m_disclaimer.get(),         m_enter_pin.get(),
                         m_enter_token.get()};
  for (Interaction* interaction : held)
    if (interaction != nullptr) interaction->setRejected();
}

std::shared_ptr<QMainWindow> PreSessionView_Qml::get_main_window() { return m_view->getMainWindow(); }

void PreSessionView_Qml::clear_main_window_layout() {
  QLayout* layout = get_main_window()->layout();
  if (layout == nullptr) return;
  // Only the layout's own records go; the widgets they held stay.
  while (QLayoutItem* item = layout->takeAt(0)) delete item;
}

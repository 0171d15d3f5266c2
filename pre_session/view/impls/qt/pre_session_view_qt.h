// The widget skin's source of the pre-session dialogs, pumped by the run
// loops. Each dialog is made on first request and handed out again after
// that; the certificate-failure and disclaimer dialogs are made anew for every
// request, since their content comes with it.
#pragma once

#include <memory>

#include "pre_session_view.h"

class View_Qt;
class ErrorInteraction_Qt;
class ConnectionManagerInteraction_Qt;
class BrokerUrlInteraction_Qt;
class RSAPasscodeInteraction_Qt;
class SmartcardPinInteraction_Qt;
class WaitForNextTokenInteraction_Qt;
class DomainLoginInteraction_Qt;
class CertFailInteraction_Qt;
class VMListInteraction_Qt;
class DisclaimerInteraction_Qt;
class EnterPinInteraction_Qt;
class EnterTokenInteraction_Qt;

class PreSessionView_Qt : public PreSessionView {
 public:
  explicit PreSessionView_Qt(View_Qt* view);
  ~PreSessionView_Qt() override;

  // Processes the pending Qt events once.
  void update() override;
  // Showing the error dialog hides the status window (and the wait cursor).
  void show(Interaction* interaction) override;
  void dismiss(Interaction* interaction) override;

  StatusInteraction* get_status_interaction() override;
  // Every kind is shown as an error in this skin.
  ErrorInteraction* get_error_interaction(const std::string& text, ErrorInteraction::ErrorType kind) override;
  ConnectionManagerInteraction* get_connection_manager_interaction(
      std::weak_ptr<SettingsManager> settings) override;
  // The dialog is bound to this request's controller (and its settings).
  BrokerUrlInteraction* get_broker_url_interaction(PreSessionController* controller) override;
  RsaPasscodeInteraction* get_rsa_passcode_interaction() override;
  Interaction* get_smartcard_cert_select_interaction(std::shared_ptr<SCard> card) override;
  SmartcardPinInteraction* get_smartcard_pin_interaction(std::weak_ptr<SettingsManager> settings) override;
  WaitForNextTokenInteraction* get_wait_for_next_token_interaction(
      std::weak_ptr<SettingsManager> settings) override;
  DomainLoginInteraction* get_domain_login_interaction(std::weak_ptr<SettingsManager> settings) override;
  CertFailInteraction* get_cert_fail_interaction(bool allow_to_continue, const std::string& message,
                                                 Security::X509CertInfo certificate,
                                                 const std::string& host) override;
  VmListInteraction* get_vm_list_interaction() override;
  DisclaimerInteraction* get_disclaimer_interaction(const std::string& text) override;
  EnterPinInteraction* get_enter_pin_interaction(std::weak_ptr<SettingsManager> settings) override;
  EnterTokenInteraction* get_enter_token_interaction() override;
  Interaction* get_password_change_interaction() override;

 private:
  View_Qt* m_view;
  std::unique_ptr<ErrorInteraction_Qt> m_error;
  std::unique_ptr<ConnectionManagerInteraction_Qt> m_connection_manager;
  std::unique_ptr<BrokerUrlInteraction_Qt> m_broker_url;
  std::unique_ptr<RSAPasscodeInteraction_Qt> m_rsa_passcode;
  std::unique_ptr<SmartcardPinInteraction_Qt> m_smartcard_pin;
  std::unique_ptr<WaitForNextTokenInteraction_Qt> m_wait_for_next_token;
  std::unique_ptr<DomainLoginInteraction_Qt> m_domain_login;
  std::unique_ptr<CertFailInteraction_Qt> m_cert_fail;
  std::unique_ptr<VMListInteraction_Qt> m_vm_list;
  std::unique_ptr<DisclaimerInteraction_Qt> m_disclaimer;
  std::unique_ptr<EnterPinInteraction_Qt> m_enter_pin;
  std::unique_ptr<EnterTokenInteraction_Qt> m_enter_token;
};

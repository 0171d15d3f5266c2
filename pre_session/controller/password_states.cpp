#include "password_states.h"

#include "domain_login_interaction.h"
#include "password_answer.h"
#include "pre_session_machine.h"
#include "pre_session_view.h"
#include "secret_memory.h"
#include "state_messages.h"
#include "status_interaction.h"
#include "zorv_event.h"

namespace {

const int kCategory = 134;
const char kContext[] = "PreSessionController";

}  // namespace

GettingWinLoginCredentials::GettingWinLoginCredentials(my_context ctx) : AuthenticatingBase(ctx) {
  PreSessionMachine& machine = outermost_context();
  EvSendLogin login;
  login.username = machine.get_username();
  login.password = machine.get_password();
  login.domain = machine.get_domain();
  if (!login.username.empty() && !login.password.empty() && !login.domain.empty()) {
    post_event(login);  // all three known: no dialog
    return;
  }
  // AuthWindowsPassword has filled the dialog in on entry. The keyboard goes
  // to the first empty field on every showing, not where it was left the
  // last time the dialog was up (in this run or an earlier one).
  DomainLoginInteraction* dialog = context<AuthWindowsPassword>().getDomainLoginInteraction();
  dialog->set_widget_focus();
  if (!goes_on(*this, run_loop.run(*dialog))) return;
  // As they stand: empty values are sent too.
  login.username = dialog->username();
  login.password = dialog->password();
  login.domain = dialog->domain();
  post_event(login);
}

GettingWinLoginCredentials::~GettingWinLoginCredentials() {}

SendingLogin::SendingLogin(my_context ctx) : AuthenticatingBase(ctx) {
  mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "Sending login...");
  std::string password;
  if (const auto* login = dynamic_cast<const EvSendLogin*>(triggering_event())) {
    m_username = login->username;
    password = login->password;
    m_domain = login->domain;
  }
  context<Authenticating>().get_connection_broker_client()->send_password_authentication(
      m_username, password, m_domain, guarded(m_alive, this, &SendingLogin::authentication_handler));
  secret_memory::wipe(password);
  StatusInteraction* status = outermost_context().get_pre_session_view().get_status_interaction();
  status->set_status_text(Interaction::translate("Authenticating"), kContext);
  goes_on(*this, run_loop.run(*status));
}

SendingLogin::~SendingLogin() {}

void SendingLogin::ask_again() {
  outermost_context().setPassword(std::string());
  post_event(EvInvalidCredentials());
}

void SendingLogin::authentication_handler(ConnectionBrokerClient::Result result,
                                          ConnectionBrokerClient::AuthResult auth) {
  mZORV_EVENT_LOG_MESSAGE(kCategory, 3, 0, "Got auth answer: %d", static_cast<int>(auth.value));
  run_loop.stop();
  PreSessionMachine& machine = outermost_context();
  PreSessionView& view = machine.get_pre_session_view();
  if (result.is_error) {
    display_error(result, ErrorInteraction::kError);
    ask_again();
    return;
  }
  const PasswordAnswer answer = judge_password_answer(auth.value);
  switch (answer) {
    case PasswordAnswer::kExpired:
      password_expired(*this);
      return;
    case PasswordAnswer::kRejected:
      show_message(view, Interaction::translate("Failed to authenticate successfully."), ErrorInteraction::kError);
      ask_again();
      return;
    case PasswordAnswer::kAskedAgain:
      // Asked for a password again, perhaps for other domains: the one sent
      // was not taken, and the hub shows the dialog anew.
      machine.setPassword(std::string());
      post_event(EvNextAuthStep(auth));
      return;
    case PasswordAnswer::kAuthenticated:
    case PasswordAnswer::kNextStep:
      break;
  }
  // The broker took the login: keep who logged in (also for the saved
  // connection), never the password.
  machine.setUserName(m_username);
  machine.setDomain(m_domain);
  if (answer == PasswordAnswer::kAuthenticated) {
    post_event(EvAuthenticated());
  } else {
    post_event(EvNextAuthStep(auth));  // disclaimer, SecurID, ...: the hub decides
  }
}

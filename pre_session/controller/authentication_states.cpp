/*
 * Runs the broker authentication steps of the pre-session machine. GettingAuthMethod gets the next
 * step, either from the event that entered it or by asking the broker client, and turns it into an
 * event per step. ShowDisclaimer shows the disclaimer text and posts EvNext when accepted;
 * SendingDisclaimer sends the acceptance and passes the broker's answer on as EvNextAuthStep,
 * which GettingAuthMethod dispatches without asking again. SendingSmartcardCert confirms the
 * certificate and checks the answer, and AuthWindowsPassword fills the domain login dialog. Each
 * sending state blocks in run_loop.run until its guarded handler calls run_loop.stop; a broker
 * error shows a catastrophic error and posts EvCancel.
 */
#include "authentication_states.h"

#include "domain_login_interaction.h"
#include "pervasive_session_data.h"
#include "endpoint_states.h"
#include "password_states.h"
#include "pre_session_machine.h"
#include "pre_session_view.h"
#include "securid_states.h"
#include "state_messages.h"
#include "status_interaction.h"
#include "zorv_event.h"

namespace {

const int kCategory = 134;
const char kContext[] = "PreSessionController";

}  // namespace

// ---------------------------------------------------------------- GettingAuthMethod

GettingAuthMethod::GettingAuthMethod(my_context ctx) : AuthenticatingBase(ctx) {
  mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "Entered GettingAuthMethod");
  // The triggering event decides whether a step is already known, so the broker is only asked when
  // none came with it.
  const boost::statechart::event_base* trigger = triggering_event();
  if (dynamic_cast<const EvAuthenticated*>(trigger)) {
    // A step before this one has succeeded: on to the desktops, no request.
    mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "AuthMethod triggered by a EvAuthenticated");
    post_event(EvAuthenticated());
    return;
  }
  if (const auto* connected = dynamic_cast<const EvConnected*>(trigger)) {
    // A fresh connection already carries the broker's first answer, so it is dispatched as it is.
    dispatch(connected->auth_result);
  } else if (const auto* step = dynamic_cast<const EvNextAuthStep*>(trigger)) {
    dispatch(step->auth);
  } else {
    // No step came with the trigger, so the loop below must ask the broker at least once.
    m_query_pending = true;
  }
  // An answer that names no step asks again; asking from here rather than
  // from inside the completion keeps the stack flat however often it comes.
  while (m_query_pending) {
    m_query_pending = false;
    query();
  }
}

GettingAuthMethod::~GettingAuthMethod() {}

// Sets the status text, sends the request and blocks on the status until the handler stops the
// loop; if goes_on says the state is not to go on, the pending flag is cleared so the
// constructor's loop ends.
void GettingAuthMethod::query() {
  PreSessionView& view = outermost_context().get_pre_session_view();
  StatusInteraction* status = view.get_status_interaction();
  status->set_status_text(Interaction::translate("Checking Authentication"), kContext);

  context<Authenticating>().get_connection_broker_client()->get_authentication_configuration(
      guarded(m_alive, this, &GettingAuthMethod::authentication_handler));
  if (!goes_on(*this, run_loop.run(*status))) m_query_pending = false;
}

void GettingAuthMethod::authentication_handler(ConnectionBrokerClient::Result result,
                                               ConnectionBrokerClient::AuthResult auth) {
  // Stopping first lets the run in query (or a sending state's constructor) return once this
  // handler is done.
  run_loop.stop();
  if (!result.is_error) {
    dispatch(auth);
  } else {
    display_error(result, ErrorInteraction::kCatastrophic);
    post_event(EvCancel());
  }
}

// Turns one answer into the event for its step; an unspecified value posts nothing and only sets
// the flag, so the constructor's loop asks again. For example, an unspecified answer inside query
// sets the flag, query returns, and the loop calls query a second time.
void GettingAuthMethod::dispatch(ConnectionBrokerClient::AuthResult auth) {
  typedef ConnectionBrokerClient::AuthResult AuthResult;
  switch (auth.value) {
    case AuthResult::Value_Unspecified:
      m_query_pending = true;
      break;
    case AuthResult::Value_Authenticated:
      mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "AUTHENTICATED!!");
      post_event(EvAuthenticated());
      break;
    case AuthResult::Value_WindowsPassword:
      mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "Windows password - as expected.");
      post_event(windows_password_asked(auth));
      break;
    case AuthResult::Value_SecurID: {
      mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "SecureID");
      // The SecurID step gets the broker's Windows domains to offer.
      EvSecurID event;
      event.domains = auth.windows_domains;
      post_event(event);
      break;
    }
    case AuthResult::Value_Disclaimer: {
      mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "Disclaimer - as expected.");
      EvDisclaimer event;
      event.disclaimer = auth.disclaimer_text;
      post_event(event);
      break;
    }
    case AuthResult::Value_ConfirmCert:
      mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "ConfirmCert");
      post_event(EvConfirmCert());
      break;
    case AuthResult::Value_WindowsPasswordExpired:
      password_expired(*this);
      break;
    default:
      refuse_unsupported_step(*this, auth.value);
      break;
  }
}

// ---------------------------------------------------------------- ShowDisclaimer

ShowDisclaimer::ShowDisclaimer(my_context ctx) : AuthenticatingBase(ctx) {
  std::string text;
  // Any other trigger leaves the text empty and an empty disclaimer is shown.
  if (const auto* disclaimer = dynamic_cast<const EvDisclaimer*>(triggering_event())) {
    text = disclaimer->disclaimer;
  }
  PreSessionView& view = outermost_context().get_pre_session_view();
  DisclaimerInteraction* interaction = view.get_disclaimer_interaction(text);
  // The security indicator is set on the interaction before it runs, so the user sees it while
  // deciding.
  context<PreSessionState>().update_security_indicator(*interaction);
  // Refused: the broker hears nothing.
  if (goes_on(*this, run_loop.run(*interaction))) post_event(EvNext());
}

ShowDisclaimer::~ShowDisclaimer() {}

// ---------------------------------------------------------------- SendingDisclaimer

SendingDisclaimer::SendingDisclaimer(my_context ctx) : AuthenticatingBase(ctx) {
  // Sends an acceptance (true) and waits on the status interaction for the broker's answer.
  context<Authenticating>().get_connection_broker_client()->send_accept_disclaimer(
      true, guarded(m_alive, this, &SendingDisclaimer::authentication_handler));
  // The status keeps the text it last had.
  goes_on(*this, run_loop.run(*outermost_context().get_pre_session_view().get_status_interaction()));
}

SendingDisclaimer::~SendingDisclaimer() {}

void SendingDisclaimer::authentication_handler(ConnectionBrokerClient::Result result,
                                               ConnectionBrokerClient::AuthResult auth) {
  mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "Auth handler got an answer: %d", static_cast<int>(auth.value));
  run_loop.stop();
  if (!result.is_error) {
    // The answer names the next step (or, with no step, the hub asks); asking
    // afresh instead would start a Brivane login over from its first screen.
    post_event(EvNextAuthStep(auth));
  } else {
    display_error(result, ErrorInteraction::kCatastrophic);
    post_event(EvCancel());
  }
}

// ---------------------------------------------------------------- SendingSmartcardCert

SendingSmartcardCert::SendingSmartcardCert(my_context ctx) : AuthenticatingBase(ctx) {
  // Confirms the certificate (true); the status is marked unfinished before its run, so a finished
  // status seen in the handler comes from this run alone.
  context<Authenticating>().get_connection_broker_client()->send_certificate_confirmation(
      true, guarded(m_alive, this, &SendingSmartcardCert::authentication_handler));
  PreSessionView& view = outermost_context().get_pre_session_view();
  StatusInteraction* status = view.get_status_interaction();
  status->setFinished(false);
  goes_on(*this, run_loop.run(*status));
  view.dismiss(status);
}

SendingSmartcardCert::~SendingSmartcardCert() {}

void SendingSmartcardCert::authentication_handler(ConnectionBrokerClient::Result result,
                                                  ConnectionBrokerClient::AuthResult auth) {
  run_loop.stop();
  PreSessionMachine& machine = outermost_context();
  StatusInteraction* status = machine.get_pre_session_view().get_status_interaction();
  if (!result.is_error && auth.value == ConnectionBrokerClient::AuthResult::Value_Authenticated) {
    // The broker accepted, but a status finished as rejected means the user cancelled while
    // waiting, so the session is cancelled anyway.
    if (status->isFinished() && status->result_interaction() == Interaction::kRejected) {
      post_event(EvCancel());
      return;
    }
    if (auth.stop_scard_monitoring) {
      mZORV_EVENT_LOG_MESSAGE(kCategory, 3, 0, "STOP monitoring smartcard for in session removal");
      // Resetting the monitor ends the watch for removal of the smartcard in the session.
      machine.get_session_data().smartcard_monitor.reset();
    } else {
      mZORV_EVENT_LOG_MESSAGE(kCategory, 3, 0, "continue monitoring smartcard for in-session removal");
    }
    post_event(EvAuthenticated());
    return;
  }
  // Any error, and any answer other than authenticated, ends with this message and a cancel.
  show_message(machine.get_pre_session_view(), Interaction::translate("Failed to authenticate successfully."),
               ErrorInteraction::kError);
  post_event(EvCancel());
}

// ---------------------------------------------------------------- AuthWindowsPassword

AuthWindowsPassword::AuthWindowsPassword(my_context ctx) : AuthenticatingBase(ctx) {
  PreSessionMachine& machine = outermost_context();
  // The domain login interaction is built with the machine's settings manager so that recent login
  // details can be loaded below.
  m_domain_login = machine.get_pre_session_view().get_domain_login_interaction(machine.settingsManager());
  if (const auto* asked = dynamic_cast<const EvWindowsPassword*>(triggering_event())) {
    // Domains come only from an EvWindowsPassword trigger; any other trigger leaves the list
    // empty.
    m_domains = asked->domains;
  }
  context<PreSessionState>().update_security_indicator(*m_domain_login);
  m_domain_login->set_username(machine.get_username());
  // The domain list is set, with index 0 chosen, before the machine's own domain is selected, so a
  // known domain overrides that first choice.
  m_domain_login->set_domains(m_domains, 0);
  if (!machine.get_domain().empty()) m_domain_login->select_domain(machine.get_domain());
  m_domain_login->load_recent_login_details();
}

AuthWindowsPassword::~AuthWindowsPassword() {}

// ---------------------------------------------------------------- AuthSecurID

AuthSecurID::AuthSecurID(my_context ctx) : PreSessionBase(ctx) {}

AuthSecurID::~AuthSecurID() {}

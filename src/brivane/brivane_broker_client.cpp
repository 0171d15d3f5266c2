/*
 * Drives a broker session over an HTTPS XML transport for its caller. connect_to_broker starts the
 * connection; once it succeeds, the transport is wrapped in an HttpsXmlClientKeepAlive whose
 * worker sends a hello every few seconds, and that wrapper becomes the transport for every later
 * request. Each send_ method builds its XML with the request builders, posts it and binds its
 * completion with while_alive; the completion sorts the reply with check_result, reads it with
 * brivane_replies and calls the caller's handler. update pumps the current transport and any
 * wrapper still draining. m_keepalive_mutex guards the transport swap and the locale the
 * keep-alive worker reads.
 */
#include "brivane_broker_client.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "brivane_requests.h"
#include "https_xml_client.h"
#include "secret_memory.h"
#include "timezone.h"
#include "zorv_event.h"

namespace {

using secret_memory::wipe;

// Every log message in this file goes under this one category.
const int kCategory = 134;
// The period between keep-alive hellos: 5,000,000 microseconds, which is five seconds.
const int kKeepAliveMicroseconds = 5000000;

// Method signatures that log_entry writes on entry and that messages put first, so the log names
// the method that wrote them.
const char kSigDefaultCtor[] = "BrivaneBrokerClient::BrivaneBrokerClient()";
const char kSigTransportCtor[] =
    "BrivaneBrokerClient::BrivaneBrokerClient(boost::shared_ptr<IHttpsXmlClient>)";
const char kSigDtor[] = "virtual BrivaneBrokerClient::~BrivaneBrokerClient()";
const char kSigConnect[] =
    "virtual bool BrivaneBrokerClient::connect_to_broker(std::string, std::string, std::string, "
    "std::string, std::string, Security::Modes, BrokerConnectedHandler, bool)";
const char kSigHandleConnect[] =
    "void BrivaneBrokerClient::handle_connect_to_broker(IHttpsXmlClient::Result, "
    "BrokerConnectedHandler)";
const char kSigDisconnect[] = "virtual void BrivaneBrokerClient::disconnect_from_broker()";
const char kSigHandleHello[] =
    "void BrivaneBrokerClient::handle_send_hello(IHttpsXmlClient::PostResult, "
    "SendHelloResponseHandler, std::string)";
const char kSigGetConfiguration[] =
    "virtual void BrivaneBrokerClient::get_authentication_configuration(AuthenticationHandler)";
const char kSigHandleConfiguration[] =
    "void BrivaneBrokerClient::handle_get_configuration(IHttpsXmlClient::PostResult, "
    "AuthenticationHandler)";
const char kSigLogout[] = "virtual void BrivaneBrokerClient::send_do_logout(LogoutHandler)";
const char kSigHandleLogout[] =
    "void BrivaneBrokerClient::handle_do_logout(IHttpsXmlClient::PostResult, LogoutHandler)";
const char kSigPassword[] =
    "virtual void BrivaneBrokerClient::send_password_authentication(std::string, std::string, "
    "std::string, AuthenticationHandler)";
const char kSigSecurId[] =
    "virtual void BrivaneBrokerClient::send_securid_authentication(std::string, std::string, "
    "AuthenticationHandler)";
const char kSigTokenCode[] =
    "virtual void BrivaneBrokerClient::send_securid_token_code(std::string, "
    "AuthenticationHandler)";
const char kSigPinChange[] =
    "virtual void BrivaneBrokerClient::send_securid_pinchange(std::string, std::string, "
    "AuthenticationHandler)";
const char kSigWait[] = "virtual void BrivaneBrokerClient::send_securid_wait(AuthenticationHandler)";
const char kSigDisclaimer[] =
    "virtual void BrivaneBrokerClient::send_accept_disclaimer(bool, AuthenticationHandler)";
const char kSigNewPassword[] =
    "virtual void BrivaneBrokerClient::send_new_password(std::string, std::string, std::string, "
    "AuthenticationHandler)";
const char kSigCertConfirm[] =
    "virtual void BrivaneBrokerClient::send_certificate_confirmation(bool, "
    "AuthenticationHandler)";
const char kSigSubmit[] =
    "void BrivaneBrokerClient::handle_submit_authentication(IHttpsXmlClient::PostResult, "
    "AuthenticationHandler)";
const char kSigScreen[] =
    "void BrivaneBrokerClient::handle_authentication_screen(rapidxml::xml_node<> *, "
    "AuthenticationHandler, bool)";
const char kSigTunnel[] =
    "void BrivaneBrokerClient::send_get_tunnel_connection_request(DesktopsListHandler)";
const char kSigHandleTunnel[] =
    "void BrivaneBrokerClient::handle_tunnel_connection(IHttpsXmlClient::PostResult, "
    "DesktopsListHandler)";
const char kSigDesktops[] =
    "void BrivaneBrokerClient::send_get_desktop_list_request_internal(DesktopsListHandler)";
const char kSigHandleDesktops[] =
    "void BrivaneBrokerClient::handle_get_desktop_list(IHttpsXmlClient::PostResult, "
    "DesktopsListHandler)";
const char kSigConnectDesktop[] =
    "virtual void BrivaneBrokerClient::send_connect_to_desktop(std::string, "
    "DesktopConnectHandler)";
const char kSigHandleConnectDesktop[] =
    "void BrivaneBrokerClient::handle_connect_to_desktop(IHttpsXmlClient::PostResult, "
    "DesktopConnectHandler)";

// Marks entry into a method in the log; callers pass one of the signatures above.
void log_entry(const char* signature) {
  mZORV_EVENT_LOG_MESSAGE(kCategory, 4, 0, "ENTRY: %s", signature);
}

// Screen parameters whose values are secrets should a broker ever send one
// back; their values never reach the log.
bool is_secret_param(const std::string& name) {
  // A lower-cased copy makes the match ignore case, so "NewPassword" becomes "newpassword" and its
  // value is hidden.
  std::string lower(name);
  // The cast to unsigned char keeps std::tolower defined for bytes above 127.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // "pin" counts only as a prefix: "PinCode" is hidden and "spinner" is not, while "token"
  // anywhere, as in "user-token", hides the value.
  return lower.find("password") != std::string::npos ||
         lower.find("passcode") != std::string::npos ||
         lower.find("token") != std::string::npos || lower.find("pin") == 0;
}

}  // namespace

BrivaneBrokerClient::BrivaneBrokerClient() : ConnectionBrokerClient() { log_entry(kSigDefaultCtor); }

BrivaneBrokerClient::BrivaneBrokerClient(std::shared_ptr<IHttpsXmlClient> transport)
    : ConnectionBrokerClient(std::move(transport)) {
  log_entry(kSigTransportCtor);
}

BrivaneBrokerClient::~BrivaneBrokerClient() {
  log_entry(kSigDtor);
  // m_keepalive is set in handle_connect_to_broker, so a client that never connected skips all of
  // this.
  if (m_keepalive) {
    // The keep-alive call refers to this client: none runs from here on.
    m_keepalive->set_keepalive_parameters(boost::posix_time::not_a_date_time, nullptr);
    // After disconnect_from_broker the current transport is a plain client and the wrapper has
    // already been told to drain, so only a session still open is closed here.
    if (current_transport() == m_keepalive) {
      // Never disconnected: close the session after what is queued.
      m_keepalive->disconnect();
      m_keepalive->finish_queued_calls_then_stop();
    }
    m_keepalive.reset();  // gives the queued calls a bounded time, then ends its worker
  }
}

// Goes through whichever transport is current at the time of the call: the keep-alive wrapper
// while connected, or a fresh unconnected client after a disconnect.
void BrivaneBrokerClient::post(const std::string& xml,
                               const IHttpsXmlClient::HttpPostHandler& completion) {
  current_transport()->http_post(xml, completion);
}

// The request builders apply this to user-supplied text before it goes into the XML.
std::string BrivaneBrokerClient::escape(const std::string& text) const { return html_encode(text); }

// Takes the XML by value so that this copy, which holds the credentials, can be wiped once
// http_post has returned; every reply goes to handle_submit_authentication.
void BrivaneBrokerClient::post_secret(std::string xml, const AuthenticationHandler& handler) {
  post(xml, while_alive(&BrivaneBrokerClient::handle_submit_authentication, handler));
  wipe(xml);
}

// The client outlives every run of this call: it clears the wrapper's
// keep-alive function, which waits for a run under way, before it lets go of
// the wrapper. So the worker never holds the client, and never ends up
// releasing it (and with it the wrapper, which waits for the worker).
void BrivaneBrokerClient::keepalive_call(BrivaneBrokerClient* client,
                                         const HttpsXmlClientKeepAlive* wrapper) {
  // The mutex is recursive because send_hello locks it again on this thread. Holding it also stops
  // disconnect_from_broker and handle_connect_to_broker from swapping the transport between the
  // check below and the send.
  std::lock_guard<std::recursive_mutex> lock(client->m_keepalive_mutex);
  // A wrapper that is no longer the transport sends nothing: after a
  // disconnect the current transport is an unconnected client of the
  // pre-session thread.
  if (client->current_transport().get() != wrapper) return;
  // A client whose last owner has let go is being destroyed (its destructor
  // waits for this call): it sends nothing. The request binds its completion
  // to the client's owners, which fails once they are gone; nothing has been
  // posted then.
  if (client->weak_from_this().expired()) return;
  try {
    // An empty handler marks the hello as a keep-alive, so handle_send_hello tells nobody.
    client->send_hello(SendHelloResponseHandler());
  } catch (const std::bad_weak_ptr&) {
  }
}

void BrivaneBrokerClient::update() {
  // Keep the client alive while its completions run, whatever they let go of.
  std::shared_ptr<ConnectionBrokerClient> keep = weak_from_this().lock();
  // The local copies keep the transport and the draining wrapper alive through the calls below,
  // even if a completion disconnects or reconnects and so replaces them.
  std::shared_ptr<IHttpsXmlClient> transport = current_transport();
  std::shared_ptr<HttpsXmlClientKeepAlive> draining = m_keepalive;
  transport->update(false);
  // A disconnected wrapper still delivers the replies of the calls queued
  // before the disconnect (the logout's, typically).
  if (draining && draining != transport) draining->update(false);
}

bool BrivaneBrokerClient::connect_to_broker(std::string broker_address, std::string product_name,
                                            std::string product_version, std::string platform,
                                            std::string locale, Security::Modes mode,
                                            BrokerConnectedHandler handler, bool use_smartcard) {
  (void)use_smartcard;
  log_entry(kSigConnect);
  {
    // Stored under the mutex because the keep-alive worker reads m_locale in send_hello.
    std::lock_guard<std::recursive_mutex> lock(m_keepalive_mutex);
    m_product_name = std::move(product_name);
    m_product_version = std::move(product_version);
    m_platform = std::move(platform);
    m_locale = std::move(locale);
  }
  // The connect gets no time limit, and the port is passed as the string "443".
  const boost::posix_time::time_duration no_timeout(boost::posix_time::not_a_date_time);
  current_transport()->connect(broker_address, mode,
                               while_alive(&BrivaneBrokerClient::handle_connect_to_broker, handler),
                               no_timeout, "443");
  // Always true: success or failure reaches the caller only through the handler, from
  // handle_connect_to_broker.
  return true;
}

void BrivaneBrokerClient::handle_connect_to_broker(IHttpsXmlClient::Result result,
                                                   BrokerConnectedHandler handler) {
  log_entry(kSigHandleConnect);
  // Every branch calls the handler once when it is set, so a caller waiting on a connect always
  // hears back.
  switch (result.value) {
    case IHttpsXmlClient::Result::kConnected: {
      std::shared_ptr<HttpsXmlClientKeepAlive> earlier;
      std::shared_ptr<HttpsXmlClientKeepAlive> wrapper;
      bool already_wrapped = false;
      {
        std::lock_guard<std::recursive_mutex> lock(m_keepalive_mutex);
        // Connected again without a disconnect: the wrapper already carries
        // the connection, and wrapping it twice would stop it under itself.
        already_wrapped = m_keepalive && current_transport() == m_keepalive;
        if (!already_wrapped) {
          // On a reconnect after disconnect_from_broker, the transport is the plain client that
          // the disconnect installed, while m_keepalive still holds the old draining wrapper. The
          // new wrapper wraps the plain client, and the old wrapper moves into earlier to be
          // stopped.
          wrapper = std::make_shared<HttpsXmlClientKeepAlive>(current_transport());
          earlier = std::move(m_keepalive);
          m_keepalive = wrapper;
          // m_keepalive and the transport change together under the lock, so keepalive_call, which
          // compares the transport with its wrapper, never sees one changed without the other.
          replace_transport(wrapper);
        }
      }
      if (already_wrapped) {
        if (handler) handler(Result(), CertResult(result.verified));
        return;
      }
      // Outside the lock: the earlier wrapper's keep-alive call may be waiting for it.
      if (earlier) {
        // Clearing its keep-alive first means its worker starts no further hello; after that it
        // sends what is queued and stops.
        earlier->set_keepalive_parameters(boost::posix_time::not_a_date_time, nullptr);
        earlier->finish_queued_calls_then_stop();
      }
      earlier.reset();
      // Raw pointers are used so the worker never owns the client, which is the rule
      // keepalive_call depends on.
      BrivaneBrokerClient* client = this;
      const HttpsXmlClientKeepAlive* raw = wrapper.get();
      // The keep-alive starts only after the wrapper has become the transport, so the first hello
      // passes the identity check in keepalive_call.
      wrapper->set_keepalive_parameters(boost::posix_time::microseconds(kKeepAliveMicroseconds),
                                        [client, raw] { keepalive_call(client, raw); });
      if (handler) handler(Result(), CertResult(result.verified));
      return;
    }
    case IHttpsXmlClient::Result::kError:
      // The transport's own step and message reach the caller unchanged.
      mZORV_EVENT_LOG_MESSAGE(kCategory, 3, 0, "%s: Couldn't connect to the broker:%s",
                              kSigHandleConnect, result.err_msg.c_str());
      if (handler) {
        handler(Result(true, false, result.typ_msg, result.err_msg), CertResult(result.verified));
      }
      return;
    case IHttpsXmlClient::Result::kCertificateProblem:
      mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "%s: Invalid certificate error: %s, %s continue",
                              kSigHandleConnect, result.err_msg.c_str(),
                              result.overridable ? "can" : "cannot");
      // No error in the Result: the caller reads the certificate details, and whether the problem
      // may be overridden, from the CertResult, along with the smartcard names and status this
      // client keeps.
      if (handler) {
        handler(Result(), CertResult(result.cert_info, result.err_msg, result.host,
                                     result.overridable, m_scard_cert_names,
                                     m_scard_cert_status));
      }
      return;
    default: {
      // Aborted, timed out or unknown: an error, so that the caller never
      // waits for an answer that will not come.
      const std::string step = result.typ_msg.empty() ? "connecting to the broker" : result.typ_msg;
      const std::string reason = connect_failure_reason(result.value, result.err_msg);
      mZORV_EVENT_LOG_MESSAGE(kCategory, 3, 0, "%s: Couldn't connect to the broker:%s",
                              kSigHandleConnect, reason.c_str());
      if (handler) handler(Result(true, false, step, reason), CertResult(result.verified));
      return;
    }
  }
}

void BrivaneBrokerClient::disconnect_from_broker() {
  log_entry(kSigDisconnect);
  std::shared_ptr<IHttpsXmlClient> old;
  {
    // The disconnect and the swap happen under the lock, so a keep-alive call either sends before
    // the swap or finds the fresh client and sends nothing.
    std::lock_guard<std::recursive_mutex> lock(m_keepalive_mutex);
    old = current_transport();
    old->disconnect();
    // m_keepalive still points at the old wrapper, so update keeps pumping it for the queued
    // replies, and the destructor sees that it is no longer the transport.
    replace_transport(std::make_shared<HttpsXmlClient>());
  }
  // The logout and whatever else was queued still go out; then the worker ends.
  if (m_keepalive && old == m_keepalive) m_keepalive->finish_queued_calls_then_stop();
}

std::string BrivaneBrokerClient::name() const { return "Brivane"; }

// Logs why a reply failed, then lets brivane_replies::check sort it into ok, partial or error;
// only the error case reaches report, and only once.
BrivaneBrokerClient::CheckResult BrivaneBrokerClient::check_result(IHttpsXmlClient::PostResult reply,
                                                                  const ReportHandler& report) {
  if (reply.abandoned) {
    // This client closed the connection itself (the logout before a
    // disconnect, typically): the server failed nothing.
    mZORV_EVENT_LOG_MESSAGE(kCategory, 4, 0, "Making connection server request: not waited for (%s)",
                            reply.detail.c_str());
  } else if (reply.error) {
    // The caller gets the one general reason; the log says which step of the
    // exchange failed and why (a status, a cut reply, a time-out...).
    mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0,
                            "Making connection server request: https request error: %s: %s",
                            reply.context.c_str(), reply.detail.c_str());
  }
  // check fills failure only when it returns kReplyError.
  Result failure;
  const CheckResult sorted = brivane_replies::check(reply, failure);
  // An empty report, as when the caller passed no handler, leaves the failure only in the log.
  if (sorted == kReplyError && report) report(failure);
  return sorted;
}

void BrivaneBrokerClient::send_hello(SendHelloResponseHandler handler) {
  std::string locale;
  std::string xml;
  IHttpsXmlClient::HttpPostHandler done;
  // The lock is held through the post, so reading the locale and sending the hello cannot
  // interleave with connect_to_broker storing a new locale or with a transport swap.
  std::lock_guard<std::recursive_mutex> lock(m_keepalive_mutex);
  locale = m_locale;
  mZORV_EVENT_LOG_MESSAGE(kCategory, 3, 0, "%s -> %s", locale.c_str(), locale.c_str());
  xml = brivane::set_locale_request(locale, [this](const std::string& t) { return escape(t); });
  // The locale travels to the completion, which reports it in HelloResult whatever the broker
  // answers.
  done = while_alive(&BrivaneBrokerClient::handle_send_hello, handler, locale);
  post(xml, done);
}

void BrivaneBrokerClient::handle_send_hello(IHttpsXmlClient::PostResult reply,
                                            SendHelloResponseHandler handler, std::string locale) {
  log_entry(kSigHandleHello);
  if (!handler) return;  // a keep-alive call: nobody is told
  const CheckResult sorted = check_result(reply, [&handler, &locale](Result r) {
    handler(r, HelloResult(locale), AuthResult());
  });
  if (sorted == kReplyError) return;
  handler(Result(), HelloResult(locale), AuthResult());
}

void BrivaneBrokerClient::get_authentication_configuration(AuthenticationHandler handler) {
  log_entry(kSigGetConfiguration);
  // The reply is read as an authentication screen, which tells the caller the first step of
  // logging in.
  const std::string xml = brivane::get_configuration_request();
  post(xml, while_alive(&BrivaneBrokerClient::handle_get_configuration, handler));
}

void BrivaneBrokerClient::handle_get_configuration(IHttpsXmlClient::PostResult reply,
                                                   AuthenticationHandler handler) {
  log_entry(kSigHandleConfiguration);
  ReportHandler report;
  // The report stays empty when there is no handler, so check_result then only logs.
  if (handler) report = [&handler](Result r) { handler(r, AuthResult()); };
  if (check_result(reply, report) == kReplyError) return;
  // cr_to_crlf is the line-end converter applied to a disclaimer screen's text.
  report_authentication(brivane_replies::configuration(reply, [this](const std::string& t) { return cr_to_crlf(t); }),
                        handler);
}

void BrivaneBrokerClient::send_do_logout(LogoutHandler handler) {
  log_entry(kSigLogout);
  const std::string xml = brivane::do_logout_request();
  post(xml, while_alive(&BrivaneBrokerClient::handle_do_logout, handler));
}

void BrivaneBrokerClient::handle_do_logout(IHttpsXmlClient::PostResult reply,
                                           LogoutHandler handler) {
  log_entry(kSigHandleLogout);
  // A LogoutHandler takes just a Result, so it serves as the report itself.
  if (check_result(reply, handler) == kReplyError) return;
  if (handler) handler(Result());
}

// ---- authentication requests ------------------------------------------------

void BrivaneBrokerClient::send_password_authentication(std::string user_name,
                                                       std::string password, std::string domain,
                                                       AuthenticationHandler handler) {
  log_entry(kSigPassword);
  // The password goes into the XML escaped. This function's copy is wiped after posting, and the
  // XML copy is wiped inside post_secret.
  post_secret(brivane::password_authentication_request(user_name, password, domain,
                                                       [this](const std::string& t) { return escape(t); }),
              handler);
  wipe(password);
}

void BrivaneBrokerClient::send_securid_authentication(std::string user_name, std::string passcode,
                                                      AuthenticationHandler handler) {
  log_entry(kSigSecurId);
  post_secret(brivane::securid_authentication_request(user_name, passcode,
                                                      [this](const std::string& t) { return escape(t); }),
              handler);
  wipe(passcode);
}

void BrivaneBrokerClient::send_securid_token_code(std::string token_code,
                                                  AuthenticationHandler handler) {
  log_entry(kSigTokenCode);
  post_secret(
      brivane::securid_token_code_request(token_code, [this](const std::string& t) { return escape(t); }),
      handler);
  wipe(token_code);
}

void BrivaneBrokerClient::send_securid_pinchange(std::string pin, std::string pin_again,
                                                 AuthenticationHandler handler) {
  log_entry(kSigPinChange);
  post_secret(
      brivane::securid_pinchange_request(pin, pin_again, [this](const std::string& t) { return escape(t); }),
      handler);
  wipe(pin);
  wipe(pin_again);
}

// This request holds no secret, so it uses a plain post; the reply still goes through
// handle_submit_authentication like every other step.
void BrivaneBrokerClient::send_securid_wait(AuthenticationHandler handler) {
  log_entry(kSigWait);
  const std::string xml = brivane::securid_wait_request();
  post(xml, while_alive(&BrivaneBrokerClient::handle_submit_authentication, handler));
}

void BrivaneBrokerClient::send_accept_disclaimer(bool accepted, AuthenticationHandler handler) {
  log_entry(kSigDisclaimer);
  // Both accepting and declining are sent to the broker, and its reply decides the next step.
  const std::string xml = brivane::accept_disclaimer_request(accepted);
  post(xml, while_alive(&BrivaneBrokerClient::handle_submit_authentication, handler));
}

void BrivaneBrokerClient::send_new_password(std::string old_password, std::string new_password,
                                            std::string new_password_again,
                                            AuthenticationHandler handler) {
  log_entry(kSigNewPassword);
  post_secret(brivane::new_password_request(old_password, new_password, new_password_again,
                                            [this](const std::string& t) { return escape(t); }),
              handler);
  wipe(old_password);
  wipe(new_password);
  wipe(new_password_again);
}

void BrivaneBrokerClient::send_certificate_confirmation(bool accepted,
                                                        AuthenticationHandler handler) {
  log_entry(kSigCertConfirm);
  const std::string xml = brivane::certificate_confirmation_request(accepted);
  post(xml, while_alive(&BrivaneBrokerClient::handle_submit_authentication, handler));
}

// ---- authentication replies -------------------------------------------------

void BrivaneBrokerClient::handle_submit_authentication(IHttpsXmlClient::PostResult reply,
                                                       AuthenticationHandler handler) {
  log_entry(kSigSubmit);
  ReportHandler report;
  if (handler) report = [&handler](Result r) { handler(r, AuthResult()); };
  const CheckResult sorted = check_result(reply, report);
  if (sorted == kReplyError) return;
  // kReplyOk means the login is complete and the reading below holds one Authenticated outcome;
  // kReplyPartial means the broker asks for another screen.
  if (sorted == kReplyOk) {
    mZORV_EVENT_LOG_MESSAGE(kCategory, 3, 0, "%s This is a COMPLETE and SUCCESSFUL response...",
                            kSigSubmit);
  } else {
    mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "%s: This is a PARTIAL response...", kSigSubmit);
  }
  const brivane_replies::AuthenticationReading reading = brivane_replies::submitted_authentication(
      reply, sorted == kReplyPartial, [this](const std::string& t) { return cr_to_crlf(t); });
  if (reading.has_card_flag) {
    mZORV_EVENT_LOG_MESSAGE(kCategory, 3, 0,
                            "%s: I saw the logout-on-cert-removal-enabled flag, and the value "
                            "is '%s'",
                            kSigSubmit, reading.card_flag.c_str());
    // front() exists here because the card flag is read only from a complete reply, which yields
    // exactly one outcome.
    if (reading.outcomes.front().step.stop_scard_monitoring) {
      mZORV_EVENT_LOG_MESSAGE(kCategory, 3, 0, "%s: Disabling smartcard monitoring!", kSigSubmit);
    } else {
      mZORV_EVENT_LOG_MESSAGE(kCategory, 3, 0, "%s: Retaining smartcard monitoring!", kSigSubmit);
    }
  }
  report_authentication(reading, handler);
}

void BrivaneBrokerClient::report_authentication(const brivane_replies::AuthenticationReading& reading,
                                                const AuthenticationHandler& handler) {
  // Logs what was read, then hands each outcome to the handler in order; a screen that also
  // carries an error gives two calls, the step first and then the error.
  if (reading.screen_reached) log_entry(kSigScreen);
  if (reading.screen_named) {
    mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "DEBUG: screen_name is: %s", reading.screen_name.c_str());
  }
  for (const auto& value : reading.values) {
    // Values of parameters with secret-looking names are logged as "<hidden>".
    mZORV_EVENT_LOG_MESSAGE(kCategory, 4, 0, "%s: Found name: '%s' value: '%s'", kSigScreen,
                            value.first.c_str(), is_secret_param(value.first) ? "<hidden>" : value.second.c_str());
  }
  // username_required is set only together with the windows-password step, which is always the
  // first outcome, so front() holds the required name.
  if (reading.username_required) {
    mZORV_EVENT_LOG_MESSAGE(kCategory, 3, 0, "handle_authenticate: screen: %s username must be: %s",
                            reading.screen_name.c_str(), reading.outcomes.front().step.required_username.c_str());
  }
  // With no handler, the reading is only logged.
  if (!handler) return;
  for (const brivane_replies::AuthOutcome& outcome : reading.outcomes) handler(outcome.result, outcome.step);
}

// ---- desktops ---------------------------------------------------------------

void BrivaneBrokerClient::send_get_desktop_list_request(DesktopsListHandler handler) {
  // The desktop list is requested only after a tunnel connection request has succeeded.
  send_get_tunnel_connection_request(handler);
}

void BrivaneBrokerClient::send_get_tunnel_connection_request(DesktopsListHandler handler) {
  log_entry(kSigTunnel);
  const std::string xml = brivane::tunnel_connection_request();
  post(xml, while_alive(&BrivaneBrokerClient::handle_tunnel_connection, handler));
}

void BrivaneBrokerClient::handle_tunnel_connection(IHttpsXmlClient::PostResult reply,
                                                   DesktopsListHandler handler) {
  log_entry(kSigHandleTunnel);
  if (check_result(reply, handler) == kReplyError) return;
  // Chained only on a reply not sorted as an error; the same handler receives the listing's
  // outcome.
  send_get_desktop_list_request_internal(handler);
}

void BrivaneBrokerClient::send_get_desktop_list_request_internal(DesktopsListHandler handler) {
  log_entry(kSigDesktops);
  const std::string xml = brivane::desktops_request();
  post(xml, while_alive(&BrivaneBrokerClient::handle_get_desktop_list, handler));
}

void BrivaneBrokerClient::handle_get_desktop_list(IHttpsXmlClient::PostResult reply,
                                                  DesktopsListHandler handler) {
  log_entry(kSigHandleDesktops);
  if (check_result(reply, handler) == kReplyError) return;
  DesktopInfoList desktops;
  // desktops may hold entries read before a failure; they are logged but not installed.
  const Result listing = brivane_replies::desktop_list(reply, desktops);
  for (const DesktopInfo& info : desktops) {
    mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "%s:id: %s name: %s", kSigHandleDesktops,
                            info.id.c_str(), info.name.c_str());
  }
  if (listing.is_error) {
    if (handler) handler(listing);
    return;
  }
  // Installed only when the whole listing was read: the map shows the latest
  // successful listing, nothing older, nothing partial.
  replace_desktops(desktops);
  if (handler) handler(Result());
}

void BrivaneBrokerClient::send_connect_to_desktop(std::string desktop_id,
                                                  DesktopConnectHandler handler) {
  log_entry(kSigConnectDesktop);
  // The desktop id is escaped, and the time zone id from get_tzid goes with the request.
  const std::string xml = brivane::desktop_connection_request(
      desktop_id, get_tzid(), [this](const std::string& t) { return escape(t); });
  post(xml, while_alive(&BrivaneBrokerClient::handle_connect_to_desktop, handler));
}

void BrivaneBrokerClient::handle_connect_to_desktop(IHttpsXmlClient::PostResult reply,
                                                    DesktopConnectHandler handler) {
  log_entry(kSigHandleConnectDesktop);
  ReportHandler report;
  if (handler) report = [&handler](Result r) { handler(r, DesktopConnectionResult()); };
  if (check_result(reply, report) == kReplyError) return;
  DesktopConnectionResult connection;
  const Result read = brivane_replies::desktop_connection(reply, connection);
  // A reply that passed check but lacks connection details still reaches the handler as an error.
  if (read.is_error) {
    if (handler) handler(read, DesktopConnectionResult());
    return;
  }
  mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "%s: IP address is: %s", kSigHandleConnectDesktop,
                          connection.address.c_str());
  mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "%s: IP port is: %s", kSigHandleConnectDesktop,
                          connection.port.c_str());
  // The token is the session's credential: it is handed on, never logged.
  if (handler) handler(Result(), connection);
}

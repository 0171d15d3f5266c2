// How HttpsXmlClient connects: the look-up, the TCP connection to each
// address in turn, the TLS handshake and what its outcome tells the caller,
// and the deadline that bounds a whole attempt.
#include "https_xml_client.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/asio/ssl/verify_mode.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <chrono>
#include <cstdint>
#include <exception>
#include <string>

#include "https_xml_client_texts.h"
#include "server_address.h"
#include "system_trust.h"
#include "zorv_event.h"

using namespace https_xml_texts;

namespace {

// Logged as text in the entry and exit messages of connect; nothing checks it against the actual
// declaration.
const char kConnectSignature[] =
    "virtual void HttpsXmlClient::connect(const std::string&, Security::Modes, "
    "ConnectionHandler, const boost::posix_time::time_duration&, const std::string&)";
const char kHandshakeSignature[] =
    "void HttpsXmlClient::handle_handshake(const boost::system::error_code&, ConnectionHandler)";

// Failures name the stage that failed in typ_msg and give the reason in err_msg (see
// deliver_connect_failure), so these texts tell look-up, connect and handshake failures apart.
const char kLookupStep[] = "Error looking up Brivane Connection Server";
const char kConnectStep[] = "Error connecting to Brivane Connection Server";
const char kHandshakeStep[] = "Error making a secure connection to the Brivane Connection Server";
// Appended to the verification message in handle_handshake when m_pin_not_kept is set, telling the
// user that an overridable certificate will be asked about again.
const char kNotRemembered[] =
    "\n\nThe certificate store is full: if you connect, this certificate will not be remembered, "
    "and you "
    "will be asked again next time.";

// Hands the caller an outcome that carries no texts.
void hand_over(const IHttpsXmlClient::ConnectionHandler& handler, int value, bool verified) {
  // Used here with kAborted, kConnected and kTimedOut; typ_msg and err_msg keep whatever a
  // default-constructed Result holds.
  IHttpsXmlClient::Result result;
  result.value = value;
  result.verified = verified;
  if (handler) handler(result);
}

}  // namespace

// Failures from look-up, connect, handshake, a bad address or an exception all end up here: value
// kError and verified forced false. A null handler drops the outcome.
void HttpsXmlClient::deliver_connect_failure(const ConnectionHandler& handler,
                                             const std::string& step, const std::string& reason) {
  Result result;
  result.value = Result::kError;
  result.typ_msg = step;
  result.err_msg = reason;
  result.verified = false;
  if (handler) handler(result);
}

// Each call bumps m_attempt, and every callback in the look-up, connect and handshake chain
// carries its attempt number and returns at once if a newer attempt, or a time-out (which also
// bumps it), has taken over. Outcomes reach caller_handler only from handlers run by m_io_service,
// never from within connect itself.
void HttpsXmlClient::connect(const std::string& url, Security::Modes mode,
                             ConnectionHandler caller_handler,
                             const boost::posix_time::time_duration& timeout,
                             const std::string& default_port) {
  mZORV_EVENT_LOG_MESSAGE(kCategory, 3, 0, "ENTRY: %s, security_mode=%d", kConnectSignature,
                          static_cast<int>(mode));
  // A new attempt: whatever an earlier one left pending is dropped before
  // anything of it (its host and port, its mode) changes.
  const std::uint64_t attempt = ++m_attempt;
  // The exchange is dropped before the stream is replaced: drop_exchange bumps m_exchange, so that
  // exchange's pending callbacks ignore the errors of the socket closed next.
  drop_exchange();
  start_fresh_connection();
  m_reconnectable = false;
  m_accepted_fingerprint.clear();

  // Used only in the log line: a special duration logs as 0 ms, and e.g. a 30-second timeout logs
  // as 30000.
  const int timeout_ms =
      timeout.is_special() ? 0 : static_cast<int>(timeout.total_milliseconds());
  // The address as it was parsed, its port named once; one that does not
  // parse as given.
  std::string scheme;
  const bool parsed = set_server_url(url, default_port, &scheme);
  // Logged only: when parsing succeeds with a port, it is the scheme, the shown host, a colon and
  // the port; otherwise it is the url exactly as given.
  const std::string address =
      parsed && !m_port->empty() ? scheme + shown_host() + ":" + *m_port : url;
  mZORV_EVENT_LOG_MESSAGE(kCategory, 3, 0, "Connecting to %s with timeout %dms", address.c_str(),
                          timeout_ms);
  // open_connection and handle_handshake read the mode, so it must be set before open_connection
  // runs.
  m_security_mode = mode;
  m_connecting = true;
  // The attempt's own outcome ends the wait of update(true); its deadline
  // (below) may still report to the caller's handler afterwards. An
  // established connection may be made again for a later request.
  ConnectionHandler handler = [this, caller_handler](Result result) {
    m_connecting = false;
    // Runs before the caller sees the result, so a kConnected outcome has already made the
    // connection reconnectable when the caller sends its first request.
    note_connection_made(result);
    if (caller_handler) caller_handler(result);
  };

  // The posted lambda copies handler, step and reason, so it outlives connect; restart lets an
  // io_service whose run has returned run the posted failure.
  auto fail_now = [&](const std::string& step, const std::string& reason) {
    // The only result of this attempt; a time-out must not follow it.
    disarm_connect_deadline();
    m_io_service.restart();
    boost::asio::post(m_io_service, [this, attempt, handler, step, reason] {
      // If connect is called again before this runs, the stale failure is discarded.
      if (attempt != m_attempt) return;
      deliver_connect_failure(handler, step, reason);
    });
  };

  try {
    // not-a-date-time means no deadline at all; a deadline left from an earlier attempt is
    // cancelled so it cannot fire into this one.
    if (timeout.is_not_a_date_time()) {
      disarm_connect_deadline();
    } else {
      // The deadline reports to caller_handler directly, bypassing the wrapper, so a time-out
      // never reaches note_connection_made; fire_connect_timeout clears m_connecting itself.
      arm_connect_deadline(attempt, timeout, caller_handler);
    }

    // Checked after the deadline is armed: fail_now disarms it again, so an invalid address yields
    // only the look-up failure.
    if (!parsed || m_host->empty()) {
      fail_now(kLookupStep, "\"" + url + "\" is not a valid server address");
      mZORV_EVENT_LOG_MESSAGE(kCategory, 4, 0, "EXIT: %s", kConnectSignature);
      return;
    }
    open_connection(attempt, handler);
  } catch (const std::exception& e) {
    // An exception while setting up TLS or starting the look-up is reported at the handshake step,
    // with the exception text as the reason.
    fail_now(kHandshakeStep, e.what());
  }
  mZORV_EVENT_LOG_MESSAGE(kCategory, 4, 0, "EXIT: %s", kConnectSignature);
}

void HttpsXmlClient::open_connection(std::uint64_t attempt, const ConnectionHandler& handler) {
  if (m_security_mode == Security::kNoVerification) {
    m_stream->set_verify_mode(boost::asio::ssl::verify_none);
  } else {
    // CRL checking of the leaf and every chain certificate; the flags are set on the context's
    // store, so they stay in force for later streams made from the same context.
    X509_STORE_set_flags(SSL_CTX_get_cert_store(m_ssl_context.native_handle()),
                         X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
    system_trust::add_default_verify_paths(SSL_CTX_get_cert_store(m_ssl_context.native_handle()));
    m_stream->set_verify_mode(boost::asio::ssl::verify_peer |
                              boost::asio::ssl::verify_fail_if_no_peer_cert);
  }
  // The stream is a member, so the callback never outlives the client.
  m_stream->set_verify_callback([this](bool preverified, boost::asio::ssl::verify_context& ctx) {
    return verify_server(preverified, ctx);
  });
  // Server Name Indication carries host names only; a literal IP address is never sent as a server
  // name.
  if (!server_address::is_ip_literal(*m_host)) {
    SSL_set_tlsext_host_name(m_stream->native_handle(), m_host->c_str());
  }

  // The io_service may have stopped after an earlier run; restart lets it run the resolve again.
  m_io_service.restart();
  m_resolver.async_resolve(
      *m_host, *m_port,
      [this, attempt, handler](const boost::system::error_code& error,
                               tcp::resolver::results_type addresses) {
        handle_resolve(attempt, error, addresses, handler);
      });
}

void HttpsXmlClient::handle_resolve(std::uint64_t attempt, const boost::system::error_code& error,
                                    tcp::resolver::results_type addresses,
                                    ConnectionHandler handler) {
  if (attempt != m_attempt) return;
  // An empty address list with no error still fails, as "no address found"; this is the attempt's
  // final outcome, so the deadline is disarmed first.
  if (error || addresses.empty()) {
    disarm_connect_deadline();
    deliver_connect_failure(handler, kLookupStep,
                            error ? error.message() : std::string("no address found"));
    return;
  }
  connect_next(attempt, addresses.begin(), addresses.end(), handler);
}

void HttpsXmlClient::connect_next(std::uint64_t attempt,
                                  tcp::resolver::results_type::iterator next,
                                  tcp::resolver::results_type::iterator end,
                                  ConnectionHandler handler) {
  // The iterator is advanced before connecting, so the callback already holds the next address to
  // try.
  tcp::endpoint endpoint = next->endpoint();
  ++next;
  // Capturing stream = m_stream keeps this stream alive in the callback even after
  // start_fresh_connection puts a new one in m_stream.
  m_stream->lowest_layer().async_connect(
      endpoint, [this, stream = m_stream, attempt, next, end,
                 handler](const boost::system::error_code& error) {
        handle_connect(attempt, error, next, end, handler);
      });
}

void HttpsXmlClient::handle_connect(std::uint64_t attempt, const boost::system::error_code& error,
                                    tcp::resolver::results_type::iterator next,
                                    tcp::resolver::results_type::iterator end,
                                    ConnectionHandler handler) {
  if (attempt != m_attempt) return;
  if (!error) {
    boost::system::error_code ignored;
    // Disabling Nagle's algorithm sends small writes at once; linger off means a close does not
    // wait for unsent data. Failures to set either option are ignored.
    m_stream->lowest_layer().set_option(tcp::no_delay(true), ignored);
    m_stream->lowest_layer().set_option(boost::asio::socket_base::linger(false, 0), ignored);
    m_stream->async_handshake(
        boost::asio::ssl::stream_base::client,
        [this, stream = m_stream, attempt, handler](const boost::system::error_code& e) {
          handle_handshake(attempt, e, handler);
        });
    return;
  }
  // The failed socket is closed before the next address is tried; e.g. with addresses A and B, A's
  // failure leads to B, and only B's error is reported if B fails too.
  if (next != end) {
    boost::system::error_code ignored;
    m_stream->lowest_layer().close(ignored);
    connect_next(attempt, next, end, handler);
    return;
  }
  deliver_connect_failure(handler, kConnectStep, error.message());
}

void HttpsXmlClient::handle_handshake(std::uint64_t attempt, const boost::system::error_code& error,
                                      ConnectionHandler handler) {
  if (attempt != m_attempt) return;
  // An abort request outranks even a successful handshake; the flag is cleared so the next attempt
  // is not aborted as well.
  if (m_abort_requested) {
    cancel();
    m_abort_requested = false;
    hand_over(handler, Result::kAborted, m_verified);
    return;
  }
  if (!error) {
    // The handshake succeeded, but the certificate awaits the user's decision, so the caller gets
    // a certificate outcome instead of kConnected.
    if (m_overridable) {
      // The user decides on this certificate: they are told when it cannot
      // be remembered for the next connection.
      const std::string message =
          m_pin_not_kept ? m_verify_message + kNotRemembered : m_verify_message;
      if (handler) handler(Result(m_cert_info, message, shown_host(), true));
    } else {
      hand_over(handler, Result::kConnected, m_verified);
    }
    return;
  }
  // Without verification, any handshake error is logged and the connection is reported as
  // connected but unverified.
  if (m_security_mode == Security::kNoVerification) {
    mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0,
                            "%s, Ignoring error: e.category=%s, e.value=%d, e.message=%s",
                            kHandshakeSignature, error.category().name(), error.value(),
                            error.message().c_str());
    hand_over(handler, Result::kConnected, false);
    return;
  }
  // When the certificate was rejected, the caller gets the certificate outcome with the verify
  // message rather than the TLS error text.
  if (!m_accepted) {
    if (handler) handler(Result(m_cert_info, m_verify_message, shown_host(), false));
    return;
  }
  deliver_connect_failure(handler, kHandshakeStep, error.message());
}

void HttpsXmlClient::arm_connect_deadline(std::uint64_t attempt,
                                          const boost::posix_time::time_duration& timeout,
                                          const ConnectionHandler& handler) {
  // m_deadline_attempt lets a timer armed earlier, which completes late, recognise itself as
  // stale.
  m_connect_deadline_handler = handler;
  m_deadline_attempt = attempt;
  // The posix duration becomes chrono microseconds; e.g. 5 seconds becomes 5,000,000.
  m_connect_timer.expires_after(std::chrono::microseconds(timeout.total_microseconds()));
  m_connect_timer.async_wait([this, attempt](const boost::system::error_code& error) {
    // A cancelled wait completes with operation_aborted and reports nothing.
    if (error == boost::asio::error::operation_aborted || attempt != m_deadline_attempt) return;
    // The handler is null once disarmed, which covers an expiry already queued when cancel ran.
    if (m_connect_deadline_handler) fire_connect_timeout();
  });
}

void HttpsXmlClient::disarm_connect_deadline() {
  // Clearing the handler first covers a completed wait that cancel can no longer stop.
  m_connect_deadline_handler = nullptr;
  try {
    // Any failure to cancel is ignored; the cleared handler already keeps a late expiry from
    // reporting.
    m_connect_timer.cancel();
  } catch (const std::exception&) {
  }
}

void HttpsXmlClient::fire_connect_timeout() {
  // Copied before clearing, because the handler is called only after the cleanup below.
  ConnectionHandler handler = m_connect_deadline_handler;
  m_connect_deadline_handler = nullptr;
  m_connecting = false;
  // The time-out ends the attempt: its pending steps, an exchange included,
  // are cancelled and report nothing afterwards.
  ++m_attempt;
  drop_exchange();
  m_resolver.cancel();
  close_socket(kConnectDeadlinePassed);
  hand_over(handler, Result::kTimedOut, false);
}

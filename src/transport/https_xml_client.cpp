#include "https_xml_client.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/write.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <chrono>
#include <cstring>
#include <exception>

#include "https_xml_client_texts.h"
#include "secret_memory.h"
#include "server_address.h"
#include "system_trust.h"
#include "zorv_event.h"

using namespace https_xml_texts;

namespace {

const char kConnectSignature[] =
    "virtual void HttpsXmlClient::connect(const std::string&, Security::Modes, "
    "ConnectionHandler, const boost::posix_time::time_duration&, const std::string&)";
const char kDisconnectSignature[] = "virtual void HttpsXmlClient::disconnect()";
const char kHandshakeSignature[] =
    "void HttpsXmlClient::handle_handshake(const boost::system::error_code&, ConnectionHandler)";

const char kLookupStep[] = "Error looking up Brivane Connection Server";
const char kConnectStep[] = "Error connecting to Brivane Connection Server";
const char kHandshakeStep[] = "Error making a secure connection to the Brivane Connection Server";
const char kHostMismatch[] = "the host name on the certificate is invalid or does not match.";
const char kDiffersFromEarlier[] =
    "the certificate is unverifiable and differs from the earlier unverifiable certificate.";
const char kNotRemembered[] =
    "\n\nThe certificate store is full: if you connect, this certificate will not be remembered, "
    "and you "
    "will be asked again next time.";


// The server ended the connection: its goodbye, the end of the stream, or a
// reset (a write then fails with a broken pipe).
bool closed_by_server(const boost::system::error_code& error) {
  return error == boost::asio::error::eof || error == boost::asio::ssl::error::stream_truncated ||
         error == boost::asio::error::connection_reset || error == boost::asio::error::broken_pipe;
}

}  // namespace

HttpsXmlClient::HttpsXmlClient()
    : m_ssl_context(boost::asio::ssl::context::tls_client),
      m_stream(std::make_shared<ssl_stream>(m_io_service, m_ssl_context)),
      m_resolver(m_io_service),
      m_exchange_timer(m_io_service),
      m_connect_timer(m_io_service),
      m_clock_nudge(m_io_service),
      m_exchange_timeout(default_exchange_timeout()) {
  // TLS 1.2 at least; older versions are refused.
  SSL_CTX_set_min_proto_version(m_ssl_context.native_handle(), TLS1_2_VERSION);
  // The first client of a login is the probe, which verifies nothing; the
  // trusted certificates the broker client needs next are read meanwhile.
  system_trust::prefetch();
}

HttpsXmlClient::~HttpsXmlClient() {
  // Pending completions are destroyed with the I/O service, never run.
  boost::system::error_code ignored;
  m_stream->lowest_layer().close(ignored);
  m_resolver.cancel();
  secret_memory::wipe(m_request);
}

boost::posix_time::time_duration HttpsXmlClient::default_exchange_timeout() {
  return boost::posix_time::seconds(60);
}

void HttpsXmlClient::set_exchange_timeout(const boost::posix_time::time_duration& timeout) {
  m_exchange_timeout = timeout;
}

bool HttpsXmlClient::set_server_url(const std::string& url, const std::string& default_port,
                                    std::string* scheme) {
  server_address::Parts parts;
  if (!server_address::split(url, default_port, parts)) return false;
  m_host = parts.host;
  m_port = parts.port;
  if (scheme) *scheme = parts.scheme;
  return true;
}

std::string HttpsXmlClient::shown_host() const {
  return m_host ? server_address::shown_host(*m_host) : std::string();
}

void HttpsXmlClient::deliver_connect_failure(const ConnectionHandler& handler,
                                             const std::string& step, const std::string& reason) {
  Result result;
  result.value = Result::kError;
  result.typ_msg = step;
  result.err_msg = reason;
  result.verified = false;
  if (handler) handler(result);
}

void HttpsXmlClient::connect(const std::string& url, Security::Modes mode,
                             ConnectionHandler caller_handler,
                             const boost::posix_time::time_duration& timeout,
                             const std::string& default_port) {
  mZORV_EVENT_LOG_MESSAGE(kCategory, 3, 0, "ENTRY: %s, security_mode=%d", kConnectSignature,
                          static_cast<int>(mode));
  // A new attempt: whatever an earlier one left pending is dropped before
  // anything of it (its host and port, its mode) changes.
  const std::uint64_t attempt = ++m_attempt;
  drop_exchange();
  start_fresh_connection();
  m_reconnectable = false;
  m_accepted_fingerprint.clear();

  const int timeout_ms =
      timeout.is_special() ? 0 : static_cast<int>(timeout.total_milliseconds());
  // The address as it was parsed, its port named once; one that does not
  // parse as given.
  std::string scheme;
  const bool parsed = set_server_url(url, default_port, &scheme);
  const std::string address =
      parsed && !m_port->empty() ? scheme + shown_host() + ":" + *m_port : url;
  mZORV_EVENT_LOG_MESSAGE(kCategory, 3, 0, "Connecting to %s with timeout %dms", address.c_str(),
                          timeout_ms);
  m_security_mode = mode;
  m_connecting = true;
  // The attempt's own outcome ends the wait of update(true); its deadline
  // (below) may still report to the caller's handler afterwards. An
  // established connection may be made again for a later request.
  ConnectionHandler handler = [this, caller_handler](Result result) {
    m_connecting = false;
    note_connection_made(result);
    if (caller_handler) caller_handler(result);
  };

  auto fail_now = [&](const std::string& step, const std::string& reason) {
    // The only result of this attempt; a time-out must not follow it.
    disarm_connect_deadline();
    m_io_service.restart();
    boost::asio::post(m_io_service, [this, attempt, handler, step, reason] {
      if (attempt != m_attempt) return;
      deliver_connect_failure(handler, step, reason);
    });
  };

  try {
    if (timeout.is_not_a_date_time()) {
      disarm_connect_deadline();
    } else {
      arm_connect_deadline(attempt, timeout, caller_handler);
    }

    if (!parsed || m_host->empty()) {
      fail_now(kLookupStep, "\"" + url + "\" is not a valid server address");
      mZORV_EVENT_LOG_MESSAGE(kCategory, 4, 0, "EXIT: %s", kConnectSignature);
      return;
    }
    open_connection(attempt, handler);
  } catch (const std::exception& e) {
    fail_now(kHandshakeStep, e.what());
  }
  mZORV_EVENT_LOG_MESSAGE(kCategory, 4, 0, "EXIT: %s", kConnectSignature);
}

void HttpsXmlClient::open_connection(std::uint64_t attempt, const ConnectionHandler& handler) {
  if (m_security_mode == Security::kNoVerification) {
    m_stream->set_verify_mode(boost::asio::ssl::verify_none);
  } else {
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
  if (!server_address::is_ip_literal(*m_host)) {
    SSL_set_tlsext_host_name(m_stream->native_handle(), m_host->c_str());
  }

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
  tcp::endpoint endpoint = next->endpoint();
  ++next;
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
    m_stream->lowest_layer().set_option(tcp::no_delay(true), ignored);
    m_stream->lowest_layer().set_option(boost::asio::socket_base::linger(false, 0), ignored);
    m_stream->async_handshake(
        boost::asio::ssl::stream_base::client,
        [this, stream = m_stream, attempt, handler](const boost::system::error_code& e) {
          handle_handshake(attempt, e, handler);
        });
    return;
  }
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
  if (m_abort_requested) {
    cancel();
    m_abort_requested = false;
    Result result;
    result.value = Result::kAborted;
    result.verified = m_verified;
    if (handler) handler(result);
    return;
  }
  if (!error) {
    if (m_overridable) {
      // The user decides on this certificate: they are told when it cannot
      // be remembered for the next connection.
      const std::string message =
          m_pin_not_kept ? m_verify_message + kNotRemembered : m_verify_message;
      if (handler) handler(Result(m_cert_info, message, shown_host(), true));
    } else {
      Result result;
      result.value = Result::kConnected;
      result.verified = m_verified;
      if (handler) handler(result);
    }
    return;
  }
  if (m_security_mode == Security::kNoVerification) {
    mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0,
                            "%s, Ignoring error: e.category=%s, e.value=%d, e.message=%s",
                            kHandshakeSignature, error.category().name(), error.value(),
                            error.message().c_str());
    Result result;
    result.value = Result::kConnected;
    result.verified = false;
    if (handler) handler(result);
    return;
  }
  if (!m_accepted) {
    if (handler) handler(Result(m_cert_info, m_verify_message, shown_host(), false));
    return;
  }
  deliver_connect_failure(handler, kHandshakeStep, error.message());
}

void HttpsXmlClient::arm_connect_deadline(std::uint64_t attempt,
                                          const boost::posix_time::time_duration& timeout,
                                          const ConnectionHandler& handler) {
  m_connect_deadline_handler = handler;
  m_deadline_attempt = attempt;
  m_connect_timer.expires_after(std::chrono::microseconds(timeout.total_microseconds()));
  m_connect_timer.async_wait([this, attempt](const boost::system::error_code& error) {
    if (error == boost::asio::error::operation_aborted || attempt != m_deadline_attempt) return;
    if (m_connect_deadline_handler) fire_connect_timeout();
  });
}

void HttpsXmlClient::disarm_connect_deadline() {
  m_connect_deadline_handler = nullptr;
  try {
    m_connect_timer.cancel();
  } catch (const std::exception&) {
  }
}

void HttpsXmlClient::fire_connect_timeout() {
  ConnectionHandler handler = m_connect_deadline_handler;
  m_connect_deadline_handler = nullptr;
  m_connecting = false;
  // The time-out ends the attempt: its pending steps, an exchange included,
  // are cancelled and report nothing afterwards.
  ++m_attempt;
  drop_exchange();
  m_resolver.cancel();
  close_socket(kConnectDeadlinePassed);
  Result result;
  result.value = Result::kTimedOut;
  if (handler) handler(result);
}

bool HttpsXmlClient::verify_server(bool preverified, boost::asio::ssl::verify_context& ctx) {
  try {
    return judge_certificate(preverified, ctx);
  } catch (const std::exception&) {
    m_accepted = false;
    return false;
  }
}

bool HttpsXmlClient::judge_certificate(bool preverified, boost::asio::ssl::verify_context& ctx) {
  if (m_security_mode == Security::kNoVerification) {
    m_accepted = true;
    m_verified = false;  // nothing was checked
    return true;
  }
  X509_STORE_CTX* store = ctx.native_handle();
  X509* cert = X509_STORE_CTX_get_current_cert(store);
  const int depth = X509_STORE_CTX_get_error_depth(store);
  // An IPv6 address is judged (as an IP address, as IPv4 is) and pinned
  // without the brackets it was typed in.
  const std::string host = m_host.value_or("");

  bool host_ok = boost::asio::ssl::host_name_verification(host)(true, ctx);
  bool soft = false;
  if (!preverified) {
    const int error = X509_STORE_CTX_get_error(store);
    switch (error) {
      case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
      case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
      case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        if (depth == 0 && cert && Security::self_issued_cert(cert)) {
          m_self_issued_error = true;
          if (!m_date_error) {
            host_ok = true;
            soft = true;
          }
        }
        m_verify_message = X509_verify_cert_error_string(error);
        break;
      case X509_V_ERR_CERT_NOT_YET_VALID:
      case X509_V_ERR_CERT_HAS_EXPIRED:
        m_date_error = true;
        soft = !m_self_issued_error;
        m_verify_message = X509_verify_cert_error_string(error);
        break;
      case X509_V_ERR_UNABLE_TO_GET_CRL:
        // No revocation list is available for most servers.
        return true;
      default:
        m_verify_message = X509_verify_cert_error_string(error);
        break;
    }
    m_error_seen = true;
  }
  if (preverified && m_self_issued_error) host_ok = true;  // the user is asked instead
  if (preverified && !host_ok) m_verify_message = kHostMismatch;
  const bool ok = host_ok && preverified;
  // Verified means that nothing anywhere in the chain failed, not merely the
  // last check.
  const bool clean = ok && !m_error_seen;

  int status = 0;
  if (depth == 0 && cert) {
    m_cert_store.load();
    // With an unreadable store nothing is known of the host: it counts as
    // never seen (so an unverified certificate is put to the user, not
    // refused or taken on trust), and nothing is pinned.
    const bool pins_known = m_cert_store.readable();
    status = pins_known ? m_cert_store.check_certificate(host, cert) : 4;
    bool add = false;
    if (m_self_issued_error && status == 3) {
      m_verify_message = kDiffersFromEarlier;
      add = true;
    } else if (m_self_issued_error && status == 4) {
      add = true;
    } else if (ok) {
      add = true;
    }
    if (add && pins_known) {
      m_cert_store.add_certificate(host, cert, clean);
      m_cert_store.store();
      // A host seen for the first time that the file has no room for.
      if (status == 4 && m_cert_store.full()) m_pin_not_kept = true;
    }
  }

  switch (m_security_mode) {
    case Security::kAcceptAll:
      m_accepted = true;
      m_verified = clean;
      if (soft && cert) m_cert_info.load_from_cert(cert);
      return true;
    case Security::kAllowUserOverride:
      if (depth == 0 && m_self_issued_error && status == 2) {
        m_overridable = false;
        m_accepted = false;
        m_verified = clean;
        if (cert) m_cert_info.load_from_cert(cert);
        return false;
      }
      if (soft) {
        m_overridable = true;
        m_accepted = true;
        m_verified = clean;
        if (cert) m_cert_info.load_from_cert(cert);
        return true;
      }
      break;
    default:
      break;
  }
  m_accepted = ok;
  m_verified = clean;
  if (ok) return true;
  if (cert) m_cert_info.load_from_cert(cert);
  return false;
}

void HttpsXmlClient::update(bool run) {
  // Wait for the work under way, never for the connect deadline alone: it
  // stays armed after the connection is made, and bounds that work.
  run_work(run ? WorkLeft([this] { return m_connecting || m_exchange_pending; }) : WorkLeft(),
           TransportClock::time_point::max(), "update");
}

void HttpsXmlClient::run_work(const WorkLeft& work_left, TransportClock::time_point until,
                              const char* caller) {
  // Keep the client alive while its handlers run: one of them may release
  // the last owner.
  std::shared_ptr<HttpsXmlClient> self = weak_from_this().lock();
  try {
    if (m_io_service.stopped()) m_io_service.restart();
    notice_clock_moves();
    if (work_left) {
      const bool bounded = until != TransportClock::time_point::max();
      while (work_left() && !m_update_interrupted && (!bounded || TransportClock::now() < until) &&
             (bounded ? m_io_service.run_one_until(until) : m_io_service.run_one()) > 0) {
      }
    }
    if (m_io_service.stopped()) m_io_service.restart();
    m_io_service.poll();
    if (work_left) m_update_interrupted = false;
  } catch (const std::exception& e) {
    mZORV_EVENT_LOG_MESSAGE(kCategory, 1, -500, "HttpsXmlClient::%s: %s", caller, e.what());
  }
}

void HttpsXmlClient::notice_clock_moves() {
  const unsigned long moves = TransportClock::moved();
  if (moves == m_clock_moves_seen) return;
  m_clock_moves_seen = moves;
  // Scheduling a timer makes the service look at every timer's expiry again.
  m_clock_nudge.expires_at(TransportClock::time_point::min());
  m_clock_nudge.async_wait([](const boost::system::error_code&) {});
}

void HttpsXmlClient::drop_exchange() {
  if (!m_exchange_pending) return;
  m_exchange_pending = false;
  secret_memory::wipe(m_request);
  ++m_exchange;
  try {
    m_exchange_timer.cancel();
  } catch (const std::exception&) {
  }
}

void HttpsXmlClient::cancel() { close_socket(kCancelled); }

void HttpsXmlClient::disconnect() {
  cancel();
  m_cookies.clear();
  m_reconnectable = false;
  m_accepted_fingerprint.clear();
  mZORV_EVENT_LOG_MESSAGE(kCategory, 4, 0, "EXIT: %s", kDisconnectSignature);
}

void HttpsXmlClient::delete_cookies() { m_cookies.clear(); }

boost::asio::ssl::context& HttpsXmlClient::get_ssl_context() { return m_ssl_context; }

void HttpsXmlClient::abort_connection() { m_abort_requested = true; }

void HttpsXmlClient::interrupt_update() {
  // Posting is the one thing the I/O service allows from any thread; the
  // flag itself stays on the driving thread. A posted handler is kept until
  // it runs, so an interruption that comes before the wait is not lost.
  boost::asio::post(m_io_service, [this] { m_update_interrupted = true; });
}

void HttpsXmlClient::http_post(const std::string& xml, const HttpPostHandler& handler) {
  http_post_with_xml_path("/broker/xml", xml, handler);
}

void HttpsXmlClient::http_post_with_xml_path(const std::string& path, const std::string& xml,
                                             const HttpPostHandler& handler) {
  m_io_service.restart();
  if (m_exchange_pending) {
    // One exchange at a time: the buffers belong to the one under way.
    boost::asio::post(m_io_service, [handler] {
      if (handler) handler(PostResult("another request is still in progress", kCommunicating));
    });
    return;
  }
  const std::uint64_t exchange = ++m_exchange;
  m_exchange_pending = true;
  m_request_left = false;
  try {
    m_request = https_xml::build_post_request(path, xml, m_cookies);
    m_response.start();
    // Bytes left over from an earlier reply count as this one's beginning,
    // line ends after it excepted.
    m_reply_begun = m_response.reply_begun();
    if (!m_exchange_timeout.is_special()) {
      m_exchange_timer.expires_after(
          std::chrono::microseconds(m_exchange_timeout.total_microseconds()));
      m_exchange_timer.async_wait([this, exchange, handler](const boost::system::error_code& e) {
        handle_exchange_timeout(exchange, e, handler);
      });
    }
    if (m_reconnectable && connection_gone()) {
      // Nothing of this request has left: it goes over a new connection.
      mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "%s; connecting again",
                              why_connection_gone().c_str());
      reconnect_then_send(exchange, handler);
    } else {
      send_request(exchange, handler);
    }
  } catch (const std::exception& e) {
    const std::string detail = e.what();
    boost::asio::post(m_io_service, [this, exchange, handler, detail] {
      if (exchange != m_exchange || !m_exchange_pending) return;
      finish_exchange(handler, PostResult(detail, kCommunicating));
    });
  }
}

void HttpsXmlClient::send_request(std::uint64_t exchange, const HttpPostHandler& handler) {
  m_write_failure.clear();
  boost::asio::async_write(
      *m_stream, boost::asio::buffer(m_request),
      [this, stream = m_stream, exchange, handler](const boost::system::error_code& e, std::size_t) {
        handle_write_complete(exchange, e, handler);
      });
}

void HttpsXmlClient::handle_write_complete(std::uint64_t exchange,
                                           const boost::system::error_code& error,
                                           HttpPostHandler handler) {
  if (exchange != m_exchange || !m_exchange_pending) return;
  if (error) {
    if (closed_by_server(error)) {
      // A server may answer before it has read the whole request (one too
      // large for it, or refused at once) and close: the answer is then
      // already here. What the socket holds is read before the failed write
      // is judged.
      m_write_failure = error;
      m_response.feed(nullptr, 0);
      read_reply(exchange, handler);
      return;
    }
    const std::string detail = error.message();
    close_socket(kExchangeFailed);
    finish_exchange(handler, PostResult(detail, kCommunicating));
    return;
  }
  m_request_left = true;
  // The request may have carried a password: once it cannot go again, it is
  // spent.
  if (!resendable()) secret_memory::wipe(m_request);
  // What is already buffered may hold the reply, or part of it.
  m_response.feed(nullptr, 0);
  read_reply(exchange, handler);
}

void HttpsXmlClient::read_reply(std::uint64_t exchange, HttpPostHandler handler) {
  using State = https_xml::HttpReplyReader::State;
  switch (m_response.state()) {
    case State::kNeedMore:
      m_stream->async_read_some(
          boost::asio::buffer(m_read_buffer),
          [this, stream = m_stream, exchange, handler](const boost::system::error_code& e,
                                                       std::size_t bytes) {
            handle_read(exchange, e, bytes, handler);
          });
      return;
    case State::kFailed: {
      if (m_response.connection_unusable()) close_socket(kReplyUnreadable);
      finish_exchange(handler, PostResult(m_response.failure_detail(), kProcessing));
      return;
    }
    case State::kComplete:
      break;
  }
  // The server's idle close, with the connection's end: as a plain close.
  if (m_response.connection_unusable() && resendable()) {
    resend(exchange, handler);
    return;
  }
  // A whole reply came back: a request that the server drops on this
  // connection from now on may have met its idle time-out.
  m_connection_used = true;
  // Nothing more is sent on a connection that the server closes after this
  // reply (or whose reply end is unknown), nor on one that is out of step
  // after it; the next request makes a new one. The reply itself stands.
  if (m_response.connection_unusable()) {
    close_socket(kReplyEndedIt);
  } else if (m_response.framed_both_ways()) {
    close_socket(kFramedBothWays);
  } else if (m_response.http10_transfer_coded()) {
    close_socket(kHttp10TransferCoded);
  } else if (m_response.bytes_after_reply()) {
    close_socket(kBytesAfterReply);
  }
  if (m_response.status_code() != 200) {
    finish_exchange(handler, PostResult(https_xml::status_detail(m_response.header()), kCommunicating));
    return;
  }
  if (!https_xml::read_cookies(m_response.header(), m_cookies)) {
    finish_exchange(handler, PostResult(https_xml::too_many_cookies_detail(), kProcessing));
    return;
  }
  handle_xml_reply(handler);
}

void HttpsXmlClient::handle_read(std::uint64_t exchange, const boost::system::error_code& error,
                                 std::size_t bytes, HttpPostHandler handler) {
  if (exchange != m_exchange || !m_exchange_pending) return;
  if (error == boost::asio::error::eof &&
      m_response.close_received() == https_xml::HttpReplyReader::State::kComplete) {
    // The server's TLS goodbye ended a body of no stated length.
    read_reply(exchange, handler);
    return;
  }
  if (error) {
    // After a failed write nothing of a reply came back: the write's failure
    // is what happened to the request.
    const boost::system::error_code failure = m_write_failure && !m_reply_begun ? m_write_failure : error;
    if (closed_by_server(failure) && resendable()) {
      resend(exchange, handler);
      return;
    }
    // The reply is cut short: the connection is out of step for good.
    const std::string detail = failure.message();
    close_socket(kExchangeFailed);
    finish_exchange(handler, PostResult(detail, kCommunicating));
    return;
  }
  m_response.feed(m_read_buffer.data(), bytes);
  // Line ends before a status line are no part of a reply.
  if (m_response.reply_begun()) m_reply_begun = true;
  // Once its reply has begun the server took the request, unless the reply is
  // its idle close: then it is never sent again.
  if (m_response.header_complete() && !resendable()) secret_memory::wipe(m_request);
  read_reply(exchange, handler);
}

void HttpsXmlClient::handle_xml_reply(HttpPostHandler handler) {
  finish_exchange(handler, https_xml::parse_xml_reply(m_response.body()));
}

void HttpsXmlClient::handle_exchange_timeout(std::uint64_t exchange,
                                             const boost::system::error_code& error,
                                             HttpPostHandler handler) {
  if (error == boost::asio::error::operation_aborted) return;
  if (exchange != m_exchange || !m_exchange_pending) return;
  close_socket(kNoReplyInTime);
  finish_exchange(handler,
                  PostResult("no reply from the connection server within " +
                                 std::to_string(m_exchange_timeout.total_milliseconds()) + " ms",
                             kCommunicating));
}

void HttpsXmlClient::finish_exchange(const HttpPostHandler& handler, const PostResult& result) {
  m_exchange_pending = false;
  secret_memory::wipe(m_request);
  try {
    m_exchange_timer.cancel();
  } catch (const std::exception&) {
  }
  if (handler) handler(result);
}

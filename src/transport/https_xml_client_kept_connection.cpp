// HttpsXmlClient's rules for the connection it keeps between requests:
// whether it is gone, closing it and making a new one, connecting again for
// a request, the one resend of a request that the server dropped unanswered
// with it, and the wait for the last request before a disconnect.
#include "https_xml_client.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <chrono>
#include <memory>
#include <string>

#include "https_xml_client_texts.h"
#include "zorv_event.h"

using namespace https_xml_texts;

void HttpsXmlClient::note_connection_made(const Result& result) {
  if (result.value == Result::kConnected) {
    m_reconnectable = true;
    m_connection_ready = true;
  } else if (result.value == Result::kCertificateProblem && result.overridable) {
    // The session is established: a request on it means that the user took
    // this certificate, for this host, for as long as this client serves.
    m_reconnectable = true;
    m_connection_ready = true;
    m_accepted_fingerprint = result.cert_info.sha1_fingerprint;
  }
}

void HttpsXmlClient::close_socket(const char* cause) {
  m_close_cause = cause;
  boost::system::error_code ignored;
  m_stream->lowest_layer().shutdown(tcp::socket::shutdown_both, ignored);
  m_stream->lowest_layer().close(ignored);
  m_response.reset();
}

void HttpsXmlClient::start_fresh_connection() {
  m_connection_ready = false;
  m_connection_used = false;
  m_resolver.cancel();
  close_socket(kReplaced);
  m_stream = std::make_shared<ssl_stream>(m_io_service, m_ssl_context);
  m_accepted = true;
  m_verified = true;
  m_overridable = false;
  m_cert_info = Security::X509CertInfo();
  m_verify_message.clear();
  m_pin_not_kept = false;
  m_self_issued_error = false;
  m_date_error = false;
  m_error_seen = false;
}

bool HttpsXmlClient::connection_gone() {
  tcp::socket& socket = m_stream->next_layer();
  if (!m_connection_ready || !socket.is_open()) {
    m_gone_how = Gone::kClosedHere;
    return true;
  }
  // Between exchanges a server says nothing (stray line ends after a reply
  // aside). What came meanwhile is read here: from the socket, and what the
  // TLS layer took in along with the last reply and has not handed out yet,
  // which no poll of the socket shows. TLS session tickets are taken in and
  // dropped by the read.
  boost::system::error_code error;
  socket.non_blocking(true, error);
  bool stray_bytes = false;
  while (!error && !stray_bytes) {
    const std::size_t bytes = m_stream->read_some(boost::asio::buffer(m_read_buffer), error);
    if (error == boost::asio::error::would_block) {
      error.clear();
      break;
    }
    // So is the connection after any byte nobody asked for but line ends.
    stray_bytes = !error && !https_xml::only_line_ends(m_read_buffer.data(), bytes);
  }
  boost::system::error_code ignored;
  socket.non_blocking(false, ignored);
  // End of stream or an error: the connection is done with.
  if (error) {
    m_gone_how = Gone::kClosedByServer;
    return true;
  }
  if (stray_bytes) m_gone_how = Gone::kStrayBytes;
  return stray_bytes;
}

std::string HttpsXmlClient::why_connection_gone() const {
  switch (m_gone_how) {
    case Gone::kClosedHere:
      return std::string("The connection was closed here (") + m_close_cause + ")";
    case Gone::kClosedByServer:
      return "The connection server closed the connection";
    case Gone::kStrayBytes:
      break;
  }
  return "The connection server sent bytes nobody asked for on the idle connection";
}

void HttpsXmlClient::reconnect_then_send(std::uint64_t exchange, const HttpPostHandler& handler) {
  const std::uint64_t attempt = ++m_attempt;
  start_fresh_connection();
  open_connection(attempt, [this, exchange, handler](Result result) {
    // A request that ended meanwhile leaves the connection unused; the next
    // one makes its own.
    if (exchange != m_exchange || !m_exchange_pending) return;
    const std::string refusal = reconnect_refusal(result);
    if (!refusal.empty()) {
      close_socket(kConnectingAgainFailed);
      finish_exchange(handler, PostResult(refusal, kCommunicating));
      return;
    }
    m_connection_ready = true;
    send_request(exchange, handler);
  });
}

std::string HttpsXmlClient::reconnect_refusal(const Result& result) const {
  switch (result.value) {
    case Result::kConnected:
      return std::string();
    case Result::kCertificateProblem:
      // Only the certificate the user already took for this host goes.
      if (result.overridable && !m_accepted_fingerprint.empty() &&
          result.cert_info.sha1_fingerprint == m_accepted_fingerprint) {
        return std::string();
      }
      return result.typ_msg + ": " + result.err_msg;
    case Result::kAborted:
      return "the connection was aborted";
    default:
      return result.typ_msg.empty() ? result.err_msg : result.typ_msg + ": " + result.err_msg;
  }
}

bool HttpsXmlClient::resendable() const {
  // Only over a connection that had served earlier requests: a server that
  // ends it while the request goes out ends an idle connection, and never
  // saw the request or dropped it unanswered. On a connection made for this
  // request, or once the reply has begun, the server may have acted on it;
  // unless that reply is the idle close itself.
  return m_reconnectable && m_connection_used && (!m_reply_begun || idle_timeout_reply());
}

bool HttpsXmlClient::idle_timeout_reply() const {
  // "408 Request Timeout" as the first bytes after a whole reply: the server
  // closes the connection for being idle (RFC 9110 section 15.5.9).
  return m_response.header_complete() && m_response.status_code() == 408;
}

void HttpsXmlClient::resend(std::uint64_t exchange, const HttpPostHandler& handler) {
  if (m_reply_begun) {
    mZORV_EVENT_LOG_MESSAGE(
        kCategory, 2, 0,
        "The connection server closed the idle connection (408 Request Timeout); sending "
        "the request again over a new connection");
  } else {
    mZORV_EVENT_LOG_MESSAGE(
        kCategory, 2, 0,
        "The connection server closed the connection before replying; sending the "
        "request again over a new connection");
  }
  // Nothing of the idle close counts towards the reply on the new connection.
  m_reply_begun = false;
  m_request_left = false;
  m_response.start();
  reconnect_then_send(exchange, handler);
}

void HttpsXmlClient::let_request_leave(const boost::posix_time::time_duration& limit) {
  run_work([this] { return request_leaving(); },
           TransportClock::now() + std::chrono::microseconds(limit.total_microseconds()),
           "let_request_leave");
}

bool HttpsXmlClient::request_leaving() const {
  // Written whole is not yet gone for a request that may go once more: until
  // its reply begins, the server may still drop it with the connection.
  return m_exchange_pending && (!m_request_left || resendable());
}

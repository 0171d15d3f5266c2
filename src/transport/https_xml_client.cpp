// HttpsXmlClient's life and driving: making and releasing it, its settings,
// the loop that runs its completions, and what callers may do at any time
// (cancel, disconnect, interrupt). Connecting, judging the certificate and the
// exchanges are in files of their own.
#include "https_xml_client.h"

#include <openssl/ssl.h>

#include <boost/asio/post.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <exception>
#include <memory>
#include <string>

#include "https_xml_client_texts.h"
#include "secret_memory.h"
#include "server_address.h"
#include "system_trust.h"
#include "zorv_event.h"

using namespace https_xml_texts;

namespace {

const char kDisconnectSignature[] = "virtual void HttpsXmlClient::disconnect()";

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

void HttpsXmlClient::cancel() {
  // What the closed socket then tells the exchange under way is no answer
  // of the server's.
  if (m_exchange_pending) m_exchange_abandoned = true;
  close_socket(kCancelled);
}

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

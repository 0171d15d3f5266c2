/*
 * Stands in for the HTTPS transport by recording each post's XML and path and each connect's URL,
 * default port and whether a timeout was given, all under one mutex. A post or connect leaves its
 * handler waiting until the test calls answer or answer_connect, unless auto_reply is set.
 * Answered handlers move to a ready queue, and only update() runs them, outside the lock. The
 * getters return copies taken under the lock, so a test can read them while another thread posts.
 */
#include "fake_transport.h"

#include "https_xml_client_http.h"

#include <cstring>
#include <stdexcept>

namespace brivane_test {

// Goes through the same reply parser the real HTTP client uses, so a reply given as text reaches
// the handler as the client would see it.
IHttpsXmlClient::PostResult parsed_reply(const std::string& text) { return https_xml::parse_xml_reply(text); }

std::vector<std::string> FakeTransport::posted() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_posted;
}

std::vector<std::string> FakeTransport::paths() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_paths;
}

std::vector<std::string> FakeTransport::connect_urls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_urls;
}

std::vector<std::string> FakeTransport::connect_ports() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_ports;
}

bool FakeTransport::last_connect_had_timeout() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_had_timeout;
}

int FakeTransport::disconnects() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_disconnects;
}

size_t FakeTransport::pending_posts() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_waiting_posts.size();
}

// Answers in first-in first-out order. The handler is only queued here and runs at the next
// update(). With no post waiting, this throws std::logic_error instead of dropping the reply.
void FakeTransport::answer(PostResult reply) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_waiting_posts.empty()) throw std::logic_error("no post is waiting for an answer");
  HttpPostHandler handler = m_waiting_posts.front();
  m_waiting_posts.pop_front();
  m_ready.push_back([handler, reply] { handler(reply); });
}

void FakeTransport::answer_connect(Result result) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_waiting_connects.empty()) throw std::logic_error("no connect is waiting for an answer");
  ConnectionHandler handler = m_waiting_connects.front();
  m_waiting_connects.pop_front();
  m_ready.push_back([handler, result] { handler(result); });
}

// The security mode is ignored. Only the latest connect's timeout flag is kept, and it is true
// unless the timeout is not_a_date_time.
void FakeTransport::connect(const std::string& url, Security::Modes, ConnectionHandler handler,
                            const boost::posix_time::time_duration& timeout,
                            const std::string& default_port) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_urls.push_back(url);
  m_ports.push_back(default_port);
  m_had_timeout = !timeout.is_not_a_date_time();
  m_waiting_connects.push_back(handler);
}

// Takes one callback at a time under the lock and runs it with the lock released, so a handler may
// post or connect again without deadlocking. Callbacks queued by those handlers run in the same
// call, because the loop continues until the queue is empty. The wait flag is ignored.
void FakeTransport::update(bool) {
  for (;;) {
    std::function<void()> ready;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_ready.empty()) return;
      ready = m_ready.front();
      m_ready.pop_front();
    }
    ready();
  }
}

void FakeTransport::disconnect() {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_disconnects;
}

// Plain posts are recorded under "/broker/xml", the path the request tests expect.
void FakeTransport::http_post(const std::string& xml, const HttpPostHandler& handler) {
  http_post_with_xml_path("/broker/xml", xml, handler);
}

void FakeTransport::http_post_with_xml_path(const std::string& path, const std::string& xml,
                                            const HttpPostHandler& handler) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_posted.push_back(xml);
  m_paths.push_back(path);
  // auto_reply is called while the mutex is held, but its reply is still delivered only by
  // update(), keeping the same ordering as answer().
  if (auto_reply) {
    PostResult reply = auto_reply(xml);
    m_ready.push_back([handler, reply] { handler(reply); });
  } else {
    m_waiting_posts.push_back(handler);
  }
}

// Creates one TLS client context on first use and returns the same object on every later call.
boost::asio::ssl::context& FakeTransport::get_ssl_context() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_context) {
    m_context.reset(new boost::asio::ssl::context(boost::asio::ssl::context::tls_client));
  }
  return *m_context;
}

}  // namespace brivane_test

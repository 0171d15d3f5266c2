// A transport without sockets for the Brivane client's tests: it records what
// the client asks of it and lets the test answer each post or connect. The
// answers run at the next update(), as a real transport's completions do.
// Safe to drive from a keep-alive worker thread.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "i_https_xml_client.h"

namespace brivane_test {

// A reply as the transport delivers it: parsed, or a failure when the text
// is not well-formed.
IHttpsXmlClient::PostResult parsed_reply(const std::string& text);

class FakeTransport : public IHttpsXmlClient {
 public:
  // Answers every post at once with the reply this returns for its xml;
  // without it, posts wait for answer().
  std::function<PostResult(const std::string&)> auto_reply;

  std::vector<std::string> posted() const;
  std::vector<std::string> paths() const;
  std::vector<std::string> connect_urls() const;
  std::vector<std::string> connect_ports() const;
  bool last_connect_had_timeout() const;
  int disconnects() const;
  size_t pending_posts() const;

  // Answers the oldest waiting post / connect.
  void answer(PostResult reply);
  void answer(const std::string& reply_text) { answer(parsed_reply(reply_text)); }
  void answer_connect(Result result);

  void connect(const std::string& url, Security::Modes mode, ConnectionHandler handler,
               const boost::posix_time::time_duration& timeout,
               const std::string& default_port) override;
  void cancel() override {}
  void update(bool wait) override;
  void disconnect() override;
  void delete_cookies() override {}
  void http_post(const std::string& xml, const HttpPostHandler& handler) override;
  void http_post_with_xml_path(const std::string& path, const std::string& xml,
                               const HttpPostHandler& handler) override;
  boost::asio::ssl::context& get_ssl_context() override;
  void abort_connection() override {}

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_posted;
  std::vector<std::string> m_paths;
  std::vector<std::string> m_urls;
  std::vector<std::string> m_ports;
  bool m_had_timeout = false;
  int m_disconnects = 0;
  std::deque<HttpPostHandler> m_waiting_posts;
  std::deque<ConnectionHandler> m_waiting_connects;
  std::deque<std::function<void()>> m_ready;
  std::unique_ptr<boost::asio::ssl::context> m_context;
};

}  // namespace brivane_test

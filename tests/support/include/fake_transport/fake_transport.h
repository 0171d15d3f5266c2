// The transport without sockets that the broker clients' tests script: it
// records every call, and the test decides how each connect and post ends.
// Completions run inside update(), as the real transport's do; only those
// ready before an update() begins run in it. Safe to use from several threads
// (a keep-alive worker drives it on its own).
//
// Three ways to end an exchange:
// - answer_connect() / answer_post(): the test answers the oldest waiting one;
// - set_auto_reply(): every post is answered at once from the request;
// - set_complete_when_driven(): every exchange succeeds inside the next
//   update() after it began, as a fast broker's does; stall_next_exchange()
//   holds one until release() or until cancel() ends it with a failure, as
//   closing the connection does.
// Like the real transport's, update(true) waits while a connect or post is
// unanswered or held and nothing is ready to run, until interrupt_update().
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "i_https_xml_client.h"

namespace test_support {

// A reply as the transport delivers it: the text parsed as the transport
// parses it, or a failure when it is not well-formed.
IHttpsXmlClient::PostResult parsed_reply(const std::string& text);

// A connect outcome with the given code and texts.
IHttpsXmlClient::Result connect_result(int value, const std::string& step = "",
                                       const std::string& reason = "");

class FakeTransport : public IHttpsXmlClient {
 public:
  struct Connect {
    std::string url;
    Security::Modes mode;
    boost::posix_time::time_duration timeout;
    std::string default_port;
  };
  struct Post {
    std::string path;
    std::string xml;
  };

  FakeTransport();
  ~FakeTransport() override;

  // --- the script -----------------------------------------------------------
  // Answers the oldest waiting connect. With none waiting it answers the last
  // one again: the real transport's connect time-out stays armed after the
  // connection is made and reports to the same handler.
  void answer_connect(Result result);
  void answer_post(PostResult reply);
  void answer_post(const std::string& reply_text) { answer_post(parsed_reply(reply_text)); }
  void set_auto_reply(std::function<PostResult(const std::string& xml)> reply);
  void set_complete_when_driven(bool on);
  void stall_next_exchange();
  bool wait_until_stalled(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  void release();
  // True once an update(true) is blocked waiting (as the keep-alive worker's
  // is while an answer is outstanding).
  bool wait_until_an_update_waits(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Runs when the transport is destroyed.
  void set_on_destroy(std::function<void()> hook);

  // --- what was asked -------------------------------------------------------
  std::vector<Connect> connects() const;
  std::vector<Post> posts() const;
  std::vector<std::string> posted() const;  // the posts' XML, in order
  // Every call in order: "connect <url>", "post <path> <xml>", "done <url or
  // xml>" (after the completion ran), "cancel", "disconnect",
  // "delete_cookies", "abort".
  std::vector<std::string> events() const;
  std::size_t count(const std::string& event_prefix) const;
  bool wait_for(const std::function<bool(const std::vector<std::string>&)>& predicate,
                std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  bool wait_for_count(const std::string& event_prefix, std::size_t n,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  int disconnects() const { return static_cast<int>(count("disconnect")); }
  int cookie_deletions() const { return static_cast<int>(count("delete_cookies")); }
  int aborts() const { return static_cast<int>(count("abort")); }
  int updates() const;
  std::size_t pending_posts() const;
  std::size_t pending_connects() const;
  // True when no call was made on that thread.
  bool never_driven_from(std::thread::id id) const;

  // --- IHttpsXmlClient --------------------------------------------------------
  void connect(const std::string& url, Security::Modes mode, ConnectionHandler handler,
               const boost::posix_time::time_duration& timeout,
               const std::string& default_port) override;
  void cancel() override;
  void update(bool wait) override;
  void disconnect() override;
  void delete_cookies() override;
  void http_post(const std::string& xml, const HttpPostHandler& handler) override;
  void http_post_with_xml_path(const std::string& path, const std::string& xml,
                               const HttpPostHandler& handler) override;
  boost::asio::ssl::context& get_ssl_context() override { return m_context; }
  void abort_connection() override;
  void interrupt_update() override;

 private:
  using Completion = std::function<void()>;
  void record(const std::string& event);  // with m_mutex held
  Completion completion(const std::string& what, std::function<void()> run_handler);

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::vector<std::string> m_events;
  std::vector<std::thread::id> m_threads;
  std::vector<Connect> m_connects;
  std::vector<Post> m_posts;
  std::deque<std::pair<std::string, ConnectionHandler>> m_waiting_connects;  // by url
  std::pair<std::string, ConnectionHandler> m_last_connect;
  std::deque<std::pair<std::string, HttpPostHandler>> m_waiting_posts;  // by xml
  std::deque<Completion> m_ready;
  // With complete-when-driven: each exchange's success, and its failure
  // should it be cancelled.
  struct Started {
    Completion succeed;
    Completion fail;
  };
  std::deque<Started> m_started;
  std::function<PostResult(const std::string&)> m_auto_reply;
  bool m_complete_when_driven = false;
  bool m_stall_next = false;
  bool m_stalled = false;  // an exchange was stalled
  bool m_holding = false;  // the oldest started exchange is held
  bool m_released = false;
  bool m_interrupted = false;  // until the next update(true) returns
  int m_waiting_updates = 0;   // update(true) calls blocked right now
  int m_updates = 0;
  std::function<void()> m_on_destroy;
  boost::asio::ssl::context m_context{boost::asio::ssl::context::tls_client};
};

}  // namespace test_support

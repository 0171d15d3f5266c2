// An IHttpsXmlClient for the keep-alive tests: it records what is performed
// on it, completes a started exchange inside update(true), and can hold an
// exchange (a stalled broker) until the test lets it go.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "i_https_xml_client.h"

class FakeTransport : public IHttpsXmlClient {
 public:
  FakeTransport() = default;
  ~FakeTransport() override;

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
  void abort_connection() override { ++m_aborts; }

  // What was performed, in order: "connect <url>", "post <path> <xml>",
  // "done <xml>" (the exchange completed), "cancel", "disconnect",
  // "delete_cookies".
  std::vector<std::string> events() const;
  std::size_t count(const std::string& prefix) const;
  // Waits up to the limit until the predicate holds over the events.
  bool wait_for(const std::function<bool(const std::vector<std::string>&)>& predicate,
                std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  bool wait_for_count(const std::string& prefix, std::size_t n,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  // The next exchange is held inside update(true) until release().
  void stall_next_exchange();
  bool wait_until_stalled(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  void release();

  int aborts() const { return m_aborts; }
  // True when every call was performed on a thread other than this one.
  bool never_driven_from(std::thread::id id) const;

 private:
  void record(const std::string& event);

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::vector<std::string> m_events;
  std::vector<std::thread::id> m_threads;
  std::function<void()> m_pending;  // completes the started exchange
  bool m_stall_next = false;
  bool m_stalled = false;
  bool m_released = false;
  std::atomic<int> m_aborts{0};
  boost::asio::ssl::context m_context{boost::asio::ssl::context::tls_client};
};

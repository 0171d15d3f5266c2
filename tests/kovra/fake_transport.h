// A transport that records every call and delivers the completions the test
// scripts, from inside update() as the real one does.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/io_service.hpp>
#include <boost/asio/ssl/context.hpp>

#include "i_https_xml_client.h"

namespace kovra_test {

class FakeTransport : public IHttpsXmlClient {
 public:
  struct Connect {
    std::string url;
    Security::Modes mode;
    boost::posix_time::time_duration timeout;
    std::string default_port;
    ConnectionHandler handler;
  };
  struct Post {
    std::string path;
    std::string xml;
    HttpPostHandler handler;
  };

  FakeTransport() : m_ssl(boost::asio::ssl::context::tls_client) {}

  void connect(const std::string& url, Security::Modes mode, ConnectionHandler handler,
               const boost::posix_time::time_duration& timeout, const std::string& default_port) override {
    connects.push_back({url, mode, timeout, default_port, std::move(handler)});
  }
  void cancel() override {}
  void update(bool) override {
    ++updates;
    // Only what was queued before this poll runs in it.
    std::deque<std::function<void()>> ready;
    ready.swap(m_ready);
    for (auto& f : ready) f();
  }
  void disconnect() override { ++disconnects; }
  void delete_cookies() override { ++cookie_deletions; }
  void http_post(const std::string& xml, const HttpPostHandler& handler) override {
    http_post_with_xml_path("/broker/xml", xml, handler);
  }
  void http_post_with_xml_path(const std::string& path, const std::string& xml,
                               const HttpPostHandler& handler) override {
    posts.push_back({path, xml, handler});
  }
  boost::asio::ssl::context& get_ssl_context() override { return m_ssl; }
  void abort_connection() override {}

  // Drops every recorded completion: they hold the client that holds this
  // transport, a cycle that only the test can break.
  void forget_handlers() {
    connects.clear();
    posts.clear();
    m_ready.clear();
  }

  // Completes the last connect (at the next update).
  void finish_connect(Result result) {
    ConnectionHandler h = connects.back().handler;
    m_ready.push_back([h, result] { h(result); });
  }
  // Completes the last post (at the next update).
  void finish_post(PostResult result) {
    HttpPostHandler h = posts.back().handler;
    m_ready.push_back([h, result] { h(result); });
  }

  std::vector<Connect> connects;
  std::vector<Post> posts;
  int updates = 0;
  int disconnects = 0;
  int cookie_deletions = 0;

 private:
  std::deque<std::function<void()>> m_ready;
  boost::asio::ssl::context m_ssl;
};

inline IHttpsXmlClient::Result connect_result(int value, const std::string& typ = "", const std::string& err = "") {
  IHttpsXmlClient::Result r;
  r.value = value;
  r.typ_msg = typ;
  r.err_msg = err;
  return r;
}

}  // namespace kovra_test

// The transport through which every broker client talks to a broker: a TLS
// connection judged by a verification mode, then XML posts over it, each
// reply parsed. Everything that waits for the network completes later, from
// inside update(); no network failure travels as an exception.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <functional>
#include <memory>
#include <string>

#include <rapidxml/rapidxml.hpp>

#include "kovra_security.h"

class IHttpsXmlClient {
 public:
  // Outcome of connect, in value.
  struct Result {
    enum Code {
      kConnected = 0,
      kError = 1,
      kAborted = 2,
      kTimedOut = 3,            // the connect deadline passed
      kCertificateProblem = 4,  // the certificate was not accepted as it is
    };

    Result() = default;
    // The certificate-problem outcome.
    Result(const Security::X509CertInfo& info, const std::string& message,
           const std::string& host_name, bool can_override)
        : value(kCertificateProblem), typ_msg("SSL handshake"), err_msg(message), verified(false),
          overridable(can_override), cert_info(info), host(host_name) {}

    int value = kConnected;  // a Code
    std::string typ_msg;  // the step that failed
    std::string err_msg;  // the reason
    bool verified = false;
    bool overridable = false;
    Security::X509CertInfo cert_info;
    std::string host;
  };

  // Outcome of one posted request. Copies share the buffer and the document;
  // the document points into the buffer, so the two travel together.
  struct PostResult {
    PostResult() = default;
    // The failure outcome.
    PostResult(const std::string& failure_detail, const std::string& failure_context)
        : error(true), detail(failure_detail), context(failure_context) {}

    bool error = false;
    // With error: this client gave the request up before its reply came (a
    // cancel, disconnect or abort closed the connection under it). No
    // failure of the server; nobody waits for that reply any more.
    bool abandoned = false;
    std::shared_ptr<char[]> reply_text;
    std::shared_ptr<rapidxml::xml_document<char>> reply_doc;
    std::string detail;
    std::string context;
  };

  using ConnectionHandler = std::function<void(Result)>;
  using HttpPostHandler = std::function<void(PostResult)>;

  virtual ~IHttpsXmlClient() {}

  virtual void connect(const std::string& url, Security::Modes mode, ConnectionHandler handler,
                       const boost::posix_time::time_duration& timeout,
                       const std::string& default_port) = 0;
  virtual void cancel() = 0;
  virtual void update(bool wait) = 0;
  virtual void disconnect() = 0;
  virtual void delete_cookies() = 0;
  virtual void http_post(const std::string& xml, const HttpPostHandler& handler) = 0;
  virtual void http_post_with_xml_path(const std::string& path, const std::string& xml,
                                       const HttpPostHandler& handler) = 0;
  virtual boost::asio::ssl::context& get_ssl_context() = 0;
  virtual void abort_connection() = 0;
  // For a client driven by a thread of its own: makes the update(true) (or
  // let_request_leave) under way, or else the next one, return without
  // waiting for its work to end. Safe to call from any thread while another
  // drives the client.
  virtual void interrupt_update() = 0;
  // Runs the client's work until the request under way has left for good
  // (ended, or written whole where the server can no longer drop it
  // unanswered for it to go once more), for `limit` at most; at once when
  // there is none. For the last request before a disconnect, which may still
  // need a connection of its own. A client driven by a thread of its own
  // lets its queued calls go out by itself: the default does nothing.
  virtual void let_request_leave(const boost::posix_time::time_duration& /*limit*/) {}
};

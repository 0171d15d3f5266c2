// A loopback HTTPS broker double: records every raw request and plays
// scripted replies over one kept-alive TLS connection (or several).
//
//   test_support::HttpsBrokerDouble broker;               // kServer certificate
//   broker.push_reply(ScriptedReply::ok("<broker>...</broker>"));
//   client->get_ssl_context().load_verify_file(CertFactory::shared().ca_file());
//   client->connect(broker.url(), mode, ...);
//   ... post, pump update() ...
//   broker.requests()[0].raw == expected bytes
//
// Replies come from the queue, in order; when the queue is empty the
// responder (if set) is asked, on the server's connection thread; with
// neither, the double answers 503 "No Scripted Reply". A connection serves
// requests until the client closes it, a reply closes it, or the double stops.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cert_factory.h"
#include "loopback_tls_server.h"

namespace test_support {

// Escapes the five XML special characters, for values the doubles put in
// their replies.
std::string xml_escape(const std::string& text);

struct RecordedRequest {
  std::string raw;          // every byte of the request as received
  std::string request_line; // e.g. "POST /broker/xml HTTP/1.1"
  std::string method;
  std::string path;
  std::string header;       // from the request line to the blank line, inclusive
  std::string body;         // Content-Length bytes after the header
  int connection = 0;       // which accepted connection carried it, from 0
  // The value of the first header line with this name (letter case ignored),
  // without the blank after the colon; empty when absent.
  std::string header_value(const std::string& name) const;
};

struct ScriptedReply {
  struct Piece {
    std::string bytes;
    std::chrono::milliseconds delay_before{0};
  };
  std::vector<Piece> pieces;  // written one after the other, each on its own
  bool close_after = false;   // close the connection after the last piece
  bool abrupt_close = false;  // with close_after: no TLS goodbye
  // With close_after: the connection stays open this long after the last
  // piece, answering nothing, as a server that says "Connection: close" and
  // closes a little later. A request that comes meanwhile is counted in
  // requests_on_closing_connections().
  std::chrono::milliseconds close_delay{0};
  bool stall = false;         // after the pieces, never answer again on this connection
  // The pieces go in one TCP segment, each as a TLS record of its own (their
  // delays are not kept), so that the client's first read takes them all.
  bool one_segment = false;

  // 200 with Content-Length; extra_headers are whole lines ending in "\r\n".
  static ScriptedReply ok(const std::string& xml, const std::string& extra_headers = "");
  // 200 with "</broker>" as the only end marker (no Content-Length).
  static ScriptedReply ok_unframed(const std::string& xml, const std::string& extra_headers = "");
  // 200 chunked: the body cut into chunks of the given sizes (the rest in
  // one last chunk), each chunk written separately after `delay`.
  static ScriptedReply ok_chunked(const std::string& xml, const std::vector<std::size_t>& sizes,
                                  std::chrono::milliseconds delay = std::chrono::milliseconds(0),
                                  const std::string& extra_headers = "");
  // Any status with Content-Length.
  static ScriptedReply status(int code, const std::string& reason, const std::string& body,
                              const std::string& extra_headers = "");
  // Exactly these bytes.
  static ScriptedReply raw(const std::string& bytes);
  // No answer at all.
  static ScriptedReply stalled();
};

class HttpsBrokerDouble {
 public:
  using Responder = std::function<ScriptedReply(const RecordedRequest&)>;

  // port 0 takes a free port; host is the loopback address listened on
  // ("::1" for IPv6).
  explicit HttpsBrokerDouble(CertKind cert = CertKind::kServer, unsigned short port = 0,
                             const std::string& host = "127.0.0.1");
  HttpsBrokerDouble(const std::string& cert_file, const std::string& key_file, unsigned short port = 0,
                    const std::string& host = "127.0.0.1");
  ~HttpsBrokerDouble();

  HttpsBrokerDouble(const HttpsBrokerDouble&) = delete;
  HttpsBrokerDouble& operator=(const HttpsBrokerDouble&) = delete;

  unsigned short port() const { return m_server->port(); }
  // "https://127.0.0.1:<port>" ("https://[::1]:<port>" on ::1)
  std::string url() const;
  // The same without the scheme: "127.0.0.1:<port>", "[::1]:<port>".
  std::string address() const { return m_server->address(); }

  void push_reply(ScriptedReply reply);
  void set_responder(Responder responder);

  std::vector<RecordedRequest> requests() const;
  std::size_t request_count() const;
  // Waits until at least n requests arrived; false after the time-out.
  bool wait_for_requests(std::size_t n,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // TLS connections accepted so far.
  int connections() const { return m_server->accepted(); }

  // From now on a connection that waits this long for the next request is
  // closed (with the TLS goodbye, or abruptly without it), as load
  // balancers and brokers close idle kept-alive connections.
  void close_idle_connections(std::chrono::milliseconds after, bool abrupt = false);
  // Connections closed so far for being idle.
  int idle_closes() const;

  // The next request that begins to arrive (on whichever connection) is
  // never answered: its connection is closed as its first bytes come in (with
  // the TLS goodbye, or abruptly), as when a server's idle time-out ends a
  // kept-alive connection just as the client sends on it. `first` is written
  // before the close (stray bytes, a line end after the last reply). The
  // request is not recorded.
  void close_at_next_request(bool abrupt = false, const std::string& first = std::string());
  // Requests whose connection close_at_next_request closed.
  int requests_cut_off() const;
  // Connections on which bytes came after a reply that closes them (while
  // its close_delay ran).
  int requests_on_closing_connections() const;

  // The next request that begins to arrive is answered with `reply` as soon
  // as `after_bytes` of it (header included) have come, the rest unread, as
  // a server answers a request too large for it (or any other) while the
  // client still writes; then the connection is closed (with the TLS goodbye
  // unless the reply's abrupt_close says otherwise), and with the request's
  // rest unread the close ends in a reset. The request is not recorded.
  // Called again before that, it answers the request after that one too.
  void answer_next_request_early(std::size_t after_bytes, ScriptedReply reply);
  // Requests that answer_next_request_early answered.
  int requests_answered_early() const;

  // The next connection found waiting for a request writes these records
  // (each a TLS record of its own, all in one TCP segment): bytes nobody
  // asked for, as a server out of step sends them after a reply.
  void write_while_idle(std::vector<std::string> records);
  // Idle writes whose bytes the client's side has acknowledged: they lie in
  // its socket, for its next read.
  int idle_writes_delivered() const;

  void stop();

 private:
  void serve(LoopbackTlsServer::Connection& connection);
  // Plays `reply` once `after_bytes` of the request in `in` have come.
  void answer_early(LoopbackTlsServer::Connection& connection, std::string& in, std::size_t after_bytes,
                    const ScriptedReply& reply);
  // Writes the pieces of `reply`; false when the peer is gone.
  bool play(LoopbackTlsServer::Connection& connection, const ScriptedReply& reply);
  // Writes what write_while_idle left for an idle connection, if anything.
  void write_idle_records(LoopbackTlsServer::Connection& connection);
  void end_connection(LoopbackTlsServer::Connection& connection, std::unique_lock<std::mutex>& lock, bool abrupt,
                      int& closes);
  ScriptedReply next_reply(const RecordedRequest& request);

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::deque<ScriptedReply> m_replies;
  Responder m_responder;
  std::vector<RecordedRequest> m_requests;
  std::chrono::milliseconds m_idle_limit{0};  // 0: idle connections stay
  bool m_idle_abrupt = false;
  int m_idle_closes = 0;
  bool m_close_at_next_request = false;
  bool m_close_at_next_request_abrupt = false;
  std::string m_close_at_next_request_first;
  int m_requests_cut_off = 0;
  struct EarlyAnswer {
    std::size_t after_bytes;
    ScriptedReply reply;
  };
  std::deque<EarlyAnswer> m_early_answers;
  int m_requests_answered_early = 0;
  int m_requests_on_closing_connections = 0;
  std::vector<std::string> m_idle_records;
  int m_idle_writes_delivered = 0;
  std::unique_ptr<LoopbackTlsServer> m_server;
};

}  // namespace test_support

// The HTTPS transport: a TLS connection to a broker whose certificate is
// judged by the verification mode and the pinned fingerprints, then XML
// posts over that connection with the session's cookies.
//
// Own it through std::shared_ptr (std::make_shared<HttpsXmlClient>()), like
// every IHttpsXmlClient: the broker clients hold their transports that way.
// Drive it from one thread: every completion and handler runs inside
// update() on that thread. Releasing the client drops whatever it still had
// pending; no handler runs after that.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <boost/asio/io_service.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/ssl/verify_context.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/noncopyable.hpp>
#include <boost/optional.hpp>

#include "certificate_store.h"
#include "https_xml_client_http.h"
#include "i_https_xml_client.h"
#include "kovra_security.h"
#include "security_modes.h"
#include "transport_clock.h"

class HttpsXmlClient : public IHttpsXmlClient,
                       public std::enable_shared_from_this<HttpsXmlClient>,
                       private boost::noncopyable {
 public:
  HttpsXmlClient();
  ~HttpsXmlClient() override;

  void connect(const std::string& url, Security::Modes mode, ConnectionHandler handler,
               const boost::posix_time::time_duration& timeout,
               const std::string& default_port) override;
  void cancel() override;
  // Runs the completions that are ready; with run, first waits until the
  // connect or exchange under way has ended (by its own outcome, or by its
  // deadline, which fires on time) or interrupt_update() was called.
  void update(bool run) override;
  void disconnect() override;
  void delete_cookies() override;
  void http_post(const std::string& xml, const HttpPostHandler& handler) override;
  void http_post_with_xml_path(const std::string& path, const std::string& xml,
                               const HttpPostHandler& handler) override;
  boost::asio::ssl::context& get_ssl_context() override;
  void abort_connection() override;
  // Wakes the waiting update through the I/O service.
  void interrupt_update() override;
  // Waits as update(true) does, for `limit` at most, until the request under
  // way has gone for good: ended, or written whole where it cannot go once
  // more (its reply has begun, or its connection was made for it).
  void let_request_leave(const boost::posix_time::time_duration& limit) override;

  // Splits "[http[s]://]host[:port][/path]" into m_host and m_port (the
  // default port when none is given), and the scheme as written ("https://",
  // or empty) into *scheme when asked; an IPv6 host comes in brackets, and
  // m_host takes it without them; a path is not used. False, and nothing
  // changed, when it is not an address (server_address::split).
  bool set_server_url(const std::string& url, const std::string& default_port,
                      std::string* scheme = nullptr);

  // The longest wait for the reply of one exchange (60 s unless changed).
  void set_exchange_timeout(const boost::posix_time::time_duration& timeout);
  static boost::posix_time::time_duration default_exchange_timeout();

  // The session cookies, in the order they are sent.
  const std::map<std::string, std::string>& cookies() const { return m_cookies; }

 private:
  // Tests look into the client's buffers through it (defined by the tests).
  friend class HttpsXmlClientTestPeer;

  using tcp = boost::asio::ip::tcp;
  using ssl_stream = boost::asio::ssl::stream<tcp::socket>;
  using WorkLeft = std::function<bool()>;

  // Runs the completions that are ready; first, with work_left, runs them
  // one at a time while it holds, until `until` on the transport clock (max:
  // no limit) or interrupt_update(), whose interruption that uses up.
  void run_work(const WorkLeft& work_left, TransportClock::time_point until, const char* caller);

  // Connection steps (https_xml_client_connect.cpp).
  // Starts the lookup, connection and handshake with the host, port and
  // mode of the last connect.
  void open_connection(std::uint64_t attempt, const ConnectionHandler& handler);
  void handle_resolve(std::uint64_t attempt, const boost::system::error_code& error,
                      tcp::resolver::results_type addresses, ConnectionHandler handler);
  void connect_next(std::uint64_t attempt, tcp::resolver::results_type::iterator next,
                    tcp::resolver::results_type::iterator end, ConnectionHandler handler);
  void handle_connect(std::uint64_t attempt, const boost::system::error_code& error,
                      tcp::resolver::results_type::iterator next,
                      tcp::resolver::results_type::iterator end, ConnectionHandler handler);
  void handle_handshake(std::uint64_t attempt, const boost::system::error_code& error,
                        ConnectionHandler handler);
  void deliver_connect_failure(const ConnectionHandler& handler, const std::string& step,
                               const std::string& reason);
  void arm_connect_deadline(std::uint64_t attempt, const boost::posix_time::time_duration& timeout,
                            const ConnectionHandler& handler);
  void disarm_connect_deadline();
  void fire_connect_timeout();
  void notice_clock_moves();

  // The host as the user's address names it (an IPv6 address in brackets),
  // for what is shown of a certificate problem.
  std::string shown_host() const;

  // Certificate verification policy, called by the TLS layer
  // (https_xml_client_certificate.cpp).
  bool verify_server(bool preverified, boost::asio::ssl::verify_context& ctx);
  bool judge_certificate(bool preverified, boost::asio::ssl::verify_context& ctx);

  // Exchange steps (https_xml_client_exchange.cpp).
  void send_request(std::uint64_t exchange, const HttpPostHandler& handler);
  void handle_write_complete(std::uint64_t exchange, const boost::system::error_code& error,
                             HttpPostHandler handler);
  void read_reply(std::uint64_t exchange, HttpPostHandler handler);
  void handle_read(std::uint64_t exchange, const boost::system::error_code& error,
                   std::size_t bytes, HttpPostHandler handler);
  // Ends the exchange on a failed write or read, closing its connection.
  void fail_exchange(const boost::system::error_code& error, const HttpPostHandler& handler);
  void handle_xml_reply(HttpPostHandler handler);
  void handle_exchange_timeout(std::uint64_t exchange, const boost::system::error_code& error,
                               HttpPostHandler handler);
  void finish_exchange(const HttpPostHandler& handler, const PostResult& result);
  // Ends the exchange under way, if any: its steps report nothing afterwards.
  void drop_exchange();

  // The rules of the connection kept between requests
  // (https_xml_client_kept_connection.cpp).
  // Remembers that a connect established the connection (and what the user
  // took with it): a later request may make it again.
  void note_connection_made(const Result& result);
  // Closes the connection; the cause is what the log says when the next
  // request connects again.
  void close_socket(const char* cause);
  // A new stream and a verdict as a new client has them: nothing of an
  // earlier connection (its TLS state, its certificate's problems) carries
  // over to the next. The cookies stay.
  void start_fresh_connection();
  // The kept-alive connection cannot carry the next request: the server
  // closed it (or spoke out of turn on it), or this client did.
  bool connection_gone();
  // Why, as the line logged before connecting again says it; after
  // connection_gone() said yes.
  std::string why_connection_gone() const;
  // Connects again, judging the certificate as the first connect did, then
  // sends the request.
  void reconnect_then_send(std::uint64_t exchange, const HttpPostHandler& handler);
  // Why a connection made again for a request may not carry it; empty when
  // it may.
  std::string reconnect_refusal(const Result& result) const;
  // The rule: the request under way may go once more, over a new
  // connection, if the server turns out to have closed this one.
  bool resendable() const;
  // The reply begun is the server's "408 Request Timeout".
  bool idle_timeout_reply() const;
  // The act: sends the request under way once more over a new connection.
  void resend(std::uint64_t exchange, const HttpPostHandler& handler);
  // The request under way may still need the client's work to reach the
  // server (see let_request_leave).
  bool request_leaving() const;

  boost::asio::io_service m_io_service;
  boost::asio::ssl::context m_ssl_context;
  // Replaced by every connect. Each pending step holds the stream it runs
  // on, so a replaced stream lives until its steps have ended.
  std::shared_ptr<ssl_stream> m_stream;
  tcp::resolver m_resolver;
  TransportTimer m_exchange_timer;
  // Bounds a whole connect attempt: it stays armed after the connection is
  // made, until a lookup failure or the next attempt disarms it.
  TransportTimer m_connect_timer;
  // Wakes the I/O service's timer check after a test moved the clock.
  TransportTimer m_clock_nudge;
  unsigned long m_clock_moves_seen = 0;

  std::map<std::string, std::string> m_cookies;

  // Verdict of the verification policy.
  bool m_accepted = true;
  bool m_verified = true;
  bool m_overridable = false;
  Security::X509CertInfo m_cert_info;
  std::string m_verify_message;
  bool m_pin_not_kept = false;  // a new host's certificate found the store full
  bool m_self_issued_error = false;
  bool m_date_error = false;
  bool m_error_seen = false;  // some verification error other than a missing CRL
  Security::certificate_store m_cert_store;

  Security::Modes m_security_mode = Security::kAskSettings;
  boost::optional<std::string> m_host;
  boost::optional<std::string> m_port;
  std::atomic<bool> m_abort_requested{false};
  // Set on the driving thread by what interrupt_update() posts; cleared when
  // a wait (update(true), let_request_leave) returns.
  bool m_update_interrupted = false;
  ConnectionHandler m_connect_deadline_handler;  // set while the connect deadline is armed
  bool m_connecting = false;                      // a connect attempt has not reported yet

  // A connect attempt ended by its time-out drops its late completions.
  std::uint64_t m_attempt = 0;
  // The connect attempt that the armed deadline bounds: connecting again for
  // a request does not disarm it.
  std::uint64_t m_deadline_attempt = 0;
  // A connect established the connection, and no disconnect followed: a
  // request finding it closed connects again first.
  bool m_reconnectable = false;
  // The stream carries a connection whose certificate was judged and taken
  // (closed since, perhaps); false while one is being made.
  bool m_connection_ready = false;
  // A whole reply came back on the current connection.
  bool m_connection_used = false;
  // Why this client last closed the connection.
  const char* m_close_cause = "";
  // How connection_gone() last found the connection gone.
  enum class Gone { kClosedHere, kClosedByServer, kStrayBytes };
  Gone m_gone_how = Gone::kClosedHere;
  // The certificate (SHA-1 fingerprint) with an overridable problem that the
  // connection was established with, which the user took by going on.
  std::string m_accepted_fingerprint;

  // Exchange state. The request may carry a password: it is overwritten once
  // it cannot be sent again (it went over a connection made for it, or the
  // reply has begun) or the exchange has ended.
  std::string m_request;
  // The request under way has been written whole.
  bool m_request_left = false;
  // A byte of the reply to the request under way has come back.
  bool m_reply_begun = false;
  // Why writing the request under way failed, while what the connection
  // still holds is read for a reply that came before the close.
  boost::system::error_code m_write_failure;
  https_xml::HttpReplyReader m_response;
  std::array<char, 16384> m_read_buffer{};
  std::uint64_t m_exchange = 0;
  bool m_exchange_pending = false;
  // A cancel (or a disconnect or abort, through it) closed the connection
  // under the exchange: its failure is handed over as abandoned.
  bool m_exchange_abandoned = false;
  boost::posix_time::time_duration m_exchange_timeout;
};

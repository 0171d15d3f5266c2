// A TLS (or plain, or silent) server on 127.0.0.1 (or another loopback
// address, ::1 among them) at a free port, for tests.
//
//   test_support::LoopbackTlsServer server({LoopbackTlsServer::Mode::kTls,
//       certs.cert_file(CertKind::kServer), certs.key_file(CertKind::kServer),
//       [](LoopbackTlsServer::Connection& c) { std::string in; c.read_some(in); c.write("..."); }});
//   client connects to "127.0.0.1:" + std::to_string(server.port())
//
// One accept thread; every accepted connection gets its own thread, which
// makes the TLS handshake (kTls) and then runs the handler. kSilent accepts
// and never speaks (a handshake that never ends); kPlain runs the handler on
// the bare socket (a peer that does not speak TLS: by default it answers the
// client's first bytes with an HTTP error and closes). The destructor (or
// stop()) unblocks every connection and joins every thread.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct ssl_st;
struct ssl_ctx_st;

namespace test_support {

class LoopbackTlsServer {
 public:
  enum class Mode { kTls, kSilent, kPlain };

  // One accepted connection, used only by its own thread.
  class Connection {
   public:
    Connection(LoopbackTlsServer& server, int fd, ssl_st* ssl, int index);
    ~Connection();

    // Appends received bytes to `into`, waiting up to `timeout` for some.
    // False on end of stream, error, time-out or server stop.
    bool read_some(std::string& into,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Reads until `into` contains `needle`. False as read_some.
    bool read_until(std::string& into, const std::string& needle,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Writes every byte. False when the peer is gone.
    bool write(const std::string& bytes);
    // Writes each text as a TLS record of its own, all of them in one TCP
    // segment, so that the peer's first read takes them together.
    bool write_in_one_segment(const std::vector<std::string>& records);
    // Waits until the peer's side has acknowledged every byte written, so
    // they lie in its socket for it to read. False after the time-out.
    bool wait_until_delivered(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Orderly close (TLS close-notify first).
    void close();
    // Closes the socket without any TLS goodbye.
    void close_abruptly();
    bool closed() const { return m_closed; }
    // The peer closed the connection (or it failed).
    bool peer_gone() const { return m_peer_gone; }
    bool stopping() const;
    // Order of acceptance, from 0.
    int index() const { return m_index; }

   private:
    LoopbackTlsServer& m_server;
    int m_fd;
    ssl_st* m_ssl;
    int m_index;
    bool m_closed = false;
    bool m_peer_gone = false;
  };

  using Handler = std::function<void(Connection&)>;

  struct Options {
    Mode mode = Mode::kTls;
    std::string cert_file;  // PEM; required for kTls
    std::string key_file;   // PEM; required for kTls
    Handler handler;        // kTls: default reads until the peer closes
    std::string host = "127.0.0.1";  // a loopback address to listen on ("::1" or "[::1]" too)
    unsigned short port = 0;         // 0: a free port
  };
  // A host that takes direct connections on `host`: the server certificate,
  // each connection closed once its handshake is done.
  static Options direct_host(const std::string& host);

  explicit LoopbackTlsServer(Options options);
  ~LoopbackTlsServer();

  LoopbackTlsServer(const LoopbackTlsServer&) = delete;
  LoopbackTlsServer& operator=(const LoopbackTlsServer&) = delete;

  unsigned short port() const { return m_port; }
  // "<host>:<port>", e.g. "127.0.0.1:40123" or "[::1]:40123"
  std::string address() const;

  int accepted() const { return m_accepted; }
  int handshakes_completed() const { return m_handshakes_ok; }
  int handshakes_failed() const { return m_handshakes_failed; }

  // Unblocks and joins everything; idempotent.
  void stop();

 private:
  void accept_loop();
  void serve(int fd, int index);

  Options m_options;
  ssl_ctx_st* m_ctx = nullptr;
  int m_listen_fd = -1;
  unsigned short m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_accepted{0};
  std::atomic<int> m_handshakes_ok{0};
  std::atomic<int> m_handshakes_failed{0};
  std::mutex m_mutex;
  std::set<int> m_open_fds;
  std::vector<std::thread> m_threads;
  std::thread m_accept_thread;
};

// The machine lets a socket bind ::1 (tests over IPv6 skip without it).
bool ipv6_loopback_available();

// An IPv6 socket reaches a listener on 127.0.0.1 through ::ffff:127.0.0.1
// (not where IPv6 is off, or sockets are IPv6-only by default).
bool ipv4_mapped_loopback_available();

}  // namespace test_support

// A loopback Kovra broker over real TLS, for the Kovra client's tests and the
// controller's end-to-end tests: it answers hello, get-authentication-method,
// authenticate, get-resource-list, allocate-resource and bye on
// "/kovra-broker/xml" from what the test configured, hands out a session
// cookie with the hello reply, and records every raw request.
//
//   test_support::KovraBrokerDouble broker;                 // kServer certificate
//   broker.set_account("alice", "test-pw", "CORP");
//   broker.set_desktops({{"d1", "Desktop 1"}});
//   client->connect_to_broker(broker.url(), ...);            // trust CertFactory's CA
//   ... broker.requests()[n].raw, broker.connections() ...
//
// A request after the hello that lacks the session cookie gets an error
// reply ("SESSION_REQUIRED"). kBrivaneOnly answers 404 on the Kovra path and a
// small XML document on "/broker/xml", as a Brivane broker would to the
// broker-type probe. Setters may be called at any time (thread-safe).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "https_broker_double.h"

namespace test_support {

struct KovraDesktop {
  KovraDesktop() = default;
  KovraDesktop(std::string desktop_id, std::string display_name)
      : id(std::move(desktop_id)), name(std::move(display_name)) {}

  std::string id;
  std::string name;
  std::string type = "DESKTOP";
  std::string state = "AVAILABLE";
  std::string session_type;  // empty: no session-type attribute
  std::vector<std::pair<std::string, std::string>> icons;  // size, data
  bool reset_allowed = false;
};

class KovraBrokerDouble {
 public:
  enum class Mode { kKovra, kBrivaneOnly };

  // port 0 takes a free port; host is the loopback address listened on
  // ("::1" for IPv6).
  explicit KovraBrokerDouble(Mode mode = Mode::kKovra, CertKind cert = CertKind::kServer,
                             unsigned short port = 0, const std::string& host = "127.0.0.1");

  KovraBrokerDouble(const KovraBrokerDouble&) = delete;
  KovraBrokerDouble& operator=(const KovraBrokerDouble&) = delete;

  // "https://127.0.0.1:<port>" ("https://[::1]:<port>" on ::1)
  std::string url() const { return m_http.url(); }
  unsigned short port() const { return m_http.port(); }

  // The hello reply's locale (default "en_US").
  void set_locale(const std::string& locale);
  // The method named in the hello and get-authentication-method replies
  // (default "AUTHENTICATE_VIA_PASSWORD").
  void set_method(const std::string& method);
  // Offered with the password method (default {"CORP"}).
  void set_domains(const std::vector<std::string>& domains);
  // The one account that authenticates (default "alice", "test-pw", "CORP");
  // other credentials get AUTH_FAILED_UNKNOWN_USERNAME_OR_PASSWORD.
  void set_account(const std::string& user, const std::string& password, const std::string& domain);
  void set_desktops(const std::vector<KovraDesktop>& desktops);
  // The allocation target of every desktop (default 10.0.0.5, 4172, sid-1, tag-1).
  void set_target(const std::string& address, const std::string& port, const std::string& session_id,
                  const std::string& connect_tag);
  // The next request of this kind ("hello", "authenticate", ...) gets these
  // reply bytes instead.
  void override_next(const std::string& request_kind, ScriptedReply reply);
  // Every request of this kind gets these reply bytes, after the one-off
  // overrides above are spent.
  void override_every(const std::string& request_kind, ScriptedReply reply);
  // Every reply says "Connection: close", and the connection is closed after
  // it, as a broker behind a proxy that keeps no connection does.
  void set_close_after_each_reply(bool close);
  // A whole reply that reports an error of the broker's ("<error-resp>").
  static ScriptedReply error_reply(const std::string& result_id, const std::string& text);

  // The session cookie's name=value pair, as a client must echo it.
  std::string session_cookie() const;

  std::vector<RecordedRequest> requests() const { return m_http.requests(); }
  bool wait_for_requests(std::size_t n) const { return m_http.wait_for_requests(n); }
  int connections() const { return m_http.connections(); }
  HttpsBrokerDouble& http() { return m_http; }

  // The reply documents, for tests that build scripts of their own.
  static std::string envelope(const std::string& response);

 private:
  ScriptedReply respond(const RecordedRequest& request);
  ScriptedReply reply_to(const RecordedRequest& request);
  ScriptedReply respond_kovra(const std::string& kind, const std::string& body, bool has_cookie);

  Mode m_mode;
  mutable std::mutex m_mutex;
  std::string m_locale = "en_US";
  std::string m_method = "AUTHENTICATE_VIA_PASSWORD";
  std::vector<std::string> m_domains{"CORP"};
  std::string m_user = "alice", m_password = "test-pw", m_domain = "CORP";
  std::vector<KovraDesktop> m_desktops;
  std::string m_address = "10.0.0.5", m_target_port = "4172", m_session_id = "sid-1", m_connect_tag = "tag-1";
  std::map<std::string, std::vector<ScriptedReply>> m_overrides;
  std::map<std::string, ScriptedReply> m_standing_overrides;
  bool m_session_open = false;
  bool m_close_after_each_reply = false;
  HttpsBrokerDouble m_http;  // last: its thread stops before the members above go
};

}  // namespace test_support

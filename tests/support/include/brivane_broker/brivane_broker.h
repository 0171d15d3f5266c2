// A loopback Zandrel Brivane Connection Server for tests: it speaks the XML
// interface over the HTTPS broker double and plays one login from a script.
//
//   test_support::BrivaneBrokerDouble broker;              // default script
//   transport->get_ssl_context().load_verify_file(CertFactory::shared().ca_file());
//   client->connect_to_broker(broker.url(), ...);           // mode 2 verifies
//   ... set-locale, get-configuration, the password, desktops, connection ...
//   broker.request_kinds() == {"set-locale", "get-configuration", ...}
//   broker.https().requests()[i].raw / .body: the exact bytes received
//
// Any path other than "/broker/xml" gets 404. What it answers, by the
// request's first element:
//   set-locale, get-tunnel-connection, do-logout   ok
//   get-configuration      script.first_screen: "windows-password" (the
//                          default) with script.domains, or any other screen
//   do-submit-authentication
//       "windows-password" with the scripted user, password and domain:
//           the next of script.further_screens as a partial reply, or ok;
//       with anything else: the "windows-password" screen again, with an
//           "error" parameter; every other screen is accepted and moves on
//           (after a first screen other than "windows-password", to
//           script.further_screens)
//       Once it has asked for "windows-password-expired" (a further or
//       first screen: the password is right but has expired), the server
//       waits for a new password: an answer to any other screen gets an
//       error reply ("expected an answer to screen ...") until do-logout,
//       and the configuration names that screen again.
//   get-desktops           script.desktops (a desktop without_id lacks <id>)
//   get-desktop-connection script.address, script.port, script.token
//   anything else          an error reply with error-code "UNKNOWN_REQUEST"
// The first reply carries the Set-Cookie line of script.cookie. A reply
// pushed with https().push_reply() is played before any of these.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cert_factory.h"
#include "https_broker_double.h"

namespace test_support {

struct BrivaneDesktop {
  std::string id;
  std::string name;
  bool reset_allowed = false;
  bool without_id = false;  // listed without its <id> element
};

struct BrivaneBrokerScript {
  std::string cookie_name = "JSESSIONID";
  std::string cookie_value = "brivane-session-7f3a";
  std::vector<std::string> domains = {"CORP", "LAB"};
  std::string user_name = "jdoe";
  std::string password = "pa&<ss";
  std::string domain = "CORP";
  // The screen that the configuration names.
  std::string first_screen = "windows-password";
  // Screens asked, in order, after the password was accepted, e.g.
  // "securid-passcode", "securid-nexttokencode", "disclaimer".
  std::vector<std::string> further_screens;
  std::string disclaimer_text = "Authorised use only.";
  std::vector<BrivaneDesktop> desktops = {{"desktop-2", "Lab", false, false},
                                          {"desktop-1", "Office", true, false}};
  std::string address = "10.20.30.40";
  std::string port = "4172";
  std::string token = "session-token-9d2c";
  // Every reply says "Connection: close", and the connection is closed 50 ms
  // after it, as a server at its per-connection request limit does.
  bool close_after_each_reply = false;
};

class BrivaneBrokerDouble {
 public:
  // port 0 takes a free port.
  explicit BrivaneBrokerDouble(BrivaneBrokerScript script = BrivaneBrokerScript(),
                               CertKind cert = CertKind::kServer, unsigned short port = 0,
                               const std::string& host = "127.0.0.1");

  BrivaneBrokerDouble(const BrivaneBrokerDouble&) = delete;
  BrivaneBrokerDouble& operator=(const BrivaneBrokerDouble&) = delete;

  // "https://127.0.0.1:<port>" ("https://[::1]:<port>" on ::1)
  std::string url() const { return m_https.url(); }
  // The recorded requests and the reply queue.
  HttpsBrokerDouble& https() { return m_https; }
  const HttpsBrokerDouble& https() const { return m_https; }

  // What each request asked for, in order: its first element's name, with
  // ":" and the screen name for do-submit-authentication.
  std::vector<std::string> request_kinds() const;
  // Changes the script for the requests still to come.
  void set_script(const BrivaneBrokerScript& script);
  // The desktop ids asked for by get-desktop-connection, in order.
  std::vector<std::string> connected_desktop_ids() const;

  // Reply documents, for tests that push their own replies.
  static std::string ok_reply(const std::string& element);
  static std::string error_reply(const std::string& element, const std::string& error_code,
                                 const std::string& error_message,
                                 const std::string& user_message);
  // A partial submit-authentication reply naming a screen; params are
  // name/value pairs (a name may repeat for several values).
  static std::string screen_reply(const std::string& screen,
                                  const std::vector<std::pair<std::string, std::string>>& params);
  static std::string escaped(const std::string& text);

 private:
  ScriptedReply respond(const RecordedRequest& request);
  std::string answer(const std::string& kind, const std::string& screen,
                     const std::map<std::string, std::string>& params,
                     const std::string& desktop_id);
  std::string next_screen_or_done();
  // A screen asked for, remembering whether the server now waits on it.
  std::string ask(const std::string& screen);
  std::vector<std::pair<std::string, std::string>> screen_params(const std::string& screen) const;

  mutable std::mutex m_mutex;
  BrivaneBrokerScript m_script;
  std::vector<std::string> m_kinds;
  std::vector<std::string> m_desktop_ids;
  size_t m_next_screen = 0;
  bool m_awaiting_new_password = false;
  bool m_cookie_sent = false;
  HttpsBrokerDouble m_https;  // last: its server thread calls respond()
};

}  // namespace test_support

/*
 * Stands in for an HTTPS broker that speaks XML at /broker/xml, answering each request from a
 * BrivaneBrokerScript. respond parses the first element inside <broker> into a request kind, a
 * screen name, its parameters and a desktop id. It logs the kind (with the screen, if any) and
 * passes them to answer, which runs a small authentication flow. get-configuration presents the
 * first screen. Each do-submit-authentication then moves through the script's further screens
 * until it replies ok. A screen reporting an expired password must be answered before anything
 * else. A mutex guards the script, the flow's position and the logs, which the test reads through
 * the accessors while requests are being answered.
 */
#include "brivane_broker.h"

#include <rapidxml/rapidxml.hpp>

namespace test_support {

namespace {

// A missing node reads as an empty string, so absent elements need no separate checks below.
std::string text_of(const rapidxml::xml_node<>* node) {
  return node ? std::string(node->value(), node->value_size()) : std::string();
}

std::string name_of(const rapidxml::xml_node<>* node) {
  return std::string(node->name(), node->name_size());
}

// Presenting this screen sets m_awaiting_new_password; only an answer to it, or a logout, clears
// that flag.
const char kExpiredScreen[] = "windows-password-expired";

// Every reply is wrapped in the same broker envelope, with CRLF line ends.
std::string document(const std::string& inner) {
  return "<?xml version=\"1.0\"?>\r\n<broker version=\"4.0\">" + inner + "</broker>\r\n";
}

}  // namespace

// The lambda captures this, and m_https, the server that calls it, is a member of this object.
BrivaneBrokerDouble::BrivaneBrokerDouble(BrivaneBrokerScript script, CertKind cert, unsigned short port,
                                         const std::string& host)
    : m_script(std::move(script)), m_https(cert, port, host) {
  m_https.set_responder([this](const RecordedRequest& request) { return respond(request); });
}

// Returns a copy taken under the lock, so the caller gets a snapshot that later requests do not
// change.
std::vector<std::string> BrivaneBrokerDouble::request_kinds() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_kinds;
}

// Restarts the screen flow for a new script; the logged kinds and desktop ids, and whether the
// cookie has been sent, are kept.
void BrivaneBrokerDouble::set_script(const BrivaneBrokerScript& script) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_script = script;
  m_next_screen = 0;
  m_awaiting_new_password = false;
}

std::vector<std::string> BrivaneBrokerDouble::connected_desktop_ids() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_desktop_ids;
}

std::string BrivaneBrokerDouble::escaped(const std::string& text) { return xml_escape(text); }

std::string BrivaneBrokerDouble::ok_reply(const std::string& element) {
  return document("<" + element + "><result>ok</result></" + element + ">");
}

// Each empty field is left out of the reply, not sent as an empty element.
std::string BrivaneBrokerDouble::error_reply(const std::string& element,
                                             const std::string& error_code,
                                             const std::string& error_message,
                                             const std::string& user_message) {
  std::string inner = "<result>error</result>";
  if (!error_code.empty()) inner += "<error-code>" + escaped(error_code) + "</error-code>";
  if (!error_message.empty()) {
    inner += "<error-message>" + escaped(error_message) + "</error-message>";
  }
  if (!user_message.empty()) inner += "<user-message>" + escaped(user_message) + "</user-message>";
  return document("<" + element + ">" + inner + "</" + element + ">");
}

// Grouping keeps the order in which names first appear: {domain,A},{text,x},{domain,B} gives a
// domain param with values A and B, followed by a text param.
std::string BrivaneBrokerDouble::screen_reply(
    const std::string& screen, const std::vector<std::pair<std::string, std::string>>& params) {
  // Values of one name are grouped into one param element, in order.
  std::vector<std::pair<std::string, std::vector<std::string>>> grouped;
  for (const auto& p : params) {
    auto it = grouped.begin();
    while (it != grouped.end() && it->first != p.first) ++it;
    if (it == grouped.end()) {
      grouped.push_back({p.first, {p.second}});
    } else {
      it->second.push_back(p.second);
    }
  }
  std::string xml = "<submit-authentication><result>partial</result><authentication><screen>"
                    "<name>" + escaped(screen) + "</name><params>";
  for (const auto& g : grouped) {
    xml += "<param><name>" + escaped(g.first) + "</name><values>";
    for (const std::string& v : g.second) xml += "<value>" + escaped(v) + "</value>";
    xml += "</values></param>";
  }
  xml += "</params></screen></authentication></submit-authentication>";
  return document(xml);
}

ScriptedReply BrivaneBrokerDouble::respond(const RecordedRequest& request) {
  // The server speaks only on its own path, so that the broker-type probe's
  // first try (the Kovra path) finds nothing there.
  if (request.path != "/broker/xml") return ScriptedReply::status(404, "Not Found", "<html>not found</html>");
  // Read the request as the broker would; a body that does not parse is
  // answered like an unknown request.
  std::string kind;
  std::string screen;
  std::string desktop_id;
  std::map<std::string, std::string> params;
  // rapidxml parses in place and needs a writable, null-terminated buffer, so the body is copied
  // and terminated.
  std::vector<char> body(request.body.begin(), request.body.end());
  body.push_back('\0');
  rapidxml::xml_document<> doc;
  try {
    doc.parse<0>(body.data());
    if (rapidxml::xml_node<>* broker = doc.first_node("broker")) {
      if (rapidxml::xml_node<>* first = broker->first_node()) {
        kind = name_of(first);
        if (rapidxml::xml_node<>* s = first->first_node("screen")) {
          screen = text_of(s->first_node("name"));
          if (rapidxml::xml_node<>* ps = s->first_node("params")) {
            for (auto* p = ps->first_node("param"); p; p = p->next_sibling("param")) {
              rapidxml::xml_node<>* values = p->first_node("values");
              // Only the first value of each param is read, and a later param with the same name
              // replaces an earlier one.
              params[text_of(p->first_node("name"))] =
                  text_of(values ? values->first_node("value") : nullptr);
            }
          }
        }
        desktop_id = text_of(first->first_node("desktop-id"));
      }
    }
  } catch (const rapidxml::parse_error&) {
    // After a parse error the kind is cleared, so answer sends back the unknown-request error.
    kind.clear();
  }

  std::lock_guard<std::mutex> lock(m_mutex);
  // Logged as, for example, "do-submit-authentication:windows-password", or just "get-desktops"
  // for a request without a screen.
  m_kinds.push_back(screen.empty() ? kind : kind + ":" + screen);
  const std::string xml = answer(kind, screen, params, desktop_id);
  std::string headers;
  // The cookie goes out only on the first reply this object ever sends; set_script does not reset
  // this.
  if (!m_cookie_sent) {
    headers = "Set-Cookie: " + m_script.cookie_name + "=" + m_script.cookie_value +
              "; Path=/broker; Secure; HttpOnly\r\n";
    m_cookie_sent = true;
  }
  // With close_after_each_reply, the reply says Connection: close, and the server closes the
  // connection 50 ms after sending it.
  if (!m_script.close_after_each_reply) return ScriptedReply::ok(xml, headers);
  ScriptedReply reply = ScriptedReply::ok(xml, "Connection: close\r\n" + headers);
  reply.close_after = true;
  reply.close_delay = std::chrono::milliseconds(50);
  return reply;
}

// m_next_screen indexes further_screens; once every screen has been presented, a submit gets a
// plain ok.
std::string BrivaneBrokerDouble::next_screen_or_done() {
  if (m_next_screen >= m_script.further_screens.size()) {
    return document("<submit-authentication><result>ok</result></submit-authentication>");
  }
  return ask(m_script.further_screens[m_next_screen++]);
}

// Presenting the expired-password screen sets the flag, so the next submit has to answer that
// screen.
std::string BrivaneBrokerDouble::ask(const std::string& screen) {
  if (screen == kExpiredScreen) m_awaiting_new_password = true;
  return screen_reply(screen, screen_params(screen));
}

// A screen not listed here is sent without params.
std::vector<std::pair<std::string, std::string>> BrivaneBrokerDouble::screen_params(
    const std::string& screen) const {
  std::vector<std::pair<std::string, std::string>> params;
  if (screen == "windows-password") {
    for (const std::string& d : m_script.domains) params.push_back({"domain", d});
  }
  if (screen == "disclaimer") params.push_back({"text", m_script.disclaimer_text});
  if (screen == "securid-pinchange") params.push_back({"message", "Enter a new PIN"});
  if (screen == "cert-auth") params.push_back({"user", m_script.user_name});
  if (screen == "securid-passcode") params.push_back({"username", m_script.user_name});
  return params;
}

std::string BrivaneBrokerDouble::answer(const std::string& kind, const std::string& screen,
                                        const std::map<std::string, std::string>& params,
                                        const std::string& desktop_id) {
  // A logout drops a pending new-password screen, so the next configuration starts from the
  // script's first screen again.
  if (kind == "do-logout") m_awaiting_new_password = false;
  if (kind == "set-locale" || kind == "get-tunnel-connection" || kind == "do-logout") {
    const std::string element = kind == "set-locale"               ? "set-locale"
                                : kind == "get-tunnel-connection" ? "tunnel-connection"
                                                                  : "logout";
    return ok_reply(element);
  }
  if (kind == "get-configuration") {
    // The screen as a submit reply names it, moved into a configuration.
    std::string screen_xml = ask(m_awaiting_new_password ? kExpiredScreen : m_script.first_screen);
    const std::string::size_type from = screen_xml.find("<authentication>");
    // 17 is the length of "</authentication>", so the cut keeps the closing tag.
    const std::string::size_type to = screen_xml.find("</authentication>") + 17;
    // A new configuration starts the further screens from the beginning.
    m_next_screen = 0;
    return document("<configuration><result>ok</result>" + screen_xml.substr(from, to - from) +
                    "</configuration>");
  }
  if (kind == "do-submit-authentication") {
    // While a new password is pending, an answer to any other screen gets an error, and the flow
    // does not move on.
    if (m_awaiting_new_password && screen != kExpiredScreen) {
      return error_reply("submit-authentication", "",
                         std::string("expected an answer to screen '") + kExpiredScreen + "', got '" + screen + "'",
                         "");
    }
    if (screen == kExpiredScreen) m_awaiting_new_password = false;  // a new password: on to the next screen
    if (screen == "windows-password") {
      auto value = [&params](const char* name) {
        auto it = params.find(name);
        return it == params.end() ? std::string() : it->second;
      };
      // Bad credentials bring the windows-password screen back, with the domains and an error
      // param, and do not move the flow on.
      if (value("username") != m_script.user_name || value("password") != m_script.password ||
          value("domain") != m_script.domain) {
        std::vector<std::pair<std::string, std::string>> again;
        for (const std::string& d : m_script.domains) again.push_back({"domain", d});
        again.push_back({"error", "Unknown user name or bad password."});
        return screen_reply("windows-password", again);
      }
      // A correct login starts the further screens from the first one, even if some were presented
      // before.
      m_next_screen = 0;
    }
    return next_screen_or_done();
  }
  if (kind == "get-desktops") {
    std::string xml = "<desktops><result>ok</result>";
    for (const BrivaneDesktop& d : m_script.desktops) {
      xml += "<desktop>";
      // without_id leaves out the id element.
      if (!d.without_id) xml += "<id>" + escaped(d.id) + "</id>";
      xml += "<name>" + escaped(d.name) + "</name><type>pooled</type><reset-allowed>" +
             std::string(d.reset_allowed ? "true" : "false") + "</reset-allowed></desktop>";
    }
    return document(xml + "</desktops>");
  }
  if (kind == "get-desktop-connection") {
    // Each desktop id asked for is logged, even an empty one, for connected_desktop_ids.
    m_desktop_ids.push_back(desktop_id);
    return document("<desktop-connection><result>ok</result><id>" + escaped(desktop_id) +
                    "</id><address>" + escaped(m_script.address) + "</address><port>" +
                    escaped(m_script.port) + "</port><protocol-settings><token>" +
                    escaped(m_script.token) + "</token></protocol-settings></desktop-connection>");
  }
  // A request kind the double does not know, or a body that did not parse, gets an error whose
  // element is named after the kind, or "unknown" when there is none.
  return error_reply(kind.empty() ? "unknown" : kind, "UNKNOWN_REQUEST",
                     "The broker does not know this request.", "");
}

}  // namespace test_support

/*
 * Implements the shared part of the broker clients: the transport they post through, the desktops
 * last listed, text helpers for escaping and line ends, and default authentication steps for
 * protocols that do not offer them. The transport is only read or swapped under m_transport_mutex,
 * so callers take a shared copy with current_transport and use it without the lock. Desktops are
 * kept in a map keyed by id and handed out as a list by get_desktop_list. Subclasses such as the
 * Brivane client override the steps they support.
 */
#include "connection_broker_client.h"

#include <cstring>
#include <utility>

#include "https_xml_client.h"
#include "secret_memory.h"
#include "zorv_event.h"

namespace {

// Every entry trace goes through the same event message, with the method's signature as its only
// argument.
void log_entry(const char* signature) {
  mZORV_EVENT_LOG_MESSAGE(134, 4, 0, "ENTRY: %s", signature);
}

}  // namespace

// HttpsXmlClient takes shared ownership of itself for every exchange, so it
// must be made by a shared pointer from the start.
std::shared_ptr<IHttpsXmlClient> ConnectionBrokerClient::make_default_transport() {
  return std::make_shared<HttpsXmlClient>();
}

ConnectionBrokerClient::ConnectionBrokerClient() : m_transport(make_default_transport()) {
  log_entry("ConnectionBrokerClient::ConnectionBrokerClient()");
}

ConnectionBrokerClient::ConnectionBrokerClient(std::shared_ptr<IHttpsXmlClient> transport)
    : m_transport(std::move(transport)) {
  log_entry("ConnectionBrokerClient::ConnectionBrokerClient(boost::shared_ptr<IHttpsXmlClient>)");
}

ConnectionBrokerClient::~ConnectionBrokerClient() = default;

// The list is cleared first, so it ends up holding exactly the stored desktops, in the map's
// iteration order.
void ConnectionBrokerClient::get_desktop_list(DesktopInfoList& list) {
  log_entry("virtual void ConnectionBrokerClient::get_desktop_list(DesktopInfoList &)");
  list.clear();
  list.reserve(m_desktops.size());
  for (const auto& entry : m_desktops) list.push_back(entry.second);
}

// Each of the five XML special characters becomes its entity and every other byte is copied; for
// a<b the sizing pass counts 1 + 4 + 1 = 6 and the result is a&lt;b.
std::string ConnectionBrokerClient::html_encode(std::string text) const {
  log_entry("std::string ConnectionBrokerClient::html_encode(std::string) const");
  auto entity = [](char c) -> const char* {
    switch (c) {
      case '"': return "&quot;";
      case '&': return "&amp;";
      case '\'': return "&apos;";
      case '<': return "&lt;";
      case '>': return "&gt;";
      default: return nullptr;
    }
  };
  // The text may be a password: the result is sized once, so that no
  // outgrown buffer keeps part of it, and the copy taken is overwritten.
  std::size_t size = 0;
  for (char c : text) size += entity(c) ? std::strlen(entity(c)) : 1;
  std::string out;
  out.reserve(size);
  for (char c : text) {
    if (const char* e = entity(c)) {
      out += e;
    } else {
      out += c;
    }
  }
  // text is this function's own parameter, so wiping it leaves the caller's string untouched.
  secret_memory::wipe(text);
  return out;
}

std::string ConnectionBrokerClient::cr_to_crlf(std::string text) const {
  log_entry("std::string ConnectionBrokerClient::cr_to_crlf(std::string) const");
  std::string out;
  // Reserved for the case with no carriage return; each carriage return adds one byte, so a\rb
  // becomes a\r\nb, four bytes.
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '\r') out += '\n';
  }
  return out;
}

std::string ConnectionBrokerClient::connect_failure_reason(int outcome,
                                                           const std::string& transport_reason) {
  // A reason from the transport always wins; otherwise the outcome picks a fixed text, and an
  // unlisted outcome such as 7 gives unknown connection result 7.
  if (!transport_reason.empty()) return transport_reason;
  switch (outcome) {
    case IHttpsXmlClient::Result::kAborted: return "connection aborted";
    case IHttpsXmlClient::Result::kTimedOut: return "connection timed out";
    case IHttpsXmlClient::Result::kError: return "connection failed";
    default: return "unknown connection result " + std::to_string(outcome);
  }
}

// --- authentication steps a protocol may not offer

void ConnectionBrokerClient::unimplemented_auth_method(const char* operation,
                                                       const AuthenticationHandler& handler) const {
  // An empty handler means nobody is told; otherwise the handler gets a Result naming the
  // operation through client_class_name() and the given signature text, together with an empty
  // AuthResult.
  if (!handler) return;
  handler(Result(true, false, "virtual void " + client_class_name() + "::" + operation,
                 "error - unimplemented auth method"),
          AuthResult());
}

void ConnectionBrokerClient::send_securid_authentication(std::string, std::string, AuthenticationHandler handler) {
  unimplemented_auth_method("send_securid_authentication(std::string, std::string, AuthenticationHandler)", handler);
}

void ConnectionBrokerClient::send_securid_token_code(std::string, AuthenticationHandler handler) {
  unimplemented_auth_method("send_securid_token_code(std::string, AuthenticationHandler)", handler);
}

void ConnectionBrokerClient::send_securid_pinchange(std::string, std::string, AuthenticationHandler handler) {
  unimplemented_auth_method("send_securid_pinchange(std::string, std::string, AuthenticationHandler)", handler);
}

void ConnectionBrokerClient::send_securid_wait(AuthenticationHandler handler) {
  unimplemented_auth_method("send_securid_wait(AuthenticationHandler)", handler);
}

void ConnectionBrokerClient::send_accept_disclaimer(bool, AuthenticationHandler handler) {
  unimplemented_auth_method("send_accept_disclaimer(bool, AuthenticationHandler)", handler);
}

void ConnectionBrokerClient::send_new_password(std::string, std::string, std::string,
                                               AuthenticationHandler handler) {
  unimplemented_auth_method("send_new_password(std::string, std::string, std::string, AuthenticationHandler)",
                            handler);
}

void ConnectionBrokerClient::send_certificate_confirmation(bool, AuthenticationHandler handler) {
  unimplemented_auth_method("send_certificate_confirmation(bool, AuthenticationHandler)", handler);
}

void ConnectionBrokerClient::replace_desktops(DesktopMap desktops) {
  // Swapping puts the old map into the parameter, which releases it when the function returns.
  m_desktops.swap(desktops);
}

void ConnectionBrokerClient::replace_desktops(const DesktopInfoList& desktops) {
  DesktopMap map;
  // A later entry with the same id wins, as it would in a listing that
  // named the desktop twice.
  for (const DesktopInfo& desktop : desktops) map[desktop.id] = desktop;
  m_desktops.swap(map);
}

// Returns a shared copy taken under the lock, so the caller keeps the transport alive even if
// replace_transport swaps it out right after.
std::shared_ptr<IHttpsXmlClient> ConnectionBrokerClient::current_transport() const {
  std::lock_guard<std::mutex> lock(m_transport_mutex);
  return m_transport;
}

void ConnectionBrokerClient::replace_transport(std::shared_ptr<IHttpsXmlClient> transport) {
  {
    std::lock_guard<std::mutex> lock(m_transport_mutex);
    m_transport.swap(transport);
  }
  // `transport` now holds the old one; it is released here, outside the lock.
}

/*
 * Stands in for a broker client when the host is reached directly. Connecting returns false, and
 * the disconnect goes straight to the transport. Every request answers its handler before
 * returning: five report an error, and the logout reports a clean Result. A null handler is
 * skipped, so nothing is reported for it.
 */
#include "hardhost_broker_client.h"

#include "i_https_xml_client.h"

#include <utility>

namespace {

// The shared reason text of the five requests that fail.
const char kNoBroker[] = "a direct connection has no broker";

// Marks the Result as a whole error (is_partial false), with the step in context and the reason in
// detail. For send_hello, context gets the method's full signature text and detail gets kNoBroker.
ConnectionBrokerClient::Result error(const std::string& step, const std::string& reason) {
  ConnectionBrokerClient::Result out;
  out.is_error = true;
  out.is_partial = false;
  out.context = step;
  out.detail = reason;
  return out;
}

}  // namespace

HardhostBrokerClient::HardhostBrokerClient() {}

// disconnect_from_broker calls through m_transport, so a transport must be set before that call.
HardhostBrokerClient::HardhostBrokerClient(std::shared_ptr<IHttpsXmlClient> transport)
    : ConnectionBrokerClient(std::move(transport)) {}

HardhostBrokerClient::~HardhostBrokerClient() {}

// There is nothing to pump, since no request leaves any work pending.
void HardhostBrokerClient::update() {}

bool HardhostBrokerClient::connect_to_broker(std::string, std::string, std::string, std::string, std::string,
                                             Security::Modes, BrokerConnectedHandler, bool) {
  return false;
}

void HardhostBrokerClient::disconnect_from_broker() { m_transport->disconnect(); }

// The six requests answer inside the call: a flow that steps back through the
// logout and the hello never waits for a broker that does not exist.

void HardhostBrokerClient::send_hello(SendHelloResponseHandler handler) {
  // The empty HelloResult and AuthResult go with the error, so the caller receives no locale and
  // no authentication method.
  if (handler) handler(error("virtual void HardhostBrokerClient::send_hello(SendHelloResponseHandler)", kNoBroker),
                       HelloResult(), AuthResult());
}

void HardhostBrokerClient::get_authentication_configuration(AuthenticationHandler handler) {
  if (handler) {
    handler(error("virtual void HardhostBrokerClient::get_authentication_configuration(AuthenticationHandler)",
                  kNoBroker),
            AuthResult());
  }
}

void HardhostBrokerClient::send_password_authentication(std::string, std::string, std::string,
                                                        AuthenticationHandler handler) {
  if (handler) {
    handler(error("virtual void HardhostBrokerClient::send_password_authentication(std::string, std::string, "
                  "std::string, AuthenticationHandler)",
                  kNoBroker),
            AuthResult());
  }
}

void HardhostBrokerClient::send_get_desktop_list_request(DesktopsListHandler handler) {
  // The list handler takes only the Result, and no desktops are stored.
  if (handler) handler(error("virtual void HardhostBrokerClient::send_get_desktop_list_request(DesktopsListHandler)",
                             kNoBroker));
}

void HardhostBrokerClient::send_connect_to_desktop(std::string, DesktopConnectHandler handler) {
  if (handler) {
    handler(error("virtual void HardhostBrokerClient::send_connect_to_desktop(std::string, DesktopConnectHandler)",
                  kNoBroker),
            DesktopConnectionResult());
  }
}

void HardhostBrokerClient::send_do_logout(LogoutHandler handler) {
  // Nothing to log out of: that is a success.
  if (handler) handler(Result());
}

// This returns the same name as KovraBrokerClient. Only client_class_name tells the two apart.
std::string HardhostBrokerClient::name() const { return "Kovra"; }

std::string HardhostBrokerClient::client_class_name() const { return "HardhostBrokerClient"; }

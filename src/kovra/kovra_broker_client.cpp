#include "kovra_broker_client.h"

#include <utility>
#include <vector>

#include "kovra_replies.h"
#include "kovra_requests.h"
#include "secret_memory.h"
#include "timezone.h"

namespace {

const char kKovraPath[] = "/kovra-broker/xml";
// How long the request under way at the disconnect may still take to leave.
const boost::posix_time::seconds kLastRequestTime(2);

using secret_memory::wipe;

}  // namespace

KovraBrokerClient::KovraBrokerClient() : m_time_zone_source(&get_timezone_windows) {}

KovraBrokerClient::KovraBrokerClient(std::shared_ptr<IHttpsXmlClient> transport)
    : ConnectionBrokerClient(std::move(transport)), m_time_zone_source(&get_timezone_windows) {}

KovraBrokerClient::~KovraBrokerClient() {}

void KovraBrokerClient::update() {
  // A completion may replace nothing here, but keep the transport alive for
  // the whole poll all the same.
  std::shared_ptr<IHttpsXmlClient> transport = m_transport;
  transport->update(false);
}

bool KovraBrokerClient::connect_to_broker(std::string url, std::string product_name, std::string product_version,
                                          std::string platform, std::string locale, Security::Modes mode,
                                          BrokerConnectedHandler handler, bool /*use_smartcard*/) {
  m_product_name = std::move(product_name);
  m_product_version = std::move(product_version);
  m_platform = std::move(platform);
  m_locale = std::move(locale);
  m_transport->connect(
      url, mode,
      while_alive(&KovraBrokerClient::handle_connect_to_broker, handler),
      boost::posix_time::time_duration(boost::posix_time::not_a_date_time), "443");
  return true;
}

void KovraBrokerClient::handle_connect_to_broker(IHttpsXmlClient::Result result, BrokerConnectedHandler handler) {
  if (!handler) return;
  switch (result.value) {
    case IHttpsXmlClient::Result::kConnected:
      handler(Result(), CertResult(result.verified));
      return;
    case IHttpsXmlClient::Result::kCertificateProblem:
      handler(Result(), CertResult(result.cert_info, result.err_msg, result.host, result.overridable,
                                   std::vector<std::string>(), CertResult::SCardCert_NoneValid));
      return;
    default: {
      // A failure, an abort, a time-out or a code this client does not know:
      // each ends the wait with an error, so that no caller waits forever.
      const std::string step = result.typ_msg.empty() ? "connecting to broker" : result.typ_msg;
      handler(kovra_replies::error(step, connect_failure_reason(result.value, result.err_msg)),
              CertResult(result.verified));
      return;
    }
  }
}

void KovraBrokerClient::disconnect_from_broker() {
  // The bye goes just before the disconnect, and its answer is not read.
  // It may still need the transport's work: a new connection (the broker
  // closed the last one), whose handshake the disconnect would cut off, or,
  // on a kept connection, going once more when the broker drops it
  // unanswered. It gets a short time for that: long enough for a broker that
  // answers, short enough that nobody waits for one that does not (an ending
  // after a stop signal included).
  m_transport->let_request_leave(kLastRequestTime);
  m_transport->disconnect();
}

void KovraBrokerClient::get_envelope_prefix(std::ostream& out) { out << kovra_requests::envelope_prefix(); }

void KovraBrokerClient::get_envelope_suffix(std::ostream& out) { out << kovra_requests::envelope_suffix(); }

void KovraBrokerClient::post(const std::string& request, const IHttpsXmlClient::HttpPostHandler& completion) {
  m_transport->http_post_with_xml_path(kKovraPath, request, completion);
}

const kovra_xml::Node* KovraBrokerClient::get_response_node(const IHttpsXmlClient::PostResult& result,
                                                            const std::function<void(Result)>& handler) {
  Result failure;
  const kovra_xml::Node* response = kovra_replies::response_node(result, failure);
  if (!response && handler) handler(failure);
  return response;
}

bool KovraBrokerClient::check_for_error_resp(const kovra_xml::Node* response,
                                             const std::function<void(Result)>& handler) {
  Result failure;
  if (!kovra_replies::error_resp(response, failure)) return false;
  if (handler) handler(failure);
  return true;
}

// --- bye

void KovraBrokerClient::send_do_logout(LogoutHandler handler) {
  post(kovra_requests::bye(),
       while_alive(&KovraBrokerClient::handle_do_logout, handler));
}

void KovraBrokerClient::handle_do_logout(IHttpsXmlClient::PostResult /*result*/, LogoutHandler handler) {
  // The session ends whatever the broker answers.
  if (handler) handler(Result());
  m_transport->delete_cookies();
}

// --- hello

void KovraBrokerClient::send_hello(SendHelloResponseHandler handler) {
  post(kovra_requests::hello(html_encode(m_product_name), html_encode(m_product_version), html_encode(m_platform),
                             html_encode(m_locale)),
       while_alive(&KovraBrokerClient::handle_hello_resp, handler));
}

void KovraBrokerClient::handle_hello_resp(IHttpsXmlClient::PostResult result, SendHelloResponseHandler handler) {
  if (!handler) return;
  auto fail = [&handler](Result failure) { handler(failure, HelloResult(), AuthResult()); };
  const kovra_xml::Node* response = get_response_node(result, fail);
  if (!response) return;
  std::string locale;
  Result hello = kovra_replies::hello(response, locale);
  if (hello.is_error) {
    fail(hello);
    return;
  }
  HelloResult hello_result;
  hello_result.server_locale = locale;
  process_authentication_method(response, [&handler, &hello_result](Result r, AuthResult auth) {
    handler(r, hello_result, auth);
  });
}

// --- authentication method

void KovraBrokerClient::get_authentication_configuration(AuthenticationHandler handler) {
  post(kovra_requests::get_authentication_method(), while_alive(&KovraBrokerClient::handle_get_authentication_method_resp, handler));
}

void KovraBrokerClient::handle_get_authentication_method_resp(IHttpsXmlClient::PostResult result,
                                                              AuthenticationHandler handler) {
  if (!handler) return;
  const kovra_xml::Node* response =
      get_response_node(result, [&handler](Result failure) { handler(failure, AuthResult()); });
  if (!response) return;
  process_authentication_method(response, handler);
}

void KovraBrokerClient::process_authentication_method(const kovra_xml::Node* response,
                                                      const AuthenticationHandler& handler) {
  kovra_replies::AuthReading reading = kovra_replies::authentication_method(response);
  if (handler) handler(reading.result, reading.auth);
}

void KovraBrokerClient::extract_domain_list(const kovra_xml::Node* response, const AuthenticationHandler& handler) {
  kovra_replies::AuthReading reading = kovra_replies::domain_list(response);
  if (handler) handler(reading.result, reading.auth);
}

// --- password authentication

void KovraBrokerClient::send_password_authentication(std::string user_name, std::string password,
                                                     std::string domain, AuthenticationHandler handler) {
  std::string escaped_password = html_encode(password);
  wipe(password);
  std::string request =
      kovra_requests::authenticate_password(html_encode(user_name), escaped_password, html_encode(domain));
  wipe(escaped_password);
  // The completion keeps the user name and domain to check the echo; the
  // password is kept nowhere once the request has been handed over.
  post(request, while_alive(&KovraBrokerClient::handle_password_authentication_resp, handler, user_name, domain));
  wipe(request);
}

void KovraBrokerClient::handle_password_authentication_resp(IHttpsXmlClient::PostResult result,
                                                            AuthenticationHandler handler, std::string user_name,
                                                            std::string domain) {
  if (!handler) return;
  const kovra_xml::Node* response =
      get_response_node(result, [&handler](Result failure) { handler(failure, AuthResult()); });
  if (!response) return;
  kovra_replies::AuthReading reading = kovra_replies::password_authentication(response, user_name, domain);
  handler(reading.result, reading.auth);
}

// --- resource list and allocation

void KovraBrokerClient::send_get_desktop_list_request(DesktopsListHandler handler) {
  post(kovra_requests::get_resource_list(), while_alive(&KovraBrokerClient::handle_get_resource_list_resp, handler));
}

void KovraBrokerClient::handle_get_resource_list_resp(IHttpsXmlClient::PostResult result,
                                                      DesktopsListHandler handler) {
  const kovra_xml::Node* response = get_response_node(result, [&handler](Result failure) {
    if (handler) handler(failure);
  });
  if (!response) return;
  std::vector<DesktopInfo> desktops;
  Result listing = kovra_replies::resource_list(response, desktops);
  // Only a complete listing replaces the desktops: a failure part-way keeps
  // the previous ones, and desktops the broker withdrew are not offered again.
  if (!listing.is_error) replace_desktops(desktops);
  if (handler) handler(listing);
}

void KovraBrokerClient::send_connect_to_desktop(std::string desktop_id, DesktopConnectHandler handler) {
  post(kovra_requests::allocate_resource(html_encode(desktop_id), html_encode(m_time_zone_source())),
       while_alive(&KovraBrokerClient::handle_allocate_resource_resp, handler));
}

void KovraBrokerClient::handle_allocate_resource_resp(IHttpsXmlClient::PostResult result,
                                                      DesktopConnectHandler handler) {
  if (!handler) return;
  const kovra_xml::Node* response = get_response_node(
      result, [&handler](Result failure) { handler(failure, DesktopConnectionResult()); });
  if (!response) return;
  DesktopConnectionResult target;
  Result allocation = kovra_replies::allocation(response, target);
  handler(allocation, allocation.is_error ? DesktopConnectionResult() : target);
}

std::string KovraBrokerClient::name() const { return "Kovra"; }

std::string KovraBrokerClient::client_class_name() const { return "KovraBrokerClient"; }

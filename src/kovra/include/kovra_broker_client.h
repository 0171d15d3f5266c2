// The broker client of the Kovra broker protocol: XML requests posted over
// HTTPS to "/kovra-broker/xml" — hello, authentication method, password
// authentication, resource list, resource allocation and bye.
//
// Requests are built by kovra_requests and replies read by kovra_replies;
// this class escapes the values, posts, and turns each reading into exactly
// one call of the caller's handler, from inside update().
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "connection_broker_client.h"
#include "i_https_xml_client.h"
#include "kovra_xml.h"

class KovraBrokerClient : public ConnectionBrokerClient {
 public:
  // Where the Windows name of the local time zone comes from.
  using TimeZoneSource = std::function<std::string()>;

  KovraBrokerClient();
  explicit KovraBrokerClient(std::shared_ptr<IHttpsXmlClient> transport);
  ~KovraBrokerClient() override;

  void update() override;
  bool connect_to_broker(std::string url, std::string product_name, std::string product_version,
                         std::string platform, std::string locale, Security::Modes mode,
                         BrokerConnectedHandler handler, bool use_smartcard) override;
  // Gives the request under way (the bye, as a rule) up to 2 s to leave
  // first.
  void disconnect_from_broker() override;
  void send_hello(SendHelloResponseHandler handler) override;
  void get_authentication_configuration(AuthenticationHandler handler) override;
  void send_password_authentication(std::string user_name, std::string password, std::string domain,
                                    AuthenticationHandler handler) override;
  void send_get_desktop_list_request(DesktopsListHandler handler) override;
  void send_connect_to_desktop(std::string desktop_id, DesktopConnectHandler handler) override;
  void send_do_logout(LogoutHandler handler) override;
  std::string name() const override;

  // Test seam: the local time zone's Windows name for allocate-resource
  // (default: the settings' time-zone lookup).
  void set_time_zone_source(TimeZoneSource source) { m_time_zone_source = std::move(source); }

  // The envelope lines of every request.
  static void get_envelope_prefix(std::ostream& out);
  static void get_envelope_suffix(std::ostream& out);

  void handle_connect_to_broker(IHttpsXmlClient::Result result, BrokerConnectedHandler handler);
  void handle_do_logout(IHttpsXmlClient::PostResult result, LogoutHandler handler);
  void handle_hello_resp(IHttpsXmlClient::PostResult result, SendHelloResponseHandler handler);
  void handle_get_authentication_method_resp(IHttpsXmlClient::PostResult result, AuthenticationHandler handler);
  void handle_password_authentication_resp(IHttpsXmlClient::PostResult result, AuthenticationHandler handler,
                                           std::string user_name, std::string domain);
  void handle_get_resource_list_resp(IHttpsXmlClient::PostResult result, DesktopsListHandler handler);
  void handle_allocate_resource_resp(IHttpsXmlClient::PostResult result, DesktopConnectHandler handler);

  // The reply's response element, or null once the failure has been reported.
  const kovra_xml::Node* get_response_node(const IHttpsXmlClient::PostResult& result,
                                           const std::function<void(Result)>& handler);
  // True when the element is the broker's error reply, which has then been
  // reported.
  bool check_for_error_resp(const kovra_xml::Node* response, const std::function<void(Result)>& handler);
  void process_authentication_method(const kovra_xml::Node* response, const AuthenticationHandler& handler);
  void extract_domain_list(const kovra_xml::Node* response, const AuthenticationHandler& handler);

 protected:
  std::string client_class_name() const override;

 private:
  // Posts a request to the Kovra path; the completion runs inside update().
  void post(const std::string& request, const IHttpsXmlClient::HttpPostHandler& completion);

  TimeZoneSource m_time_zone_source;
};

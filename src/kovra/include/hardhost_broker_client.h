// The broker client of a direct connection: a host that speaks the Kovra
// protocol itself, with no broker in front. It never connects; the requests
// answer at once so that no flow waits for a broker that is not there.
#pragma once

#include <string>

#include "connection_broker_client.h"

class HardhostBrokerClient : public ConnectionBrokerClient {
 public:
  HardhostBrokerClient();
  explicit HardhostBrokerClient(std::shared_ptr<IHttpsXmlClient> transport);
  ~HardhostBrokerClient() override;

  void update() override;
  // Always false: no connection is started and the handler is never called.
  bool connect_to_broker(std::string url, std::string product_name, std::string product_version,
                         std::string platform, std::string locale, Security::Modes mode,
                         BrokerConnectedHandler handler, bool use_smartcard) override;
  void disconnect_from_broker() override;
  void send_hello(SendHelloResponseHandler handler) override;
  void get_authentication_configuration(AuthenticationHandler handler) override;
  void send_password_authentication(std::string user_name, std::string password, std::string domain,
                                    AuthenticationHandler handler) override;
  void send_get_desktop_list_request(DesktopsListHandler handler) override;
  void send_connect_to_desktop(std::string desktop_id, DesktopConnectHandler handler) override;
  void send_do_logout(LogoutHandler handler) override;
  std::string name() const override;

 protected:
  std::string client_class_name() const override;
};

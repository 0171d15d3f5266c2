// The broker client for the XML interface of a Zandrel Brivane Connection
// Server: connection with the certificate outcome, set-locale, configuration,
// the authentication screens, desktops, desktop connection and logout.
//
// Once connected, requests go through an HttpsXmlClientKeepAlive whose worker
// repeats the set-locale request after 5 s without a call. Lifetimes:
// - Completions hold the client weakly. They run only inside update(), which
//   an owner calls, and hold the client strongly while they run; so the
//   client is released as soon as its owners let go, even with requests still
//   queued on the keep-alive worker.
// - The keep-alive call holds the client weakly too, and posts only while its
//   wrapper is still the current transport; the transport is read and
//   replaced under a lock.
// - disconnect_from_broker (and the destructor) lets the calls queued so far
//   go out before the wrapper's worker ends by itself.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <rapidxml/rapidxml.hpp>

#include "brivane_replies.h"
#include "connection_broker_client.h"
#include "https_xml_client_keepalive.h"

class BrivaneBrokerClient : public ConnectionBrokerClient {
 public:
  typedef std::function<void(Result)> ReportHandler;

  BrivaneBrokerClient();
  explicit BrivaneBrokerClient(std::shared_ptr<IHttpsXmlClient> transport);
  ~BrivaneBrokerClient() override;

  void update() override;
  bool connect_to_broker(std::string broker_address, std::string product_name,
                         std::string product_version, std::string platform, std::string locale,
                         Security::Modes mode, BrokerConnectedHandler handler,
                         bool use_smartcard) override;
  void disconnect_from_broker() override;

  // Locale (the hello of this broker kind), configuration, logout.
  void send_hello(SendHelloResponseHandler handler) override;
  void get_authentication_configuration(AuthenticationHandler handler) override;
  void send_do_logout(LogoutHandler handler) override;

  // The authentication screens.
  void send_password_authentication(std::string user_name, std::string password,
                                    std::string domain, AuthenticationHandler handler) override;
  void send_securid_authentication(std::string user_name, std::string passcode,
                                   AuthenticationHandler handler) override;
  void send_securid_token_code(std::string token_code, AuthenticationHandler handler) override;
  void send_securid_pinchange(std::string pin, std::string pin_again,
                              AuthenticationHandler handler) override;
  void send_securid_wait(AuthenticationHandler handler) override;
  void send_accept_disclaimer(bool accepted, AuthenticationHandler handler) override;
  void send_new_password(std::string old_password, std::string new_password,
                         std::string new_password_again, AuthenticationHandler handler) override;
  void send_certificate_confirmation(bool accepted, AuthenticationHandler handler) override;

  // Desktops: a tunnel request, then the desktops request.
  void send_get_desktop_list_request(DesktopsListHandler handler) override;
  void send_connect_to_desktop(std::string desktop_id, DesktopConnectHandler handler) override;

  std::string name() const override;

  // The first check of every reply (brivane_replies::check); an error is
  // logged with the transport's cause and reported through report (when that
  // is not empty).
  using CheckResult = brivane_replies::CheckResult;
  static constexpr CheckResult kReplyOk = brivane_replies::kReplyOk;
  static constexpr CheckResult kReplyPartial = brivane_replies::kReplyPartial;
  static constexpr CheckResult kReplyError = brivane_replies::kReplyError;
  static CheckResult check_result(IHttpsXmlClient::PostResult reply, const ReportHandler& report);

  // Completions and reply readers. Public so that they can be fed parsed
  // replies directly; each reports through its handler, never throws.
  void handle_connect_to_broker(IHttpsXmlClient::Result result, BrokerConnectedHandler handler);
  void handle_send_hello(IHttpsXmlClient::PostResult reply, SendHelloResponseHandler handler,
                         std::string locale);
  void handle_get_configuration(IHttpsXmlClient::PostResult reply,
                                AuthenticationHandler handler);
  void handle_do_logout(IHttpsXmlClient::PostResult reply, LogoutHandler handler);
  void handle_submit_authentication(IHttpsXmlClient::PostResult reply,
                                    AuthenticationHandler handler);
  void send_get_tunnel_connection_request(DesktopsListHandler handler);
  void handle_tunnel_connection(IHttpsXmlClient::PostResult reply, DesktopsListHandler handler);
  void send_get_desktop_list_request_internal(DesktopsListHandler handler);
  void handle_get_desktop_list(IHttpsXmlClient::PostResult reply, DesktopsListHandler handler);
  void handle_connect_to_desktop(IHttpsXmlClient::PostResult reply,
                                 DesktopConnectHandler handler);

 private:
  // Traces what was read of an authentication reply, then reports it.
  void report_authentication(const brivane_replies::AuthenticationReading& reading,
                             const AuthenticationHandler& handler);
  void post(const std::string& xml, const IHttpsXmlClient::HttpPostHandler& completion);
  // Posts a do-submit-authentication request that carries a secret, then
  // overwrites it.
  void post_secret(std::string xml, const AuthenticationHandler& handler);
  std::string escape(const std::string& text) const;
  // The keep-alive call of one wrapper.
  static void keepalive_call(BrivaneBrokerClient* client, const HttpsXmlClientKeepAlive* wrapper);

  std::vector<std::string> m_scard_cert_names;
  std::shared_ptr<HttpsXmlClientKeepAlive> m_keepalive;

  // Orders the keep-alive call (worker thread) against transport changes and
  // the locale (pre-session thread). Never held while a wrapper is destroyed.
  mutable std::recursive_mutex m_keepalive_mutex;
};

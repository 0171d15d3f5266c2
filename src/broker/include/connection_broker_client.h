// The abstract broker client: one conversation with one connection broker
// over an IHttpsXmlClient transport. Every operation reports through a
// completion handler carrying the records below, which are the one
// definition that the broker clients, the pre-session states and the skins
// share.
#pragma once

#include <boost/core/noncopyable.hpp>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "i_update.h"
#include "kovra_security.h"
#include "security_modes.h"

// The transport is only named here, so that code using the broker interface
// alone (the controller, the skins) compiles without Asio, OpenSSL or RapidXml.
class IHttpsXmlClient;

class ConnectionBrokerClient : private boost::noncopyable,
                               public std::enable_shared_from_this<ConnectionBrokerClient>,
                               public iUpdate {
 public:
  // The outcome of every operation. Made without arguments it is the success
  // outcome: both flags false, both texts empty.
  struct Result {
    Result() = default;
    Result(bool error, bool partial, std::string failed_step, std::string reason)
        : is_error(error), is_partial(partial), context(std::move(failed_step)),
          detail(std::move(reason)) {}

    bool is_error = false;
    bool is_partial = false;  // the broker accepted a step and asks for more
    std::string context;      // the step that failed
    std::string detail;       // the reason
  };

  // The certificate outcome of connect_to_broker.
  struct CertResult {
    enum ESCardCertificateStatus {
      SCardCert_None = 0,      // no smart-card certificate information
      SCardCert_Choose = 1,    // applicable certificates found; the user picks one of scard_cert_names
      SCardCert_NoneValid = 2  // the smart card holds no valid certificate
    };

    // No certificate problem.
    explicit CertResult(bool is_verified = true) : verified(is_verified) {}
    // The certificate was not accepted; is_error true and verified false
    // whatever the arguments.
    CertResult(const Security::X509CertInfo& info, std::string why, std::string host_name,
               bool can_continue, std::vector<std::string> card_cert_names,
               ESCardCertificateStatus card_status)
        : is_error(true), cert_info(info), message(std::move(why)), host(std::move(host_name)),
          verified(false), allow_to_continue(can_continue),
          scard_cert_names(std::move(card_cert_names)), scard_cert_status(card_status) {}

    bool is_error = false;
    Security::X509CertInfo cert_info;
    std::string message;
    std::string host;
    bool verified = true;
    bool allow_to_continue = false;
    std::vector<std::string> scard_cert_names;
    ESCardCertificateStatus scard_cert_status = SCardCert_None;
  };

  // The outcome of send_hello: the session's locale.
  struct HelloResult {
    HelloResult() = default;
    explicit HelloResult(std::string locale) : server_locale(std::move(locale)) {}

    std::string server_locale = "en_US";
  };

  // The next authentication step the broker asks for, or the outcome.
  struct AuthResult {
    enum Value {
      Value_Unspecified = 0,
      Value_Authenticated = 1,
      Value_WindowsPassword = 2,
      Value_WindowsPasswordExpired = 3,
      Value_UnknownUsernamePassword = 4,
      Value_SecurID = 5,
      Value_SecurIDNextTokenCode = 6,
      Value_SecurIDPinChange = 7,
      Value_SecurIDWait = 8,
      Value_Disclaimer = 9,
      Value_ConfirmCert = 11
    };

    AuthResult() = default;
    explicit AuthResult(Value v) : value(v) {}

    Value value = Value_Unspecified;
    std::string disclaimer_text;    // with Value_Disclaimer
    std::string spare_text;
    std::string securid_message;    // with Value_SecurIDPinChange
    std::string required_username;  // with Value_WindowsPassword, when the broker names one
    std::vector<std::string> windows_domains;  // with Value_WindowsPassword, in the broker's order
    bool stop_scard_monitoring = false;        // with Value_Authenticated
  };

  // One desktop offered by the broker.
  struct DesktopInfo {
    std::string name;
    std::string id;  // key of the desktop map; the argument of send_connect_to_desktop
    std::string type;
    std::string state;
    std::vector<std::string> protocols;
    std::string spare_text;
    std::string session_type;
    std::vector<std::string> icon_sizes;
    std::vector<std::string> icons;  // in the order of icon_sizes
    bool reset_allowed = false;
  };
  typedef std::vector<DesktopInfo> DesktopInfoList;
  // Desktops by id, in ascending byte-wise order of the ids.
  typedef std::map<std::string, DesktopInfo> DesktopMap;

  // The outcome of send_connect_to_desktop, as the broker gives it.
  struct DesktopConnectionResult {
    DesktopConnectionResult() = default;
    DesktopConnectionResult(std::string addr, std::string port_text, std::string session)
        : address(std::move(addr)), port(std::move(port_text)), session_id(std::move(session)) {}

    std::string address;
    std::string port;  // stays text
    std::string session_id;
  };

  // Completion handlers; any of them may be empty. Records travel by value.
  typedef std::function<void(Result, CertResult)> BrokerConnectedHandler;
  typedef std::function<void(Result, HelloResult, AuthResult)> SendHelloResponseHandler;
  typedef std::function<void(Result, AuthResult)> AuthenticationHandler;
  typedef std::function<void(Result)> DesktopsListHandler;
  typedef std::function<void(Result, DesktopConnectionResult)> DesktopConnectHandler;
  typedef std::function<void(Result)> LogoutHandler;

  // Operations that post a request need the client to be owned by a
  // shared pointer (they take one from shared_from_this).
  ConnectionBrokerClient();  // over a new HttpsXmlClient of its own
  explicit ConnectionBrokerClient(std::shared_ptr<IHttpsXmlClient> transport);

  void update() override = 0;
  ~ConnectionBrokerClient() override;

  // Starts the connection; true when the handler will report it.
  virtual bool connect_to_broker(std::string broker_address, std::string product_name,
                                 std::string product_version, std::string platform,
                                 std::string locale, Security::Modes mode,
                                 BrokerConnectedHandler handler, bool use_smartcard) = 0;
  virtual void disconnect_from_broker() = 0;
  virtual void send_hello(SendHelloResponseHandler handler) = 0;
  virtual void get_authentication_configuration(AuthenticationHandler handler) = 0;
  virtual void send_password_authentication(std::string user_name, std::string password,
                                            std::string domain,
                                            AuthenticationHandler handler) = 0;
  // The SecurID, disclaimer, new-password and certificate steps. A protocol
  // that does not offer one keeps the default, which answers at once, without
  // a request, with the error "error - unimplemented auth method" whose step
  // is the operation's signature under client_class_name().
  virtual void send_securid_authentication(std::string user_name, std::string passcode,
                                           AuthenticationHandler handler);
  virtual void send_securid_token_code(std::string token_code, AuthenticationHandler handler);
  virtual void send_securid_pinchange(std::string pin, std::string pin_again,
                                      AuthenticationHandler handler);
  virtual void send_securid_wait(AuthenticationHandler handler);
  virtual void send_accept_disclaimer(bool accepted, AuthenticationHandler handler);
  virtual void send_new_password(std::string old_password, std::string new_password,
                                 std::string new_password_again, AuthenticationHandler handler);
  virtual void send_certificate_confirmation(bool accepted, AuthenticationHandler handler);
  // The desktops are in the map (see replace_desktops) before the handler runs.
  virtual void send_get_desktop_list_request(DesktopsListHandler handler) = 0;
  virtual void send_connect_to_desktop(std::string desktop_id,
                                       DesktopConnectHandler handler) = 0;
  // Fills the list from the desktop map, ordered by id; not overridden.
  virtual void get_desktop_list(DesktopInfoList& list);
  virtual void send_do_logout(LogoutHandler handler) = 0;
  // Display name of the broker kind, e.g. "Brivane".
  virtual std::string name() const = 0;

  // Escapes the five XML special characters; every other byte is kept, and
  // an ampersand that already starts an entity is escaped again.
  std::string html_encode(std::string text) const;
  // Follows every carriage return with a line feed.
  std::string cr_to_crlf(std::string text) const;

 protected:
  // A new, unconnected HttpsXmlClient behind the interface's shared pointer.
  static std::shared_ptr<IHttpsXmlClient> make_default_transport();

  // Why a connect failed: the transport's own reason, or when it gave none a
  // text that names the outcome (aborted, timed out, failed, unknown code).
  static std::string connect_failure_reason(int outcome, const std::string& transport_reason);

  // The class that the default authentication steps name in their error's
  // step, e.g. "KovraBrokerClient".
  virtual std::string client_class_name() const { return "ConnectionBrokerClient"; }

  // Replaces the desktop map with the latest successful listing, so that
  // desktops the broker no longer offers are no longer selectable. A failed
  // listing should leave the map as it was.
  void replace_desktops(DesktopMap desktops);
  void replace_desktops(const DesktopInfoList& desktops);

  // Transport access for a client whose transport is also read on another
  // thread (a keep-alive worker): there, read with current_transport() and
  // always write with replace_transport(). The owner's thread may still read
  // m_transport directly, as it is the only writer.
  std::shared_ptr<IHttpsXmlClient> current_transport() const;
  // Installs a new transport; the old one is released after the lock is
  // dropped, so its destructor may wait for a thread that reads the
  // transport through current_transport().
  void replace_transport(std::shared_ptr<IHttpsXmlClient> transport);

  // A transport completion that calls step(reply, args...) on this client
  // while it lives. It holds the client weakly: a client its owner released
  // with a request in flight is freed, and the step never runs. Throws
  // bad_weak_ptr when no shared pointer owns the client.
  template <typename Client, typename Reply, typename... Params, typename... Args>
  std::function<void(Reply)> while_alive(void (Client::*step)(Reply, Params...), Args... args) {
    std::weak_ptr<ConnectionBrokerClient> weak = shared_from_this();
    return [weak, step, args...](Reply reply) {
      const std::shared_ptr<ConnectionBrokerClient> self = weak.lock();
      if (self) (static_cast<Client*>(self.get())->*step)(std::move(reply), args...);
    };
  }

  std::shared_ptr<IHttpsXmlClient> m_transport;
  DesktopMap m_desktops;
  CertResult::ESCardCertificateStatus m_scard_cert_status = CertResult::SCardCert_None;
  std::string m_product_name;
  std::string m_product_version;
  std::string m_platform;
  std::string m_locale;

 private:
  // Answers an operation the protocol does not offer; `operation` is its
  // signature after the class name, e.g. "send_securid_wait(AuthenticationHandler)".
  void unimplemented_auth_method(const char* operation, const AuthenticationHandler& handler) const;

  mutable std::mutex m_transport_mutex;
};

// The handler types under their own names, for code outside the clients.
typedef ConnectionBrokerClient::BrokerConnectedHandler BrokerConnectedHandler;
typedef ConnectionBrokerClient::SendHelloResponseHandler SendHelloResponseHandler;
typedef ConnectionBrokerClient::AuthenticationHandler AuthenticationHandler;
typedef ConnectionBrokerClient::DesktopsListHandler DesktopsListHandler;
typedef ConnectionBrokerClient::DesktopConnectHandler DesktopConnectHandler;
typedef ConnectionBrokerClient::LogoutHandler LogoutHandler;

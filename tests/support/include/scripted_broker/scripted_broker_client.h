// A broker client for the layers above the broker (controller, states,
// skins): every operation is recorded, and its completion comes from a script
// the test writes, at the next update(), as a real client's does.
//
//   auto broker = std::make_shared<test_support::ScriptedBrokerClient>();
//   broker->answer_connect(Result(), CertResult());
//   broker->answer_hello(Result(), HelloResult("en_US"),
//   AuthResult(AuthResult::Value_WindowsPassword));
//   ... run the code under test, pumping broker->update() ...
//   EXPECT_EQ(broker->operations(), (std::vector<std::string>{"connect_to_broker", "send_hello"}));
//
// Answers are queued per operation and used in order. A call with no answer
// waits (a slow broker) until the test scripts one; it is then completed at
// the next update(). Authentication answers can be given for one operation
// by name or for any authentication operation (answer_auth).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "connection_broker_client.h"

namespace test_support {

class ScriptedBrokerClient : public ConnectionBrokerClient {
 public:
  // One call as the client received it: the operation's name and its text
  // arguments in declaration order (booleans as "true"/"false"; handlers and
  // the security mode left out, the mode is kept in mode()).
  struct Call {
    std::string operation;
    std::vector<std::string> args;
  };

  explicit ScriptedBrokerClient(std::string name = "Scripted");

  // --- the script -------------------------------------------------------
  // What connect_to_broker returns (whether its handler will run).
  void set_connect_accepted(bool accepted);
  void answer_connect(Result result, CertResult cert = CertResult());
  void answer_hello(Result result, HelloResult hello, AuthResult auth);
  // For any of the authentication operations (get_authentication_configuration,
  // send_password_authentication, the SecurID ones, send_accept_disclaimer,
  // send_new_password, send_certificate_confirmation)...
  void answer_auth(Result result, AuthResult auth);
  // ...or for one of them by name; a named answer is used before a general one.
  void answer_auth(const std::string& operation, Result result, AuthResult auth);
  // The desktops replace the client's map just before the handler runs, as a
  // successful listing does; a failed one (result.is_error) leaves the map.
  void answer_desktops(Result result, DesktopInfoList desktops = {});
  void answer_connect_to_desktop(Result result, DesktopConnectionResult connection);
  void answer_logout(Result result);

  // --- what was asked ---------------------------------------------------
  std::vector<Call> calls() const;
  std::vector<std::string> operations() const;
  std::size_t count(const std::string& operation) const;
  // The last call of that operation; an empty Call when there was none.
  Call last(const std::string& operation) const;
  Security::Modes mode() const;
  // Calls still waiting for a scripted answer.
  std::size_t waiting() const;
  int updates() const;

  // --- ConnectionBrokerClient ----------------------------------------------
  void update() override;
  bool connect_to_broker(std::string broker_address, std::string product_name,
                         std::string product_version, std::string platform, std::string locale,
                         Security::Modes mode, BrokerConnectedHandler handler,
                         bool use_smartcard) override;
  void disconnect_from_broker() override;
  void send_hello(SendHelloResponseHandler handler) override;
  void get_authentication_configuration(AuthenticationHandler handler) override;
  void send_password_authentication(std::string user_name, std::string password, std::string domain,
                                    AuthenticationHandler handler) override;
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
  void send_get_desktop_list_request(DesktopsListHandler handler) override;
  void send_connect_to_desktop(std::string desktop_id, DesktopConnectHandler handler) override;
  void send_do_logout(LogoutHandler handler) override;
  std::string name() const override;

 private:
  // A scripted answer: runs the waiting call's handler. Made by the answer_*
  // functions, which know the handler's type.
  using Answer = std::function<void(ScriptedBrokerClient&, const std::shared_ptr<void>&)>;
  struct Waiting {
    std::string operation;
    std::string kind;  // the answer queue it draws from
    std::shared_ptr<void> handler;
  };

  void record(std::string operation, std::vector<std::string> args);
  void wait_for_answer(std::string operation, std::string kind, std::shared_ptr<void> handler);
  void add_answer(const std::string& kind, Answer answer);
  void auth_call(const std::string& operation, std::vector<std::string> args,
                 AuthenticationHandler handler);

  const std::string m_name;
  mutable std::mutex m_mutex;
  std::vector<Call> m_calls;
  std::deque<Waiting> m_waiting;
  std::map<std::string, std::deque<Answer>> m_answers;
  bool m_connect_accepted = true;
  Security::Modes m_mode = Security::kAskSettings;
  int m_updates = 0;
};

}  // namespace test_support

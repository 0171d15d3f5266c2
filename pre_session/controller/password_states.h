// The Windows password dialogue, inside AuthWindowsPassword:
// GettingWinLoginCredentials takes user name, password and domain from what
// the run already knows or from the domain login dialog; SendingLogin sends
// them and turns the broker's answer into the next step.
#pragma once

#include <boost/mpl/list.hpp>
#include <boost/statechart/transition.hpp>

#include "authentication_states.h"

struct GettingWinLoginCredentials : AuthenticatingBase<GettingWinLoginCredentials, AuthWindowsPassword> {
  typedef boost::statechart::transition<EvSendLogin, SendingLogin> reactions;

  explicit GettingWinLoginCredentials(my_context ctx);
  ~GettingWinLoginCredentials() override;
};

struct SendingLogin : AuthenticatingBase<SendingLogin, AuthWindowsPassword> {
  typedef boost::mpl::list<boost::statechart::transition<EvAuthenticated, GettingAuthMethod>,
                           boost::statechart::transition<EvNextAuthStep, GettingAuthMethod>,
                           boost::statechart::transition<EvInvalidCredentials, GettingWinLoginCredentials>>
      reactions;

  explicit SendingLogin(my_context ctx);
  ~SendingLogin() override;

  void authentication_handler(ConnectionBrokerClient::Result result, ConnectionBrokerClient::AuthResult auth);

 private:
  // Back to the credentials, with the password spent so that the dialog is
  // shown instead of sending the same values again.
  void ask_again();

  std::string m_username;
  std::string m_domain;
  LivenessToken m_alive;
};

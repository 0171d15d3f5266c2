// The authentication hub and its simple steps, inside Authenticating.
//
// GettingAuthMethod learns which step the broker wants next and moves the
// machine there; every step that succeeds comes back to it, and once the
// broker reports the user authenticated it moves on to the desktop phase.
// ShowDisclaimer and SendingDisclaimer show and accept the broker's
// disclaimer; SendingSmartcardCert confirms certificate authentication;
// AuthWindowsPassword and AuthSecurID hold the password and SecurID
// dialogues (password_states.h, securid_states.h).
#pragma once

#include <boost/mpl/list.hpp>
#include <boost/statechart/transition.hpp>
#include <string>
#include <vector>

#include "completion_guard.h"
#include "connection_broker_client.h"
#include "pre_session_events.h"
#include "pre_session_states.h"
#include "state_bases.h"

class DomainLoginInteraction;

struct GettingAuthMethod : AuthenticatingBase<GettingAuthMethod, Authenticating> {
  typedef boost::mpl::list<boost::statechart::transition<EvWindowsPassword, AuthWindowsPassword>,
                           boost::statechart::transition<EvAuthenticated, ConnectingToEndpoint>,
                           boost::statechart::transition<EvConfirmCert, SendingSmartcardCert>,
                           boost::statechart::transition<EvDisclaimer, ShowDisclaimer>,
                           boost::statechart::transition<EvSecurID, AuthSecurID>>
      reactions;

  explicit GettingAuthMethod(my_context ctx);
  ~GettingAuthMethod() override;

  // Turns the broker's answer into the next step.
  void dispatch(ConnectionBrokerClient::AuthResult auth);
  // Asks the broker for the next step and waits.
  void query();
  void authentication_handler(ConnectionBrokerClient::Result result, ConnectionBrokerClient::AuthResult auth);

 private:
  bool m_query_pending = false;  // an answer named no step: ask again
  LivenessToken m_alive;
};

struct ShowDisclaimer : AuthenticatingBase<ShowDisclaimer, Authenticating> {
  typedef boost::statechart::transition<EvNext, SendingDisclaimer> reactions;

  explicit ShowDisclaimer(my_context ctx);
  ~ShowDisclaimer() override;
};

struct SendingDisclaimer : AuthenticatingBase<SendingDisclaimer, Authenticating> {
  typedef boost::statechart::transition<EvNextAuthStep, GettingAuthMethod> reactions;

  explicit SendingDisclaimer(my_context ctx);
  ~SendingDisclaimer() override;

  void authentication_handler(ConnectionBrokerClient::Result result, ConnectionBrokerClient::AuthResult auth);

 private:
  LivenessToken m_alive;
};

struct SendingSmartcardCert : AuthenticatingBase<SendingSmartcardCert, Authenticating> {
  typedef boost::statechart::transition<EvAuthenticated, GettingAuthMethod> reactions;

  explicit SendingSmartcardCert(my_context ctx);
  ~SendingSmartcardCert() override;

  void authentication_handler(ConnectionBrokerClient::Result result, ConnectionBrokerClient::AuthResult auth);

 private:
  LivenessToken m_alive;
};

// Holds the domain login interaction, prepared once on entry, and the
// domains the broker named, for its inner states.
struct AuthWindowsPassword
    : AuthenticatingBase<AuthWindowsPassword, Authenticating, GettingWinLoginCredentials> {
  explicit AuthWindowsPassword(my_context ctx);
  ~AuthWindowsPassword() override;

  DomainLoginInteraction* getDomainLoginInteraction() const { return m_domain_login; }
  std::vector<std::string> get_domains() const { return m_domains; }

 private:
  std::vector<std::string> m_domains;
  DomainLoginInteraction* m_domain_login = nullptr;  // owned by the view
};

// Its own loop pumps only the view; the inner states pump the client of
// Authenticating.
struct AuthSecurID : PreSessionBase<AuthSecurID, Authenticating, GettingSecurID> {
  explicit AuthSecurID(my_context ctx);
  ~AuthSecurID() override;
};

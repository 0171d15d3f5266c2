// Inside ConnectingToBroker: the TLS connection, the decision on a
// certificate that cannot be trusted, and the hello that yields the first
// authentication step.
#pragma once

#include <boost/mpl/list.hpp>
#include <boost/statechart/transition.hpp>

#include "completion_guard.h"
#include "pre_session_states.h"

// The platform named to the broker.
const char* get_platform();

// Connects to the machine's address (or, when the user asked for a smart
// card, first unlocks it).
struct ConnectingToUrl : ConnectingToBrokerBase<ConnectingToUrl, ConnectingToBroker> {
  typedef boost::mpl::list<boost::statechart::transition<EvNext, SendingHello>,
                           boost::statechart::transition<EvCertFailed, CertFailure>,
                           boost::statechart::transition<EvSpecifyCert, SelectingSmartcardCert>,
                           boost::statechart::transition<EvOpenSmartcard, UnlockingSmartcard>>
      reactions;

  explicit ConnectingToUrl(my_context ctx);
  ~ConnectingToUrl() override;

  void connect_to_broker(std::shared_ptr<ConnectionBrokerClient> client, const std::string& url);
  void connect_to_broker_handler(ConnectionBrokerClient::Result result, ConnectionBrokerClient::CertResult cert);

 private:
  LivenessToken m_alive;
};

// Introduces the client to the broker over the open connection.
struct SendingHello : ConnectingToBrokerBase<SendingHello, ConnectingToBroker> {
  typedef boost::statechart::transition<EvConnected, Authenticating> reactions;

  explicit SendingHello(my_context ctx);
  ~SendingHello() override;

  void hello_handler(ConnectionBrokerClient::Result result, ConnectionBrokerClient::HelloResult hello,
                     ConnectionBrokerClient::AuthResult auth);

 private:
  LivenessToken m_alive;
};

// Shows the certificate problem; the user goes on insecurely (only when the
// problem allows it), goes back to the address, or cancels.
struct CertFailure : ConnectingToBrokerBase<CertFailure, ConnectingToBroker> {
  typedef boost::statechart::transition<EvNext, SendingHello> reactions;

  explicit CertFailure(my_context ctx);
  ~CertFailure() override;
};

// Choosing a certificate from a smart card: this build has no smart-card
// support, so the state shows nothing and posts nothing.
struct SelectingSmartcardCert : ConnectingToBrokerBase<SelectingSmartcardCert, ConnectingToBroker> {
  typedef boost::statechart::transition<EvCertSelected, ConnectingToUrl> reactions;

  explicit SelectingSmartcardCert(my_context ctx);
  ~SelectingSmartcardCert() override;
};

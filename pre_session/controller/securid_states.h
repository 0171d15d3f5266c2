// The RSA SecurID dialogue, inside AuthSecurID. The broker leads: after each
// request it names the next step and HandlingSecurIDResp follows it. Three
// states ask the user (passcode, new PIN, next token code), four send one
// request each (WaitingForNextToken first shows its notice).
#pragma once

#include <boost/mpl/list.hpp>
#include <boost/statechart/transition.hpp>

#include "authentication_states.h"

// What every SecurID request shares: its completion and the wait for it.
// The handler stops the state's wait and posts the broker's answer (or ends
// the run on a failed request).
template <class MostDerived>
struct SecurIDRequestState : AuthSecurIDBase<MostDerived, AuthSecurID> {
  typedef AuthSecurIDBase<MostDerived, AuthSecurID> base_type;
  typedef typename base_type::my_context my_context;
  explicit SecurIDRequestState(my_context ctx) : base_type(ctx) {}

  void authentication_handler(ConnectionBrokerClient::Result result, ConnectionBrokerClient::AuthResult auth);

 protected:
  // Sets the status text and waits for the answer; back or cancel posts its
  // event and logs the state's leaving text. True when the wait ended
  // normally (the completion decides what follows).
  bool wait_for_answer(const char* status_text, const char* leaving_text);
  AuthenticationHandler handler() {
    return guarded(m_alive, this, &SecurIDRequestState::authentication_handler);
  }
  std::shared_ptr<ConnectionBrokerClient> client() {
    return this->template context<Authenticating>().get_connection_broker_client();
  }

 private:
  LivenessToken m_alive;
};

struct GettingSecurID : AuthSecurIDBase<GettingSecurID, AuthSecurID> {
  typedef boost::statechart::transition<EvSendSecurID, SendingSecurID> reactions;
  explicit GettingSecurID(my_context ctx);
  ~GettingSecurID() override;
};

struct SendingSecurID : SecurIDRequestState<SendingSecurID> {
  typedef boost::statechart::transition<EvSecurIDResp, HandlingSecurIDResp> reactions;
  explicit SendingSecurID(my_context ctx);
  ~SendingSecurID() override;
};

struct HandlingSecurIDResp : AuthSecurIDBase<HandlingSecurIDResp, AuthSecurID> {
  typedef boost::mpl::list<boost::statechart::transition<EvAuthenticated, GettingAuthMethod>,
                           boost::statechart::transition<EvWindowsPassword, AuthWindowsPassword>,
                           boost::statechart::transition<EvGetSecurID, GettingSecurID>,
                           boost::statechart::transition<EvGetNextToken, GettingNextToken>,
                           boost::statechart::transition<EvGetNewPin, GettingNewPin>,
                           boost::statechart::transition<EvWaitForNextToken, WaitingForNextToken>,
                           boost::statechart::transition<EvNextAuthStep, GettingAuthMethod>>
      reactions;
  explicit HandlingSecurIDResp(my_context ctx);
  ~HandlingSecurIDResp() override;

  void handle_auth_result(ConnectionBrokerClient::Result result, ConnectionBrokerClient::AuthResult auth);
};

struct GettingNewPin : AuthSecurIDBase<GettingNewPin, AuthSecurID> {
  typedef boost::statechart::transition<EvSendPin, SendingPin> reactions;
  explicit GettingNewPin(my_context ctx);
  ~GettingNewPin() override;
};

struct SendingPin : SecurIDRequestState<SendingPin> {
  typedef boost::statechart::transition<EvSecurIDResp, HandlingSecurIDResp> reactions;
  explicit SendingPin(my_context ctx);
  ~SendingPin() override;
};

struct WaitingForNextToken : SecurIDRequestState<WaitingForNextToken> {
  typedef boost::statechart::transition<EvSecurIDResp, HandlingSecurIDResp> reactions;
  explicit WaitingForNextToken(my_context ctx);
  ~WaitingForNextToken() override;
};

struct GettingNextToken : AuthSecurIDBase<GettingNextToken, AuthSecurID> {
  typedef boost::statechart::transition<EvSendToken, SendingToken> reactions;
  explicit GettingNextToken(my_context ctx);
  ~GettingNextToken() override;
};

struct SendingToken : SecurIDRequestState<SendingToken> {
  typedef boost::statechart::transition<EvSecurIDResp, HandlingSecurIDResp> reactions;
  explicit SendingToken(my_context ctx);
  ~SendingToken() override;
};

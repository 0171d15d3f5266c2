// The state tree of the pre-session machine, in one place: every state is
// declared here, and the outermost and phase states (which the inner states
// name as their context) are defined here. The inner states are defined in
// their group's header:
//
// PreSessionState                              (this file)
//   DecideSavedConnections                     outer_states.h
//   ConnectionManagement                       outer_states.h
//     LoadSavedConnections, SavedConnections   outer_states.h
//   GettingUrl, ProbeUrl, ClearingUrl          address_states.h
//   ConnectingToBroker                         (this file)
//     ConnectingToUrl, SendingHello, CertFailure, SelectingSmartcardCert
//                                              broker_states.h
//     UnlockingSmartcard                       (this file)
//       InitializingSmartcard, EnterPin, AccessingSmartcard, WarnLastChance
//                                              smartcard_states.h
//   Authenticating                             (this file)
//     GettingAuthMethod, ShowDisclaimer, SendingDisclaimer, SendingSmartcardCert,
//     AuthWindowsPassword, AuthSecurID         authentication_states.h
//       GettingWinLoginCredentials, SendingLogin
//                                              password_states.h
//       GettingSecurID, SendingSecurID, HandlingSecurIDResp, GettingNewPin, SendingPin,
//       WaitingForNextToken, GettingNextToken, SendingToken
//                                              securid_states.h
//   ConnectingToEndpoint                       (this file)
//     GettingVmList, ChoosingVm, ResolvingHardhostName, ConnectingToDesktop
//                                              endpoint_states.h
//     WritingSavedConnection                   (this file)
//   DisconnectingFromBroker, ClearingAuth      (this file)
//
// Conventions that let the states live in several files: a state's
// constructor and destructor are defined in its group's .cpp, and that .cpp
// includes the headers of every state its reactions lead to (a transition
// needs its target, and the target's initial inner states, complete). An
// inner state's reactions also compile those of its enclosing states, so a
// composite state that leads somewhere outside this header does so through
// a custom reaction defined in its own .cpp.
#pragma once

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/state.hpp>
#include <boost/statechart/transition.hpp>
#include <memory>
#include <string>
#include <vector>

#include "completion_guard.h"
#include "connection_broker_client.h"
#include "pre_session_events.h"
#include "pre_session_machine.h"
#include "saved_connection_info.h"
#include "state_bases.h"

class Interaction;
class SCard;
class VmListInteraction;

// Outer and saved-connection states.
struct PreSessionState;
struct DecideSavedConnections;
struct ConnectionManagement;
struct LoadSavedConnections;
struct SavedConnections;
// Address.
struct GettingUrl;
struct ProbeUrl;
struct ClearingUrl;
// Broker connection and smart card.
struct ConnectingToBroker;
struct ConnectingToUrl;
struct SendingHello;
struct CertFailure;
struct SelectingSmartcardCert;
struct UnlockingSmartcard;
struct InitializingSmartcard;
struct EnterPin;
struct AccessingSmartcard;
struct WarnLastChance;
// Authentication.
struct Authenticating;
struct GettingAuthMethod;
struct ShowDisclaimer;
struct SendingDisclaimer;
struct SendingSmartcardCert;
struct AuthWindowsPassword;
struct GettingWinLoginCredentials;
struct SendingLogin;
struct AuthSecurID;
struct GettingSecurID;
struct SendingSecurID;
struct HandlingSecurIDResp;
struct GettingNewPin;
struct SendingPin;
struct WaitingForNextToken;
struct GettingNextToken;
struct SendingToken;
// Desktop.
struct ConnectingToEndpoint;
struct GettingVmList;
struct ChoosingVm;
struct ResolvingHardhostName;
struct ConnectingToDesktop;
struct WritingSavedConnection;
// Backing out.
struct DisconnectingFromBroker;
struct ClearingAuth;

// Active for the whole run: holds the broker client once the probe has
// found one, and whether the broker's certificate was verified.
struct PreSessionState
    : boost::statechart::state<PreSessionState, PreSessionMachine, DecideSavedConnections> {
  typedef boost::mpl::list<boost::statechart::custom_reaction<EvCancel>,
                           boost::statechart::custom_reaction<EvSessionEstablished>>
      reactions;

  explicit PreSessionState(my_context ctx);
  ~PreSessionState() override;

  // Ends the machine without a session.
  boost::statechart::result react(const EvCancel&);
  // Marks the session established and ends the machine.
  boost::statechart::result react(const EvSessionEstablished&);

  void set_connection_broker_client(std::shared_ptr<ConnectionBrokerClient> client);
  void reset_connection_broker_client();
  std::shared_ptr<ConnectionBrokerClient> get_connection_broker_client() const;
  void set_cert_verified(bool verified) { m_cert_verified = verified; }
  bool is_cert_verified() const { return m_cert_verified; }

  // For a SecurityIndicatorInteraction (others are left alone): the machine's
  // server address and a level: error when the verification mode is 0
  // (accept everything), else good when the certificate was verified, else
  // alert.
  void update_security_indicator(Interaction& interaction) const;

  // Flags the removal for every run loop and ends the run.
  void handle_smartcard_removal(std::string& reader);

 private:
  bool m_cert_verified = false;
  std::shared_ptr<ConnectionBrokerClient> m_broker_client;
};

// The TLS connection, the certificate decision and the hello.
struct ConnectingToBroker : PreSessionBase<ConnectingToBroker, PreSessionState, ConnectingToUrl> {
  typedef boost::statechart::custom_reaction<EvBack> reactions;

  explicit ConnectingToBroker(my_context ctx);
  ~ConnectingToBroker() override;

  // Back to the empty address dialog (ClearingUrl).
  boost::statechart::result react(const EvBack&);

  std::shared_ptr<ConnectionBrokerClient> get_connection_broker_client() const { return m_client; }

 private:
  std::shared_ptr<ConnectionBrokerClient> m_client;
};

// Unlocks the smart card; holds its handle and the PIN (a preset PIN is
// tried once).
struct UnlockingSmartcard
    : ConnectingToBrokerBase<UnlockingSmartcard, ConnectingToBroker, InitializingSmartcard> {
  explicit UnlockingSmartcard(my_context ctx);
  ~UnlockingSmartcard() override;

  std::shared_ptr<SCard> get_scard() const { return m_scard; }
  void set_scard(std::shared_ptr<SCard> card) { m_scard = std::move(card); }
  const std::string& get_smartcard_pin() const { return m_pin; }
  void set_smartcard_pin(const std::string& pin) { m_pin = pin; }

 private:
  std::shared_ptr<SCard> m_scard;
  std::string m_pin;
};

// The login steps the broker asks for.
struct Authenticating
    : boost::statechart::state<Authenticating, PreSessionState, GettingAuthMethod> {
  typedef boost::statechart::transition<EvBack, DisconnectingFromBroker> reactions;

  explicit Authenticating(my_context ctx);
  ~Authenticating() override;

  std::shared_ptr<ConnectionBrokerClient> get_connection_broker_client() const { return m_client; }

 private:
  std::shared_ptr<ConnectionBrokerClient> m_client;
};

// Desktop list, choice and connection; for a direct host, the name lookup.
struct ConnectingToEndpoint : PreSessionBase<ConnectingToEndpoint, PreSessionState, GettingVmList> {
  typedef boost::mpl::list<boost::statechart::custom_reaction<EvBack>,
                           boost::statechart::transition<EvLogOutAndEnd, ClearingAuth>>
      reactions;

  explicit ConnectingToEndpoint(my_context ctx);
  ~ConnectingToEndpoint() override;

  // Back from a broker's desktop phase logs out and says hello again
  // (ClearingAuth). A host reached directly has no broker to log out from:
  // back goes straight to the address dialog, with the address kept.
  // EvLogOutAndEnd logs out too (ClearingAuth), and then ends the run.
  boost::statechart::result react(const EvBack&);

  std::shared_ptr<ConnectionBrokerClient> get_connection_broker_client() const { return m_client; }
  VmListInteraction* getVmListInteraction() const { return m_vm_list_interaction; }
  // Stores the list and hands it to the desktop-list interaction.
  void set_vm_list(ConnectionBrokerClient::DesktopInfoList list);
  ConnectionBrokerClient::DesktopInfoList get_vm_list() const { return m_vm_list; }
  void select_vm(const std::string& id) { m_selected_vm = id; }
  std::string selected_vm() const { return m_selected_vm; }

 private:
  std::shared_ptr<ConnectionBrokerClient> m_client;
  VmListInteraction* m_vm_list_interaction = nullptr;  // owned by the view
  ConnectionBrokerClient::DesktopInfoList m_vm_list;
  std::string m_selected_vm;
};

// Stores the connection the user named in this run among the saved
// connections (replacing one of the same name; the oldest gives way at the
// store's limit), then ends the run with the session established.
struct WritingSavedConnection
    : boost::statechart::state<WritingSavedConnection, ConnectingToEndpoint> {
  explicit WritingSavedConnection(my_context ctx);
  ~WritingSavedConnection() override;
};

// Back from authentication: log out, drop the connection, start over.
struct DisconnectingFromBroker : PreSessionBase<DisconnectingFromBroker, PreSessionState> {
  typedef boost::statechart::transition<EvBack, DecideSavedConnections> reactions;

  explicit DisconnectingFromBroker(my_context ctx);
  ~DisconnectingFromBroker() override;

  void logout_handler(ConnectionBrokerClient::Result result);
  const LivenessToken& alive() const { return m_alive; }

 private:
  LivenessToken m_alive;
};

// Back from the desktop phase: log out, forget the password, and say hello
// again over the same connection; or, entered by EvLogOutAndEnd, end the run
// once logged out. A failed logout ends the run.
struct ClearingAuth : PreSessionBase<ClearingAuth, PreSessionState> {
  typedef boost::statechart::transition<EvBack, SendingHello> reactions;

  explicit ClearingAuth(my_context ctx);
  ~ClearingAuth() override;

  void logout_handler(ConnectionBrokerClient::Result result);
  const LivenessToken& alive() const { return m_alive; }

 private:
  LivenessToken m_alive;
  bool m_logout_failed = false;
};

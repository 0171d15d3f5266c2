// The events of the pre-session machine. Posted by a state (from its
// constructor or a completion) and processed after the running reaction or
// construction has finished; a state that needs an event's payload reads it
// from the machine's triggering event.
#pragma once

#include <boost/statechart/event.hpp>
#include <string>
#include <utility>
#include <vector>

#include "connection_broker_client.h"
#include "kovra_security.h"
#include "secret_memory.h"

#define DESK_PLAIN_EVENT(name) \
  struct name : boost::statechart::event<name> {}

// Go on, go back, give up; the run loop's outcomes 2, 1 and 0.
DESK_PLAIN_EVENT(EvNext);
DESK_PLAIN_EVENT(EvBack);
DESK_PLAIN_EVENT(EvCancel);
// Log out from the broker and start over.
DESK_PLAIN_EVENT(EvRestart);
// Log out from the broker, then end the run without a session.
DESK_PLAIN_EVENT(EvLogOutAndEnd);

// Saved connections and address.
DESK_PLAIN_EVENT(EvNewConnection);
DESK_PLAIN_EVENT(EvBrokerDetected);
DESK_PLAIN_EVENT(EvHardhostDetected);
DESK_PLAIN_EVENT(EvSessionEstablished);

// Broker connection and smart card.
DESK_PLAIN_EVENT(EvSpecifyCert);
DESK_PLAIN_EVENT(EvCertSelected);
DESK_PLAIN_EVENT(EvOpenSmartcard);
DESK_PLAIN_EVENT(EvSmartcardUnlocked);
DESK_PLAIN_EVENT(EvCardLocked);
DESK_PLAIN_EVENT(EvLastChance);
DESK_PLAIN_EVENT(EvInvalidPin);

// Authentication.
DESK_PLAIN_EVENT(EvAuthenticated);
DESK_PLAIN_EVENT(EvInvalidCredentials);
DESK_PLAIN_EVENT(EvGetSecurID);
DESK_PLAIN_EVENT(EvGetNextToken);
DESK_PLAIN_EVENT(EvGetNewPin);
DESK_PLAIN_EVENT(EvWaitForNextToken);
DESK_PLAIN_EVENT(EvDisclaimerAccepted);
DESK_PLAIN_EVENT(EvConfirmCert);

// Desktop.
DESK_PLAIN_EVENT(EvVmListReceived);
DESK_PLAIN_EVENT(EvVmChosen);

#undef DESK_PLAIN_EVENT

// The broker's certificate cannot be trusted; CertFailure shows these.
struct EvCertFailed : boost::statechart::event<EvCertFailed> {
  bool allow_to_continue = false;
  std::string message;
  Security::X509CertInfo certificate;
  std::string host;
};

// The hello's authentication step, dispatched by GettingAuthMethod.
struct EvConnected : boost::statechart::event<EvConnected> {
  ConnectionBrokerClient::AuthResult auth_result;
};

// The step the broker named in its answer to another step (the password,
// the disclaimer, a SecurID request), for the hub to dispatch: no step the
// broker asks for is skipped, and none restarts the login.
struct EvNextAuthStep : boost::statechart::event<EvNextAuthStep> {
  explicit EvNextAuthStep(ConnectionBrokerClient::AuthResult result) : auth(std::move(result)) {}
  ConnectionBrokerClient::AuthResult auth;
};

struct EvDisclaimer : boost::statechart::event<EvDisclaimer> {
  std::string disclaimer;
};

struct EvWindowsPassword : boost::statechart::event<EvWindowsPassword> {
  std::vector<std::string> domains;
};

struct EvSecurID : boost::statechart::event<EvSecurID> {
  std::vector<std::string> domains;
};

// Carry secrets: never logged, and overwritten when the event (or a copy the
// machine keeps of it) goes.
struct EvSendLogin : boost::statechart::event<EvSendLogin> {
  EvSendLogin() = default;
  EvSendLogin(const EvSendLogin&) = default;
  ~EvSendLogin() override { secret_memory::wipe(password); }

  std::string username;
  std::string password;
  std::string domain;
};

struct EvSendSecurID : boost::statechart::event<EvSendSecurID> {
  EvSendSecurID() = default;
  EvSendSecurID(const EvSendSecurID&) = default;
  ~EvSendSecurID() override { secret_memory::wipe(passcode); }

  std::string username;
  std::string passcode;
};

struct EvSendPin : boost::statechart::event<EvSendPin> {
  EvSendPin() = default;
  EvSendPin(const EvSendPin&) = default;
  ~EvSendPin() override {
    secret_memory::wipe(pin1);
    secret_memory::wipe(pin2);
  }

  std::string pin1;
  std::string pin2;
};

struct EvSendToken : boost::statechart::event<EvSendToken> {
  EvSendToken() = default;
  EvSendToken(const EvSendToken&) = default;
  ~EvSendToken() override { secret_memory::wipe(token); }

  std::string token;
};

struct EvAccessSmartcard : boost::statechart::event<EvAccessSmartcard> {
  EvAccessSmartcard() = default;
  EvAccessSmartcard(const EvAccessSmartcard&) = default;
  ~EvAccessSmartcard() override { secret_memory::wipe(pin); }

  std::string pin;
};

struct EvSecurIDResp : boost::statechart::event<EvSecurIDResp> {
  EvSecurIDResp(const ConnectionBrokerClient::Result& result,
                const ConnectionBrokerClient::AuthResult& auth)
      : result(result), auth_result(auth) {}
  EvSecurIDResp(const EvSecurIDResp&) = default;

  ConnectionBrokerClient::Result result;
  ConnectionBrokerClient::AuthResult auth_result;
};

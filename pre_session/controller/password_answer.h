// How the broker's answer to a Windows password is taken. The state machine
// and the run without it judge the answer by this one function.
#pragma once

#include "connection_broker_client.h"

enum class PasswordAnswer {
  kAuthenticated,  // the login was taken and nothing more is asked
  kNextStep,       // the login was taken; the answer names the broker's next step
  kAskedAgain,     // a password is asked for again (perhaps for other domains)
  kExpired,        // the password has expired
  kRejected,       // the user name or password is wrong
};

inline PasswordAnswer judge_password_answer(ConnectionBrokerClient::AuthResult::Value value) {
  typedef ConnectionBrokerClient::AuthResult AuthResult;
  switch (value) {
    case AuthResult::Value_Authenticated:
      return PasswordAnswer::kAuthenticated;
    case AuthResult::Value_WindowsPassword:
      return PasswordAnswer::kAskedAgain;
    case AuthResult::Value_WindowsPasswordExpired:
      return PasswordAnswer::kExpired;
    case AuthResult::Value_UnknownUsernamePassword:
      return PasswordAnswer::kRejected;
    default:
      return PasswordAnswer::kNextStep;
  }
}

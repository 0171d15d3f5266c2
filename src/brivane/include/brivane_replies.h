// Readers of the Brivane broker's replies: from a parsed reply to the broker
// client's result records, with no I/O and no logging. Every reader reports
// exactly one outcome; the broker's texts are passed on as they stand.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "connection_broker_client.h"
#include "i_https_xml_client.h"

namespace brivane_replies {

using Result = ConnectionBrokerClient::Result;
using DesktopInfo = ConnectionBrokerClient::DesktopInfo;
using DesktopConnectionResult = ConnectionBrokerClient::DesktopConnectionResult;
using AuthResult = ConnectionBrokerClient::AuthResult;

// The first check of every reply: the result element under the root element
// (or under its first child). On kReplyError, failure is the error to report
// (step "Making connection server request").
enum CheckResult { kReplyOk = 0, kReplyPartial = 1, kReplyError = 2 };
CheckResult check(const IHttpsXmlClient::PostResult& reply, Result& failure);

// The desktops of a get-desktops reply that passed the check, in the
// reply's order. On an error, desktops holds those read before it.
Result desktop_list(const IHttpsXmlClient::PostResult& reply, std::vector<DesktopInfo>& desktops);

// The address, port and token of a desktop-connection reply that passed the
// check; on an error, connection is left empty.
Result desktop_connection(const IHttpsXmlClient::PostResult& reply,
                          DesktopConnectionResult& connection);

// One report to an authentication handler.
struct AuthOutcome {
  Result result;
  AuthResult step;
};

// An authentication reply as read: what the client traces, then the reports
// its handler receives, in order.
struct AuthenticationReading {
  bool screen_reached = false;  // the reply had the screen's parent element
  bool screen_named = false;    // the screen's name was read
  std::string screen_name;
  // Every parameter value read, as (parameter name, value), in the reply's
  // order; a failure ends the reading and leaves those read before it.
  std::vector<std::pair<std::string, std::string>> values;
  // A password screen that names the user who must log in (in the first
  // outcome's required_username).
  bool username_required = false;
  // The logout-on-cert-removal flag of a complete reply, when it has one.
  bool has_card_flag = false;
  std::string card_flag;
  // The screen's own step and then the broker's error when it sent one; or
  // the one failure.
  std::vector<AuthOutcome> outcomes;
};

// Turns the carriage returns of a disclaimer into line ends.
using LineEnds = std::function<std::string(const std::string&)>;

// A get-configuration reply that passed the check: its first authentication
// screen, read as a complete reply.
AuthenticationReading configuration(const IHttpsXmlClient::PostResult& reply, const LineEnds& line_ends);

// A submit-authentication reply that passed the check: when partial, the
// next screen; when complete, the user is authenticated (and the card flag
// read).
AuthenticationReading submitted_authentication(const IHttpsXmlClient::PostResult& reply, bool partial,
                                               const LineEnds& line_ends);

}  // namespace brivane_replies

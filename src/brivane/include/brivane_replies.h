// Readers of the Brivane broker's replies: from a parsed reply to the broker
// client's result records, with no I/O and no logging. Every reader reports
// exactly one outcome; the broker's texts are passed on as they stand.
#pragma once

#include <string>
#include <vector>

#include "connection_broker_client.h"
#include "i_https_xml_client.h"

namespace brivane_replies {

using Result = ConnectionBrokerClient::Result;
using DesktopInfo = ConnectionBrokerClient::DesktopInfo;
using DesktopConnectionResult = ConnectionBrokerClient::DesktopConnectionResult;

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

}  // namespace brivane_replies

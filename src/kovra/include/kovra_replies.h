// Readers of the Kovra broker's replies: from a parsed reply to the broker
// client's result records, with no I/O. Every reader reports exactly one
// outcome; element names are compared exactly and case-sensitively and the
// broker's texts are passed on as they stand.
#pragma once

#include <string>
#include <vector>

#include "connection_broker_client.h"
#include "i_https_xml_client.h"
#include "kovra_xml.h"

namespace kovra_replies {

using Node = kovra_xml::Node;
using Result = ConnectionBrokerClient::Result;
using AuthResult = ConnectionBrokerClient::AuthResult;
using DesktopInfo = ConnectionBrokerClient::DesktopInfo;
using DesktopConnectionResult = ConnectionBrokerClient::DesktopConnectionResult;

// An error Result with the step and reason texts.
Result error(const std::string& step, const std::string& reason);

// The checks shared by every reply: a failed post, a reply without root or
// response element, and the broker's error reply. Returns the response
// element, or null with failure describing why there is none.
const Node* response_node(const IHttpsXmlClient::PostResult& reply, Result& failure);

// True when the element is the broker's error reply; failure then says what
// the broker reported (or which part of the error reply is missing).
bool error_resp(const Node* response, Result& failure);

// The broker description of a hello reply. On success the Result is clean
// and server_locale holds the broker's locale; on failure server_locale is
// left alone.
Result hello(const Node* response, std::string& server_locale);

struct AuthReading {
  Result result;
  AuthResult auth;
};

// The authentication method a reply asks for (the hello's reply carries it
// too): a Windows password with its domains, or none at all.
AuthReading authentication_method(const Node* response);

// The domains offered for a Windows password.
AuthReading domain_list(const Node* response);

// The outcome of a password authentication. The echoed user name and domain
// must equal the ones sent, byte for byte.
AuthReading password_authentication(const Node* response, const std::string& user_name,
                                    const std::string& domain);

// The desktops of a resource listing, in reply order. On failure desktops
// holds those read before the failing one.
Result resource_list(const Node* response, std::vector<DesktopInfo>& desktops);

// The target of a resource allocation; the connect tag is the session id.
Result allocation(const Node* response, DesktopConnectionResult& target);

}  // namespace kovra_replies

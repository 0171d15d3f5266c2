// What a broker hands back for a connected desktop travels on to the session
// layer as an address to dial, a port and a session id. Nothing from the
// broker is used before it has been looked at here.
#pragma once

#include <string>

#include "connection_broker_client.h"

// Upper bounds on what the session layer is asked to take.
constexpr std::size_t kMaxHostNameLength = 253;
constexpr std::size_t kMaxSessionIdLength = 4096;

// True for a DNS host name (dot-separated labels of letters, digits, '-'
// and '_', each 1-63 long, not starting or ending with '-'; at most 253
// characters; one trailing dot allowed) or an IPv4 or IPv6 literal.
bool is_host_name_or_ip_literal(const std::string& address);

// True for a decimal port number from 1 to 65535 (digits only).
bool is_port_number(const std::string& port);

// Empty when the details can be used; otherwise a sentence naming what is
// wrong. The session id itself never appears in the text.
std::string session_details_problem(const ConnectionBrokerClient::DesktopConnectionResult& details);

// The outcome of connecting a desktop whose details the broker handed back:
// success, or the failure of the step "Connecting to desktop" with the
// problem as its reason. The state machine and the run without it both take
// the details by it. Usable details go on with their port in decimal
// without leading zeros ("04172" is 4172), as a typed address's port does:
// the session layer never reads a leading zero as octal.
ConnectionBrokerClient::Result session_details_result(ConnectionBrokerClient::DesktopConnectionResult& details);

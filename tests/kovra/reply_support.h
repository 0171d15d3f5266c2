// Replies as the transport hands them over: a parsed document in a shared
// buffer, for tests that read replies without a socket.
#pragma once

#include <string>

#include "fake_transport.h"

namespace kovra_test {

// A successful post whose body is the document (parsed as the transport does:
// entities decoded, whitespace in texts kept).
inline IHttpsXmlClient::PostResult reply(const std::string& xml) { return test_support::parsed_reply(xml); }

// A reply "<kovra-broker version=\"1.0\">" + response + "</kovra-broker>".
inline IHttpsXmlClient::PostResult response(const std::string& response_xml) {
  return reply("<?xml version=\"1.0\" encoding=\"utf-8\"?><kovra-broker version=\"1.0\">" + response_xml +
               "</kovra-broker>");
}

}  // namespace kovra_test

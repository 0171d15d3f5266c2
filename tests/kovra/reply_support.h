// Replies as the transport hands them over: a parsed document in a shared
// buffer, for tests that read replies without a socket.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include <rapidxml/rapidxml.hpp>

#include "i_https_xml_client.h"

namespace kovra_test {

// A successful post whose body is the document (parsed as the transport does:
// entities decoded, whitespace in texts kept).
inline IHttpsXmlClient::PostResult reply(const std::string& xml) {
  IHttpsXmlClient::PostResult out;
  out.reply_text = std::shared_ptr<char[]>(new char[xml.size() + 1]);
  std::memcpy(out.reply_text.get(), xml.c_str(), xml.size() + 1);
  out.reply_doc = std::make_shared<rapidxml::xml_document<char>>();
  out.reply_doc->parse<0>(out.reply_text.get());
  return out;
}

// A reply "<kovra-broker version=\"1.0\">" + response + "</kovra-broker>".
inline IHttpsXmlClient::PostResult response(const std::string& response_xml) {
  return reply("<?xml version=\"1.0\" encoding=\"utf-8\"?><kovra-broker version=\"1.0\">" + response_xml +
               "</kovra-broker>");
}

}  // namespace kovra_test

#include "brivane_replies.h"

#include <rapidxml/rapidxml.hpp>

namespace brivane_replies {

namespace {

using Node = rapidxml::xml_node<>;

std::string text_of(const Node* node) { return std::string(node->value(), node->value_size()); }

std::string trimmed(const std::string& text) {
  const char* blanks = " \t\r\n\f\v";
  const std::string::size_type first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  const std::string::size_type last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

Result error(const char* step, const std::string& reason) {
  return Result(true, false, step, reason);
}

}  // namespace

CheckResult check(const IHttpsXmlClient::PostResult& reply, Result& failure) {
  auto fail = [&failure](const std::string& reason) {
    failure = error("Making connection server request", reason);
    return kReplyError;
  };
  if (reply.error) return fail("https request error");
  Node* root = nullptr;
  if (reply.reply_doc) {
    for (Node* n = reply.reply_doc->first_node(); n; n = n->next_sibling()) {
      if (n->type() == rapidxml::node_element) {
        root = n;
        break;
      }
    }
  }
  if (!root) return fail("bad XML reply - missing broker_node");
  Node* first = root->first_node();
  if (!first) return fail("bad XML reply - missing result_node level 1");
  Node* result = nullptr;
  if (first->type() == rapidxml::node_element &&
      std::string(first->name(), first->name_size()) == "result") {
    result = first;
  } else {
    result = first->first_node("result");
  }
  if (!result) return fail("bad XML reply - missing result_node level 2");

  const std::string value = trimmed(text_of(result));
  if (value == "ok") return kReplyOk;
  if (value == "partial") return kReplyPartial;
  std::string reason = "Generic broker error";
  for (const char* name : {"error-code", "error-message", "user-message"}) {
    const Node* node = result->next_sibling(name);
    if (node && node->value_size() > 0) reason = text_of(node);
  }
  return fail(reason);
}

Result desktop_list(const IHttpsXmlClient::PostResult& reply, std::vector<DesktopInfo>& desktops) {
  auto fail = [](const char* reason) { return error("parsing get desktops reply", reason); };
  Node* broker = reply.reply_doc ? reply.reply_doc->first_node("broker") : nullptr;
  if (!broker) return fail("could not find broker tag");
  Node* list = broker->first_node("desktops");
  if (!list) return fail("could not find desktops tag");
  Node* desktop = list->first_node("desktop");
  if (!desktop) return fail("no desktops available");
  for (; desktop; desktop = desktop->next_sibling("desktop")) {
    DesktopInfo info;
    Node* id = desktop->first_node("id");
    if (!id) return fail("could not find id tag");
    Node* desktop_name = id->next_sibling("name");
    if (!desktop_name) return fail("could not find name tag");
    Node* reset = desktop_name->next_sibling("reset-allowed");
    info.id = text_of(id);
    info.name = text_of(desktop_name);
    info.reset_allowed = reset && text_of(reset) == "true";
    desktops.push_back(info);
  }
  return Result();
}

Result desktop_connection(const IHttpsXmlClient::PostResult& reply,
                          DesktopConnectionResult& connection) {
  auto fail = [](const char* reason) {
    return error("parsing get desktop connection reply", reason);
  };
  Node* broker = reply.reply_doc ? reply.reply_doc->first_node("broker") : nullptr;
  if (!broker) return fail("could not find broker tag");
  Node* found = broker->first_node("desktop-connection");
  if (!found) return fail("could not find desktop-connection tag");
  Node* address = found->first_node("address");
  if (!address) return fail("could not find address tag");
  Node* port = address->next_sibling("port");
  if (!port) return fail("could not find port tag");
  Node* settings = port->next_sibling("protocol-settings");
  if (!settings) return fail("could not find protocol-settings tag");
  Node* token = settings->first_node("token");
  if (!token) return fail("could not find token tag");
  connection = DesktopConnectionResult(text_of(address), text_of(port), text_of(token));
  return Result();
}

}  // namespace brivane_replies

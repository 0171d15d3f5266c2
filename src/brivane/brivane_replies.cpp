/*
 * Reads broker replies parsed by rapidxml into the client's result types. check runs first on a
 * reply and sorts it into ok, partial or error by its result element. The other functions then
 * walk fixed paths under the broker element for desktops, a desktop connection, the configuration
 * or a submitted authentication. Authentication replies go through screen, which maps a screen
 * name and its params to AuthResult steps. A missing element does not throw; it becomes a Result
 * marked as an error that names the step and the missing tag.
 */
#include "brivane_replies.h"

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <cctype>
#include <map>

namespace brivane_replies {

namespace {

using Node = rapidxml::xml_node<>;

// value_size bounds the copy, so it does not rely on the value ending in a zero byte.
std::string text_of(const Node* node) { return std::string(node->value(), node->value_size()); }

// For example, "  partial\r\n" gives "partial", and text made only of blanks gives an empty
// string.
std::string trimmed(const std::string& text) {
  const char* blanks = " \t\r\n\f\v";
  const std::string::size_type first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  const std::string::size_type last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// The Result is marked as an error that is not partial.
Result error(const char* step, const std::string& reason) {
  return Result(true, false, step, reason);
}

bool equals_ignoring_case(const std::string& a, const char* b) {
  const std::string other(b);
  // The sizes are compared first, so std::equal never reads past the end of the shorter string.
  return a.size() == other.size() &&
         std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A screen name from the network, short enough for a message to the user.
std::string shown_screen_name(const std::string& name) {
  // For example, a 70-character name becomes its first 64 characters plus "...", 67 characters in
  // all.
  const std::string::size_type kMax = 64;
  return name.size() <= kMax ? name : name.substr(0, kMax) + "...";
}

// Keeps what was read before the failure, such as the screen name and values, so
// report_authentication still logs it, and adds the error as the last outcome.
AuthenticationReading failed(AuthenticationReading reading, const char* step, const std::string& reason) {
  reading.outcomes.push_back({Result(true, false, step, reason), AuthResult()});
  return reading;
}

// The screen under parent's authentication element: its step, then the
// broker's error when the screen carries one.
AuthenticationReading screen(const Node* parent, bool partial, const LineEnds& line_ends) {
  AuthenticationReading reading;
  // Set even when reading fails below, so report_authentication still logs entry into the screen.
  reading.screen_reached = true;
  auto fail = [&reading](const std::string& reason) {
    return failed(std::move(reading), "parsing authentication request", reason);
  };
  const Node* authentication = parent ? parent->first_node("authentication") : nullptr;
  if (!authentication) return fail("could not find authentication tag");
  const Node* screen = authentication->first_node("screen");
  if (!screen) return fail("could not find screen tag");
  const Node* name = screen->first_node("name");
  if (!name) return fail("could not find name tag");
  reading.screen_named = true;
  reading.screen_name = text_of(name);
  const std::string& screen_name = reading.screen_name;

  // Parameter name to its values; a later param of the same name replaces.
  std::map<std::string, std::vector<std::string>> params;
  // params is looked for only as a later sibling of name; a screen without it reads as having no
  // parameters.
  if (const Node* list = name->next_sibling("params")) {
    for (const Node* param = list->first_node("param"); param; param = param->next_sibling("param")) {
      const Node* param_name = param->first_node("name");
      // A param missing its name, its values or a first value fails the whole screen, not just
      // that param.
      if (!param_name) return fail("could not find name tag");
      const Node* values = param->first_node("values");
      if (!values) return fail("could not find values tag");
      const Node* value = values->first_node("value");
      if (!value) return fail("could not find value tag");
      const std::string key = text_of(param_name);
      std::vector<std::string>& entry = params[key];
      // For example, two "domain" params with values a and then b leave only b in params, while
      // reading.values logs both a and b.
      entry.clear();
      for (; value; value = value->next_sibling("value")) {
        entry.push_back(text_of(value));
        reading.values.emplace_back(key, entry.back());
      }
    }
  }
  auto has = [&params](const char* key) { return params.count(key) > 0; };
  auto first_of = [&params](const char* key) {
    auto it = params.find(key);
    // front() never sees an empty list, because every stored param has at least one value, as
    // checked above.
    return it == params.end() ? std::string() : it->second.front();
  };

  Result first;  // the screen's own outcome; every screen but one reports is_partial false
  AuthResult step;
  bool own_outcome = true;
  bool trailing_error = true;
  if (screen_name == "windows-password") {
    // An error param turns this step into the unknown-username-or-password step, and its text is
    // not reported as a separate outcome.
    step.value = has("error") ? AuthResult::Value_UnknownUsernamePassword : AuthResult::Value_WindowsPassword;
    if (has("domain")) step.windows_domains = params["domain"];
    if (has("username")) {
      step.required_username = first_of("username");
      reading.username_required = true;
    }
    // This is the only screen whose own outcome carries the reply's partial flag.
    first.is_partial = partial;
    trailing_error = false;  // the error is in the value
  } else if (screen_name == "windows-password-expired") {
    step.value = AuthResult::Value_WindowsPasswordExpired;
  } else if (screen_name == "securid-passcode") {
    step.value = AuthResult::Value_SecurID;
  } else if (screen_name == "securid-nexttokencode") {
    step.value = AuthResult::Value_SecurIDNextTokenCode;
  } else if (screen_name == "securid-pinchange") {
    step.value = AuthResult::Value_SecurIDPinChange;
    step.securid_message = first_of("message");
  } else if (screen_name == "securid-wait") {
    step.value = AuthResult::Value_SecurIDWait;
  } else if (screen_name == "disclaimer") {
    step.value = AuthResult::Value_Disclaimer;
    step.disclaimer_text = has("text") ? line_ends(first_of("text")) : "No disclaimer text";
  } else if (screen_name == "cert-auth") {
    // A cert-auth screen without a user param fails instead of asking for confirmation.
    if (!has("user")) return fail("could not find cert username params tag");
    step.value = AuthResult::Value_ConfirmCert;
  } else {
    // An unknown screen name that carries an error yields only the error outcome.
    own_outcome = false;
    // Without an error to report the caller would wait for ever.
    if (!has("error")) return fail("unknown authentication screen '" + shown_screen_name(screen_name) + "'");
  }
  if (own_outcome) reading.outcomes.push_back({first, step});
  // For example, a passcode screen with an error param yields two outcomes, the passcode step and
  // then the error, marked partial when the reply was partial.
  if (trailing_error && has("error")) {
    reading.outcomes.push_back(
        {Result(true, partial, "Zandrel Brivane authentication", first_of("error")), AuthResult()});
  }
  return reading;
}

}  // namespace

CheckResult check(const IHttpsXmlClient::PostResult& reply, Result& failure) {
  auto fail = [&failure](const std::string& reason) {
    failure = error("Making connection server request", reason);
    return kReplyError;
  };
  // The failure's step is always "Making connection server request", and a transport error fails
  // before any XML is examined.
  if (reply.error) return fail("https request error");
  Node* root = nullptr;
  if (reply.reply_doc) {
    // The first element at the top level of the document is taken as the root, which skips
    // declarations and comments.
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
  // result is either the root's first child or a result element one level inside that child.
  if (first->type() == rapidxml::node_element &&
      std::string(first->name(), first->name_size()) == "result") {
    result = first;
  } else {
    result = first->first_node("result");
  }
  if (!result) return fail("bad XML reply - missing result_node level 2");

  // For example, a result text of " ok " is trimmed to "ok"; any value other than ok or partial is
  // an error.
  const std::string value = trimmed(text_of(result));
  if (value == "ok") return kReplyOk;
  if (value == "partial") return kReplyPartial;
  std::string reason = "Generic broker error";
  // Only siblings after result are searched, and the last non-empty one of the three wins: with
  // both error-code and user-message present, the reason is the user message.
  for (const char* name : {"error-code", "error-message", "user-message"}) {
    const Node* node = result->next_sibling(name);
    if (node && node->value_size() > 0) reason = text_of(node);
  }
  return fail(reason);
}

Result desktop_list(const IHttpsXmlClient::PostResult& reply, std::vector<DesktopInfo>& desktops) {
  auto fail = [](const char* reason) { return error("parsing get desktops reply", reason); };
  // Entries are appended as they are read, so a failure partway through leaves the earlier ones in
  // desktops.
  Node* broker = reply.reply_doc ? reply.reply_doc->first_node("broker") : nullptr;
  if (!broker) return fail("could not find broker tag");
  Node* list = broker->first_node("desktops");
  if (!list) return fail("could not find desktops tag");
  Node* desktop = list->first_node("desktop");
  // An empty desktops element counts as an error, not as an empty list.
  if (!desktop) return fail("no desktops available");
  for (; desktop; desktop = desktop->next_sibling("desktop")) {
    DesktopInfo info;
    Node* id = desktop->first_node("id");
    if (!id) return fail("could not find id tag");
    // name must follow id inside a desktop; reset-allowed, looked for after name, is optional.
    Node* desktop_name = id->next_sibling("name");
    if (!desktop_name) return fail("could not find name tag");
    Node* reset = desktop_name->next_sibling("reset-allowed");
    info.id = text_of(id);
    info.name = text_of(desktop_name);
    // Only the exact text "true" allows a reset.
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
  // Each element is looked for after the one before it: port after address, protocol-settings
  // after port, and token inside protocol-settings.
  Node* port = address->next_sibling("port");
  if (!port) return fail("could not find port tag");
  Node* settings = port->next_sibling("protocol-settings");
  if (!settings) return fail("could not find protocol-settings tag");
  Node* token = settings->first_node("token");
  if (!token) return fail("could not find token tag");
  // connection is written only when every element was found.
  connection = DesktopConnectionResult(text_of(address), text_of(port), text_of(token));
  return Result();
}

AuthenticationReading configuration(const IHttpsXmlClient::PostResult& reply, const LineEnds& line_ends) {
  const char* step = "parsing get configurations reply";
  const Node* broker = reply.reply_doc ? reply.reply_doc->first_node("broker") : nullptr;
  if (!broker) return failed(AuthenticationReading(), step, "could not find broker tag");
  const Node* found = broker->first_node("configuration");
  if (!found) return failed(AuthenticationReading(), step, "could not find configuration tag");
  // The configuration's screen is never partial.
  return screen(found, false, line_ends);
}

AuthenticationReading submitted_authentication(const IHttpsXmlClient::PostResult& reply, bool partial,
                                               const LineEnds& line_ends) {
  const char* step = "parsing submit authentication reply";
  const Node* broker = reply.reply_doc ? reply.reply_doc->first_node("broker") : nullptr;
  if (!broker) return failed(AuthenticationReading(), step, "could not find broker tag");
  const Node* submit = broker->first_node("submit-authentication");
  if (!submit) return failed(AuthenticationReading(), step, "could not find submit_authentication_node tag");
  // A partial reply carries the next screen to show.
  if (partial) return screen(submit, true, line_ends);

  AuthenticationReading reading;
  AuthResult authenticated(AuthResult::Value_Authenticated);
  if (const Node* flag = submit->first_node("logout-on-cert-removal-enabled")) {
    reading.has_card_flag = true;
    reading.card_flag = text_of(flag);
    // Only a flag reading "false", in any case, stops smartcard monitoring; any other value keeps
    // it.
    authenticated.stop_scard_monitoring = equals_ignoring_case(reading.card_flag, "false");
  }
  // A complete reply yields exactly one outcome, Authenticated.
  reading.outcomes.push_back({Result(), authenticated});
  return reading;
}

}  // namespace brivane_replies

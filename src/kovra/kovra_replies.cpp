/*
 * Turns the broker's XML replies into Result and AuthReading values. response_node runs first on
 * every reply: it passes on a transport failure, takes the first element under the root as the
 * reply's kind, and turns an error-resp into a failure, so each reader below gets only a non-error
 * reply node. Each reader then checks its required tags in a fixed order and stops at the first
 * one that is absent, with an error naming its step and that tag. Values are written to the
 * caller's outputs only once the needed tags are present, and a success returns a
 * default-constructed Result.
 */
#include "kovra_replies.h"

namespace kovra_replies {
namespace {

using kovra_xml::child;
using kovra_xml::following;
using kovra_xml::has_name;
using kovra_xml::last_child;
using kovra_xml::next_same;
using kovra_xml::text;

// Reason text for an absent tag: missing("result") gives "could not find result tag".
std::string missing(const char* tag) { return std::string("could not find ") + tag + " tag"; }

// An AuthReading that carries only the failure; its auth part stays default-constructed.
AuthReading auth_error(const std::string& step, const std::string& reason) {
  AuthReading out;
  out.result = error(step, reason);
  return out;
}

// An AuthReading whose result stays default-constructed, the same value the Result readers return
// on success.
AuthReading auth_value(AuthResult::Value value) {
  AuthReading out;
  out.auth.value = value;
  return out;
}

}  // namespace

// Every failure in this file is built here; is_partial is cleared explicitly, so no error is ever
// reported as partial.
Result error(const std::string& step, const std::string& reason) {
  Result out;
  out.is_error = true;
  out.is_partial = false;
  out.context = step;
  out.detail = reason;
  return out;
}

// Returns the node that names the reply's kind, or nullptr with failure filled in; the transport's
// own context and detail are passed through unchanged when the post itself failed.
const Node* response_node(const IHttpsXmlClient::PostResult& reply, Result& failure) {
  if (reply.error) {
    failure = error(reply.context, reply.detail);
    return nullptr;
  }
  // A reply with no parsed document is handled like one with no root element.
  const Node* root = reply.reply_doc ? kovra_xml::first_element(reply.reply_doc.get()) : nullptr;
  if (!root) {
    failure = error("parsing response envelope", "bad XML reply - missing broker_node");
    return nullptr;
  }
  const Node* response = kovra_xml::first_element(root);
  if (!response) {
    failure = error("parsing response envelope", "bad XML reply - missing response type node");
    return nullptr;
  }
  // An error-resp is never handed back, so callers never see it as a node.
  if (error_resp(response, failure)) return nullptr;
  return response;
}

// Returns false, leaving failure untouched, for any other kind of reply. For an error-resp it
// always returns true, even when the error-resp is malformed, in which case failure names the
// absent tag instead of the broker's error.
bool error_resp(const Node* response, Result& failure) {
  if (!has_name(response, "error-resp")) return false;
  const char* step = "parsing error response";
  const Node* result = child(response, "result");
  if (!result) {
    failure = error(step, missing("result"));
    return true;
  }
  const Node* result_id = child(result, "result-id");
  if (!result_id) {
    failure = error(step, missing("result-id"));
    return true;
  }
  const Node* result_str = child(result, "result-str");
  if (!result_str) {
    failure = error(step, missing("result-str"));
    return true;
  }
  const Node* detected_by = child(response, "detected-by");
  if (!detected_by) {
    failure = error(step, missing("detected-by"));
    return true;
  }
  // The message puts result-str in parentheses after result-id and detected-by in quotes;
  // err-detail, when present, is appended after it.
  std::string message = text(result_id) + "(" + text(result_str) + ") occured.  Detected by '" +
                        text(detected_by) + "'.";
  if (const Node* detail = child(response, "err-detail")) message += " Detail: " + text(detail);
  // The context becomes "protocol error" rather than the parsing step, which tells a
  // broker-reported error apart from a malformed one.
  failure = error("protocol error", message);
  return true;
}

// Checks the broker-info structure but keeps only the locale; server_locale is written only when
// every required tag is present.
Result hello(const Node* response, std::string& server_locale) {
  const char* step = "parsing hello response";
  const Node* brokers_info = child(response, "brokers-info");
  if (!brokers_info) return error(step, missing("brokers-info"));
  const Node* broker_info = child(brokers_info, "broker-info");
  if (!broker_info) return error(step, missing("broker-info"));
  const Node* product_name = child(broker_info, "product-name");
  if (!product_name) return error(step, missing("product-name"));
  // product-version, ip-address and hostname are required but their text is never read.
  if (!following(product_name, "product-version")) return error(step, missing("product-version"));
  const Node* platform = following(product_name, "platform");
  if (!platform) return error(step, missing("platform"));
  const Node* locale = following(platform, "locale");
  if (!locale) return error(step, missing("locale"));
  if (!following(locale, "ip-address")) return error(step, missing("ip-address"));
  // hostname is sought from product-name, not from locale, so its place relative to the later tags
  // is not checked.
  if (!following(product_name, "hostname")) return error(step, missing("hostname"));
  server_locale = text(locale);
  return Result();
}

// Method tags are taken directly under the reply; authentication-methods is searched only when
// there are none there. The first recognised method in tag order decides: password hands the same
// reply to domain_list, and not-required gives Authenticated at once.
AuthReading authentication_method(const Node* response) {
  const char* step = "processing authentication method";
  const Node* method = child(response, "method");
  if (!method) {
    const Node* methods = child(response, "authentication-methods");
    if (!methods) return auth_error(step, "could not find method tags at root, no authentication-methods tags to search");
    method = child(methods, "method");
    if (!method) return auth_error(step, "could not find method tags in authentication-methods tag");
  }
  for (; method; method = next_same(method)) {
    const std::string name = text(method);
    if (name == "AUTHENTICATE_VIA_PASSWORD") return domain_list(response);
    if (name == "AUTHENTICATION_NOT_REQUIRED") return auth_value(AuthResult::Value_Authenticated);
  }
  // Candidates that all name unknown methods still end in one outcome, so that
  // a caller never waits for an answer that does not come.
  return auth_error(step, "no supported authentication method");
}

// Needs at least one domain tag; every domain's text is kept in tag order in windows_domains, with
// the value WindowsPassword.
AuthReading domain_list(const Node* response) {
  const char* step = "processing domain list";
  const Node* domains = child(response, "domains");
  if (!domains) return auth_error(step, missing("domains"));
  const Node* domain = child(domains, "domain");
  if (!domain) return auth_error(step, "could not find at least one domain tag");
  AuthReading out = auth_value(AuthResult::Value_WindowsPassword);
  for (; domain; domain = next_same(domain)) out.auth.windows_domains.push_back(text(domain));
  return out;
}

// The echoed username and domain must equal the requested ones exactly, as plain string
// comparison, before result-id is even looked at.
AuthReading password_authentication(const Node* response, const std::string& user_name,
                                    const std::string& domain) {
  const char* step = "parsing password authentication response";
  const Node* echoed_user = child(response, "username");
  if (!echoed_user) return auth_error(step, missing("username"));
  if (text(echoed_user) != user_name) return auth_error(step, "requested and returned usernames do not match");
  const Node* echoed_domain = child(response, "domain");
  if (!echoed_domain) return auth_error(step, missing("domain"));
  if (text(echoed_domain) != domain) return auth_error(step, "requested and returned domains do not match");
  const Node* result = child(response, "result");
  if (!result) return auth_error(step, missing("result"));
  const Node* result_id_node = child(result, "result-id");
  if (!result_id_node) return auth_error(step, missing("result-id"));
  const std::string result_id = text(result_id_node);
  // Either of these two ids is a success, and no result-str is needed for it.
  if (result_id == "AUTH_SUCCESSFUL_AND_COMPLETE" || result_id == "AUTH_DONE_PREVIOUSLY") {
    return auth_value(AuthResult::Value_Authenticated);
  }
  // When there are several result-str tags, the last one gives the reason.
  const Node* result_str = last_child(result, "result-str");
  if (!result_str) return auth_error(step, missing("result-str"));
  // A wrong user name or password is a normal outcome for the caller, not an error.
  if (result_id == "AUTH_FAILED_UNKNOWN_USERNAME_OR_PASSWORD") {
    return auth_value(AuthResult::Value_UnknownUsernamePassword);
  }
  if (result_id == "AUTH_FAILED_USER_HAS_NO_RESOURCES" || result_id == "AUTH_FAILED_ACCESS_DENIED" ||
      result_id == "AUTH_FAILED_EXPIRED_PASSWORD") {
    return auth_error(step, text(result_str));
  }
  // Any result-id not listed above ends in this error rather than in a value.
  return auth_error(step, "broker's result id cannot be recognized by the client");
}

// Appends one DesktopInfo per resource tag without clearing desktops first; when a later resource
// is malformed, the entries already appended stay in the vector.
Result resource_list(const Node* response, std::vector<DesktopInfo>& desktops) {
  const char* step = "parsing get-resource-list-resp";
  const Node* result = child(response, "result");
  if (!result) return error(step, missing("result"));
  const Node* result_id = child(result, "result-id");
  if (!result_id) return error(step, missing("result-id"));
  // Any result-id other than SUCCESSFUL fails with the broker's last result-str as the reason.
  if (text(result_id) != "SUCCESSFUL") {
    const Node* result_str = last_child(result, "result-str");
    if (!result_str) return error(step, missing("result-str"));
    return error(step, text(result_str));
  }
  const Node* resource = child(response, "resource");
  if (!resource) return error(step, missing("resource"));
  for (; resource; resource = next_same(resource)) {
    DesktopInfo info;
    const Node* name = child(resource, "resource-name");
    if (!name) return error(step, missing("resource-name"));
    const Node* id = following(name, "resource-id");
    if (!id) return error(step, missing("resource-id"));
    const Node* type = following(id, "resource-type");
    if (!type) return error(step, missing("resource-type"));
    const Node* state = following(type, "resource-state");
    if (!state) return error(step, missing("resource-state"));
    const Node* protocols = following(state, "protocols");
    if (!protocols) return error(step, missing("protocols"));
    info.name = text(name);
    info.id = text(id);
    info.type = text(type);
    info.state = text(state);
    // A resource-type without a session-type attribute counts as "VDI".
    if (!kovra_xml::attribute(type, "session-type", info.session_type)) info.session_type = "VDI";

    const Node* protocol = child(protocols, "protocol");
    if (!protocol) return error(step, missing("protocol"));
    for (; protocol; protocol = next_same(protocol)) info.protocols.push_back(text(protocol));

    // icons is optional, but when it is present it needs at least one icon. Icons without a size
    // attribute are skipped entirely, so icon_sizes and icons stay the same length and match index
    // for index.
    if (const Node* icons = following(protocols, "icons")) {
      const Node* icon = child(icons, "icon");
      if (!icon) return error(step, missing("icon"));
      for (; icon; icon = next_same(icon)) {
        std::string size;
        if (kovra_xml::attribute(icon, "size", size)) {
          info.icon_sizes.push_back(size);
          info.icons.push_back(text(icon));
        }
      }
    }
    // reset_allowed is set only when CMD_OS_RESET is listed; otherwise it keeps DesktopInfo's
    // default.
    if (const Node* operations = following(protocols, "supported-operations")) {
      for (const Node* op = child(operations, "supported-operation"); op; op = next_same(op)) {
        if (text(op) == "CMD_OS_RESET") info.reset_allowed = true;
      }
    }
    desktops.push_back(info);
  }
  return Result();
}

Result allocation(const Node* response, DesktopConnectionResult& target_out) {
  const char* step = "parsing allocate resource response";
  const Node* result = child(response, "result");
  if (!result) return error(step, missing("result"));
  const Node* result_id = child(result, "result-id");
  if (!result_id) return error(step, missing("result-id"));
  if (text(result_id) != "SUCCESSFUL") {
    // This reply keeps its reason beside result, not inside it.
    const Node* result_str = child(response, "result-str");
    if (!result_str) return error(step, missing("result-str"));
    return error(step, text(result_str));
  }
  const Node* target = child(response, "target");
  if (!target) return error(step, missing("target"));
  const Node* address = child(target, "ip-address");
  if (!address) return error(step, missing("ip-address"));
  const Node* port = following(address, "port");
  if (!port) return error(step, missing("port"));
  const Node* session_id = following(port, "session-id");
  if (!session_id) return error(step, missing("session-id"));
  const Node* connect_tag = following(session_id, "connect-tag");
  if (!connect_tag) return error(step, missing("connect-tag"));
  // target_out is written only after every tag is found, so a failed reply leaves it as it was.
  target_out.address = text(address);
  target_out.port = text(port);
  target_out.session_id = text(connect_tag);
  return Result();
}

}  // namespace kovra_replies

/*
 * Builds the request bodies sent to the broker as plain strings. Every request except the probe is
 * an envelope prefix, the request's own lines and the envelope suffix. Each line ends in CR LF,
 * and values are inserted as given, with no escaping.
 */
#include "kovra_requests.h"

namespace kovra_requests {
namespace {

// Line ending used for every line of every request.
const char kEol[] = "\r\n";

// Appends one line and its CR LF.
void line(std::string& out, const std::string& text) {
  out += text;
  out += kEol;
}

// Appends "<tag>value</tag>" as one line.
void element(std::string& out, const char* tag, const std::string& value) {
  out += '<';
  out += tag;
  out += '>';
  out += value;
  out += "</";
  out += tag;
  out += '>';
  out += kEol;
}

}  // namespace

// XML declaration and the opening root tag shared by the enveloped requests; envelope_suffix
// closes that root.
std::string envelope_prefix() {
  std::string out;
  line(out, "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
  line(out, "<kovra-client version=\"1.0\">");
  return out;
}

std::string envelope_suffix() {
  std::string out;
  line(out, "</kovra-client>");
  return out;
}

// Only the client-info values vary. The caps and variables sections are always sent with fixed
// content.
std::string hello(const std::string& product_name, const std::string& product_version,
                  const std::string& platform, const std::string& locale) {
  std::string out = envelope_prefix();
  line(out, "<hello>");
  line(out, "<client-info>");
  element(out, "product-name", product_name);
  element(out, "product-version", product_version);
  element(out, "platform", platform);
  element(out, "locale", locale);
  line(out, "</client-info>");
  line(out, "<caps>");
  element(out, "cap", "Fixme - Hardcoded cap");
  line(out, "</caps>");
  line(out, "<client-to-broker-variables>");
  line(out, "</client-to-broker-variables>");
  line(out, "</hello>");
  out += envelope_suffix();
  return out;
}

std::string get_authentication_method() {
  std::string out = envelope_prefix();
  line(out, "<get-authentication-method>");
  line(out, "</get-authentication-method>");
  out += envelope_suffix();
  return out;
}

// Username, password and domain are inserted verbatim, in this order.
std::string authenticate_password(const std::string& user_name, const std::string& password,
                                  const std::string& domain) {
  std::string out = envelope_prefix();
  // Room for everything up front: a reallocation would leave a stray copy of
  // the password behind in freed memory.
  out.reserve(out.size() + 160 + user_name.size() + password.size() + domain.size());
  line(out, "<authenticate method=\"password\">");
  element(out, "username", user_name);
  element(out, "password", password);
  element(out, "domain", domain);
  line(out, "</authenticate>");
  out += envelope_suffix();
  return out;
}

// Always asks for KOVRA-protocol DESKTOP resources only.
std::string get_resource_list() {
  std::string out = envelope_prefix();
  line(out, "<get-resource-list>");
  line(out, "<protocols>");
  element(out, "protocol", "KOVRA");
  line(out, "</protocols>");
  line(out, "<resource-types>");
  element(out, "resource-type", "DESKTOP");
  line(out, "</resource-types>");
  line(out, "</get-resource-list>");
  out += envelope_suffix();
  return out;
}

// Only the resource id and the time zone come from the caller; address, MAC, username and domain
// are always the fixed values below.
std::string allocate_resource(const std::string& resource_id, const std::string& time_zone_windows) {
  std::string out = envelope_prefix();
  line(out, "<allocate-resource>");
  element(out, "resource-id", resource_id);
  element(out, "protocol", "KOVRA");
  line(out, "<client-info>");
  element(out, "time-zone-windows", time_zone_windows);
  element(out, "ip-address", "127.0.0.1");
  element(out, "mac-address", "00:00:00:00:00:00");
  line(out, "<client-to-agent-variables>");
  line(out, "</client-to-agent-variables>");
  line(out, "</client-info>");
  element(out, "username", "no username");
  element(out, "domain", "no domain");
  line(out, "</allocate-resource>");
  out += envelope_suffix();
  return out;
}

// The reason text is fixed, whatever led to the call.
std::string bye() {
  std::string out = envelope_prefix();
  line(out, "<bye>");
  line(out, "    <reason>Terminating due to receiving an error response</reason>");
  line(out, "</bye>");
  out += envelope_suffix();
  return out;
}

// Carries no envelope: a bare broker root under a declaration without encoding, sent by
// QueryBrokerClient to find out whether a path answers.
std::string probe() {
  std::string out;
  line(out, "<?xml version=\"1.0\"?>");
  line(out, "<broker version=\"1.0\">");
  line(out, "</broker>");
  return out;
}

}  // namespace kovra_requests

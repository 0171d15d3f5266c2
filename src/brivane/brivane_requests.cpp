#include "brivane_requests.h"


namespace brivane {
namespace {

const char kCrLf[] = "\r\n";

// One parameter of a screen: name and a single value, six lines.
struct Param {
  std::string name;
  std::string value;  // already escaped or fixed
};

void append_param(std::vector<std::string>& lines, const Param& p) {
  lines.emplace_back("<param>");
  lines.emplace_back("<name>" + p.name + "</name>");
  lines.emplace_back("<values>");
  lines.emplace_back("<value>" + p.value + "</value>");
  lines.emplace_back("</values>");
  lines.emplace_back("</param>");
}

std::string submit_screen(const std::string& version, const std::string& screen,
                          const std::vector<Param>& params) {
  std::vector<std::string> lines{"<do-submit-authentication>", "<screen>",
                                 "<name>" + screen + "</name>", "<params>"};
  for (const Param& p : params) append_param(lines, p);
  lines.emplace_back("</params>");
  lines.emplace_back("</screen>");
  lines.emplace_back("</do-submit-authentication>");
  return envelope(version, lines);
}

const char* flag_text(bool flag) { return flag ? "true" : "false"; }

}  // namespace

std::string envelope(const std::string& version, const std::vector<std::string>& body_lines) {
  std::string text = "<?xml version=\"1.0\"?>";
  text += kCrLf;
  text += "<broker version=\"" + version + "\">";
  text += kCrLf;
  for (const std::string& line : body_lines) {
    text += line;
    text += kCrLf;
  }
  text += "</broker>";
  text += kCrLf;
  return text;
}

std::string set_locale_request(const std::string& locale, const Escaper& escape) {
  return envelope("4.0", {"<set-locale>", "<locale>" + escape(locale) + "</locale>",
                          "</set-locale>"});
}

std::string get_configuration_request() { return envelope("4.0", {"<get-configuration/>"}); }

std::string do_logout_request() { return envelope("4.0", {"<do-logout/>"}); }

std::string password_authentication_request(const std::string& user_name,
                                            const std::string& password,
                                            const std::string& domain, const Escaper& escape) {
  // The broker expects the domain before the password.
  std::vector<Param> params;
  params.push_back({"username", escape(user_name)});
  params.push_back({"domain", escape(domain)});
  params.push_back({"password", escape(password)});
  return submit_screen("4.5", "windows-password", params);
}

std::string securid_authentication_request(const std::string& user_name,
                                           const std::string& passcode, const Escaper& escape) {
  std::vector<Param> params;
  params.push_back({"username", escape(user_name)});
  params.push_back({"passcode", escape(passcode)});
  return submit_screen("4.5", "securid-passcode", params);
}

std::string securid_token_code_request(const std::string& token_code, const Escaper& escape) {
  return submit_screen("4.0", "securid-nexttokencode", {{"tokencode", escape(token_code)}});
}

std::string securid_pinchange_request(const std::string& pin1, const std::string& pin2,
                                      const Escaper& escape) {
  std::vector<Param> params;
  params.push_back({"pin1", escape(pin1)});
  params.push_back({"pin2", escape(pin2)});
  return submit_screen("1.0", "securid-pinchange", params);
}

std::string securid_wait_request() {
  // Older brokers fail on a screen without any params element.
  return envelope("4.0", {"<do-submit-authentication>", "<screen>", "<name>securid-wait</name>",
                          "<!-- empty params avoid a NullPointerException - API 2.0 and earlier -->",
                          "<params></params>", "</screen>", "</do-submit-authentication>"});
}

std::string accept_disclaimer_request(bool accepted) {
  return submit_screen("4.0", "disclaimer", {{"accept", flag_text(accepted)}});
}

std::string new_password_request(const std::string& old_password,
                                 const std::string& new_password,
                                 const std::string& new_password_again, const Escaper& escape) {
  std::vector<Param> params;
  params.push_back({"oldPassword", escape(old_password)});
  params.push_back({"newPassword1", escape(new_password)});
  params.push_back({"newPassword2", escape(new_password_again)});
  return submit_screen("4.0", "windows-password-expired", params);
}

std::string certificate_confirmation_request(bool accepted) {
  return envelope("4.0", {"<do-submit-authentication>", "<screen>", "<name>cert-auth</name>",
                          "<params>", "<param>", "<name>accept</name>",
                          std::string("<values><value>") + flag_text(accepted) +
                              "</value></values>",
                          "</param>", "</params>", "</screen>", "</do-submit-authentication>"});
}

std::string tunnel_connection_request() {
  return envelope("4.0", {"<get-tunnel-connection>", "<bypass-tunnel>true</bypass-tunnel>",
                          "</get-tunnel-connection>"});
}

std::string desktops_request() {
  return envelope("4.0", {"<get-desktops>", "<supported-protocols>", "<protocol>",
                          "<name>KOVRA</name>", "</protocol>", "</supported-protocols>",
                          "</get-desktops>"});
}

std::string desktop_connection_request(const std::string& desktop_id, const std::string& tzid,
                                       const Escaper& escape) {
  return envelope("4.0", {"<get-desktop-connection>",
                          "<desktop-id>" + escape(desktop_id) + "</desktop-id>",
                          "<protocol><name>KOVRA</name></protocol>",
                          "<environment-information>",
                          "<info name=\"IP_Address\">127.0.0.1</info>",
                          "<info name=\"MAC_Address\">00-00-00-00-00-00</info>",
                          "<info name=\"Machine_Name\">NONE</info>",
                          "<info name=\"Machine_Domain\">local</info>",
                          "<info name=\"LoggedOn_Domainname\">local</info>",
                          "<info name=\"LoggedOn_Username\">unknown</info>",
                          "<info name=\"Type\">Vorlane_Kovra</info>",
                          "<info name=\"TZID\">" + escape(tzid) + "</info>",
                          "</environment-information>", "</get-desktop-connection>"});
}

}  // namespace brivane

/*
 * Builds the exact request bodies sent to the Brivane broker. Each public function assembles body
 * lines and hands them to envelope, which adds the XML declaration, the <broker> element with the
 * request's version and a CR LF after every line. Authentication screens go through submit_screen,
 * which turns a list of Param name/value pairs into nested param, values and value elements.
 * Because several of those values are passwords, passcodes or PINs, buffers are sized once and the
 * Param values and body lines are overwritten with secret_memory::wipe when they are done with.
 */
#include "brivane_requests.h"

#include <cstring>
#include <utility>

#include "secret_memory.h"

namespace brivane {
namespace {

// Ends every line of a request, including the closing </broker> line.
const char kCrLf[] = "\r\n";

// One parameter of a screen: name and a single value, six lines. The value
// may be a password: every copy of it is overwritten when it goes.
struct Param {
  Param(std::string param_name, std::string param_value)
      : name(std::move(param_name)), value(std::move(param_value)) {}
  Param(const Param&) = default;
  Param(Param&&) = default;
  // Every Param overwrites its value when destroyed, whether it was built, copied or moved from,
  // so the temporaries that push_back leaves behind are wiped as well as the vector's own
  // elements.
  ~Param() { secret_memory::wipe(value); }

  std::string name;
  std::string value;  // already escaped or fixed
};

// open, text and close in one buffer of the right size: nothing of the text
// is left behind in a buffer outgrown on the way.
std::string tagged(const char* open, const std::string& text, const char* close) {
  std::string line;
  // Reserving the exact sum means the three appends never reallocate; for an 8-character value
  // between <value> and </value> that is 7 + 8 + 8 = 23 bytes.
  line.reserve(std::strlen(open) + text.size() + std::strlen(close));
  line += open;
  line += text;
  line += close;
  return line;
}

// Emits exactly six lines per parameter, which matches the 6 per param that submit_screen
// reserves; only the name line and the value line are built from the Param.
void append_param(std::vector<std::string>& lines, const Param& p) {
  lines.emplace_back("<param>");
  lines.push_back(tagged("<name>", p.name, "</name>"));
  lines.emplace_back("<values>");
  lines.push_back(tagged("<value>", p.value, "</value>"));
  lines.emplace_back("</values>");
  lines.emplace_back("</param>");
}

std::string submit_screen(const std::string& version, const std::string& screen,
                          const std::vector<Param>& params) {
  std::vector<std::string> lines{"<do-submit-authentication>", "<screen>",
                                 "<name>" + screen + "</name>", "<params>"};
  // Four opening lines already present, six per parameter and three closing lines: for the three
  // parameters of a password request, 4 + 18 + 3 = 25 lines.
  lines.reserve(lines.size() + 6 * params.size() + 3);
  for (const Param& p : params) append_param(lines, p);
  lines.emplace_back("</params>");
  lines.emplace_back("</screen>");
  lines.emplace_back("</do-submit-authentication>");
  std::string text = envelope(version, lines);
  // The lines hold the escaped secrets; once envelope has copied them into the single request
  // text, they are overwritten before the vector frees them.
  for (std::string& line : lines) secret_memory::wipe(line);
  return text;
}

// Flags are written as the literal words true and false and never pass through the escaper.
const char* flag_text(bool flag) { return flag ? "true" : "false"; }

}  // namespace

std::string envelope(const std::string& version, const std::vector<std::string>& body_lines) {
  static const char kDeclaration[] = "<?xml version=\"1.0\"?>";
  static const char kOpen[] = "<broker version=\"";
  static const char kOpenEnd[] = "\">";
  static const char kClose[] = "</broker>";
  const std::size_t crlf = std::strlen(kCrLf);
  // Sized once: a request may carry a password, and a buffer outgrown on
  // the way would keep a copy of it.
  std::size_t size = std::strlen(kDeclaration) + std::strlen(kOpen) + version.size() + std::strlen(kOpenEnd) +
                     std::strlen(kClose) + 3 * crlf;
  for (const std::string& line : body_lines) size += line.size() + crlf;
  std::string text;
  text.reserve(size);
  text += kDeclaration;
  text += kCrLf;
  text += kOpen;
  text += version;
  text += kOpenEnd;
  text += kCrLf;
  for (const std::string& line : body_lines) {
    text += line;
    text += kCrLf;
  }
  text += kClose;
  text += kCrLf;
  return text;
}

// Only the locale comes from the caller and is escaped; the element names and the version are
// fixed.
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
  // Goes out as version 4.5, as does the SecurID passcode request, while most requests here use
  // 4.0.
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
  // A one-element initializer list builds the Param vector in place; its element is destroyed, and
  // its value wiped, when the call returns.
  return submit_screen("4.0", "securid-nexttokencode", {{"tokencode", escape(token_code)}});
}

std::string securid_pinchange_request(const std::string& pin1, const std::string& pin2,
                                      const Escaper& escape) {
  std::vector<Param> params;
  params.push_back({"pin1", escape(pin1)});
  params.push_back({"pin2", escape(pin2)});
  // This screen goes out with version 1.0.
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
  // Built by hand rather than through submit_screen: the values and value tags share one line, so
  // the body has 11 lines where submit_screen would give 13.
  return envelope("4.0", {"<do-submit-authentication>", "<screen>", "<name>cert-auth</name>",
                          "<params>", "<param>", "<name>accept</name>",
                          std::string("<values><value>") + flag_text(accepted) +
                              "</value></values>",
                          "</param>", "</params>", "</screen>", "</do-submit-authentication>"});
}

std::string tunnel_connection_request() {
  // Takes no input; the bypass-tunnel flag is always true.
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
  // Only the desktop id and the time zone id come from the caller and are escaped; every other
  // environment entry is a fixed literal.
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

// The request side of HttpsXmlClient's HTTP: the bytes of one POST, and the
// session cookies that replies set and every request carries back.
#include "https_xml_client_http.h"

#include <cstddef>
#include <string>

#include "https_xml_header_fields.h"

namespace https_xml {

namespace {

// C0 control bytes and DEL; e.g. a tab (0x09) counts as a control byte.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

}  // namespace

// Content-Length counts the bytes of xml; e.g. a 57-byte body gives "Content-Length: 57". The 320
// bytes reserved are room for the header lines.
std::string build_post_request(const std::string& path, const std::string& xml,
                               const CookieMap& cookies) {
  std::string r;
  r.reserve(xml.size() + 320);
  r += "POST ";
  r += path;
  r += " HTTP/1.1\r\n";
  r += "Host:\r\n";
  r += "Accept: text/*, application/octet-stream\r\n";
  r += "Content-Type: text/xml; charset=UTF-8\r\n";
  // Pairs are joined in the map's iteration order; e.g. a=1 and b=2 give "Cookie: a=1; b=2".
  if (!cookies.empty()) {
    r += "Cookie:";
    bool first = true;
    for (const auto& cookie : cookies) {
      if (!first) r += ";";
      first = false;
      r += " ";
      r += cookie.first;
      r += "=";
      r += cookie.second;
    }
    r += "\r\n";
  }
  r += "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0)\r\n";
  r += "Content-Length: ";
  r += std::to_string(xml.size());
  r += "\r\n";
  r += "Connection: Keep-Alive\r\n";
  r += "Cache-Control: no-cache\r\n";
  r += "\r\n";
  r += xml;
  return r;
}

// Keeps only name=value before the first ";", dropping attributes; e.g. "Set-Cookie: sid=ab;
// Path=/" gives sid and ab. Names must not contain control bytes, spaces, commas or quotes, values
// must not contain control bytes, and on false name and value stay untouched.
bool parse_set_cookie_line(const std::string& line, std::string& name, std::string& value) {
  std::string field, rest;
  if (!fields::split_field(line, field, rest) || !fields::same_name(field, "Set-Cookie")) return false;
  std::size_t colon = line.find(':');
  // The cookie itself: up to the first ";" or the end of the line.
  std::string cookie = line.substr(colon + 1);
  std::size_t semi = cookie.find(';');
  if (semi != std::string::npos) cookie.erase(semi);
  std::size_t eq = cookie.find('=');
  if (eq == std::string::npos) return false;
  std::string n = fields::trim(cookie.substr(0, eq));
  std::string v = fields::trim(cookie.substr(eq + 1));
  if (n.empty()) return false;
  for (unsigned char c : n) {
    if (is_control(c) || c == ' ' || c == ',' || c == '"') return false;
  }
  for (unsigned char c : v) {
    if (is_control(c)) return false;
  }
  name = n;
  value = v;
  return true;
}

// All or nothing: a copy is updated, and a cookie over kMaxCookieBytes, or a new name once
// kMaxCookies are held, leaves cookies unchanged and returns false. Existing names may still be
// replaced at the limit; lines that are not valid Set-Cookie lines are skipped.
bool read_cookies(const std::string& header, CookieMap& cookies) {
  CookieMap updated = cookies;
  bool within = true;
  fields::for_each_field(header, [&](const std::string& line) {
    std::string name, value;
    if (!within || !parse_set_cookie_line(line, name, value)) return;
    if (name.size() + value.size() > kMaxCookieBytes ||
        (updated.size() == kMaxCookies && updated.count(name) == 0)) {
      within = false;
      return;
    }
    updated[name] = value;
  });
  if (within) cookies.swap(updated);
  return within;
}

// Failure text for read_cookies returning false, naming both limits.
std::string too_many_cookies_detail() {
  return "reply sets more cookies than are kept (at most " + std::to_string(kMaxCookies) + " cookies of " +
         std::to_string(kMaxCookieBytes) + " bytes each)";
}

}  // namespace https_xml

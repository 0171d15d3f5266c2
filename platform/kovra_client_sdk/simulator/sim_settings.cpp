/*
 * Reads the settings text: items separated by ';', each a key=value pair with spaces trimmed,
 * applied one by one to the defaults by apply. An item without '=', with an unknown key or with a
 * bad value goes into rejected while the others still take effect. apply writes a setting only
 * once its value has passed every check, so a bad item keeps the earlier value, and a later good
 * item for the same key overrides it.
 */
#include "sim_settings.h"

#include <cctype>
#include <cstdlib>

namespace kovra_sim {
namespace {

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Always returns at least one part, each trimmed: "a;;b" gives "a", "", "b", and an empty text
// gives one empty part.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    parts.push_back(trim(s.substr(start, at == std::string::npos ? std::string::npos : at - start)));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// A whole decimal number in [lo, hi].
bool read_int(const std::string& s, long lo, long hi, int& out) {
  // Digits only, so signs and spaces are refused; at most nine of them, which keeps strtol's
  // result within int before the range check.
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  long v = std::strtol(s.c_str(), nullptr, 10);
  if (v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

bool read_displays(const std::string& value, std::vector<HostDisplay>& out) {
  std::vector<HostDisplay> displays;
  for (const std::string& item : split(value, ',')) {
    // The first 'x' splits width from height; both must be 1..8192.
    size_t x = item.find('x');
    HostDisplay d;
    if (x == std::string::npos || !read_int(item.substr(0, x), 1, 8192, d.width) ||
        !read_int(item.substr(x + 1), 1, 8192, d.height))
      return false;
    displays.push_back(d);
  }
  // One or two host displays.
  if (displays.empty() || displays.size() > 2) return false;
  out = displays;
  return true;
}

bool read_colours(const std::string& value, std::vector<uint32_t>& out) {
  std::vector<uint32_t> colours;
  for (const std::string& item : split(value, ',')) {
    if (item.size() != 7 || item[0] != '#') return false;
    for (size_t i = 1; i < item.size(); ++i)
      if (!std::isxdigit(static_cast<unsigned char>(item[i]))) return false;
    // "#1d5c8c" becomes 0xff1d5c8c: the six hex digits with alpha set.
    colours.push_back(0xff000000u | static_cast<uint32_t>(std::strtoul(item.c_str() + 1, nullptr, 16)));
  }
  if (colours.empty()) return false;
  out = colours;
  return true;
}

bool apply(Settings& s, const std::string& key, const std::string& value) {
  if (key == "connect") {
    if (value != "accept" && value != "refuse") return false;
    s.accept_connect = value == "accept";
    return true;
  }
  if (key == "refuse_cause") return read_int(value, 0, 0xffff, s.refuse_cause);
  if (key == "displays") return read_displays(value, s.displays);
  if (key == "direct") {
    if (value != "0" && value != "1") return false;
    s.direct_render = value == "1";
    return true;
  }
  if (key == "disconnect") {
    // CAUSE@MS or CAUSE@key:SCANCODE (the scan code in hexadecimal)
    size_t at = value.find('@');
    // scan stays -1 for the delay form, which leaves no key; after stays 0 for the key form.
    int cause = 0, after = 0, scan = -1;
    if (at == std::string::npos || !read_int(value.substr(0, at), 0, 0xffff, cause)) return false;
    const std::string when = value.substr(at + 1);
    // compare on a shorter text finds no match rather than failing.
    if (when.compare(0, 4, "key:") == 0) {
      const std::string hex = when.substr(4);
      // One to three hex digits, so scan codes up to 0xfff: "3@key:1c" ends the session with cause
      // 3 when scan code 0x1c is pressed.
      if (hex.empty() || hex.size() > 3) return false;
      for (char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
      scan = static_cast<int>(std::strtol(hex.c_str(), nullptr, 16));
    } else if (!read_int(when, 0, 3600 * 1000, after)) {
      return false;
    }
    s.host_disconnects = true;
    s.disconnect_cause = cause;
    s.disconnect_after_ms = after;
    s.disconnect_key = scan;
    return true;
  }
  if (key == "end_report") {
    // now, never, or a delay in milliseconds
    if (value == "now" || value == "never") {
      s.end_reported = value == "now";
      s.end_report_delay_ms = 0;
      return true;
    }
    // 0 to 60000 ms; a delay of 0 reports at once, like "now".
    if (!read_int(value, 0, 60 * 1000, s.end_report_delay_ms)) return false;
    s.end_reported = true;
    return true;
  }
  if (key == "colours") return read_colours(value, s.colours);
  if (key == "fps") return read_int(value, 1, 60, s.fps);
  if (key == "trace") {
    // An empty value is refused.
    if (value.empty()) return false;
    s.trace_path = value;
    return true;
  }
  return false;
}

}  // namespace

ParsedSettings parse_settings(const std::string& text) {
  ParsedSettings parsed;
  for (const std::string& item : split(text, ';')) {
    // Empty items, as from a trailing ';', are skipped without being rejected.
    if (item.empty()) continue;
    size_t eq = item.find('=');
    if (eq == std::string::npos ||
        !apply(parsed.settings, trim(item.substr(0, eq)), trim(item.substr(eq + 1))))
      parsed.rejected.push_back(item);
  }
  return parsed;
}

// Past the end of the list the last colour repeats: with the two default colours, display 2 gets
// the second; an empty list gives opaque black.
uint32_t display_colour(const Settings& settings, int display) {
  if (settings.colours.empty()) return 0xff000000u;
  size_t i = static_cast<size_t>(display);
  return i < settings.colours.size() ? settings.colours[i] : settings.colours.back();
}

}  // namespace kovra_sim

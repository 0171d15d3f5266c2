#include "https_xml_client_http.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include <rapidxml/rapidxml.hpp>

namespace https_xml {

namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool same_name(const std::string& a, const char* b) {
  std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string trim(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return text.substr(b, e - b);
}

// Splits a header line into its name and trimmed value; false without a colon.
bool split_field(const std::string& line, std::string& name, std::string& value) {
  std::size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  name = line.substr(0, colon);
  value = trim(line.substr(colon + 1));
  return true;
}

// Calls f(line) for every field line of the header after the status line,
// unfolded: a line that begins with a blank or a tab continues the field
// before it, and its line end counts as one blank (RFC 9112 section 5.2).
// Such a line with no field before it is passed over.
template <class F>
void for_each_field(const std::string& header, F f) {
  std::string field;
  bool have_field = false;
  std::size_t pos = header.find("\r\n");
  while (pos != std::string::npos) {
    const std::size_t start = pos + 2;
    const std::size_t end = header.find("\r\n", start);
    if (end == std::string::npos || end == start) break;
    if (header[start] == ' ' || header[start] == '\t') {
      if (have_field) {
        field += ' ';
        field.append(header, start, end - start);
      }
    } else {
      if (have_field) f(field);
      field.assign(header, start, end - start);
      have_field = true;
    }
    pos = end;
  }
  if (have_field) f(field);
}

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

bool contains_token(const std::string& value, const char* token) {
  std::string lower(value);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find(token) != std::string::npos;
}

// One of the comma-separated tokens of a field value is this one (letter
// case ignored), as in "Connection: keep-alive, Close".
bool has_list_token(const std::string& value, const char* token) {
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t comma = value.find(',', start);
    if (comma == std::string::npos) comma = value.size();
    if (same_name(trim(value.substr(start, comma - start)), token)) return true;
    start = comma + 1;
  }
  return false;
}

const std::string kTooLarge = "reply larger than " + std::to_string(kMaxReplyBytes) + " bytes";
const std::string kHeaderTooLarge = "reply header larger than " + std::to_string(kMaxHeaderBytes) + " bytes";

// An interim reply (RFC 9110 section 15.2) comes before the final one and
// has no body; 101 switches protocols and so ends the exchange.
bool is_interim(int status) { return status >= 100 && status < 200 && status != 101; }

}  // namespace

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

int parse_status_code(const std::string& header) {
  if (header.compare(0, 5, "HTTP/") != 0) return -1;
  std::size_t sp = header.find(' ', 5);
  if (sp == std::string::npos || sp > 16) return -1;
  if (header.size() < sp + 4) return -1;
  int code = 0;
  for (std::size_t i = sp + 1; i < sp + 4; ++i) {
    unsigned char c = static_cast<unsigned char>(header[i]);
    if (!std::isdigit(c)) return -1;
    code = code * 10 + (c - '0');
  }
  if (header.size() > sp + 4 && header[sp + 4] != ' ' && header[sp + 4] != '\r') return -1;
  return code;
}

std::string status_detail(const std::string& header) { return header.substr(0, 12); }

bool parse_set_cookie_line(const std::string& line, std::string& name, std::string& value) {
  std::string field, rest;
  if (!split_field(line, field, rest) || !same_name(field, "Set-Cookie")) return false;
  std::size_t colon = line.find(':');
  // The cookie itself: up to the first ";" or the end of the line.
  std::string cookie = line.substr(colon + 1);
  std::size_t semi = cookie.find(';');
  if (semi != std::string::npos) cookie.erase(semi);
  std::size_t eq = cookie.find('=');
  if (eq == std::string::npos) return false;
  std::string n = trim(cookie.substr(0, eq));
  std::string v = trim(cookie.substr(eq + 1));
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

bool read_cookies(const std::string& header, CookieMap& cookies) {
  CookieMap updated = cookies;
  bool within = true;
  for_each_field(header, [&](const std::string& line) {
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

std::string too_many_cookies_detail() {
  return "reply sets more cookies than are kept (at most " + std::to_string(kMaxCookies) + " cookies of " +
         std::to_string(kMaxCookieBytes) + " bytes each)";
}

std::size_t xml_nesting_depth(const char* text, std::size_t size, std::size_t limit) {
  // A walk over the text that takes every step the parser takes (default
  // flags), with the parser's own character classes, but keeps the open
  // elements in a counter instead of on the call stack. It may go on where
  // the parser would stop with an error; it never stops or skips earlier, so
  // the depth it finds is never below the parser's.
  using tables = rapidxml::internal::lookup_tables<0>;
  std::size_t p = 0, depth = 0, deepest = 0;
  // The parser reads a zero-terminated copy: past the end it sees a zero.
  auto at = [&](std::size_t i) -> unsigned char {
    return i < size ? static_cast<unsigned char>(text[i]) : 0;
  };
  auto is_space = [&](std::size_t i) { return tables::lookup_whitespace[at(i)] != 0; };
  auto skip_space = [&] {
    while (is_space(p)) ++p;
  };
  auto skip_name = [&] {
    while (tables::lookup_node_name[at(p)]) ++p;
  };
  // Moves past the next `close` (of 2 or 3 bytes); false at the end.
  auto skip_past = [&](const char* close) {
    const std::size_t n = std::strlen(close);
    for (;; ++p) {
      if (at(p) == 0) return false;
      if (p + n <= size && std::memcmp(text + p, close, n) == 0) break;
    }
    p += n;
    return true;
  };
  auto matches = [&](std::size_t i, const char* literal) {
    const std::size_t n = std::strlen(literal);
    return i + n <= size && std::memcmp(text + i, literal, n) == 0;
  };
  // One node after its "<"; false where the parser fails.
  auto node = [&]() -> bool {
    const unsigned char c = at(p);
    if (c == '?') {
      ++p;  // "<?>" does not end there
      return skip_past("?>");
    }
    if (c == '!') {
      if (matches(p + 1, "--")) {
        p += 3;
        return skip_past("-->");
      }
      if (matches(p + 1, "[CDATA[")) {
        p += 8;
        return skip_past("]]>");
      }
      if (matches(p + 1, "DOCTYPE") && is_space(p + 8)) {
        p += 9;
        while (at(p) != '>') {
          if (at(p) == 0) return false;
          if (at(p++) != '[') continue;
          for (int brackets = 1; brackets > 0; ++p) {
            if (at(p) == 0) return false;
            if (at(p) == '[') ++brackets;
            if (at(p) == ']') --brackets;
          }
        }
        ++p;
        return true;
      }
      // Any other "<!": skipped to the next ">", brackets or not.
      for (++p; at(p) != '>'; ++p) {
        if (at(p) == 0) return false;
      }
      ++p;
      return true;
    }
    // An element: name (quotes included, if the parser takes them),
    // attributes, then "/>" or ">" and its contents.
    const std::size_t name = p;
    skip_name();
    if (p == name) return false;
    skip_space();
    while (tables::lookup_attribute_name[at(p)]) {
      ++p;
      while (tables::lookup_attribute_name[at(p)]) ++p;
      skip_space();
      if (at(p) != '=') return false;
      ++p;
      skip_space();
      const unsigned char quote = at(p);
      if (quote != '\'' && quote != '"') return false;
      for (++p; at(p) != quote; ++p) {
        if (at(p) == 0) return false;
      }
      ++p;
      skip_space();
    }
    if (at(p) == '/') {
      ++p;
      if (at(p) != '>') return false;
      ++p;
      return true;
    }
    if (at(p) != '>') return false;
    ++p;
    ++depth;
    deepest = std::max(deepest, depth);
    return true;
  };

  if (matches(0, "\xEF\xBB\xBF")) p = 3;
  while (deepest <= limit) {
    skip_space();
    const unsigned char c = at(p);
    if (depth == 0) {
      // Between top-level nodes only "<" may follow.
      if (c != '<') break;
      ++p;
      if (!node()) break;
      continue;
    }
    if (c == 0) break;
    if (c != '<') {
      // Character data runs to the next "<".
      while (at(p) != 0 && at(p) != '<') ++p;
      continue;
    }
    if (at(p + 1) == '/') {
      p += 2;
      skip_name();
      skip_space();
      if (at(p) != '>') break;
      ++p;
      --depth;
      continue;
    }
    ++p;
    if (!node()) break;
  }
  return deepest;
}

void HttpReplyReader::start() {
  m_state = State::kNeedMore;
  m_step = Step::kHeader;
  m_header_done = false;
  m_header.clear();
  m_status = -1;
  m_keep_body = false;
  m_body.clear();
  m_body_size = 0;
  m_remaining = 0;
  m_broker_scan = 0;
  m_header_scan = 0;
  m_extra_head_bytes = 0;
  m_failure.clear();
  m_unusable = false;
  m_framed_both_ways = false;
  m_http10_transfer_coded = false;
}

bool only_line_ends(const char* data, std::size_t size) { return std::all_of(data, data + size, is_line_end); }

bool HttpReplyReader::reply_begun() const {
  return m_step != Step::kHeader || m_extra_head_bytes > 0 || !only_line_ends(m_buffer.data() + m_pos, buffered());
}

bool HttpReplyReader::bytes_after_reply() const {
  return m_state == State::kComplete && !only_line_ends(m_buffer.data() + m_pos, buffered());
}

HttpReplyReader::State HttpReplyReader::close_received() {
  // Only a body of no stated length ends at the close; any other reply
  // under way was cut short.
  if (m_state == State::kNeedMore && m_step == Step::kPlainToClose && take_body_bytes(buffered())) complete();
  return m_state;
}

void HttpReplyReader::reset() {
  m_buffer.clear();
  m_pos = 0;
}

void HttpReplyReader::compact() {
  if (m_pos > 65536 && m_pos * 2 > m_buffer.size()) {
    m_buffer.erase(0, m_pos);
    m_pos = 0;
  }
}

HttpReplyReader::State HttpReplyReader::feed(const char* data, std::size_t size) {
  compact();
  if (size > 0) m_buffer.append(data, size);
  while (m_state == State::kNeedMore) {
    bool progressed = false;
    switch (m_step) {
      case Step::kHeader: progressed = handle_http_header(); break;
      case Step::kChunkSize: progressed = handle_http_chunk_size(); break;
      case Step::kChunk: progressed = handle_http_chunk(); break;
      case Step::kChunkEnd: progressed = handle_http_chunk_end(); break;
      case Step::kTrailer: progressed = handle_http_trailer(); break;
      case Step::kPlainLength:
      case Step::kPlainToClose: progressed = handle_plain_body(); break;
      case Step::kDone: progressed = false; break;
    }
    if (!progressed) break;
  }
  return m_state;
}

void HttpReplyReader::fail(const std::string& detail, bool unusable) {
  m_state = State::kFailed;
  m_step = Step::kDone;
  m_failure = detail;
  m_unusable = unusable;
}

void HttpReplyReader::complete() {
  m_state = State::kComplete;
  m_step = Step::kDone;
}

bool HttpReplyReader::take_body_bytes(std::size_t count) {
  if (m_body_size + count > kMaxReplyBytes) {
    fail(kTooLarge, true);
    return false;
  }
  if (m_keep_body) m_body.append(m_buffer, m_pos, count);
  m_body_size += count;
  m_pos += count;
  return true;
}

bool HttpReplyReader::handle_http_header() {
  // Line ends left over from the previous reply precede the status line.
  if (m_header_scan == 0) {
    while (m_pos < m_buffer.size() && is_line_end(m_buffer[m_pos])) ++m_pos;
  }
  // Each search starts where the last one gave up, so a header that trickles
  // in is scanned once.
  std::size_t end = m_buffer.find("\r\n\r\n", m_pos + m_header_scan);
  // The cap holds for the header itself, however much one read brought.
  const bool too_large = end == std::string::npos ? buffered() >= kMaxHeaderBytes
                                                  : end + 4 - m_pos > kMaxHeaderBytes;
  if (too_large) {
    fail(kHeaderTooLarge, true);
    return false;
  }
  if (end == std::string::npos) {
    if (buffered() >= 4) m_header_scan = buffered() - 3;
    return false;
  }
  m_header_scan = 0;
  m_header = m_buffer.substr(m_pos, end + 4 - m_pos);
  m_pos = end + 4;
  m_status = parse_status_code(m_header);
  if (is_interim(m_status)) {
    // Skipped whole; the final reply's header follows.
    m_extra_head_bytes += m_header.size();
    m_header.clear();
    m_status = -1;
    if (m_extra_head_bytes > kMaxHeaderBytes) {
      fail(kHeaderTooLarge, true);
      return false;
    }
    return true;
  }
  m_header_done = true;
  m_keep_body = m_status == 200;

  bool chunked = false;
  bool coding_field = false;
  bool length_field = false;
  bool has_length = false;
  bool bad_length = false;
  std::size_t length = 0;
  bool close = false;
  bool keep_alive = false;
  for_each_field(m_header, [&](const std::string& line) {
    std::string name, value;
    if (!split_field(line, name, value)) return;
    if (same_name(name, "Connection")) {
      close = close || has_list_token(value, "close");
      keep_alive = keep_alive || has_list_token(value, "keep-alive");
    }
    if (same_name(name, "Transfer-Encoding")) {
      coding_field = true;
      if (contains_token(value, "chunked")) chunked = true;
    }
    if (same_name(name, "Content-Length")) {
      length_field = true;
      if (value.empty() || value.size() > 12 ||
          !std::all_of(value.begin(), value.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; })) {
        bad_length = true;
        return;
      }
      std::size_t n = static_cast<std::size_t>(std::stoull(value));
      if (has_length && n != length) bad_length = true;
      has_length = true;
      length = n;
    }
  });

  // After this reply the server sends nothing more on the connection and
  // closes it: it says so, or it is an HTTP/1.0 server that does not keep
  // the connection alive. (A body of no stated length ends the connection
  // too: below.)
  const bool http10 = m_header.compare(0, 9, "HTTP/1.0 ") == 0;
  if (close || (http10 && !keep_alive)) m_unusable = true;
  // HTTP/1.0 knows no transfer codings: one in its reply is faulty framing
  // (RFC 9112 section 6.1). The reply is read as today, and the connection
  // is not trusted after it.
  m_http10_transfer_coded = http10 && coding_field;

  if (chunked) {
    // The chunks frame the reply, whatever a length says (RFC 9112 section
    // 6.3); a length beside them marks the connection as out of step.
    m_framed_both_ways = length_field;
    m_step = Step::kChunkSize;
  } else if (bad_length) {
    fail("invalid Content-Length in reply header", true);
    return false;
  } else if (has_length) {
    if (length > kMaxReplyBytes) {
      fail(kTooLarge, true);
      return false;
    }
    m_remaining = length;
    m_step = Step::kPlainLength;
  } else {
    // No stated length: the body runs to the close, and nothing can follow
    // it on the connection.
    m_unusable = true;
    if (!m_keep_body) {
      // A failed reply: its body is not waited for.
      complete();
      return false;
    }
    m_step = Step::kPlainToClose;
  }
  return true;
}

bool HttpReplyReader::handle_http_chunk_size() {
  std::size_t eol = m_buffer.find("\r\n", m_pos);
  if (eol == std::string::npos) {
    if (buffered() > 1024) fail("invalid chunk size line in reply", true);
    return false;
  }
  std::size_t i = m_pos;
  while (i < eol && (m_buffer[i] == ' ' || m_buffer[i] == '\t')) ++i;
  std::size_t size = 0;
  std::size_t digits = 0;
  for (; i < eol && std::isxdigit(static_cast<unsigned char>(m_buffer[i])); ++i, ++digits) {
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(m_buffer[i])));
    size = size * 16 + static_cast<std::size_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    if (size > kMaxReplyBytes) {
      fail(kTooLarge, true);
      return false;
    }
  }
  while (i < eol && (m_buffer[i] == ' ' || m_buffer[i] == '\t')) ++i;
  if (digits == 0 || (i < eol && m_buffer[i] != ';')) {
    fail("invalid chunk size line in reply", true);
    return false;
  }
  m_pos = eol + 2;
  if (size == 0) {
    m_step = Step::kTrailer;
    return true;
  }
  m_remaining = size;
  m_step = Step::kChunk;
  return true;
}

bool HttpReplyReader::handle_http_chunk() {
  std::size_t n = std::min(m_remaining, buffered());
  if (n == 0) return false;
  if (!take_body_bytes(n)) return false;
  m_remaining -= n;
  if (m_remaining == 0) m_step = Step::kChunkEnd;
  return true;
}

bool HttpReplyReader::handle_http_chunk_end() {
  if (buffered() < 2) return false;
  if (m_buffer.compare(m_pos, 2, "\r\n") != 0) {
    fail("invalid chunk end in reply", true);
    return false;
  }
  m_pos += 2;
  m_step = Step::kChunkSize;
  return true;
}

bool HttpReplyReader::handle_http_trailer() {
  // Trailer fields after the last chunk, up to an empty line: read and
  // dropped, so that the next reply starts after them.
  const std::size_t eol = m_buffer.find("\r\n", m_pos);
  const std::size_t line = eol == std::string::npos ? buffered() : eol + 2 - m_pos;
  if (m_extra_head_bytes + line > kMaxHeaderBytes) {
    fail(kHeaderTooLarge, true);
    return false;
  }
  if (eol == std::string::npos) return false;
  m_pos = eol + 2;
  if (line == 2) {
    complete();
    return false;
  }
  m_extra_head_bytes += line;
  return true;
}

bool HttpReplyReader::handle_plain_body() {
  if (m_step == Step::kPlainLength) {
    std::size_t n = std::min(m_remaining, buffered());
    if (n > 0 && !take_body_bytes(n)) return false;
    m_remaining -= n;
    if (m_remaining == 0) {
      complete();
      return false;
    }
    return n > 0;
  }
  // No length: the first "</broker>" ends the body sooner than the close,
  // for brokers that keep the connection open after it.
  static const std::string kEnd = "</broker>";
  std::size_t at = m_buffer.find(kEnd, m_pos + m_broker_scan);
  if (at == std::string::npos) {
    if (buffered() > kMaxReplyBytes) {
      fail(kTooLarge, true);
    } else if (buffered() >= kEnd.size()) {
      m_broker_scan = buffered() - kEnd.size() + 1;
    }
    return false;
  }
  if (!take_body_bytes(at + kEnd.size() - m_pos)) return false;
  complete();
  return false;
}

IHttpsXmlClient::PostResult parse_xml_reply(const std::string& body) {
  const char* const processing = "processing connection server reply";
  if (xml_nesting_depth(body.data(), body.size(), kMaxXmlDepth) > kMaxXmlDepth)
    return IHttpsXmlClient::PostResult("reply nested deeper than " + std::to_string(kMaxXmlDepth) + " levels",
                                       processing);
  try {
    std::shared_ptr<char[]> text(new char[body.size() + 1]);
    std::memcpy(text.get(), body.data(), body.size());
    text[body.size()] = '\0';
    auto doc = std::make_shared<rapidxml::xml_document<char>>();
    doc->parse<0>(text.get());
    IHttpsXmlClient::PostResult result;
    result.reply_text = text;
    result.reply_doc = doc;
    return result;
  } catch (const std::exception& e) {
    return IHttpsXmlClient::PostResult(e.what(), processing);
  }
}

}  // namespace https_xml

// The reply side of HttpsXmlClient's HTTP: the status line, and the reader
// that frames one reply after another on a kept-alive connection (its
// header, chunks or stated length, trailer, and the limits on each).
#include "https_xml_client_http.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>

#include "https_xml_header_fields.h"

namespace https_xml {

namespace {

using fields::for_each_field;
using fields::same_name;
using fields::split_field;
using fields::trim;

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

}  // namespace https_xml

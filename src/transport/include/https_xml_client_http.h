// The HTTP side of HttpsXmlClient, kept free of sockets so that request
// bytes, header reading, cookies, chunked decoding and the reply limits can
// be tested on their own.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "i_https_xml_client.h"

namespace https_xml {

// A reply (header and body together) may not exceed this many bytes.
constexpr std::size_t kMaxReplyBytes = 16u * 1024u * 1024u;
// A reply header may not exceed this many bytes.
constexpr std::size_t kMaxHeaderBytes = 1024u * 1024u;
// Deepest element nesting accepted in a reply document.
constexpr std::size_t kMaxXmlDepth = 256;
// The session cookies kept at once, and the bytes of one cookie's name and
// value together: what the web expects every client to take. Every request
// carries all of them back, so together they bound its head.
constexpr std::size_t kMaxCookies = 50;
constexpr std::size_t kMaxCookieBytes = 4096;

using CookieMap = std::map<std::string, std::string>;

// The exact bytes of one POST: request line, the fixed header lines, the
// cookies (when there are any) and the xml as the body.
std::string build_post_request(const std::string& path, const std::string& xml,
                               const CookieMap& cookies);

// The status code of the header's status line ("HTTP/1.x NNN ..."), or -1
// when the header does not start with one.
int parse_status_code(const std::string& header);

// The first 12 bytes of the header: the detail of a reply that is not 200.
std::string status_detail(const std::string& header);

// Reads one "Set-Cookie: " header line (without its line end). The value
// ends at the first ";" or at the end of the line. False when the line is
// not a cookie or the cookie is malformed (no name, no "=", or a control
// character in the name or value).
bool parse_set_cookie_line(const std::string& line, std::string& name, std::string& value);

// Applies every well-formed Set-Cookie line of the header to the map. When
// the map would then hold more than kMaxCookies cookies, or a cookie larger
// than kMaxCookieBytes, it stays as it was and the result is false.
bool read_cookies(const std::string& header, CookieMap& cookies);
// The failure detail of a reply whose cookies read_cookies refused.
std::string too_many_cookies_detail();

// Line ends only: what a server may send between two replies, no part of
// either (RFC 9112 section 2.2).
bool only_line_ends(const char* data, std::size_t size);

// The element nesting depth of an XML text, counted the way the parser
// descends (comments, CDATA, processing instructions and declarations do not
// nest). Counting stops once the depth passes `limit`.
std::size_t xml_nesting_depth(const char* text, std::size_t size, std::size_t limit);

// Incremental reader of one reply after another on a kept-alive connection.
// Bytes are fed as they arrive; bytes past the end of a reply stay buffered
// for the next one.
class HttpReplyReader {
 public:
  enum class State {
    kNeedMore,  // feed more bytes
    kComplete,  // the reply is complete: see status_code(), body()
    kFailed,    // the reply cannot be read: see failure_detail()
  };

  // Begins the next reply; buffered bytes are kept.
  void start();
  // Appends received bytes and reads as far as they allow.
  State feed(const char* data, std::size_t size);
  State state() const { return m_state; }

  // Valid once the header has been read.
  bool header_complete() const { return m_header_done; }
  const std::string& header() const { return m_header; }
  int status_code() const { return m_status; }
  // The decoded body (empty for a reply that is not 200: its body is read
  // only to keep the connection in step, and dropped).
  const std::string& body() const { return m_body; }

  // After kFailed: what is wrong with the reply (size, framing).
  const std::string& failure_detail() const { return m_failure; }
  // The connection can no longer be used for another exchange: the server
  // closes it after this reply ("Connection: close", HTTP/1.0 without
  // "Connection: keep-alive", or a body of no stated length, which runs to
  // the close), or the reply was abandoned part-way.
  bool connection_unusable() const { return m_unusable; }
  // The reply came framed both by chunks and by a Content-Length. It is read
  // by its chunks, but a server (or something on the way) that frames a reply
  // both ways cannot be trusted to keep the connection in step after it.
  bool framed_both_ways() const { return m_framed_both_ways; }
  // The reply's status line says HTTP/1.0 and it carries a Transfer-Encoding,
  // which that version does not have. It is read by its chunks (or as it is
  // framed otherwise), but its connection is out of step just the same.
  bool http10_transfer_coded() const { return m_http10_transfer_coded; }
  // After kComplete: bytes other than line ends follow the reply. No request
  // asked for them, so they are no reply, and the connection is out of step.
  bool bytes_after_reply() const;

  // A byte of this reply has come (or was left over from the last one).
  // Line ends before a status line are no part of a reply.
  bool reply_begun() const;
  // The server ended the stream cleanly (its TLS goodbye): a body of no
  // stated length ends here, with what was received. Any other reply under
  // way stays incomplete: it was cut short.
  State close_received();

  // Drops buffered bytes (the connection was closed).
  void reset();

  // Bytes buffered beyond what has been consumed.
  std::size_t buffered() const { return m_buffer.size() - m_pos; }

 private:
  enum class Step { kHeader, kChunkSize, kChunk, kChunkEnd, kTrailer, kPlainLength, kPlainToClose, kDone };

  // The named steps of reading a reply.
  bool handle_http_header();
  bool handle_http_chunk_size();
  bool handle_http_chunk();
  bool handle_http_chunk_end();
  bool handle_http_trailer();
  bool handle_plain_body();

  void fail(const std::string& detail, bool unusable);
  void complete();
  bool take_body_bytes(std::size_t count);
  void compact();

  std::string m_buffer;
  std::size_t m_pos = 0;  // first unconsumed byte of m_buffer
  State m_state = State::kNeedMore;
  Step m_step = Step::kHeader;
  bool m_header_done = false;
  std::string m_header;
  int m_status = -1;
  bool m_keep_body = false;
  std::string m_body;
  std::size_t m_body_size = 0;  // decoded body bytes so far, kept or not
  std::size_t m_remaining = 0;  // bytes left of the current chunk or plain body
  std::size_t m_broker_scan = 0;
  std::size_t m_header_scan = 0;
  // Bytes of interim (1xx) headers and of the trailer: they count against
  // the header cap as the header does.
  std::size_t m_extra_head_bytes = 0;
  std::string m_failure;
  bool m_unusable = false;
  bool m_framed_both_ways = false;
  bool m_http10_transfer_coded = false;
};

// A reply body as the transport hands it over: copied into a shared,
// zero-terminated buffer and parsed in place. Too deep a nesting or a parser
// error gives the failure record with context "processing connection server
// reply".
IHttpsXmlClient::PostResult parse_xml_reply(const std::string& body);

}  // namespace https_xml

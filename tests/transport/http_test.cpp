// The HTTP side without sockets: request bytes, status line, cookies, the
// incremental reply reader (plain, chunked, failed replies, limits) and the
// nesting check.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <rapidxml/rapidxml.hpp>

#include "https_xml_client_http.h"

namespace {

using https_xml::CookieMap;
using https_xml::HttpReplyReader;
using State = https_xml::HttpReplyReader::State;

// Request bytes.

struct RequestRow {
  const char* name;
  std::string path;
  std::string xml;
  CookieMap cookies;
  std::string expected;
};
// Google Test finds this by argument lookup and uses it in failure messages. It prints only the
// row's name, not a dump of every field. The same holds for each PrintTo below, where some rows
// carry strings of over a megabyte.
void PrintTo(const RequestRow& row, std::ostream* os) { *os << row.name; }

// Each row of the table below becomes one instance of this fixture.
class RequestBytes : public ::testing::TestWithParam<RequestRow> {};

// The whole request is compared as one string. Any change to the order of header lines, their
// spelling, the line ends or the Content-Length value fails the row.
TEST_P(RequestBytes, AreExact) {
  EXPECT_EQ(https_xml::build_post_request(GetParam().path, GetParam().xml, GetParam().cookies),
            GetParam().expected);
}

// In the second row Content-Length is 12, not the 8 characters shown. The body has 3 bytes of
// "<a>", 2 + 3 bytes of UTF-8 text and 4 bytes of "</a>", so the length counts bytes. Its cookies
// are given zeta first, yet the Cookie line lists JSESSIONID first, since upper-case 'J' sorts
// before 'z'. With no cookies the first row has no Cookie line at all. The last argument names
// each instance after its row, so row names keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, RequestBytes,
    ::testing::Values(
        RequestRow{"no_cookies", "/broker/xml", "<broker/>", {},
                   "POST /broker/xml HTTP/1.1\r\n"
                   "Host:\r\n"
                   "Accept: text/*, application/octet-stream\r\n"
                   "Content-Type: text/xml; charset=UTF-8\r\n"
                   "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0)\r\n"
                   "Content-Length: 9\r\n"
                   "Connection: Keep-Alive\r\n"
                   "Cache-Control: no-cache\r\n"
                   "\r\n"
                   "<broker/>"},
        RequestRow{"two_cookies_in_name_order", "/kovra-broker/xml", "<a>\xC3\xA9\xE6\xBC\xA2</a>",
                   {{"zeta", "9"}, {"JSESSIONID", "abc"}},
                   "POST /kovra-broker/xml HTTP/1.1\r\n"
                   "Host:\r\n"
                   "Accept: text/*, application/octet-stream\r\n"
                   "Content-Type: text/xml; charset=UTF-8\r\n"
                   "Cookie: JSESSIONID=abc; zeta=9\r\n"
                   "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0)\r\n"
                   "Content-Length: 12\r\n"
                   "Connection: Keep-Alive\r\n"
                   "Cache-Control: no-cache\r\n"
                   "\r\n"
                   "<a>\xC3\xA9\xE6\xBC\xA2</a>"}),
    [](const ::testing::TestParamInfo<RequestRow>& info) { return std::string(info.param.name); });

// Status line.

struct StatusRow {
  // header is a whole reply header, up to its blank line. code is the number parse_status_code
  // must give, with -1 for a header it refuses.
  const char* name;
  std::string header;
  int code;
};
void PrintTo(const StatusRow& row, std::ostream* os) { *os << row.name; }

class StatusLine : public ::testing::TestWithParam<StatusRow> {};

// Only the first line counts. The error_mentioning_200_ok row puts "200 OK" in a later field and
// still expects 500.
TEST_P(StatusLine, GivesTheCode) {
  EXPECT_EQ(https_xml::parse_status_code(GetParam().header), GetParam().code);
}

// The rows bound what counts as a status line. It must start with "HTTP/", so the SIP row and the
// bare "200 OK" row give -1. The code must be exactly three digits, so 20 and 2000 give -1. The
// reason phrase may be missing, as in no_reason.
INSTANTIATE_TEST_SUITE_P(
    Rows, StatusLine,
    ::testing::Values(StatusRow{"ok", "HTTP/1.1 200 OK\r\n\r\n", 200},
                      StatusRow{"not_found", "HTTP/1.0 404 Not Found\r\n\r\n", 404},
                      StatusRow{"error_mentioning_200_ok", "HTTP/1.1 500 Error\r\nX: 200 OK\r\n\r\n",
                                500},
                      StatusRow{"no_reason", "HTTP/1.1 200\r\n\r\n", 200},
                      StatusRow{"not_http", "SIP/2.0 200 OK\r\n\r\n", -1},
                      StatusRow{"two_digits", "HTTP/1.1 20 OK\r\n\r\n", -1},
                      StatusRow{"four_digits", "HTTP/1.1 2000 OK\r\n\r\n", -1},
                      StatusRow{"ok_text_only", "200 OK\r\n\r\n", -1}),
    [](const ::testing::TestParamInfo<StatusRow>& info) { return std::string(info.param.name); });

// Set-Cookie lines.

struct CookieRow {
  // accepted is what parse_set_cookie_line must return. cookie_name and cookie_value are checked
  // only when it is true.
  const char* name;
  std::string line;
  bool accepted;
  std::string cookie_name;
  std::string cookie_value;
};
void PrintTo(const CookieRow& row, std::ostream* os) { *os << row.name; }

class SetCookieLine : public ::testing::TestWithParam<CookieRow> {};

TEST_P(SetCookieLine, IsReadOnItsOwn) {
  // Both outputs start as "unchanged" so a refused line can be shown to leave the name as it was.
  // The value is not checked on refusal.
  std::string name = "unchanged", value = "unchanged";
  EXPECT_EQ(https_xml::parse_set_cookie_line(GetParam().line, name, value), GetParam().accepted);
  if (GetParam().accepted) {
    EXPECT_EQ(name, GetParam().cookie_name);
    EXPECT_EQ(value, GetParam().cookie_value);
  } else {
    EXPECT_EQ(name, "unchanged");
  }
}

// The value runs to the first ';' or to the line end, and it may itself hold '=', as in t=a=b. The
// value may be empty, but the name may not. The field name matches in any letter case, but only as
// exactly Set-Cookie followed by a colon. Control bytes 0x01 and 0x7f, a tab in the value and a
// blank in the name each refuse the line. The literals are split after \x01 and \x7f because a hex
// escape would otherwise also take the following 'd' as a hex digit.
INSTANTIATE_TEST_SUITE_P(
    Rows, SetCookieLine,
    ::testing::Values(
        CookieRow{"with_attributes", "Set-Cookie: JSESSIONID=abc123; Path=/; Secure", true,
                  "JSESSIONID", "abc123"},
        CookieRow{"value_to_end_of_line", "Set-Cookie: plain=value", true, "plain", "value"},
        CookieRow{"empty_value", "Set-Cookie: empty=; Path=/", true, "empty", ""},
        CookieRow{"name_letter_case_ignored", "set-cookie: lower=case", true, "lower", "case"},
        CookieRow{"equals_in_value", "Set-Cookie: t=a=b; Path=/", true, "t", "a=b"},
        CookieRow{"no_equals", "Set-Cookie: noequals; Path=/", false, "", ""},
        CookieRow{"equals_after_semicolon", "Set-Cookie: a; b=c", false, "", ""},
        CookieRow{"empty_name", "Set-Cookie: =value", false, "", ""},
        CookieRow{"control_in_name", std::string("Set-Cookie: ba\x01" "d=v"), false, "", ""},
        CookieRow{"control_in_value", std::string("Set-Cookie: n=ba\x7f" "d"), false, "", ""},
        CookieRow{"tab_in_value", "Set-Cookie: n=a\tb", false, "", ""},
        CookieRow{"blank_in_name", "Set-Cookie: a b=c", false, "", ""},
        CookieRow{"other_header", "X-Set-Cookie: a=b", false, "", ""},
        CookieRow{"no_colon", "Set-Cookie a=b", false, "", ""}),
    [](const ::testing::TestParamInfo<CookieRow>& info) { return std::string(info.param.name); });

// The map starts with old and keep to show that the header is merged into what is already there,
// not put in its place.
TEST(ReadCookies, EachLineOnItsOwnAndLaterValuesReplace) {
  CookieMap cookies{{"old", "1"}, {"keep", "k"}};
  // The broken line is passed over without refusing the others. a and b are added, old becomes 2,
  // keep stays, and the call still returns true.
  EXPECT_TRUE(https_xml::read_cookies(
      "HTTP/1.1 200 OK\r\n"
      "Set-Cookie: a=1\r\n"
      "Set-Cookie: broken\r\n"
      "Set-Cookie: b=2; Path=/\r\n"
      "Set-Cookie: old=2\r\n"
      "\r\n",
      cookies));
  EXPECT_EQ(cookies, (CookieMap{{"a", "1"}, {"b", "2"}, {"keep", "k"}, {"old", "2"}}));
}

// The limits on what is kept: a header that would pass them changes nothing.
struct CookieLimitRow {
  // before is the map going in, lines the Set-Cookie lines of one header, and taken what
  // read_cookies must return.
  const char* name;
  CookieMap before;
  std::string lines;  // Set-Cookie lines
  bool taken;
};
void PrintTo(const CookieLimitRow& row, std::ostream* os) { *os << row.name; }

class CookieLimits : public ::testing::TestWithParam<CookieLimitRow> {};

// A refused header must leave the map exactly as before. In fifty_first_name the line for last
// would fit alone, yet it is not applied either, so the limits are judged on the header as a
// whole.
TEST_P(CookieLimits, HoldForTheWholeMap) {
  CookieMap cookies = GetParam().before;
  EXPECT_EQ(https_xml::read_cookies("HTTP/1.1 200 OK\r\n" + GetParam().lines + "\r\n", cookies),
            GetParam().taken);
  if (!GetParam().taken) {
    EXPECT_EQ(cookies, GetParam().before);
  }
}

// Names run n100, n101 and on, so each name is four bytes for any count up to 900, which keeps the
// size sums in the rows exact. With 49 of them, last makes 50 names and is taken, while last plus
// more makes 51 and the whole header is refused. With 50 already present, setting n100 again adds
// no name and is taken.
CookieMap numbered_cookies(int count, std::size_t value_size) {
  CookieMap cookies;
  for (int i = 0; i < count; ++i) cookies["n" + std::to_string(100 + i)] = std::string(value_size, 'v');
  return cookies;
}

// The name and value sizes add up as follows. A 4-byte name with 4092 bytes of value gives 4096,
// the most the rows let one cookie hold. abcd with 4093 is refused, and so is n100 with 4093
// although it only replaces a value. Fifty cookies of 4096 bytes each are all taken.
std::string cookie_line(const std::string& name, std::size_t value_size) {
  return "Set-Cookie: " + name + "=" + std::string(value_size, 'v') + "\r\n";
}

// Names of 4 bytes: a value of 4092 bytes makes a cookie of the full size.
INSTANTIATE_TEST_SUITE_P(
    Rows, CookieLimits,
    ::testing::Values(CookieLimitRow{"fiftieth_name", numbered_cookies(49, 160), cookie_line("last", 10), true},
                      CookieLimitRow{"fifty_first_name", numbered_cookies(49, 160),
                                     cookie_line("last", 10) + cookie_line("more", 1), false},
                      CookieLimitRow{"known_name_at_the_count", numbered_cookies(50, 1), cookie_line("n100", 9),
                                     true},
                      CookieLimitRow{"two_full_size_cookies_and_a_small_one", {},
                                     cookie_line("SESS", 4092) + cookie_line("AUTH", 4092) + cookie_line("r", 2), true},
                      CookieLimitRow{"fifty_full_size_cookies", numbered_cookies(49, 4092), cookie_line("abcd", 4092),
                                     true},
                      CookieLimitRow{"one_byte_past_the_size", numbered_cookies(1, 1), cookie_line("abcd", 4093),
                                     false},
                      CookieLimitRow{"replaced_value_counts_anew", numbered_cookies(49, 4092),
                                     cookie_line("n100", 4093), false}),
    [](const ::testing::TestParamInfo<CookieLimitRow>& info) { return std::string(info.param.name); });

// The reply reader.

struct ReaderRow {
  // status, body and left_over are checked only when state is kComplete. failure is the expected
  // failure_detail text, empty when there is none.
  const char* name;
  std::vector<std::string> pieces;  // fed one after the other
  State state;
  int status;
  std::string body;
  std::size_t left_over;  // bytes buffered for the next reply
  // unusable is the expected connection_unusable(). The comment on the connection_close row below
  // says no further request may go on such a connection.
  bool unusable;
  std::string failure;
  bool then_closed = false;  // the server's TLS goodbye follows the pieces
};
void PrintTo(const ReaderRow& row, std::ostream* os) { *os << row.name; }

class ReplyReader : public ::testing::TestWithParam<ReaderRow> {};

// body, status and buffered count are read only for a complete reply. Rows that do not complete
// give them as 0 and empty only to fill the struct.
void check(const HttpReplyReader& reader, const ReaderRow& row) {
  EXPECT_EQ(static_cast<int>(reader.state()), static_cast<int>(row.state));
  if (row.state == State::kComplete) {
    EXPECT_EQ(reader.status_code(), row.status);
    EXPECT_EQ(reader.body(), row.body);
    EXPECT_EQ(reader.buffered(), row.left_over);
  }
  EXPECT_EQ(reader.connection_unusable(), row.unusable);
  EXPECT_EQ(reader.failure_detail(), row.failure);
}

// Each piece goes in as one call. So the rows also test splits at awkward places, such as the
// chunk size "14" cut between two pieces in chunked_split_mid_element.
TEST_P(ReplyReader, ReadsAsFed) {
  HttpReplyReader reader;
  reader.start();
  for (const std::string& piece : GetParam().pieces) reader.feed(piece.data(), piece.size());
  if (GetParam().then_closed) reader.close_received();
  check(reader, GetParam());
}

// Every row must give the same result when fed one byte per call. So the reader has to carry its
// partial state between calls: half-read lines, chunk framing and the running header size.
TEST_P(ReplyReader, ReadsTheSameByteByByte) {
  std::string all;
  for (const std::string& piece : GetParam().pieces) all += piece;
  HttpReplyReader reader;
  reader.start();
  // Each byte goes in as its own one-byte call, so no call ever sees a whole line end or field
  // name.
  for (char c : all) reader.feed(&c, 1);
  if (GetParam().then_closed) reader.close_received();
  check(reader, GetParam());
}

// This is the failure text for more than 16777216 bytes (16 MiB). content_length_too_large hits it
// with 16777217. chunk_too_large hits it with hex 1000001, which is also 16777217. The unended
// plain body at the end of the file hits it too.
const std::string kTooLarge = "reply larger than 16777216 bytes";

// A complete 200 header of exactly `size` bytes announcing a 2-byte body.
std::string header_of(std::size_t size) {
  // head is 46 bytes and tail is 4, so the filler is size minus 50 bytes. header_of(1048576) gives
  // a header of exactly 1 MiB, counting its blank line. That is taken, while header_of(1048577) in
  // a single read fails. size must be at least 50, or the subtraction wraps around.
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Filler: ";
  const std::string tail = "\r\n\r\n";
  return head + std::string(size - head.size() - tail.size(), 'a') + tail;
}

// A stated length wins over the closing tag. In content_length_ends_before_broker_end the body
// ends after 5 bytes, "<a/>\n", and the 9 bytes of "</broker>" stay buffered. A body of no length
// ends at "</broker>" even across pieces, leaving "\r\nHTTP", 6 bytes. Refusals such as 404 and
// 500 have their body read off but body() stays empty. A 500 with no length completes at its
// header, leaving its 15 bytes buffered. Interim 1xx replies are skipped, but 101 is final. Chunk
// extensions and trailer fields are dropped, and trailers count toward the header cap.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReplyReader,
    ::testing::Values(
        ReaderRow{"content_length",
                  {"HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n<broker>one</broker>"},
                  State::kComplete, 200, "<broker>one</broker>", 0, false, ""},
        ReaderRow{"content_length_ends_before_broker_end",
                  {"HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\n<a/>\n</broker>"},
                  State::kComplete, 200, "<a/>\n", 9, false, ""},
        // A body without a length runs to the close; "</broker>" ends it
        // sooner, and the connection ends with it.
        ReaderRow{"broker_end_without_length",
                  {"HTTP/1.1 200 OK\r\n\r\n<broker>x</b", "roker>\r\nHTTP"},
                  State::kComplete, 200, "<broker>x</broker>", 6, true, ""},
        ReaderRow{"http10_keep_alive_without_length",
                  {"HTTP/1.0 200 OK\r\nConnection: keep-alive\r\n\r\n<broker/>"},
                  State::kNeedMore, 0, "", 0, true, ""},
        ReaderRow{"http10_keep_alive_without_length_to_the_close",
                  {"HTTP/1.0 200 OK\r\nConnection: keep-alive\r\n\r\n<broker/>"},
                  State::kComplete, 200, "<broker/>", 0, true, "", true},
        // The TLS goodbye ends a body of no stated length, and nothing else.
        ReaderRow{"body_to_the_close",
                  {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<broker version=\"1.0\"/>"},
                  State::kComplete, 200, "<broker version=\"1.0\"/>", 0, true, "", true},
        ReaderRow{"empty_body_to_the_close", {"HTTP/1.0 200 OK\r\n\r\n"}, State::kComplete, 200, "", 0, true, "",
                  true},
        ReaderRow{"length_cut_short_by_the_close",
                  {"HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n<broker version=\"1.0\"/>"},
                  State::kNeedMore, 0, "", 0, false, "", true},
        ReaderRow{"chunked_cut_short_by_the_close",
                  {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n<broker/>\r\n"},
                  State::kNeedMore, 0, "", 0, false, "", true},
        ReaderRow{"header_cut_short_by_the_close", {"HTTP/1.1 200 OK\r\n"}, State::kNeedMore, 0, "", 0,
                  false, "", true},
        ReaderRow{"line_ends_then_the_close", {"\r\n\r\n"}, State::kNeedMore, 0, "", 0, false, "", true},
        ReaderRow{"complete_reply_then_the_close",
                  {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok\r\n"},
                  State::kComplete, 200, "ok", 2, false, "", true},
        ReaderRow{"chunked_split_mid_element",
                  {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n<br", "ok\r\n1",
                   "4\r\ner><a>x</", "a></broker>\r\n0\r", "\n\r\n"},
                  State::kComplete, 200, "<broker><a>x</a></broker>", 0, false, ""},
        ReaderRow{"chunked_first_chunk_empty",
                  {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
                  State::kComplete, 200, "", 0, false, ""},
        ReaderRow{"chunk_extension_and_upper_hex",
                  {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                   "A;x=y\r\n0123456789\r\n0\r\n\r\n"},
                  State::kComplete, 200, "0123456789", 0, false, ""},
        ReaderRow{"line_ends_before_status_line",
                  {"\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
                  State::kComplete, 200, "ok", 0, false, ""},
        ReaderRow{"not_found_body_consumed",
                  {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\n<p>no</p>"},
                  State::kComplete, 404, "", 0, false, ""},
        ReaderRow{"server_error_chunked_body_consumed",
                  {"HTTP/1.1 500 Oops\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"},
                  State::kComplete, 500, "", 0, false, ""},
        ReaderRow{"chunked_trailer_fields_dropped",
                  {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n",
                   "X-Checksum: 1f\r\nExpires: never\r\n", "\r\nHTTP"},
                  State::kComplete, 200, "ok", 4, false, ""},
        ReaderRow{"chunked_trailer_unfinished",
                  {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\nX-Checksum: 1f\r\n"},
                  State::kNeedMore, 0, "", 0, false, ""},
        ReaderRow{"chunked_trailer_too_large",
                  {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX-Filler: " +
                   std::string(1100000, 'a')},
                  State::kFailed, 0, "", 0, true, "reply header larger than 1048576 bytes"},
        ReaderRow{"interim_continue_before_the_final_reply",
                  {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
                  State::kComplete, 200, "ok", 0, false, ""},
        ReaderRow{"interim_replies_with_fields",
                  {"HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n",
                   "HTTP/1.1 100 Continue\r\n\r\n",
                   "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno"},
                  State::kComplete, 404, "", 0, false, ""},
        ReaderRow{"interim_replies_past_the_header_cap",
                  {[] {
                    // Each interim reply is small, but they repeat until their total passes
                    // 1048576 bytes. The failure shows that the header cap counts all the headers
                    // before the final reply together.
                    std::string many;
                    while (many.size() <= 1048576) many += "HTTP/1.1 100 Continue\r\nX-Filler: aaaaaaaaaaaaaaaa\r\n\r\n";
                    return many;
                  }()},
                  State::kFailed, 0, "", 0, true, "reply header larger than 1048576 bytes"},
        ReaderRow{"switching_protocols_is_final",
                  {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n"},
                  State::kComplete, 101, "", 0, true, ""},
        ReaderRow{"server_error_without_length",
                  {"HTTP/1.1 500 Oops\r\n\r\n<p>whatever</p>"},
                  State::kComplete, 500, "", 15, true, ""},
        // A server that closes the connection after the reply: no further
        // request may go on it.
        ReaderRow{"connection_close",
                  {"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok"},
                  State::kComplete, 200, "ok", 0, true, ""},
        ReaderRow{"connection_close_among_tokens_in_any_case",
                  {"HTTP/1.1 200 OK\r\nconnection: keep-alive ,CLOSE\r\nContent-Length: 2\r\n\r\nok"},
                  State::kComplete, 200, "ok", 0, true, ""},
        ReaderRow{"connection_close_in_a_second_field",
                  {"HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nConnection: close\r\n"
                   "Content-Length: 2\r\n\r\nok"},
                  State::kComplete, 200, "ok", 0, true, ""},
        ReaderRow{"connection_close_on_a_refusal",
                  {"HTTP/1.1 503 Busy\r\nConnection: close\r\nContent-Length: 2\r\n\r\nno"},
                  State::kComplete, 503, "", 0, true, ""},
        ReaderRow{"http10_without_keep_alive",
                  {"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"},
                  State::kComplete, 200, "ok", 0, true, ""},
        ReaderRow{"http10_with_keep_alive",
                  {"HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 2\r\n\r\nok"},
                  State::kComplete, 200, "ok", 0, false, ""},
        ReaderRow{"connection_token_that_is_not_close",
                  {"HTTP/1.1 200 OK\r\nConnection: closed, x-close\r\nContent-Length: 2\r\n\r\nok"},
                  State::kComplete, 200, "ok", 0, false, ""},
        // A line that begins with a blank or a tab continues the field
        // before it.
        ReaderRow{"connection_close_in_a_folded_line",
                  {"HTTP/1.1 200 OK\r\nConnection: keep-alive,\r\n close\r\nContent-Length: 2\r\n\r\nok"},
                  State::kComplete, 200, "ok", 0, true, ""},
        ReaderRow{"connection_close_folded_over_lines_of_tabs_and_blanks",
                  {"HTTP/1.1 200 OK\r\nConnection:\r\n\t \r\n \tclose\r\nContent-Length: 2\r\n\r\nok"},
                  State::kComplete, 200, "ok", 0, true, ""},
        ReaderRow{"content_length_in_a_folded_line",
                  {"HTTP/1.1 200 OK\r\nContent-Length:\r\n 2\r\n\r\nokHTTP"},
                  State::kComplete, 200, "ok", 4, false, ""},
        // A folded line with no field before it is passed over.
        ReaderRow{"blank_line_start_before_the_first_field",
                  {"HTTP/1.1 200 OK\r\n Connection: close\r\nContent-Length: 2\r\n\r\nok"},
                  State::kComplete, 200, "ok", 0, false, ""},
        ReaderRow{"close_in_another_field",
                  {"HTTP/1.1 200 OK\r\nX-Connection: close\r\nContent-Length: 2\r\n\r\nok"},
                  State::kComplete, 200, "ok", 0, false, ""},
        ReaderRow{"header_incomplete", {"HTTP/1.1 200 OK\r\nContent-Le"}, State::kNeedMore, 0, "",
                  0, false, ""},
        ReaderRow{"body_incomplete", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"},
                  State::kNeedMore, 0, "", 0, false, ""},
        ReaderRow{"invalid_content_length",
                  {"HTTP/1.1 200 OK\r\nContent-Length: 12x\r\n\r\n"}, State::kFailed, 0, "", 0,
                  true, "invalid Content-Length in reply header"},
        ReaderRow{"conflicting_content_lengths",
                  {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab"},
                  State::kFailed, 0, "", 0, true, "invalid Content-Length in reply header"},
        ReaderRow{"content_length_too_large",
                  {"HTTP/1.1 200 OK\r\nContent-Length: 16777217\r\n\r\n"}, State::kFailed, 0, "",
                  0, true, kTooLarge},
        ReaderRow{"header_too_large",
                  {"HTTP/1.1 200 OK\r\nX-Filler: " + std::string(1100000, 'a')}, State::kFailed,
                  0, "", 0, true, "reply header larger than 1048576 bytes"},
        ReaderRow{"header_of_exactly_the_cap",
                  {header_of(1048576) + "ok"}, State::kComplete, 200, "ok", 0, false, ""},
        ReaderRow{"header_one_past_the_cap_in_one_read",
                  {header_of(1048577) + "ok"}, State::kFailed, 0, "", 0, true,
                  "reply header larger than 1048576 bytes"},
        ReaderRow{"chunk_too_large",
                  {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1000001\r\n"},
                  State::kFailed, 0, "", 0, true, kTooLarge},
        ReaderRow{"invalid_chunk_size",
                  {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"},
                  State::kFailed, 0, "", 0, true, "invalid chunk size line in reply"},
        ReaderRow{"chunk_not_followed_by_line_end",
                  {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabXY"},
                  State::kFailed, 0, "", 0, true, "invalid chunk end in reply"}),
    [](const ::testing::TestParamInfo<ReaderRow>& info) { return std::string(info.param.name); });

// Two replies arrive in one read. feed stops at the end of the first, reports kComplete and keeps
// the rest of the bytes.
TEST(ReplyReaderSequence, BytesAfterOneReplyBeginTheNext) {
  HttpReplyReader reader;
  reader.start();
  const std::string two =
      "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!"
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n";
  EXPECT_EQ(reader.feed(two.data(), two.size()), State::kComplete);
  EXPECT_EQ(reader.status_code(), 404);
  // start() clears the first reply's results but not the bytes it left over, which begin the
  // second reply.
  reader.start();
  // A feed of no bytes adds nothing. It only lets the reader work through what it already holds,
  // here the whole chunked 200 reply.
  EXPECT_EQ(reader.feed(nullptr, 0), State::kComplete);
  EXPECT_EQ(reader.status_code(), 200);
  EXPECT_EQ(reader.body(), "abc");
}

// Whether a byte of the reply under way has come, for the rule that a
// request may go again only when none has.
struct BegunRow {
  // before and fed are split so a reply can be checked both from leftover bytes alone and from
  // bytes that arrive later. begun is the expected reply_begun() once fed is in.
  const char* name;
  std::string before;  // fed before the reply begins: a whole reply and what follows it
  std::string fed;     // fed once it has begun
  bool begun;
};
void PrintTo(const BegunRow& row, std::ostream* os) { *os << row.name; }

class ReplyBegun : public ::testing::TestWithParam<BegunRow> {};

// before brings the reader past one whole reply, and start() then opens the next with whatever was
// left. If fed is empty, the answer rests on that leftover and must already equal begun. Otherwise
// reply_begun() must be false until fed arrives.
TEST_P(ReplyBegun, OnlyWithABytePastTheLineEnds) {
  HttpReplyReader reader;
  reader.start();
  reader.feed(GetParam().before.data(), GetParam().before.size());
  reader.start();
  EXPECT_EQ(reader.reply_begun(), GetParam().begun && GetParam().fed.empty());
  reader.feed(GetParam().fed.data(), GetParam().fed.size());
  EXPECT_EQ(reader.reply_begun(), GetParam().begun);
}

// A complete 200 reply with the 2-byte body "ok" and nothing after it.
const std::string kReply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// Carriage returns and line feeds never begin a reply, whether left over, split across feeds or a
// lone "\n". Any other byte does: the 'H' of a status line, an interim 100 reply, or a reply that
// goes on to fail.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReplyBegun,
    ::testing::Values(BegunRow{"nothing", "", "", false},
                      BegunRow{"line_ends_left_after_a_reply", kReply + "\r\n\r\n", "", false},
                      BegunRow{"line_ends_left_and_more_to_come", kReply + "\r\n", "\n\r\n", false},
                      BegunRow{"line_ends_arriving", "", "\r\n", false},
                      BegunRow{"a_lone_line_feed", "", "\n", false},
                      BegunRow{"bytes_left_after_a_reply", kReply + "\r\nH", "", true},
                      BegunRow{"a_status_line_begun", "", "\r\nHT", true},
                      BegunRow{"an_interim_reply", "", "HTTP/1.1 100 Continue\r\n\r\n", true},
                      BegunRow{"a_whole_reply", "", kReply, true},
                      BegunRow{"a_failed_reply", "", "HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n", true}),
    [](const ::testing::TestParamInfo<BegunRow>& info) { return std::string(info.param.name); });

// What follows a complete reply, and how it was framed, tell whether the
// connection is still in step for the next one. A transfer coding under
// HTTP/1.0 is faulty framing: the reply is read by it all the same.
struct ReplyEndRow {
  // body is checked whatever the state. The four flags are the expected answers of
  // framed_both_ways(), bytes_after_reply(), http10_transfer_coded() and connection_unusable().
  const char* name;
  std::string fed;
  State state;
  std::string body;
  bool framed_both_ways;
  bool bytes_after;
  bool http10_transfer_coded = false;
  bool ends_the_connection = false;
};
void PrintTo(const ReplyEndRow& row, std::ostream* os) { *os << row.name; }

class ReplyEnd : public ::testing::TestWithParam<ReplyEndRow> {};

// After the checks, start() must clear both framing flags, so one reply's faulty framing never
// carries over to the next.
TEST_P(ReplyEnd, SaysWhetherTheConnectionIsInStep) {
  const ReplyEndRow& row = GetParam();
  HttpReplyReader reader;
  reader.start();
  EXPECT_EQ(reader.feed(row.fed.data(), row.fed.size()), row.state);
  // The incomplete row expects "ok" here too: body() gives what has been read so far, before the
  // reply completes.
  EXPECT_EQ(reader.body(), row.body);
  EXPECT_EQ(reader.framed_both_ways(), row.framed_both_ways);
  EXPECT_EQ(reader.bytes_after_reply(), row.bytes_after);
  EXPECT_EQ(reader.http10_transfer_coded(), row.http10_transfer_coded);
  EXPECT_EQ(reader.connection_unusable(), row.ends_the_connection);
  // The next reply starts afresh.
  reader.start();
  EXPECT_FALSE(reader.framed_both_ways());
  EXPECT_FALSE(reader.http10_transfer_coded());
}

// The pieces of the replies below: an HTTP/1.0 status line, the field that
// keeps its connection alive, and the field that says chunks follow, then
// chunks that make "ok".
const std::string kHttp10 = "HTTP/1.0 200 OK\r\n";
const std::string kKeptAlive = "Connection: keep-alive\r\n";
const std::string kChunksOfOk = "Transfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n";
// A complete HTTP/1.1 chunked reply whose body is "ok".
const std::string kChunked = "HTTP/1.1 200 OK\r\n" + kChunksOfOk;

// Line ends after a reply are not bytes after it, but a second copy of the reply is, and so is a
// lone 'H' or an 'x' after a refusal. framed_both_ways holds for chunked with a Content-Length
// field in either order, even an invalid one, but not for gzip with a length. Under HTTP/1.0 any
// Transfer-Encoding, gzip included, sets http10_transfer_coded. Such a connection ends only when
// keep-alive is absent. The final reply's version decides: HTTP/1.0 after an HTTP/1.1 interim
// reply still counts.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReplyEnd,
    ::testing::Values(
        ReplyEndRow{"nothing_after", kReply, State::kComplete, "ok", false, false},
        ReplyEndRow{"line_ends_after", kReply + "\r\n\n\r\n", State::kComplete, "ok", false, false},
        ReplyEndRow{"a_copy_after", kReply + kReply, State::kComplete, "ok", false, true},
        ReplyEndRow{"line_end_then_a_byte", kReply + "\r\nH", State::kComplete, "ok", false, true},
        ReplyEndRow{"a_byte_after_a_chunked_reply", kChunked + "x", State::kComplete, "ok", false,
                    true},
        ReplyEndRow{"a_byte_after_a_refusal",
                    "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nnox", State::kComplete, "",
                    false, true},
        ReplyEndRow{"a_reply_not_yet_complete", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nok",
                    State::kNeedMore, "ok", false, false},
        ReplyEndRow{"chunked_with_a_length", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n" + kChunksOfOk,
                    State::kComplete, "ok", true, false},
        ReplyEndRow{"length_after_the_chunked_field",
                    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\ncontent-length: "
                    "2\r\n\r\n2\r\nok\r\n0\r\n\r\n",
                    State::kComplete, "ok", true, false},
        ReplyEndRow{"chunked_with_an_invalid_length",
                    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: "
                    "x\r\n\r\n2\r\nok\r\n0\r\n\r\n",
                    State::kComplete, "ok", true, false},
        ReplyEndRow{"chunked_only", kChunked, State::kComplete, "ok", false, false},
        ReplyEndRow{"http10_chunked_kept_alive", kHttp10 + kKeptAlive + kChunksOfOk, State::kComplete, "ok",
                    false, false, true, false},
        ReplyEndRow{"http10_chunked_then_bytes", kHttp10 + kKeptAlive + kChunksOfOk + "HTTP", State::kComplete,
                    "ok", false, true, true, false},
        ReplyEndRow{"http10_chunked_with_a_length_kept_alive",
                    kHttp10 + kKeptAlive + "Content-Length: 9\r\n" + kChunksOfOk, State::kComplete, "ok", true,
                    false, true, false},
        ReplyEndRow{"http10_chunked_not_kept_alive", kHttp10 + kChunksOfOk, State::kComplete, "ok", false, false,
                    true, true},
        ReplyEndRow{"http10_other_coding_with_a_length_kept_alive",
                    kHttp10 + kKeptAlive + "Transfer-Encoding: gzip\r\nContent-Length: 2\r\n\r\nok",
                    State::kComplete, "ok", false, false, true, false},
        ReplyEndRow{"http10_refusal_chunked_kept_alive",
                    "HTTP/1.0 404 Not Found\r\n" + kKeptAlive +
                        "Transfer-Encoding: chunked\r\n\r\n2\r\nno\r\n0\r\n\r\n",
                    State::kComplete, "", false, false, true, false},
        ReplyEndRow{"http10_length_kept_alive", kHttp10 + kKeptAlive + "Content-Length: 2\r\n\r\nok",
                    State::kComplete, "ok", false, false, false, false},
        ReplyEndRow{"http11_chunked_kept_alive", "HTTP/1.1 200 OK\r\n" + kKeptAlive + kChunksOfOk,
                    State::kComplete, "ok", false, false, false, false},
        ReplyEndRow{"http10_after_an_interim_reply",
                    "HTTP/1.1 100 Continue\r\n\r\n" + kHttp10 + kKeptAlive + kChunksOfOk, State::kComplete,
                    "ok", false, false, true, false}),
    [](const ::testing::TestParamInfo<ReplyEndRow>& info) { return std::string(info.param.name); });

// With no length and no chunking, the body runs until the close. Blocks of 1 MiB go in until the
// reader leaves kNeedMore. That must happen by failing at the 16 MiB limit within the 20 blocks,
// not by ending the body.
TEST(ReplyReaderLimits, UnendedPlainBodyStopsAtTheLimit) {
  HttpReplyReader reader;
  reader.start();
  const std::string header = "HTTP/1.1 200 OK\r\n\r\n";
  reader.feed(header.data(), header.size());
  const std::string block(1 << 20, 'x');
  State state = State::kNeedMore;
  for (int i = 0; i < 20 && state == State::kNeedMore; ++i) {
    state = reader.feed(block.data(), block.size());
  }
  EXPECT_EQ(state, State::kFailed);
  EXPECT_EQ(reader.failure_detail(), kTooLarge);
}

// Nesting depth.

struct DepthRow {
  // depth is what xml_nesting_depth must return with a limit of 1000, well above the deepest row
  // at 300, so no row reaches the limit.
  const char* name;
  std::string xml;
  std::size_t depth;
};
void PrintTo(const DepthRow& row, std::ostream* os) { *os << row.name; }

class NestingDepth : public ::testing::TestWithParam<DepthRow> {};

// The deepest element of a parsed document.
std::size_t tree_depth(const rapidxml::xml_node<char>* node) {
  // Only element children add a level; text, comments and other nodes add none. For "<a><b/></a>"
  // under the document it gives 2.
  std::size_t deepest = 0;
  for (auto* child = node->first_node(); child; child = child->next_sibling()) {
    if (child->type() == rapidxml::node_element) deepest = std::max(deepest, 1 + tree_depth(child));
  }
  return deepest;
}

TEST_P(NestingDepth, CountsAsTheParserDescends) {
  const std::string& xml = GetParam().xml;
  EXPECT_EQ(https_xml::xml_nesting_depth(xml.data(), xml.size(), 1000), GetParam().depth);
  // The parser, where it takes the text, builds a tree as deep, or one
  // deeper where the deepest elements are empty ("<d/>" opens nothing).
  std::vector<char> text(xml.begin(), xml.end());
  // rapidxml parses the buffer in place and stops at a zero byte, so it gets a writable,
  // zero-ended copy of the row's text.
  text.push_back('\0');
  rapidxml::xml_document<char> doc;
  // Rows the parser refuses are checked against the counter only.
  try {
    doc.parse<0>(text.data());
  } catch (const rapidxml::parse_error&) {
    return;
  }
  // The parser's tree must lie between depth and depth + 1. In empty_elements_do_not_nest the
  // counter gives 2, for a and c. The tree also holds d inside c and gives 3.
  EXPECT_GE(tree_depth(&doc), GetParam().depth);
  EXPECT_LE(tree_depth(&doc), GetParam().depth + 1);
}

// Gives n opening "<a>" tags and then n closing ones, a depth of n.
std::string nested(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "<a>";
  for (int i = 0; i < n; ++i) s += "</a>";
  return s;
}

// Markup that opens no element leaves the count alone: comments and CDATA even when they hold
// tags, a DOCTYPE with an internal subset, and a quoted '>' or "/>" in an attribute value. "<!x[>"
// ends at its '>', so b and c both count, for 3. "<?>" leaves its instruction open until the later
// "?>", which hides b, so only a and c count. In zero_byte_ends_the_text the length runs past the
// zero byte, but counting stops there. A closing tag before any element stops counting at 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, NestingDepth,
    ::testing::Values(
        DepthRow{"flat", "<?xml version=\"1.0\"?><broker><a/><b>t</b></broker>", 2},
        DepthRow{"empty_elements_do_not_nest", "<a><b/><c><d/></c></a>", 2},
        DepthRow{"comment_and_cdata_ignored", "<a><!-- <x><y> --><![CDATA[<z><z>]]></a>", 1},
        DepthRow{"quoted_angle_in_attribute", "<a t=\">\"><b u='/>'></b></a>", 2},
        DepthRow{"doctype_with_subset", "<!DOCTYPE a [<!ELEMENT a ANY>]><a><b></b></a>", 2},
        // The parser takes quotes as part of a name.
        DepthRow{"quote_in_element_name", "<a'><b\"><c></c></b\"></a'>", 3},
        DepthRow{"quote_in_closing_name", "<a><b></b'><c><d></d></c></a>", 3},
        // An unknown "<!" ends at the first ">", brackets or not.
        DepthRow{"bracket_in_unknown_declaration", "<a><!x[><b><c></c></b></a>", 3},
        DepthRow{"bracket_closed_in_unknown_declaration", "<a><!x]><b></b></a>", 2},
        // "<?>" does not end the instruction it opens.
        DepthRow{"instruction_of_one_mark", "<a><?><b>?><c></c></a>", 2},
        DepthRow{"zero_byte_ends_the_text", std::string("<a><b>\0<c><d><e>", 16), 2},
        DepthRow{"closing_tag_at_top_stops", "</x><a><b></b></a>", 0},
        DepthRow{"three_hundred", nested(300), 300}),
    [](const ::testing::TestParamInfo<DepthRow>& info) { return std::string(info.param.name); });

// Texts that a counter out of step with the parser took for shallow: the
// parser would descend once per "<b>" and run out of stack.
TEST(NestingDepthLimit, DeepReplyIsRefusedWhateverPrecedesIt) {
  // Each prefix is one of the constructs the depth rows pin down: a quote in an element name, or
  // an unknown "<!" declaration holding '['. Taking prefix by value turns each literal into a
  // std::string.
  for (const std::string prefix : {"<a'>", "<!x[>", "<a><!x[>"}) {
    std::string body = prefix;
    // Room for the prefix plus a million three-byte "<b>" tags, reserved at once.
    body.reserve(prefix.size() + 3 * 1000000);
    for (int i = 0; i < 1000000; ++i) body += "<b>";
    // The refusal must carry exact detail and context texts and no document, whichever prefix
    // comes first.
    const IHttpsXmlClient::PostResult result = https_xml::parse_xml_reply(body);
    EXPECT_TRUE(result.error) << prefix;
    EXPECT_EQ(result.detail, "reply nested deeper than 256 levels") << prefix;
    EXPECT_EQ(result.context, "processing connection server reply") << prefix;
    EXPECT_FALSE(result.reply_doc) << prefix;
  }
}

// A limit of 256 gives 257, one past the limit, rather than 100000. A caller learns only that the
// limit was passed.
TEST(NestingDepthLimit, StopsCountingPastTheLimit) {
  const std::string deep = nested(100000);
  EXPECT_EQ(https_xml::xml_nesting_depth(deep.data(), deep.size(), 256), 257u);
}

}  // namespace

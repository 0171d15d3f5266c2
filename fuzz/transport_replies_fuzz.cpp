// Feeds arbitrary bytes from a broker, cut into reads of arbitrary sizes,
// through the reply reader as the client does on a kept-alive connection,
// then the server's goodbye: one reply after the other, then the cookies,
// the nesting check and the parse of each complete body, until a reply
// leaves the connection out of step (bytes beyond line ends in the read that
// ended it, a framing both by chunks and by a length, or a transfer coding
// in an HTTP/1.0 reply), after which the client reads nothing more from that
// connection. Nothing may crash, hang or grow past the limits, no accepted
// cookie may carry a control character, and no parsed document may be deeper
// than the nesting check counted.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <rapidxml/rapidxml.hpp>

#include "https_xml_client_http.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckCookies(const https_xml::CookieMap& cookies) {
  for (const auto& cookie : cookies) {
    Check(!cookie.first.empty());
    for (unsigned char c : cookie.first) Check(c >= 0x20 && c != 0x7f && c != ';');
    for (unsigned char c : cookie.second) Check(c >= 0x20 && c != 0x7f);
  }
}

std::size_t TreeDepth(const rapidxml::xml_node<char>* node) {
  std::size_t deepest = 0;
  for (auto* child = node->first_node(); child; child = child->next_sibling()) {
    if (child->type() == rapidxml::node_element) deepest = std::max(deepest, 1 + TreeDepth(child));
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte chooses the read sizes: 1 to 64 bytes per read.
  const std::size_t step = (data[0] % 64) + 1;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  size -= 1;

  https_xml::HttpReplyReader reader;
  https_xml::CookieMap cookies;
  std::size_t pos = 0;
  int replies = 0;
  reader.start();
  while (replies < 8) {
    using State = https_xml::HttpReplyReader::State;
    State state = reader.state();
    if (state == State::kNeedMore) {
      if (pos < size) {
        std::size_t n = std::min(step, size - pos);
        state = reader.feed(bytes + pos, n);
        pos += n;
        Check(reader.body().size() <= https_xml::kMaxReplyBytes);
        Check(reader.buffered() <= size);
        continue;
      }
      // Then the server's goodbye, which ends a body of no stated length.
      state = reader.close_received();
      if (state == State::kNeedMore) break;
      Check(reader.body().size() <= https_xml::kMaxReplyBytes);
    }
    ++replies;
    if (state == State::kFailed) {
      Check(!reader.failure_detail().empty());
      if (reader.connection_unusable()) break;
    } else if (reader.status_code() == 200) {
      https_xml::read_cookies(reader.header(), cookies);
      CheckCookies(cookies);
      const std::string& body = reader.body();
      const std::size_t depth =
          https_xml::xml_nesting_depth(body.data(), body.size(), https_xml::kMaxXmlDepth);
      if (depth <= https_xml::kMaxXmlDepth) {
        std::unique_ptr<char[]> text(new char[body.size() + 1]);
        std::memcpy(text.get(), body.data(), body.size());
        text[body.size()] = '\0';
        auto doc = std::make_unique<rapidxml::xml_document<char>>();
        try {
          doc->parse<0>(text.get());
          // The check may count deeper than the parser goes, never shallower
          // (an empty element at the bottom opens nothing).
          Check(TreeDepth(doc.get()) <= depth + 1);
        } catch (const rapidxml::parse_error&) {
        }
      }
    } else {
      Check(reader.body().empty());
      Check(https_xml::status_detail(reader.header()).size() <= 12);
      if (reader.connection_unusable()) break;
    }
    if (state == State::kComplete && (reader.framed_both_ways() || reader.http10_transfer_coded() ||
                                      reader.bytes_after_reply())) {
      Check(!reader.bytes_after_reply() || reader.buffered() > 0);
      break;
    }
    reader.start();
  }
  return 0;
}

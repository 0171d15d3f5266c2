// How text from outside leaves the bidirectional state of what follows it.
#pragma once

#include <string>
#include <vector>

namespace test_support {

// How many explicit bidirectional embeddings, overrides and isolates are
// still open after the UTF-8 text, paired as the Unicode bidirectional
// algorithm pairs them (a PDF closes only an embedding or override opened
// within the innermost open isolate; a PDI closes the innermost isolate and
// all opened within it). More than 0: whatever the client shows after the
// text is turned by it.
inline int bidi_left_open(const std::string& text) {
  std::vector<bool> open;  // true: an isolate
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) != 0xE2) continue;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    const auto third = static_cast<unsigned char>(text[i + 2]);
    if (second == 0x80 && third >= 0xAA && third <= 0xAB) open.push_back(false);       // LRE, RLE
    else if (second == 0x80 && third >= 0xAD && third <= 0xAE) open.push_back(false);  // LRO, RLO
    else if (second == 0x80 && third == 0xAC) {                                         // PDF
      if (!open.empty() && !open.back()) open.pop_back();
    } else if (second == 0x81 && third >= 0xA6 && third <= 0xA8) open.push_back(true);  // LRI, RLI, FSI
    else if (second == 0x81 && third == 0xA9) {                                          // PDI
      bool isolate_open = false;
      for (bool isolate : open) isolate_open = isolate_open || isolate;
      while (isolate_open && !open.empty()) {
        const bool isolate = open.back();
        open.pop_back();
        if (isolate) break;
      }
    }
  }
  return static_cast<int>(open.size());
}

}  // namespace test_support

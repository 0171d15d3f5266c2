/*
 * Draws the arrow into two masks of 4 bytes per row: the AND mask starts all set and the XOR mask
 * all clear. Each triangle pixel clears its AND bit, and each interior pixel also sets its XOR
 * bit.
 */
#include "sim_cursor.h"

namespace kovra_sim {

CursorShape arrow_cursor() {
  CursorShape shape;
  const int stride = 4;
  std::vector<uint8_t> and_mask(shape.height * stride, 0xff), xor_mask(shape.height * stride, 0);
  for (int r = 0; r < 18; ++r) {
    for (int c = 0; c <= r && c < 12; ++c) {
      // Pixel c of a row is bit 7 - c % 8 of byte c / 8.
      const int byte = r * stride + c / 8;
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (c % 8));
      and_mask[byte] &= static_cast<uint8_t>(~bit);  // opaque
      const bool edge = c == 0 || c == r || c == 11 || r == 17;
      if (!edge) xor_mask[byte] |= bit;  // white inside, black edge
    }
  }
  shape.pixels = and_mask;
  shape.pixels.insert(shape.pixels.end(), xor_mask.begin(), xor_mask.end());
  return shape;
}

}  // namespace kovra_sim

/*
 * Paints the simulated frame into a client buffer through fill, which clips each rectangle to the
 * area. A whole frame first floods the area with the display colour. Then, where the area is large
 * enough, a darker band along the bottom carries a lighter bar that moves with the frame number,
 * and a darker box at the top left shows that number in six seven-segment digits. paint_frame
 * returns the changed rectangles for the refresh callbacks.
 */
#include "sim_frame.h"

#include <algorithm>

namespace kovra_sim {
namespace {

constexpr int kBarWidth = 64;
constexpr int kBarStep = 12;
constexpr int kDigits = 6;
constexpr int kDigitWidth = 20, kDigitHeight = 36, kStroke = 4, kDigitGap = 8;
constexpr int kCounterX = 8, kCounterY = 8, kCounterPad = 8;
// 176 x 52 pixels: 16 of padding, six 20-wide digits and five 8-pixel gaps; height 16 + 36.
constexpr int kCounterWidth = 2 * kCounterPad + kDigits * kDigitWidth + (kDigits - 1) * kDigitGap;
constexpr int kCounterHeight = 2 * kCounterPad + kDigitHeight;

// Blends each colour channel linearly and sets alpha to 0xff: a channel of 0x80 mixed 25% towards
// 0xff gives 0x80 + 127 * 25 / 100 = 0x9f.
uint32_t mix(uint32_t colour, uint32_t towards, int percent) {
  uint32_t out = 0xff000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    int a = (colour >> shift) & 0xff, b = (towards >> shift) & 0xff;
    out |= static_cast<uint32_t>(a + (b - a) * percent / 100) << shift;
  }
  return out;
}

// Clips to the area, so a bar partly past the left or right edge paints only its visible part.
void fill(const FrameArea& area, Rect r, uint32_t colour) {
  int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  int x1 = std::min(r.x + r.width, area.width), y1 = std::min(r.y + r.height, area.height);
  for (int y = y0; y < y1; ++y) std::fill(area.pixels + y * area.stride + x0, area.pixels + y * area.stride + x1, colour);
}

// Segments a..g of a seven-segment digit, bit 0 = a.
constexpr uint8_t kSegments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};

void draw_digit(const FrameArea& area, int x, int y, int digit, uint32_t on) {
  const int w = kDigitWidth, h = kDigitHeight, s = kStroke, half = kDigitHeight / 2;
  const Rect segs[7] = {
      {x, y, w, s},                    // a: top
      {x + w - s, y, s, half},         // b: upper right
      {x + w - s, y + half, s, half},  // c: lower right
      {x, y + h - s, w, s},            // d: bottom
      {x, y + half, s, half},          // e: lower left
      {x, y, s, half},                 // f: upper left
      {x, y + half - s / 2, w, s},     // g: middle
  };
  // Bit i of the digit's pattern lights segs[i].
  for (int i = 0; i < 7; ++i)
    if (kSegments[digit] & (1 << i)) fill(area, segs[i], on);
}

}  // namespace

std::vector<Rect> paint_frame(const FrameArea& area, uint32_t colour, uint64_t frame, bool whole) {
  std::vector<Rect> changed;
  if (!area.pixels || area.width <= 0 || area.height <= 0) return changed;
  if (whole) {
    fill(area, {0, 0, area.width, area.height}, colour);
    changed.push_back({0, 0, area.width, area.height});
  }
  // The bar runs along the bottom band when the display is tall enough to keep
  // its middle clear.
  if (area.height >= 4 * kBandHeight) {
    Rect band{0, area.height - kBandHeight, area.width, kBandHeight};
    fill(area, band, mix(colour, 0xff000000u, 25));
    int travel = area.width + kBarWidth;
    // The bar's left edge runs from -64 to width - 1 and wraps: a 1024-wide area has travel 1088,
    // and frame 100 gives 1200 % 1088 - 64 = 48.
    int x = static_cast<int>((frame * kBarStep) % static_cast<uint64_t>(travel)) - kBarWidth;
    fill(area, {x, band.y + 8, kBarWidth, kBandHeight - 16}, mix(colour, 0xffffffffu, 70));
    // A whole frame's single rectangle already covers the band.
    if (!whole) changed.push_back(band);
  }
  // Needs at least 184 pixels of width and 208 of height.
  if (area.width >= kCounterX + kCounterWidth && area.height >= 4 * kCounterHeight) {
    Rect box{kCounterX, kCounterY, kCounterWidth, kCounterHeight};
    fill(area, box, mix(colour, 0xff000000u, 45));
    uint64_t n = frame;
    // Digits are filled from the right, so only the low six show: frame 1234567 displays 234567.
    for (int i = kDigits - 1; i >= 0; --i, n /= 10)
      draw_digit(area, box.x + kCounterPad + i * (kDigitWidth + kDigitGap), box.y + kCounterPad,
                 static_cast<int>(n % 10), 0xffffffffu);
    if (!whole) changed.push_back(box);
  }
  return changed;
}

}  // namespace kovra_sim

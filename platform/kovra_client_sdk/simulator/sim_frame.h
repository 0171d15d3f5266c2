// What the simulator paints into a frame buffer: the display's colour, a bar
// moving along the bottom and a frame counter at the top left. The middle of
// the display always shows the plain colour.
#pragma once

#include <cstdint>
#include <vector>

namespace kovra_sim {

struct Rect {
  int x, y, width, height;
};

// The part of a buffer that a frame covers.
struct FrameArea {
  uint32_t* pixels;
  int stride;  // in pixels
  int width;
  int height;
};

constexpr int kBandHeight = 48;

// Paints frame number `frame`. With `whole` the area is first filled with the
// colour (a new buffer); otherwise only the bar's band and the counter change.
// Returns the changed rectangles.
std::vector<Rect> paint_frame(const FrameArea& area, uint32_t colour, uint64_t frame, bool whole);

}  // namespace kovra_sim

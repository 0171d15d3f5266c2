// The cursor shape the simulated host sends: a black-edged white arrow as a
// 32 x 32 pair of 1-bit masks.
#pragma once

#include <cstdint>
#include <vector>

namespace kovra_sim {

struct CursorShape {
  int width = 32, height = 32;
  std::vector<uint8_t> pixels;  // AND mask, then XOR mask, 4 bytes per line each
};

CursorShape arrow_cursor();

}  // namespace kovra_sim

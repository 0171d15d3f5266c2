/*
 * Converts window mouse input to the host's form: coordinates scaled over the host desktop, the
 * wheel as a direction and the button bits reordered.
 */
#include "mouse_input.h"

#include <algorithm>
#include <cstdint>

namespace mouse_input {

unsigned scale(unsigned coordinate, int host_extent) {
  if (host_extent <= 0) return coordinate;
  const uint64_t scaled = uint64_t{coordinate} * 65535u / static_cast<uint64_t>(host_extent);
  return static_cast<unsigned>(std::min<uint64_t>(scaled, 65535u));
}

int wheel_direction(int delta) { return delta < 0 ? 1 : delta > 0 ? -1 : 0; }

// Example: left plus right (3) keeps 1, moves right's 2 to 4, giving 5.
unsigned host_buttons(unsigned b) { return (b & 0x19) | ((b >> 1) & 2) | ((b << 1) & 4); }

}  // namespace mouse_input

// Mouse input as the host expects it: positions over 0..65535 of the host's
// desktop, the wheel as a direction and the buttons in the host's order.
#pragma once

namespace mouse_input {

// A window coordinate scaled to 0..65535 over a host extent (64-bit
// arithmetic, clamped). An extent of 0 or less is unknown: the coordinate goes
// out unchanged.
unsigned scale(unsigned coordinate, int host_extent);

// A wheel delta as the host's direction: 1 for a negative delta (towards the
// user), -1 for a positive one, 0 for none.
int wheel_direction(int delta);

// The window's buttons (left 1, right 2, middle 4, extra 8 and 16) in the
// host's order (left 1, middle 2, right 4, extra 8 and 16).
unsigned host_buttons(unsigned window_buttons);

}  // namespace mouse_input

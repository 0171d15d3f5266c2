// The SDK's cursor shapes as images for a window cursor.
#pragma once

#include <QImage>

#include "kovra_client_api.h"

struct CursorImages {
  bool has_cursor = false;  // false: leave the cursor as it is
  QImage image;
  QImage mask;  // null for an unmasked cursor
};

// Colour shapes become an ARGB32 image; AND/XOR mask shapes a 1-bit image
// (index 0 white, 1 black) with a 1-bit mask, or an ARGB32 image for a 32-bit
// XOR mask. The images own their pixels. Shapes this cannot show (other
// depths, no pixels, no size) give no cursor.
CursorImages convert_shape_to_image(const sZORV_KOVRA_CLIENT_CURSOR_SHAPE_DATA& shape);

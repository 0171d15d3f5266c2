#include "cursor_shape.h"

#include <vector>

namespace {

// Bytes per mask line: the bits of one line rounded up to a byte, then down to
// a multiple of 4.
int mask_stride(int bits_per_pixel, int width) { return ((bits_per_pixel * width + 31) / 8) & ~3; }

QImage mono_image(const std::vector<uchar>& bits, int width, int height, int stride) {
  QImage image(width, height, QImage::Format_Mono);
  image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  for (int r = 0; r < height; ++r)
    std::copy(bits.begin() + r * stride, bits.begin() + (r + 1) * stride, image.scanLine(r));
  return image;
}

}  // namespace

CursorImages convert_shape_to_image(const sZORV_KOVRA_CLIENT_CURSOR_SHAPE_DATA& shape) {
  CursorImages out;
  const int w = shape.width, h = shape.height;
  if (!shape.pixels || w == 0 || h == 0) return out;

  if (shape.format == KOVRA_CURSOR_FORMAT_COLOUR) {
    out.image = QImage(shape.pixels, w, h, w * 4, QImage::Format_ARGB32).copy();
    out.has_cursor = true;
    return out;
  }
  if (shape.format != KOVRA_CURSOR_FORMAT_MASKS) return out;

  const int words = (w + 31) / 32;
  const int and_stride = mask_stride(shape.and_bpp, w);
  const int xor_stride = mask_stride(shape.xor_bpp, w);
  const uchar* and_mask = shape.pixels;
  const uchar* xor_mask = shape.pixels + h * and_stride;

  if (shape.xor_bpp == 32) {
    // One 32-bit pixel per point: the lines hold w pixels, so the image is w
    // wide (a width rounded up to 32 would read past each line).
    out.image = QImage(xor_mask, w, h, xor_stride, QImage::Format_ARGB32).copy();
    out.has_cursor = true;
    return out;
  }
  if (shape.xor_bpp != 1 || shape.and_bpp != 1) return out;

  std::vector<uchar> image_bits(xor_mask, xor_mask + h * xor_stride);
  std::vector<uchar> mask_bits(static_cast<size_t>(h * and_stride), 0);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const int byte = c / 8 + r * words * 4;
      const uchar bit = static_cast<uchar>(1 << (7 - c % 8));
      if (and_mask[byte] & bit) continue;
      image_bits[byte] ^= bit;  // opaque point: XOR 0 shows black, 1 white
      mask_bits[byte] |= bit;
    }
  }
  out.image = mono_image(image_bits, words * 32, h, xor_stride);
  out.mask = mono_image(mask_bits, words * 32, h, and_stride);
  out.has_cursor = true;
  return out;
}

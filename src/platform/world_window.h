#pragma once
// A world window mapped onto a viewport of pixels: world x to the right, world y upwards;
// viewport columns to the right, rows downwards. World (x1, y2) lands on pixel (0, 0) and
// (x2, y1) on (width - 1, height - 1). Pixel positions round to nearest, halves to even.
// An empty window (x1 == x2 or y1 == y2) maps to NaN or infinite positions; the console
// draws nothing for those and never converts them to integers.

#include <cmath>

namespace hystrem {

struct WorldWindow {
  double x1 = 0, y1 = 0, x2 = 1, y2 = 1;  // lower left and upper right, world units
  int widthPx = 640, heightPx = 464;       // viewport size

  // Unrounded pixel position of a world point (column, row), in double.
  double ColumnOf(double x) const { return (x - x1) * (widthPx - 1) / (x2 - x1); }
  double RowOf(double y) const { return (y2 - y) * (heightPx - 1) / (y2 - y1); }
  // Whole-pixel position of a world point: nearest, halves to even (nearbyint under the
  // default rounding mode). Still a double, because it may be huge, infinite or NaN.
  double PixelColumnOf(double x) const { return std::nearbyint(ColumnOf(x)); }
  double PixelRowOf(double y) const { return std::nearbyint(RowOf(y)); }
  // World position of a pixel column or row.
  double XOf(double column) const { return x1 + column * (x2 - x1) / (widthPx - 1); }
  double YOf(double row) const { return y2 - row * (y2 - y1) / (heightPx - 1); }

  // World size of n pixels: the x of column n minus the x of column 0, and the same for
  // rows (negative for positive n, since rows count downwards).
  float PixelsToWorldWidth(float n) const {
    return static_cast<float>(static_cast<double>(n) * (x2 - x1) / (widthPx - 1));
  }
  float PixelsToWorldHeight(float n) const {
    return static_cast<float>(-static_cast<double>(n) * (y2 - y1) / (heightPx - 1));
  }
};

}  // namespace hystrem

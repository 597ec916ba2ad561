// The console: a framebuffer of palette indices with a text grid over it.
//
// How the pieces meet: every drawing call ends in Put(), which writes one screen pixel and
// remembers a non-zero colour in flash_ so that TakeFrame() can show what was on screen
// during the frame (the selection cursor is drawn and cleared before each key wait).
// Text goes through the cell grid (cells_ keeps the CP437 byte of each cell) and is never
// clipped by the viewport. Graphics take viewport coordinates, are translated to screen
// pixels and clipped to the viewport; world drawing maps through the WorldWindow first.
//
// Pixel positions come from doubles. Nothing converts a double to int before it has been
// checked to be finite and brought into a small range, so that NaN, infinite and huge
// world coordinates can never be undefined behaviour, and no line walks more than a few
// tens of thousands of pixels.

#include "platform/console.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/font/console_font.h"

namespace hystrem {

namespace {

// Lines whose rounded end points lie within this many pixels of the viewport are walked
// as they are; farther end points are first clipped to this margin. The margin is wide
// enough that every line the program draws on purpose (error bars reaching out of the
// box, axes) keeps its exact pixel set.
constexpr double kLineMarginPx = 16384.0;

struct PointPx {
  double x, y;
};

// Liang-Barsky clipping of the segment a-b to the box [left, right] x [top, bottom].
// Works on halved coordinates so that the difference of two finite doubles never
// overflows; halving is exact. Returns false when nothing of the segment is in the box.
// A clipped end takes the edge's own coordinate exactly and only the other coordinate is
// interpolated, so a horizontal or vertical line of any length keeps its row or column.
bool ClipSegment(PointPx& a, PointPx& b, double left, double top, double right,
                 double bottom) {
  const double ax = a.x / 2, ay = a.y / 2, dx = b.x / 2 - ax, dy = b.y / 2 - ay;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {ax - left / 2, right / 2 - ax, ay - top / 2, bottom / 2 - ay};
  const double edge[4] = {left, right, top, bottom};
  double t0 = 0.0, t1 = 1.0;
  int edge0 = -1, edge1 = -1;  // the edge that cut each end, -1 for an end left as it was
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;  // parallel to this edge and outside it
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      if (t > t1) return false;
      if (t > t0) t0 = t, edge0 = i;
    } else {
      if (t < t0) return false;
      if (t < t1) t1 = t, edge1 = i;
    }
  }
  // The interpolated coordinate is computed from the nearer original end.
  const auto at = [&](double t, int cut, PointPx original) {
    if (cut < 0) return original;
    PointPx point = t <= 0.5 ? PointPx{2 * (ax + t * dx), 2 * (ay + t * dy)}
                             : PointPx{2 * (b.x / 2 - (1.0 - t) * dx),
                                       2 * (b.y / 2 - (1.0 - t) * dy)};
    (cut < 2 ? point.x : point.y) = edge[cut];
    // Rounding may leave the other coordinate a hair outside the box; pull it back in.
    return PointPx{std::clamp(point.x, left, right), std::clamp(point.y, top, bottom)};
  };
  const PointPx newA = at(t0, edge0, a), newB = at(t1, edge1, b);
  a = newA, b = newB;
  return true;
}

bool Finite(double a, double b, double c, double d) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

constexpr std::uint32_t kVgaPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

}  // namespace

Console::Console(bool drawsPixels) : drawsPixels_(drawsPixels) {
  if (drawsPixels_) {
    pixels_.assign(static_cast<std::size_t>(widthPx_) * heightPx_, 0);
    flash_ = pixels_;
  }
  cells_.assign(static_cast<std::size_t>(textRows_) * 80, ' ');
  window_.widthPx = widthPx_;
  window_.heightPx = heightPx_;
}

void Console::SetMode(DisplayMode mode) {
  mode_ = mode;
  if (mode == DisplayMode::Selection) {
    widthPx_ = 640, heightPx_ = 200, textRows_ = 25, cellHeightPx_ = 8;
  } else {
    // The text mode at the end of the run keeps the analysis geometry; nothing shows it.
    widthPx_ = 640, heightPx_ = 480, textRows_ = 30, cellHeightPx_ = 16;
  }
  if (drawsPixels_) {
    pixels_.assign(static_cast<std::size_t>(widthPx_) * heightPx_, 0);
    flash_.assign(pixels_.size(), 0);
  }
  cells_.assign(static_cast<std::size_t>(textRows_) * 80, ' ');
  drawnSinceFrame_ = true;
  colour_ = mode == DisplayMode::Selection ? 1 : 15;
  cursorRow_ = 1, cursorColumn_ = 1;
  viewLeft_ = 0, viewTop_ = 0, viewRight_ = widthPx_ - 1, viewBottom_ = heightPx_ - 1;
  window_ = WorldWindow{};
  window_.widthPx = widthPx_;
  window_.heightPx = heightPx_;
}

// Clearing the screen also homes the cursor, as the old console did, so text written
// next starts at row 1, column 1.
void Console::ClearScreen() {
  std::fill(pixels_.begin(), pixels_.end(), 0);
  std::fill(cells_.begin(), cells_.end(), ' ');
  drawnSinceFrame_ = true;
  cursorRow_ = 1, cursorColumn_ = 1;
}

// Colours beyond the mode's range keep only the bits the mode has (as the display
// hardware did): 15 is white in the two-colour mode too.
void Console::SetColour(int colour) {
  assert(colour >= 0 && colour <= 15);
  colour_ = MaskColour(colour);
}

void Console::Locate(int row, int column) {
  assert(row >= 1 && row <= textRows_ && column >= 1 && column <= 80);
  cursorRow_ = std::clamp(row, 1, textRows_);
  cursorColumn_ = std::clamp(column, 1, 80);
}

void Console::Write(std::string_view cp437) {
  const bool small = cellHeightPx_ == 8;
  for (const char ch : cp437) {
    const auto byte = static_cast<unsigned char>(ch);
    const int x0 = (cursorColumn_ - 1) * 8, y0 = (cursorRow_ - 1) * cellHeightPx_;
    for (int i = 0; drawsPixels_ && i < cellHeightPx_; ++i) {
      const std::uint8_t bits = small ? Glyph8x8(byte)[static_cast<std::size_t>(i)]
                                      : Glyph8x16(byte)[static_cast<std::size_t>(i)];
      for (int j = 0; j < 8; ++j) {
        Put(x0 + j, y0 + i, (bits & (0x80 >> j)) != 0 ? colour_ : 0);
      }
    }
    cells_[static_cast<std::size_t>(cursorRow_ - 1) * 80 + (cursorColumn_ - 1)] = byte;
    // Past column 80 the text goes on at column 1 of the next row. The last row never
    // scrolls: the cursor goes back to its column 1, so later text overwrites that row.
    if (++cursorColumn_ > 80) {
      cursorColumn_ = 1;
      if (cursorRow_ < textRows_) ++cursorRow_;
    }
  }
  drawnSinceFrame_ = true;
}

void Console::WriteLine(std::string_view cp437) {
  Write(cp437);
  cursorColumn_ = 1;
  if (cursorRow_ < textRows_) ++cursorRow_;
}

unsigned char Console::CharacterAt(int row, int column) const {
  if (row < 1 || row > textRows_ || column < 1 || column > 80) return ' ';
  return cells_[static_cast<std::size_t>(row - 1) * 80 + (column - 1)];
}

std::string Console::TextRow(int row) const {
  if (row < 1 || row > textRows_) return {};
  const auto first = cells_.begin() + static_cast<std::ptrdiff_t>(row - 1) * 80;
  std::string text(first, first + 80);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void Console::SetViewport(int left, int top, int right, int bottom) {
  assert(left <= right && top <= bottom);
  viewLeft_ = std::clamp(std::min(left, right), 0, widthPx_ - 1);
  viewRight_ = std::clamp(std::max(left, right), 0, widthPx_ - 1);
  viewTop_ = std::clamp(std::min(top, bottom), 0, heightPx_ - 1);
  viewBottom_ = std::clamp(std::max(top, bottom), 0, heightPx_ - 1);
  window_.widthPx = viewRight_ - viewLeft_ + 1;
  window_.heightPx = viewBottom_ - viewTop_ + 1;
}

void Console::ClearViewport() {
  for (int y = viewTop_; drawsPixels_ && y <= viewBottom_; ++y) {
    const auto row = pixels_.begin() + static_cast<std::ptrdiff_t>(y) * widthPx_;
    std::fill(row + viewLeft_, row + viewRight_ + 1, 0);
  }
  // A cell partly outside the viewport keeps its character: part of its glyph still shows.
  for (int row = 1; row <= textRows_; ++row) {
    const int top = (row - 1) * cellHeightPx_, bottom = row * cellHeightPx_ - 1;
    if (top < viewTop_ || bottom > viewBottom_) continue;
    for (int column = 1; column <= 80; ++column) {
      const int left = (column - 1) * 8, right = column * 8 - 1;
      if (left < viewLeft_ || right > viewRight_) continue;
      cells_[static_cast<std::size_t>(row - 1) * 80 + (column - 1)] = ' ';
    }
  }
  drawnSinceFrame_ = true;
}

void Console::Put(int screenX, int screenY, int colour) {
  const auto i = static_cast<std::size_t>(screenY) * widthPx_ + screenX;
  const auto value = static_cast<std::uint8_t>(colour & 15);
  pixels_[i] = value;
  if (value != 0) flash_[i] = value;
  drawnSinceFrame_ = true;
}

void Console::SetPixel(int x, int y, int colour) { SetPixelMasked(x, y, MaskColour(colour)); }

int Console::MaskColour(int colour) const {
  return colour & (mode_ == DisplayMode::Selection ? 1 : 15);
}

// The line between two whole-pixel positions in viewport coordinates (given as doubles).
void Console::LinePx(double x0, double y0, double x1, double y1, int colour) {
  if (!drawsPixels_ || !Finite(x0, y0, x1, y1)) return;
  const double width = viewRight_ - viewLeft_ + 1, height = viewBottom_ - viewTop_ + 1;
  const double left = -kLineMarginPx, top = -kLineMarginPx;
  const double right = width - 1 + kLineMarginPx, bottom = height - 1 + kLineMarginPx;
  const auto inside = [&](double x, double y) {
    return x >= left && x <= right && y >= top && y <= bottom;
  };
  if (!inside(x0, y0) || !inside(x1, y1)) {
    PointPx a{x0, y0}, b{x1, y1};
    if (!ClipSegment(a, b, left, top, right, bottom)) return;
    x0 = std::nearbyint(a.x), y0 = std::nearbyint(a.y);
    x1 = std::nearbyint(b.x), y1 = std::nearbyint(b.y);
  }
  // Nothing of the line can show when both ends lie beyond the same viewport edge.
  if ((x0 < 0 && x1 < 0) || (y0 < 0 && y1 < 0) || (x0 >= width && x1 >= width) ||
      (y0 >= height && y1 >= height)) {
    return;
  }
  int ax = static_cast<int>(x0), ay = static_cast<int>(y0);
  int bx = static_cast<int>(x1), by = static_cast<int>(y1);
  // Walk from a fixed end so that a line and its reverse light the same pixels.
  const bool steep = std::abs(by - ay) > std::abs(bx - ax);
  if ((steep && ay > by) || (!steep && ax > bx)) std::swap(ax, bx), std::swap(ay, by);
  const int dx = std::abs(bx - ax), dy = std::abs(by - ay);
  const int sx = ax < bx ? 1 : -1, sy = ay < by ? 1 : -1;
  const int colourMasked = MaskColour(colour);
  if (!steep) {
    int error = dx / 2;
    for (int x = ax, y = ay;; x += sx) {
      SetPixelMasked(x, y, colourMasked);
      if (x == bx) break;
      error -= dy;
      if (error < 0) y += sy, error += dx;
    }
  } else {
    int error = dy / 2;
    for (int x = ax, y = ay;; y += sy) {
      SetPixelMasked(x, y, colourMasked);
      if (y == by) break;
      error -= dx;
      if (error < 0) x += sx, error += dy;
    }
  }
}

void Console::SetPixelMasked(int x, int y, int colour) {
  if (!drawsPixels_ || x < 0 || y < 0 || x > viewRight_ - viewLeft_ || y > viewBottom_ - viewTop_) return;
  Put(viewLeft_ + x, viewTop_ + y, colour);
}

// A filled rectangle between whole-pixel positions (doubles, any order), clipped.
void Console::FillPx(double x0, double y0, double x1, double y1, int colour) {
  if (!drawsPixels_ || std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) {
    return;
  }
  const double maxX = viewRight_ - viewLeft_, maxY = viewBottom_ - viewTop_;
  const double left = std::max(std::min(x0, x1), 0.0), right = std::min(std::max(x0, x1), maxX);
  const double top = std::max(std::min(y0, y1), 0.0), bottom = std::min(std::max(y0, y1), maxY);
  if (left > right || top > bottom) return;
  const int c = MaskColour(colour);
  for (int y = static_cast<int>(top); y <= static_cast<int>(bottom); ++y) {
    for (int x = static_cast<int>(left); x <= static_cast<int>(right); ++x) {
      Put(viewLeft_ + x, viewTop_ + y, c);
    }
  }
}

// The outline is the four edges of the filled rectangle; edges outside the viewport are
// not drawn, the others are clipped to it.
void Console::OutlinePx(double x0, double y0, double x1, double y1, int colour) {
  if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) return;
  const double left = std::min(x0, x1), right = std::max(x0, x1);
  const double top = std::min(y0, y1), bottom = std::max(y0, y1);
  FillPx(left, top, right, top, colour);
  FillPx(left, bottom, right, bottom, colour);
  FillPx(left, top, left, bottom, colour);
  FillPx(right, top, right, bottom, colour);
}

void Console::Line(int x0, int y0, int x1, int y1, int colour) {
  LinePx(x0, y0, x1, y1, colour);
}

void Console::RectangleOutline(int x0, int y0, int x1, int y1, int colour) {
  OutlinePx(x0, y0, x1, y1, colour);
}

void Console::FilledRectangle(int x0, int y0, int x1, int y1, int colour) {
  FillPx(x0, y0, x1, y1, colour);
}

void Console::SetWorldWindow(double x1, double y1, double x2, double y2) {
  window_.x1 = x1, window_.y1 = y1, window_.x2 = x2, window_.y2 = y2;
}

// World positions round to whole pixels, halves to even (nearbyint under the default
// rounding mode). An empty window gives NaN or infinite positions, which the pixel
// drawing skips or clips.
void Console::WorldLine(double x0, double y0, double x1, double y1, int colour) {
  LinePx(window_.PixelColumnOf(x0), window_.PixelRowOf(y0),
         window_.PixelColumnOf(x1), window_.PixelRowOf(y1), colour);
}

void Console::WorldRectangleOutline(double x0, double y0, double x1, double y1, int colour) {
  OutlinePx(window_.PixelColumnOf(x0), window_.PixelRowOf(y0),
            window_.PixelColumnOf(x1), window_.PixelRowOf(y1), colour);
}

void Console::WorldFilledRectangle(double x0, double y0, double x1, double y1, int colour) {
  FillPx(window_.PixelColumnOf(x0), window_.PixelRowOf(y0),
         window_.PixelColumnOf(x1), window_.PixelRowOf(y1), colour);
}

std::uint8_t Console::PixelAt(int x, int y) const {
  if (!drawsPixels_ || x < 0 || y < 0 || x >= widthPx_ || y >= heightPx_) return 0;
  return pixels_[static_cast<std::size_t>(y) * widthPx_ + x];
}

const std::vector<std::uint8_t>& Console::TakeFrame() {
  if (!drawnSinceFrame_ && frame_.size() == pixels_.size()) return frame_;
  frame_.resize(pixels_.size());
  for (std::size_t i = 0; i < pixels_.size(); ++i) {
    frame_[i] = flash_[i] != 0 ? flash_[i] : pixels_[i];
  }
  std::fill(flash_.begin(), flash_.end(), 0);
  drawnSinceFrame_ = false;
  return frame_;
}

std::uint32_t PaletteRgb(DisplayMode mode, int colour) {
  if (mode == DisplayMode::Selection) return (colour & 1) != 0 ? 0xFFFFFF : 0x000000;
  return kVgaPalette[colour & 15];
}

std::vector<unsigned char> PaletteToRgb(DisplayMode mode, const std::vector<std::uint8_t>& pixels,
                                        int widthPx, int rowRepeat) {
  std::vector<unsigned char> rgb;
  if (widthPx <= 0) return rgb;
  const std::size_t width = static_cast<std::size_t>(widthPx);
  rgb.reserve(pixels.size() * 3 * static_cast<std::size_t>(rowRepeat));
  for (std::size_t row = 0; row + width <= pixels.size(); row += width) {
    for (int copy = 0; copy < rowRepeat; ++copy) {
      for (std::size_t x = 0; x < width; ++x) {
        const std::uint32_t colour = PaletteRgb(mode, pixels[row + x]);
        rgb.push_back(static_cast<unsigned char>(colour >> 16));
        rgb.push_back(static_cast<unsigned char>(colour >> 8));
        rgb.push_back(static_cast<unsigned char>(colour));
      }
    }
  }
  return rgb;
}

}  // namespace hystrem

#pragma once
// The 3 x 5-pixel font of the selection screen: glyphs in 4 x 6-pixel cells on a grid of
// 160 columns by 33 rows, drawn pixel by pixel (pixels are only set, never cleared).

#include <cstdint>
#include <string_view>

#include "platform/console.h"

namespace hystrem {

struct PixelFontPosition {
  int fontRow = 1;     // cell row where the next text starts, from 1
  int fontColumn = 1;  // cell column, from 1
  int rightEdgePx = 640;
  int bottomEdgePx = 198;
};

// The glyph of a code as 15 bits, five octal digits, top row first, 4 = left pixel.
std::uint16_t PixelGlyph(unsigned char code);

// Draws the text from (fontRow, fontColumn) in the given colour, wrapping at the right edge
// back to the starting column and from past the bottom edge to row 1; then sets fontRow to
// the row after the last one used.
void DrawPixelText(Console& console, PixelFontPosition& position, std::string_view text,
                   int colour);

}  // namespace hystrem

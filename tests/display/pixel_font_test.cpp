// The 3 x 5-pixel font: its octal glyph table, drawing into 4 x 6 cells, the wrap at the
// right edge back to the starting column and the jump from the bottom edge to row 1.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/pixel_font.h"

namespace hystrem {
namespace {

// Pixels of a screen rectangle as "#" (any non-zero colour) and ".".
std::vector<std::string> Rows(const Console& console, int x0, int y0, int width, int height) {
  std::vector<std::string> rows;
  for (int y = y0; y < y0 + height; ++y) {
    std::string row;
    for (int x = x0; x < x0 + width; ++x) row += console.PixelAt(x, y) != 0 ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// The 4 x 6 cell at a font row and column (from 1).
std::vector<std::string> Cell(const Console& console, int fontRow, int fontColumn) {
  return Rows(console, (fontColumn - 1) * 4, (fontRow - 1) * 6, 4, 6);
}

const std::vector<std::string> kEmptyCell = {"....", "....", "....", "....", "....", "...."};

Console SelectionConsole() {
  Console console;
  console.SetMode(DisplayMode::Selection);
  return console;
}

TEST(PixelGlyph, OctalTable) {
  struct Case {
    unsigned char code;
    std::uint16_t glyph;
  };
  const Case cases[] = {
      {' ', 000000}, {'!', 022202}, {'#', 057575}, {'\'', 022000}, {'(', 012221},
      {'/', 001224}, {'0', 025552}, {'7', 071222}, {'9', 075716}, {'?', 071202},
      {'@', 025774}, {'A', 025755}, {'M', 057555}, {'N', 015754}, {'Q', 075572},
      {'Z', 071247}, {'[', 032223}, {'_', 000007}, {'`', 021000}, {'{', 012621},
      {'|', 022222}, {'}', 042324}, {'~', 070000}, {127, 000000},
  };
  for (const Case& c : cases) EXPECT_EQ(PixelGlyph(c.code), c.glyph) << int{c.code};
  for (int code = 0; code < 32; ++code)
    EXPECT_EQ(PixelGlyph(static_cast<unsigned char>(code)), 0) << code;
  for (int letter = 'A'; letter <= 'Z'; ++letter)
    EXPECT_EQ(PixelGlyph(static_cast<unsigned char>(letter + 32)),
              PixelGlyph(static_cast<unsigned char>(letter)))
        << static_cast<char>(letter);
}

TEST(PixelGlyph, CodesAbove127DrawAsBaseLettersOrABox) {
  const std::pair<unsigned char, char> letters[] = {
      {0x80, 'C'}, {0x87, 'C'}, {0x82, 'E'}, {0x90, 'E'}, {0x8A, 'E'}, {0xA0, 'A'},
      {0x83, 'A'}, {0x8E, 'A'}, {0xA1, 'I'}, {0xA2, 'O'}, {0x94, 'O'}, {0x99, 'O'},
      {0xA3, 'U'}, {0x81, 'U'}, {0x9A, 'U'}, {0xA4, 'N'}, {0xA5, 'N'}, {0x98, 'Y'},
      {0xA6, 'A'}, {0xA7, 'O'},
  };
  for (const auto& [code, base] : letters)
    EXPECT_EQ(PixelGlyph(code), PixelGlyph(static_cast<unsigned char>(base))) << int{code};
  for (const int code : {0x91, 0x92, 0x9B, 0xB3, 0xDB, 0xE0, 0xE1, 0xF1, 0xF8, 0xFE})
    EXPECT_EQ(PixelGlyph(static_cast<unsigned char>(code)), 077777) << code;
  EXPECT_EQ(PixelGlyph(0xFF), 0);  // the no-break space
}

TEST(DrawPixelText, GlyphsFillTheTopLeftOfTheirCells) {
  Console console = SelectionConsole();
  PixelFontPosition position;
  position.fontRow = 2;
  position.fontColumn = 3;
  DrawPixelText(console, position, "As7", 1);
  // Cells start at x = 8 and y = 6; the fourth column and sixth row stay free.
  EXPECT_EQ(Rows(console, 8, 6, 12, 6), (std::vector<std::string>{
                                             ".#...##.###.",
                                             "#.#.#.....#.",
                                             "###..#...#..",
                                             "#.#...#..#..",
                                             "#.#.##...#..",
                                             "............",
                                         }));
  EXPECT_EQ(Rows(console, 0, 0, 8, 12), Rows(SelectionConsole(), 0, 0, 8, 12));  // nothing left
  EXPECT_EQ(Cell(console, 2, 6), kEmptyCell);                                      // or right
  EXPECT_EQ(position.fontRow, 3);
  EXPECT_EQ(position.fontColumn, 3);
}

TEST(DrawPixelText, SetsPixelsOnlyAndBlanksJustAdvance) {
  Console console;
  console.SetMode(DisplayMode::Analysis);  // sixteen colours: the drawing colour shows
  console.SetPixel(0, 0, 5);               // under a clear bit of "A"
  console.SetPixel(1, 0, 5);               // under a set bit of "A"
  console.SetPixel(5, 2, 5);               // inside the blank's cell
  PixelFontPosition position;
  DrawPixelText(console, position, "A \x01" "B", 14);
  EXPECT_EQ(console.PixelAt(0, 0), 5);   // a clear bit leaves the pixel as it was
  EXPECT_EQ(console.PixelAt(1, 0), 14);  // a set bit draws over it
  EXPECT_EQ(console.PixelAt(0, 1), 14);
  // The blank and the control code leave their cells (x = 4 to 11) unchanged.
  for (int y = 0; y < 6; ++y)
    for (int x = 4; x < 12; ++x)
      EXPECT_EQ(console.PixelAt(x, y), x == 5 && y == 2 ? 5 : 0) << x << "," << y;
  EXPECT_EQ(Cell(console, 1, 4),
            (std::vector<std::string>{"##..", "#.#.", "##..", "#.#.", "##..", "...."}));
  EXPECT_EQ(position.fontRow, 2);
}

TEST(DrawPixelText, EmptyTextOnlyMovesDown) {
  Console console = SelectionConsole();
  PixelFontPosition position;
  position.fontRow = 7;
  position.fontColumn = 11;
  DrawPixelText(console, position, "", 1);
  EXPECT_EQ(position.fontRow, 8);
  EXPECT_EQ(position.fontColumn, 11);
  EXPECT_EQ(console.pixels(), SelectionConsole().pixels());
}

TEST(DrawPixelText, WrapsAtTheRightEdgeBackToTheStartingColumn) {
  Console console = SelectionConsole();
  PixelFontPosition position;
  position.fontRow = 5;
  position.fontColumn = 152;  // x = 604
  DrawPixelText(console, position, "ABCDEFGHIJKL", 1);
  // Nine characters on row 5, the ninth ("I") in the last cell, x = 636.
  auto glyphCell = [](const char* text) {
    Console reference = SelectionConsole();
    PixelFontPosition at;
    DrawPixelText(reference, at, text, 1);
    return Cell(reference, 1, 1);
  };
  EXPECT_EQ(Cell(console, 5, 152), glyphCell("A"));
  EXPECT_EQ(Cell(console, 5, 160), glyphCell("I"));
  // The tenth starts at x = 604 again, one row down.
  EXPECT_EQ(Cell(console, 6, 152), glyphCell("J"));
  EXPECT_EQ(Cell(console, 6, 153), glyphCell("K"));
  EXPECT_EQ(Cell(console, 6, 154), glyphCell("L"));
  EXPECT_EQ(Cell(console, 6, 155), kEmptyCell);
  EXPECT_EQ(Cell(console, 6, 1), kEmptyCell);  // not column 1
  EXPECT_EQ(position.fontRow, 7);
  EXPECT_EQ(position.fontColumn, 152);
}

TEST(DrawPixelText, PastTheBottomEdgeStartsAgainAtRowOne) {
  Console console = SelectionConsole();
  PixelFontPosition position;
  position.fontRow = 33;      // y = 192, the last row above the edge at 198
  position.fontColumn = 155;  // x = 616: six cells to the right edge
  DrawPixelText(console, position, "1234567", 1);
  Console reference = SelectionConsole();
  PixelFontPosition at;
  at.fontRow = 33;
  at.fontColumn = 160;
  DrawPixelText(reference, at, "6", 1);
  EXPECT_EQ(Cell(console, 33, 160), Cell(reference, 33, 160));
  at = {1, 155};
  DrawPixelText(reference, at, "7", 1);
  EXPECT_EQ(Cell(console, 1, 155), Cell(reference, 1, 155));  // the 7th, at the top
  EXPECT_EQ(position.fontRow, 2);
}

}  // namespace
}  // namespace hystrem

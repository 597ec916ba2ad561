// The console framebuffer: every pixel of a small area is checked inside or outside each
// shape, with distinct colours so that a wrong colour or a skipped pixel shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/font/console_font.h"

namespace hystrem {
namespace {

// The screen area [x0, x1] x [y0, y1] as rows of '.' (colour 0) and hex digits.
std::vector<std::string> Area(const Console& console, int x0, int y0, int x1, int y1) {
  std::vector<std::string> rows;
  for (int y = y0; y <= y1; ++y) {
    std::string row;
    for (int x = x0; x <= x1; ++x) {
      const int c = console.PixelAt(x, y);
      row += c == 0 ? '.' : "0123456789ABCDEF"[c];
    }
    rows.push_back(row);
  }
  return rows;
}

// An analysis screen with a small viewport away from the screen's corner, so that both
// the translation to the viewport and the clipping at all four of its edges show. The
// viewport is screen pixels (2, 1) to (9, 6), 8 x 6; the areas below show (0, 0)-(11, 7).
Console SmallViewport() {
  Console console;
  console.SetMode(DisplayMode::Analysis);
  console.SetViewport(2, 1, 9, 6);
  return console;
}

TEST(ConsoleDrawing, LinesLightTheirBresenhamPixelsClippedToTheViewport) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"horizontal", 1, 2, 5, 2,
       {"............", "............", "............", "...CCCCC....", "............",
        "............", "............", "............"}},
      {"vertical, clipped at top and bottom", 3, -4, 3, 20,
       {"............", ".....C......", ".....C......", ".....C......", ".....C......",
        ".....C......", ".....C......", "............"}},
      {"diagonal", 0, 0, 5, 5,
       {"............", "..C.........", "...C........", "....C.......", ".....C......",
        "......C.....", ".......C....", "............"}},
      {"shallow", 0, 1, 7, 4,
       {"............", "............", "..CC........", "....CC......", "......CC....",
        "........CC..", "............", "............"}},
      {"steep", 1, 0, 3, 5,
       {"............", "...C........", "...C........", "....C.......", "....C.......",
        ".....C......", ".....C......", "............"}},
      {"through the right and bottom edges", 4, 2, 12, 10,
       {"............", "............", "............", "......C.....", ".......C....",
        "........C...", ".........C..", "............"}},
      {"a single point", 7, 5, 7, 5,
       {"............", "............", "............", "............", "............",
        "............", ".........C..", "............"}},
      {"wholly outside", -5, -3, -1, 8,
       {"............", "............", "............", "............", "............",
        "............", "............", "............"}},
  };
  for (const Case& c : cases) {
    Console console = SmallViewport();
    console.Line(c.x0, c.y0, c.x1, c.y1, 12);
    EXPECT_EQ(Area(console, 0, 0, 11, 7), c.expected) << c.name;
    // The reverse line lights the same pixels.
    Console reverse = SmallViewport();
    reverse.Line(c.x1, c.y1, c.x0, c.y0, 12);
    EXPECT_EQ(Area(reverse, 0, 0, 11, 7), c.expected) << c.name << ", reversed";
  }
}

// Clipping must not move the line: inside a small viewport a line lights exactly the
// pixels it lights on the whole screen, and nothing outside.
TEST(ConsoleDrawing, ClippingKeepsThePixelSetOfTheWholeLine) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coordinate(-300, 900);
  for (int i = 0; i < 300; ++i) {
    const int x0 = coordinate(random), y0 = coordinate(random);
    const int x1 = coordinate(random), y1 = coordinate(random);
    Console whole, clipped;
    whole.SetMode(DisplayMode::Analysis);
    clipped.SetMode(DisplayMode::Analysis);
    // The viewport origin is (100, 50), so the whole-screen line is shifted by that much.
    clipped.SetViewport(100, 50, 299, 249);
    whole.Line(x0 + 100, y0 + 50, x1 + 100, y1 + 50, 3);
    clipped.Line(x0, y0, x1, y1, 3);
    int wrong = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const bool inside = x >= 100 && x <= 299 && y >= 50 && y <= 249;
        if (clipped.PixelAt(x, y) != (inside ? whole.PixelAt(x, y) : 0)) ++wrong;
      }
    }
    ASSERT_EQ(wrong, 0) << "line (" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ")";
  }
}

TEST(ConsoleDrawing, RectanglesHaveInclusiveCornersInEitherOrderAndClip) {
  struct Case {
    const char* name;
    bool filled;
    int x0, y0, x1, y1;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"filled 3 x 2", true, 1, 1, 3, 2,
       {"............", "............", "...AAA......", "...AAA......", "............",
        "............", "............", "............"}},
      {"filled, corners swapped", true, 3, 2, 1, 1,
       {"............", "............", "...AAA......", "...AAA......", "............",
        "............", "............", "............"}},
      {"filled over the top left edges", true, -3, -2, 1, 0,
       {"............", "..AA........", "............", "............", "............",
        "............", "............", "............"}},
      {"outline", false, 1, 1, 5, 4,
       {"............", "............", "...AAAAA....", "...A...A....", "...A...A....",
        "...AAAAA....", "............", "............"}},
      {"outline, left and bottom edges outside", false, -1, 2, 4, 9,
       {"............", "............", "............", "..AAAAA.....",
        "......A.....", "......A.....", "......A.....", "............"}},
      {"outline round the viewport: nothing shows", false, -1, -1, 8, 6,
       {"............", "............", "............", "............", "............",
        "............", "............", "............"}},
  };
  for (const Case& c : cases) {
    Console console = SmallViewport();
    if (c.filled) {
      console.FilledRectangle(c.x0, c.y0, c.x1, c.y1, 10);
    } else {
      console.RectangleOutline(c.x0, c.y0, c.x1, c.y1, 10);
    }
    EXPECT_EQ(Area(console, 0, 0, 11, 7), c.expected) << c.name;
  }
}

TEST(ConsoleDrawing, PointMarkCoversThreeByThreePixels) {
  // The remanence panel's window: a mark of half-size one pixel around a point covers
  // the 3 x 3 pixels centred on the point's rounded position, clipped at the viewport.
  Console console;
  console.SetMode(DisplayMode::Analysis);
  console.SetViewport(0, 0, 639, 463);
  const double h = 812.5, m = 3.75e-3;
  console.SetWorldWindow(-h, -m, 3 * h, m);
  const double w = console.PixelsToWorldWidth(1), hh = console.PixelsToWorldHeight(1);
  EXPECT_LT(hh, 0.0);
  struct Point {
    double field, moment;
  };
  // Points exactly half-way between pixels are left out: there the rounding of the
  // mark's edges, not the mark, decides.
  for (const Point p : {Point{0, 0.2e-3}, Point{0.99 * h, m}, Point{-h, -m}, Point{123.4, -1.1e-3},
                        Point{3 * h, 0.9e-3}, Point{2.2 * h, -0.3e-3}}) {
    Console page = console;
    page.WorldFilledRectangle(p.field - w, p.moment - hh, p.field + w, p.moment + hh, 6);
    const double cx = std::nearbyint(page.worldWindow().ColumnOf(p.field));
    const double cy = std::nearbyint(page.worldWindow().RowOf(p.moment));
    int count = 0;
    for (int y = 0; y < 464; ++y) {
      for (int x = 0; x < 640; ++x) {
        const bool inMark = std::abs(x - cx) <= 1 && std::abs(y - cy) <= 1;
        if (page.PixelAt(x, y) != 0) ++count;
        ASSERT_EQ(page.PixelAt(x, y), inMark ? 6 : 0)
            << "point " << p.field << ", " << p.moment << " at " << x << "," << y;
      }
    }
    const int columns = (cx == 0 || cx == 639) ? 2 : 3, rows = (cy == 0 || cy == 463) ? 2 : 3;
    EXPECT_EQ(count, columns * rows) << p.field << ", " << p.moment;
  }
}

TEST(ConsoleDrawing, WorldPositionsRoundHalvesToEven) {
  // Column = x under this window, row = 463 - y: exact halves are easy to make.
  struct Case {
    double x, y;
    int column, row;
  };
  for (const Case c : {Case{2.5, 460.5, 2, 2}, Case{3.5, 459.5, 4, 4}, Case{4.49, 458.51, 4, 4},
                       Case{0.5, 462.5, 0, 0}, Case{638.5, 0.5, 638, 462}}) {
    Console console;
    console.SetMode(DisplayMode::Analysis);
    console.SetViewport(0, 0, 639, 463);
    console.SetWorldWindow(0, 0, 639, 463);
    console.WorldFilledRectangle(c.x, c.y, c.x, c.y, 9);
    EXPECT_EQ(console.PixelAt(c.column, c.row), 9) << c.x << ", " << c.y;
    console.SetPixel(c.column, c.row, 0);  // then nothing else may be left
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) ASSERT_EQ(console.PixelAt(x, y), 0) << x << "," << y;
    }
  }
}

TEST(ConsoleDrawing, HugeInfiniteAndNaNWorldCoordinatesNeitherFailNorHang) {
  Console console;
  console.SetMode(DisplayMode::Analysis);
  console.SetViewport(0, 0, 639, 463);
  console.SetWorldWindow(0, 0, 639, 463);  // column = x, row = 463 - y
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A hang would show as the test's timeout; the pixels say the drawing is right.
  // A horizontal line of huge extent lights its whole visible row.
  console.WorldLine(-1e300, 100, 1e300, 100, 5);
  for (int x = 0; x < 640; ++x) ASSERT_EQ(console.PixelAt(x, 363), 5) << x;
  // A diagonal from far outside to far outside crosses the viewport on its diagonal.
  console.WorldLine(-1e9, 463 + 1e9, 1e9, 463 - 1e9, 4);
  for (int i = 0; i < 464; ++i) ASSERT_EQ(console.PixelAt(i, i), 4) << i;
  // From a point inside to one far outside: the exact walk towards it near the point.
  console.WorldLine(10, 453, 1e12, 453, 2);
  for (int x = 10; x < 640; ++x) ASSERT_EQ(console.PixelAt(x, 10), 2) << x;
  EXPECT_EQ(console.PixelAt(9, 10), 0);

  // Lines with a non-finite end, and anything with NaN, draw nothing.
  Console untouched = console;
  console.WorldLine(nan, 5, 10, 5, 7);
  console.WorldLine(-inf, 5, inf, 5, 7);
  console.WorldLine(FLT_MAX, -FLT_MAX, inf, nan, 7);
  console.WorldFilledRectangle(nan, 0, 10, 10, 7);
  console.WorldRectangleOutline(0, nan, 10, 10, 7);
  EXPECT_EQ(console.pixels(), untouched.pixels());

  // Rectangles with infinite or huge corners are clipped like any other.
  console.WorldFilledRectangle(-inf, inf, -1e300, -inf, 7);  // wholly left of the viewport
  EXPECT_EQ(console.pixels(), untouched.pixels());
  console.WorldFilledRectangle(600, -inf, 1e300, inf, 8);
  for (int y = 0; y < 464; ++y) {
    ASSERT_EQ(console.PixelAt(599, y), untouched.PixelAt(599, y));
    ASSERT_EQ(console.PixelAt(600, y), 8);
    ASSERT_EQ(console.PixelAt(639, y), 8);
  }
  console.WorldRectangleOutline(-1e300, 200, 1e300, 1e300, 1);  // only its bottom edge shows
  for (int x = 0; x < 640; ++x) ASSERT_EQ(console.PixelAt(x, 263), 1) << x;

  // An empty window (all fields zero) maps to NaN or infinite positions.
  console.SetWorldWindow(0, -1, 0, 1);
  EXPECT_EQ(console.PixelsToWorldWidth(1), 0.0f);
  untouched = console;
  console.WorldLine(0, 0, 0, 1, 3);
  console.WorldFilledRectangle(0, 0, 0, 0, 3);
  EXPECT_EQ(console.pixels(), untouched.pixels());

  // The integer calls take the whole int range the same way.
  Console ints;
  ints.SetMode(DisplayMode::Analysis);
  ints.Line(std::numeric_limits<int>::min(), 5, std::numeric_limits<int>::max(), 5, 3);
  ints.FilledRectangle(std::numeric_limits<int>::min(), std::numeric_limits<int>::min(),
                       std::numeric_limits<int>::max(), 2, 4);
  for (int x = 0; x < 640; ++x) {
    ASSERT_EQ(ints.PixelAt(x, 5), 3) << x;
    ASSERT_EQ(ints.PixelAt(x, 2), 4) << x;
    ASSERT_EQ(ints.PixelAt(x, 3), 0) << x;
  }
}

// The glyph rows of a character as the console draws them: '#' foreground, '.' colour 0.
std::vector<std::string> GlyphArea(std::span<const std::uint8_t> glyph, char colour) {
  std::vector<std::string> rows;
  for (const std::uint8_t bits : glyph) {
    std::string row;
    for (int j = 0; j < 8; ++j) row += (bits & (0x80 >> j)) != 0 ? colour : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(ConsoleText, CharacterReplacesItsWholeCellOutsideTheViewportToo) {
  Console console;
  console.SetMode(DisplayMode::Analysis);
  console.SetViewport(0, 0, 639, 463);
  console.FilledRectangle(0, 0, 639, 463, 9);  // fills only the viewport
  console.SetColour(14);
  console.Locate(2, 3);  // pixels (16, 16)-(23, 31)
  console.Write("A");
  EXPECT_EQ(Area(console, 16, 16, 23, 31), GlyphArea(Glyph8x16('A'), 'E'));
  // The neighbouring cells keep the fill.
  for (int y = 15; y <= 32; ++y) {
    EXPECT_EQ(console.PixelAt(15, y), 9);
    EXPECT_EQ(console.PixelAt(24, y), 9);
  }
  EXPECT_EQ(console.PixelAt(20, 15), 9);
  EXPECT_EQ(console.PixelAt(20, 32), 9);
  EXPECT_EQ(console.CharacterAt(2, 3), 'A');
  EXPECT_EQ(console.cursorRow(), 2);
  EXPECT_EQ(console.cursorColumn(), 4);

  // Row 30 lies below the viewport; text there is drawn all the same.
  console.Locate(30, 80);
  console.Write("\xF1");
  EXPECT_EQ(Area(console, 632, 464, 639, 479), GlyphArea(Glyph8x16(0xF1), 'E'));
  EXPECT_EQ(console.CharacterAt(30, 80), 0xF1);

  // The selection screen's 8 x 8 cells, in its colour 1.
  console.SetMode(DisplayMode::Selection);
  console.Locate(25, 2);  // pixels (8, 192)-(15, 199)
  console.Write("x");
  EXPECT_EQ(Area(console, 8, 192, 15, 199), GlyphArea(Glyph8x8('x'), '1'));
}

TEST(ConsoleText, WrapsAtColumn80AndNeverScrollsTheLastRow) {
  Console console;
  console.SetMode(DisplayMode::Analysis);
  console.Locate(1, 78);
  console.Write("abcde");
  EXPECT_EQ(console.TextRow(1), std::string(77, ' ') + "abc");
  EXPECT_EQ(console.TextRow(2), "de");
  EXPECT_EQ(console.cursorRow(), 2);
  EXPECT_EQ(console.cursorColumn(), 3);
  console.WriteLine("f");
  EXPECT_EQ(console.cursorRow(), 3);
  EXPECT_EQ(console.cursorColumn(), 1);

  // A full last row leaves the cursor on that row; nothing above moves.
  console.Locate(29, 1);
  console.Write("row 29");
  const std::vector<std::uint8_t> above(console.pixels().begin(),
                                        console.pixels().begin() + 640 * 464);
  console.Locate(30, 1);
  const std::string menu(80, 'M');
  console.Write(menu);
  EXPECT_EQ(console.cursorRow(), 30);
  EXPECT_EQ(console.cursorColumn(), 1);
  EXPECT_EQ(console.TextRow(29), "row 29");
  EXPECT_EQ(console.TextRow(30), menu);
  EXPECT_TRUE(std::equal(above.begin(), above.end(), console.pixels().begin()));
  // Text written on past the end of the last row starts that row again.
  console.Write("zz");
  EXPECT_EQ(console.TextRow(30), "zz" + std::string(78, 'M'));
  console.WriteLine("y");
  EXPECT_EQ(console.cursorRow(), 30);
  EXPECT_EQ(console.cursorColumn(), 1);

  // The selection screen's last row is 25.
  console.SetMode(DisplayMode::Selection);
  console.Locate(25, 80);
  console.Write("q");
  EXPECT_EQ(console.cursorRow(), 25);
  EXPECT_EQ(console.TextRow(25), std::string(79, ' ') + "q");
}

TEST(ConsoleText, ClearViewportKeepsTheMenuRow) {
  Console console;
  console.SetMode(DisplayMode::Analysis);
  console.SetViewport(0, 0, 639, 463);
  console.Locate(1, 1);
  console.Write("top");
  console.Locate(29, 70);
  console.Write("bottom");
  console.Locate(30, 1);
  console.Write("menu");
  console.FilledRectangle(0, 0, 639, 463, 7);
  const std::vector<std::uint8_t> menuPixels(console.pixels().begin() + 640 * 464,
                                             console.pixels().end());
  console.ClearViewport();
  EXPECT_EQ(console.TextRow(1), "");
  EXPECT_EQ(console.TextRow(29), "");
  EXPECT_EQ(console.TextRow(30), "menu");
  for (int y = 0; y < 464; ++y) {
    for (int x = 0; x < 640; ++x) ASSERT_EQ(console.PixelAt(x, y), 0) << x << "," << y;
  }
  EXPECT_TRUE(std::equal(menuPixels.begin(), menuPixels.end(),
                         console.pixels().begin() + 640 * 464));

  // A cell only partly inside the viewport keeps its character; only whole cells blank.
  console.SetViewport(0, 0, 639, 470);
  console.ClearViewport();
  EXPECT_EQ(console.TextRow(30), "menu");
  console.ClearScreen();
  EXPECT_EQ(console.TextRow(30), "");
  EXPECT_EQ(console.cursorRow(), 1);
}

// A run whose screens nothing shows keeps only the text grid: the same characters and
// cursor as a drawing console after text, drawing, clearing and mode changes, and no pixels.
TEST(ConsoleText, TextOnlyConsoleKeepsTheSameGridWithoutPixels) {
  Console drawing;
  Console textOnly(false);
  for (Console* console : {&drawing, &textOnly}) {
    console->SetMode(DisplayMode::Selection);
    console->Locate(25, 75);
    console->Write("wraps here");
    console->SetMode(DisplayMode::Analysis);
    console->Locate(2, 3);
    console->WriteLine("title");
    console->Write("second");
    console->FilledRectangle(0, 0, 639, 479, 7);
    console->Line(-5, -5, 900, 700, 3);
    console->SetWorldWindow(0, 0, 1, 1);
    console->WorldLine(0, 0, 1e300, -1e300, 2);
    console->SetViewport(0, 0, 639, 31);
    console->ClearViewport();
    console->Locate(30, 1);
    console->Write("menu");
  }
  for (int row = 1; row <= 30; ++row) EXPECT_EQ(textOnly.TextRow(row), drawing.TextRow(row));
  EXPECT_EQ(textOnly.TextRow(2), "");
  EXPECT_EQ(textOnly.TextRow(3), "second");
  EXPECT_EQ(textOnly.TextRow(30), "menu");
  EXPECT_EQ(textOnly.cursorColumn(), drawing.cursorColumn());
  EXPECT_EQ(drawing.PixelAt(100, 300), 7);
  EXPECT_EQ(textOnly.PixelAt(100, 300), 0);
  EXPECT_TRUE(textOnly.pixels().empty());
  EXPECT_TRUE(textOnly.TakeFrame().empty());
}

TEST(ConsoleModes, SetModeResetsGeometryCursorColourAndViewport) {
  Console console;
  console.SetMode(DisplayMode::Analysis);
  console.SetViewport(10, 10, 20, 20);
  console.SetColour(4);
  console.Locate(7, 7);
  console.SetMode(DisplayMode::Selection);
  EXPECT_EQ(console.widthPx(), 640);
  EXPECT_EQ(console.heightPx(), 200);
  EXPECT_EQ(console.textRows(), 25);
  EXPECT_EQ(console.cellHeightPx(), 8);
  EXPECT_EQ(console.colour(), 1);
  EXPECT_EQ(console.cursorRow(), 1);
  EXPECT_EQ(console.cursorColumn(), 1);
  EXPECT_EQ(console.pixels().size(), 640u * 200u);
  // The viewport is the whole screen again.
  console.SetPixel(639, 199, 1);
  EXPECT_EQ(console.PixelAt(639, 199), 1);
  // Two colours: white stays white whatever index names it.
  console.SetPixel(0, 0, 15);
  EXPECT_EQ(console.PixelAt(0, 0), 1);

  console.SetMode(DisplayMode::Analysis);
  EXPECT_EQ(console.heightPx(), 480);
  EXPECT_EQ(console.textRows(), 30);
  EXPECT_EQ(console.cellHeightPx(), 16);
  EXPECT_EQ(console.colour(), 15);
  EXPECT_EQ(console.PixelAt(639, 199), 0);
  EXPECT_EQ(console.worldWindow().widthPx, 640);
  EXPECT_EQ(console.worldWindow().heightPx, 480);
  console.SetViewport(0, 0, 639, 463);
  EXPECT_EQ(console.worldWindow().heightPx, 464);
}

TEST(ConsoleFrames, PixelDrawnAndClearedShowsInOneFrameOnly) {
  Console console;
  console.SetMode(DisplayMode::Selection);
  console.SetPixel(5, 6, 1);   // cursor drawn ...
  console.SetPixel(5, 6, 0);   // ... and cleared before the wait
  console.SetPixel(7, 6, 1);   // a name that stays
  const std::size_t at56 = 6 * 640 + 5, at76 = 6 * 640 + 7;
  const std::vector<std::uint8_t> first = console.TakeFrame();
  EXPECT_EQ(first[at56], 1);
  EXPECT_EQ(first[at76], 1);
  EXPECT_EQ(console.PixelAt(5, 6), 0);
  // Taken again before anything is drawn: the same picture (recorder and window).
  EXPECT_EQ(console.TakeFrame(), first);
  // After the next drawing the cleared pixel is gone, the kept one stays.
  console.SetPixel(0, 0, 1);
  const std::vector<std::uint8_t> second = console.TakeFrame();
  EXPECT_EQ(second[at56], 0);
  EXPECT_EQ(second[at76], 1);
  EXPECT_EQ(second[0], 1);
  // A pixel set before the frame and cleared during it shows cleared.
  console.SetPixel(7, 6, 0);
  EXPECT_EQ(console.TakeFrame()[at76], 0);
}

TEST(ConsolePalette, StandardSixteenColoursAndBlackAndWhite) {
  const std::uint32_t expected[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA,
                                      0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(PaletteRgb(DisplayMode::Analysis, i), expected[i]) << i;
  EXPECT_EQ(PaletteRgb(DisplayMode::Selection, 0), 0x000000u);
  EXPECT_EQ(PaletteRgb(DisplayMode::Selection, 1), 0xFFFFFFu);
}

}  // namespace
}  // namespace hystrem

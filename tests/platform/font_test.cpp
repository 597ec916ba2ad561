// The console glyph tables built from the PSF fonts, and the CP437 conversions.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "platform/font/console_font.h"

namespace hystrem {
namespace {

template <std::size_t N>
std::array<std::uint8_t, N> Rows(std::span<const std::uint8_t, N> glyph) {
  std::array<std::uint8_t, N> rows;
  std::copy(glyph.begin(), glyph.end(), rows.begin());
  return rows;
}

template <std::size_t N>
bool IsEmpty(std::span<const std::uint8_t, N> glyph) {
  return std::all_of(glyph.begin(), glyph.end(), [](std::uint8_t row) { return row == 0; });
}

TEST(ConsoleFont, PrintableAsciiHasDistinctNonEmptyGlyphsInBothSizes) {
  // Distinct glyphs catch a table read at the wrong offset or a code mapped to the wrong
  // character, which equal-looking spot checks would miss.
  std::set<std::array<std::uint8_t, 16>> seen16;
  std::set<std::array<std::uint8_t, 8>> seen8;
  for (int code = 0x21; code <= 0x7E; ++code) {
    const auto c = static_cast<unsigned char>(code);
    EXPECT_FALSE(IsEmpty(Glyph8x16(c))) << code;
    EXPECT_FALSE(IsEmpty(Glyph8x8(c))) << code;
    EXPECT_TRUE(seen16.insert(Rows(Glyph8x16(c))).second) << "duplicate 8x16 glyph " << code;
    EXPECT_TRUE(seen8.insert(Rows(Glyph8x8(c))).second) << "duplicate 8x8 glyph " << code;
  }
  EXPECT_NE(Rows(Glyph8x16('A')), Rows(Glyph8x16('B')));
}

TEST(ConsoleFont, BlanksAreEmpty) {
  for (const int code : {0x00, 0x20, 0xFF}) {
    EXPECT_TRUE(IsEmpty(Glyph8x16(static_cast<unsigned char>(code)))) << code;
    EXPECT_TRUE(IsEmpty(Glyph8x8(static_cast<unsigned char>(code)))) << code;
  }
}

TEST(ConsoleFont, PlusMinusAndAccentedLettersHaveTheirOwnGlyphs) {
  // ± must not fall back to the replacement glyph, and an accented letter must not look
  // like its base letter or like another accented letter.
  const std::vector<unsigned char> codes = {0xF1, 0x80, 0x82, 0x83, 0x85, 0x87, 0x88,
                                            0x90, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  std::set<std::array<std::uint8_t, 16>> seen;
  for (unsigned char code : codes) {
    EXPECT_FALSE(IsEmpty(Glyph8x16(code))) << int{code};
    EXPECT_FALSE(IsEmpty(Glyph8x8(code))) << int{code};
    EXPECT_TRUE(seen.insert(Rows(Glyph8x16(code))).second) << int{code};
  }
  EXPECT_NE(Rows(Glyph8x16(0xF1)), Rows(Glyph8x16('+')));
  EXPECT_NE(Rows(Glyph8x16(0x82)), Rows(Glyph8x16('e')));
  EXPECT_NE(Rows(Glyph8x16(0x87)), Rows(Glyph8x16('c')));
  EXPECT_NE(Rows(Glyph8x8(0xA4)), Rows(Glyph8x8('n')));
}

}  // namespace
}  // namespace hystrem

// The console glyph tables built from the PSF fonts, and the CP437 conversions.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "platform/font/console_font.h"

namespace hystrem {
namespace {

template <std::size_t N>
std::vector<std::uint8_t> Rows(std::span<const std::uint8_t, N> glyph) {
  return {glyph.begin(), glyph.end()};
}

template <std::size_t N>
bool IsEmpty(std::span<const std::uint8_t, N> glyph) {
  return std::all_of(glyph.begin(), glyph.end(), [](std::uint8_t row) { return row == 0; });
}

TEST(ConsoleFont, PrintableAsciiHasDistinctNonEmptyGlyphsInBothSizes) {
  // Distinct glyphs catch a table read at the wrong offset or a code mapped to the wrong
  // character, which equal-looking spot checks would miss.
  std::set<std::vector<std::uint8_t>> seen16, seen8;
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
  std::set<std::vector<std::uint8_t>> seen;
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

TEST(Cp437, ToUnicode) {
  EXPECT_EQ(Cp437ToUnicode(0x0A), U'\n');
  EXPECT_EQ(Cp437ToUnicode(' '), U' ');
  EXPECT_EQ(Cp437ToUnicode('A'), U'A');
  EXPECT_EQ(Cp437ToUnicode('~'), U'~');
  EXPECT_EQ(Cp437ToUnicode(0x7F), U'\u2302');  // house
  EXPECT_EQ(Cp437ToUnicode(0x80), U'\u00C7');  // Ç
  EXPECT_EQ(Cp437ToUnicode(0x87), U'\u00E7');  // ç
  EXPECT_EQ(Cp437ToUnicode(0x9F), U'\u0192');  // ƒ
  EXPECT_EQ(Cp437ToUnicode(0xA0), U'\u00E1');  // á
  EXPECT_EQ(Cp437ToUnicode(0xB0), U'\u2591');  // light shade
  EXPECT_EQ(Cp437ToUnicode(0xC4), U'\u2500');  // horizontal line
  EXPECT_EQ(Cp437ToUnicode(0xDF), U'\u2580');  // upper half block
  EXPECT_EQ(Cp437ToUnicode(0xE1), U'\u00DF');  // ß
  EXPECT_EQ(Cp437ToUnicode(0xEF), U'\u2229');  // intersection
  EXPECT_EQ(Cp437ToUnicode(0xF1), U'\u00B1');  // ±
  EXPECT_EQ(Cp437ToUnicode(0xF8), U'\u00B0');  // degree
  EXPECT_EQ(Cp437ToUnicode(0xFD), U'\u00B2');  // superscript two
  EXPECT_EQ(Cp437ToUnicode(0xFF), U'\u00A0');  // no-break space

  // One character per code: a shifted or repeated row of the table would show here.
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code)
    EXPECT_TRUE(seen.insert(Cp437ToUnicode(static_cast<unsigned char>(code))).second) << code;
}

TEST(Cp437, ToUtf8) {
  EXPECT_EQ(Cp437ToUtf8(""), "");
  EXPECT_EQ(Cp437ToUtf8("\xF1"), "\xC2\xB1");                               // ±
  EXPECT_EQ(Cp437ToUtf8("Hcr=35.2\xF1.7"), "Hcr=35.2\xC2\xB1.7");
  EXPECT_EQ(Cp437ToUtf8("S\x82rie \x87"), "S\xC3\xA9rie \xC3\xA7");         // é, ç
  EXPECT_EQ(Cp437ToUtf8("\xB3\xDB"), "\xE2\x94\x82\xE2\x96\x88");           // │█
  EXPECT_EQ(Cp437ToUtf8(std::string_view("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace hystrem

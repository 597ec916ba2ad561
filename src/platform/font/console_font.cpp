// The console's glyph lookup and the CP437 conversions. The glyph tables themselves are
// generated at build time from the PSF fonts (see font_tables_tool.cpp).

#include "platform/font/console_font.h"

#include "platform/font/cp437_table.h"

namespace hystrem {

namespace console_font_data {
extern const std::uint8_t kGlyphs8x16[256][16];
extern const std::uint8_t kGlyphs8x8[256][8];
}  // namespace console_font_data

std::span<const std::uint8_t, 16> Glyph8x16(unsigned char cp437) {
  return std::span<const std::uint8_t, 16>(console_font_data::kGlyphs8x16[cp437], 16);
}

std::span<const std::uint8_t, 8> Glyph8x8(unsigned char cp437) {
  return std::span<const std::uint8_t, 8>(console_font_data::kGlyphs8x8[cp437], 8);
}

char32_t Cp437ToUnicode(unsigned char cp437) { return cp437::kToUnicode[cp437]; }

std::string Cp437ToUtf8(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (const char byte : text) {
    const auto u = static_cast<std::uint32_t>(Cp437ToUnicode(static_cast<unsigned char>(byte)));
    // The table holds nothing above U+FFFF, so three bytes are the most a code needs.
    if (u < 0x80) {
      utf8 += static_cast<char>(u);
    } else if (u < 0x800) {
      utf8 += static_cast<char>(0xC0 | (u >> 6));
      utf8 += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      utf8 += static_cast<char>(0xE0 | (u >> 12));
      utf8 += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return utf8;
}

}  // namespace hystrem

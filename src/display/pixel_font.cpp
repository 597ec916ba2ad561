// The 3 x 5-pixel font of the selection screen. Each glyph is 15 bits, written as five
// octal digits: the first digit is the top pixel row, and in each digit 4 is the left,
// 2 the middle and 1 the right pixel. "A" = 25755:
//
//   2 .#.
//   5 #.#
//   7 ###
//   5 #.#
//   5 #.#

#include "display/pixel_font.h"

#include <array>

namespace hystrem {

namespace {

// Codes 0 to 127. Codes 0 to 31 draw nothing; lower case draws as upper case.
constexpr std::array<std::uint16_t, 128> kGlyphs = {
    // 0-31: control codes
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    //  +0      +1      +2      +3      +4      +5      +6      +7
    000000, 022202, 055000, 057575, 024712, 041241, 022457, 022000,  //  32-39   !"#$%&'
    012221, 042224, 052725, 002720, 000012, 000700, 000020, 001224,  //  40-47  ()*+,-./
    025552, 026227, 061247, 061216, 012471, 074617, 034757, 071222,  //  48-55  01234567
    075757, 075716, 002020, 002024, 012421, 007070, 042124, 071202,  //  56-63  89:;<=>?
    025774, 025755, 065656, 034443, 065556, 074647, 074644, 034553,  //  64-71  @ABCDEFG
    055755, 072227, 011552, 045655, 044447, 057555, 015754, 075557,  //  72-79  HIJKLMNO
    075744, 075572, 065655, 034216, 072222, 055557, 055552, 055575,  //  80-87  PQRSTUVW
    055255, 055222, 071247, 032223, 004221, 062226, 025000, 000007,  //  88-95  XYZ[\]^_
    021000, 025755, 065656, 034443, 065556, 074647, 074644, 034553,  //  96-103 `abcdefg
    055755, 072227, 011552, 045655, 044447, 057555, 015754, 075557,  // 104-111 hijklmno
    075744, 075572, 065655, 034216, 072222, 055557, 055552, 055575,  // 112-119 pqrstuvw
    055255, 055222, 071247, 012621, 022222, 042324, 070000, 000000,  // 120-127 xyz{|}~
};

// Sample names from the measurement file may hold code page 437 letters above 127. An
// accented letter draws as its base letter, so "Sér" still reads as SER; any other code
// (æ, ß, Greek, signs, box drawing) draws as a filled box, so that no character of a name
// vanishes unseen. The no-break space (255) is a blank.
constexpr std::uint16_t kBox = 077777;

struct BaseLetter {
  unsigned char code;
  char base;
};
constexpr BaseLetter kBaseLetters[] = {
    {0x80, 'C'}, {0x81, 'U'}, {0x82, 'E'}, {0x83, 'A'},  // Ç ü é â
    {0x84, 'A'}, {0x85, 'A'}, {0x86, 'A'}, {0x87, 'C'},  // ä à å ç
    {0x88, 'E'}, {0x89, 'E'}, {0x8A, 'E'}, {0x8B, 'I'},  // ê ë è ï
    {0x8C, 'I'}, {0x8D, 'I'}, {0x8E, 'A'}, {0x8F, 'A'},  // î ì Ä Å
    {0x90, 'E'}, {0x93, 'O'}, {0x94, 'O'}, {0x95, 'O'},  // É ô ö ò
    {0x96, 'U'}, {0x97, 'U'}, {0x98, 'Y'}, {0x99, 'O'},  // û ù ÿ Ö
    {0x9A, 'U'}, {0xA0, 'A'}, {0xA1, 'I'}, {0xA2, 'O'},  // Ü á í ó
    {0xA3, 'U'}, {0xA4, 'N'}, {0xA5, 'N'},               // ú ñ Ñ
    {0xA6, 'A'}, {0xA7, 'O'},  // ª º: the ordinal indicators are letters ("nº 3")
    {0xFF, ' '},               // the no-break space
};

constexpr std::array<std::uint16_t, 128> kGlyphsAbove127 = [] {
  std::array<std::uint16_t, 128> glyphs{};
  glyphs.fill(kBox);
  for (const BaseLetter letter : kBaseLetters)
    glyphs[letter.code - 128] = kGlyphs[static_cast<unsigned char>(letter.base)];
  return glyphs;
}();

constexpr int kCellWidthPx = 4;
constexpr int kCellHeightPx = 6;

}  // namespace

std::uint16_t PixelGlyph(unsigned char code) {
  return code < 128 ? kGlyphs[code] : kGlyphsAbove127[code - 128];
}

void DrawPixelText(Console& console, PixelFontPosition& position, std::string_view text,
                   int colour) {
  int xPx = (position.fontColumn - 1) * kCellWidthPx;
  int yPx = (position.fontRow - 1) * kCellHeightPx;
  for (const char character : text) {
    unsigned glyph = PixelGlyph(static_cast<unsigned char>(character));
    // The edge tests come before each character: a cell starting at the last column is
    // still drawn and the next character wraps back to the starting column.
    if (xPx >= position.rightEdgePx) {
      xPx = (position.fontColumn - 1) * kCellWidthPx;
      ++position.fontRow;
      yPx = (position.fontRow - 1) * kCellHeightPx;
    }
    if (yPx >= position.bottomEdgePx) {
      position.fontRow = 1;
      yPx = 0;
    }
    // Bits from the most significant down: row by row, left to right. Clear bits leave
    // the screen as it is.
    for (int i = 0; i < 5; ++i) {
      for (int j = 0; j < 3; ++j) {
        if (glyph & 040000u) console.SetPixel(xPx + j, yPx + i, colour);
        glyph <<= 1;
      }
    }
    xPx += kCellWidthPx;
  }
  ++position.fontRow;
}

}  // namespace hystrem

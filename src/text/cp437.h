#pragma once
// The code page 437 character set: the program's one text encoding (names, notes and
// screen texts are CP437 bytes; 0xF1 is the plus-minus sign). Every conversion to and from
// Unicode, UTF-8 and Latin-1 lives here, with the one UTF-8 decoder.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace hystrem::cp437 {

// Unicode of each CP437 byte. 0x00-0x1F stand for themselves (they are control codes in
// text); 0x20-0x7E are ASCII; 0x7F and 0x80-0xFF are the standard CP437 graphic
// characters (0xF1 is the plus-minus sign, 0xFF the no-break space).
inline constexpr std::array<char32_t, 256> kToUnicode = [] {
  std::array<char32_t, 256> table{};
  for (int code = 0; code < 0x7F; ++code) table[code] = static_cast<char32_t>(code);
  constexpr char32_t kHigh[129] = {
      0x2302,  // 0x7F
      // 0x80
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
      0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
      // 0x90
      0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
      0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
      // 0xA0
      0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
      0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
      // 0xB0
      0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
      0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
      // 0xC0
      0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
      0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
      // 0xD0
      0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
      // 0xE0
      0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
      // 0xF0
      0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
      0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
  };
  for (int code = 0x7F; code < 256; ++code) table[code] = kHigh[code - 0x7F];
  return table;
}();

// The pictures the display hardware shows for the control codes 0x01-0x1F. They are used
// only to find a glyph for such a byte; as text the bytes keep their control meaning.
inline constexpr std::array<char32_t, 32> kControlPictures = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

}  // namespace hystrem::cp437

namespace hystrem {

// CP437 to Unicode, for finding glyphs and for printing text as UTF-8.
char32_t Cp437ToUnicode(unsigned char cp437);
std::string Cp437ToUtf8(std::string_view cp437);

// The CP437 code of a Unicode character; none when the code page has no such character.
// Codes below 0x7F stand for themselves (control codes included).
std::optional<unsigned char> UnicodeToCp437(char32_t unicode);

// Text from outside into CP437. A character the code page lacks becomes '?' and sets
// *replaced. In UTF-8 text a byte that does not start a valid sequence is taken as Latin-1.
std::string Latin1ToCp437(std::string_view latin1, bool* replaced = nullptr);
std::string Utf8ToCp437(std::string_view utf8, bool* replaced = nullptr);

// UTF-8 text into CP437 for a name or a note: a letter the code page lacks becomes the
// nearest one it has (the letter without its accent: "S\u00e3o" gives "Sao"), anything else
// '?', and either sets *approximated.
std::string Utf8ToCp437Nearest(std::string_view utf8, bool* approximated = nullptr);

// The encodings an input text file may come in, told by its byte-order mark or, without
// one, by whether its bytes are valid UTF-8.
enum class TextEncoding { Utf8, Utf8WithMark, Utf16Le, Utf16Be, Latin1 };

// A text file's bytes as UTF-8, the byte-order mark dropped; `*found` says what they were.
// UTF-16 that ends in half a character or an unpaired surrogate gives U+FFFD there.
std::string TextFileToUtf8(std::string_view bytes, TextEncoding* found = nullptr);

// "UTF-16 (little-endian, with byte-order mark)", for messages.
const char* EncodingName(TextEncoding encoding);

// `text` with every byte that begins no valid UTF-8 sequence (text in another encoding)
// replaced by U+FFFD, so that a reader of UTF-8 takes it.
std::string ValidUtf8(std::string_view text);

// Decodes the UTF-8 sequence at `at` and moves `at` past it. An invalid or cut-short
// sequence gives none and moves `at` by one byte, so damaged text cannot stall a reader.
// Callers keep at < text.size().
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& at);

}  // namespace hystrem

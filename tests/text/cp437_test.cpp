// The CP437 code page: to and from Unicode, UTF-8 and Latin-1, and the UTF-8 decoder.

#include "text/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace hystrem {
namespace {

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

TEST(Cp437, FromUnicodeReversesToUnicode) {
  for (int code = 0; code < 256; ++code) {
    const auto byte = static_cast<unsigned char>(code);
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(byte)), byte) << code;
  }
  EXPECT_FALSE(UnicodeToCp437(U'\u20AC').has_value());  // the euro sign
  EXPECT_FALSE(UnicodeToCp437(0x7F).has_value());       // DEL: 0x7F is the house sign
}

TEST(Cp437, DecodesUtf8AndStepsOverDamage) {
  struct Case {
    const char* name;
    std::string_view text;
    std::optional<char32_t> code;
    std::size_t next;
  };
  const Case cases[] = {
      {"ASCII", "A", U'A', 1},
      {"two bytes", "\xC2\xB1", U'\u00B1', 2},
      {"three bytes", "\xE2\x82\xAC", U'\u20AC', 3},
      {"four bytes", "\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"stray continuation", "\x80" "A", std::nullopt, 1},
      {"cut short by the end", "\xE2\x82", std::nullopt, 1},
      {"cut short by a letter", "\xC3" "A", std::nullopt, 1},
      {"no such lead byte", "\xFF", std::nullopt, 1},
  };
  for (const Case& c : cases) {
    std::size_t at = 0;
    EXPECT_EQ(DecodeUtf8(c.text, at), c.code) << c.name;
    EXPECT_EQ(at, c.next) << c.name;
  }
}

TEST(Cp437, ValidUtf8KeepsGoodSequencesAndReplacesTheRest) {
  EXPECT_EQ(ValidUtf8("S\xC3\xA9rie \xC2\xB1"), "S\xC3\xA9rie \xC2\xB1");
  EXPECT_EQ(ValidUtf8("caf\xE9.VSM"), "caf\xEF\xBF\xBD.VSM");        // Latin-1
  EXPECT_EQ(ValidUtf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong: two bytes
  EXPECT_EQ(ValidUtf8(""), "");
}

TEST(Cp437, FromLatin1AndUtf8) {
  bool replaced = false;
  EXPECT_EQ(Latin1ToCp437("Am\xB2 \xE9", &replaced), "Am\xFD \x82");
  EXPECT_FALSE(replaced);
  EXPECT_EQ(Utf8ToCp437("\xC3\xA9t\xC3\xA9 \xC2\xB1", &replaced), "\x82t\x82 \xF1");
  EXPECT_FALSE(replaced);
  EXPECT_EQ(Utf8ToCp437("\xE2\x82\xAC", &replaced), "?");  // the euro sign
  EXPECT_TRUE(replaced);
  EXPECT_EQ(Utf8ToCp437("caf\xE9"), "caf\x82");  // not UTF-8: read as Latin-1
}

TEST(Cp437, NearestLettersForWhatTheCodePageLacks) {
  struct Case {
    const char* utf8;
    const char* cp437;
    bool approximated;
  };
  const Case cases[] = {
      {"\xC3\x87\xC3\xA9-1", "\x80\x82-1", false},          // Çé: both in the code page
      {"S\xC3\xA3o Jo\xC3\xA3o", "Sao Joao", true},           // ã is not
      {"\xC3\x95\xC3\x98\xC5\x81\xC5\xBE", "OOLz", true},  // Õ Ø Ł ž
      {"a\xE2\x80\x93" "b\xE2\x80\x99", "a-b'", true},     // en dash, right quote
      {"\xE2\x82\xAC" "5", "?5", true},                     // the euro sign has no letter
      {"caf\xE9", "caf\x82", false},                          // not UTF-8: Latin-1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    bool approximated = false;
    EXPECT_EQ(Utf8ToCp437Nearest(c.utf8, &approximated), c.cp437);
    EXPECT_EQ(approximated, c.approximated);
  }
}

TEST(Cp437, TextFilesInEveryEncodingBecomeOneUtf8Text) {
  using namespace std::string_literals;
  struct Case {
    const char* why;
    std::string bytes;
    TextEncoding encoding;
  };
  // "é1\r\n" in each encoding.
  const Case cases[] = {
      {"UTF-8", "\xC3\xA9" "1\r\n", TextEncoding::Utf8},
      {"UTF-8 with its mark", "\xEF\xBB\xBF\xC3\xA9" "1\r\n", TextEncoding::Utf8WithMark},
      {"UTF-16 LE", "\xFF\xFE\xE9\x00" "1\x00\r\x00\n\x00"s, TextEncoding::Utf16Le},
      {"UTF-16 BE", "\xFE\xFF\x00\xE9\x00" "1\x00\r\x00\n"s, TextEncoding::Utf16Be},
      {"Latin-1", "\xE9" "1\r\n", TextEncoding::Latin1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TextEncoding found{};
    EXPECT_EQ(TextFileToUtf8(c.bytes, &found), "\xC3\xA9" "1\r\n");
    EXPECT_EQ(found, c.encoding);
  }
  // A surrogate pair, an unpaired surrogate and half a character at the end.
  EXPECT_EQ(TextFileToUtf8("\xFF\xFE\x3D\xD8\x00\xDE" "a\x00"s), "\xF0\x9F\x98\x80" "a");
  EXPECT_EQ(TextFileToUtf8("\xFF\xFE\x3D\xD8" "a\x00" "b"s), "\xEF\xBF\xBD" "a\xEF\xBF\xBD");
  EXPECT_EQ(TextFileToUtf8(""), "");
}

}  // namespace
}  // namespace hystrem

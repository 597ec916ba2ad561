// The item reader on small byte fixtures: each case runs a short script of reads over the
// bytes and compares what came out, in order, with the line the reader ends on.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/item_reader.h"
#include "platform/error.h"
#include "support/byte_files.h"
#include "support/expect_error.h"
#include "support/reader_script.h"

namespace hystrem {
namespace {

using namespace std::string_literals;
using namespace testing;

struct ReadCase {
  const char* what;
  std::string bytes;
  const char* script;
  std::string expected;
};

TEST(ItemReader, ReadsItemsNumbersAndLines) {
  const std::vector<ReadCase> cases = {
      // Text items.
      {"bare items lose blanks around them, keep blanks inside", "  ab c ,d\r\n", "IIE",
       "[ab c][d]T@2"},
      {"tabs at the start go, tabs at the end stay", "\t x y \t ,z", "II", "[x y \t][z]@1"},
      {"empty items at commas and line ends", ",,\r\n\r\n", "IIIIE", "[][][][]T@3"},
      {"quoted item keeps commas, blanks and line ends", "\"a, b\r\nc \"  ,d\r\n", "II",
       "[a, b\r\nc ][d]@3"},
      {"quoted item followed by a line end", "\"x\" \r\nnext", "ILI", "[x]T[next]@2"},
      {"byte after the closing quote begins the next item", "\"ab\"cd,e", "ILII",
       "[ab]F[cd][e]@1"},
      {"quoted item without closing quote runs to the end", "\"abc\r\ndef", "IE",
       "[abc\r\ndef]T@2"},
      {"quote inside a bare item is an ordinary byte", "a\"b\",c", "II", "[a\"b\"][c]@1"},
      // Line ends.
      {"lone CR ends a line", "a\rb\rc", "III", "[a][b][c]@3"},
      {"CR LF is one line end", "a\r\n\r\nb", "III", "[a][][b]@3"},
      {"a lone LF ends a line, as in Unix files", "a\nb,c\n\nd", "IIIII", "[a][b][c][][d]@4"},
      {"LF CR is two line ends", "a\n\rb", "III", "[a][][b]@3"},
      {"CR LF, CR and LF mixed", "a\r\nb\rc\nd", "IIII", "[a][b][c][d]@4"},
      {"a number ends at a LF", "1\n2", "NLN", "1 T2 @2"},
      {"a quoted item keeps a LF and counts its line", "\"a\nb\",c\r\nd", "III",
       "[a\nb][c][d]@3"},
      // Ctrl-Z and NUL.
      {"Ctrl-Z ends the readable content", "a,b\x1A" "c,d\r\n", "IIEE", "[a][b]TT@1"},
      {"NUL bytes are dropped everywhere", "a\0b,\0\"c\0d\"\r\0\n1\0.5"s, "IIN",
       "[ab][cd]1.5 @2"},
      {"NUL bytes alone at the end leave nothing to read", "a\r\n\0\0"s, "IE", "[a]T@2"},
      // SkipLine.
      {"rest of the line with its blanks, up to a LF", "x, b \nc \r\ny", "ISII",
       "[x]{ b }[c][y]@3"},
      {"at a line end the rest is empty", "\r\nx", "SI", "{}[x]@2"},
      {"the last line without a line end", "x,yz", "ISE", "[x]{yz}T@1"},
      {"long rests of lines, their ends around 512 bytes in",
       "x," + std::string(511, 'a') + "\r\n" + std::string(512, 'b') + "\r\n" +
           std::string(513, 'c') + "\nd",
       "ISSSI",
       "[x]{" + std::string(511, 'a') + "}{" + std::string(512, 'b') + "}{" +
           std::string(513, 'c') + "}[d]@4"},
      // Numbers.
      {"E and D exponents in either case", "1.5E-3,1.5e-3,1.5D-3,1.5d-3", "NNNN",
       "0.00150000001 0.00150000001 0.00150000001 0.00150000001 @1"},
      {"signs, points and exponent signs", "+.5,-2.,7,-.25E+1,1d2,2.E1", "NNNNNN",
       "0.5 -2 7 -2.5 100 20 @1"},
      {"numbers separated by blanks alone or with a comma", " 1  2 ,3\r\n4", "NLNNLN",
       "1 F2 3 T4 @2"},
      {"blanks then a line end end the number's line", "5  \r\nx", "NLI", "5 T[x]@2"},
      {"a number ends at a blank, the next item is a text", "7 ab,c", "NLII",
       "7 F[ab][c]@1"},
      {"nearest single, ties to even", "0.1,16777217,16777219,3.4028235E38", "NNNN",
       "0.100000001 16777216 16777220 3.40282347e+38 @1"},
      {"tiny values and minus zero read as 0", "1e-60,-1e-60,-0,0.0D0", "NNNN",
       "0 0 0 0 @1"},
      {"long mantissas and exponents", "0.000000000000000000000000000000000012345e30,"
       "1e-999999999999", "NN", "1.2345e-05 0 @1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ItemReader reader(WriteNumberedTempFile(c.bytes, ".txt"));
    EXPECT_EQ(RunScript(reader, c.script), c.expected);
  }
}

struct ErrorCase {
  const char* what;
  std::string bytes;
  const char* script;  // the last read fails
  long line;
  std::string message;
};

TEST(ItemReader, ReportsErrorsWithLineAndItem) {
  const std::string pastEnd = "Input past end of file";
  const std::vector<ErrorCase> cases = {
      {"item in an empty file", "", "I", 1, pastEnd},
      {"number in an empty file", "", "N", 1, pastEnd},
      {"line in an empty file", "", "S", 1, pastEnd},
      {"only blanks left after the last line end", "a\r\n   ", "IEI", 2, pastEnd},
      {"blanks before the end of a number", "1,  ", "NN", 1, pastEnd},
      {"line at a Ctrl-Z", "a\r\nb\r\n\x1A" "c\r\n", "IIS", 3, pastEnd},
      {"not a number", "x\r\n12abc,3", "IN", 2, "Not a number: \"12abc\""},
      {"empty numeric item", ",1", "N", 1, "Not a number: \"\""},
      {"number at a line end", "\r\n", "N", 1, "Not a number: \"\""},
      {"lone sign", "-", "N", 1, "Not a number: \"-\""},
      {"two points", "1.2.3", "N", 1, "Not a number: \"1.2.3\""},
      {"point without digits", ".E5", "N", 1, "Not a number: \".E5\""},
      {"exponent without digits", "1E", "N", 1, "Not a number: \"1E\""},
      {"exponent sign without digits", "1E+", "N", 1, "Not a number: \"1E+\""},
      {"NaN text", "NaN", "N", 1, "Not a number: \"NaN\""},
      {"inf text", "-inf", "N", 1, "Not a number: \"-inf\""},
      {"hexadecimal", "0x10", "N", 1, "Not a number: \"0x10\""},
      {"quoted number", "\"5\"", "N", 1, "Not a number: \"\"5\"\""},
      {"tab before a number", "\t1", "N", 1, "Not a number: \"\\x091\""},
      {"CP437 bytes shown as they are", "1\xB5", "N", 1, "Not a number: \"1\xB5\""},
      {"line of a number after a quoted item over two lines", "\"a\r\nb\",x", "IN", 2,
       "Not a number: \"x\""},
      {"too large for single precision", "1,1E39", "NN", 1, "Overflow"},
      {"just above the largest single", "3.4028236E38", "N", 1, "Overflow"},
      {"negative overflow with a D exponent", "\r\n-3.5D38", "SN", 2, "Overflow"},
      {"huge exponent", "1e999999999999", "N", 1, "Overflow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = WriteNumberedTempFile(c.bytes, ".txt");
    ItemReader reader(path);
    EXPECT_TRUE(ThrowsError([&] { RunScript(reader, c.script); }, c.message, path, c.line));
  }
}

TEST(ItemReader, CutsLongItemsInMessages) {
  ItemReader reader(WriteNumberedTempFile(std::string(500, 'x'), ".txt"));
  EXPECT_TRUE(ThrowsError([&] { reader.ReadNumber(); },
                          "Not a number: \"" + std::string(60, 'x') + "...\""));
}

TEST(ItemReader, StartsAtAByteOffsetWithItsOwnLineCount) {
  const std::string path = WriteNumberedTempFile("a,b\r\nc\rd,1.5\ne\r\n\"f\r\ng\"", ".txt");
  struct Case {
    long long offset;
    long firstLine;
    const char* script;
    std::string expected;
  };
  const Case cases[] = {
      {0, 1, "IIIIN", "[a][b][c][d]1.5 @4"},
      {5, 1, "IIN", "[c][d]1.5 @3"},
      {7, 2, "INIIE", "[d]1.5 [e][f\r\ng]T@5"},
      {16, 10, "IE", "[f\r\ng]T@11"},
      {22, 1, "E", "T@1"},  // the end
      {99, 1, "E", "T@1"},  // past the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    ItemReader reader(path, c.offset, c.firstLine);
    EXPECT_EQ(reader.offset(), c.offset);
    EXPECT_EQ(RunScript(reader, c.script), c.expected);
  }
  // Errors name the line as counted from there.
  ItemReader reader(path, 7, 40);
  reader.ReadItem();
  reader.ReadNumber();
  EXPECT_TRUE(ThrowsError([&] { reader.ReadNumber(); }, "Not a number: \"e\"", ::testing::_, 41));
}

TEST(ItemReader, MissingFileIsNotFound) {
  const auto path = (std::filesystem::path(::testing::TempDir()) / "no_such_file.vsm").string();
  EXPECT_TRUE(ThrowsError([&] { ItemReader reader(path); }, "File not found", path));
}

}  // namespace
}  // namespace hystrem

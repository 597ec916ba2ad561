// The line scanner's fast paths against the item reader: a line the scanner takes must be
// read exactly as the reader reads it (kind, numbers to the bit, bytes, line count), and
// the lines that matter for speed must be taken, not left to the reader.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "files/item_reader.h"
#include "files/line_scanner.h"
#include "files/measurement_number.h"
#include "support/byte_files.h"
#include "support/line_reference.h"

namespace hystrem {
namespace {

using namespace std::string_literals;
using namespace testing;
using Kind = BlockLine::Kind;

std::string KindName(Kind kind) {
  switch (kind) {
    case Kind::Reader:
      return "Reader";
    case Kind::Passed:
      return "Passed";
    case Kind::Remanence:
      return "Remanence";
    case Kind::Hysteresis:
      return "Hysteresis";
  }
  return "?";
}

// The scanner's reading of the file's first line, checked against the reader's; the kind.
Kind ScanAndCompare(const std::string& path) {
  ItemReader fast(path);
  const std::string_view lines = fast.WholeLinesAhead();
  const BlockLine line = ScanBlockLine(lines);
  if (line.kind == Kind::Reader) return line.kind;
  ItemReader slow(path);
  const ReferenceLine reference = ReadBlockLineByItems(slow);
  EXPECT_EQ(KindName(reference.kind), KindName(line.kind));
  EXPECT_EQ(reference.endOffset, static_cast<long long>(line.bytes));
  EXPECT_EQ(reference.endLine, 2);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(line.values[i]),
              std::bit_cast<std::uint32_t>(reference.values[i]))
        << "number " << i << ": " << line.values[i] << " against " << reference.values[i];
  }
  return line.kind;
}

TEST(LineScanner, TakesPlainBlockLinesAsTheReaderReadsThem) {
  struct Case {
    std::string line;
    Kind kind;
  };
  const std::vector<Case> cases = {
      // Points in the forms the files use, and the rest of the line after a fourth number.
      {"REM,4.99,.11,.2232,.074\r\n", Kind::Remanence},
      {"HIS,0.1658548,0.1,-72.68252,1.565\r\n", Kind::Hysteresis},
      {"HIS,-0,-.5,5.,-12345678\r\n", Kind::Hysteresis},
      {"HIS,16777216,1677721.6,0.0000001,99999999\n", Kind::Hysteresis},
      {"REM,1,2,3,0." + std::string(50, '9') + "\r\n", Kind::Remanence},
      {"REM,1,2,3," + std::string(50, '9') + "\r\n", Kind::Reader},
      {"his,-751.2,1,-513.8,.99\n", Kind::Hysteresis},
      {"Rem,1,2,3,4\r", Kind::Remanence},
      {"REM,1D-3,2d+2,+.5,-0.0\r\n", Kind::Remanence},
      {"HIS,1E5,1e-5,1.E0,.5e+10\r\n", Kind::Hysteresis},
      {"REM,1,2,3,4,extra,\"quoted, item\" \r\n", Kind::Remanence},
      {"REM,1,2,3,4,\r\n", Kind::Remanence},
      // The quoted keys of a file the program wrote back.
      {"\"REM\",4.99,.11,.2232,.074\r\n", Kind::Remanence},
      {"\"his\",-751.2,1,-513.8,.99\n", Kind::Hysteresis},
      // Numbers beyond the one-pass forms, through the full conversion.
      {"REM,0.1234567890123,16777217,16777219,3.4028235E38\r\n", Kind::Remanence},
      {"REM,1e-60,-1e-60,1e-11,123456789012e-3\r\n", Kind::Remanence},
      {"REM,1e0005,0000000000001,.00000000001,7E-0001\r\n", Kind::Remanence},
      // Lines of other kinds passed over.
      {"PAR,\"K0\",1E-07,1E-09,\"KSAT\"\r\n", Kind::Passed},
      {"Partial AF run,not a parameter line\r\n", Kind::Passed},
      {"\r\n", Kind::Passed},
      {"\n", Kind::Passed},
      {"\r", Kind::Passed},
      {"XYZ\r\n", Kind::Passed},
      {"\"PAR\",\"K0\",1.15E-06,4.5E-07,\"KSAT\"\r\n", Kind::Passed},
      {"\"X\"y,\"z\r\n", Kind::Passed},
      {"\"RE\"\r\n", Kind::Passed},
      // Left to the reader: blanks, tabs and quotes where they count, other keys and forms,
      // and every number the reader refuses.
      {"REM,1 ,2,3,4\r\n", Kind::Reader},
      {"REM, 1,2,3,4\r\n", Kind::Reader},
      {"REM,1,2,3,4 \r\n", Kind::Reader},
      {"REM,1,2,3,4\t\r\n", Kind::Reader},
      {"REM ,1,2,3,4\r\n", Kind::Reader},
      {"\tREM,1,2,3,4\r\n", Kind::Reader},
      {" REM,1,2,3,4\r\n", Kind::Reader},
      {"\"REM\" ,1,2,3,4\r\n", Kind::Reader},
      {"\"RE\r\nM\",1,2,3,4\r\n", Kind::Reader},
      {"\"\",REM,1,2,3,4\r\n", Kind::Reader},
      {"\"AMO\",\"S1\",1,\"n\"\r\n", Kind::Reader},
      {"\"Qualidade\",1,2\r\n", Kind::Reader},
      {"\"REMARK\",1,2,3,4\r\n", Kind::Reader},
      {",REM,1,2,3,4\r\n", Kind::Reader},
      {"Remark,20,.5,5.2,.02\r\n", Kind::Reader},
      {"REM,1,2,3\r\n", Kind::Reader},
      {"REM,1,2,3,\r\n", Kind::Reader},
      {"REM,1,2,x,4\r\n", Kind::Reader},
      {"REM,1.2.3,2,3,4\r\n", Kind::Reader},
      {"REM,1E,2,3,4\r\n", Kind::Reader},
      {"REM,1e39,2,3,4\r\n", Kind::Reader},
      {"REM,-,2,3,4\r\n", Kind::Reader},
      {"REM,.,2,3,4\r\n", Kind::Reader},
      {"REM,\"1\",2,3,4\r\n", Kind::Reader},
      {"REM,1,2,3,1." + std::string(100, '0') + "\r\n", Kind::Reader},
      {"REM,1-2,2,3,4\r\n", Kind::Reader},
      {"REM,1,2,--3,4\r\n", Kind::Reader},
      {"REM,1,2.3.,3,4\r\n", Kind::Reader},
      {"REM,1,,3,4\r\n", Kind::Reader},
      {"REM,1,2,3," + std::string(5000, '1') + "\r\n", Kind::Reader},
      {"AMO,S1,1,note\r\n", Kind::Reader},
      {"amo,S1,1,note\r\n", Kind::Reader},
      {"QUALIDADE,1,2\r\n", Kind::Reader},
      {"Quality,1,2\r\n", Kind::Reader},
      {"RE\r\n", Kind::Reader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Visible(c.line));
    const std::string path = WriteNumberedTempFile(c.line + "NEXT,1\r\n", ".vsm");
    EXPECT_EQ(KindName(ScanAndCompare(path)), KindName(c.kind));
  }
}

// The first pass's AMO lines: the scanner takes the plain ones, with the name, the bytes
// and the line the reader gives, and leaves every other to the reader.
TEST(LineScanner, TakesPlainAmoLinesAsTheFirstPassReadsThem) {
  struct Case {
    std::string line;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"AMO,S00001,.5292,amostra sintetica\r\n", true},
      {"amo,S1,1E-3,note, with a comma,\"and a quote\r\n", true},
      {"AMO,S\xB5\xE6,1,n\n", true},
      {"AMO,S1,1\r\n", true},
      {"AMO,S1,1,\r", true},
      {"AMO,S1,1,  note\r\n", true},
      {"AMO,S1,1,n\"ote\r\n", true},
      {"AMO,S1,1, \"quoted\r\nnote\"\r\n", false},
      {"AMO,S1,1,\"note\"\r\n", true},
      {"\"AMO\",\"S00001\",.5292,\"amostra sintetica\"\r\n", true},
      {"\"amo\",\"S 1, x\",1,\"n\" and more,\"\r\n", true},
      {"\"AMO\",S1,1\r\n", true},
      {"\"AMO\",\"S1\"x,1,n\r\n", false},
      {"\"AMO\",\"\",1,n\r\n", false},
      {"\"AMO\",\"S1\",1,\"quoted\r\nnote\"\r\n", false},
      {"\"AMO\",\"S\r\n1\",1,n\r\n", false},
      {"\"AMO\" ,S1,1\r\n", false},
      {"\"AMOS\",\"S1\",1\r\n", false},
      {"AMO,S 1,1,n\r\n", false},
      {"AMO,S1 ,1,n\r\n", false},
      {"AMO, S1,1,n\r\n", false},
      {"AMO,\"S1\",1,n\r\n", true},
      {"AMO,S\t1,1,n\r\n", false},
      {"AMO,,1,n\r\n", false},
      {"AMO,S1,x,n\r\n", false},
      {"AMO,S1,1 ,n\r\n", false},
      {"AMO,S1,1e39,n\r\n", false},
      {"AMO,S1\r\n", false},
      {"AMO\r\n", false},
      {"AMOS,S1,1,n\r\n", false},
      {" AMO,S1,1,n\r\n", false},
      {"REM,1,2,3,4\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Visible(c.line));
    const std::string path = WriteNumberedTempFile(c.line + "NEXT,1\r\n", ".vsm");
    ItemReader fast(path);
    const AmoLine amo = ScanAmoLine(fast.WholeLinesAhead());
    EXPECT_EQ(amo.taken, c.taken);
    if (!amo.taken) continue;
    ItemReader slow(path);
    const ReferenceAmo reference = ReadAmoLineByItems(slow);
    ASSERT_TRUE(reference.read);
    EXPECT_EQ(std::string(amo.name), reference.name);
    EXPECT_EQ(static_cast<long long>(amo.bytes), reference.endOffset);
    EXPECT_EQ(reference.endLine, 2);
  }
}

// A line not whole in the buffer (no line end yet, a CR whose LF may follow, a NUL or a
// Ctrl-Z inside) is never handed to the scanner.
TEST(LineScanner, SeesOnlyWholeLinesWithoutNulOrCtrlZ) {
  struct Case {
    std::string bytes;
    std::string whole;
  };
  const std::vector<Case> cases = {
      {"REM,1,2,3,4", ""},
      {"REM,1,2,3,4\r", ""},
      {"REM,1,2,3,4\r\n", "REM,1,2,3,4\r\n"},
      {"REM,1,2,3,4\r\nHIS,1", "REM,1,2,3,4\r\n"},
      {"A\rB\nC\r\rD", "A\rB\nC\r\r"},
      {"REM,1,2\0,3,4\r\nHIS\r\n"s, ""},
      {"REM,1\r\nHIS,2\x1A\r\n", "REM,1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Visible(c.bytes));
    ItemReader reader(WriteNumberedTempFile(c.bytes, ".vsm"));
    EXPECT_EQ(Visible(std::string(reader.WholeLinesAhead())), Visible(c.whole));
  }
}

// The first pass's skipping: it stops exactly at the lines that may be AMO lines, counts
// line ends as the reader does, wherever the 64-byte blocks of its scan fall, in every
// instruction set; and taking a number of lines takes what skipping them one by one does.
TEST(LineScanner, SkipsLinesWithoutAmoAsTheFirstPassReadsThem) {
  const std::vector<std::string> pool = {
      "REM,1,2,3,4\r\n", "HIS,-1,.5,2,.1\r\n", "PAR,\"x\"\r\n", "\r\n", "\n", "\r", "x\n\r",
      "Medidas\r", "\xB5\xE6,1\r\n", "REMARK\"q,\"\r\n", std::string(70, 'z') + "\r\n",
      "\"REM\",1,2,3,4\r\n", "\"PAR\",\"K0\",1\r\n", "\"R\"\r\n", "\"X\"y,\"z\r\n",
      std::string(63, 'y') + "\r", "\nREM\r\n"};
  const std::vector<std::string> stops = {
      "AMO,S,1,n\r\n", "amostra\r\n",         " R\r\n", "\tR\r\n",        ",AMO\r\n",
      "Abc\r\n",       "\"AMO\",\"S\",1\r\n", "\"amo\"\r\n", "\"\",AMO\r\n", "\"R\r\nx\"\r\n"};
  std::mt19937 random(18);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) text += pool[random() % pool.size()];
    const std::size_t before = text.size();
    const bool stop = round % 4 != 0;
    if (stop) text += stops[random() % stops.size()];
    text += "REM,1,2,3,4\r\n";
    SCOPED_TRACE(Visible(text));
    const std::string path = WriteNumberedTempFile(text, ".vsm");
    ItemReader fast(path);
    const std::string_view lines = fast.WholeLinesAhead();
    ItemReader slow(path);
    const LinesTaken taken = SkipLinesWithoutAmo(lines);
    EXPECT_EQ(taken.bytes, stop ? before : text.size());
    EXPECT_TRUE(SkipNonAmoLinesByItems(slow, static_cast<long long>(taken.bytes)));
    EXPECT_EQ(slow.offset(), static_cast<long long>(taken.bytes));
    EXPECT_EQ(1 + taken.lines, slow.line());
    for (const ScanWidth width : {ScanWidth::Plain, ScanWidth::Avx2, ScanWidth::Avx512}) {
      if (!ScanWidthAvailable(width)) continue;
      const LinesTaken same = SkipLinesWithoutAmo(lines, width);
      EXPECT_EQ(same.bytes, taken.bytes) << static_cast<int>(width);
      EXPECT_EQ(same.lines, taken.lines) << static_cast<int>(width);
    }
    // Taking a number of lines ends where skipping them one by one ends.
    const long wanted = static_cast<long>(random() % 50);
    const LinesTaken some = TakeLines(lines, wanted);
    ItemReader byLine(path);
    long skipped = 0;
    for (; skipped < wanted && byLine.offset() < static_cast<long long>(lines.size()); ++skipped) {
      byLine.DiscardLine();
    }
    EXPECT_EQ(some.lines, skipped);
    EXPECT_EQ(static_cast<long long>(some.bytes), byLine.offset());
    std::filesystem::remove(path);
  }
}

// The one-pass conversion gives the full conversion's single, bit for bit, for every text
// it accepts, and accepts the forms the files are written in.
TEST(MeasurementNumber, QuickConversionIsTheFullOne) {
  const auto same = [](const std::string& text) {
    float quick = 0;
    if (!QuickMeasurementDecimal(text, quick)) return false;
    float full = 0;
    EXPECT_EQ(ParseMeasurementDecimal(text, full), NumberStatus::Ok) << text;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(quick), std::bit_cast<std::uint32_t>(full)) << text;
    return true;
  };
  for (const char* text : {"0", "-0", "+0.000", "1", "-587.1", ".074", "16777216", "1677721.6",
                           "0.1", "9.999999", "3.402823", "1e10", "1E-10", "1d3", "-2.5D-1",
                           "1.", "00000001", "0.5e+3", "7e010"}) {
    EXPECT_TRUE(same(text)) << text;
  }
  for (const char* text : {"", "-", ".", "1e", "1e+", "1.2.3", "1e-11", "16777217", "1e1000",
                           "1234567890", "0.0000000001", "1,2", " 1", "1 ", "0x1", "inf"}) {
    float value = 0;
    EXPECT_FALSE(QuickMeasurementDecimal(text, value)) << text;
  }
  // Random texts in every form the grammar has, ties and near-ties among them.
  std::mt19937 random(2024);
  const auto digits = [&random](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
    return text;
  };
  int accepted = 0;
  for (int round = 0; round < 300000; ++round) {
    std::string text = random() % 3 == 0 ? "-" : "";
    text += digits(static_cast<int>(random() % 6));
    if (random() % 2 == 0) {
      text += '.';
      text += digits(static_cast<int>(random() % 7));
    }
    if (random() % 4 == 0) {
      text += "eEdD"[random() % 4];
      if (random() % 2 == 0) text += random() % 2 == 0 ? "-" : "+";
      text += digits(static_cast<int>(1 + random() % 2));
    }
    if (same(text)) ++accepted;
  }
  EXPECT_GT(accepted, 150000);
}

}  // namespace
}  // namespace hystrem

// The item reader takes runs of plain bytes in one go and falls back to byte-by-byte rules
// at line ends, blanks, NULs and Ctrl-Z. A run can be cut by the end of the read buffer
// anywhere: each case here is placed so that the buffer ends at every byte
// position inside it in turn, and must read the same wherever the cut falls.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/item_reader.h"
#include "files/measurement_file.h"
#include "files/sample_stream.h"
#include "platform/error.h"
#include "support/byte_files.h"
#include "support/reader_script.h"

namespace hystrem {
namespace {

using namespace std::string_literals;
using namespace testing;

constexpr std::size_t kBufferBytes = kInputBufferBytes;

struct SplitCase {
  const char* what;
  std::string bytes;
  const char* script;
  std::string expected;  // the lines counted after the filler line, which is line 1
};

TEST(ItemReaderBuffer, ReadsTheSameWhereverTheBufferEnds) {
  const std::vector<SplitCase> cases = {
      {"a point line", "REM,-587.1,.8,-14.75,.074\r\nHIS,1,2,3,4\r\n", "INNNNIS",
       "[REM]-587.099976 0.800000012 -14.75 0.074000001 [HIS]{1,2,3,4}@4"},
      {"bare items with a tab and blanks before, blanks inside, a LF line end",
       "AMO,\t S 1 ,.5 ,no\nte \r\nx", "IINIIE", "[AMO][S 1]0.5 [no][te]F@4"},
      {"CR LF, CR and LF line ends mixed, taken whole", "a\nb\r\nc\rd\n\ne", "SSSSSI",
       "{a}{b}{c}{d}{}[e]@7"},
      {"a quoted item over a line end, then a number after blanks",
       "\"a,\r\nb\"  ,  12  34,5\r\n", "INNN", "[a,\r\nb]12 34 5 @4"},
      {"NUL bytes inside an item, a number and a skipped line",
       "AB\0C,1\0.5,rest\0 of\0\0 line\r\nend"s, "INSI", "[ABC]1.5 {rest of line}[end]@3"},
      {"a Ctrl-Z ends the readable content", "REM,1,2\x1AHIS,4\r\n", "INNEI",
       "[REM]1 2 T!Input past end of file@2"},
      {"a lone CR ends a line; a LF after it belongs to it", "a\rb\r\n\r\nc", "SSSI",
       "{a}{b}{}[c]@5"},
      {"a number that is not one", "REM,1.2.3,4\r\n", "INN",
       "[REM]!Not a number: \"1.2.3\"4 @3"},
  };
  for (const SplitCase& c : cases) {
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      // A first line that ends `cut` bytes before the buffer's end.
      const std::size_t filler = kBufferBytes - cut - 2;
      const std::string path =
          WriteNumberedTempFile(std::string(filler, 'x') + "\r\n" + c.bytes, ".txt");
      ItemReader reader(path);
      ASSERT_EQ(reader.SkipLine().size(), filler);
      EXPECT_EQ(RunScript(reader, c.script, testing::ReadErrors::Record), c.expected)
          << c.what << ", cut after " << cut;
      std::filesystem::remove(path);
    }
  }
}

// A line longer than the buffer, with NULs on both sides of the buffer's end.
TEST(ItemReaderBuffer, SkipsAndReadsLinesLongerThanTheBuffer) {
  std::string longLine(3 * kBufferBytes, 'a');
  longLine[kBufferBytes - 1] = '\0';
  longLine[kBufferBytes] = '\0';
  const std::string path =
      WriteNumberedTempFile(longLine + "\r\n" + "b" + longLine + ",c\r\nend", ".txt");
  ItemReader reader(path);
  EXPECT_EQ(reader.SkipLine(), std::string(3 * kBufferBytes - 2, 'a'));
  EXPECT_EQ(reader.ReadItem(), "b" + std::string(3 * kBufferBytes - 2, 'a'));
  EXPECT_EQ(reader.ReadItem(), "c");
  EXPECT_EQ(reader.ReadItem(), "end");
  EXPECT_TRUE(reader.atEnd());
  EXPECT_EQ(reader.line(), 3);
  std::filesystem::remove(path);
}

// The first pass passes over most lines whole. Wherever it does, the reader must stand
// where reading the first item and then the rest of the line would have left it; wherever
// it declines, it must have taken nothing.
TEST(ItemReaderBuffer, SkippingALineWholeEndsWhereItemByItemReadingEnds) {
  const std::vector<std::string> lines = {
      "REM,1,2,3,4\r\n",  "HIS 1 2\r\n",     "Remark\r\n",      "Amostra,1,n\r\n",
      "amo,S1,1,n\r\n",   "AMO\r\n",         "AMX,1\r\n",        "AM,1\r\n",
      "RE\r\n",           "\tAMO,S1,1,n\r\n", " AMO,S1,1,n\r\n",  "\"REM\",1\r\n",
      "R\"M,1\r\n",        "RE\0M,1\r\n"s,     "REM,a\0b,c\r\n"s, "REM,1\rHIS,2\r\n",
      "REM,1\nx,2\r\n",    "REM,1,2\x1A",       "REMARK",           "xyz,\r\n\r\n",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const std::string path = WriteNumberedTempFile(line + "NEXT,1\r\n", ".txt");
    ItemReader fast(path);
    ItemReader slow(path);
    const std::string first = slow.ReadItem();
    if (!slow.lineEnded() && !slow.atEnd()) slow.SkipLine();
    if (fast.SkipLineUnlessKey("AMO")) {
      EXPECT_NE(first.substr(0, 3), "AMO");
      EXPECT_EQ(fast.line(), slow.line());
      EXPECT_EQ(fast.atEnd(), slow.atEnd());
      if (!slow.atEnd()) {
        EXPECT_EQ(fast.ReadItem(), slow.ReadItem());
      }
    } else {
      EXPECT_EQ(fast.line(), 1);
      EXPECT_EQ(fast.ReadItem(), first);
    }
    std::filesystem::remove(path);
  }
}

// The first pass, LoadSample and the stream take most lines many at a time from the buffer
// and leave the others to the reader: samples read the same wherever the buffer ends.
TEST(ItemReaderBuffer, SamplesReadTheSameWhereverTheBufferEnds) {
  const std::string samples =
      "AMO,S1,.5,first\r\nREM,4.99,.11,.2232,.074\r\nREM,-1.5E-3,1D2,0.1234567890123,7\r\n"
      "REM, 6.31 ,.11,.3981,.074\r\nPAR,\"K0\",1E-07\r\n\r\nHIS,1,2,3,4\rHIS,5,6,7,8\n"
      "QUALIDADE,x\r\nAMO,S2,1,second\r\nHIS,-751.2,1,-513.8,.99,extra\r\n";
  // The reading of the samples after a filler line: names, lines and every number.
  const auto read = [](const std::string& path) {
    std::string text;
    for (const SampleEntry& entry : BuildSampleList(path).entries) {
      const Sample loaded = LoadSample(path, entry);
      text += entry.name + "@" + std::to_string(entry.lineNumber) + " " +
              std::to_string(loaded.remanence.count + loaded.hysteresis.count) + " ";
    }
    SampleStream stream(path);
    Sample sample;
    while (stream.Next(sample)) {
      text += "\n" + sample.name + (stream.quality() ? " q" : "") + " " +
              std::to_string(stream.damagedQualityLine());
      for (const Curve* curve : {&sample.remanence, &sample.hysteresis}) {
        for (int i = 1; i <= curve->count; ++i) {
          char point[96];
          std::snprintf(point, sizeof point, " %a,%a,%a,%a", curve->field[i],
                        curve->fieldError[i], curve->moment[i], curve->momentError[i]);
          text += point;
        }
        text += " |";
      }
    }
    return text;
  };
  const std::string expected = read(WriteNumberedTempFile("x\r\n" + samples, ".vsm"));
  ASSERT_NE(expected.find("S2"), std::string::npos);
  for (std::size_t cut = 0; cut <= samples.size(); ++cut) {
    const std::size_t filler = kBufferBytes - cut - 2;
    const std::string path =
        WriteNumberedTempFile(std::string(filler, 'x') + "\r\n" + samples, ".vsm");
    EXPECT_EQ(read(path), expected) << "cut after " << cut;
    std::filesystem::remove(path);
  }
}

}  // namespace
}  // namespace hystrem

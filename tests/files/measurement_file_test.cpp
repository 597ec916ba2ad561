// The first pass and the loading of one sample, on small measurement files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "files/measurement_file.h"
#include "platform/error.h"
#include "support/byte_files.h"
#include "support/expect_error.h"

namespace hystrem {
namespace {

using namespace std::string_literals;
using namespace testing;

std::vector<long> LineNumbers(const SampleList& list) {
  std::vector<long> numbers;
  for (const auto& entry : list.entries) numbers.push_back(entry.lineNumber);
  return numbers;
}

std::vector<std::string> Names(const SampleList& list) {
  std::vector<std::string> names;
  for (const auto& entry : list.entries) names.push_back(entry.name);
  return names;
}

// The loaded points of a curve, index 1 to count.
std::vector<float> Points(const std::vector<float>& column, int count) {
  return {column.begin() + 1, column.begin() + 1 + count};
}

TEST(BuildSampleList, FilesWithoutSamplesListNothing) {
  for (const std::string& bytes : {""s, "\r\n\r\n"s, "\x1A" "AMO,S1,1,n\r\n"s,
                                  "Medidas,sem amostras\r\nREM,1,2,3,4\r\n"s}) {
    EXPECT_EQ(BuildSampleList(WriteNumberedTempFile(bytes, ".VSM")).count(), 0) << bytes;
  }
}

TEST(BuildSampleList, ListsEveryAmoLineWithItsLineNumber) {
  const auto path = WriteNumberedTempFile(CrLf({
      "Laboratorio,medidas de 2024",  // 1: before the first sample
      "",                             // 2: blank lines count as lines
      "AMO, SED1-01 , .25, topo",     // 3
      "REM,10,.5,3.4,.02",
      "",
      "amo,sed1-02,1,minusculas",          // 6: lower case
      "AMOSTRA,SED1-03,1,palavra longa",   // 7: a longer word
      "Amostra,SED1-01,2,mesmo nome",      // 8: a name seen before
      "AM,curto,1,not a keyword",
      "PAR,\"K0\",1,2",
      "\"AMO\",\"CALC\xB5RIO\",.5,\"a, b\"",  // 11: in the write-back form
  }), ".VSM");
  const SampleList list = BuildSampleList(path);
  EXPECT_EQ(LineNumbers(list), (std::vector<long>{3, 6, 7, 8, 11}));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"SED1-01", "sed1-02", "SED1-03",
                                                   "SED1-01", "CALC\xB5RIO"}));
  for (const auto& entry : list.entries) EXPECT_FALSE(entry.marked);

  // Each entry loads from its own line, also when two share a name.
  EXPECT_EQ(LoadSample(path, list.entries[0]).mass, 0.25f);
  EXPECT_EQ(LoadSample(path, list.entries[3]).mass, 2.0f);
  EXPECT_EQ(LoadSample(path, list.entries[3]).note, "mesmo nome");
  EXPECT_EQ(LoadSample(path, list.entries[4]).note, "a, b");
}

TEST(LoadSample, ReadsEachCurveInFileOrderAcrossOtherLines) {
  const auto path = WriteNumberedTempFile(CrLf({
      "AMO,S0,1,outra",
      "REM,99,1,99,1",
      "AMO,S1,0.5,nota",
      "REM,0,.5,.1,.01",
      "HIS,0,.5,0,.01",
      "PAR,\"K0\",4.51E-07,3E-09",
      "rem,10,.5,3.4,.02",
      "Comentario,REM,1,2,3,4",
      "",
      "Remark,300,1,-9.5,.03",  // a word beginning with REM is a remanence point
      "Histerese,500, .5 ,48.2, .05",
      "REM, -30 .5 -1.2 .02",  // numbers separated by blanks alone
      "AMO,S2,1,seguinte",
      "REM,7,7,7,7",
      "HIS,7,7,7,7",
  }), ".VSM");
  const SampleList list = BuildSampleList(path);
  ASSERT_EQ(list.count(), 3);
  const Sample sample = LoadSample(path, list.entries[1]);
  EXPECT_EQ(sample.name, "S1");
  EXPECT_EQ(sample.mass, 0.5f);
  EXPECT_EQ(sample.note, "nota");

  const Curve& rem = sample.remanence;
  ASSERT_EQ(rem.count, 4);
  EXPECT_EQ(Points(rem.field, 4), (std::vector<float>{0, 10, 300, -30}));
  EXPECT_EQ(Points(rem.fieldError, 4), (std::vector<float>{.5f, .5f, 1, .5f}));
  EXPECT_EQ(Points(rem.moment, 4), (std::vector<float>{.1f, 3.4f, -9.5f, -1.2f}));
  EXPECT_EQ(Points(rem.momentError, 4), (std::vector<float>{.01f, .02f, .03f, .02f}));
  EXPECT_EQ(rem.turnIndex, 4);
  EXPECT_EQ(rem.fieldMax, 300.0f);
  EXPECT_EQ(rem.momentMax, 9.5f);

  const Curve& his = sample.hysteresis;
  ASSERT_EQ(his.count, 2);
  EXPECT_EQ(Points(his.field, 2), (std::vector<float>{0, 500}));
  EXPECT_EQ(Points(his.moment, 2), (std::vector<float>{0, 48.2f}));
  EXPECT_EQ(his.turnIndex, 1);  // the field only rises
  EXPECT_EQ(his.fieldMax, 500.0f);
  EXPECT_EQ(his.momentMax, 48.2f);
  // Index 0 is the zero point, and nothing lies beyond the sample's own points.
  for (const Curve* curve : {&rem, &his}) {
    EXPECT_EQ(curve->field.size(), static_cast<std::size_t>(curve->count) + 1);
    EXPECT_EQ(curve->field[0], 0.0f);
    EXPECT_EQ(curve->moment[0], 0.0f);
  }
}

TEST(LoadSample, TurnIndexIsTheFirstFallOfTheField) {
  struct Case {
    std::vector<std::string> points;
    int turnIndex;
  };
  const std::vector<Case> cases = {
      {{}, 1},
      {{"5"}, 1},
      {{"0", "10", "20", "300"}, 1},  // rising all the way
      {{"0", "10", "300", "-2", "-300"}, 4},
      {{"0", "10", "10", "5"}, 4},  // an equal field is no fall
      {{"10", "5", "20", "1"}, 2},  // only the first fall counts
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = {"AMO,S1,1,n"};
    for (const auto& field : c.points) lines.push_back("REM," + field + ",1,2,1");
    const auto path = WriteNumberedTempFile(CrLf(lines), ".VSM");
    const Sample sample = LoadSample(path, BuildSampleList(path).entries.at(0));
    EXPECT_EQ(sample.remanence.count, static_cast<int>(c.points.size()));
    EXPECT_EQ(sample.remanence.turnIndex, c.turnIndex) << c.points.size();
  }
}

TEST(LoadSample, SampleWithoutPointsHasEmptyCurves) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"AMO line as the last line", "AMO,S0,1,n\r\nREM,1,1,1,1\r\nAMO,S1,2,n\r\n"},
      {"AMO line as the last line without a line end",
       "AMO,S0,1,n\r\nREM,1,1,1,1\r\nAMO,S1,2,n"},
      {"only other lines in the block", "AMO,S0,1,n\r\nAMO,S1,2,n\r\nnota,x\r\n\r\nAMO,S2,1,n"},
      {"a last item of the file is not read as a record",
       "AMO,S0,1,n\r\nAMO,S1,2,n\r\nHIS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = WriteNumberedTempFile(c.bytes, ".VSM");
    const Sample sample = LoadSample(path, BuildSampleList(path).entries.at(1));
    EXPECT_EQ(sample.name, "S1");
    EXPECT_EQ(sample.mass, 2.0f);
    for (const Curve* curve : {&sample.remanence, &sample.hysteresis}) {
      EXPECT_EQ(curve->count, 0);
      EXPECT_EQ(curve->turnIndex, 1);
      EXPECT_EQ(curve->fieldMax, 0.0f);
      EXPECT_EQ(curve->momentMax, 0.0f);
    }
  }
}

TEST(LoadSample, ReadsTheWriteBackForm) {
  const std::string path = HYSTREM_TEST_DATA_DIR "/reader/writeback_form.vsm";
  const SampleList list = BuildSampleList(path);
  EXPECT_EQ(LineNumbers(list), (std::vector<long>{2, 11}));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"CALC\xB5RIO 3", "S2"}));

  const Sample first = LoadSample(path, list.entries[0]);
  EXPECT_EQ(first.mass, 0.25f);
  EXPECT_EQ(first.note, "nota, com virgula");
  EXPECT_EQ(first.remanence.count, 3);
  EXPECT_EQ(first.remanence.turnIndex, 3);
  EXPECT_EQ(Points(first.remanence.moment, 3), (std::vector<float>{3.4f, 9.5f, -1.2f}));
  EXPECT_EQ(first.hysteresis.count, 3);
  EXPECT_EQ(first.hysteresis.momentMax, 48.2f);

  const Sample second = LoadSample(path, list.entries[1]);
  EXPECT_EQ(second.note, "");
  EXPECT_EQ(second.remanence.count, 0);
  EXPECT_EQ(second.hysteresis.count, 1);
}

// Lines that break the format (a trailing comma, extra items, a line without any comma)
// must neither shift the line numbers of later samples nor swallow the next line.
TEST(LoadSample, MalformedLinesKeepBothPassesInStep) {
  const auto path = WriteNumberedTempFile(CrLf({
      "Comentario sem virgula",   // 1: a single item
      "AMO,S1,1,nota,",           // 2: a trailing comma
      "REM,1,.5,2,.1,extra",      // an extra item
      "REM,2,.5,3,.1,",
      "AMO,S2,1,nota,mais,itens",  // 5
      "Linha solta",
      "HIS,4,.5,5,.1",
      "AMO,S3,3,n",  // 8: right after lines that end in a comma or hold one item
  }), ".VSM");
  const SampleList list = BuildSampleList(path);
  EXPECT_EQ(LineNumbers(list), (std::vector<long>{2, 5, 8}));
  const Sample s1 = LoadSample(path, list.entries[0]);
  EXPECT_EQ(s1.remanence.count, 2);
  EXPECT_EQ(Points(s1.remanence.field, 2), (std::vector<float>{1, 2}));
  const Sample s2 = LoadSample(path, list.entries[1]);
  EXPECT_EQ(s2.name, "S2");
  EXPECT_EQ(s2.note, "nota");
  EXPECT_EQ(s2.hysteresis.count, 1);
  EXPECT_EQ(LoadSample(path, list.entries[2]).mass, 3.0f);
}

TEST(LoadSample, HasNoLimitOnSamplesOrPoints) {
  std::string bytes;
  for (int i = 1; i <= 1200; ++i) bytes += "AMO,S" + std::to_string(i) + ",1,n\r\n";
  for (int i = 0; i < 400; ++i) bytes += "HIS," + std::to_string(i) + ",1,1,1\r\n";
  const auto path = WriteNumberedTempFile(bytes, ".VSM");
  const SampleList list = BuildSampleList(path);
  ASSERT_EQ(list.count(), 1200);
  const Sample last = LoadSample(path, list.entries.back());
  EXPECT_EQ(last.name, "S1200");
  EXPECT_EQ(last.hysteresis.count, 400);
  EXPECT_EQ(last.hysteresis.field[400], 399.0f);
}

struct ErrorCase {
  const char* what;
  std::string bytes;
  long line;
  std::string message;
};

// Each case breaks the first pass, or else the loading of the file's first sample.
TEST(MeasurementFile, ReportsBrokenFilesWithLine) {
  const std::string pastEnd = "Input past end of file";
  const std::vector<ErrorCase> cases = {
      {"blanks after the last line end", "AMO,S1,1,n\r\nREM,1,1,1,1\r\n  ", 3, pastEnd},
      {"AMO line lacking its note at the end", "AMO,S1,1", 1, pastEnd},
      {"AMO line lacking its mass", "AMO,S1\r\nREM,1,1,1,1\r\n", 2, "Not a number: \"REM\""},
      {"point lacking its last number at the end", "AMO,S1,1,n\r\nREM,1,1,1\r\n", 3, pastEnd},
      {"point lacking a number before the next line", "AMO,S1,1,n\r\nHIS,1,1,1\r\nHIS,2,1,1,1\r\n",
       3, "Not a number: \"HIS\""},
      {"number that is not one", "AMO,S1,1,n\r\n\r\nREM,1,1,3,4x\r\n", 3,
       "Not a number: \"4x\""},
      {"moment too large for single precision", "AMO,S1,1,n\r\nREM,1,1,1E39,1\r\n", 2,
       "Overflow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = WriteNumberedTempFile(c.bytes, ".VSM");
    EXPECT_TRUE(ThrowsError(
        [&] {
          const SampleList list = BuildSampleList(path);
          LoadSample(path, list.entries.at(0));
        },
        c.message, path, c.line));
  }
}

TEST(MeasurementFile, MissingFileIsNotFound) {
  const auto path = (std::filesystem::path(::testing::TempDir()) / "MISSING.VSM").string();
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_TRUE(ThrowsError(
        [&] {
          if (pass == 0) {
            BuildSampleList(path);
          } else {
            LoadSample(path, SampleEntry{1, "S1", true});
          }
        },
        "File not found", path));
  }
}

TEST(LoadSample, RefusesAFileChangedSinceTheFirstPass) {
  // Lines swapped, a line inserted above the sample (a blank line then stands where its
  // AMO line stood), and a file cut short before it.
  const std::vector<std::pair<std::vector<std::string>, long>> changes = {
      {{"AMO,S1,1,n", "AMO,S2,1,n", "REM,1,1,1,1"}, 4},
      {{"inserted, line", "AMO,S1,1,n", "REM,1,1,1,1", "", "AMO,S2,1,n"}, 4},
      {{"AMO,S1,1,n"}, 2},
  };
  for (const auto& [lines, line] : changes) {
    const auto path =
        WriteNumberedTempFile(CrLf({"AMO,S1,1,n", "REM,1,1,1,1", "", "AMO,S2,1,n"}), ".VSM");
    const SampleList list = BuildSampleList(path);
    std::ofstream(path, std::ios::binary) << CrLf(lines);
    EXPECT_TRUE(ThrowsError(
        [&] { LoadSample(path, list.entries.at(1)); },
        "The file changed since it was listed: sample \"S2\" is no longer on this line",
        ::testing::_, line));
  }
}

TEST(ExampleFile, EverySampleLoadsWithItsCurves) {
  const std::string path = HYSTREM_EXAMPLES_DIR "/SED1.VSM";
  struct Expected {
    std::string name;
    float mass;
    int remCount, remTurn, hisCount, hisTurn;
  };
  const std::vector<Expected> expected = {
      {"SED1-01", 1.25f, 27, 10, 46, 11},      {"SED1-02A", 0.86f, 33, 12, 52, 13},
      {"SED1-02B", 0.91f, 33, 12, 52, 13},     {"SED1-03", 2.4f, 23, 8, 38, 9},
      {"CAL\x80" "ADA-1", 2.95f, 28, 9, 43, 10}, {"SED1-04", 0.42f, 0, 1, 58, 15},
      {"SED1-05", 1.7f, 37, 13, 0, 1},         {"BAS-07", 0.15f, 34, 11, 60, 16},
  };
  const SampleList list = BuildSampleList(path);
  ASSERT_EQ(list.count(), static_cast<int>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(e.name);
    const Sample sample = LoadSample(path, list.entries[i]);
    EXPECT_EQ(sample.name, e.name);
    EXPECT_EQ(sample.mass, e.mass);
    EXPECT_EQ(sample.remanence.count, e.remCount);
    EXPECT_EQ(sample.remanence.turnIndex, e.remTurn);
    EXPECT_EQ(sample.hysteresis.count, e.hisCount);
    EXPECT_EQ(sample.hysteresis.turnIndex, e.hisTurn);
    for (const Curve* curve : {&sample.remanence, &sample.hysteresis}) {
      if (curve->count == 0) continue;
      // Room for the mirrored points and the closing point of the old column size.
      EXPECT_LE(2 * curve->count - curve->turnIndex + 3, 150);
      // Every point after the turn lies lower than the one before it.
      for (int n = curve->turnIndex + 1; n <= curve->count; ++n) {
        EXPECT_LT(curve->field[n], curve->field[n - 1]) << n;
      }
      EXPECT_NEAR(curve->field[curve->count], -curve->fieldMax, 1.0f);  // ends at -max
    }
  }
  EXPECT_EQ(list.entries[1].name, "SED1-02A");
  EXPECT_EQ(LoadSample(path, list.entries[1]).note, "argila cinza, 45 cm");
}


// A list read again finds each entry by its name and its place among the entries of that
// name, wherever lines moved.
TEST(MeasurementFile, EntriesAreFoundAgainByNameAndOrder) {
  const auto list = [](std::vector<std::string> names) {
    SampleList l;
    for (std::string& n : names) l.entries.push_back({.name = std::move(n)});
    return l;
  };
  const struct {
    std::vector<std::string> listed, now;
    std::vector<int> found;
    const char* why;
  } kCases[] = {
      {{"A", "B", "C"}, {"A", "B", "C"}, {0, 1, 2}, "the same names: a finish moved lines only"},
      {{"A", "B", "C"}, {"C", "A"}, {1, -1, 0}, "B taken out, C moved to the front"},
      {{"S", "X", "S"}, {"S", "S"}, {0, -1, 1}, "the second S is the second S"},
      {{"S", "S"}, {"S"}, {0, -1}, "one S left: the first keeps it"},
      {{"a"}, {"A"}, {-1}, "names are told apart by case"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FindEntriesAgain(list(c.listed), list(c.now)), c.found) << c.why;
  }
}

}  // namespace
}  // namespace hystrem

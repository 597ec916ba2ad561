// A whole page as the program shows it: the result lines of the worked remanence example
// and of a loop, at their rows and columns, through the --text dump of the real program.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_runner.h"

namespace hystrem {
namespace {

using namespace testing;

// The cell text of a --text row from a column on (1-based), up to the next blank. The row
// is UTF-8: a cell is one character, whatever its number of bytes ("±" has two).
std::string WordAt(const std::string& row, int column) {
  std::vector<std::string> cells;
  for (std::size_t i = 0; i < row.size();) {
    std::size_t length = 1;
    while (i + length < row.size() &&
           (static_cast<unsigned char>(row[i + length]) & 0xC0) == 0x80) {
      ++length;
    }
    cells.push_back(row.substr(i, length));
    i += length;
  }
  std::string word;
  for (std::size_t c = static_cast<std::size_t>(column - 1); c < cells.size() && cells[c] != " ";
       ++c) {
    word += cells[c];
  }
  return word;
}

TEST(PageText, ResultLinesStandAtTheirRowsAndColumns) {
  // The remanence curve of eleven points whose Hcr, Mrs and saturated Hcr are worked out
  // by hand, and a loop with a paramagnetic slope and a clear zero crossing.
  std::string file = "AMO,WORKED,2,worked example\r\n";
  const int remField[] = {10, 20, 30, 40, 50, -2, -10, -20, -30, -40, -50};
  const int remMoment[] = {38, 87, 104, 108, 110, 106, 34, -64, -98, -106, -110};
  for (int i = 0; i < 11; ++i) {
    file += "REM," + std::to_string(remField[i]) + ",.5," + std::to_string(remMoment[i]) + ",1\r\n";
  }
  const int hisField[] = {0,  50, 100, 200, 300,  250,  200,  150,  100, 50,
                          20, 0,  -20, -50, -100, -150, -200, -250, -300};
  const int hisMoment[] = {0,  40, 70, 95,  110, 105, 100,  95,   88,  70,
                           40, 25, -5, -45, -80, -92, -100, -105, -110};
  for (int i = 0; i < 19; ++i) {
    file +=
        "HIS," + std::to_string(hisField[i]) + ",.5," + std::to_string(hisMoment[i]) + ",.2\r\n";
  }
  ScratchDirectory dir;
  WriteBytes(dir / "W.VSM", file);
  const auto result = RunHystrem(dir.path(), {"--text", "--keys", "ENTER,C,F", "w"});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto blocks = SplitTextBlocks(result.out);
  ASSERT_EQ(blocks.size(), 3u);
  const std::vector<std::string>& rows = blocks[2].rows;
  ASSERT_EQ(rows.size(), 30u);
  const auto row = [&](int r) { return rows[static_cast<std::size_t>(r - 1)]; };

  // Left panel: the hand-worked values.
  EXPECT_EQ(WordAt(row(1), 1), "WORKED");
  EXPECT_EQ(WordAt(row(1), 22), "110uAm2");
  EXPECT_EQ(WordAt(row(16), 35), "50mT");
  EXPECT_EQ(WordAt(row(22), 23), "(amostra");
  EXPECT_EQ(WordAt(row(23), 23), "Hcr=13.5±.6");
  EXPECT_EQ(WordAt(row(24), 23), "(fracao");
  EXPECT_EQ(WordAt(row(25), 23), "Mrs=88.5±1");
  EXPECT_EQ(WordAt(row(26), 23), "Hcr=12.3±.6");

  // Right panel: every block in its place, each line from column 63.
  EXPECT_EQ(WordAt(row(1), 41), "WORKED");
  EXPECT_EQ(WordAt(row(2), 41), "(histerese)");
  EXPECT_EQ(WordAt(row(16), 75), "300mT");
  const std::pair<int, const char*> rightColumn[] = {{17, "(amostra"},
                                                     {18, "Mrs="},
                                                     {19, "Hc="},
                                                     {20, "Hcr/Hc="},
                                                     {21, "(suscet.[m3/kg])"},
                                                     {22, "K0="},
                                                     {23, "Ksat/K0="},
                                                     {24, "(fracao"},
                                                     {25, "Ms="},
                                                     {26, "Hc="},
                                                     {27, "Mrs/Ms="},
                                                     {28, "Hcr/Hc="}};
  for (const auto& [r, label] : rightColumn) {
    EXPECT_EQ(WordAt(row(r), 63).rfind(label, 0), 0u) << "row " << r << ": " << row(r);
  }
  // K0 is 100 times the zero-field chord slope over the mass: (25 - -5) / 20 = 1.5.
  EXPECT_EQ(WordAt(row(22), 63).rfind("K0=75±", 0), 0u) << row(22);
  EXPECT_EQ(row(22).substr(row(22).size() - 3), "E-8");
  EXPECT_EQ(row(23).back(), '%');
  EXPECT_EQ(row(30).size(), 80u);
}


using namespace testing;

// A loop whose moments come near the largest single: K0 overflows (the table leaves it
// empty) and Mrs with its uncertainty is longer than the row has room for. The page leaves
// the line of the value that overflowed out under its heading, and ends the long line at
// the screen's edge instead of running on into the row below.
TEST(PageText, AnOverflowedValueIsLeftOutAndALongLineStaysOnItsRow) {
  const std::string file =
      "AMO,S1,.5,a\r\nHIS,0,.1,0,.1\r\nHIS,50,.1,3E38,.1\r\nHIS,100,.1,3.3E38,.1\r\n"
      "HIS,200,.1,3.4E38,.1\r\nHIS,0,.1,1E38,.1\r\nHIS,-50,.1,-3E38,.1\r\n"
      "HIS,-100,.1,-3.3E38,.1\r\nHIS,-200,.1,-3.4E38,.1\r\n";
  ScratchDirectory dir;
  WriteBytes(dir / "I.VSM", file);
  const auto result = RunHystrem(dir.path(), {"--text", "--keys", "ENTER,C,F", "i"});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto blocks = SplitTextBlocks(result.out);
  ASSERT_EQ(blocks.size(), 3u);
  const std::vector<std::string>& rows = blocks[2].rows;
  ASSERT_GE(rows.size(), 28u);
  EXPECT_EQ(result.out.find("Inf"), std::string::npos) << result.out;
  EXPECT_EQ(WordAt(rows[17], 63), "Mrs=1E+38\xC2\xB1" "7.99999>");
  EXPECT_EQ(rows[18].substr(0, 40).find_first_not_of(' '), std::string::npos) << rows[18];
  EXPECT_EQ(WordAt(rows[18], 63), "Hc=12.5\xC2\xB1.1");
  EXPECT_EQ(WordAt(rows[20], 63), "(suscet.[m3/kg])");
  EXPECT_EQ(WordAt(rows[21], 63), "");
  EXPECT_EQ(WordAt(rows[22], 63), "Ksat/K0=100\xC2\xB1" "0%");
}

}  // namespace
}  // namespace hystrem

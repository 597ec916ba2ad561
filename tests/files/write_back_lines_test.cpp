// The write-back takes the plain lines of a measurement file from large blocks and hands
// every other line to the item reader. Both ways must give the same file, the same
// ResultsFile and the same errors: files of many kinds of lines, in every order and across
// the boundaries of the blocks it reads, are merged both ways and compared.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "files/results_file.h"
#include "platform/error.h"
#include "support/byte_files.h"
#include "support/results_records.h"
#include "support/scratch_directory.h"

namespace hystrem {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using namespace std::string_literals;

// What one write-back left: the two files, the report or the error.
struct Outcome {
  std::string data;
  std::optional<std::string> results;  // absent: the ResultsFile is gone
  std::string said;                    // the report's counts, or the error
};

Outcome WriteBack(const std::string& data, const std::string& records, bool itemByItem) {
  WriteBytes(kData, data);
  WriteBytes(kResultsFileName, records);
  testing::ReadEveryLineItemByItem(itemByItem);
  Outcome outcome;
  try {
    const WriteBackReport r = WriteBackResults(kData);
    outcome.said = std::to_string(r.merged) + " " + std::to_string(r.oldForm) + " " +
                   std::to_string(r.kept) + " " + std::to_string(r.unplaced);
  } catch (const HystremError& e) {
    outcome.said = std::string(e.what()) + " @" + e.file() + ":" + std::to_string(e.line());
  }
  testing::ReadEveryLineItemByItem(false);
  outcome.data = ReadBytes(kData);
  if (fs::exists(kResultsFileName)) outcome.results = ReadBytes(kResultsFileName);
  return outcome;
}

class WriteBackLines : public ::testing::Test {
 protected:
  void TearDown() override { testing::ReadEveryLineItemByItem(false); }

  // Merges `data` both ways and expects the same outcome; returns it.
  Outcome BothWays(const std::string& data, const std::string& records,
                   const std::string& what) {
    const Outcome byItems = WriteBack(data, records, true);
    const Outcome taken = WriteBack(data, records, false);
    EXPECT_EQ(taken.said, byItems.said) << what;
    EXPECT_EQ(taken.results, byItems.results) << what;
    if (taken.data != byItems.data) {
      std::size_t at = 0;
      while (at < taken.data.size() && at < byItems.data.size() &&
             taken.data[at] == byItems.data[at]) {
        ++at;
      }
      ADD_FAILURE() << what << ": the merged files differ from byte " << at << " on ("
                    << taken.data.size() << " and " << byItems.data.size() << " bytes): "
                    << ::testing::PrintToString(taken.data.substr(at > 40 ? at - 40 : 0, 80))
                    << " against "
                    << ::testing::PrintToString(byItems.data.substr(at > 40 ? at - 40 : 0, 80));
    }
    return taken;
  }

  EnteredScratchDirectory dir_;
};

// Lines of every kind the write-back treats apart: plain ones and ones it must leave to
// the item reader (blanks, tabs, NULs, quotes, line ends inside quoted items, masses in
// rarer forms, long lines), for samples with and without records.
const std::vector<std::string> kLines = {
    "REM,1.5,.1,2.25,.01",
    "\"REM\",1.5,.1,2.25,.01",
    "HIS, 0, 0.5, 0.0, 0.01",
    "AMO,S1,.5,first note",
    "\"AMO\",\"S2\",1.5,\"note, comma\"",
    "AMO,S3,1E-3,note,an extra item",
    "AMO,S1,2,",
    "AMO,S2,2.5,note,",
    "AMO,S1,-0,\"\"",
    "AMO,S2,1e+05,n",
    "amostra,S1,12345678,n",
    "AMO,S1, 2,leading blank",
    "AMO,S1,+2,plus",
    "AMO,S1,2.5D-1,D exponent",
    "AMO,S1,1e00001,long exponent",
    "AMO,S2,.5,note ",
    "AMO,S2,.5, note",
    "AMO,S2,.5,\"note\" ,x",
    "AMO,S2,.5,no\"te",
    "AMO,S2,.5,tab\tinside",
    "AMO,S2,.5",
    "AMO,\"S\r\n1\",1,two lines",
    "AMO,S1,1,\"note\r\nmore\"",
    "AMO,S1,1e39,too large",
    "AMO,S1,1e-50,too small",
    "PAR,old,1,2",
    "\"PAR\",\"K0\",1",
    "par,lower case",
    "PARtial AF run,x",
    "\"PAR\"",
    "PAR",
    "",
    "   ",
    ",after an empty item",
    "\"\",quoted empty",
    "Remark , some text",
    "comment without a comma",
    "\"quoted\r\nfirst item\",x",
    "REM,1,\"a\r\nb\",3",
    "REM,1\0,2,3,4"s,
    "\0REM,1,2,3,4"s,
    "REM\t,1,2",
    "\tREM,1,2",
    "\"REM\" ,1,2",
    "RE\"M,1,2",
    "\"REM\"x,1",
    "\"REM,1,2",
    "Head\xE9r \x80,caf\xE9",
};

const std::vector<std::string> kLineEnds = {"\r\n", "\r\n", "\r\n", "\n", "\r", "\r\0\n"s};

// A file of `bytes` bytes or a little more, of lines drawn from kLines with long ones
// among them, so that every kind of line meets the ends of the blocks read.
std::string MixedFile(unsigned seed, std::size_t bytes) {
  std::mt19937 random(seed);
  std::string file;
  while (file.size() < bytes) {
    const unsigned pick = random() % 64;
    if (pick < kLines.size()) {
      file += kLines[pick];
    } else if (pick < 60) {
      file += pick % 2 == 0 ? "REM,4.99,.11,.2232,.074" : "\"HIS\",-2.5E-1,.5,3,.2";
    } else if (pick < 62) {
      file += "REM,";
      file.append(1000 + random() % 80000, '7');
    } else {
      file += '"';
      file.append(100 + random() % 70000, 'q');
      file += "\",x";
    }
    file += kLineEnds[random() % kLineEnds.size()];
  }
  return file;
}

const std::string kRecords =
    CrLf({kRecord1, kRecord2, "\"S2\",1,1,1,1,1,1,1,1,1,1,1,1",
          "\"S9\",2,2,2,2,2,2,2,2,2,2,2,2,\"/another/file.vsm\""});

TEST_F(WriteBackLines, FilesOfEveryKindOfLineMergeAsReadItemByItem) {
  for (unsigned seed = 1; seed <= 24; ++seed) {
    std::string file = MixedFile(seed, seed % 4 == 0 ? 700000 : 200000);
    // Some end without a line end, some hide a tail behind a Ctrl-Z, some in the middle.
    if (seed % 3 == 0) file.resize(file.size() - 1);
    if (seed % 5 == 0) file.insert(file.size() / 2, 1, '\x1A');
    if (seed % 7 == 0) file += "\x1A" "AMO,S1,1,n\r\n";
    BothWays(file, kRecords, "seed " + std::to_string(seed));
  }
}

TEST_F(WriteBackLines, EachKindOfLineMergesAsReadItemByItem) {
  // The line first in the file, after and before plain lines with each line end, and
  // last without one.
  const std::string plain = "AMO,S1,.5,n\r\nREM,1,2,3,4\r\n\"PAR\",old\r\n";
  for (const std::string& line : kLines) {
    std::string file;
    for (const std::string& end : kLineEnds) file += line + end + plain;
    BothWays(file + line, kRecords, ::testing::PrintToString(line));
  }
}

// The blocks are read in pieces of a fixed size: a file shifted byte by byte puts their
// ends at every place of its lines, a CR LF cut in two among them.
TEST_F(WriteBackLines, LinesCutByTheEndOfABlockMergeAsReadItemByItem) {
  const std::string pattern =
      "REM,1,2,3,4\r\n\"HIS\",1,2,3\rAMO,S1,.5,n\nPAR,x\r\n\r\nAMO,S3,1,m\r\n";
  std::string body;
  while (body.size() < 140000) body += pattern;
  for (std::size_t shift = 0; shift < pattern.size(); ++shift) {
    BothWays(std::string(shift, 'x') + ",y\r\n" + body, kRecords,
             "shifted by " + std::to_string(shift));
  }
}

// The ResultsFile's records are read the same whole or item by item, damaged ones too.
TEST_F(WriteBackLines, RecordsOfEveryFormReadAsItemByItem) {
  const std::string data = "AMO,S1,.5,n\r\nAMO,S 2,1,m\r\nAMO,,1,x\r\n";
  const std::string of = ",\"" + (fs::current_path() / kData).string() + "\"";
  const std::vector<std::string> records = {
      kRecord1 + of,
      kRecord2,
      "S1,1,2,3,4,5,6,7,8,9,10,11,12",
      "\"S 2\",1e-3,-0,3,4,5,6,7,8,9,10,11,12" + of,
      "S 2 ,1,2,3,4,5,6,7,8,9,10,11,12",
      " S1,1,2,3,4,5,6,7,8,9,10,11,12",
      "\"\",1,2,3,4,5,6,7,8,9,10,11,12",
      ",1,2,3,4,5,6,7,8,9,10,11,12",
      "\"S1\",1, 2,3,4,5,6,7,8,9,10,11,12",
      "\"S1\",1,+2,3,4,5,6,7,8,9,10,11,1.2D1",
      "\"S1\",1,2,3,4,5,6,7,8,9,10,11,12,/bare/identity",
      "\"S1\",1,2,3,4,5,6,7,8,9,10,11,12,\"/another/file\"",
      "\"S1\",1,2,3,4,5,6,7,8,9,10,11",
      "\"S1\",1,2,3,4,5,6,7,8,9,10,11,12,13",
      "\"S1\",1,2,3,4,5,6,7,8,9,10,11,12,\"relative\"",
      "\"S1\",1,2,3,4,5,6,7,8,9,10,11,x",
      "\"S1\",1,2,3,4,5,6,7,8,9,10,11,1e39",
      "\"S1\"",
      "\"\"",
      "   ",
      "",
      "\"S\r\n1\",1,2,3,4,5,6,7,8,9,10,11,12",
      "\"S1\",1,2,3,4,5,6,7,8,9,10,11,12\x1A,x",
      "\"S1\",1,2,3\0,4,5,6,7,8,9,10,11,12"s,
  };
  for (const std::string& record : records) {
    std::string file = kRecord1 + "\r\n";
    // A NUL anywhere, or a last line without a CR LF, sends the whole ResultsFile to the
    // item reader: neither in the first file.
    for (const std::string end : {"\n", "\r", "\r\n"}) file += record + end + kRecord2 + of + end;
    BothWays(data, file, ::testing::PrintToString(record));
    BothWays(data, file + record, ::testing::PrintToString(record) + " at the end");
  }
}

// An error deep in a file of plain lines names the line it is on.
TEST_F(WriteBackLines, AnErrorAfterManyPlainLinesNamesItsLine) {
  std::string file;
  for (int i = 0; i < 100000; ++i) {
    file += i % 300 == 0 ? "AMO,S1,.5,n\r\n" : i % 2 == 0 ? "REM,1,2,3,4\n" : "\"HIS\",1,2,3,4\r";
  }
  file += "AMO,S2,heavy,n\r\n";
  const Outcome outcome = BothWays(file, kRecords, "a bad mass on line 100001");
  EXPECT_NE(outcome.said.find(std::string(kData) + ":100001"), std::string::npos)
      << outcome.said;
  EXPECT_EQ(outcome.data, file);
}

}  // namespace
}  // namespace hystrem

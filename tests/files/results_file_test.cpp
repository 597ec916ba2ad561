// The saved records and their write-back into the measurement file, checked byte for byte,
// and the write-back's promise that nothing is lost when it fails or is killed.

#include "files/results_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/measurement_file.h"
#include "files/sample_block.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "support/byte_files.h"
#include "support/results_records.h"
#include "support/scratch_directory.h"

namespace hystrem {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// The last item of a record saved from kData in the current directory: the file's path.
std::string OfData() { return ",\"" + (fs::current_path() / kData).string() + "\""; }

class ResultsFile : public ::testing::Test {
 protected:
  void TearDown() override {
    testing::FailWritesAfter(-1);
    testing::FailReplacementCommits(false);
  }
  testing::EnteredScratchDirectory dir_;
};

ParameterSet ExampleSet() {
  ParameterSet p;
  p.name = "S1";
  p.k0 = 45.1f, p.k0Error = 0.3f;
  p.kSat = 12.4f, p.kSatError = 0.2f;
  p.hcrSat = 35.2f, p.hcrSatError = 0.7f;
  p.hcSat = 12.3f, p.hcSatError = 0.1f;
  p.mrsSat = 3.41f, p.mrsSatError = 0.02f;
  p.msSat = 8.2f, p.msSatError = 0.1f;
  return p;
}

TEST_F(ResultsFile, TheExampleRecordGivesTheExampleParLine) {
  EnsureResultsFile();
  EXPECT_FILE_BYTES(kResultsFileName, "");
  SaveParameters(ExampleSet(), kData);
  EXPECT_FILE_BYTES(kResultsFileName, CrLf({kRecord1 + OfData()}));

  WriteBytes(kData, CrLf({"AMO, S1, 0.25, note", "REM, 0, 0.5, 0.1, 0.01"}));
  ASSERT_EQ(PendingRecordsFor(kData).own, 1);
  WriteBackResults(kData);
  EXPECT_FILE_BYTES(kData, CrLf({"\"AMO\",\"S1\",.25,\"note\"", kPar1,
                                 "\"REM\", 0, 0.5, 0.1, 0.01"}));
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{kData});
}

TEST_F(ResultsFile, SavingAppendsOneRecordPerSave) {
  // A record left behind a Ctrl-Z padding by another editor: the next record goes there.
  WriteBytes(kResultsFileName, CrLf({kRecord2}) + "\x1A\x1A\x1A");
  EnsureResultsFile();
  SaveParameters(ExampleSet(), kData);

  // Quantities without a value are saved as 0, so the record always reads back.
  ParameterSet odd;
  odd.name = "has, comma";
  odd.k0 = std::numeric_limits<float>::quiet_NaN();
  odd.kSat = std::numeric_limits<float>::infinity();
  odd.hcrSatError = -0.25f;
  SaveParameters(odd, kData);
  EXPECT_FILE_BYTES(kResultsFileName,
                    CrLf({kRecord2, kRecord1 + OfData(),
                          "\"has, comma\",0,0,0,0,0,-.25,0,0,0,0,0,0" + OfData()}));
}

TEST_F(ResultsFile, ALinkPlantedUnderTheResultsFileNameIsRefused) {
  WriteBytes("victim.txt", "keep");
  fs::create_symlink(dir_.path() / "victim.txt", kResultsFileName);
  EXPECT_THROW(EnsureResultsFile(), HystremError);
  EXPECT_THROW(SaveParameters(ExampleSet(), kData), HystremError);
  EXPECT_FILE_BYTES("victim.txt", "keep");
}

TEST_F(ResultsFile, NothingSavedLeavesTheMeasurementFileByteIdentical) {
  const std::string original =
      CrLf({"AMO, S1, 0.250, note", "PAR, old, 1", "", "rem,1,2,3,4"}) + "\x1A";
  for (const bool resultsFileExists : {true, false}) {
    WriteBytes(kData, original);
    if (resultsFileExists) {
      EnsureResultsFile();
      WriteBytes(kMergeFileName, "left by an earlier run");
    }
    EXPECT_FALSE(PendingRecordsFor(kData).any());
    WriteBackResults(kData);
    EXPECT_FILE_BYTES(kData, original);
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{kData});
  }
}

TEST_F(ResultsFile, RemoveScratchFilesNeverDropsRecords) {
  WriteBytes(kResultsFileName, CrLf({kRecord1}));
  WriteBytes(kMergeFileName, "x");
  RemoveScratchFiles();
  EXPECT_FILE_BYTES(kResultsFileName, CrLf({kRecord1}));
  EXPECT_FALSE(FileExists(kMergeFileName));
  WriteBytes(kResultsFileName, "");
  RemoveScratchFiles();
  EXPECT_FALSE(FileExists(kResultsFileName));
}

TEST_F(ResultsFile, WriteBackMergesRecordsUnderTheirAmoLines) {
  struct Case {
    const char* what;
    std::vector<std::string> records;
    std::string before;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"one record: its sample's old PAR lines give way to the new one under its AMO line; "
       "another sample's PAR lines stay",
       {kRecord1},
       CrLf({"Header line, v1", "AMO, S1, 0.250, first note", "PAR, old, 1, 2",
             "REM, 0, 0.5, 0.1, 0.01", "PAR, older", "AMO, S2, 1.5, second", "PAR,\"K0\",1",
             "HIS, 0, 0.5, 0.0, 0.01"}),
       CrLf({"\"Header line\", v1", "\"AMO\",\"S1\",.25,\"first note\"", kPar1,
             "\"REM\", 0, 0.5, 0.1, 0.01", "\"AMO\",\"S2\",1.5,\"second\"",
             "\"PAR\",\"K0\",1", "\"HIS\", 0, 0.5, 0.0, 0.01"})},
      {"the same sample saved twice: two PAR lines in saving order",
       {kRecord2, kRecord1},
       CrLf({"AMO,S1,1,n", "REM,1,2,3,4"}),
       CrLf({"\"AMO\",\"S1\",1,\"n\"", kPar2, kPar1, "\"REM\",1,2,3,4"})},
      {"two samples with the same name both get every record of that name",
       {kRecord1, kRecord2},
       CrLf({"AMO,S1,1,a", "AMO,S2,1,b", "AMO,S1,2,c"}),
       CrLf({"\"AMO\",\"S1\",1,\"a\"", kPar1, kPar2, "\"AMO\",\"S2\",1,\"b\"",
             "\"AMO\",\"S1\",2,\"c\"", kPar1, kPar2})},
      {"records matching no name exactly are dropped; the sample keeps its PAR line",
       {"\"s1\",1,1,1,1,1,1,1,1,1,1,1,1", "\"S9\",1,1,1,1,1,1,1,1,1,1,1,1",
        "\"S1 \",1,1,1,1,1,1,1,1,1,1,1,1"},
       CrLf({"AMO,S1,1,a", "PAR,1"}),
       CrLf({"\"AMO\",\"S1\",1,\"a\"", "\"PAR\",1"})},
      {"blank lines stay, a line of blanks becomes empty",
       {kRecord1},
       CrLf({"", "AMO,S1,1,a", "", "   ", "REM,1,2,3,4", ""}),
       CrLf({"", "\"AMO\",\"S1\",1,\"a\"", kPar1, "", "", "\"REM\",1,2,3,4", ""})},
      {"masses in the number text form",
       {kRecord1},
       CrLf({"AMO,A,0.250,n", "AMO,B,0.123456789,n", "AMO,C,1E3,n", "AMO,D,2.5d-1,n",
             "AMO,E,-0,n", "AMO,F,12345678,n"}),
       CrLf({"\"AMO\",\"A\",.25,\"n\"", "\"AMO\",\"B\",.1234568,\"n\"",
             "\"AMO\",\"C\",1000,\"n\"", "\"AMO\",\"D\",.25,\"n\"", "\"AMO\",\"E\",0,\"n\"",
             "\"AMO\",\"F\",1.234568E+07,\"n\""})},
      {"other lines: the first item quoted, the rest exactly as read",
       {kRecord1},
       CrLf({"Remark , some text,  x ", "comment without a comma", "next line, kept",
             "\"already\",quoted", "HIStory,of,the,sample", ",after an empty item",
             "Partial AF run, see notebook", "par,lower-case PAR line", "\"PAR\",quoted"}),
       CrLf({"\"Remark\", some text,  x ", "\"comment without a comma\",",
             "\"next line\", kept", "\"already\",quoted", "\"HIStory\",of,the,sample",
             "\"\",after an empty item", "\"Partial AF run\", see notebook",
             "\"par\",lower-case PAR line", "\"PAR\",quoted"})},
      {"items beyond the note of an AMO line are kept",
       {kRecord1},
       CrLf({"AMO,S1,1,note,extra, more", "AMO,S2,1,note,"}),
       CrLf({"\"AMO\",\"S1\",1,\"note\",extra, more", kPar1, "\"AMO\",\"S2\",1,\"note\","})},
      {"a text holding a double quote stays bare, so it reads back the same",
       {"S\"1,1,.1,2,.2,0,.3,-4,.4,5,.5,6,.6"},
       CrLf({"AMO,S\"1,1,n\"x", "Re\"mark,x"}),
       CrLf({"\"AMO\",S\"1,1,n\"x", kPar2, "Re\"mark,x"})},
      {"quoted items keep commas and line ends inside them",
       {"\"S,1\",1,.1,2,.2,0,.3,-4,.4,5,.5,6,.6"},
       CrLf({"\"AMO\",\"S,1\",1,\"two\r\nlines\""}),
       CrLf({"\"AMO\",\"S,1\",1,\"two\r\nlines\"", kPar2})},
      {"lone CR line ends, a last line without one, and a closing Ctrl-Z, kept",
       {kRecord1},
       "AMO,S1,1,n\rREM,1,2,3,4\r\nHIS,1,2,3,4\x1A",
       CrLf({"\"AMO\",\"S1\",1,\"n\"", kPar1, "\"REM\",1,2,3,4", "\"HIS\",1,2,3,4"}) +
           "\x1A"},
      {"lone LF and mixed line ends: the lines of the CR LF file, written with CR LF",
       {kRecord1},
       "Head, x\nAMO,S1,1,n\nREM,1,2,3,4\rHIS,1,2,3,4\r\nnote, y\n",
       CrLf({"\"Head\", x", "\"AMO\",\"S1\",1,\"n\"", kPar1, "\"REM\",1,2,3,4",
             "\"HIS\",1,2,3,4", "\"note\", y"})},
      {"a Ctrl-Z before the end: every byte from it on goes through unchanged",
       {kRecord1},
       "AMO,S1,1,n\r\nREM,1,2,3,4\x1A\r\nAMO,S2,1,n\r\nPAR,x\r\n\x1A\x1A",
       CrLf({"\"AMO\",\"S1\",1,\"n\"", kPar1, "\"REM\",1,2,3,4"}) +
           "\x1A\r\nAMO,S2,1,n\r\nPAR,x\r\n\x1A\x1A"},
  };
  for (const Case& c : cases) {
    WriteBytes(kData, c.before);
    WriteBytes(kResultsFileName, CrLf(c.records));
    WriteBackResults(kData);
    EXPECT_FILE_BYTES(kData, c.after) << " (" << c.what << ")";
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{kData}) << c.what;
  }
}

// A first item or a note too long to hold (text pasted without commas, a header of a
// megabyte) is copied as the file has it, and reads back the same; a loaded sample keeps
// only the start of its note.
TEST_F(ResultsFile, AFirstItemOfAnyLengthIsCopiedWithoutBeingHeld) {
  const std::string longItem(3 << 20, 'x');
  const std::string before = longItem + "\r\nAMO" + longItem + ",S1,1,n\nREM,1,2,3,4\r\n" +
                             longItem + ",rest\r\nAMO,S1,2," + longItem + "\r\nAMO,S3,3, \"" +
                             longItem + "\" ,extra\r\n \"" + longItem + "\"";
  WriteBytes(kData, before);
  WriteBytes(kResultsFileName, CrLf({kRecord1}));
  WriteBackResults(kData);
  EXPECT_EQ(ReadBytes(kData), longItem + "\r\nAMO" + longItem + ",\"S1\",1,\"n\"\r\n" +
                                   kPar1 + "\r\n\"REM\",1,2,3,4\r\n" + longItem +
                                   ",rest\r\n\"AMO\",\"S1\",2," + longItem + "\r\n" + kPar1 +
                                   "\r\n\"AMO\",\"S3\",3, \"" + longItem + "\" ,extra\r\n \"" +
                                   longItem + "\"\r\n");
  const SampleList list = BuildSampleList(kData);
  ASSERT_EQ(list.count(), 3);
  EXPECT_EQ(LoadSample(kData, list.entries[0]).remanence.count, 1);
  EXPECT_EQ(LoadSample(kData, list.entries[2]).note.size(), kLoadedNoteBytes);
}

TEST_F(ResultsFile, ASecondWriteBackLeavesTheFileAsItIs) {
  const std::string fixture =
      ReadBytes(fs::path(HYSTREM_TEST_DATA_DIR) / "results" / "mixed.vsm");
  ASSERT_FALSE(fixture.empty());
  const std::string records = CrLf({kRecord1, kRecord2, "\"S2b\",0,0,0,0,0,0,0,0,0,0,0,0"});
  WriteBytes(kData, fixture);
  WriteBytes(kResultsFileName, records);
  WriteBackResults(kData);
  const std::string first = ReadBytes(kData);
  EXPECT_NE(first, fixture);

  WriteBytes(kResultsFileName, records);
  WriteBackResults(kData);
  EXPECT_FILE_BYTES(kData, first);
}

TEST_F(ResultsFile, RecordsLeftByAnInterruptedRunAreMergedWithNewOnes) {
  WriteBytes(kResultsFileName, CrLf({kRecord2}));  // the earlier run never reached its end
  EnsureResultsFile();
  EXPECT_FILE_BYTES(kResultsFileName, CrLf({kRecord2}));
  SaveParameters(ExampleSet(), kData);

  WriteBytes(kData, CrLf({"AMO,S1,1,n"}));
  WriteBackResults(kData);
  EXPECT_FILE_BYTES(kData, CrLf({"\"AMO\",\"S1\",1,\"n\"", kPar2, kPar1}));
  EXPECT_FALSE(FileExists(kResultsFileName));
}

// A measurement file of many samples, large enough that its merge takes several buffers.
std::string LargeMeasurementFile(int samples) {
  std::vector<std::string> lines = {"Measured on the vibrating-sample magnetometer"};
  for (int s = 1; s <= samples; ++s) {
    lines.push_back("AMO, S" + std::to_string(s) + ", 0.250, note " + std::to_string(s));
    lines.push_back("PAR, stale, 1, 2, 3");
    for (int i = 0; i < 20; ++i) {
      lines.push_back("REM, " + std::to_string(i * 10) + ", 0.5, " + std::to_string(i) +
                      ".125, 0.01");
      lines.push_back("HIS, " + std::to_string(i * 50) + ", 0.5, " + std::to_string(i) +
                      ".25, 0.05");
    }
    lines.push_back("");
  }
  return CrLf(lines);
}

// Runs a write-back that must fail, and checks that it changed no byte of either file and
// left no other file behind.
HystremError FailingWriteBack() {
  const std::string data = ReadBytes(kData);
  const std::string records = ReadBytes(kResultsFileName);
  std::optional<HystremError> error;
  try {
    WriteBackResults(kData);
  } catch (const HystremError& e) {
    error = e;
  }
  testing::FailWritesAfter(-1);
  testing::FailReplacementCommits(false);
  EXPECT_TRUE(error.has_value()) << "the write-back did not fail";
  EXPECT_EQ(ReadBytes(kData), data) << "the measurement file changed";
  EXPECT_EQ(ReadBytes(kResultsFileName), records) << "the saved records changed";
  std::vector<std::string> names = {kData, kResultsFileName};
  std::sort(names.begin(), names.end());
  std::vector<std::string> present;
  for (const auto& entry : fs::directory_iterator(fs::current_path())) {
    present.push_back(entry.path().filename().string());
  }
  std::sort(present.begin(), present.end());
  EXPECT_EQ(present, names);
  return error.value_or(HystremError("", 0, "no error"));
}

TEST_F(ResultsFile, AFailedReplacementOrAFullDiskChangesNothing) {
  WriteBytes(kData, LargeMeasurementFile(400));
  WriteBytes(kResultsFileName, CrLf({kRecord1, kRecord2}));

  testing::FailReplacementCommits(true);
  HystremError error = FailingWriteBack();
  EXPECT_NE(error.message().find("Cannot replace"), std::string::npos) << error.what();
  EXPECT_NE(error.message().find(kResultsFileName), std::string::npos) << error.what();

  for (const long long budget : {0LL, 1LL, 5000LL, 70000LL, 300000LL}) {
    testing::FailWritesAfter(budget);
    error = FailingWriteBack();
    EXPECT_EQ(error.message().rfind("Disk full", 0), 0u) << budget << ": " << error.what();
    EXPECT_EQ(error.file(), kData) << "names the user's file, never the temporary one";
  }
}

TEST_F(ResultsFile, ADamagedResultsFileStopsTheWriteBackAtTheRecordsLine) {
  struct Case {
    std::string records;
    long line;
  };
  const std::vector<Case> cases = {
      {CrLf({"\"S1\",1,2,3"}), 1},
      {CrLf({kRecord1, "\"S1\",1,2,3,4,5,6,7,8,9,10,11,eleven"}), 2},
      {CrLf({kRecord1, "\"S1\",1,2,3,4,5,6,7,8,9,10,11,12,13"}), 2},
      {CrLf({"\"S1\"", "1,2,3,4,5,6,7,8,9,10,11,12"}), 1},
      {CrLf({kRecord1, "", "\"S1\",1,2,3,4,5,6,7,8,9,10,11"}), 3},
      {kRecord1 + "\r\n\"S1\",1,2,3,4,5,6,7,8,9,10,11,", 2},
  };
  WriteBytes(kData, CrLf({"AMO,S1,1,n", "PAR,kept while nothing is merged"}));
  for (const Case& c : cases) {
    WriteBytes(kResultsFileName, c.records);
    const HystremError error = FailingWriteBack();
    EXPECT_EQ(error.file(), kResultsFileName) << error.what();
    EXPECT_EQ(error.line(), c.line) << error.what();
    EXPECT_EQ(error.message().rfind("Damaged record", 0), 0u) << error.what();
  }
}

TEST_F(ResultsFile, AMeasurementFileThatBreaksItsFormatChangesNothing) {
  struct Case {
    std::string data;
    long line;
  };
  const std::vector<Case> cases = {
      {CrLf({"AMO,S1,1,n", "REM,1,2,3,4"}) + "AMO,S2", 3},  // ends inside a header
      {CrLf({"AMO,S1,1,n", "AMO,S2,heavy,n"}), 2},         // a mass that is no number
  };
  WriteBytes(kResultsFileName, CrLf({kRecord1}));
  for (const Case& c : cases) {
    WriteBytes(kData, c.data);
    const HystremError error = FailingWriteBack();
    EXPECT_EQ(error.file(), kData) << error.what();
    EXPECT_EQ(error.line(), c.line) << error.what();
  }

  fs::remove(kData);
  EXPECT_THROW(WriteBackResults(kData), HystremError);
  EXPECT_FILE_BYTES(kResultsFileName, CrLf({kRecord1}));
}

// Kills a child in the middle of its write-back at several moments: the measurement file
// must hold its old bytes (and the records must still be there) or the merged bytes.
TEST_F(ResultsFile, AKilledWriteBackLeavesTheOldOrTheNewFile) {
  const std::string before = LargeMeasurementFile(3000);
  const std::string records = CrLf({kRecord1, kRecord2});

  WriteBytes(kData, before);
  WriteBytes(kResultsFileName, records);
  const auto start = std::chrono::steady_clock::now();
  WriteBackResults(kData);
  const auto whole = std::chrono::steady_clock::now() - start;
  const std::string after = ReadBytes(kData);
  ASSERT_NE(after, before);

  for (const double fraction : {0.0, 0.05, 0.2, 0.4, 0.6, 0.8, 0.95, 1.0, 1.2}) {
    WriteBytes(kData, before);
    WriteBytes(kResultsFileName, records);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        WriteBackResults(kData);
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    std::this_thread::sleep_for(
        std::chrono::duration_cast<std::chrono::microseconds>(whole * fraction));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "the write-back failed";

    const std::string now = ReadBytes(kData);
    if (now == before) {
      EXPECT_FILE_BYTES(kResultsFileName, records) << " (killed at " << fraction << ")";
    } else {
      EXPECT_TRUE(now == after) << "killed at " << fraction << ": neither old nor new bytes";
    }
    // A temporary file of the killed run may stay behind; it is never the measurement file.
    for (const auto& entry : fs::directory_iterator(fs::current_path())) {
      const std::string name = entry.path().filename().string();
      if (name != kData && name != kResultsFileName) fs::remove(entry.path());
    }
  }
}

}  // namespace
}  // namespace hystrem

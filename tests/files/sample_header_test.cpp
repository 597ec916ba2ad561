// AMO lines that end early. Items of a header may run over line ends, so a header without
// its note took the next line's first item as the note and dropped the rest of that line:
// the sample silently lost its first point, and the write-back merged that line into the
// AMO line for good. A header without any item after its keyword took the next line for
// its name and mass.

#include <gtest/gtest.h>

#include <string>

#include "files/measurement_file.h"
#include "files/results_file.h"
#include "platform/error.h"
#include "support/byte_files.h"
#include "support/expect_error.h"
#include "support/results_records.h"
#include "support/scratch_directory.h"

namespace hystrem {
namespace {

using namespace testing;

TEST(SampleHeader, AHeaderEndingAfterTheMassHasAnEmptyNoteAndLosesNoLine) {
  const testing::EnteredScratchDirectory dir;
  WriteBytes(kData, CrLf({"AMO,S1,.5", "REM,10,.5,3,1", "REM,20,.5,4,1", "AMO,S2,.25 ",
                          "HIS,1,.5,2,.1"}));
  const SampleList list = BuildSampleList(kData);
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.entries[1].lineNumber, 4);
  const Sample s1 = LoadSample(kData, list.entries[0]);
  EXPECT_EQ(s1.note, "");
  ASSERT_EQ(s1.remanence.count, 2);
  EXPECT_EQ(s1.remanence.field[1], 10.0f);
  const Sample s2 = LoadSample(kData, list.entries[1]);
  EXPECT_EQ(s2.mass, 0.25f);
  EXPECT_EQ(s2.hysteresis.count, 1);

  WriteBytes(kResultsFileName, CrLf({"\"S9\",1,1,1,1,1,1,1,1,1,1,1,1"}));
  WriteBackResults(kData);
  EXPECT_FILE_BYTES(kData, CrLf({"\"AMO\",\"S1\",.5,\"\"", "\"REM\",10,.5,3,1",
                                 "\"REM\",20,.5,4,1", "\"AMO\",\"S2\",.25,\"\"",
                                 "\"HIS\",1,.5,2,.1"}));
}

TEST(SampleHeader, AHeaderOfTheKeywordAloneIsAnErrorOnItsLine) {
  const testing::EnteredScratchDirectory dir;
  const std::string bytes = CrLf({"AMO,S1,.5,n", "REM,10,.5,3,1", "AMO", "REM,20,.5,4,1"});
  WriteBytes(kData, bytes);
  EXPECT_TRUE(ThrowsError([] { BuildSampleList(kData); },
                          "AMO line without the sample's name, mass and note", ::testing::_, 3));
  WriteBytes(kResultsFileName, CrLf({"\"S1\",1,1,1,1,1,1,1,1,1,1,1,1"}));
  EXPECT_THROW(WriteBackResults(kData), HystremError);
  EXPECT_FILE_BYTES(kData, bytes);
}

}  // namespace
}  // namespace hystrem

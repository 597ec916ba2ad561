// The default high-field method is the program's own analysis: every sample of the example
// file gives, sample after sample over one carried state, exactly the results, saved
// records, exported columns and page that it gave before the fitted method and the
// high-field check existed.
//
// The expected dump was written by the analysis as it stood before that work. To write it
// again after an intended change of the default analysis or of the page, run the test
// binary with HYSTREM_REGENERATE_GOLDEN=1 in the environment and review the diff of
// tests/data/display/sed1_pages.txt.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "analysis/analysis.h"
#include "display/analysis_page.h"
#include "files/measurement_file.h"
#include "platform/console.h"
#include "support/analysis_dump.h"

namespace hystrem {
namespace {

const char* const kGoldenPath = HYSTREM_TEST_DATA_DIR "/display/sed1_pages.txt";

std::string DumpExampleFile(const AnalysisOptions& options) {
  const std::string path = HYSTREM_EXAMPLES_DIR "/SED1.VSM";
  const SampleList list = BuildSampleList(path);
  AnalysisState state;
  Console console;
  EnterAnalysisMode(console);
  std::string dump;
  for (const SampleEntry& entry : list.entries) {
    Sample sample = LoadSample(path, entry);
    const SampleAnalysis analysis = AnalyseSample(sample, state, options);
    dump += testing::DumpSample(sample, analysis, state, console);
  }
  return dump;
}

TEST(DefaultHighFieldMethod, ExampleFileAnalysisIsUnchanged) {
  const std::string dump = DumpExampleFile(AnalysisOptions{});
  if (std::getenv("HYSTREM_REGENERATE_GOLDEN") != nullptr) {
    std::ofstream(kGoldenPath, std::ios::binary) << dump;
    GTEST_SKIP() << "wrote " << kGoldenPath;
  }
  std::ifstream in(kGoldenPath, std::ios::binary);
  ASSERT_TRUE(in) << kGoldenPath;
  const std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(dump, expected);
}

// The example's curves fit the old columns: the default is the local method, given
// explicitly too, with any fit fraction; nothing of the fit leaks in.
TEST(DefaultHighFieldMethod, LocalGivenExplicitlyWithAnotherFractionIsTheDefault) {
  AnalysisOptions local;
  local.highField = HighFieldMethod::Local;
  local.fitFraction = 0.5f;
  EXPECT_EQ(DumpExampleFile(local), DumpExampleFile(AnalysisOptions{}));
}

// No page of the example carries a warning: its results are not in doubt.
TEST(DefaultHighFieldMethod, ExamplePagesCarryNoWarning) {
  const std::string path = HYSTREM_EXAMPLES_DIR "/SED1.VSM";
  const SampleList list = BuildSampleList(path);
  AnalysisState state;
  Console console;
  EnterAnalysisMode(console);
  for (const SampleEntry& entry : list.entries) {
    SCOPED_TRACE(entry.name);
    Sample sample = LoadSample(path, entry);
    const SampleAnalysis analysis = AnalyseSample(sample, state);
    EXPECT_TRUE(analysis.warnings.empty());
    BeginSamplePage(console);
    DrawSamplePage(console, sample, analysis);
    EXPECT_EQ(console.TextRow(29), "");
    EXPECT_EQ(console.TextRow(2).find("ajuste"), std::string::npos);
  }
}

}  // namespace
}  // namespace hystrem

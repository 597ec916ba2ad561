// `hystrem --batch` straight on instrument files: each is imported in memory with the
// import's options and analysed as the measurement file the import would write; nothing
// is written. The interactive run and --save refuse an instrument file and say to import
// it first.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/batch_output.h"
#include "support/byte_files.h"
#include "support/program_runner.h"
#include "support/test_data.h"

namespace hystrem {
namespace {

using namespace testing;

// The table without its first column (the file the rows come from).
std::string WithoutFileColumn(const std::string& table) {
  std::string kept;
  std::size_t start = 0;
  while (start < table.size()) {
    std::size_t end = table.find('\n', start);
    if (end == std::string::npos) end = table.size();
    const std::string line = table.substr(start, end - start);
    std::size_t cut = 0;
    if (!line.empty() && line[0] == '"') cut = line.find('"', 1) + 1;
    cut = line.find(',', cut);
    kept += (cut == std::string::npos ? line : line.substr(cut)) + "\n";
    start = end + 1;
  }
  return kept;
}

std::vector<std::string> Entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  return names;
}

TEST(BatchOnInstrumentFiles, GivesTheRowsOfTheImportedFileAndWritesNothing) {
  ScratchDirectory dir;
  for (const char* name : {"Q2.dat", "C2.hys", "S1.hys"}) WriteBytes(dir.path() / name,
                                                                     ReadBytes(ImportFixture(name)));
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> inputs;
  };
  const Case cases[] = {
      {{}, {"Q2.dat"}},                                        // two loops of one file
      {{"--no-center", "--moment-error", "0.05"}, {"C2.hys"}},  // the import's options
      {{"--mass", "0.2", "--name", "X"}, {"S1.hys"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inputs[0]);
    std::vector<std::string> import = {"--import", "OUT.VSM"};
    import.insert(import.end(), c.options.begin(), c.options.end());
    import.insert(import.end(), c.inputs.begin(), c.inputs.end());
    ASSERT_EQ(RunHystrem(dir.path(), import).status, 0);
    const ProgramResult imported = RunHystrem(dir.path(), {"--batch", "OUT.VSM"});
    std::filesystem::remove(dir.path() / "OUT.VSM");
    const std::vector<std::string> before = Entries(dir.path());

    std::vector<std::string> batch = {"--batch"};
    batch.insert(batch.end(), c.options.begin(), c.options.end());
    batch.insert(batch.end(), c.inputs.begin(), c.inputs.end());
    const ProgramResult direct = RunHystrem(dir.path(), batch);
    ASSERT_EQ(direct.status, 0) << direct.err;
    EXPECT_EQ(WithoutFileColumn(direct.out), WithoutFileColumn(imported.out));
    EXPECT_EQ(direct.out.find("OUT.VSM"), std::string::npos);
    EXPECT_EQ(direct.out.find("\n" + c.inputs[0] + ","), direct.out.find('\n'));
    EXPECT_EQ(Entries(dir.path()), before);  // nothing written
  }
  // What the reader left out is said on standard error, the table stays on standard output;
  // each loop's measuring temperature is in the table.
  const ProgramResult r = RunHystrem(dir.path(), {"--batch", "Q2.dat"});
  const auto rows = CsvRows(r.out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NEAR(std::stod(rows[0].at("meas_temp")), 5.0002, 1e-3);
  EXPECT_NEAR(std::stod(rows[1].at("meas_temp")), 299.99, 1e-2);
  EXPECT_EQ(CsvRows(RunHystrem(dir.path(), {"--batch", "C2.hys"}).out).at(0).at("meas_temp"), "");
  EXPECT_NE(r.err.find("hystrem: Q2.dat: left out: a temperature sweep at 100 mT"),
            std::string::npos)
      << r.err;
}

TEST(BatchOnInstrumentFiles, SaveAndTheInteractiveRunSayToImportFirst) {
  ScratchDirectory dir;
  WriteBytes(dir.path() / "Q1.dat", ReadBytes(ImportFixture("Q1.dat")));
  const ProgramResult save = RunHystrem(dir.path(), {"--batch", "--save", "Q1.dat"});
  EXPECT_EQ(save.status, 2);
  EXPECT_NE(save.err.find("--save writes into measurement files, and Q1.dat is a Quantum "
                          "Design data file: import it first (--import OUT.VSM Q1.dat)"),
            std::string::npos)
      << save.err;
  const ProgramResult run = RunHystrem(dir.path(), {"--keys", "C", "q1.dat"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "hystrem: Q1.dat: line 1: a Quantum Design data file, not a measurement file: import "
            "it first (hystrem --import OUT.VSM Q1.dat), or analyse it straight away with "
            "--batch\n");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"Q1.dat"});
}

}  // namespace
}  // namespace hystrem

// Fuzz target: the write-back of saved records into a measurement file. The input holds
// the measurement file, then the separator "\n@@@@\n", then the ResultsFile (without a
// separator, the whole input is the measurement file and the ResultsFile is empty).
//
// The invariant checked after WriteBackResults:
//   - it returned: the ResultsFile is gone, and merging the same records into the merged
//     file again gives the same bytes (so a run killed after the replacement and before
//     the ResultsFile's deletion loses nothing at its next finish);
//   - it threw HystremError: the measurement file and the ResultsFile hold exactly their
//     old bytes.
// In both cases no scratch or temporary file is left behind. And the write-back that reads
// every line item by item leaves the same files and the same error as the one that takes
// plain lines whole. Anything else is a finding.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "files/results_file.h"
#include "platform/error.h"

namespace {

constexpr std::string_view kSeparator = "\n@@@@\n";
constexpr const char* kMeasurementFile = "M.VSM";

// Each input is merged in a private scratch directory, made once per fuzzing process: the
// ResultsFile lives in the current directory. The fuzzer's own directory is the current
// one again between inputs, so that its corpus paths keep their meaning.
class InScratchDirectory {
 public:
  InScratchDirectory() : home_(std::filesystem::current_path()) {
    static const std::filesystem::path scratch = [] {
      std::string pattern =
          (std::filesystem::temp_directory_path() / "hystrem-fuzz-XXXXXX").string();
      if (::mkdtemp(pattern.data()) == nullptr) std::abort();
      return std::filesystem::path(pattern);
    }();
    std::filesystem::current_path(scratch);
  }
  ~InScratchDirectory() { std::filesystem::current_path(home_); }
  InScratchDirectory(const InScratchDirectory&) = delete;
  InScratchDirectory& operator=(const InScratchDirectory&) = delete;

 private:
  std::filesystem::path home_;
};

std::string Read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const char* path, std::string_view bytes) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::abort();
  }
  if (std::fclose(file) != 0) std::abort();
}

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "write-back invariant broken: %s\n", what);
  std::abort();
}

// Only the two files of the run may be in the directory.
void CheckNothingLeftBehind() {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name != kMeasurementFile && name != hystrem::kResultsFileName) {
      std::fprintf(stderr, "left behind: %s\n", name.c_str());
      Finding("a scratch or temporary file was left behind");
    }
  }
}

// The files and the error (empty when none) that a write-back of the input leaves.
struct Outcome {
  std::string measurement, records, error;
  bool operator==(const Outcome&) const = default;
};

Outcome WriteBackOf(std::string_view measurement, std::string_view records, bool itemByItem) {
  using namespace hystrem;
  Write(kMeasurementFile, measurement);
  Write(kResultsFileName, records);
  testing::ReadEveryLineItemByItem(itemByItem);
  Outcome outcome;
  try {
    WriteBackResults(kMeasurementFile);
  } catch (const HystremError& e) {
    outcome.error = std::string(e.what()) + " @" + std::to_string(e.line());
  }
  testing::ReadEveryLineItemByItem(false);
  outcome.measurement = Read(kMeasurementFile);
  outcome.records = std::filesystem::exists(kResultsFileName) ? Read(kResultsFileName) : "-";
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hystrem;
  const InScratchDirectory inScratch;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find(kSeparator);
  const std::string_view measurement = input.substr(0, split);
  const std::string_view records =
      split == std::string_view::npos ? std::string_view() : input.substr(split + kSeparator.size());

  std::filesystem::remove(kMergeFileName);
  if (WriteBackOf(measurement, records, false) != WriteBackOf(measurement, records, true)) {
    Finding("the lines taken whole merge otherwise than read item by item");
  }
  Write(kMeasurementFile, measurement);
  Write(kResultsFileName, records);

  try {
    WriteBackResults(kMeasurementFile);
  } catch (const HystremError&) {
    if (Read(kMeasurementFile) != measurement) Finding("a failed write-back changed the file");
    if (Read(kResultsFileName) != records) Finding("a failed write-back changed the records");
    CheckNothingLeftBehind();
    return 0;
  }
  if (std::filesystem::exists(kResultsFileName)) Finding("the ResultsFile survived");
  CheckNothingLeftBehind();
  if (records.empty() && Read(kMeasurementFile) != measurement) {
    Finding("a write-back with nothing saved changed the file");
  }

  // The same records once more, as the next run would merge them after a kill between
  // the replacement and the deletion.
  const std::string merged = Read(kMeasurementFile);
  if (!records.empty()) {
    Write(kResultsFileName, records);
    try {
      WriteBackResults(kMeasurementFile);
    } catch (const HystremError&) {
      Finding("the merged file could not take the same records again");
    }
    if (Read(kMeasurementFile) != merged) Finding("merging the same records twice differs");
  }
  std::filesystem::remove(kResultsFileName);
  return 0;
}

#pragma once
// The run from command line to end: options, the measurement file's name, the first pass,
// the selection screen, the pages of the marked samples with their keys, and the finish
// that writes saved results back.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/curves/analysis_state.h"
#include "analysis/curves/results.h"
#include "analysis/curves/sample.h"
#include "app/command_line.h"
#include "app/exit_status.h"
#include "app/figure_names.h"
#include "files/results_file.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/frontend.h"

namespace hystrem {

struct RunState {
  std::string measurementFileName;
  SampleList sampleList;
  FileStamp listedStamp;  // the file as the list was read from it
  RecordOwner owner;      // what this run's records name: the file it opened
  std::shared_ptr<FileFolder> folder;  // finds the file again when its folder moves
  // The page's sample as it was read (a digest of its loaded data) and the file it was
  // read from; and for each G of this run, what it saved from.
  std::uint64_t pageData = 0;
  FileStamp pageStamp;
  struct Saved {
    int index = 0;  // in sampleList
    std::uint64_t data = 0;
    FileStamp stamp;
    std::string record;  // its line in the ResultsFile
  };
  std::vector<Saved> saved;
  int currentSampleIndex = 0;
  bool exportDone = false;
  bool resultsSaved = false;
  Sample sample;
  SampleAnalysis analysis;
  AnalysisState analysisState;
  AnalysisOptions options;
  long savedCount = 0;        // G presses of this run
  std::string selectionNotice;  // shown below the names (a Ctrl-Z hides samples)
  WriteBackReport writeBack;  // what the finish merged
  // --plots: each sample's figure, written each time its page is shown.
  std::shared_ptr<SampleFigureWriter> figures;
  std::ostream* notices = nullptr;  // where the run says what it did on its own (stderr)
};

// Runs the selection screen, the pages and the finish on a prepared state (the sample list
// built). Throws HystremError or RunInterrupted; the caller restores the display.
void RunSession(RunState& state, Console& console, Frontend& frontend);

// The whole program as main runs it; returns the exit status.
int RunProgram(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace hystrem

// The program's spine. One thread runs everything in a fixed order: the command line, the
// ResultsFile, the first pass over the measurement file, the selection screen, then one
// page per marked sample, rebuilt from the file each time it is shown, until F (or P past
// the last marked sample), and the finish that merges saved results into the file.
//
// The pages are driven by keys alone; nothing is redrawn while keys are handled. Errors of
// the file and platform layers end the program: they are caught in RunProgram, which
// restores the display first and then reports them.

#include "app/run.h"

#include <algorithm>
#include <cctype>
#include <ostream>
#include <memory>
#include <new>
#include <stdexcept>

#include "analysis/analysis.h"
#include "app/batch.h"
#include "app/import_command.h"
#include "app/write_back_notes.h"
#include "display/analysis_page.h"
#include "display/selection_screen.h"
#include "files/export_file.h"
#include "files/importers.h"
#include "files/measurement_file.h"
#include "files/results_file.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/key_script.h"
#ifdef HYSTREM_HAVE_WINDOW
#include "platform/sdl/sdl_frontend.h"
#endif

#ifndef HYSTREM_VERSION
#define HYSTREM_VERSION "unknown"
#endif

namespace hystrem {

namespace {

bool IsUpper(int key, char letter) {
  return std::toupper(key) == letter;
}

// The first marked sample at or after `index`; past the count when there is none.
int NextMarked(const SampleList& list, int index) {
  while (index <= list.count() && !list.IsMarked(index)) ++index;
  return index;
}

// A run that ends with an error after a G says that what was saved is not lost.
void TellRecordsStay(std::ostream& err, const RunState& state, const std::string& said) {
  const std::string& fileName = state.measurementFileName;
  if (state.savedCount == 0 || said.find(kResultsFileName) != std::string::npos) return;
  const PendingRecords pending = PendingRecordsFor(fileName, &state.owner);
  if (pending.own + pending.oldForm > 0 || pending.damaged) {
    err << "hystrem: the saved results stay in " << kResultsFileName
        << " and are written into " << fileName << " at its next finish\n";
  }
}

// The file changed since the run listed it: another run's finish wrote its results into it
// (which moves every line after them), or someone edited it. The run lists it again and
// goes on with its samples, found by name and order; only a marked sample that is no longer
// there stops it (what was saved stays in the ResultsFile).
void ListAgain(RunState& state, const OpenedFile& file) {
  SampleList now = BuildSampleList(file);
  const SampleList& listed = state.sampleList;
  const std::vector<int> found = FindEntriesAgain(listed, now);
  for (int i = 0; i < listed.count(); ++i) {
    if (!listed.entries[i].marked) continue;
    if (found[i] < 0) {
      throw HystremError(file.path(), 0,
                         "The file changed since it was listed: sample \"" +
                             listed.entries[i].name + "\" is no longer in it");
    }
    now.entries[found[i]].marked = true;
  }
  const bool sameNames =
      now.count() == listed.count() &&
      std::equal(now.entries.begin(), now.entries.end(), listed.entries.begin(),
                 [](const SampleEntry& a, const SampleEntry& b) { return a.name == b.name; });
  state.currentSampleIndex = found[state.currentSampleIndex - 1] + 1;
  state.sampleList = std::move(now);
  state.listedStamp = file.stamp();
  if (state.notices == nullptr) return;
  // A finish never changes the names or their order; anything else is someone's edit.
  if (sameNames) {
    *state.notices << "hystrem: another run wrote its results into " << file.path()
                   << "; the list was read again\n";
  } else {
    *state.notices << "hystrem: " << file.path()
                   << " changed since it was listed; the list was read again and the marked "
                      "samples found by name\n";
  }
}

// The run goes on with the file it opened when its folder was renamed or moved meanwhile
// (a name with the folder in it no longer finds it).
void FollowFile(RunState& state) {
  if (!state.folder) return;
  const std::string now = state.folder->PathNow();
  if (now == state.measurementFileName) return;
  if (state.notices != nullptr) {
    *state.notices << "hystrem: " << state.measurementFileName << " is now " << now
                   << " (its folder was renamed or moved); the run goes on with it there\n";
  }
  state.measurementFileName = now;
}

void DisplaySample(RunState& state, Console& console) {
  state.exportDone = false;
  state.resultsSaved = false;
  FollowFile(state);
  const OpenedFile file(state.measurementFileName);
  if (file.stamp() != state.listedStamp) ListAgain(state, file);
  const SampleEntry& entry = state.sampleList.entries[state.currentSampleIndex - 1];
  state.sample = LoadSample(file, entry);
  BeginSamplePage(console);
  state.analysis = AnalyseSample(state.sample, state.analysisState, state.options);
  DrawSamplePage(console, state.sample, state.analysis);
  if (state.figures) {
    state.figures->Write(state.measurementFileName, state.sample, state.analysis,
                         state.currentSampleIndex);
  }
}

enum class PageOutcome { Move, Finish };

// Handles the keys of a page until one moves to another sample or finishes the run.
PageOutcome HandlePageKeys(RunState& state, Console& console, Frontend& frontend) {
  const SampleList& list = state.sampleList;
  for (;;) {
    const Key key = frontend.WaitKey(console);
    if (key.extended) continue;  // arrows and function keys match no letter
    const int c = key.code;
    if (IsUpper(c, 'E')) {
      if (!state.exportDone) {
        const SampleEntry& entry = list.entries[state.currentSampleIndex - 1];
        ExportCurves(state.measurementFileName, state.sample, state.analysis, entry.name);
        EraseMenuItem(console, MenuItem::Export);
        state.exportDone = true;
      }
    } else if (IsUpper(c, 'G')) {
      if (!state.resultsSaved) {
        SaveParameters(MakeParameterSet(state.sample, state.analysis, state.analysisState),
                       state.owner);
        ++state.savedCount;
        EraseMenuItem(console, MenuItem::Save);
        state.resultsSaved = true;
      }
    } else if (IsUpper(c, 'P')) {
      if (state.currentSampleIndex < list.count()) {
        state.currentSampleIndex += 1;
        return PageOutcome::Move;
      }
    } else if (IsUpper(c, 'V')) {
      // The nearest marked sample before this one; when there is none, the forward search
      // finds this same sample again, which is loaded and drawn anew.
      int index = state.currentSampleIndex - 2;
      while (index >= 1 && !list.IsMarked(index + 1)) index -= 1;
      state.currentSampleIndex = index + 1;
      return PageOutcome::Move;
    } else if (IsUpper(c, 'F')) {
      return PageOutcome::Finish;
    }
  }
}

}  // namespace

void RunSession(RunState& state, Console& console, Frontend& frontend) {
  RunSelectionScreen(console, frontend, state.sampleList, state.selectionNotice);
  EnterAnalysisMode(console);

  state.currentSampleIndex = 1;
  for (;;) {
    state.currentSampleIndex = NextMarked(state.sampleList, state.currentSampleIndex);
    if (state.currentSampleIndex > state.sampleList.count()) break;
    DisplaySample(state, console);
    if (HandlePageKeys(state, console, frontend) == PageOutcome::Finish) break;
  }

  // The write-back also runs when only other files' records wait, so that a damaged
  // ResultsFile is reported; it then leaves the measurement file alone.
  FollowFile(state);
  if (FileExists(kResultsFileName) && FileLength(kResultsFileName) > 0) {
    const PendingRecords pending = PendingRecordsFor(state.measurementFileName, &state.owner);
    if (pending.own + pending.oldForm + pending.moved > 0) {
      EraseMenuItem(console, MenuItem::Copying);
    }
    state.writeBack = WriteBackResults(state.measurementFileName, {}, nullptr, &state.owner);
  } else {
    RemoveScratchFiles();
  }
}

int RunProgram(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  IgnoreOutputSignals();
  CommandLine line;
  try {
    line = ParseCommandLine(arguments);
  } catch (const std::invalid_argument& e) {
    err << "hystrem: " << e.what() << "\n" << "Try 'hystrem --help'.\n";
    return kExitUsage;
  }
  if (line.help || line.version) {
    if (line.help) {
      out << HelpText();
    } else {
      out << "hystrem " << HYSTREM_VERSION << "\n";
    }
    out.flush();
    if (!out) {
      err << "hystrem: cannot write to standard output\n";
      return kExitError;
    }
    return kExitOk;
  }
  switch (line.mode) {
    case RunMode::Import:
      return RunImport(line, out, err);
    case RunMode::Batch:
      return RunBatch(line, out, err);
    case RunMode::Interactive:
      break;
  }
  const std::string tail = FormCommandTail(line.files);
  if (tail.empty()) {
    err << kUsageLine << "\n";
    return kExitUsage;
  }

  std::unique_ptr<Frontend> frontend;
  try {
    if (line.headless) {
      frontend = MakeScriptFrontend(line.keys);
    }
  } catch (const std::invalid_argument& e) {
    err << "hystrem: --keys: " << e.what() << "\n";
    return kExitUsage;
  }

  RunState state;
  state.options = line.analysis;
  if (!line.plotsDir.empty()) {
    state.figures = std::make_shared<SampleFigureWriter>(
        line.plotsDir, line.plotFormat == "png" ? FigureFormat::Png : FigureFormat::Svg);
  }
  try {
    state.measurementFileName = FindCaseBlind(MeasurementFileNameFor(tail));
    // An instrument file would be read as a measurement file holding nothing.
    if (const Importer* format = RecognisedImporterOfFile(state.measurementFileName)) {
      throw HystremError(state.measurementFileName, 1,
                         std::string(format->kind) +
                             ", not a measurement file: import it first (hystrem --import "
                             "OUT.VSM " + state.measurementFileName +
                             "), or analyse it straight away with --batch");
    }
    ProtectMeasurementFile(state.measurementFileName);
    EnsureResultsFile();
    state.owner = RecordOwnerOf(state.measurementFileName);
    state.folder = std::make_shared<FileFolder>(state.measurementFileName);
    ReadEnd end;
    {
      const OpenedFile listed(state.measurementFileName);
      state.sampleList = BuildSampleList(listed, &end);
      state.listedStamp = listed.stamp();
    }
    state.notices = &err;
    if (end.hidesData) {
      err << "hystrem: " << UnreadTailWarning(state.measurementFileName, end) << "\n";
      state.selectionNotice = UnreadTailNotice(end.line);
    }
    TellPendingRecords(err, state.measurementFileName);
    if (!frontend) {
#ifdef HYSTREM_HAVE_WINDOW
      frontend = MakeWindowFrontend(state.measurementFileName);
#else
      throw HystremError("", 0, "this build has no window: run with --keys");
#endif
    }
    if (!line.screensDir.empty() || line.printText) {
      frontend = MakeRecordingFrontend(std::move(frontend), line.screensDir, line.printText);
    }
    Console console;
    RunSession(state, console, *frontend);
    console.SetMode(DisplayMode::Text);
    frontend->Close();
    TellWriteBack(err, state.measurementFileName, state.writeBack);
    return kExitOk;
  } catch (const HystremError& e) {
    if (frontend) frontend->Close();
    out.flush();
    err << "hystrem: " << e.what() << "\n";
    TellRecordsStay(err, state, e.what());
    return kExitError;
  } catch (const std::bad_alloc&) {
    if (frontend) frontend->Close();
    out.flush();
    err << "hystrem: out of memory; no file was changed\n";
    TellRecordsStay(err, state, "");
    return kExitError;
  } catch (const RunInterrupted& e) {
    if (frontend) frontend->Close();
    out.flush();
    if (FileExists(kResultsFileName) && FileLength(kResultsFileName) > 0) {
      err << "hystrem: the saved results stay in " << kResultsFileName
          << " and are merged at the next finish\n";
    }
    err << "hystrem: " << e.what() << "\n";
    return kExitInterrupted;
  } catch (const std::exception& e) {
    if (frontend) frontend->Close();
    err << "hystrem: " << e.what() << "\n";
    return kExitError;
  }
}

}  // namespace hystrem

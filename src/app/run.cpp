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
#include <optional>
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
  for (RunState::Saved& s : state.saved) s.index = found[s.index - 1] + 1;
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

// A digest of what a sample's analysis reads from the file (FNV-1a over the name, the note,
// the mass and the loaded points), taken before the analysis extends the curves: the same
// sample read from another version of the file gives the same digest only when it holds
// the same data.
std::uint64_t LoadedData(const Sample& sample) {
  std::uint64_t hash = 14695981039346656037ULL;
  const auto add = [&hash](const void* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      hash = (hash ^ static_cast<const unsigned char*>(bytes)[i]) * 1099511628211ULL;
    }
  };
  const auto addText = [&](const std::string& text) {
    const std::size_t size = text.size();
    add(&size, sizeof size);
    add(text.data(), size);
  };
  addText(sample.name);
  addText(sample.note);
  add(&sample.mass, sizeof sample.mass);
  for (const Curve* curve : {&sample.remanence, &sample.hysteresis}) {
    add(&curve->count, sizeof curve->count);
    for (const std::vector<float>* column :
         {&curve->field, &curve->fieldError, &curve->moment, &curve->momentError}) {
      add(column->data(), column->size() * sizeof(float));
    }
  }
  return hash;
}

// Before the finish: every sample this run saved must still hold, in the file about to be
// merged into, the data it was read with; a file changed since (an edit, a new version put
// in place) would get results of other data under their names. Another run's finish
// changes PAR lines only. When one sample differs or is gone, this run's records are
// taken out of the ResultsFile again and nothing is written. Returns the file's stamp as
// checked (nothing when this run saved nothing).
std::optional<FileStamp> CheckSavedSamples(RunState& state) {
  if (state.saved.empty()) return std::nullopt;
  const OpenedFile file(state.measurementFileName);
  const bool allSame = std::all_of(state.saved.begin(), state.saved.end(),
                                   [&](const RunState::Saved& s) { return s.stamp == file.stamp(); });
  if (allSame) return file.stamp();
  const SampleList now = BuildSampleList(file);
  const std::vector<int> found = FindEntriesAgain(state.sampleList, now);
  for (const RunState::Saved& s : state.saved) {
    if (s.stamp == file.stamp()) continue;
    const int at = found[s.index - 1];
    if (at < 0 || LoadedData(LoadSample(file, now.entries[at])) != s.data) {
      std::vector<std::string> records;
      for (const RunState::Saved& each : state.saved) records.push_back(each.record);
      WithdrawRecords(records);
      state.savedCount = 0;  // none of them waits any more
      throw HystremError(state.measurementFileName, 0, kChangedWhileRead);
    }
  }
  return file.stamp();
}

void DisplaySample(RunState& state, Console& console) {
  state.exportDone = false;
  state.resultsSaved = false;
  FollowFile(state);
  const OpenedFile file(state.measurementFileName);
  if (file.stamp() != state.listedStamp) ListAgain(state, file);
  const SampleEntry& entry = state.sampleList.entries[state.currentSampleIndex - 1];
  state.sample = LoadSample(file, entry);
  state.pageData = LoadedData(state.sample);
  state.pageStamp = file.stamp();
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
        state.saved.push_back(
            {state.currentSampleIndex, state.pageData, state.pageStamp,
             SaveParameters(MakeParameterSet(state.sample, state.analysis, state.analysisState),
                            state.owner)});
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
    // Another run's finish may come between the check and this one's lock: the file is
    // then checked again as that finish left it.
    for (int attempt = 1;; ++attempt) {
      const std::optional<FileStamp> checked = CheckSavedSamples(state);
      try {
        state.writeBack = WriteBackResults(state.measurementFileName, {},
                                           checked ? &*checked : nullptr, &state.owner);
        break;
      } catch (const HystremError& e) {
        if (e.message() != kChangedWhileMerged || attempt == 5) throw;
      }
    }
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
        line.plotsDir, line.plotFormat, line.plotResults);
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
    Console console(frontend->ShowsPixels());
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

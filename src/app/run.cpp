// The program's spine. One thread runs everything in a fixed order: the command line, the
// ResultsFile, the first pass over the measurement file, the selection screen, then one
// page per marked sample, rebuilt from the file each time it is shown, until F (or P past
// the last marked sample), and the finish that merges saved results into the file.
//
// The pages are driven by keys alone; nothing is redrawn while keys are handled. Errors of
// the file and platform layers end the program: they are caught in RunProgram, which
// restores the display first and then reports them.

#include "app/run.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "analysis/analysis.h"
#include "app/batch.h"
#include "app/import_command.h"
#include "display/analysis_page.h"
#include "display/selection_screen.h"
#include "files/export_file.h"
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

constexpr const char* kUsageLine = "Uso:  HYSTREM  arquivo-dos-dados";

constexpr const char* kHelp =
    "Usage: hystrem [OPTIONS] [--] FILE...\n"
    "       hystrem --batch [--format csv|json|magic] [--save] [--day-plot OUT]\n"
    "               [--day-plot-log] [--high-field METHOD] [--] FILE...\n"
    "       hystrem --import OUT.VSM [--name NAME] [--mass G] [--field-error MT]\n"
    "               [--moment-error UAM2] [--] INPUT...\n"
    "Analyses the remanence curves and hysteresis loops of a measurement file.\n"
    "FILE: the arguments after the options, joined by single blanks, name the file;\n"
    "it is upper-cased, \".VSM\" is added when the name holds no \".\", and it is found\n"
    "as on a case-blind file system. Options go before the file name.\n"
    "\n"
    "Interactive run (a window, or keys from a script):\n"
    "  --keys KEYS     run without a window; the key presses come from KEYS,\n"
    "                  tokens separated by commas: one character, or ENTER, ESC,\n"
    "                  SPACE, COMMA, UP, DOWN, LEFT, RIGHT, PGUP, PGDN, HOME, END,\n"
    "                  F1 to F10 (example: --keys ENTER,C,G,F)\n"
    "  --screens DIR   each time the program waits for a key, write the screen as\n"
    "                  shown to DIR/0001.png, 0002.png, ...\n"
    "                  (example: --screens shots)\n"
    "  --text          each time the program waits for a key, print the screen's text\n"
    "                  cells to standard output\n"
    "\n"
    "Batch analysis (every sample of the file in file order, no window):\n"
    "  --batch         analyse every sample as its page would and print one table\n"
    "                  row per sample on standard output\n"
    "                  (example: --batch SED1 > sed1.csv)\n"
    "  --format F      the table's form: csv (the default; a header row, CR LF line\n"
    "                  ends), json (an array of one object per sample), or magic (the\n"
    "                  MagIC specimens table) (example: --format json)\n"
    "  --save          as if G were pressed on every sample's page and F at the end:\n"
    "                  the parameters are written back into the file as PAR lines\n"
    "                  (example: --batch --save SED1)\n"
    "  --day-plot OUT  also draw Mrs/Ms against Hcr/Hc of the saturated fraction, one\n"
    "                  point per sample that has both, into OUT.svg or OUT.png\n"
    "                  (example: --day-plot sed1-day.svg)\n"
    "  --day-plot-log  log-log axes for the Day plot\n"
    "\n"
    "Analysis (interactive and batch):\n"
    "  --high-field METHOD\n"
    "                  local (the default): the high-field slope from the point of\n"
    "                  least local intercept; fit or fit:F: from a least-squares fit\n"
    "                  over |H| >= F x Hmax, 0 < F < 1, 0.7 when F is not given\n"
    "                  (example: --high-field fit:0.8)\n"
    "\n"
    "Import (instrument files into a measurement file):\n"
    "  --import OUT.VSM\n"
    "                  import instrument files (MicroMag, MagIC) into a measurement\n"
    "                  file; the inputs follow the options\n"
    "                  (example: --import S1.VSM loop.txt dcd.txt)\n"
    "  --name NAME     the sample's name in the measurement file (example: --name S1)\n"
    "  --mass G        the sample's mass in g (example: --mass 0.25)\n"
    "  --field-error MT\n"
    "                  the field uncertainty of every point, in mT\n"
    "                  (example: --field-error 0.5)\n"
    "  --moment-error UAM2\n"
    "                  the moment uncertainty of every point, in uAm2\n"
    "                  (example: --moment-error 0.01)\n"
    "\n"
    "  --help          this text\n"
    "  --version       the program's version\n"
    "\n"
    "Examples:\n"
    "  hystrem --keys ENTER,C,G,F examples/SED1\n"
    "  hystrem --batch --format json --day-plot day.svg examples/SED1 > sed1.json\n"
    "\n"
    "Exit status: 0 after a normal end, 1 after an error, 2 for a usage error,\n"
    "3 when the key script ended or the window was closed (no write-back).\n";

bool IsUpper(int key, char letter) {
  return std::toupper(key) == letter;
}

// The first marked sample at or after `index`; past the count when there is none.
int NextMarked(const SampleList& list, int index) {
  while (index <= list.count() && !list.IsMarked(index)) ++index;
  return index;
}

void DisplaySample(RunState& state, Console& console) {
  state.exportDone = false;
  state.resultsSaved = false;
  const SampleEntry& entry = state.sampleList.entries[state.currentSampleIndex - 1];
  state.sample = LoadSample(state.measurementFileName, entry);
  BeginSamplePage(console);
  state.analysis = AnalyseSample(state.sample, state.analysisState, state.options);
  DrawSamplePage(console, state.sample, state.analysis);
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
        SaveParameters(MakeParameterSet(state.sample, state.analysis, state.analysisState));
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

// A number option's value: a finite number >= 0.
float PositiveNumber(const std::string& option, const std::string& text) {
  std::size_t used = 0;
  double value = 0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || text.empty() || !std::isfinite(value) || value < 0 ||
      value > 3.0e38) {
    throw std::invalid_argument(option + " needs a number of 0 or more, not " + text);
  }
  return static_cast<float>(value);
}

// --high-field local | fit | fit:F with 0 < F < 1.
AnalysisOptions HighFieldOption(const std::string& text) {
  AnalysisOptions options;
  if (text == "local") return options;
  if (text == "fit" || text.rfind("fit:", 0) == 0) {
    options.highField = HighFieldMethod::Fit;
    if (text.size() > 4) {
      options.fitFraction = PositiveNumber("--high-field fit:F", text.substr(4));
      if (!(options.fitFraction > 0 && options.fitFraction < 1)) {
        throw std::invalid_argument("--high-field fit:F needs 0 < F < 1, not " + text.substr(4));
      }
    }
    return options;
  }
  throw std::invalid_argument("--high-field must be local, fit or fit:F, not " + text);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  std::size_t i = 0;
  auto value = [&](const std::string& option) -> std::string {
    if (i + 1 >= arguments.size()) throw std::invalid_argument(option + " needs a value");
    return arguments[++i];
  };
  for (; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.size() < 2 || a[0] != '-') break;
    if (a == "--keys") {
      line.headless = true;
      line.keys = value(a);
    } else if (a == "--screens") {
      line.screensDir = value(a);
    } else if (a == "--text") {
      line.printText = true;
    } else if (a == "--help" || a == "-h") {
      line.help = true;
    } else if (a == "--version") {
      line.version = true;
    } else if (a == "--batch") {
      line.batch = true;
    } else if (a == "--format") {
      line.format = value(a);
      if (line.format != "csv" && line.format != "json" && line.format != "magic") {
        throw std::invalid_argument("--format must be csv, json or magic, not " + line.format);
      }
    } else if (a == "--save") {
      line.save = true;
    } else if (a == "--day-plot") {
      line.dayPlot = value(a);
    } else if (a == "--day-plot-log") {
      line.dayPlotLog = true;
    } else if (a == "--import") {
      line.importTo = value(a);
    } else if (a == "--name") {
      line.importName = value(a);
    } else if (a == "--mass") {
      line.importMass = PositiveNumber(a, value(a));
      line.importMassGiven = true;
    } else if (a == "--field-error") {
      line.fieldErrorMt = PositiveNumber(a, value(a));
      line.fieldErrorGiven = true;
    } else if (a == "--moment-error") {
      line.momentErrorUam2 = PositiveNumber(a, value(a));
      line.momentErrorGiven = true;
    } else if (a == "--high-field") {
      line.analysis = HighFieldOption(value(a));
    } else {
      throw std::invalid_argument("unknown option " + a);
    }
  }
  for (; i < arguments.size(); ++i) line.files.push_back(arguments[i]);
  return line;
}

std::string FormCommandTail(const std::vector<std::string>& files) {
  std::string tail;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += files[i];
  }
  const std::size_t start = tail.find_first_not_of(' ');
  tail = start == std::string::npos ? std::string() : tail.substr(start);
  for (char& c : tail) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return tail;
}

std::string MeasurementFileNameFor(const std::string& commandTail) {
  if (commandTail.find('.') == std::string::npos) return commandTail + ".VSM";
  return commandTail;
}

std::string FindCaseBlind(const std::string& path) {
  if (path.empty()) return path;
  // Walk the components; each prefix found is the directory of the next component.
  std::string found;
  std::size_t start = 0;
  if (path[0] == '/') {
    found = "/";
    start = 1;
  }
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string component = path.substr(start, end - start);
    if (!component.empty()) {
      std::string candidate = found + component;
      if (component != "." && component != "..") candidate = ResolveCaseBlind(candidate);
      found = candidate;
    }
    if (end == path.size()) break;
    if (!found.empty() && found.back() != '/') found += '/';
    start = end + 1;
  }
  return found;
}

void RunSession(RunState& state, Console& console, Frontend& frontend) {
  RunSelectionScreen(console, frontend, state.sampleList);
  EnterAnalysisMode(console);

  state.currentSampleIndex = 1;
  for (;;) {
    state.currentSampleIndex = NextMarked(state.sampleList, state.currentSampleIndex);
    if (state.currentSampleIndex > state.sampleList.count()) break;
    DisplaySample(state, console);
    if (HandlePageKeys(state, console, frontend) == PageOutcome::Finish) break;
  }

  if (HasSavedResults()) {
    EraseMenuItem(console, MenuItem::Copying);
    WriteBackResults(state.measurementFileName);
  } else {
    RemoveScratchFiles();
  }
}

int RunProgram(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  CommandLine line;
  try {
    line = ParseCommandLine(arguments);
  } catch (const std::invalid_argument& e) {
    err << "hystrem: " << e.what() << "\n" << "Try 'hystrem --help'.\n";
    return kExitUsage;
  }
  if (line.help) {
    out << kHelp;
    return kExitOk;
  }
  if (line.version) {
    out << "hystrem " << HYSTREM_VERSION << "\n";
    return kExitOk;
  }
  if (!line.importTo.empty()) return RunImport(line, out, err);
  if (line.batch) return RunBatch(line, out, err);
  if (line.save || !line.dayPlot.empty() || line.dayPlotLog || line.format != "csv") {
    err << "hystrem: --save, --format and --day-plot go with --batch\n"
        << "Try 'hystrem --help'.\n";
    return kExitUsage;
  }
  const std::string tail = FormCommandTail(line.files);
  if (tail.empty()) {
    out << kUsageLine << "\n";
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
  try {
    EnsureResultsFile();
    state.measurementFileName = FindCaseBlind(MeasurementFileNameFor(tail));
    state.sampleList = BuildSampleList(state.measurementFileName);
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
    return kExitOk;
  } catch (const HystremError& e) {
    if (frontend) frontend->Close();
    out.flush();
    err << "hystrem: " << e.what() << "\n";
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

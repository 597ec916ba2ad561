// The command line as the program reads it. The interactive run takes options first, then
// the file name's words, which are joined, upper-cased and given ".VSM" when they hold no
// ".". A batch run or an import takes each argument that is not an option as a file of
// its own, and options anywhere before "--", so that a shell's file list (*.VSM) and
// options after it both work. One table, kOptions, says for each option whether it takes
// a value and which modes take it; the parsing reads nothing else.

#include "app/command_line.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "files/import_columns.h"
#include "files/importers.h"

namespace hystrem {

const char* const kUsageLine = "Uso:  HYSTREM  arquivo-dos-dados";

namespace {

// The help text around the import's list of formats, which comes from the importers'
// table.
const char* const kHelpBeforeFormats =
    "Usage: hystrem [OPTIONS] [--] FILE...\n"
    "       hystrem --batch [--format csv|json|magic] [--units] [--save]\n"
    "               [--plots DIR] [--plot-format svg|png|pdf] [--plot-results below|none]\n"
    "               [--day-plot OUT] [--day-plot-values total|saturated] [--day-plot-labels]\n"
    "               [--day-plot-bcr remanence|loop|both]\n"
    "               [--day-plot-mixing] [--day-plot-log] [--high-field METHOD]\n"
    "               [--s-ratio-field MT]\n"
    "               [--magic DIR [--magic-meta FILE]] [--jobs N] FILE... [--]\n"
    "               [FILE...]\n"
    "       hystrem --import OUT.VSM [--name NAME] [--mass G] [--field-error MT]\n"
    "               [--moment-error UAM2] [--no-center] [--drift linear] [--] INPUT...\n"
    "Analyses the remanence curves and hysteresis loops of a measurement file.\n"
    "FILE: in the interactive run, the arguments after the options, joined by single\n"
    "blanks, name the file; it is upper-cased, \".VSM\" is added when the name holds\n"
    "no \".\", and it is found as on a case-blind file system. Options go before the\n"
    "file name. In a batch run each argument is a file of its own, formed by the same\n"
    "rule. An import reads its inputs as named; OUT.VSM keeps its case and gets\n"
    "\".VSM\" when its file name holds no \".\". Options may follow the files; \"--\"\n"
    "ends them. A value follows its option as the next argument or after \"=\"\n"
    "(--format=json). Each part below lists the options of the modes it names; an\n"
    "option given to a mode that does not take it is a usage error.\n"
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
    "  --plots DIR     a figure of each sample shown, DIR/NAME.svg (as in a batch run)\n"
    "  --plot-format F svg (the default), png or pdf for the figures of --plots\n"
    "  --plot-results R\n"
    "                  below (the default): the results under the figure's panels;\n"
    "                  none: the panels alone\n"
    "\n"
    "Batch analysis (every sample of each file in file order, no window):\n"
    "  --batch         analyse every sample as its page would and print one table\n"
    "                  row per sample on standard output, the file first\n"
    "                  (example: --batch data/*.VSM > all.csv)\n"
    "  --format F      the table's form: csv (the default; a header row, CR LF line\n"
    "                  ends), json (an array of one object per sample), or magic (the\n"
    "                  MagIC specimens table) (example: --format json)\n"
    "  --units         a second CSV header line with each column's unit\n"
    "  --magic DIR     also write a whole MagIC contribution into DIR: the contribution,\n"
    "                  locations, sites, samples, specimens and measurements tables\n"
    "                  (DIR/NAME.txt) and the upload file of them all, DIR/upload.txt\n"
    "                  (example: --magic contribution)\n"
    "  --magic-meta FILE\n"
    "                  the contribution's names and metadata: a CSV file whose first line\n"
    "                  names its columns, specimen and any of sample, site, location,\n"
    "                  lat, lon, geologic_class, geologic_type, lithology, citation,\n"
    "                  location_type (example: --magic-meta sites.csv)\n"
    "  --save          as if G were pressed on every sample's page and F at the end:\n"
    "                  the parameters are written back into each file as PAR lines\n"
    "                  (example: --batch --save SED1)\n"
    "  --plots DIR     a figure of each sample: its loop, remanence curve and results,\n"
    "                  DIR/NAME.svg (example: --plots figures)\n"
    "  --plot-format F svg (the default), png or pdf for the figures of --plots\n"
    "  --plot-results R\n"
    "                  below (the default): the results under the figure's panels;\n"
    "                  none: the panels alone\n"
    "  --day-plot OUT  also draw Mrs/Ms against Hcr/Hc, one point per sample that has\n"
    "                  both, into OUT.svg or OUT.png (example: --day-plot day.svg)\n"
    "  --day-plot-values V\n"
    "                  total (the default): the whole sample's ratios, as the MagIC\n"
    "                  table has them; saturated: the saturated fraction's, as the\n"
    "                  pages show them\n"
    "  --day-plot-bcr B\n"
    "                  remanence (the default): Hcr from the remanence curve; loop:\n"
    "                  Bcr from the loop's Delta-M (Brh) and the loop's Mrs/Ms for\n"
    "                  every sample with a loop; both: the remanence curve's where it\n"
    "                  has the ratios, otherwise the loop's (a mark of its own)\n"
    "  --day-plot-labels\n"
    "                  each point with its sample's name\n"
    "  --day-plot-mixing\n"
    "                  the SD + MD mixing curve of magnetite (Dunlop 2002)\n"
    "  --day-plot-log  log-log axes for the Day plot\n"
    "  --s-ratio-field MT\n"
    "                  the back field of the table's S-ratio and HIRM, in mT (the\n"
    "                  default: 300) (example: --s-ratio-field 100)\n"
    "  --jobs N        analyse a file of 1 MB or more on N threads (the default: the\n"
    "                  cores available; 1: one thread); the output is the same\n"
    "                  whatever N is. With --plots a file is read on one thread.\n"
    "                  (example: --jobs 4)\n"
    "\n"
    "Analysis (interactive and batch):\n"
    "  --high-field METHOD\n"
    "                  auto (the default): local for a sample whose curves fit\n"
    "                  150 points once completed, fit for a denser one;\n"
    "                  local: the high-field slope from the point of least local\n"
    "                  intercept; fit or fit:F: from a least-squares line through the\n"
    "                  descending branch at |H| >= F x Hmax, 0 < F < 1, 0.7 when F is\n"
    "                  not given; ats or ats:F: the same points fitted with an\n"
    "                  approach-to-saturation term (example: --high-field fit:0.8)\n"
    "\n"
    "Import (instrument files into a measurement file):\n"
    "  --import OUT.VSM\n";

const char* const kHelpAfterFormats =
    "                  (example: --import S1.VSM loop.txt dcd.txt)\n"
    "\n"
    "Instrument files (import and batch; a batch run imports each instrument file in\n"
    "memory with these options and analyses it as its measurement file):\n"
    "  --name NAME     the sample's name in the measurement file (example: --name S1)\n"
    "  --mass G        the sample's mass in g (example: --mass 0.25)\n"
    "  --masses FILE   the masses of several specimens: a line of FILE per specimen,\n"
    "                  its name, mass and unit (g, mg or kg) separated by commas\n"
    "                  (example: --masses masses.csv, a line KMK242,2.1,mg)\n"
    "  --field-error MT\n"
    "                  the field uncertainty of every point, in mT, instead of the\n"
    "                  scatter of the field readings (example: --field-error 0.5)\n"
    "  --moment-error UAM2\n"
    "                  the moment uncertainty of every point, in uAm2, instead of the\n"
    "                  noise estimated from the curve (example: --moment-error 0.01)\n"
    "  --no-center     keep a loop's field and moment offsets (B0, M0) in the written\n"
    "                  curve; they are still found and reported\n"
    "  --drift linear  remove the linear drift that leaves a loop open at +Hmax,\n"
    "                  prorated over the measuring time (example: --drift linear)\n"
    "  --columns F,M[,FE,ME]\n"
    "                  in a plain column file, the numbers of the field's and the\n"
    "                  moment's columns, then of their uncertainties' where it has\n"
    "                  them (example: --columns 2,3 or 1,2,,3); otherwise the header's\n"
    "                  names say, or the first two columns are field and moment\n"
    "  --field-unit U  the field unit of a plain column file whose header does not\n"
    "                  say: T, mT, Oe or A/m (example: --field-unit Oe)\n"
    "  --moment-unit U the moment unit of a plain column file whose header does not\n"
    "                  say: Am2, emu, or per mass Am2/kg or emu/g with --mass\n"
    "                  (example: --moment-unit emu)\n"
    "\n"
    "  --help          this text (-h is the same)\n"
    "  --version       the program's version\n"
    "\n"
    "Examples:\n"
    "  hystrem --keys ENTER,C,G,F examples/SED1\n"
    "  hystrem --batch --format json --day-plot day.svg examples/SED1 > sed1.json\n"
    "  hystrem --batch data/*.VSM --plots figures --day-plot day.png > all.csv\n"
    "\n"
    "Exit status: 0 after a normal end, 1 after an error, 2 for a usage error,\n"
    "3 when the key script ended or the window was closed (no write-back).\n";

// `words` as lines of at most `width` columns, each `indent` blanks in.
std::string Wrapped(const std::string& words, std::size_t indent, std::size_t width) {
  std::string text, line;
  std::size_t start = 0;
  while (start < words.size()) {
    std::size_t end = words.find(' ', start);
    if (end == std::string::npos) end = words.size();
    const std::string word = words.substr(start, end - start);
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      text += std::string(indent, ' ') + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  if (!line.empty()) text += std::string(indent, ' ') + line + "\n";
  return text;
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

// A number option's value: a whole number from `least` to `most`.
long WholeNumber(const std::string& option, const std::string& text, long least, long most) {
  std::size_t used = 0;
  long value = 0;
  try {
    value = std::stol(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (text.empty() || used != text.size() || value < least || value > most) {
    throw std::invalid_argument(option + " needs a whole number from " + std::to_string(least) +
                                " to " + std::to_string(most) + ", not " + text);
  }
  return value;
}

// --high-field auto | local | fit[:F] | ats[:F] with 0 < F < 1.
AnalysisOptions HighFieldOption(const std::string& text) {
  AnalysisOptions options;
  if (text == "auto") return options;
  if (text == "local") {
    options.highField = HighFieldMethod::Local;
    return options;
  }
  for (const auto& [word, method] : {std::pair{std::string("fit"), HighFieldMethod::Fit},
                                     std::pair{std::string("ats"), HighFieldMethod::Ats}}) {
    if (text != word && text.rfind(word + ":", 0) != 0) continue;
    options.highField = method;
    if (text.size() > word.size()) {
      const std::string fraction = text.substr(word.size() + 1);
      options.fitFraction = PositiveNumber("--high-field " + word + ":F", fraction);
      if (!(options.fitFraction > 0 && options.fitFraction < 1)) {
        throw std::invalid_argument("--high-field " + word + ":F needs 0 < F < 1, not " +
                                    fraction);
      }
    }
    return options;
  }
  throw std::invalid_argument("--high-field must be auto, local, fit, fit:F, ats or ats:F, not " +
                              text);
}

// The options, each with the modes that take it. An option given to a mode that does not
// take it is a usage error: a run never ignores what it was asked for. Each value is
// checked as it is taken, before the run reads or writes anything.
//
// Adding an option: a field of CommandLine, a row here (its modes, and a `take` that
// checks the value and sets the field), and its lines in the help text under the part
// that names its modes (a test holds the help to this table), the manual page and the
// README (a test holds them to the help).
using Modes = unsigned;
constexpr Modes ModeBit(RunMode mode) { return 1u << static_cast<unsigned>(mode); }
constexpr Modes kInteractive = ModeBit(RunMode::Interactive);
constexpr Modes kBatch = ModeBit(RunMode::Batch);
constexpr Modes kImport = ModeBit(RunMode::Import);
constexpr Modes kEveryMode = kInteractive | kBatch | kImport;
// The modes that read instrument files and make curves of them: their options (the
// specimen, its uncertainties, the loop's processing) belong to each such mode, so a mode
// that starts reading instrument files is added here, once.
constexpr Modes kReadingInstrumentFiles = kImport | kBatch;

struct Option {
  const char* name;
  bool takesValue;
  Modes modes;
  // Takes the option's value ("" for an option without one) into `line`; throws
  // std::invalid_argument for a bad value.
  void (*take)(CommandLine& line, const std::string& value);
};

const Option kOptions[] = {
    {"--keys", true, kInteractive,
     [](CommandLine& line, const std::string& value) {
       line.headless = true;
       line.keys = value;
     }},
    {"--screens", true, kInteractive,
     [](CommandLine& line, const std::string& value) { line.screensDir = value; }},
    {"--text", false, kInteractive,
     [](CommandLine& line, const std::string&) { line.printText = true; }},
    {"--help", false, kEveryMode, [](CommandLine& line, const std::string&) { line.help = true; }},
    {"--version", false, kEveryMode,
     [](CommandLine& line, const std::string&) { line.version = true; }},
    {"--batch", false, kBatch, [](CommandLine& line, const std::string&) { line.batch = true; }},
    {"--format", true, kBatch,
     [](CommandLine& line, const std::string& value) {
       if (value != "csv" && value != "json" && value != "magic") {
         throw std::invalid_argument("--format must be csv, json or magic, not " + value);
       }
       line.format = value;
     }},
    {"--save", false, kBatch, [](CommandLine& line, const std::string&) { line.save = true; }},
    {"--units", false, kBatch, [](CommandLine& line, const std::string&) { line.units = true; }},
    {"--magic", true, kBatch,
     [](CommandLine& line, const std::string& value) {
       if (value.empty()) throw std::invalid_argument("--magic needs a folder");
       line.magicDir = value;
     }},
    {"--magic-meta", true, kBatch,
     [](CommandLine& line, const std::string& value) {
       if (value.empty()) throw std::invalid_argument("--magic-meta needs a file");
       line.magicMeta = value;
     }},
    {"--day-plot", true, kBatch,
     [](CommandLine& line, const std::string& value) { line.dayPlot = value; }},
    {"--day-plot-log", false, kBatch,
     [](CommandLine& line, const std::string&) { line.dayPlotLog = true; }},
    {"--day-plot-values", true, kBatch,
     [](CommandLine& line, const std::string& value) {
       if (value != "total" && value != "saturated") {
         throw std::invalid_argument("--day-plot-values must be total or saturated, not " + value);
       }
       line.dayPlotSaturated = value == "saturated";
       line.dayPlotValuesGiven = true;
     }},
    {"--day-plot-bcr", true, kBatch,
     [](CommandLine& line, const std::string& value) {
       if (value == "remanence") {
         line.dayPlotBcr = DayPlotBcr::Remanence;
       } else if (value == "loop") {
         line.dayPlotBcr = DayPlotBcr::Loop;
       } else if (value == "both") {
         line.dayPlotBcr = DayPlotBcr::Both;
       } else {
         throw std::invalid_argument("--day-plot-bcr must be remanence, loop or both, not " +
                                     value);
       }
       line.dayPlotBcrGiven = true;
     }},
    {"--day-plot-labels", false, kBatch,
     [](CommandLine& line, const std::string&) { line.dayPlotLabels = true; }},
    {"--day-plot-mixing", false, kBatch,
     [](CommandLine& line, const std::string&) { line.dayPlotMixing = true; }},
    {"--jobs", true, kBatch,
     [](CommandLine& line, const std::string& value) {
       line.jobs = static_cast<unsigned>(WholeNumber("--jobs", value, 1, kMostJobs));
     }},
    {"--plots", true, kInteractive | kBatch,
     [](CommandLine& line, const std::string& value) {
       if (value.empty()) throw std::invalid_argument("--plots needs a folder");
       line.plotsDir = value;
     }},
    {"--plot-format", true, kInteractive | kBatch,
     [](CommandLine& line, const std::string& value) {
       const std::optional<FigureFormat> format = FigureFormatNamed(value);
       if (!format) {
         throw std::invalid_argument("--plot-format must be svg, png or pdf, not " + value);
       }
       line.plotFormat = *format;
       line.plotFormatGiven = true;
     }},
    {"--plot-results", true, kInteractive | kBatch,
     [](CommandLine& line, const std::string& value) {
       if (value != "below" && value != "none") {
         throw std::invalid_argument("--plot-results must be below or none, not " + value);
       }
       line.plotResults = value == "below" ? FigureResults::Below : FigureResults::None;
       line.plotResultsGiven = true;
     }},
    {"--high-field", true, kInteractive | kBatch,
     [](CommandLine& line, const std::string& value) {
       const AnalysisOptions method = HighFieldOption(value);
       line.analysis.highField = method.highField;
       line.analysis.fitFraction = method.fitFraction;
     }},
    {"--s-ratio-field", true, kBatch,
     [](CommandLine& line, const std::string& value) {
       line.analysis.sRatioFieldMt = PositiveNumber("--s-ratio-field", value);
       if (!(line.analysis.sRatioFieldMt > 0)) {
         throw std::invalid_argument("--s-ratio-field needs a field above 0 mT, not " + value);
       }
     }},
    {"--import", true, kImport,
     [](CommandLine& line, const std::string& value) {
       if (value.empty()) throw std::invalid_argument("--import needs the measurement file to write");
       line.importTo = value;
     }},
    {"--name", true, kReadingInstrumentFiles,
     [](CommandLine& line, const std::string& value) { line.importName = value; }},
    {"--mass", true, kReadingInstrumentFiles,
     [](CommandLine& line, const std::string& value) {
       line.importMass = PositiveNumber("--mass", value);
       line.importMassGiven = true;
     }},
    {"--masses", true, kReadingInstrumentFiles,
     [](CommandLine& line, const std::string& value) {
       if (value.empty()) throw std::invalid_argument("--masses needs the file of masses");
       line.importMasses = value;
     }},
    {"--field-error", true, kReadingInstrumentFiles,
     [](CommandLine& line, const std::string& value) {
       line.fieldErrorMt = PositiveNumber("--field-error", value);
       line.fieldErrorGiven = true;
     }},
    {"--moment-error", true, kReadingInstrumentFiles,
     [](CommandLine& line, const std::string& value) {
       line.momentErrorUam2 = PositiveNumber("--moment-error", value);
       line.momentErrorGiven = true;
     }},
    {"--no-center", false, kReadingInstrumentFiles,
     [](CommandLine& line, const std::string&) { line.importNoCenter = true; }},
    {"--drift", true, kReadingInstrumentFiles,
     [](CommandLine& line, const std::string& value) {
       if (value != "linear") throw std::invalid_argument("--drift must be linear, not " + value);
       line.importLinearDrift = true;
     }},
    {"--columns", true, kReadingInstrumentFiles,
     [](CommandLine& line, const std::string& value) {
       ColumnOptions check;
       ParseColumnList(value, check);
       line.importColumns = value;
     }},
    {"--field-unit", true, kReadingInstrumentFiles,
     [](CommandLine& line, const std::string& value) {
       if (!FieldUnitMt(value)) {
         throw std::invalid_argument("--field-unit must be T, mT, Oe or A/m, not " + value);
       }
       line.fieldUnit = value;
     }},
    {"--moment-unit", true, kReadingInstrumentFiles,
     [](CommandLine& line, const std::string& value) {
       if (!MomentUnitOf(value)) {
         throw std::invalid_argument("--moment-unit must be Am2, emu, Am2/kg or emu/g, not " +
                                     value);
       }
       line.momentUnit = value;
     }},
};

// Short spellings of options of the table.
constexpr std::pair<const char*, const char*> kShortOptions[] = {{"-h", "--help"}};

const Option* FindOption(std::string_view name) {
  for (const auto& [shortName, longName] : kShortOptions) {
    if (name == shortName) name = longName;
  }
  for (const Option& option : kOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// The mode as the messages name it.
std::string ModeName(RunMode mode) {
  switch (mode) {
    case RunMode::Interactive:
      return "the interactive run";
    case RunMode::Batch:
      return "--batch";
    case RunMode::Import:
      return "--import";
  }
  return "";
}

// "--jobs does not go with --import (it is an option of --batch)".
std::string WrongModeMessage(const Option& option, RunMode mode) {
  std::vector<std::string> owners;
  for (const RunMode m : {RunMode::Interactive, RunMode::Batch, RunMode::Import}) {
    if (option.modes & ModeBit(m)) owners.push_back(ModeName(m));
  }
  std::string message = std::string(option.name) + " does not go with " + ModeName(mode);
  // An option that names its mode (--batch) needs no saying where it belongs.
  if (owners.size() == 1 && owners.front() == option.name) return message;
  std::string list;
  for (std::size_t i = 0; i < owners.size(); ++i) {
    if (i > 0) list += i + 1 == owners.size() ? " and " : ", ";
    list += owners[i];
  }
  return message + " (it is an option of " + list + ")";
}

}  // namespace

std::string HelpText() {
  // 84 columns: the width this paragraph had when it listed three formats.
  return kHelpBeforeFormats +
         Wrapped("import instrument files (" + ImporterNames() +
                     ") into a measurement file; the inputs follow the options",
                 18, 84) +
         kHelpAfterFormats;
}

std::vector<std::string> OptionNames() {
  std::vector<std::string> names;
  for (const Option& option : kOptions) names.emplace_back(option.name);
  return names;
}

bool ModeTakes(RunMode mode, std::string_view option) {
  const Option* found = FindOption(option);
  return found != nullptr && (found->modes & ModeBit(mode));
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  // An import, or else a batch run, named anywhere before "--", takes every argument that
  // is not an option as a file and keeps reading options after them.
  for (const std::string& a : arguments) {
    if (a == "--") break;
    if (a == "--import" || a.rfind("--import=", 0) == 0) {
      line.mode = RunMode::Import;
    } else if (a == "--batch" && line.mode == RunMode::Interactive) {
      line.mode = RunMode::Batch;
    }
  }
  std::size_t i = 0;
  for (; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.size() < 2 || a[0] != '-') {
      if (line.mode == RunMode::Interactive) break;
      line.files.push_back(a);
      continue;
    }
    // "--name=value" or "--name value".
    const std::size_t equals = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
    const std::string name = a.substr(0, equals);
    const Option* option = FindOption(name);
    if (option == nullptr) throw std::invalid_argument("unknown option " + a);
    std::string value;
    if (equals != std::string::npos) {
      if (!option->takesValue) throw std::invalid_argument(name + " takes no value");
      value = a.substr(equals + 1);
    } else if (option->takesValue) {
      if (i + 1 >= arguments.size()) throw std::invalid_argument(name + " needs a value");
      value = arguments[++i];
    }
    if (!(option->modes & ModeBit(line.mode))) {
      throw std::invalid_argument(WrongModeMessage(*option, line.mode));
    }
    option->take(line, value);
  }
  for (; i < arguments.size(); ++i) line.files.push_back(arguments[i]);
  if (line.plotResultsGiven && line.plotsDir.empty()) {
    throw std::invalid_argument("--plot-results goes with --plots DIR");
  }
  if (line.plotFormatGiven && line.plotsDir.empty()) {
    throw std::invalid_argument("--plot-format goes with --plots DIR");
  }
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

}  // namespace hystrem

#pragma once
// The command line: the options, the help text, and the measurement file's name formed
// from the command tail.

#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"
#include "display/day_plot.h"
#include "display/figure.h"
#include "display/sample_figure.h"

namespace hystrem {

// What a run does: the interactive run (a window, or keys from a script), a batch analysis
// of whole files (--batch), or an import of instrument files (--import, which wins over
// --batch). Each option belongs to some of them.
enum class RunMode { Interactive, Batch, Import };

struct CommandLine {
  RunMode mode = RunMode::Interactive;
  // Interactive: the words of one name, joined by single blanks (the command tail). Batch
  // and import: one file each.
  std::vector<std::string> files;
  bool headless = false;           // --keys given
  std::string keys;
  std::string screensDir;  // --screens
  bool printText = false;  // --text
  bool help = false;
  bool version = false;

  // Batch analysis of whole files.
  bool batch = false;          // --batch
  std::string format = "csv";  // --format csv | json | magic
  bool save = false;           // --save: G on every sample, then the finish
  bool units = false;          // --units: the CSV's second header line
  std::string magicDir;        // --magic DIR: a whole MagIC contribution
  std::string magicMeta;       // --magic-meta FILE: its names and metadata
  std::string dayPlot;         // --day-plot OUT.svg or OUT.png
  bool dayPlotLog = false;     // --day-plot-log
  bool dayPlotSaturated = false;  // --day-plot-values saturated (total by default)
  bool dayPlotValuesGiven = false;
  DayPlotBcr dayPlotBcr = DayPlotBcr::Remanence;  // --day-plot-bcr
  bool dayPlotBcrGiven = false;
  bool dayPlotLabels = false;  // --day-plot-labels
  bool dayPlotMixing = false;  // --day-plot-mixing
  unsigned jobs = 0;           // --jobs N: threads of a batch; 0: the cores available
  // Not options: the least file size read on several threads (-1: the program's own) and
  // the size of a range (0: the program's own), so that tests can split small files.
  long long threadsFromBytes = -1;
  long long rangeBytes = 0;
  long long aheadBytes = 0;  // the file's bytes whose results are held at once (0: own)

  // Figures of the samples (batch and interactive).
  std::string plotsDir;            // --plots DIR
  FigureFormat plotFormat = FigureFormat::Svg;  // --plot-format svg | png | pdf
  bool plotFormatGiven = false;
  FigureResults plotResults = FigureResults::Below;  // --plot-results below | none
  bool plotResultsGiven = false;

  // Import of instrument files into a measurement file.
  std::string importTo;  // --import OUT.VSM; the files are the inputs
  std::string importName;  // --name
  bool importMassGiven = false;
  float importMass = 0;  // --mass, g
  std::string importMasses;  // --masses FILE
  bool fieldErrorGiven = false;
  float fieldErrorMt = 0;  // --field-error
  bool momentErrorGiven = false;
  float momentErrorUam2 = 0;  // --moment-error
  bool importNoCenter = false;     // --no-center
  bool importLinearDrift = false;  // --drift linear
  std::string importColumns;       // --columns, as given (checked when taken)
  std::string fieldUnit;           // --field-unit
  std::string momentUnit;          // --moment-unit

  AnalysisOptions analysis;  // --high-field local | fit | fit:F
};

// The most threads --jobs takes.
constexpr long kMostJobs = 256;

// Throws std::invalid_argument with a message for an unknown option, a missing or bad
// value, and an option that the run's mode does not take. An option's value follows it as
// the next argument or after "=" ("--format=json").
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The long name of every option, as the help lists them.
std::vector<std::string> OptionNames();

// Whether a run of `mode` takes the option of this long name.
bool ModeTakes(RunMode mode, std::string_view option);

// The command tail as the program forms it: leading blanks dropped, a to z upper-cased.
std::string FormCommandTail(const std::vector<std::string>& files);

// The measurement file's name: the tail, with ".VSM" when it holds no "." at all.
std::string MeasurementFileNameFor(const std::string& commandTail);

// The line printed when no file name is given.
extern const char* const kUsageLine;

// The text of --help.
std::string HelpText();

}  // namespace hystrem

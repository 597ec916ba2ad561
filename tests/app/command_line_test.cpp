#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "app/command_line.h"
#include "app/run.h"
#include "support/expect_error.h"
#include "support/program_runner.h"
#include "support/scratch_directory.h"

namespace hystrem {
namespace {

using testing::ScratchDirectory;

TEST(CommandLine, OptionsThenFiles) {
  const CommandLine line =
      ParseCommandLine({"--keys", "C,F", "--text", "--screens", "shots", "my", "data"});
  EXPECT_TRUE(line.headless);
  EXPECT_EQ(line.keys, "C,F");
  EXPECT_TRUE(line.printText);
  EXPECT_EQ(line.screensDir, "shots");
  EXPECT_EQ(line.files, (std::vector<std::string>{"my", "data"}));

  // After "--" and after the first file name, everything is a file name.
  EXPECT_EQ(ParseCommandLine({"--", "--text"}).files, (std::vector<std::string>{"--text"}));
  EXPECT_EQ(ParseCommandLine({"a", "--text"}).files, (std::vector<std::string>{"a", "--text"}));

  EXPECT_THROW(ParseCommandLine({"--bogus", "f"}), std::invalid_argument);
  EXPECT_THROW(ParseCommandLine({"--keys"}), std::invalid_argument);
}

TEST(CommandLine, BatchAndImportTakeEachArgumentAsAFileAndOptionsAfterThem) {
  // A shell's file list, then options: each argument its own file.
  CommandLine line = ParseCommandLine(
      {"--batch", "a.VSM", "b c.VSM", "--plots", "figs", "d.VSM", "--day-plot", "day.png"});
  EXPECT_TRUE(line.batch);
  EXPECT_EQ(line.files, (std::vector<std::string>{"a.VSM", "b c.VSM", "d.VSM"}));
  EXPECT_EQ(line.plotsDir, "figs");
  EXPECT_EQ(line.dayPlot, "day.png");
  // --batch may come after the files too; "--" ends the options.
  line = ParseCommandLine({"a.VSM", "--batch", "--", "--save", "-x"});
  EXPECT_TRUE(line.batch);
  EXPECT_FALSE(line.save);
  EXPECT_EQ(line.files, (std::vector<std::string>{"a.VSM", "--save", "-x"}));
  line = ParseCommandLine({"--import", "OUT.VSM", "x.hys", "--mass", "0.2", "y.dcd"});
  EXPECT_EQ(line.importTo, "OUT.VSM");
  EXPECT_EQ(line.files, (std::vector<std::string>{"x.hys", "y.dcd"}));
  EXPECT_FLOAT_EQ(line.importMass, 0.2f);
  // An option after a file is still an unknown option there.
  EXPECT_THROW(ParseCommandLine({"--batch", "a", "--bogus"}), std::invalid_argument);

  line = ParseCommandLine({"--batch", "--day-plot-values", "saturated", "--day-plot-labels",
                           "--day-plot-mixing", "--plot-format", "png", "--units", "a",
                           "--plots", "figs"});
  EXPECT_TRUE(line.dayPlotSaturated);
  EXPECT_TRUE(line.dayPlotLabels);
  EXPECT_TRUE(line.dayPlotMixing);
  EXPECT_EQ(line.plotFormat, FigureFormat::Png);
  EXPECT_TRUE(line.units);
  EXPECT_THROW(ParseCommandLine({"--batch", "--day-plot-values", "both", "a"}),
               std::invalid_argument);
  EXPECT_EQ(ParseCommandLine({"--batch", "a"}).dayPlotBcr, DayPlotBcr::Remanence);
  for (const auto& [word, bcr] : {std::pair{"remanence", DayPlotBcr::Remanence},
                                  std::pair{"loop", DayPlotBcr::Loop},
                                  std::pair{"both", DayPlotBcr::Both}}) {
    EXPECT_EQ(ParseCommandLine({"--batch", "--day-plot-bcr", word, "a"}).dayPlotBcr, bcr) << word;
  }
  EXPECT_THROW(ParseCommandLine({"--batch", "--day-plot-bcr", "brh", "a"}),
               std::invalid_argument);
  EXPECT_THROW(ParseCommandLine({"--batch", "--plot-format", "jpg", "a"}), std::invalid_argument);
  EXPECT_THROW(ParseCommandLine({"--batch", "--plot-format", "png", "a"}), std::invalid_argument);

  EXPECT_EQ(ParseCommandLine({"--batch", "a"}).jobs, 0u);  // the cores available
  EXPECT_EQ(ParseCommandLine({"--batch", "a", "--jobs", "4"}).jobs, 4u);
  for (const char* bad : {"0", "-2", "1.5", "4x", "", "257"}) {
    EXPECT_THROW(ParseCommandLine({"--batch", "--jobs", bad, "a"}), std::invalid_argument) << bad;
  }
}

// What a parsed command line asks for, one field after another, so that two spellings of
// one request can be compared whole.
std::string Summary(const CommandLine& l) {
  std::ostringstream s;
  s << static_cast<int>(l.mode) << "|";
  for (const auto& f : l.files) s << f << ";";
  s << "|" << l.headless << l.keys << "|" << l.screensDir << "|" << l.printText << l.help
    << l.version << l.batch << "|" << l.format << "|" << l.save << l.units << "|" << l.dayPlot
    << "|" << l.dayPlotLog << l.dayPlotSaturated << l.dayPlotValuesGiven << l.dayPlotLabels
    << l.dayPlotMixing << "|" << l.jobs << "|" << l.plotsDir << "|" << FigureFormatName(l.plotFormat) << "|"
    << l.importTo << "|" << l.importName << "|" << l.importMassGiven << l.importMass << "|"
    << l.fieldErrorGiven << l.fieldErrorMt << "|" << l.momentErrorGiven << l.momentErrorUam2
    << "|" << l.importNoCenter << l.importLinearDrift << "|"
    << static_cast<int>(l.analysis.highField) << l.analysis.fitFraction;
  return s.str();
}

TEST(CommandLine, EveryOptionWithAValueTakesItAfterAnEqualsSign) {
  // A value for each option that takes one, in a mode that takes it; values holding "=",
  // ":" and "," show that only the first "=" splits.
  const std::map<std::string, std::pair<std::vector<std::string>, std::string>> values = {
      {"--keys", {{}, "ENTER,C,F"}},
      {"--screens", {{}, "shots"}},
      {"--format", {{"--batch"}, "json"}},
      {"--day-plot", {{"--batch"}, "day.svg"}},
      {"--magic", {{"--batch"}, "contribution"}},
      {"--magic-meta", {{"--batch"}, "meta.csv"}},
      {"--day-plot-values", {{"--batch"}, "saturated"}},
      {"--day-plot-bcr", {{"--batch"}, "both"}},
      {"--jobs", {{"--batch"}, "4"}},
      {"--plots", {{"--batch"}, "a=b"}},
      {"--plot-format", {{"--batch", "--plots", "figs"}, "png"}},
      {"--plot-results", {{"--batch", "--plots", "figs"}, "none"}},
      {"--high-field", {{"--batch"}, "fit:0.8"}},
      {"--s-ratio-field", {{"--batch"}, "100"}},
      {"--import", {{}, "OUT.VSM"}},
      {"--name", {{"--import", "O"}, "S=1"}},
      {"--mass", {{"--import", "O"}, "0.25"}},
      {"--field-error", {{"--import", "O"}, "0.5"}},
      {"--moment-error", {{"--import", "O"}, "0.01"}},
      {"--drift", {{"--import", "O"}, "linear"}},
      {"--columns", {{"--import", "O"}, "2,3,,4"}},
      {"--masses", {{"--import", "O"}, "m=1.csv"}},
      {"--field-unit", {{"--batch"}, "A/m"}},
      {"--moment-unit", {{"--import", "O"}, "Am2/kg"}},
  };
  std::set<std::string> covered;
  for (const std::string& option : OptionNames()) {
    const auto it = values.find(option);
    if (it == values.end()) {
      // An option without a value refuses one.
      EXPECT_TRUE(testing::Throws<std::invalid_argument>(
          [&] { ParseCommandLine({option + "=yes", "f"}); }, option + " takes no value"))
          << option;
      continue;
    }
    covered.insert(option);
    const auto& [before, value] = it->second;
    std::vector<std::string> apart = before, joined = before;
    apart.insert(apart.end(), {option, value, "f"});
    joined.insert(joined.end(), {option + "=" + value, "f"});
    const CommandLine line = ParseCommandLine(joined);
    EXPECT_EQ(Summary(line), Summary(ParseCommandLine(apart))) << option;
    EXPECT_NE(Summary(line), Summary(ParseCommandLine(before))) << option << " changed nothing";
  }
  EXPECT_EQ(covered.size(), values.size()) << "a value above for an option the program lacks";
}

// --high-field sets the method only: a back field given before it is kept.
TEST(CommandLine, BackFieldOfTheSRatioIsKeptByTheHighFieldMethod) {
  EXPECT_EQ(ParseCommandLine({"--batch", "f"}).analysis.sRatioFieldMt, 300.0f);
  const CommandLine line =
      ParseCommandLine({"--batch", "--s-ratio-field", "100", "--high-field", "fit:0.8", "f"});
  EXPECT_EQ(line.analysis.sRatioFieldMt, 100.0f);
  EXPECT_EQ(line.analysis.highField, HighFieldMethod::Fit);
  EXPECT_EQ(line.analysis.fitFraction, 0.8f);
  for (const char* bad : {"0", "-5", "x"}) {
    EXPECT_THROW(ParseCommandLine({"--batch", "--s-ratio-field", bad, "f"}),
                 std::invalid_argument)
        << bad;
  }
  EXPECT_THROW(ParseCommandLine({"--s-ratio-field", "100", "f"}), std::invalid_argument);
}

TEST(CommandLine, AnOptionOfAnotherModeIsAUsageErrorNamingTheOptionAndTheMode) {
  ScratchDirectory dir;
  const std::string out = (dir.path() / "OUT.VSM").string();
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {{"--import", out, "--format", "json", "K1.hys"},
       "--format does not go with --import (it is an option of --batch)"},
      {{"--import", out, "K1.hys", "--jobs", "2"},  // after the inputs too
       "--jobs does not go with --import (it is an option of --batch)"},
      {{"--import", out, "--plots", "figs", "K1.hys"},
       "--plots does not go with --import (it is an option of the interactive run and --batch)"},
      {{"--import", out, "--units", "K1.hys"},
       "--units does not go with --import (it is an option of --batch)"},
      {{"--import", out, "--keys", "C", "K1.hys"},
       "--keys does not go with --import (it is an option of the interactive run)"},
      {{"--import", out, "--high-field=fit", "K1.hys"},
       "--high-field does not go with --import (it is an option of the interactive run and "
       "--batch)"},
      // --import wins over --batch, wherever each stands.
      {{"--batch", "--import", out, "K1.hys"}, "--batch does not go with --import"},
      {{"--keys", "C", "--no-center", "a.VSM"},
       "--no-center does not go with the interactive run (it is an option of --batch and "
       "--import)"},
      {{"--drift=linear", "a.VSM"},
       "--drift does not go with the interactive run (it is an option of --batch and "
       "--import)"},
      {{"--batch", "--screens", "shots", "a.VSM"},
       "--screens does not go with --batch (it is an option of the interactive run)"},
      {{"--mass", "1", "a"},
       "--mass does not go with the interactive run (it is an option of --batch and --import)"},
      {{"--jobs", "2", "a"}, "--jobs does not go with the interactive run (it is an option of --batch)"},
      {{"--save", "a"}, "--save does not go with the interactive run (it is an option of --batch)"},
      // The value is read before the mode is looked at, so a wrong value is named as such
      // only in a mode that takes the option.
      {{"--batch", "--format=xml", "a"}, "--format must be csv, json or magic, not xml"},
      {{"--batch", "--format=", "a"}, "--format must be csv, json or magic, not "},
      {{"--import=", "K1.hys"}, "--import needs the measurement file to write"},
      {{"--batch", "--text=1", "a"}, "--text takes no value"},
      {{"--batch", "--bogus=1", "a"}, "unknown option --bogus=1"},
      {{"-h=1"}, "unknown option -h=1"},
  };
  for (const Case& c : cases) {
    std::ostringstream stdoutText, stderrText;
    const int status = RunProgram(c.arguments, stdoutText, stderrText);
    EXPECT_EQ(status, 2) << c.message;
    EXPECT_EQ(stderrText.str(), "hystrem: " + std::string(c.message) + "\nTry 'hystrem --help'.\n");
    EXPECT_EQ(stdoutText.str(), "");
  }
  EXPECT_FALSE(std::filesystem::exists(out));  // no import began
  // Each mode's own options, and those of every mode, are taken.
  EXPECT_NO_THROW(ParseCommandLine({"--import", "O", "--mass", "1", "--drift", "linear", "-h", "x"}));
  EXPECT_NO_THROW(ParseCommandLine({"--batch", "--jobs", "2", "--plots", "d", "--version", "x"}));
  EXPECT_NO_THROW(ParseCommandLine({"--batch", "--mass", "1", "--name", "S", "--no-center", "x"}));
  EXPECT_NO_THROW(ParseCommandLine({"--plots", "d", "--plot-format", "png", "--keys", "C", "x"}));
}

TEST(CommandLine, CommandTailAndFileName) {
  struct Case {
    std::vector<std::string> files;
    const char* tail;
    const char* fileName;
  };
  const Case cases[] = {
      {{"data"}, "DATA", "DATA.VSM"},
      {{"data.txt"}, "DATA.TXT", "DATA.TXT"},
      {{"../data"}, "../DATA", "../DATA"},  // the "." of the directory part counts
      {{"my", "data "}, "MY DATA ", "MY DATA .VSM"},  // blanks stay part of the name
      {{"  sed1"}, "SED1", "SED1.VSM"},
      {{"Über"}, "\xC3\x9C" "BER", "\xC3\x9C" "BER.VSM"},  // only a to z change case
      {{}, "", ".VSM"},
  };
  for (const Case& c : cases) {
    const std::string tail = FormCommandTail(c.files);
    EXPECT_EQ(tail, c.tail);
    EXPECT_EQ(MeasurementFileNameFor(tail), c.fileName);
  }
}

}  // namespace
}  // namespace hystrem

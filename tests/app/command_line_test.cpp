#include <gtest/gtest.h>

#include <stdexcept>

#include "app/command_line.h"
#include "support/program_runner.h"

namespace hystrem {
namespace {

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
  EXPECT_EQ(line.plotFormat, "png");
  EXPECT_TRUE(line.units);
  EXPECT_THROW(ParseCommandLine({"--batch", "--day-plot-values", "both", "a"}),
               std::invalid_argument);
  EXPECT_THROW(ParseCommandLine({"--batch", "--plot-format", "jpg", "a"}), std::invalid_argument);
  EXPECT_THROW(ParseCommandLine({"--batch", "--plot-format", "png", "a"}), std::invalid_argument);

  EXPECT_EQ(ParseCommandLine({"--batch", "a"}).jobs, 0u);  // the cores available
  EXPECT_EQ(ParseCommandLine({"--batch", "a", "--jobs", "4"}).jobs, 4u);
  for (const char* bad : {"0", "-2", "1.5", "4x", "", "257"}) {
    EXPECT_THROW(ParseCommandLine({"--batch", "--jobs", bad, "a"}), std::invalid_argument) << bad;
  }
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

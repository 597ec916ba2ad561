// The batch run as a user runs it, against the interactive run over the same file: the
// table against what the pages show, --save against G on every page, errors against the
// interactive run's errors; and the CSV, JSON and SVG it writes, read back strictly.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/batch_output.h"
#include "support/program_runner.h"

namespace hystrem {
namespace {

using namespace testing;

const std::string kExample = HYSTREM_EXAMPLES_DIR "/SED1.VSM";

// The key script that marks the first `samples` entries, continues, and shows every page in
// turn: with `save`, G on each page; F at the end.
std::string EveryPageKeys(int samples, bool save) {
  std::string keys;
  for (int i = 0; i < samples; ++i) keys += "ENTER,";
  keys += "C";
  for (int i = 0; i < samples; ++i) {
    if (save) keys += ",G";
    if (i + 1 < samples) keys += ",P";
  }
  return keys + ",F";
}

// The text from a cell of a --text row (UTF-8, one code point a cell) up to the next
// blank; empty when the cell is blank.
std::string TokenAt(const std::string& row, int column) {
  int cell = 1;
  std::size_t at = 0;
  while (at < row.size() && cell < column) {
    ++at;
    while (at < row.size() && (static_cast<unsigned char>(row[at]) & 0xC0) == 0x80) ++at;
    ++cell;
  }
  if (at >= row.size()) return "";
  return row.substr(at, row.find(' ', at) - at);
}

// Where each result line of the page stands, and the table column it belongs to.
struct PageLine {
  int row, column;
  const char* label;
  const char* tableColumn;
  const char* suffix;
  bool zeroWhenNotFound;  // the page writes a not-found value as 0 on this line
};
constexpr PageLine kPageLines[] = {
    {23, 23, "Hcr=", "hcr_total", "", false},
    {25, 23, "Mrs=", "mrs_sat", "", false},
    {26, 23, "Hcr=", "hcr_sat", "", false},
    {18, 63, "Mrs=", "mrs_total", "", true},
    {19, 63, "Hc=", "hc_total", "", false},
    {20, 63, "Hcr/Hc=", "hcr_hc_total", "", false},
    {22, 63, "K0=", "k0", "E-8", false},
    {23, 63, "Ksat/K0=", "ksat_k0", "%", false},
    {25, 63, "Ms=", "ms_sat", "", false},
    {26, 63, "Hc=", "hc_sat", "", true},
    {27, 63, "Mrs/Ms=", "mrs_ms_sat", "", false},
    {28, 63, "Hcr/Hc=", "hcr_hc_sat", "", false},
};

// Runs the pages of every sample and the batch table over the same file, with the same
// options, and compares every result line with its row's shown columns.
void ExpectTableShowsWhatThePagesShow(const std::filesystem::path& file, int samples,
                                      const std::vector<std::string>& options) {
  SCOPED_TRACE(file.filename().string());
  ScratchDirectory dir;
  const std::string name = file.filename().string();
  std::filesystem::copy_file(file, dir / name);
  const std::string before = ReadBytes(dir / name);

  std::vector<std::string> interactive = options;
  for (const char* a : {"--text", "--keys"}) interactive.push_back(a);
  interactive.push_back(EveryPageKeys(samples, false));
  interactive.push_back(name);
  const ProgramResult pages = RunHystrem(dir.path(), interactive);
  ASSERT_EQ(pages.status, 0) << pages.err;
  std::vector<testing::TextBlock> shown;
  for (const auto& block : testing::SplitTextBlocks(pages.out)) {
    if (block.header.find("analysis") != std::string::npos) shown.push_back(block);
  }

  std::vector<std::string> batch = {"--batch"};
  batch.insert(batch.end(), options.begin(), options.end());
  batch.push_back(name);
  const ProgramResult table = RunHystrem(dir.path(), batch);
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.err, "");  // no progress lines when standard error is not a terminal
  // Without --save the batch run touches no file.
  EXPECT_EQ(ReadBytes(dir / name), before);
  EXPECT_FALSE(std::filesystem::exists(dir / "HYSTREM.$$1"));

  const auto rows = testing::CsvRows(table.out);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(samples));
  ASSERT_EQ(shown.size(), rows.size());
  int linesCompared = 0;
  for (std::size_t s = 0; s < rows.size(); ++s) {
    const auto& row = rows[s];
    const auto& page = shown[s].rows;
    SCOPED_TRACE(row.at("name"));
    ASSERT_EQ(page.size(), 30u);
    // The name above the left panel, or above the right one alone without a remanence curve.
    EXPECT_TRUE(TokenAt(page[0], 1) == row.at("name") || TokenAt(page[0], 41) == row.at("name"))
        << page[0];
    for (const PageLine& line : kPageLines) {
      SCOPED_TRACE(line.tableColumn);
      std::string text = TokenAt(page[line.row - 1], line.column);
      if (text.rfind(line.label, 0) != 0) text.clear();  // another line, or none
      const std::string value = row.at(std::string(line.tableColumn) + "_shown");
      const std::string error = row.at(std::string(line.tableColumn) + "_error_shown");
      if (!value.empty()) {
        EXPECT_EQ(text, line.label + value + "\xC2\xB1" + error + line.suffix);
        ++linesCompared;
      } else if (line.zeroWhenNotFound && !text.empty()) {
        EXPECT_EQ(text.rfind(std::string(line.label) + "0\xC2\xB1", 0), 0u) << text;
      } else {
        EXPECT_EQ(text, "");
      }
      // The full value is the shown one before rounding.
      EXPECT_EQ(row.at(line.tableColumn).empty(), value.empty());
    }
  }
  EXPECT_GT(linesCompared, 10 * samples / 2);
}

TEST(BatchRun, TableShowsWhatThePagesShowForEverySample) {
  ExpectTableShowsWhatThePagesShow(kExample, 8, {});
  ExpectTableShowsWhatThePagesShow(kExample, 8, {"--high-field", "fit:0.6"});
  ExpectTableShowsWhatThePagesShow(HYSTREM_TEST_DATA_DIR "/batch/odd_loops.vsm", 2, {});
}

// The first sample block of the example, under other names.
std::string ExampleBlocksNamed(const std::vector<std::string>& names) {
  const std::string example = ReadBytes(kExample);
  const std::size_t first = example.find("AMO,");
  const std::size_t firstEnd = example.find("\r\n", first) + 2;
  const std::size_t next = example.find("AMO,", firstEnd);
  const std::string points = example.substr(firstEnd, next - firstEnd);
  std::string file = "Names that need quoting and escaping\r\n";
  for (const std::string& name : names) file += "AMO," + name + ",1.25,note\r\n" + points;
  return file;
}

TEST(BatchRun, CsvJsonAndDayPlotOfAwkwardNames) {
  ScratchDirectory dir;
  // As written in the file: quoted with a comma, bare with a quote, markup characters, a
  // CP437 letter, a tab inside.
  WriteBytes(dir / "NAMES.VSM",
                 ExampleBlocksNamed({"\"a,b\"", "S\"1", "<b>&x", "CAL\x80" "ADA", "T\tab"}));
  const std::vector<std::string> names = {"a,b", "S\"1", "<b>&x", "CAL\xC3\x87" "ADA", "T\tab"};

  const ProgramResult csv = RunHystrem(
      dir.path(), {"--batch", "--day-plot", "day.svg", "--day-plot-values", "saturated", "names"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_NE(csv.out.find("\r\nNAMES.VSM,\"a,b\",1.25,"), std::string::npos);
  EXPECT_NE(csv.out.find("\r\nNAMES.VSM,\"S\"\"1\",1.25,"), std::string::npos);
  const auto rows = testing::CsvRows(csv.out);
  ASSERT_EQ(rows.size(), names.size());

  const ProgramResult json = RunHystrem(dir.path(), {"--batch", "--format", "json", "names"});
  ASSERT_EQ(json.status, 0) << json.err;
  testing::Json doc;
  ASSERT_NO_THROW(doc = testing::ParseJson(json.out)) << json.out;
  ASSERT_EQ(doc.items.size(), names.size());

  int bothRatios = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(rows[i].at("name"), names[i]);
    EXPECT_EQ(doc.items[i]["name"].text, names[i]);
    // The same cells in both tables: JSON numbers are the CSV's texts made valid JSON.
    for (const auto& [column, cell] : rows[i]) {
      if (column == "name") continue;
      if (column == "high_field_method" || column == "warning" || column == "file" ||
          column == "loop_branches" || column == "parameter_notes") {
        // Texts: a JSON string, or null for an empty warning.
        const testing::Json& member = doc.items[i][column];
        EXPECT_EQ(member.kind, cell.empty() ? testing::Json::Kind::Null : testing::Json::Kind::String)
            << column;
        EXPECT_EQ(member.text, cell) << column;
        continue;
      }
      const bool shown = column.size() > 6 && column.substr(column.size() - 6) == "_shown";
      const testing::Json& member =
          shown ? doc.items[i]["shown"][column.substr(0, column.size() - 6)] : doc.items[i][column];
      if (cell.empty()) {
        EXPECT_EQ(member.kind, testing::Json::Kind::Null) << column;
      } else {
        ASSERT_EQ(member.kind, testing::Json::Kind::Number) << column;
        const std::string expected = cell[0] == '.'                      ? "0" + cell
                                     : cell.rfind("-.", 0) == 0 ? "-0" + cell.substr(1)
                                                                         : cell;
        EXPECT_EQ(member.text, expected) << column;
      }
    }
    if (!rows[i].at("mrs_ms_sat").empty() && !rows[i].at("hcr_hc_sat").empty()) ++bothRatios;
  }
  EXPECT_EQ(bothRatios, 5);

  const std::string svg = ReadBytes(dir / "day.svg");
  EXPECT_EQ(testing::XmlOffence(svg), "");
  EXPECT_EQ(testing::Count(svg, "<g><title>"), bothRatios);
  EXPECT_NE(svg.find("<title>&lt;b&gt;&amp;x (NAMES.VSM): Hcr/Hc ="), std::string::npos);
  EXPECT_NE(svg.find("<title>S&quot;1 (NAMES.VSM): "), std::string::npos);
  EXPECT_NE(svg.find("<title>T&#9;ab (NAMES.VSM): "), std::string::npos);

  // A PNG beside a JSON table; the example's samples without both ratios are left out.
  std::filesystem::copy_file(kExample, dir / "SED1.VSM");
  const ProgramResult png = RunHystrem(
      dir.path(), {"--batch", "--format", "json", "--day-plot", "d.png", "--day-plot-log", "sed1"});
  ASSERT_EQ(png.status, 0) << png.err;
  EXPECT_EQ(testing::ParseJson(png.out).items.size(), 8u);
  EXPECT_EQ(ReadBytes(dir / "d.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
  const ProgramResult sed1Svg = RunHystrem(
      dir.path(), {"--batch", "--day-plot", "d.svg", "--day-plot-values", "saturated", "sed1"});
  ASSERT_EQ(sed1Svg.status, 0) << sed1Svg.err;
  int sed1Both = 0;
  for (const auto& row : testing::CsvRows(sed1Svg.out)) {
    if (!row.at("mrs_ms_sat").empty() && !row.at("hcr_hc_sat").empty()) ++sed1Both;
  }
  EXPECT_EQ(sed1Both, 6);  // SED1-04 has no remanence curve, SED1-05 no loop
  EXPECT_EQ(testing::Count(ReadBytes(dir / "d.svg"), "<g><title>"), sed1Both);
}

// Where the Day plot's Hcr comes from: SED1-04 has a loop and no remanence curve, so it
// has a point (a square, Bcr from Delta-M) only when the loop may give one; with `loop`
// every sample with a loop is placed by its loop alone, whichever ratios are asked for.
TEST(BatchRun, DayPlotBcrFromTheLoopForSamplesWithoutARemanenceCurve) {
  ScratchDirectory dir;
  std::filesystem::copy_file(kExample, dir / "SED1.VSM");
  struct Case {
    const char* bcr;  // nullptr: the default
    int circles, squares;
    const char* key;  // the key's count of squares, or nullptr when it has none
  };
  const Case cases[] = {
      {nullptr, 6, 0, nullptr},
      {"remanence", 6, 0, nullptr},
      {"both", 6, 1, ">1 sample, Bcr from Delta-M<"},
      {"loop", 0, 7, ">7 samples, Bcr from Delta-M<"},
  };
  const std::string byDefault = [&] {
    const ProgramResult run = RunHystrem(dir.path(), {"--batch", "--day-plot", "d.svg", "sed1"});
    EXPECT_EQ(run.status, 0) << run.err;
    return ReadBytes(dir / "d.svg");
  }();
  for (const char* values : {"total", "saturated"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(values) + " " + (c.bcr ? c.bcr : "default"));
      std::vector<std::string> arguments = {"--batch", "--day-plot", "d.svg",
                                            "--day-plot-values", values, "sed1"};
      if (c.bcr) arguments.insert(arguments.end() - 1, {"--day-plot-bcr", c.bcr});
      const ProgramResult run = RunHystrem(dir.path(), arguments);
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      const std::string svg = ReadBytes(dir / "d.svg");
      EXPECT_EQ(testing::XmlOffence(svg), "");
      // Each point is a hover group; the squares' hover says where Bcr came from.
      EXPECT_EQ(testing::Count(svg, "<g><title>"), c.circles + c.squares);
      EXPECT_EQ(testing::Count(svg, " (Bcr from Delta-M)</title>"), c.squares);
      const bool loopOnly = svg.find("<title>SED1-04 (SED1.VSM): ") != std::string::npos;
      EXPECT_EQ(loopOnly, c.squares > 0);
      if (c.key) {
        EXPECT_EQ(testing::Count(svg, c.key), 1) << c.key;
      } else {
        EXPECT_EQ(svg.find("Bcr from Delta-M"), std::string::npos);
      }
      EXPECT_EQ(testing::Count(svg, ">6 samples<"), c.circles > 0 ? 1 : 0);
      // Without squares the plot is the default one, to the byte.
      if (values == std::string("total") && c.squares == 0) {
        EXPECT_EQ(svg, byDefault);
      }
    }
  }
}

// A record left by an interrupted earlier run, merged by both kinds of finish.
constexpr const char* kLeftRecord = "\"SED1-03\",1,.1,2,.2,30,1,10,1,3,.1,8,.1\r\n";

TEST(BatchRun, SaveWritesBackWhatGOnEveryPageWritesBack) {
  struct Case {
    std::string file;
    int samples;
  };
  const Case cases[] = {
      {kExample, 8},
      // Quoted items and old PAR lines, which the write-back drops.
      {HYSTREM_TEST_DATA_DIR "/reader/writeback_form.vsm", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ScratchDirectory pages, batch;
    for (const ScratchDirectory* dir : {&pages, &batch}) {
      std::filesystem::copy_file(c.file, *dir / "DATA.VSM");
      WriteBytes(*dir / "HYSTREM.$$1", kLeftRecord);
    }
    const ProgramResult byKeys =
        RunHystrem(pages.path(), {"--keys", EveryPageKeys(c.samples, true), "data"});
    ASSERT_EQ(byKeys.status, 0) << byKeys.err;
    const ProgramResult bySave = RunHystrem(batch.path(), {"--batch", "--save", "data"});
    ASSERT_EQ(bySave.status, 0) << bySave.err;
    // The left record is of the old form, which names no file: merged by name, as G and F
    // merge it, with a word about it.
    EXPECT_EQ(bySave.err, "hystrem: warning: 1 saved result naming no measurement file (an "
                          "older version's) went into DATA.VSM by sample name\n");
    EXPECT_EQ(testing::CsvRows(bySave.out).size(), static_cast<std::size_t>(c.samples));

    const std::string expected = ReadBytes(pages / "DATA.VSM");
    EXPECT_NE(expected, ReadBytes(c.file));
    EXPECT_EQ(testing::Count(expected, "\"PAR\""), c.samples + (c.samples == 8 ? 1 : 0));
    EXPECT_EQ(ReadBytes(batch / "DATA.VSM"), expected);
    for (const ScratchDirectory* dir : {&pages, &batch}) {
      EXPECT_FALSE(std::filesystem::exists(*dir / "HYSTREM.$$1"));
      EXPECT_FALSE(std::filesystem::exists(*dir / "HYSTREM.$$2"));
    }
  }
}

TEST(BatchRun, DamagedFileStopsWithTheInteractiveErrorAndSavesNothing) {
  ScratchDirectory dir;
  const std::string damaged = ExampleBlocksNamed({"GOOD"}) +
                              "AMO,BAD,1,note\r\nREM,10,.5,3.4x,.02\r\n" +
                              ExampleBlocksNamed({"LATER"});
  WriteBytes(dir / "DATA.VSM", damaged);

  const ProgramResult pages = RunHystrem(dir.path(), {"--keys", EveryPageKeys(3, true), "data"});
  EXPECT_EQ(pages.status, 1);
  const std::string error = "hystrem: DATA.VSM: line " +
                            std::to_string(testing::Count(damaged.substr(0, damaged.find("3.4x")), "\r\n") + 1) +
                            ": Not a number: \"3.4x\"\n";
  // The run ended after a G: it says where the saved record waits.
  EXPECT_EQ(pages.err, error + "hystrem: the saved results stay in HYSTREM.$$1 and are written "
                               "into DATA.VSM at its next finish\n");
  std::filesystem::remove(dir / "HYSTREM.$$1");  // the interactive run's record of GOOD

  for (const std::string format : {"csv", "json"}) {
    SCOPED_TRACE(format);
    WriteBytes(dir / "HYSTREM.$$1", kLeftRecord);
    const ProgramResult batch = RunHystrem(
        dir.path(), {"--batch", "--format", format, "--save", "--day-plot", "d.svg", "data"});
    EXPECT_EQ(batch.status, 1);
    EXPECT_EQ(batch.err, error +
                             "hystrem: the batch run stopped after 1 sample; the table holds only "
                             "those; nothing was saved; no Day plot was written\n");
    if (format == "csv") {
      const auto rows = testing::CsvRows(batch.out);
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0].at("name"), "GOOD");
    } else {
      // The array is left open: a partial table does not pass for a whole one.
      EXPECT_EQ(batch.out.rfind("[\n{\"file\":\"DATA.VSM\",\"name\":\"GOOD\",", 0), 0u);
      EXPECT_THROW(testing::ParseJson(batch.out), std::runtime_error);
    }
    EXPECT_EQ(ReadBytes(dir / "DATA.VSM"), damaged);
    EXPECT_EQ(ReadBytes(dir / "HYSTREM.$$1"), kLeftRecord);  // only the earlier record
    EXPECT_FALSE(std::filesystem::exists(dir / "d.svg"));
  }
  // Without an earlier record, no empty ResultsFile is left behind either.
  std::filesystem::remove(dir / "HYSTREM.$$1");
  EXPECT_EQ(RunHystrem(dir.path(), {"--batch", "--save", "data"}).status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "HYSTREM.$$1"));
}

// A full disk under standard output: the run fails, and its message counts only the rows
// that reached the table (none here), not those analysed and held in the writer's block.
TEST(BatchRun, AFullOutputFailsAndCountsNoRowItNeverWrote) {
  ScratchDirectory dir;
  std::string many;
  for (int i = 0; i < 30; ++i) many += ReadBytes(kExample);
  WriteBytes(dir / "MANY.VSM", many);
  const std::string command = "cd " + ShellQuote(dir.path().string()) + " && " +
                              ShellQuote(HYSTREM_BINARY) + " --batch MANY.VSM >/dev/full 2>err";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  const std::string err = ReadBytes(dir / "err");
  EXPECT_EQ(err.rfind("hystrem: cannot write the table to standard output\n", 0), 0u) << err;
  EXPECT_NE(err.find("; no row reached the table\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("holds only those"), std::string::npos) << err;
}

TEST(BatchRun, UsageAndFileErrors) {
  ScratchDirectory dir;
  std::filesystem::copy_file(kExample, dir / "SED1.VSM");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"--batch"}, 2, "hystrem: --batch needs a measurement file\n"},
      {{"--batch", "--day-plot", "day.jpg", "sed1"}, 2,
       "hystrem: --day-plot needs a file name ending in .svg, .png or .pdf, not day.jpg\n"},
      {{"--batch", "--day-plot-log", "sed1"}, 2,
       "hystrem: --day-plot-log, --day-plot-labels, --day-plot-mixing, --day-plot-values and "
       "--day-plot-bcr go with --day-plot OUT.svg or OUT.png\n"},
      {{"--batch", "sed1", "--day-plot-mixing"}, 2,
       "hystrem: --day-plot-log, --day-plot-labels, --day-plot-mixing, --day-plot-values and "
       "--day-plot-bcr go with --day-plot OUT.svg or OUT.png\n"},
      {{"--batch", "--day-plot-values", "all", "sed1"}, 2,
       "hystrem: --day-plot-values must be total or saturated, not all\n"},
      {{"--batch", "sed1", "--day-plot-bcr", "loop"}, 2,
       "hystrem: --day-plot-log, --day-plot-labels, --day-plot-mixing, --day-plot-values and "
       "--day-plot-bcr go with --day-plot OUT.svg or OUT.png\n"},
      {{"--batch", "--day-plot", "d.svg", "--day-plot-bcr", "delta", "sed1"}, 2,
       "hystrem: --day-plot-bcr must be remanence, loop or both, not delta\n"},
      {{"--batch", "--plot-format", "eps", "sed1"}, 2,
       "hystrem: --plot-format must be svg, png or pdf, not eps\n"},
      {{"--batch", "--format", "json", "--units", "sed1"}, 2,
       "hystrem: --units goes with the CSV table\n"},
      {{"--format", "json", "sed1"}, 2,
       "hystrem: --format does not go with the interactive run (it is an option of --batch)\n"},
      {{"--batch", "--text", "sed1"}, 2,
       "hystrem: --text does not go with --batch (it is an option of the interactive run)\n"},
      {{"--batch", "nofile"}, 1,
       "hystrem: NOFILE.VSM: File not found\nhystrem: the batch run stopped after 0 samples\n"},
      {{"--batch", "--day-plot", "missing/day.svg", "sed1"}, 1,
       "hystrem: missing/day.svg: Path not found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const ProgramResult result = RunHystrem(dir.path(), c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err.substr(0, std::string(c.message).size()), c.message);
    if (c.status == 2) {
      EXPECT_EQ(result.out, "");
    }
  }
}

}  // namespace
}  // namespace hystrem

// Real instrument and database files, when the folder of public example data stands next
// to the source tree (HYSTREM_REALDATA_DIR): every specimen imports without a hand edit,
// gives a page with the results of each curve it has, and gives parameters within reach
// of the values the files' own characterisation lines or the sources' result tables state.
// The folder is only read; the import writes into a scratch directory.
//
// What is compared, and why these tolerances:
// - Hcr of the whole sample against the source's Bcr of the same DCD or backfield curve:
//   both read the zero crossing off neighbouring points, so 2 % (and 0.5 mT).
// - The REM line at the saturating field against the source's Mr of the backfield curve:
//   it is that very measurement, so 1 %.
// - Mrs of the whole sample against the loop's Mr: the sources take it from a loop corrected
//   for slope and offset, and two versions of one source differ by up to 19 %; 8 % beyond
//   the range of the source's values.
// - Ms and Hc of the saturated fraction against the source's Ms and Bc, with the fitted
//   high-field line (--high-field fit, what the default takes for these dense loops), which
//   is what the sources' slope corrections do: 12 % and 10 % (and 0.5 mT) beyond the range
//   of their values.
// - Hcr of the saturated fraction against the whole sample's where the backfield's far end
//   is flat (its fitted line changes by less than 2 % of Mrs over the backfield): 3 %. The
//   remanence after saturation is written at zero field too, so the first reverse step no
//   longer sets the offset.
// - A source value the file does not state (MicroMag "N/A", an empty cell) is not compared.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "app/run.h"
#include "display/analysis_page.h"
#include "files/measurement_file.h"
#include "files/quality_line.h"
#include "files/sample_stream.h"
#include "platform/console.h"
#include "support/program_runner.h"
#include "support/real_data.h"

#ifndef HYSTREM_REALDATA_DIR
#define HYSTREM_REALDATA_DIR ""
#endif

namespace hystrem {
namespace {

namespace fs = std::filesystem;

const fs::path kSources = fs::path(HYSTREM_REALDATA_DIR) / "sources";

// Reference values of one sample in mT and uAm2; each a range when the source states it
// more than once.
struct Range {
  double low = HUGE_VAL, high = -HUGE_VAL;
  void Add(double x) {
    low = std::min(low, x);
    high = std::max(high, x);
  }
  bool known() const { return low <= high; }
};

struct Reference {
  Range bcr, remanenceMr, mr, ms, bc;
};

// --- Reading the sources' own values --------------------------------------------------

std::vector<std::string> Lines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream stream(line);
  std::string cell;
  while (std::getline(stream, cell, '\t')) cells.push_back(cell);
  return cells;
}

std::optional<double> Number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Every row of every table of a tab-delimited table file, as column -> cell.
using TableRow = std::map<std::string, std::string>;
std::map<std::string, std::vector<TableRow>> Tables(const fs::path& path) {
  std::map<std::string, std::vector<TableRow>> tables;
  const auto lines = Lines(path);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto first = SplitTabs(lines[i]);
    if (first.size() < 2 || first[0].rfind("tab", 0) != 0) continue;
    const std::string name = first[1];
    const auto columns = SplitTabs(lines.at(i + 1));
    for (i += 2; i < lines.size() && lines[i].rfind(">>>", 0) != 0 &&
                 lines[i].rfind("tab", 0) != 0;
         ++i) {
      const auto cells = SplitTabs(lines[i]);
      TableRow row;
      for (std::size_t c = 0; c < columns.size() && c < cells.size(); ++c) {
        row[columns[c]] = cells[c];
      }
      tables[name].push_back(row);
    }
    --i;
  }
  return tables;
}

// A MicroMag file's CHARACTERIZATION values (file units: the two files are Hybrid SI).
std::map<std::string, double> Characterization(const fs::path& path) {
  std::map<std::string, double> values;
  bool inside = false;
  for (const auto& line : Lines(path)) {
    if (line == "CHARACTERIZATION") {
      inside = true;
    } else if (line.empty()) {
      inside = false;
    } else if (inside) {
      const std::size_t gap = line.find("  ");
      if (gap == std::string::npos) continue;
      if (const auto v = Number(line.substr(line.find_first_not_of(' ', gap)))) {
        values[line.substr(0, gap)] = *v;
      }
    }
  }
  return values;
}

std::string Cell(const TableRow& row, const std::string& column) {
  const auto it = row.find(column);
  return it == row.end() ? std::string() : it->second;
}

void AddIf(Range& range, const TableRow& row, const std::string& column, double scale) {
  const auto it = row.find(column);
  if (it == row.end()) return;
  if (const auto v = Number(it->second)) range.Add(*v * scale);
}

// --- The source folders ---------------------------------------------------------------

struct Source {
  std::string name;
  std::vector<fs::path> inputs;
  std::size_t samples;  // blocks the import writes
  // The reference values of a sample, from its AMO name and note.
  std::function<Reference(const std::string& name, const std::string& note)> reference;
};

// The experiments a MagIC import names in its note: "MagIC FILE: A + B".
std::vector<std::string> Experiments(const std::string& note) {
  std::vector<std::string> names;
  std::string rest = note.substr(note.find(": ") + 2);
  for (std::size_t plus; (plus = rest.find(" + ")) != std::string::npos;) {
    names.push_back(rest.substr(0, plus));
    rest = rest.substr(plus + 3);
  }
  names.push_back(rest);
  return names;
}

std::vector<Source> Sources() {
  std::vector<Source> sources;

  const fs::path rockpy = kSources / "MikeVolk_RockPy/RockPy/tests/test_data/VSM";
  sources.push_back(
      {"rockpy",
       {rockpy / "hys_vsm.001", rockpy / "dcd_irm_vsm.001"},
       2,
       [rockpy](const std::string& name, const std::string&) {
         const auto c = Characterization(rockpy / (name + ".001"));
         Reference r;
         const auto add = [&](Range& range, const char* key, double scale) {
           if (c.count(key)) range.Add(c.at(key) * scale);
         };
         if (name == "hys_vsm") {
           add(r.ms, "Saturation", 1e6);  // not slope-corrected in this file
           add(r.mr, "Remanence", 1e6);
           add(r.bc, "Coercivity", 1e3);
         } else {
           add(r.remanenceMr, "Remanence", 1e6);
           add(r.bcr, "Coercivity (remanent)", 1e3);
         }
         return r;
       }});

  const fs::path pmagpy = kSources / "PmagPy_PmagPy";
  sources.push_back(
      {"pmagpy",
       {pmagpy / "data_files/hysteresis_magic/measurements.txt"},
       9,
       [pmagpy](const std::string& name, const std::string&) {
         Reference r;
         for (const fs::path& file :
              {pmagpy / "af2de39c/data_files/hysteresis_magic/rmag_hysteresis.txt",
               pmagpy / "data_files/dayplot_magic/dayplot_magic_example.dat"}) {
           const auto tables = Tables(file);
           if (!tables.count("rmag_hysteresis")) continue;
           for (const auto& row : tables.at("rmag_hysteresis")) {
             if (Cell(row, "er_specimen_name") != name) continue;
             AddIf(r.mr, row, "hysteresis_mr_moment", 1e6);
             AddIf(r.ms, row, "hysteresis_ms_moment", 1e6);
             AddIf(r.bc, row, "hysteresis_bc", 1e3);
           }
         }
         const auto remanence =
             Tables(pmagpy / "af2de39c/data_files/hysteresis_magic/rmag_remanence.txt");
         for (const auto& row : remanence.count("rmag_remanence")
                                    ? remanence.at("rmag_remanence")
                                    : std::vector<TableRow>{}) {
           if (Cell(row, "er_specimen_name") != name) continue;
           AddIf(r.bcr, row, "remanence_bcr", 1e3);
           AddIf(r.remanenceMr, row, "remanence_mr_moment", 1e6);
         }
         return r;
       }});

  const fs::path irm = kSources / "Institute-for-Rock-Magnetism_2025_rockmagpy_workshop/"
                                  "2_MagIC_hysteresis/example_data";
  for (const auto& [name, file, samples] :
       std::vector<std::tuple<std::string, fs::path, std::size_t>>{
           {"fogo", irm / "Fogo/fogo_magic.txt", 3},
           {"ssrm", irm / "SSRM_example/example_MagIC_file.txt", 2}}) {
    sources.push_back(
        {name,
         {file},
         samples,
         // A structured binding is captured through a copy of its own.
         [file = fs::path(file)](const std::string&, const std::string& note) {
           Reference r;
           const auto experiments = Experiments(note);
           const auto tables = Tables(file);
           for (const auto& row : tables.count("specimens") ? tables.at("specimens")
                                                            : std::vector<TableRow>{}) {
             const auto e = row.find("experiments");
             if (e == row.end() || std::find(experiments.begin(), experiments.end(),
                                             e->second) == experiments.end()) {
               continue;
             }
             const double weightKg = Number(Cell(row, "weight")).value_or(0);
             if (Cell(row, "method_codes").rfind("LP-HYS", 0) == 0) {
               AddIf(r.mr, row, "hyst_mr_mass", weightKg * 1e6);
               AddIf(r.ms, row, "hyst_ms_mass", weightKg * 1e6);
               AddIf(r.bc, row, "hyst_bc", 1e3);
             } else {
               AddIf(r.remanenceMr, row, "hyst_mr_mass", weightKg * 1e6);
               AddIf(r.bcr, row, "hyst_bcr", 1e3);
             }
           }
           return r;
         }});
  }
  return sources;
}

int compared = 0;  // comparisons made for the sample under test

// x within the range widened by `relative` of its ends and by `absolute`.
void ExpectWithin(const char* what, double x, const Range& range, double relative,
                  double absolute = 0) {
  if (!range.known()) return;
  ++compared;
  const double low = std::min(range.low * (1 - relative), range.low * (1 + relative)) - absolute;
  const double high =
      std::max(range.high * (1 - relative), range.high * (1 + relative)) + absolute;
  EXPECT_TRUE(x >= low && x <= high)
      << what << " = " << x << ", the source states " << range.low << " to " << range.high;
}

std::string PageText(const Sample& sample, const SampleAnalysis& analysis) {
  Console console;
  EnterAnalysisMode(console);
  BeginSamplePage(console);
  DrawSamplePage(console, sample, analysis);
  std::string text;
  for (int row = 1; row <= 30; ++row) text += console.TextRow(row) + "\n";
  return text;
}

TEST(ImportRealData, EverySpecimenImportsAndGivesItsSourcesParameters) {
  if (!fs::is_directory(kSources)) GTEST_SKIP() << testing::NoRealDataAt(kSources);
  int flatBackfields = 0;
  for (const Source& source : Sources()) {
    SCOPED_TRACE(source.name);
    bool present = true;
    for (const auto& input : source.inputs) present = present && fs::exists(input);
    if (!present) {
      ADD_FAILURE() << "an input of " << source.name << " is missing";
      continue;
    }
    testing::ScratchDirectory dir;
    const std::string out = (dir.path() / (source.name + ".VSM")).string();
    std::vector<std::string> arguments = {"--import", out};
    for (const auto& input : source.inputs) arguments.push_back(input.string());
    std::ostringstream stdOut, stdErr;
    ASSERT_EQ(RunProgram(arguments, stdOut, stdErr), kExitOk) << stdErr.str();

    const SampleList list = BuildSampleList(out);
    ASSERT_EQ(static_cast<std::size_t>(list.count()), source.samples) << stdOut.str();
    for (const SampleEntry& entry : list.entries) {
      SCOPED_TRACE(entry.name);
      const Sample loaded = LoadSample(out, entry);
      const Reference reference = source.reference(loaded.name, loaded.note);
      const bool hasRemanence = loaded.remanence.count > 0;
      const bool hasLoop = loaded.hysteresis.count > 0;
      EXPECT_TRUE(hasRemanence || hasLoop);

      compared = 0;
      Sample sample = loaded;
      AnalysisState state;
      const SampleAnalysis byDefault = AnalyseSample(sample, state);
      const std::string page = PageText(sample, byDefault);
      EXPECT_EQ(byDefault.remanence.present, hasRemanence);
      EXPECT_EQ(byDefault.hysteresis.present, hasLoop);
      if (hasRemanence) {
        EXPECT_TRUE(byDefault.remanence.hcrTotal.shown && byDefault.remanence.hcrTotal.value != 0);
        EXPECT_NE(page.find("Hcr="), std::string::npos) << page;
        ExpectWithin("Hcr", byDefault.remanence.hcrTotal.value, reference.bcr, 0.02, 0.5);
        const Curve& rem = loaded.remanence;
        ExpectWithin("the REM line at the saturating field", rem.moment[rem.turnIndex - 1],
                     reference.remanenceMr, 0.01);
        // The remanence after saturation stands at zero field too: where the backfield's far
        // end is flat (its fitted line changes by less than 2% of Mrs over the backfield),
        // the saturated fraction is nearly the whole sample, whatever the first step.
        const RemanenceResults& r = byDefault.remanence;
        const HighFieldFitFigures& far = r.highFieldCheck.fit;
        double backfieldMax = 0;
        for (int i = rem.turnIndex; i <= rem.count; ++i) {
          backfieldMax = std::max(backfieldMax, std::fabs(double{rem.field[i]}));
        }
        if (far.found && std::fabs(far.slope) * backfieldMax < .02 * far.saturation) {
          ++flatBackfields;
          EXPECT_NEAR(r.hcrSat.value, r.hcrTotal.value, .03 * r.hcrTotal.value);
        }
      }
      if (hasLoop) {
        const HysteresisResults& h = byDefault.hysteresis;
        EXPECT_NE(h.mrsTotal.value, 0);
        EXPECT_TRUE(h.hcTotal.shown && h.k0.shown && h.msSat.shown && h.hcSat.shown);
        for (const char* label : {"Mrs=", "Hc=", "K0=", "Ms="}) {
          EXPECT_NE(page.find(label), std::string::npos) << label << "\n" << page;
        }
        ExpectWithin("Mrs", h.mrsTotal.value, reference.mr, 0.08);

        Sample again = loaded;
        AnalysisState fitState;
        const SampleAnalysis fit =
            AnalyseSample(again, fitState, {HighFieldMethod::Fit, 0.7f});
        ExpectWithin("Ms (fitted high-field line)", fit.hysteresis.msSat.value, reference.ms, 0.12);
        ExpectWithin("Hc (fitted high-field line)", fit.hysteresis.hcSat.value, reference.bc, 0.10,
                     0.5);
      }
      // Every sample has values of its source to compare with, but IS06a-7, whose DCD
      // curve has no row in the source's remanence table.
      if (loaded.name != "IS06a-7") {
        EXPECT_EQ(compared, (hasLoop ? 3 : 0) + (hasRemanence ? 2 : 0));
      }
    }
  }
  // RockPy's DCD curve, PmagPy's IS06a-1 and the IRM's 2010 backfield of Fogo.
  EXPECT_GE(flatBackfields, 3);
}

// The import's processing of every real loop: each loop specimen gets its centre (B0, M0),
// closure error, Q and noise in the summary and on its quality line, and its two-branch Mrs
// and Hc lie within 5 % of the sources' values (beyond their range where a source states
// several). The MicroMag files' CHARACTERIZATION values are two-branch means, Hc after the
// file's own slope correction: so Hc is compared with the two-branch Hc of the whole loop
// where the file made none, else with that of the loop less the importer's straight
// high-field line; the PmagPy and MagIC tables give Hc after a slope correction too.
// One checked miss: H11 (HystLab, Hc 146 mT), still curving at 0.7 Hmax, where the file's
// slope (-0.00098 uAm2/mT) is twice the straight line's (-0.00047), which puts Hc 5.7 %
// high; within 10 % it is compared.
TEST(ImportRealData, EveryLoopGetsItsCentreClosureQualityAndTwoBranchValues) {
  if (!fs::is_directory(kSources)) GTEST_SKIP() << testing::NoRealDataAt(kSources);
  struct Loop {
    std::string name;
    fs::path file;
  };
  const fs::path hystlab = kSources / "greigpaterson_HystLab/Example_Data";
  const fs::path rockpy = kSources / "MikeVolk_RockPy/RockPy/tests/test_data";
  const std::vector<Loop> microMag = {
      {"A4", hystlab / "Fig 10/A4.hys"},
      {"H11", hystlab / "Fig 10/H11.hys"},
      {"CP4Q", hystlab / "Fig 1/CP4Q.hyst"},
      {"PIOX", hystlab / "Fig 6/PIOX.loop"},
      {"A1c_d200_200", hystlab / "Fig 3g-h/A1c_d200_200.hys"},
      {"hys_vsm", rockpy / "VSM/hys_vsm.001"},
      {"hys_agm", rockpy / "AGM/hys_agm.001"},
  };
  std::vector<Source> sources = Sources();
  Source instruments{"instruments", {}, microMag.size() + 1, {}};
  for (const Loop& loop : microMag) instruments.inputs.push_back(loop.file);
  instruments.inputs.push_back(rockpy / "VFTB/hys_vftb.001");
  instruments.inputs.push_back(rockpy / "VFTB/dcd_vftb.001");
  instruments.reference = [&](const std::string& name, const std::string&) {
    Reference r;
    for (const Loop& loop : microMag) {
      if (loop.name != name) continue;
      const auto c = Characterization(loop.file);
      if (c.count("Remanence")) r.mr.Add(c.at("Remanence") * 1e6);
      if (c.count("Coercivity")) r.bc.Add(c.at("Coercivity") * 1e3);
    }
    return r;
  };
  sources.push_back(instruments);
  // Whether a MicroMag file removed a slope before its CHARACTERIZATION values.
  const auto slopeCorrected = [&](const std::string& name) {
    for (const Loop& loop : microMag) {
      if (loop.name != name) continue;
      for (const auto& line : Lines(loop.file)) {
        if (line.rfind("Slope correction", 0) == 0) {
          return line.find("No") == std::string::npos;
        }
      }
    }
    return true;  // the tables' Bc
  };

  int loops = 0;
  for (const Source& source : sources) {
    SCOPED_TRACE(source.name);
    testing::ScratchDirectory dir;
    const std::string out = (dir.path() / (source.name + ".VSM")).string();
    std::vector<std::string> arguments = {"--import", out};
    for (const auto& input : source.inputs) {
      ASSERT_TRUE(fs::exists(input)) << input;
      arguments.push_back(input.string());
    }
    std::ostringstream stdOut, stdErr;
    ASSERT_EQ(RunProgram(arguments, stdOut, stdErr), kExitOk) << stdErr.str();
    SampleStream stream(out);
    Sample sample;
    while (stream.Next(sample)) {
      SCOPED_TRACE(sample.name);
      if (sample.hysteresis.count == 0) continue;
      ++loops;
      ASSERT_TRUE(stream.quality().has_value());
      const ImportQuality& q = *stream.quality();
      EXPECT_TRUE(q.quality && q.noiseUam2 && q.closurePercent && q.fieldOffsetMt &&
                  q.momentOffsetUam2 && q.mrsTwoBranch && q.hcTwoBranch && q.hcSatTwoBranch);
      EXPECT_EQ(q.corrections, "centrado");
      // Real loops close within a few per cent; their noise is a small part of the signal.
      EXPECT_LT(std::fabs(q.closurePercent.value_or(0)), 5);
      EXPECT_GT(q.quality.value_or(HUGE_VALF), 3);
      const std::string name = sample.name;
      EXPECT_NE(stdOut.str().find("  " + name + ": "), std::string::npos);
      const Reference reference = source.reference(sample.name, sample.note);
      compared = 0;
      if (q.mrsTwoBranch) ExpectWithin("Mrs (two branches)", *q.mrsTwoBranch, reference.mr, 0.05);
      const std::optional<float>& hc = slopeCorrected(name) ? q.hcSatTwoBranch : q.hcTwoBranch;
      if (hc) {
        ExpectWithin("Hc (two branches)", *hc, reference.bc, name == "H11" ? 0.10 : 0.05);
      }
      if (name != "hem4_2008,702") {
        EXPECT_EQ(compared, 2);
      }
    }
  }
  // PmagPy 8, Fogo 2, SSRM 2, RockPy's VSM loop, the MicroMag loops, the VFTB loop.
  EXPECT_EQ(loops, 8 + 2 + 2 + 1 + static_cast<int>(microMag.size()) + 1);
}

}  // namespace
}  // namespace hystrem

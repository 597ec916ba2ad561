// The import's processing of a measured loop, end to end: MicroMag files of synthetic loops
// with a known noise, known offsets and a known drift are imported; the written curves, the
// quality line, the summary and the batch table must give that truth back within their
// own uncertainties. Then the repeat-spread goal: many noisy copies of one loop, each
// imported and analysed, scatter from copy to copy by about the uncertainty the program
// reports (0.5 to 2 times), in continuous and in discrete sweeps.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "app/run.h"
#include "files/import_specimen.h"
#include "files/measurement_file.h"
#include "files/quality_line.h"
#include "support/batch_output.h"
#include "support/byte_files.h"
#include "support/measured_loops.h"
#include "support/scratch_directory.h"
#include "text/number_text.h"

namespace hystrem {
namespace {

using testing::MeasuredLoopModel;

std::string Number(double x) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%+.6E", x);
  return buffer;
}

// A MicroMag loop file (Hybrid SI) of the measured loop: the descending branch, then the
// ascending one, as two segments.
std::string MicroMagLoop(const testing::MeasuredLoop& loop) {
  std::string text =
      "MicroMag 2900/3900 Data File (Series 0016.002)\r\nDirect moment vs. field; Hysteresis "
      "loop\r\n\r\nINSTRUMENT\r\nUnits of measure                Hybrid SI\r\n\r\n"
      "    Field         Moment\r\n     (T)          (Am\xB2)\r\n";
  for (const auto* branch : {&loop.descending, &loop.ascending}) {
    for (const auto& p : *branch) {
      text += Number(p.fieldMt * 1e-3) + "," + Number(p.momentUam2 * 1e-6) + "\r\n";
    }
    text += "\r\n";
  }
  return text + "MicroMag 2900/3900 Data File ends\r\n";
}

// The measured loop as an importer hands it on: the descending branch, then the ascending
// one, as two segments, every point on a line of its own.
ImportedSpecimen SpecimenOf(const testing::MeasuredLoop& loop, const std::string& name,
                            const std::string& file) {
  ImportedSpecimen specimen;
  specimen.name = name;
  specimen.massG = 1;
  specimen.loop.file = file;
  long line = 0;
  int segment = 1;
  for (const auto* branch : {&loop.descending, &loop.ascending}) {
    for (const auto& p : *branch) {
      ImportPoint point;
      point.fieldMt = p.fieldMt;
      point.momentUam2 = p.momentUam2;
      point.line = ++line;
      point.segment = segment;
      specimen.loop.points.push_back(point);
    }
    ++segment;
  }
  return specimen;
}

struct Imported {
  int status = 0;
  std::string out, err;
  std::string file;  // the measurement file written
};

Imported ImportLoop(const testing::ScratchDirectory& dir, const MeasuredLoopModel& model,
                    std::vector<std::string> options = {}) {
  const std::string input = (dir.path() / "L1.hys").string();
  testing::WriteBytes(input, MicroMagLoop(testing::MeasureLoop(model)));
  Imported imported;
  imported.file = (dir.path() / "L1.VSM").string();
  std::filesystem::remove(imported.file);
  std::vector<std::string> arguments = {"--import", imported.file};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(input);
  std::ostringstream out, err;
  imported.status = RunProgram(arguments, out, err);
  imported.out = out.str();
  imported.err = err.str();
  return imported;
}

// The quality line of the file's first block.
ImportQuality QualityOf(const std::string& file) {
  const std::string bytes = testing::ReadBytes(file);
  const std::string keyword = "\"" + std::string(kQualityKeyword) + "\",";
  const std::size_t start = bytes.find(keyword);
  EXPECT_NE(start, std::string::npos) << bytes.substr(0, 300);
  if (start == std::string::npos) return {};
  const std::size_t end = bytes.find("\r\n", start);
  const auto quality =
      ParseQualityLine(std::string_view(bytes).substr(start + keyword.size(),
                                                      end - start - keyword.size()));
  EXPECT_TRUE(quality.has_value());
  return quality.value_or(ImportQuality{});
}

// The mean and the largest standardised residual of the written descending branch against
// the true loop: (moment - truth at the written field) / the point's moment uncertainty.
struct Residuals {
  double mean = 0;
  double rms = 0;
  float momentError = 0;
};
Residuals DescendingResiduals(const std::string& file, const MeasuredLoopModel& model) {
  const Sample sample = LoadSample(file, BuildSampleList(file).entries.at(0));
  const Curve& loop = sample.hysteresis;
  Residuals r;
  int n = 0;
  for (int i = loop.turnIndex - 1; i <= loop.count; ++i) {
    const double z = (loop.moment[i] - model.Descending(loop.field[i])) / loop.momentError[i];
    r.mean += z;
    r.rms += z * z;
    ++n;
  }
  r.mean /= n;
  r.rms = std::sqrt(r.rms / n);
  r.momentError = loop.momentError[loop.count];
  return r;
}

TEST(ImportProcessing, OffsetsAreFoundReportedAndRemoved) {
  testing::ScratchDirectory dir;
  MeasuredLoopModel model;  // 2 mT steps, 0.02 uAm2 and 0.05 mT of noise
  model.stepMt = 5;
  model.fieldOffsetMt = -1.5;
  model.momentOffsetUam2 = 0.76;
  const Imported imported = ImportLoop(dir, model);
  ASSERT_EQ(imported.status, kExitOk) << imported.err;
  EXPECT_NE(imported.out.find("    loop centre: B0 -1.4"), std::string::npos) << imported.out;
  EXPECT_NE(imported.out.find("uAm2: removed"), std::string::npos) << imported.out;
  EXPECT_NE(imported.out.find("    loop: moment uncertainty 0.0"), std::string::npos)
      << imported.out;

  const ImportQuality q = QualityOf(imported.file);
  ASSERT_TRUE(q.fieldOffsetMt && q.fieldOffsetErrorMt && q.momentOffsetUam2 &&
              q.momentOffsetErrorUam2);
  EXPECT_NEAR(*q.fieldOffsetMt, -1.5, 3 * *q.fieldOffsetErrorMt);
  EXPECT_NEAR(*q.momentOffsetUam2, 0.76, 3 * *q.momentOffsetErrorUam2);
  EXPECT_EQ(q.corrections, "centrado");
  ASSERT_TRUE(q.noiseUam2 && q.quality && q.closurePercent);
  EXPECT_NEAR(*q.noiseUam2, 0.02, 0.004);
  EXPECT_NEAR(*q.closurePercent, 0, 0.05);
  ASSERT_TRUE(q.mrsTwoBranch && q.hcTwoBranch);
  EXPECT_NEAR(*q.mrsTwoBranch, model.mrsUam2, 3 * *q.mrsTwoBranchError);

  // The written curve is the true loop: centred, its points scatter about the truth by
  // their uncertainty.
  const Residuals r = DescendingResiduals(imported.file, model);
  EXPECT_NEAR(r.momentError, 0.02, 0.004);
  EXPECT_NEAR(r.mean, 0, 0.25);
  EXPECT_NEAR(r.rms, 1, 0.35);

  // --no-center: the same figures, the raw curve.
  const Imported raw = ImportLoop(dir, model, {"--no-center"});
  ASSERT_EQ(raw.status, kExitOk) << raw.err;
  const ImportQuality rawQuality = QualityOf(raw.file);
  EXPECT_EQ(rawQuality.corrections, "sem centragem");
  EXPECT_EQ(rawQuality.fieldOffsetMt, q.fieldOffsetMt);
  const Residuals offset = DescendingResiduals(raw.file, model);
  EXPECT_GT(offset.mean, 10);  // 0.76 uAm2 plus B0 times the slope, against 0.02 of noise
}

// Each point's field uncertainty: the jitter where the moments' scatter grows with the
// slope, else the readings' own scatter, and for fields written as exact steps their
// resolution / sqrt(12) (500 mT in seven digits: 1E-4 mT), not a share of the field.
TEST(ImportProcessing, TheFieldUncertaintyIsTheJitterTheReadingsScatterOrTheSteps) {
  struct Case {
    const char* name;
    double fieldNoise, jitter, fieldError;
    const char* said;
  };
  for (const Case c : {Case{"readings", 0.05, 0, 0.05, "scatter of the field readings"},
                       Case{"jitter", 0.05, 1, 1, "field jitter"},
                       Case{"exact steps", 0, 0, 1e-4 / std::sqrt(12.0), "exact steps"}}) {
    SCOPED_TRACE(c.name);
    testing::ScratchDirectory dir;
    MeasuredLoopModel model;
    model.fieldNoiseMt = c.fieldNoise;
    model.jitterMt = c.jitter;
    const Imported imported = ImportLoop(dir, model);
    ASSERT_EQ(imported.status, kExitOk) << imported.err;
    EXPECT_NE(imported.out.find(c.said), std::string::npos) << imported.out;
    const Sample sample = LoadSample(imported.file, BuildSampleList(imported.file).entries.at(0));
    const Curve& loop = sample.hysteresis;
    EXPECT_NEAR(loop.fieldError[1], c.fieldError, 0.25 * c.fieldError);
    EXPECT_NEAR(loop.momentError[1], model.momentNoiseUam2, 0.25 * model.momentNoiseUam2);
  }
}

// The loop's quality warnings, each a short phrase: a low signal-to-noise ratio, clipped
// readings at a tip, a field centre that is not significant. A clean loop with a real
// offset has none of them.
TEST(ImportProcessing, LowSignalClippedReadingsAndAnInsignificantCentreAreWarned) {
  struct Case {
    const char* name;
    double momentNoise, fieldOffset;
    bool clip;
    std::vector<const char*> said, notSaid;
  };
  const char* low = "low signal-to-noise";
  const char* clipped = "clipped readings";
  const char* centre = "centre not significant";
  for (const Case& c : {Case{"clean, offset", 0.02, -1.5, false, {}, {low, clipped, centre}},
                        Case{"noisy", 8, -1.5, false, {low}, {clipped}},
                        Case{"clipped", 0.02, -1.5, true, {clipped}, {low, centre}},
                        Case{"no offset", 0.02, 0, false, {centre}, {low, clipped}}}) {
    SCOPED_TRACE(c.name);
    testing::ScratchDirectory dir;
    MeasuredLoopModel model;
    model.stepMt = 5;
    model.momentNoiseUam2 = c.momentNoise;
    model.fieldOffsetMt = c.fieldOffset;
    model.seed = 3;
    testing::MeasuredLoop loop = testing::MeasureLoop(model);
    // The magnetometer's range exceeded near +Hmax: the last five readings one moment.
    if (c.clip) {
      for (std::size_t i = loop.ascending.size() - 5; i < loop.ascending.size(); ++i) {
        loop.ascending[i].momentUam2 = loop.ascending[loop.ascending.size() - 6].momentUam2;
      }
    }
    const std::string input = (dir.path() / "L1.hys").string();
    const std::string output = (dir.path() / "L1.VSM").string();
    testing::WriteBytes(input, MicroMagLoop(loop));
    std::ostringstream out, err;
    ASSERT_EQ(RunProgram({"--import", output, input}, out, err), kExitOk) << err.str();
    for (const char* text : c.said) EXPECT_NE(err.str().find(text), std::string::npos) << err.str();
    for (const char* text : c.notSaid) EXPECT_EQ(err.str().find(text), std::string::npos) << err.str();
  }
}

TEST(ImportProcessing, ClosureErrorIsReportedAndALinearDriftRemovedOnRequest) {
  testing::ScratchDirectory dir;
  MeasuredLoopModel model;
  model.stepMt = 5;
  model.driftUam2 = 1.6;  // 4 % of Ms over the loop
  const Imported drifting = ImportLoop(dir, model);
  ASSERT_EQ(drifting.status, kExitOk) << drifting.err;
  const ImportQuality q = QualityOf(drifting.file);
  ASSERT_TRUE(q.closurePercent);
  EXPECT_NEAR(*q.closurePercent, 4, 0.2);
  EXPECT_NE(drifting.err.find("the loop of \"L1\" does not close at +Hmax by 3.9"), std::string::npos)
      << drifting.err;
  EXPECT_NE(drifting.err.find("--drift linear"), std::string::npos);
  // A loop still open below the tip reads the same: the warning names that cause too.
  EXPECT_NE(drifting.err.find("or the loop is still open just below +Hmax"), std::string::npos);
  // Half the drift passes for a moment offset, and the two branches no longer coincide.
  ASSERT_TRUE(q.momentOffsetUam2 && q.noiseUam2);
  EXPECT_NEAR(*q.momentOffsetUam2, 0.8, 0.05);
  EXPECT_GT(*q.noiseUam2, 0.1);

  const Imported corrected = ImportLoop(dir, model, {"--drift", "linear"});
  ASSERT_EQ(corrected.status, kExitOk) << corrected.err;
  EXPECT_EQ(corrected.err.find("does not close"), std::string::npos) << corrected.err;
  const ImportQuality c = QualityOf(corrected.file);
  EXPECT_EQ(c.corrections, "deriva linear centrado");
  ASSERT_TRUE(c.closurePercent && c.momentOffsetUam2 && c.noiseUam2);
  EXPECT_NEAR(*c.closurePercent, 4, 0.2);  // as measured, before the correction
  EXPECT_NEAR(*c.momentOffsetUam2, 0, 0.02);
  EXPECT_NEAR(*c.noiseUam2, 0.02, 0.005);
  const Residuals r = DescendingResiduals(corrected.file, model);
  EXPECT_NEAR(r.mean, 0, 0.3);
  EXPECT_NEAR(r.rms, 1, 0.4);
}

// A file's per-point standard deviation of 0 (one reading, or a percentage of a zero
// moment) is no uncertainty: such points take the estimate from the data, and nothing is
// written or said with an uncertainty of 0.
TEST(ImportProcessing, AFilesZeroDeviationGivesWayToTheEstimate) {
  MeasuredLoopModel model;
  model.stepMt = 5;
  const auto loop = testing::MeasureLoop(model);
  ImportedSpecimen specimen = SpecimenOf(loop, "Z", "Z.001");
  for (ImportPoint& point : specimen.loop.points) point.momentErrorUam2 = 0.0;
  const ImportedSample sample = ArrangeSpecimen(specimen, {});
  ASSERT_FALSE(sample.hysteresis.empty());
  for (const MeasurementPoint& p : sample.hysteresis) {
    EXPECT_NEAR(p.momentErrorUam2, model.momentNoiseUam2, 0.3 * model.momentNoiseUam2);
  }
  for (const ImportWarning& w : sample.warnings) {
    EXPECT_EQ(w.message.find("inf"), std::string::npos) << w.message;
  }
}

// The batch table shows the quality line's figures; a later save keeps the line as it is.
TEST(ImportProcessing, TheQualityLineReachesTheTableAndSurvivesTheWriteBack) {
  testing::EnteredScratchDirectory dir;  // the saved results go beside the current directory
  MeasuredLoopModel model;
  model.stepMt = 10;
  model.fieldOffsetMt = 2;
  const Imported imported = ImportLoop(dir, model);
  ASSERT_EQ(imported.status, kExitOk) << imported.err;
  const std::string before = testing::ReadBytes(imported.file);
  const std::size_t start = before.find("\"QUALIDADE\",");
  ASSERT_NE(start, std::string::npos);
  const std::string qualityLine = before.substr(start, before.find("\r\n", start) - start + 2);
  // Right after the AMO line.
  EXPECT_EQ(before.find("\r\n") + 2, start);

  std::ostringstream table, err;
  ASSERT_EQ(RunProgram({"--batch", imported.file}, table, err), kExitOk) << err.str();
  const auto rows = testing::CsvRows(table.str());
  ASSERT_EQ(rows.size(), 1u);
  const ImportQuality q = QualityOf(imported.file);
  EXPECT_EQ(rows[0].at("b0"), NumberText(*q.fieldOffsetMt));
  EXPECT_EQ(rows[0].at("mrs_total_two_branch"), NumberText(*q.mrsTwoBranch));
  EXPECT_EQ(rows[0].at("corrections"), "centrado");
  EXPECT_NEAR(std::stod(rows[0].at("b0")), 2, 0.1);

  std::ostringstream saveOut, saveErr;
  ASSERT_EQ(RunProgram({"--batch", "--save", imported.file}, saveOut, saveErr), kExitOk)
      << saveErr.str();
  const std::string after = testing::ReadBytes(imported.file);
  EXPECT_NE(after.find("\r\n\"PAR\""), std::string::npos);
  EXPECT_NE(after.find(qualityLine), std::string::npos);
}

// A quality line that is not in the written form is left out of the table with a warning;
// the analysis goes on.
TEST(ImportProcessing, ADamagedQualityLineIsNamedAndLeftOut) {
  testing::ScratchDirectory dir;
  const std::string file = (dir.path() / "Q.VSM").string();
  testing::WriteBytes(file,
                      "\"AMO\",\"Q1\",1,\"\"\r\n\"QUALIDADE\",1,2,x\r\n\"HIS\",0,.1,0,.01\r\n"
                      "\"HIS\",100,.1,5,.01\r\n\"HIS\",-100,.1,-5,.01\r\n");
  std::ostringstream table, err;
  ASSERT_EQ(RunProgram({"--batch", file}, table, err), kExitOk) << err.str();
  EXPECT_NE(err.str().find(file + ": line 2: the QUALIDADE line is not in the form"),
            std::string::npos)
      << err.str();
  EXPECT_EQ(testing::CsvRows(table.str()).at(0).at("q"), "");
}

TEST(ImportProcessing, QualityLinesReadBackAsWritten) {
  ImportQuality q;
  q.quality = 4.5f;
  q.noiseUam2 = 0.0125f;
  q.closurePercent = -0.75f;
  q.fieldOffsetMt = -1.25f;
  q.mrsTwoBranch = 20;
  q.corrections = "deriva linear centrado";
  const std::string line = QualityLineText(q);
  EXPECT_EQ(line, "\"QUALIDADE\",4.5,.0125,-.75,-1.25,,,,20,,,,,,\"deriva linear centrado\"\r\n");
  const std::string rest = line.substr(12, line.size() - 14);
  const auto back = ParseQualityLine(rest);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->quality, q.quality);
  EXPECT_EQ(back->fieldOffsetMt, q.fieldOffsetMt);
  EXPECT_FALSE(back->fieldOffsetErrorMt);
  EXPECT_EQ(back->mrsTwoBranch, q.mrsTwoBranch);
  EXPECT_EQ(back->corrections, q.corrections);
  EXPECT_TRUE(ParseQualityLine("1,,,,,,,,,,,,,\"\""));
  EXPECT_FALSE(back->temperatureK);
  // The measuring temperature, where the file gave one, after the corrections.
  q.temperatureK = 300.125f;
  const std::string warm = QualityLineText(q);
  EXPECT_EQ(warm.substr(warm.size() - 35),
            ",\"deriva linear centrado\",300.125\r\n");
  const auto warmBack = ParseQualityLine(warm.substr(12, warm.size() - 14));
  ASSERT_TRUE(warmBack);
  EXPECT_EQ(warmBack->temperatureK, 300.125f);
  EXPECT_EQ(warmBack->corrections, q.corrections);
  for (const char* bad : {"", "1,2,\"x\"", "1,,,,,,,,,,,,\"x\"", "a,,,,,,,,,,,,,\"x\"",
                          "1,,,,,,,,,,,,,x", "1E99,,,,,,,,,,,,,\"x\"",
                          "1,,,,,,,,,,,,,\"x\",warm", "1,,,,,,,,,,,,,\"x\",1,2"}) {
    EXPECT_FALSE(ParseQualityLine(bad)) << bad;
  }
}

// --- The repeat-spread goal -------------------------------------------------------------

struct Goal {
  double mrs = 0, hc = 0, k0 = 0, ms = 0;  // spread over the mean reported uncertainty
};

// Imports `copies` noisy copies of one loop (each its own noise) and analyses each with the
// fitted high-field line.
Goal RepeatSpread(MeasuredLoopModel model, int copies) {
  testing::ScratchDirectory dir;
  std::vector<double> values[4], errors[4];
  for (int copy = 0; copy < copies; ++copy) {
    model.seed = static_cast<std::uint64_t>(copy + 1);
    const auto loop = testing::MeasureLoop(model);
    const ImportedSample sample = ArrangeSpecimen(SpecimenOf(loop, "R", "R.hys"), {});
    const std::string file = (dir.path() / "R.VSM").string();
    testing::WriteBytes(file, MeasurementBlockText(sample));
    Sample loaded = LoadSample(file, BuildSampleList(file).entries.at(0));
    AnalysisState state;
    const SampleAnalysis a = AnalyseSample(loaded, state, {HighFieldMethod::Fit, 0.7f});
    const HysteresisResults& h = a.hysteresis;
    const float found[4][2] = {{h.mrsTotal.value, h.mrsTotal.error},
                               {h.hcTotal.value, h.hcTotal.error},
                               {h.k0.value, h.k0.error},
                               {h.msSat.value, h.msSat.error}};
    for (int k = 0; k < 4; ++k) {
      values[k].push_back(found[k][0]);
      errors[k].push_back(found[k][1]);
    }
  }
  double ratio[4];
  for (int k = 0; k < 4; ++k) {
    double mean = 0, error = 0, spread = 0;
    for (int i = 0; i < copies; ++i) {
      mean += values[k][i];
      error += errors[k][i];
    }
    mean /= copies;
    error /= copies;
    for (const double v : values[k]) spread += (v - mean) * (v - mean);
    ratio[k] = std::sqrt(spread / (copies - 1)) / error;
  }
  return {ratio[0], ratio[1], ratio[2], ratio[3]};
}

void ExpectHonest(const char* what, double ratio) {
  EXPECT_GT(ratio, 0.5) << what << ": spread / reported uncertainty";
  EXPECT_LT(ratio, 2.0) << what << ": spread / reported uncertainty";
}

TEST(ImportProcessing, RepeatedMeasurementsScatterByTheReportedUncertainty) {
  struct Mode {
    const char* name;
    double step, momentNoise, fieldNoise, offset;
  };
  // Continuous sweeps: dense points, small field scatter; discrete: coarse steps whose
  // field readings scatter about the set field; one with an instrument offset.
  for (const Mode mode : {Mode{"continuous", 2, 0.02, 0.05, 0},
                          Mode{"continuous, noisier", 2.5, 0.1, 0.05, 0.5},
                          Mode{"discrete", 10.2, 0.02, 0.1, 0},
                          Mode{"discrete, soft", 5.1, 0.05, 0.2, 0}}) {
    SCOPED_TRACE(mode.name);
    MeasuredLoopModel model;
    model.stepMt = mode.step;
    model.momentNoiseUam2 = mode.momentNoise;
    model.fieldNoiseMt = mode.fieldNoise;
    model.momentOffsetUam2 = mode.offset;
    model.fieldOffsetMt = -2 * mode.offset;
    const Goal goal = RepeatSpread(model, 30);
    ExpectHonest("Mrs", goal.mrs);
    ExpectHonest("Hc", goal.hc);
    ExpectHonest("K0", goal.k0);
    ExpectHonest("fitted Ms", goal.ms);
  }
}

// The drift removed was measured by the closure over a few points at the top: its error
// moves the centre's moment too, and M0's uncertainty says so (it was 7 times too small).
TEST(ImportProcessing, TheMomentOffsetAfterADriftRemovedKeepsAnHonestUncertainty) {
  testing::ScratchDirectory dir;
  std::vector<double> offsets, errors;
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    MeasuredLoopModel model;
    model.stepMt = 5;
    model.momentOffsetUam2 = 0.5;
    model.driftUam2 = 1.6;
    model.seed = seed;
    const Imported imported = ImportLoop(dir, model, {"--drift", "linear"});
    ASSERT_EQ(imported.status, kExitOk) << imported.err;
    const ImportQuality q = QualityOf(imported.file);
    ASSERT_TRUE(q.momentOffsetUam2 && q.momentOffsetErrorUam2);
    offsets.push_back(*q.momentOffsetUam2);
    errors.push_back(*q.momentOffsetErrorUam2);
  }
  double mean = 0, error = 0, spread = 0;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    mean += offsets[i] / static_cast<double>(offsets.size());
    error += errors[i] / static_cast<double>(errors.size());
  }
  for (const double m : offsets) spread += (m - mean) * (m - mean);
  spread = std::sqrt(spread / static_cast<double>(offsets.size() - 1));
  EXPECT_NEAR(mean, 0.5, 3 * error);
  ExpectHonest("M0 after the drift", spread / error);
}

// A discrete sweep with a point at zero field: that point's field noise decides whether
// the zero-field chord runs to +10 or to -10 mT, and the branch curves enough there for the
// two chords' slopes to differ by a quarter. A loop beyond the old columns takes K0 from a
// fit about zero field instead, which no single point decides: K0 keeps the goal too.
TEST(ImportProcessing, AZeroFieldPointInADiscreteSweepNoLongerDecidesK0) {
  MeasuredLoopModel model;
  model.stepMt = 10;
  model.fieldNoiseMt = 0.1;
  const Goal goal = RepeatSpread(model, 30);
  ExpectHonest("Mrs", goal.mrs);
  ExpectHonest("Hc", goal.hc);
  ExpectHonest("fitted Ms", goal.ms);
  ExpectHonest("K0", goal.k0);
}

}  // namespace
}  // namespace hystrem

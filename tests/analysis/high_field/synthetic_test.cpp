// Synthetic measurements with a known answer, through the sample's analysis. Dense curves,
// as today's instruments give them (500 points per loop branch, 4 mT apart), where a slope
// from one point is mostly noise and the default takes the fit; the same curves thinned to
// what the old columns hold, where the default is the local method, exactly; and loops that
// still curve or are still open in the fit range.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "support/synthetic_curves.h"

namespace hystrem {
namespace {

SampleAnalysis Analyse(const testing::LoopModel& loop, const testing::RemanenceModel& remanence,
                       HighFieldMethod method) {
  return testing::AnalyseModels(loop, remanence, method);
}

std::vector<ResultDoubt> Doubts(const SampleAnalysis& a) {
  std::vector<ResultDoubt> doubts;
  for (const ResultWarning& w : a.warnings) doubts.push_back(w.doubt);
  return doubts;
}

bool Has(const SampleAnalysis& a, ResultDoubt doubt) {
  for (const ResultWarning& w : a.warnings) {
    if (w.doubt == doubt) return true;
  }
  return false;
}

testing::LoopModel DenseLoop(double slope, std::uint64_t seed) {
  testing::LoopModel m;
  m.slopeUam2PerMt = slope;
  m.seed = seed;
  return m;
}

testing::LoopModel Thinned(testing::LoopModel m) {
  m.risePoints = 15;
  m.branchPoints = 66;
  return m;
}

struct DenseCase {
  const char* name;
  testing::LoopModel model;
  bool localFarOff = true;  // the local method's Ms misses by more than 10%
  // A diamagnetic slope puts Ksat above K0, rightly: noted, not warned.
  std::vector<ResultDoubt> notes = {};
};

std::vector<DenseCase> DenseCases() {
  testing::LoopModel steep = DenseLoop(.03, 3);
  steep.msUam2 = 5;
  testing::LoopModel tip = DenseLoop(.01, 4);
  // A tip read low by 20 times the noise, as the first point after a reversal often is.
  tip.tipDropUam2 = .2;
  return {{"paramagnetic slope", DenseLoop(.01, 1)},
          {"diamagnetic slope", DenseLoop(-.004, 2), false, {ResultDoubt::KsatAboveK0}},
          {"slope larger than Ms over the field", steep},
          {"tip read low", tip}};
}

// The default takes the fit on a dense loop: slope, Ms and Hc come out right within their
// uncertainties, with none of the warnings; the local method, forced, is far off and says so.
TEST(DenseLoop, DefaultFitsAndTheForcedLocalMethodIsWarned) {
  for (const DenseCase& c : DenseCases()) {
    SCOPED_TRACE(c.name);
    const testing::LoopModel& m = c.model;
    const SampleAnalysis byDefault = Analyse(m, {}, HighFieldMethod::Auto);
    const SampleAnalysis fit = Analyse(m, {}, HighFieldMethod::Fit);
    const HysteresisResults& h = byDefault.hysteresis;
    EXPECT_EQ(h.highFieldCheck.used, HighFieldLineKind::Fit);
    EXPECT_EQ(h.msSat.value, fit.hysteresis.msSat.value);
    EXPECT_NEAR(h.highFieldSlope, m.slopeUam2PerMt, 3 * h.highFieldSlopeError);
    EXPECT_NEAR(h.msSat.value, m.msUam2, 3 * h.msSat.error);
    EXPECT_LT(h.msSat.error, .01 * m.msUam2);
    EXPECT_NEAR(h.hcSat.value, m.hcMt, h.hcSat.error);
    EXPECT_TRUE(byDefault.warnings.empty());
    std::vector<ResultDoubt> notes;
    for (const ResultWarning& n : byDefault.notes) notes.push_back(n.doubt);
    EXPECT_EQ(notes, c.notes);

    const SampleAnalysis local = Analyse(m, {}, HighFieldMethod::Local);
    EXPECT_EQ(local.hysteresis.highFieldCheck.used, HighFieldLineKind::Local);
    EXPECT_EQ(std::fabs(local.hysteresis.msSat.value - m.msUam2) > .1 * m.msUam2, c.localFarOff);
    EXPECT_EQ(Has(local, ResultDoubt::LocalMsDiffers), c.localFarOff);
  }
}

TEST(DenseRemanenceCurve, DefaultFitsTheFarEnd) {
  for (const std::uint64_t seed : {7u, 8u, 9u}) {
    SCOPED_TRACE(seed);
    testing::RemanenceModel m;
    m.seed = seed;
    const RemanenceResults r = Analyse({}, m, HighFieldMethod::Auto).remanence;
    EXPECT_EQ(r.highFieldCheck.used, HighFieldLineKind::Fit);
    EXPECT_NEAR(r.satSlope, m.slopeUam2PerMt, 3 * r.highFieldCheck.fit.slopeError);
    EXPECT_NEAR(r.mrsSat.value, m.mrsUam2, 3 * r.mrsSat.error);
    EXPECT_LT(r.mrsSat.error, .01 * m.mrsUam2);
    EXPECT_NEAR(r.hcrSat.value, m.hcrMt, 2 * r.hcrSat.error + .5);
  }
}

// Thinned to the old columns (15 + 2 x 66 + 3 = 150 entries; 2 x 61 - 2 + 3 = 123): the
// default is the program's own analysis, to the bit, and these clean curves carry no
// warning; the local Ms agrees with the fit.
TEST(ThinnedCurves, DefaultIsTheLocalMethodAndCarriesNoWarning) {
  for (const std::uint64_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const testing::LoopModel loop = Thinned(DenseLoop(.01, seed));
    testing::RemanenceModel remanence;
    remanence.backfieldPoints = 60;
    remanence.seed = seed;
    const auto analysed = [&](Sample& sample, HighFieldMethod method) {
      sample.mass = 1;
      sample.hysteresis = testing::MakeLoop(loop);
      sample.remanence = testing::MakeRemanence(remanence);
      AnalysisState state;
      AnalysisOptions options;
      options.highField = method;
      return AnalyseSample(sample, state, options);
    };
    Sample byDefault, local;
    const SampleAnalysis a = analysed(byDefault, HighFieldMethod::Auto);
    const SampleAnalysis l = analysed(local, HighFieldMethod::Local);
    EXPECT_EQ(a.hysteresis.highFieldCheck.used, HighFieldLineKind::Local);
    EXPECT_EQ(a.remanence.highFieldCheck.used, HighFieldLineKind::Local);
    EXPECT_EQ(a.hysteresis.msSat.value, l.hysteresis.msSat.value);
    EXPECT_EQ(a.hysteresis.msSat.error, l.hysteresis.msSat.error);
    EXPECT_EQ(a.remanence.mrsSat.value, l.remanence.mrsSat.value);
    EXPECT_EQ(byDefault.hysteresis.moment, local.hysteresis.moment);
    EXPECT_EQ(byDefault.remanence.moment, local.remanence.moment);
    EXPECT_TRUE(a.warnings.empty());
    EXPECT_NEAR(a.hysteresis.msSat.value, loop.msUam2, .02 * loop.msUam2);
    EXPECT_NEAR(a.remanence.mrsSat.value, remanence.mrsUam2, .02 * remanence.mrsUam2);
  }
}

// The capacity decides per sample: one dense curve takes both curves to the fit.
TEST(AutoMethod, OneDenseCurveTakesTheSampleToTheFit) {
  testing::RemanenceModel remanence;
  remanence.backfieldPoints = 60;
  const SampleAnalysis a = Analyse(DenseLoop(.01, 1), remanence, HighFieldMethod::Auto);
  EXPECT_EQ(a.hysteresis.highFieldCheck.used, HighFieldLineKind::Fit);
  EXPECT_EQ(a.remanence.highFieldCheck.used, HighFieldLineKind::Fit);
}

// A loop with a hard part still open at 0.7 of the largest field (its branches 1400 mT
// apart, 200 mT wide): the fitted Ms is doubtful, and the page says why.
TEST(OpenLoop, IsWarnedAndItsUncertaintyCoversTheMiss) {
  for (const bool thinned : {false, true}) {
    SCOPED_TRACE(thinned ? "thinned, fitted" : "dense");
    testing::LoopModel m = DenseLoop(.01, 5);
    m.hardUam2 = 2;
    if (thinned) m = Thinned(m);
    const SampleAnalysis a =
        Analyse(m, {}, thinned ? HighFieldMethod::Fit : HighFieldMethod::Auto);
    const HysteresisResults& h = a.hysteresis;
    EXPECT_TRUE(h.openLoop.checked);
    EXPECT_TRUE(Has(a, ResultDoubt::OpenLoop));
    EXPECT_TRUE(Has(a, ResultDoubt::UncertainSaturation));
    EXPECT_NEAR(h.msSat.value, m.msUam2 + m.hardUam2, 2 * h.msSat.error);
  }
  // The same loop without the hard part: closed in the fit range, no warning.
  const SampleAnalysis closed = Analyse(DenseLoop(.01, 5), {}, HighFieldMethod::Auto);
  EXPECT_TRUE(closed.hysteresis.openLoop.checked);
  EXPECT_LT(closed.hysteresis.openLoop.fall, 3 * closed.hysteresis.openLoop.fallError);
  EXPECT_TRUE(closed.warnings.empty());
}

// A loop still curving at the largest field (a Langevin part of 50% of the tanh branch's
// Ms, field scale 100 mT): the line is low, the fit over the halved range moves Ms, and
// the approach-to-saturation fit comes nearer the truth.
TEST(CurvingLoop, RangeShiftCountsAndTheApproachFitComesNearer) {
  testing::LoopModel m = DenseLoop(.01, 6);
  m.approachUam2 = 5;
  m.approachMt = 100;
  const double truth = m.msUam2 + m.approachUam2;
  const SampleAnalysis line = Analyse(m, {}, HighFieldMethod::Fit);
  const SampleAnalysis ats = Analyse(m, {}, HighFieldMethod::Ats);
  EXPECT_GT(line.hysteresis.highFieldCheck.fit.rangeShift, 0);
  EXPECT_LT(line.hysteresis.msSat.value, truth);
  EXPECT_EQ(ats.hysteresis.highFieldCheck.used, HighFieldLineKind::Ats);
  EXPECT_LT(std::fabs(ats.hysteresis.msSat.value - truth),
            std::fabs(line.hysteresis.msSat.value - truth));
}

// A noisy thinned loop (2% of Ms per point) forced to the fit: its Ms is doubtful by more
// than 5%, and that is the warning, nothing else.
TEST(NoisyLoop, UncertainMsIsTheOnlyWarning) {
  testing::LoopModel m = Thinned(DenseLoop(.01, 11));
  m.noiseUam2 = .4;
  m.momentErrorUam2 = .4f;
  const SampleAnalysis a = Analyse(m, {}, HighFieldMethod::Fit);
  EXPECT_GT(a.hysteresis.msSat.error, .05 * a.hysteresis.msSat.value);
  EXPECT_EQ(Doubts(a), std::vector<ResultDoubt>{ResultDoubt::UncertainSaturation});
}

}  // namespace
}  // namespace hystrem

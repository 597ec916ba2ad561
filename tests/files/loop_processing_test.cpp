// The noise, centre, closure and two-branch values of measured loops, on synthetic loops
// whose noise, offsets and drift are known.

#include "files/loop_processing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/measured_loops.h"

namespace hystrem {
namespace {

using testing::MeasuredLoopModel;

std::vector<LoopPoint> Points(const std::vector<testing::MeasuredPoint>& measured) {
  std::vector<LoopPoint> points;
  for (const auto& p : measured) points.push_back({p.fieldMt, p.momentUam2});
  return points;
}

struct Spread {
  double mean = 0, sd = 0;
};
Spread SpreadOf(const std::vector<double>& values) {
  Spread s;
  for (const double v : values) s.mean += v;
  s.mean /= static_cast<double>(values.size());
  for (const double v : values) s.sd += (v - s.mean) * (v - s.mean);
  s.sd = std::sqrt(s.sd / static_cast<double>(values.size() - 1));
  return s;
}

double Mean(const std::vector<double>& values) { return SpreadOf(values).mean; }

// The estimates of the moment noise and of the field scatter, in continuous (dense) and
// discrete (coarse, scattered fields) sweeps, and a moment noise ten times larger.
TEST(LoopProcessing, NoiseEstimatesFindTheNoiseTheLoopWasMadeWith) {
  struct Case {
    double step, momentNoise, fieldNoise;
  };
  for (const Case c : {Case{2, 0.02, 0.05}, Case{10, 0.02, 0.1}, Case{2, 0.2, 0.05},
                       Case{5, 0.05, 0}}) {
    SCOPED_TRACE(::testing::Message() << "step " << c.step << ", noise " << c.momentNoise
                                      << " uAm2, " << c.fieldNoise << " mT");
    std::vector<double> local, field, turned;
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
      MeasuredLoopModel m;
      m.stepMt = c.step;
      m.momentNoiseUam2 = c.momentNoise;
      m.fieldNoiseMt = c.fieldNoise;
      m.seed = seed;
      const auto loop = testing::MeasureLoop(m);
      const auto desc = Points(loop.descending), asc = Points(loop.ascending);
      const BranchNoise noise = EstimateBranchNoise({desc, asc});
      ASSERT_TRUE(noise.moment.found && noise.field.found);
      local.push_back(noise.moment.sigma);
      field.push_back(noise.field.sigma);
      const LoopCentre centre =
          FindLoopCentre(desc, asc, noise.moment.sigma, noise.field.sigma, 25);
      ASSERT_TRUE(centre.found);
      turned.push_back(centre.residualScatterUam2);
    }
    // The field scatter times the branch's slope adds a little to the moments' scatter
    // near Hc, so the moment estimates may lie up to 20 % high, never low.
    EXPECT_GT(Mean(local), 0.95 * c.momentNoise);
    EXPECT_LT(Mean(local), 1.2 * c.momentNoise);
    EXPECT_GT(Mean(turned), 0.95 * c.momentNoise);
    EXPECT_LT(Mean(turned), 1.2 * c.momentNoise);
    EXPECT_NEAR(Mean(field), c.fieldNoise, 0.05 * c.fieldNoise + 1e-9);
  }
}

// The moments' scatter split into moment noise and field jitter, on one branch about its
// smooth curve and on the two branches about each other: the jitter grows the scatter with
// the slope and is found with about its size; without one none is found (or a negligible
// one beyond the field readings' own scatter), and a drift, slow as it is, passes neither
// for jitter nor for moment noise.
TEST(LoopProcessing, TheNoiseModelSeparatesMomentNoiseFromFieldJitter) {
  struct Case {
    const char* name;
    double step, momentNoise, jitter, drift;
  };
  for (const Case c : {Case{"white, dense", 2, 0.02, 0, 0}, Case{"white, coarse", 5, 0.02, 0, 0},
                       Case{"jitter 1 mT", 2, 0.02, 1, 0}, Case{"jitter 0.5 mT, coarse", 5, 0.01, 0.5, 0},
                       Case{"drift", 2, 0.02, 0, 2}}) {
    SCOPED_TRACE(c.name);
    std::vector<double> localMoment, localField, turnedMoment, turnedField;
    int jitterFound = 0;  // of the two branches' model
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
      MeasuredLoopModel m;
      m.stepMt = c.step;
      m.momentNoiseUam2 = c.momentNoise;
      m.fieldNoiseMt = 0.02;
      m.jitterMt = c.jitter;
      m.driftUam2 = c.drift;
      m.seed = seed;
      const auto loop = testing::MeasureLoop(m);
      const auto desc = Points(loop.descending), asc = Points(loop.ascending);
      const NoiseModel local = EstimateBranchNoise({desc, asc}).model;
      const NoiseModel turned = FitNoiseModel(TwoBranchResiduals(desc, asc, 0, 0));
      ASSERT_TRUE(local.found && turned.found);
      localMoment.push_back(local.momentSigma);
      localField.push_back(local.fieldSigma);
      turnedMoment.push_back(turned.momentSigma);
      turnedField.push_back(turned.fieldSigma);
      jitterFound += turned.jitterFound;
    }
    // The field readings' own scatter (0.02 mT) is a jitter of the moments too.
    const double jitter = std::hypot(c.jitter, 0.02);
    for (const auto* moments : {&localMoment, &turnedMoment}) {
      EXPECT_NEAR(Mean(*moments), c.momentNoise, 0.15 * c.momentNoise);
    }
    if (c.jitter > 0) {
      EXPECT_EQ(jitterFound, 20);
      EXPECT_NEAR(Mean(localField), jitter, 0.15 * jitter);
      EXPECT_NEAR(Mean(turnedField), jitter, 0.15 * jitter);
    } else {
      // All that is found is the readings' own scatter, on dense loops where it shows.
      EXPECT_LT(Mean(localField), 2 * jitter);
      EXPECT_LT(Mean(turnedField), 2 * jitter);
    }
  }
}

// Each point read twice at one field: the field scatter is that of the steps (none, or
// the field noise), not the staircase of the repeats (half a step).
TEST(LoopProcessing, AFieldReadTwiceIsOneStepNotAScatter) {
  for (const double fieldNoise : {0.0, 0.1}) {
    SCOPED_TRACE(::testing::Message() << "field noise " << fieldNoise << " mT");
    std::vector<double> field;
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
      MeasuredLoopModel m;
      m.stepMt = 5;
      m.fieldNoiseMt = fieldNoise;
      m.seed = seed;
      const auto loop = testing::MeasureLoop(m);
      std::vector<LoopPoint> desc, asc;
      for (const LoopPoint& p : Points(loop.descending)) desc.insert(desc.end(), {p, p});
      for (const LoopPoint& p : Points(loop.ascending)) asc.insert(asc.end(), {p, p});
      const BranchNoise noise = EstimateBranchNoise({desc, asc});
      ASSERT_TRUE(noise.field.found);
      field.push_back(noise.field.sigma);
    }
    EXPECT_NEAR(Mean(field), fieldNoise, 0.1 * fieldNoise + 1e-9);
  }
}

// B0 and M0 come back within their reported uncertainties, and those uncertainties are the
// spread of the estimates over repeated loops (within a factor of 1.5 either way).
TEST(LoopProcessing, TheCentreComesBackWithAnHonestUncertainty) {
  struct Case {
    double step, fieldOffset, momentOffset, momentNoise, fieldNoise;
  };
  for (const Case c : {Case{2, 0, 0, 0.02, 0.05}, Case{10, -2, 0.7, 0.02, 0.05},
                       Case{2, 1.3, -0.4, 0.2, 0}, Case{10, -1.5, 0.3, 0.02, 0.3}}) {
    SCOPED_TRACE(::testing::Message() << "step " << c.step << ", B0 " << c.fieldOffset
                                      << ", M0 " << c.momentOffset);
    std::vector<double> b0, m0, b0Error, m0Error;
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
      MeasuredLoopModel m;
      m.stepMt = c.step;
      m.fieldOffsetMt = c.fieldOffset;
      m.momentOffsetUam2 = c.momentOffset;
      m.momentNoiseUam2 = c.momentNoise;
      m.fieldNoiseMt = c.fieldNoise;
      m.seed = seed;
      const auto loop = testing::MeasureLoop(m);
      const auto desc = Points(loop.descending), asc = Points(loop.ascending);
      const BranchNoise noise = EstimateBranchNoise({desc, asc});
      const LoopCentre centre =
          FindLoopCentre(desc, asc, noise.moment.sigma, noise.field.sigma, 25);
      ASSERT_TRUE(centre.found && centre.fieldFound);
      b0.push_back(centre.fieldMt);
      m0.push_back(centre.momentUam2);
      b0Error.push_back(centre.fieldErrorMt);
      m0Error.push_back(centre.momentErrorUam2);
    }
    const Spread fieldSpread = SpreadOf(b0), momentSpread = SpreadOf(m0);
    EXPECT_NEAR(fieldSpread.mean, c.fieldOffset, 3 * fieldSpread.sd / std::sqrt(30.0) + 1e-3);
    EXPECT_NEAR(momentSpread.mean, c.momentOffset,
                3 * momentSpread.sd / std::sqrt(30.0) + 1e-4);
    const double fieldRatio = fieldSpread.sd / Mean(b0Error);
    const double momentRatio = momentSpread.sd / Mean(m0Error);
    EXPECT_GT(fieldRatio, 1 / 1.5);
    EXPECT_LT(fieldRatio, 1.5);
    EXPECT_GT(momentRatio, 1 / 1.5);
    EXPECT_LT(momentRatio, 1.5);
  }
}

// A loop without hysteresis that is a straight line has no centre in field: any B0 is as
// good as another once M0 follows it.
TEST(LoopProcessing, AStraightLoopHasNoFieldCentre) {
  std::vector<LoopPoint> desc, asc;
  testing::NormalNoise noise(3);
  for (int i = 0; i <= 100; ++i) {
    const double h = 500 - 10.0 * i;
    desc.push_back({h, 0.01 * h + 0.3 + 0.001 * noise.Next()});
    asc.push_back({-h, -0.01 * h + 0.3 + 0.001 * noise.Next()});
  }
  const LoopCentre centre = FindLoopCentre(desc, asc, 0.001, 0, 25);
  ASSERT_TRUE(centre.found);
  EXPECT_FALSE(centre.fieldFound);
  EXPECT_EQ(centre.fieldMt, 0);
  EXPECT_NEAR(centre.momentUam2, 0.3, 0.001);
}

// The closure at +Hmax is the drift accumulated between the descending branch's start and
// the ascending branch's end; the two-branch values do not depend on the offsets.
TEST(LoopProcessing, ClosureMeasuresTheDriftAndTwoBranchValuesIgnoreTheOffsets) {
  MeasuredLoopModel m;
  m.stepMt = 5;
  m.driftUam2 = 1.2;
  m.fieldOffsetMt = -2;
  m.momentOffsetUam2 = 0.76;
  const auto loop = testing::MeasureLoop(m);
  const auto desc = Points(loop.descending), asc = Points(loop.ascending);
  const Closure closure = ClosureAtPositiveTip(desc, asc, 500);
  ASSERT_TRUE(closure.found);
  EXPECT_NEAR(closure.momentUam2, 1.2, 0.05);  // over the top 5 % of the field

  MeasuredLoopModel still = m;
  still.driftUam2 = 0;
  const auto steady = testing::MeasureLoop(still);
  const auto d = Points(steady.descending), a = Points(steady.ascending);
  const TwoBranchValue mrs = TwoBranchRemanence(d, a, 0.02, 0.05);
  const TwoBranchValue hc = TwoBranchCoercivity(d, a, 0.02, 0.05, 0);
  ASSERT_TRUE(mrs.found && hc.found);
  // Each branch alone is off by the offsets; their mean is not.
  EXPECT_NEAR(mrs.descending - mrs.ascending, 2 * (0.76 + 2 * m.ZeroFieldSlope()), 0.1);
  EXPECT_NEAR(mrs.mean, m.mrsUam2, 3 * mrs.error + 0.03);
  EXPECT_NEAR(hc.mean, m.hcMt, 3 * hc.error + 0.05);
  EXPECT_GT(hc.descending - hc.ascending, 3);  // B0 -2 mT: the descending Hc reads 2 mT high

  // With the straight part taken off, Hc is the tanh's, which its slope hid.
  const EndLine ends = FitLoopEnds(d, a, 500, 0.7);
  ASSERT_TRUE(ends.found);
  EXPECT_NEAR(ends.slope, m.slopeUam2PerMt, 2e-4);
  EXPECT_NEAR(ends.ms, m.msUam2, 0.1);
  const TwoBranchValue hcSat = TwoBranchCoercivity(d, a, 0.02, 0.05, ends.slope);
  EXPECT_GT(hcSat.mean, hc.mean);
}

// A diamagnetic slope stronger than Ms over the field range makes the whole moment cross
// zero again near both tips; Hc is still the crossing near zero field, where the branch
// rises through zero, not the last crossing of the branch.
TEST(LoopProcessing, TwoBranchCoercivityIsNotTheDiamagneticCrossingNearTheTips) {
  MeasuredLoopModel m;
  m.slopeUam2PerMt = -0.1;  // -50 uAm2 at 500 mT against an Ms of 40
  const auto loop = testing::MeasureLoop(m);
  const auto d = Points(loop.descending), a = Points(loop.ascending);
  const TwoBranchValue hc = TwoBranchCoercivity(d, a, 0.02, 0.05, 0);
  ASSERT_TRUE(hc.found);
  // The negative slope in the moment moves the crossing a little beyond the tanh's Hc; the
  // crossings near the tips lie beyond 300 mT.
  EXPECT_GT(hc.mean, m.hcMt);
  EXPECT_LT(hc.mean, 1.5 * m.hcMt);
  EXPECT_LT(std::fabs(hc.descending - hc.ascending), 1);
}

TEST(LoopProcessing, LocalScatterPassesOverStencilsItCannotUse) {
  // Too few points, then repeated fields: nothing to measure.
  EXPECT_FALSE(LocalScatter({1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}).found);
  EXPECT_FALSE(LocalScatter(std::vector<double>(20, 1.0), std::vector<double>(20, 2.0)).found);
  // A straight line has no scatter; one spike does not move the median.
  std::vector<double> x, y;
  for (int i = 0; i < 30; ++i) {
    x.push_back(i);
    y.push_back(2.0 * i + (i == 15 ? 50 : 0));
  }
  const Scatter s = LocalScatter(x, y);
  ASSERT_TRUE(s.found);
  EXPECT_LT(s.sigma, 1e-9);
}

}  // namespace
}  // namespace hystrem

// The published parameters: the S-ratio and HIRM of a remanence curve at its back field,
// and the loop's Brh, Bih, E_hys, sigma_hys and Mrs/Ms against loops whose answers are
// known, with uncertainties that match the spread of repeated noisy measurements.

#include "analysis/published_parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/synthetic_curves.h"

namespace hystrem {
namespace {

// A remanence curve from (field, moment) points, every moment +- 0.01 uAm2, fields +- 1 mT.
RemanenceCurve Remanence(const std::vector<std::pair<float, float>>& points) {
  RemanenceCurve curve;
  for (const auto& [field, moment] : points) curve.AppendLoadedPoint(field, 1, moment, 0.01f);
  return curve;
}

TEST(RemanenceParameters, SRatioAndHirmAtTheBackFieldOrWhyNot) {
  // SIRM 10 at the top; the back field -100 mT lies halfway between -80 (-4) and -120 (-8).
  const RemanenceCurve curve =
      Remanence({{1000, 10}, {0, 9.5f}, {-40, 4}, {-80, -4}, {-120, -8}, {-299.5f, -9.6f}});
  struct Case {
    float backFieldMt;
    bool found;
    double sRatio;
    double hirm;
    const char* note;
  };
  const Case cases[] = {
      {100, true, 0.6, 2.0, ""},
      {80, true, 0.4, 3.0, ""},  // on a point
      // Short of -300 by less than the last point's field uncertainty: that point's moment.
      {300, true, 0.96, 0.2, ""},
      {400, false, 0, 0,
       "s_ratio, hirm: the remanence curve reaches -299.5 mT, not the back field -400 mT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.backFieldMt);
    std::vector<std::string> notes;
    const RemanenceParameters p = FindRemanenceParameters(curve, c.backFieldMt, notes);
    ASSERT_EQ(p.sRatio.shown, c.found);
    EXPECT_EQ(p.hirm.shown, c.found);
    if (c.found) {
      EXPECT_NEAR(p.sRatio.value, c.sRatio, 1e-6);
      EXPECT_NEAR(p.hirm.value, c.hirm, 1e-5);
      EXPECT_TRUE(notes.empty());
      EXPECT_GT(p.sRatio.error, 0);
      EXPECT_GT(p.hirm.error, 0);
    } else {
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(notes[0], c.note);
    }
  }
  // At -100 mT: IRM's moment part (0.5 x 0.01 from each point) and the field part (slope
  // 0.1 uAm2/mT x 1 mT) make its uncertainty.
  std::vector<std::string> notes;
  const RemanenceParameters at100 = FindRemanenceParameters(curve, 100, notes);
  const double irmError = std::sqrt(2 * 0.005 * 0.005 + 0.1 * 0.1);
  EXPECT_NEAR(at100.hirm.error, std::hypot(0.01, irmError) / 2, 1e-6);
  EXPECT_NEAR(at100.sRatio.error, std::hypot(irmError / 10, 0.6 * 0.01 / 10), 1e-6);

  // A curve without a back field (the acquisition alone) says so.
  notes.clear();
  const RemanenceParameters none =
      FindRemanenceParameters(Remanence({{100, 2}, {500, 9}, {1000, 10}}), 300, notes);
  EXPECT_FALSE(none.sRatio.shown);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "s_ratio, hirm: the remanence curve has no back field");
}

// The root of f on [a, b] (f(a) and f(b) of opposite signs) by bisection.
double Root(const std::function<double(double)>& f, double a, double b) {
  for (int i = 0; i < 200; ++i) {
    const double m = (a + b) / 2;
    if ((f(a) < 0) == (f(m) < 0)) {
      a = m;
    } else {
      b = m;
    }
  }
  return (a + b) / 2;
}

// A loop's descending branch of two tanh parts (a soft and a hard one) plus a slope,
// without noise, every 1 mT from +fieldMax to -fieldMax, and its exact answers.
struct TwoPartLoop {
  double ms1, hc1, w1, ms2, hc2, w2, slope, fieldMax;

  double Upper(double b) const {
    return ms1 * std::tanh((b + hc1) / w1) + ms2 * std::tanh((b + hc2) / w2) + slope * b;
  }
  double DeltaM(double b) const { return Upper(b) + Upper(-b); }
  double Mih(double b) const { return (Upper(b) - Upper(-b)) / 2 - slope * b; }
  double Brh() const {
    return Root([this](double b) { return DeltaM(b) - DeltaM(0) / 2; }, 0, fieldMax);
  }
  double Bih() const {
    return Root([this](double b) { return Mih(b) - (ms1 + ms2) / 2; }, 0, fieldMax);
  }
  double EHys() const {
    const auto part = [this](double ms, double hc, double w) {
      const auto lnCosh = [](double x) {
        return std::fabs(x) + std::log1p(std::exp(-2 * std::fabs(x))) - std::log(2.0);
      };
      return 2 * ms * w * (lnCosh((fieldMax + hc) / w) - lnCosh((fieldMax - hc) / w));
    };
    return part(ms1, hc1, w1) + part(ms2, hc2, w2);
  }
  void Branch(std::vector<double>& field, std::vector<double>& moment) const {
    for (double b = fieldMax; b >= -fieldMax; b -= 1) {
      field.push_back(b);
      moment.push_back(Upper(b));
    }
  }
};

TEST(LoopParameters, BrhBihAndTheAreaOfLoopsOfKnownShape) {
  const TwoPartLoop loops[] = {
      {10, 30, 80, 0, 0, 1, 0.01, 1000},   // one tanh
      {10, 5, 20, 0, 0, 1, 0, 500},        // narrow and soft
      {6, 10, 30, 4, 300, 120, 0.02, 1500},  // wasp-waisted: soft and hard
      {5, 40, 150, 5, 60, 40, -0.005, 1000},  // two close coercivities
  };
  for (const TwoPartLoop& loop : loops) {
    SCOPED_TRACE(loop.hc2);
    std::vector<double> field, moment;
    loop.Branch(field, moment);
    const LoopCurveValues v = LoopCurveValuesOf(field, moment, loop.slope, loop.ms1 + loop.ms2);
    EXPECT_NEAR(v.mrh0, loop.DeltaM(0) / 2, 1e-9);
    EXPECT_NEAR(v.brh, loop.Brh(), 0.05);
    EXPECT_NEAR(v.bih, loop.Bih(), 0.05);
    EXPECT_NEAR(v.eHys, loop.EHys(), 1e-4 * loop.EHys());
  }
  // Bsat: where the exact Delta-M comes down to 3 sigma of the difference of two readings
  // (each read on a point of the 1 mT grid), with every moment +- 0.05 uAm2.
  {
    const TwoPartLoop& loop = loops[0];
    std::vector<double> field, moment;
    loop.Branch(field, moment);
    const std::vector<double> errors(field.size(), 0.05);
    const LoopCurveValues v = LoopCurveValuesOf(field, moment, loop.slope, 10, &errors);
    const double level = 3 * std::sqrt(2.0) * 0.05;
    EXPECT_NEAR(v.bsat, Root([&](double b) { return loop.DeltaM(b) - level; }, 0, 1000), 0.05);
    EXPECT_TRUE(std::isnan(LoopCurveValuesOf(field, moment, loop.slope, 10).bsat));
  }
  // A branch that does not reach a negative field has no common grid.
  const LoopCurveValues none = LoopCurveValuesOf({100, 50, 10}, {5, 4, 3}, 0, 5);
  EXPECT_TRUE(std::isnan(none.eHys));
  EXPECT_TRUE(std::isnan(none.brh));
}

// Through the whole analysis: the shape parameter's sign tells a wasp-waisted loop (a
// hard part beside a soft one) from a single tanh, whose E_hys is close to 4 Ms Hc.
TEST(LoopParameters, ShapeParameterOfOneAndTwoPartLoops) {
  testing::LoopModel single;
  single.noiseUam2 = 0;
  testing::LoopModel wasp = single;
  wasp.msUam2 = 6;
  wasp.hcMt = 8;
  wasp.widthMt = 25;
  wasp.hardUam2 = 4;
  wasp.hardHcMt = 250;
  wasp.hardWidthMt = 60;
  const testing::RemanenceModel remanence;
  const SampleAnalysis a = testing::AnalyseModels(single, remanence, HighFieldMethod::Fit);
  const SampleAnalysis b = testing::AnalyseModels(wasp, remanence, HighFieldMethod::Fit);
  ASSERT_TRUE(a.hysteresis.sigmaHys.shown);
  ASSERT_TRUE(b.hysteresis.sigmaHys.shown);
  EXPECT_NEAR(a.hysteresis.sigmaHys.value, 0, 0.05);
  EXPECT_GT(b.hysteresis.sigmaHys.value, 0.3);
  EXPECT_TRUE(a.hysteresis.loopBySymmetry);
  EXPECT_NEAR(a.hysteresis.mrsMsLoop.value, std::tanh(30.0 / 80.0), 0.01);
  EXPECT_TRUE(a.parameterNotes.empty());
  // The same loop analysed twice gives the same uncertainties: the draws are seeded.
  const SampleAnalysis again = testing::AnalyseModels(single, remanence, HighFieldMethod::Fit);
  EXPECT_EQ(again.hysteresis.brh.error, a.hysteresis.brh.error);
  EXPECT_EQ(again.hysteresis.eHys.error, a.hysteresis.eHys.error);
}

// 100 noisy measurements of one loop: each value within 2 sigma of the noise-free truth
// in at least 90 of them, and the spread of the values over their mean sigma in 0.7-1.4.
TEST(LoopParameters, UncertaintiesMatchTheSpreadOfRepeatedLoops) {
  testing::LoopModel model;
  model.momentErrorUam2 = 0.04f;
  model.noiseUam2 = 0.04 * std::sqrt(3.0);  // uniform noise of that standard deviation
  model.fieldErrorMt = 0.01f;
  testing::LoopModel exact = model;
  exact.noiseUam2 = 0;
  const testing::RemanenceModel remanence;
  const SampleAnalysis truth = testing::AnalyseModels(exact, remanence, HighFieldMethod::Fit);
  using Read = const ShownValue& (*)(const HysteresisResults&);
  struct Quantity {
    const char* name;
    Read read;
    // Bsat is where the noisy Delta-M first reaches its closure level, which noise makes
    // it do early: its spread matches its sigma, but it lies below the noise-free loop's.
    bool unbiased = true;
  };
  const Quantity quantities[] = {
      {"brh", [](const HysteresisResults& h) -> const ShownValue& { return h.brh; }},
      {"bsat", [](const HysteresisResults& h) -> const ShownValue& { return h.bsat; }, false},
      {"bih", [](const HysteresisResults& h) -> const ShownValue& { return h.bih; }},
      {"e_hys", [](const HysteresisResults& h) -> const ShownValue& { return h.eHys; }},
      {"sigma_hys", [](const HysteresisResults& h) -> const ShownValue& { return h.sigmaHys; }},
      {"mrs_ms_loop", [](const HysteresisResults& h) -> const ShownValue& { return h.mrsMsLoop; }},
  };
  constexpr int kRepeats = 100;
  std::vector<SampleAnalysis> runs;
  for (int i = 0; i < kRepeats; ++i) {
    model.seed = 100 + static_cast<std::uint64_t>(i);
    runs.push_back(testing::AnalyseModels(model, remanence, HighFieldMethod::Fit));
  }
  for (const Quantity& q : quantities) {
    SCOPED_TRACE(q.name);
    const double exactValue = q.read(truth.hysteresis).value;
    int within = 0;
    double sum = 0, sumSquares = 0, sigmas = 0;
    for (const SampleAnalysis& run : runs) {
      const ShownValue& v = q.read(run.hysteresis);
      ASSERT_TRUE(v.shown);
      if (std::fabs(v.value - exactValue) <= 2 * v.error) ++within;
      sum += v.value;
      sumSquares += static_cast<double>(v.value) * v.value;
      sigmas += v.error;
    }
    const double mean = sum / kRepeats;
    const double spread = std::sqrt((sumSquares - kRepeats * mean * mean) / (kRepeats - 1));
    const double ratio = spread / (sigmas / kRepeats);
    if (q.unbiased) {
      EXPECT_GE(within, 90);
    }
    EXPECT_GT(ratio, 0.7);
    EXPECT_LT(ratio, 1.4);
  }
}

}  // namespace
}  // namespace hystrem

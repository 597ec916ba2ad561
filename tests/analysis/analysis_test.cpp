#include "analysis/analysis.h"

#include <gtest/gtest.h>

#include <vector>

#include "analysis/hysteresis/hysteresis.h"
#include "analysis/remanence/remanence.h"
#include "support/curves.h"
#include "support/gcc_false_warnings.h"

namespace hystrem {
namespace {

using namespace testing;

// Every quantity found, with a different decimal count each, so a count used for the wrong
// quantity changes the result.
SampleAnalysis EverythingFound() {
  SampleAnalysis a;
  RemanenceResults& r = a.remanence;
  r.present = true;
  r.saturatedFound = true;
  r.hcrSat.value = 35.2468f;
  r.hcrSat.error = 2.5f;
  r.mrsSat.value = 3.4148f;
  r.mrsSat.error = .0234f;
  HysteresisResults& h = a.hysteresis;
  h.present = true;
  h.k0.shown = true;
  h.k0.value = 45.123f;
  h.k0.error = .3123f;
  h.kSat.shown = true;
  h.kSat.value = 12.4449f;
  h.kSat.error = .01234f;
  h.highFieldFound = true;
  h.msSat.shown = h.hcSat.shown = true;
  h.hcSat.value = 12.3456f;
  h.hcSat.error = .00432f;
  h.msSat.value = 8.25f;
  h.msSat.error = .1234f;
  return a;
}

AnalysisState DecimalCounts() {
  AnalysisState state;
  state.k0Decimals = 1;
  state.kSatDecimals = 2;
  state.hcrDecimals = 0;
  state.hcDecimals = 3;
  state.mrsDecimals = 2;
  state.msDecimals = 1;
  return state;
}

TEST(MakeParameterSet, EachValueRoundedWithItsLinesDecimalCount) {
  Sample sample;
  sample.name = "S1";
  const ParameterSet set = MakeParameterSet(sample, EverythingFound(), DecimalCounts());
  EXPECT_EQ(set.name, "S1");
  EXPECT_EQ(set.k0, 45.1f);
  EXPECT_EQ(set.k0Error, .3f);
  EXPECT_EQ(set.kSat, 12.44f);
  EXPECT_EQ(set.kSatError, .01f);
  EXPECT_EQ(set.hcrSat, 35);
  EXPECT_EQ(set.hcrSatError, 3);  // halves away from zero
  EXPECT_EQ(set.hcSat, 12.346f);
  EXPECT_EQ(set.hcSatError, .004f);
  EXPECT_EQ(set.mrsSat, 3.41f);
  EXPECT_EQ(set.mrsSatError, .02f);
  EXPECT_EQ(set.msSat, 8.3f);
  EXPECT_EQ(set.msSatError, .1f);
}

TEST(MakeParameterSet, QuantitiesNotFoundAreSavedAsZero) {
  struct Case {
    const char* name;
    void (*change)(SampleAnalysis&);
    bool k0, kSat, hcr, mrs, hc, ms;  // saved as found
  };
  const std::vector<Case> cases{
      {"no loop", [](SampleAnalysis& a) { a.hysteresis.present = false; },
       false, false, true, true, false, false},
      {"no K0 line", [](SampleAnalysis& a) {
         a.hysteresis.k0.shown = false;
         a.hysteresis.kSat.shown = false;
       }, false, false, true, true, true, true},
      {"no high-field line", [](SampleAnalysis& a) {
         a.hysteresis.highFieldFound = false;
         a.hysteresis.msSat.shown = a.hysteresis.hcSat.shown = false;
         a.hysteresis.kSat.shown = false;
       }, true, false, true, true, false, false},
      {"no remanence curve", [](SampleAnalysis& a) { a.remanence.present = false; },
       true, true, false, false, true, true},
      {"remanence fraction not found", [](SampleAnalysis& a) { a.remanence.saturatedFound = false; },
       true, true, false, false, true, true},
  };
  const SampleAnalysis all = EverythingFound();
  const ParameterSet full = MakeParameterSet(Sample{}, all, DecimalCounts());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleAnalysis a = all;
    c.change(a);
    const ParameterSet set = MakeParameterSet(Sample{}, a, DecimalCounts());
    const auto check = [](bool found, float value, float error, float fullValue, float fullError) {
      EXPECT_EQ(value, found ? fullValue : 0);
      EXPECT_EQ(error, found ? fullError : 0);
    };
    check(c.k0, set.k0, set.k0Error, full.k0, full.k0Error);
    check(c.kSat, set.kSat, set.kSatError, full.kSat, full.kSatError);
    check(c.hcr, set.hcrSat, set.hcrSatError, full.hcrSat, full.hcrSatError);
    check(c.mrs, set.mrsSat, set.mrsSatError, full.mrsSat, full.mrsSatError);
    check(c.hc, set.hcSat, set.hcSatError, full.hcSat, full.hcSatError);
    check(c.ms, set.msSat, set.msSatError, full.msSat, full.msSatError);
  }
}

TEST(MakeParameterSet, FractionWithoutHcrKeepsItsUncertaintyAndMrs) {
  SampleAnalysis a = EverythingFound();
  a.remanence.hcrSat.value = 0;
  const ParameterSet set = MakeParameterSet(Sample{}, a, DecimalCounts());
  EXPECT_EQ(set.hcrSat, 0);
  EXPECT_EQ(set.hcrSatError, 3);
  EXPECT_EQ(set.mrsSat, 3.41f);
}

// Two short loops (no high-field line, so only the whole-sample scan runs). The second
// one's crossing chord is horizontal once shifted up-left, so its hLeft is the first
// sample's: (-10.5, 3.1) to (-20.5, -1.9) crosses zero moment at -16.7.
HYSTREM_GCC_FALSE_WARNING_BEGIN("-Wrestrict")
Sample FirstSample() {
  Sample s;
  s.name = "A";
  s.mass = 2;
  s.hysteresis =
      LoadedCurve({{20, 12, .5f, .1f}, {10, 9, .5f, .1f}, {-10, 3, .5f, .1f}, {-20, -2, .5f, .1f}});
  return s;
}
Sample SecondSample() {
  Sample s;
  s.name = "B";
  s.mass = 2;
  s.hysteresis = LoadedCurve({{20, 12, 0, 0}, {10, 9, 0, 0}, {-10, 1, 0, 0}, {-30, -1, 0, 2}});
  return s;
}
HYSTREM_GCC_FALSE_WARNING_END()

TEST(AnalyseSample, SamplesShareTheCarriedValuesOfOneState) {
  AnalysisState state;
  Sample first = FirstSample();
  const SampleAnalysis a = AnalyseSample(first, state);
  EXPECT_FALSE(a.remanence.present);
  ASSERT_TRUE(a.hysteresis.present);
  EXPECT_EQ(first.hysteresis.count, 8);
  EXPECT_FLOAT_EQ(a.hysteresis.hcTotal.value, 16);
  EXPECT_NEAR(a.hysteresis.hcTotal.error, .7f, 1e-5);
  EXPECT_FLOAT_EQ(state.hLeft, 16.7f);

  Sample second = SecondSample();
  const SampleAnalysis b = AnalyseSample(second, state);
  EXPECT_FLOAT_EQ(b.hysteresis.hcTotal.value, 20);
  EXPECT_NEAR(b.hysteresis.hcTotal.error, (16.7f - 15) / 2, 1e-5);
  EXPECT_EQ(state.hcDecimals, 1);
  EXPECT_FALSE(b.hysteresis.hcrHcTotal.shown);
  EXPECT_FALSE(b.hysteresis.highFieldFound);
  for (int i = 1; i <= second.hysteresis.count + 1; ++i) {
    EXPECT_EQ(second.hysteresis.momentTotal[static_cast<std::size_t>(i)],
              second.hysteresis.moment[static_cast<std::size_t>(i)]) << i;
  }

  // Alone, the second sample has no carried hLeft.
  AnalysisState fresh;
  Sample alone = SecondSample();
  EXPECT_NEAR(AnalyseSample(alone, fresh).hysteresis.hcTotal.error, 7.5f, 1e-5);

  // K0 = 100 * 0.4 / 2 with a zero uncertainty: four decimals, saved as 20 and 0.
  const ParameterSet set = MakeParameterSet(second, b, state);
  EXPECT_EQ(set.name, "B");
  EXPECT_EQ(set.k0, 20);
  EXPECT_EQ(set.k0Error, 0);
  EXPECT_EQ(set.hcSat, 0);
  EXPECT_EQ(set.msSat, 0);
}

// The hysteresis analysis reads this sample's remanence results for its Hcr/Hc line.
TEST(AnalyseSample, HysteresisRatioUsesThisSamplesHcr) {
  Sample sample = FirstSample();
  sample.remanence = LoadedCurve({{10, 1, 0, .1f},
                             {20, 2, 0, .1f},
                             {30, 3, 0, .1f},
                             {0, 2.5f, 0, .1f},
                             {-10, 1, 0, .1f},
                             {-20, -1, 0, .1f},
                             {-30, -2, 0, .1f},
                             {-40, -2.5f, 0, .1f}});
  AnalysisState state;
  const SampleAnalysis a = AnalyseSample(sample, state);
  ASSERT_TRUE(a.remanence.present);
  ASSERT_NE(a.remanence.hcrTotal.value, 0);
  ASSERT_TRUE(a.hysteresis.hcrHcTotal.shown);
  EXPECT_FLOAT_EQ(a.hysteresis.hcrHcTotal.value,
                  a.remanence.hcrTotal.value / a.hysteresis.hcTotal.value);
}

}  // namespace
}  // namespace hystrem

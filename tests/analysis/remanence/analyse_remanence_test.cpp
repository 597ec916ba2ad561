// The whole remanence analysis of a sample: the eleven-point curve through every step, which
// lines are shown, and the state carried from one sample to the next.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/remanence/remanence.h"
#include "support/curves.h"
#include "text/number_text.h"

namespace hystrem {
namespace {

using namespace testing;

float Single(double x) { return static_cast<float>(x); }

// The page's line of a result: its value and uncertainty with its decimal count.
std::string Line(const std::string& label, const ShownValue& v) {
  return ResultLineText(label, v.value, v.error, v.decimals);
}

// Sentinels for every value the analysis may carry over, so that any change shows.
AnalysisState SentinelState() {
  AnalysisState state;
  state.remanenceCrossingA = 11.5f;
  state.remanenceCrossingB = 17.25f;
  state.hcrDecimals = 3;
  state.mrsDecimals = 2;
  return state;
}

// The curve of eleven points rising to 50 mT and falling to -50 mT, with field
// uncertainties 0.5 and moment uncertainties 1, taken through each step in turn.
class ElevenPointCurve : public ::testing::Test {
 protected:
  RemanenceCurve curve = PreparedCurve(ElevenPointCurvePoints());
  AnalysisState state;
};

TEST_F(ElevenPointCurve, WholeSampleHcr) {
  const RemanenceCoercivity whole = FindRemanenceCoercivity(curve, curve.moment, state);
  EXPECT_EQ(whole.hcr, Single(1320.0 / 98.0));  // 13.47
  EXPECT_NEAR(state.remanenceCrossingA, 12.9, 0.05);
  EXPECT_NEAR(state.remanenceCrossingB, 14.1, 0.05);
  EXPECT_NEAR(whole.hcrError, 0.60, 0.005);
}

TEST_F(ElevenPointCurve, StraightPartAndCorrection) {
  const SaturatedFraction fraction = SeparateSaturatedFraction(curve);

  // Start value at point 3: chords 3.3, 1.05, 0.3 with intercepts 21, 72.5, 96.
  EXPECT_NEAR(fraction.localSlope[3], 1.55, 0.005);
  EXPECT_NEAR(fraction.localIntercept[3], 63.2, 0.05);
  EXPECT_NEAR(fraction.localSlope[8], 6.05, 0.005);
  EXPECT_NEAR(fraction.localSlope[9], 3.10, 0.005);
  EXPECT_NEAR(fraction.localSlope[10], 1.03, 0.005);
  EXPECT_NEAR(fraction.localIntercept[8], 53.8, 0.05);
  EXPECT_NEAR(fraction.localIntercept[9], -16.3, 0.05);
  EXPECT_NEAR(fraction.localIntercept[10], -69.0, 0.05);
  // Points outside the search keep no tangent.
  EXPECT_EQ(fraction.localIntercept[7], 0.0f);
  EXPECT_EQ(fraction.localIntercept[11], 0.0f);

  // Each chord slope is rounded to a single before it is averaged and before its
  // intercept is formed; at point 8 that shows in the last digit of the intercept
  // (53.81481 rather than 53.81482 from unrounded slopes).
  const float s1 = Single(170.0 / 18.0), s2 = 6.6f, s3 = 2.1f;
  EXPECT_EQ(fraction.localSlope[8], Single((double{s1} + s2 + s3) / 3.0));
  const float b1 = Single(34.0 + 10.0 * s1);
  const float b2 = Single(-64.0 + 20.0 * s2);
  const float b3 = Single(-98.0 + 30.0 * s3);
  EXPECT_EQ(fraction.localIntercept[8], Single((double{b1} + b2 + b3) / 3.0));

  ASSERT_TRUE(fraction.found);
  EXPECT_EQ(fraction.satIndex, 10);
  EXPECT_EQ(fraction.satSlope, fraction.localSlope[10]);
  EXPECT_NEAR(fraction.satOffset, -23.8, 0.05);
  EXPECT_NEAR(fraction.mrsSat, 88.5, 0.05);
  EXPECT_EQ(fraction.mrsSatError, 1.0f);

  const double corrected[] = {51.5, 90.2, 96.8, 90.5, 82.2, 84.2,
                              20.5, -67.2, -90.8, -88.5, -82.2};
  for (int i = 1; i <= 11; ++i) {
    EXPECT_NEAR(curve.moment[static_cast<std::size_t>(i)], corrected[i - 1], 0.05)
        << "point " << i;
  }
  const float measured[] = {38, 87, 104, 108, 110, 106, 34, -64, -98, -106, -110};
  for (int i = 1; i <= 11; ++i) {
    EXPECT_EQ(curve.momentTotal[static_cast<std::size_t>(i)], measured[i - 1]);
  }
}

TEST_F(ElevenPointCurve, SaturatedFractionHcr) {
  FindRemanenceCoercivity(curve, curve.moment, state);
  SeparateSaturatedFraction(curve);
  const RemanenceCoercivity saturated = FindRemanenceCoercivity(curve, curve.moment, state);
  EXPECT_NEAR(saturated.hcr, 12.3, 0.05);  // from (-10, 20.5) to (-20, -67.2)
  EXPECT_NEAR(saturated.hcrError, 0.61, 0.005);
}

TEST_F(ElevenPointCurve, ResultsAndLines) {
  const RemanenceResults r = AnalyseRemanence(curve, state);

  EXPECT_TRUE(r.present);
  EXPECT_EQ(r.hcrTotal.value, Single(1320.0 / 98.0));
  EXPECT_TRUE(r.hcrTotal.shown);
  EXPECT_EQ(r.hcrTotal.decimals, 1);
  EXPECT_EQ(Line("Hcr=", r.hcrTotal),
            "Hcr=13.5\xF1.6");

  EXPECT_TRUE(r.saturatedFound);
  EXPECT_EQ(r.satIndex, 10);
  EXPECT_NEAR(r.satSlope, 1.03, 0.005);
  EXPECT_NEAR(r.satOffset, -23.8, 0.05);
  EXPECT_TRUE(r.mrsSat.shown && r.hcrSat.shown);
  EXPECT_EQ(r.mrsSat.decimals, 1);
  EXPECT_EQ(r.hcrSat.decimals, 1);
  EXPECT_EQ(Line("Mrs=", r.mrsSat), "Mrs=88.5\xF1" "1");
  EXPECT_EQ(Line("Hcr=", r.hcrSat), "Hcr=12.3\xF1.6");

  EXPECT_EQ(state.hcrDecimals, 1);
  EXPECT_EQ(state.mrsDecimals, 1);
  // The corrected moments are in `moment`, the measured ones in `momentTotal`.
  EXPECT_NEAR(curve.moment[10], -88.5, 0.05);
  EXPECT_EQ(curve.momentTotal[10], -106.0f);
  EXPECT_EQ(curve.momentTotal[19], 110.0f);
}

TEST(AnalyseRemanence, ZeroUncertaintiesShowFourDecimalsAndAnMrsUncertaintyOfOneThousandth) {
  RemanenceCurve curve = PreparedCurve(ElevenPointCurvePoints(0, 0));
  AnalysisState state;
  const RemanenceResults r = AnalyseRemanence(curve, state);

  EXPECT_EQ(r.hcrTotal.value, Single(1320.0 / 98.0));
  EXPECT_EQ(r.hcrTotal.error, 0.0f);
  EXPECT_EQ(r.hcrTotal.decimals, 4);
  EXPECT_EQ(Line("Hcr=", r.hcrTotal),
            "Hcr=13.4694\xF1" "0");

  ASSERT_TRUE(r.mrsSat.shown && r.hcrSat.shown);
  EXPECT_EQ(r.mrsSat.error, 0.001f);
  EXPECT_EQ(r.mrsSat.decimals, 3);
  EXPECT_EQ(Line("Mrs=", r.mrsSat), "Mrs=88.5\xF1.001");
  EXPECT_EQ(r.hcrSat.error, 0.0f);
  EXPECT_EQ(r.hcrSat.decimals, 4);
  // Without uncertainties both shifted lines are the centre line of the last segment.
  EXPECT_EQ(state.remanenceCrossingA, r.hcrSat.value);
  EXPECT_EQ(state.remanenceCrossingB, r.hcrSat.value);
  EXPECT_EQ(state.hcrDecimals, 4);
  EXPECT_EQ(state.mrsDecimals, 3);
}

TEST(AnalyseRemanence, TheSaturatedFractionsHcrLineSetsTheSavedDecimalCountLast) {
  // Uncertainties of 0.97 for the whole sample and 1.02 for the saturated fraction.
  RemanenceCurve curve = PreparedCurve(testing::SteepeningEndPoints(4.25f));
  AnalysisState state;
  const RemanenceResults r = AnalyseRemanence(curve, state);

  EXPECT_EQ(r.hcrTotal.decimals, 1);
  EXPECT_EQ(Line("Hcr=", r.hcrTotal),
            "Hcr=13.3\xF1" "1");
  ASSERT_TRUE(r.mrsSat.shown && r.hcrSat.shown);
  EXPECT_EQ(r.hcrSat.decimals, 0);
  EXPECT_EQ(r.mrsSat.decimals, 0);
  EXPECT_EQ(Line("Mrs=", r.mrsSat), "Mrs=88\xF1" "4");
  EXPECT_EQ(Line("Hcr=", r.hcrSat), "Hcr=12\xF1" "1");
  EXPECT_EQ(state.hcrDecimals, 0);
  EXPECT_EQ(state.mrsDecimals, 0);
}

TEST(AnalyseRemanence, WithoutACurveNothingIsComputedAndTheStateStays) {
  RemanenceCurve curve = PreparedCurve({});
  ASSERT_EQ(curve.count, 1);
  AnalysisState state = SentinelState();
  const RemanenceResults r = AnalyseRemanence(curve, state);

  EXPECT_FALSE(r.present);
  EXPECT_FALSE(r.hcrTotal.shown);
  EXPECT_FALSE(r.saturatedFound);
  EXPECT_FALSE(r.mrsSat.shown || r.hcrSat.shown);
  for (const float value : {r.hcrTotal.value, r.hcrTotal.error, r.mrsSat.value, r.mrsSat.error,
                            r.hcrSat.value, r.hcrSat.error, r.satSlope, r.satOffset}) {
    EXPECT_EQ(value, 0.0f);
  }
  EXPECT_EQ(state.remanenceCrossingA, 11.5f);
  EXPECT_EQ(state.remanenceCrossingB, 17.25f);
  EXPECT_EQ(state.hcrDecimals, 3);
  EXPECT_EQ(state.mrsDecimals, 2);
  EXPECT_EQ(curve.moment[1], 0.0f);
}

TEST(AnalyseRemanence, SaturatedFractionWithoutHcrWritesNoLinesAndKeepsTheDecimals) {
  // A branch that never turns negative and ends level: neither the whole-sample nor the
  // corrected moments reach zero, and both extrapolated lines are horizontal.
  RemanenceCurve curve =
      PreparedCurve({{10, 40}, {20, 80}, {30, 100}, {40, 108}, {50, 110}, {-2, 106},
                     {-10, 100}, {-20, 90}, {-30, 80}, {-35, 80}, {-40, 80}, {-45, 80},
                     {-50, 80}});
  AnalysisState state = SentinelState();
  const RemanenceResults r = AnalyseRemanence(curve, state);

  EXPECT_TRUE(r.present);
  EXPECT_EQ(r.hcrTotal.value, 0.0f);
  EXPECT_FALSE(r.hcrTotal.shown);
  ASSERT_TRUE(r.saturatedFound);
  EXPECT_EQ(r.satSlope, 0.0f);
  EXPECT_EQ(r.mrsSat.value, 82.0f);  // still computed: 80 raised by the offset 2
  EXPECT_EQ(r.hcrSat.value, 0.0f);
  EXPECT_FALSE(r.mrsSat.shown || r.hcrSat.shown);
  EXPECT_EQ(state.hcrDecimals, 3);
  EXPECT_EQ(state.mrsDecimals, 2);
  // Every shifted line was horizontal: A and B are still the earlier ones.
  EXPECT_EQ(state.remanenceCrossingA, 11.5f);
  EXPECT_EQ(state.remanenceCrossingB, 17.25f);
  EXPECT_EQ(r.hcrSat.error, Single((17.25 - 11.5) / 2.0));
}

TEST(AnalyseRemanence, ChordsWithoutFieldDifferencesGiveNoNumberWithoutValue) {
  // Every field 0: no slope and no crossing can be formed from the data.
  RemanenceCurve curve = PreparedCurve({{0, 5}, {0, 4}, {0, 3}, {0, -2}, {0, -3}, {0, -4}});
  AnalysisState state;
  const RemanenceResults r = AnalyseRemanence(curve, state);

  EXPECT_TRUE(r.present);
  EXPECT_FALSE(r.saturatedFound);
  EXPECT_EQ(r.hcrTotal.value, 0.0f);  // every centre line crosses at zero field
  for (const float value : {r.hcrTotal.error, state.remanenceCrossingA.value(),
                            state.remanenceCrossingB.value()}) {
    EXPECT_TRUE(std::isfinite(value));
  }
  for (int i = 1; i <= curve.count + 1; ++i) {
    EXPECT_TRUE(std::isfinite(curve.moment[static_cast<std::size_t>(i)]));
  }
}

TEST(AnalyseRemanence, SamplesInARowShareTheCarriedValues) {
  AnalysisState state;

  RemanenceCurve first = PreparedCurve(ElevenPointCurvePoints());
  const RemanenceResults r1 = AnalyseRemanence(first, state);
  ASSERT_TRUE(r1.mrsSat.shown && r1.hcrSat.shown);
  const float carriedA = state.remanenceCrossingA;  // from the saturated fraction's Hcr
  ASSERT_NE(carriedA, 0.0f);

  // Its only qualifying segment has a horizontal line A (2 - 3 = -1 - 0), and its branch
  // is too short for a saturated fraction: A comes from the first sample.
  RemanenceCurve second = PreparedCurve({{20, 10, 0, 0}, {-10, 2, 0, 3}, {-20, -1, 0, 0}});
  const RemanenceResults r2 = AnalyseRemanence(second, state);
  const float b = Single(110.0 / 6.0);
  EXPECT_EQ(r2.hcrTotal.value, Single(50.0 / 3.0));
  EXPECT_EQ(state.remanenceCrossingA, carriedA);
  EXPECT_EQ(state.remanenceCrossingB, b);
  EXPECT_EQ(r2.hcrTotal.error, Single(std::fabs(double{carriedA} - b) / 2.0));
  EXPECT_EQ(r2.hcrTotal.decimals, 0);  // about 3.3
  EXPECT_FALSE(r2.saturatedFound);
  EXPECT_EQ(r2.mrsSat.value, 0.0f);
  EXPECT_EQ(r2.hcrSat.value, 0.0f);
  EXPECT_EQ(state.hcrDecimals, 0);
  EXPECT_EQ(state.mrsDecimals, 1);  // the first sample's Mrs line
  for (int i = 1; i <= second.count + 1; ++i) {
    const auto p = static_cast<std::size_t>(i);
    EXPECT_EQ(second.momentTotal[p], second.moment[p]);
  }

  // A sample without a curve leaves everything for the next one.
  const AnalysisState before = state;
  RemanenceCurve third = PreparedCurve({});
  EXPECT_FALSE(AnalyseRemanence(third, state).present);
  EXPECT_EQ(state.remanenceCrossingA, before.remanenceCrossingA);
  EXPECT_EQ(state.remanenceCrossingB, before.remanenceCrossingB);
  EXPECT_EQ(state.hcrDecimals, 0);
  EXPECT_EQ(state.mrsDecimals, 1);

  // The same first sample again gives the same numbers: nothing it reads is left over.
  RemanenceCurve again = PreparedCurve(ElevenPointCurvePoints());
  const RemanenceResults r4 = AnalyseRemanence(again, state);
  EXPECT_EQ(r4.hcrTotal.value, r1.hcrTotal.value);
  EXPECT_EQ(r4.hcrTotal.error, r1.hcrTotal.error);
  EXPECT_EQ(r4.hcrSat.value, r1.hcrSat.value);
  EXPECT_EQ(r4.hcrSat.error, r1.hcrSat.error);
  EXPECT_EQ(r4.mrsSat.value, r1.mrsSat.value);
}

}  // namespace
}  // namespace hystrem

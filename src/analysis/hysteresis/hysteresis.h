#pragma once
// Hysteresis analysis: completion of the loop by point symmetry, Mrs and Hc from its zero
// crossings, the susceptibilities, and the saturated fraction's parameters.
//
// AnalyseHysteresis runs the finer functions below in the page's order; they are public
// so that each step can be checked on its own. Every function reads the loop as
// PrepareHysteresisLoop left it; the slope columns live in the returned structs, one set
// per analysis, so nothing from another curve or sample is read.

#include <optional>
#include <vector>

#include "analysis/curves/analysis_state.h"
#include "analysis/curves/results.h"
#include "analysis/curves/sample.h"

namespace hystrem {

// Appends the mirrored points and the closing point; sets `count` and `mirrorStart`.
// Expects a loop as loaded (points 1 .. count, `turnIndex` from the loading); the columns
// grow as needed, so a loop of any length is completed.
void PrepareHysteresisLoop(HysteresisLoop& loop);

// Runs, on a prepared loop, the whole analysis in the page's order: zero crossings, central
// slopes and the least-slope point, local slopes and the high-field line, the
// saturated-fraction correction (filling `momentTotal`, correcting `moment` in place), the
// susceptibilities, then Ms, Hc and the ratios. `remanence` gives Hcr, Mrs and Hcr of the
// saturated fraction for the ratios (not found when the sample has no remanence curve).
// A loop whose prepared count is 1 gives `present` = false and changes nothing in `state`.
// For a present loop `momentTotal` always holds the whole-sample moments of points
// 1 .. count+1 afterwards, whether or not the correction ran.
// The local search's point is reported in `highFieldCheck`'s local values; the overload at
// the end takes a line chosen by the caller instead.
HysteresisResults AnalyseHysteresis(HysteresisLoop& loop, float mass,
                                    const RemanenceResults& remanence, AnalysisState& state);

// --- The steps, in the order AnalyseHysteresis runs them. ---

// What the zero-crossing scan of the descending branch found; the start values mean
// "not found" (0) with the default uncertainties.
struct ZeroCrossings {
  float mrsTotal = 0;  // uAm2, moment at zero field
  float mrsTotalError = 0.001f;
  float zeroFieldSlope = 0;  // uAm2 per mT, slope of the chord crossing zero field
  float zeroFieldSlopeError = 0.001f;
  float hc = 0;  // mT, minus the field where the moment crosses zero
  float hcError = 0.1f;
};

enum class ScanHalves { Both, ZeroMomentOnly };

// Scans the pairs (i-1, i) for i = turnIndex .. mirrorStart of the loop's current `moment`
// column. Reads and updates the shifted values carried in `state` (hRight, hLeft, mUp,
// mDown, slopeA, slopeB). ZeroMomentOnly leaves the zero-field values at their start
// values and mUp, mDown, slopeA, slopeB untouched.
ZeroCrossings ZeroCrossingScan(const HysteresisLoop& loop, AnalysisState& state,
                               ScanHalves halves = ScanHalves::Both);

// The whole-sample lines (WholeSampleLoopResults, in analysis/curves/results.h): decimal
// counts and the Hcr/Hc ratio of the whole sample. Updates state.hcDecimals when
// the Hc line is written and state.hcrHcDecimals when the ratio's uncertainty is not 0.
WholeSampleLoopResults ComputeWholeSampleLoopResults(const ZeroCrossings& crossings,
                                                     const RemanenceResults& remanence,
                                                     AnalysisState& state);

// Central differences of the prepared loop, indices 0 .. count+1, taken on the moment
// column as prepared (before the correction).
struct CentralSlopes {
  std::vector<float> centralSlope;
};
CentralSlopes ComputeCentralSlopes(const HysteresisLoop& loop);

// The loop point with the least central slope (the first of equal ones), from point 1
// over points 1 .. count+1: where Ms is read.
struct LeastSlopePoint {
  int msIndex = 1;
  float centralSlope = 0;
};
LeastSlopePoint FindLeastSlopePoint(const HysteresisLoop& loop, const CentralSlopes& slopes);

// Slope and zero-field intercept of the mean of three chords around each point of the first
// rise and the descending branch, indices 0 .. count+1 (the mirrored ascending branch
// keeps 0).
struct LocalSlopes {
  std::vector<float> localSlope;      // uAm2 per mT
  std::vector<float> localIntercept;  // uAm2
};
LocalSlopes ComputeLocalSlopes(const HysteresisLoop& loop);

// The straight high-field line of the descending branch: the point of least local intercept.
struct HighFieldLine {
  bool found = false;
  int highFieldIndex = 0;
  float highFieldSlope = 0;  // uAm2 per mT
  float highFieldSlopeError = 0;
  float leastIntercept = 0;  // uAm2, cmin
};
// Updates state.slopeA and state.slopeB: the program keeps one pair of spread slopes for
// this uncertainty and for the zero-field chord of the scan.
HighFieldLine FindHighFieldLine(const HysteresisLoop& loop, const LocalSlopes& slopes,
                                AnalysisState& state);

// Copies `moment` into `momentTotal` for points 1 .. count+1, then subtracts the high-field
// line from `moment` and shifts the falling and rising stretches by opposite offsets.
struct LoopCorrection {
  float loopOffset = 0;  // uAm2
};
LoopCorrection SeparateLoopSaturatedFraction(HysteresisLoop& loop, const HighFieldLine& line);
// The same correction with an offset the caller gives (a fitted line's).
LoopCorrection SeparateLoopSaturatedFraction(HysteresisLoop& loop, const HighFieldLine& line,
                                             float loopOffset);

// K0, Ksat and Ksat/K0 (SusceptibilityResults, in analysis/curves/results.h). Updates
// state.k0Decimals and state.kSatDecimals when those counts are computed. With
// `ratioBySize` (a fitted line) the Ksat/K0 uncertainty pairs the extremes by the sizes of
// the slope and K0, so that it does not shrink when the slope is negative.
SusceptibilityResults ComputeSusceptibility(const ZeroCrossings& crossings,
                                            const HighFieldLine& line, float mass,
                                            AnalysisState& state, bool ratioBySize = false);

// Ms, Hc and the ratios of the saturated fraction on the corrected loop
// (SaturatedFractionResults, in analysis/curves/results.h). Runs the zero-moment half of the
// scan on the corrected moments (carrying hRight, hLeft
// in `state`) and updates state.msDecimals, state.hcDecimals and, for a ratio with a
// non-zero uncertainty, state.hcrHcDecimals.
// Ms as a fitted line gives it, in place of the corrected moment at msIndex.
struct GivenMs {
  float msSat = 0;  // uAm2
  float msSatError = 0;
};
// With `propagatedCorrelation` (a loop beyond the old columns) Hc's uncertainty is the
// propagated one (dense_errors.h) for that correlation of neighbouring points.
SaturatedFractionResults ComputeSaturatedFractionResults(
    const HysteresisLoop& loop, int msIndex, const RemanenceResults& remanence,
    AnalysisState& state, const std::optional<GivenMs>& givenMs = std::nullopt,
    std::optional<double> propagatedCorrelation = std::nullopt);

// A high-field line chosen by the caller (the user's fitted line) in place of the point of
// least local intercept: its slope and uncertainty, the intercept that stands for the least
// local intercept in the offset, and the point where Ms is read.
struct GivenHighFieldLine {
  HighFieldLine line;  // `found` true
  int msIndex = 1;
  // A fitted line also gives the offset (minus half the sum of its two intercepts) and Ms
  // (half their difference, with its uncertainty).
  std::optional<float> loopOffset;
  std::optional<GivenMs> ms;
};

// AnalyseHysteresis with a given line for the correction, Ksat and Ms. The local search
// still runs, updates `state` as it always does, and is reported in `highFieldCheck`.
// `propagatedErrors` (a loop beyond the old columns) gives Mrs, Hc, K0 and the saturated
// fraction's Hc the propagated uncertainties and K0 the fitted slope of dense_errors.h.
HysteresisResults AnalyseHysteresis(HysteresisLoop& loop, float mass,
                                    const RemanenceResults& remanence, AnalysisState& state,
                                    const std::optional<GivenHighFieldLine>& given,
                                    bool propagatedErrors = false);

}  // namespace hystrem

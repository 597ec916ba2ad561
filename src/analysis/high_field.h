#pragma once
// The fitted high-field lines, the uncertainty of the saturated values they give, and the
// doubts about a sample's results.
//
// The program's own separation of the saturated fraction takes the high-field slope from a
// single point (the point of least local intercept, three chords over two neighbours on
// each side). On loops with hundreds of closely spaced points that slope is mostly noise.
// The fits take it instead from every measured point of the descending branch where it
// leaves saturation, |field| >= F x fieldMax (F, the fit fraction, 0.7 by default).

#include <vector>

#include "analysis/curves/results.h"
#include "analysis/curves/sample.h"

namespace hystrem {

// Tested: the line and the approach over the same ends, the approach chosen by an F test
// for its added term (p < 0.05, and Ms moved by more than the noise explains); where the
// test does not choose it, sigma(Ms) includes half the two models' difference.
enum class HighFieldModel { Line, Ats, Tested };

// A fit of a prepared curve's high-field end(s), formed in double from the stored moments
// before any correction; the figures for the results and the values the separation takes.
struct HighFieldFit {
  HighFieldFitFigures figures;
  float interceptPositive = 0;  // uAm2: the loop's line at zero field, its positive end
  float interceptNegative = 0;  // uAm2: the negative end (remanence: the far end)
  // The loop: the offset the separation removes, half the sum of the two intercepts, with
  // the opposite sign (the loopOffset of the correction).
  float loopOffset = 0;
  float noise = 0;   // uAm2: the scatter of the loop's positive end about its line
  int endIndex = 0;  // the branch end N = mirrorStart - 1
};

// The loop. Line: the slope and the positive intercept from a least-squares line through
// the descending branch's points at fields >= F x fieldMax, the positive tip included (3
// points or more): where the branch leaves saturation, the part least disturbed by
// switching that is not over. The negative intercept is the mean of M - slope x H over
// the points at fields <= -F x fieldMax (2 points or more). Ms is half the difference of
// the intercepts. Ats: M = Ms_end + chi H + alpha sign(H) / H^2 over both ends (3 points
// or more each), one chi and one alpha, an intercept per end; an alpha above 0 is no
// approach to saturation, and the line is taken instead. The mirrored negative tip is
// left out: it is the positive tip once more. A fitFraction outside 0 < F < 1 gives no fit.
HighFieldFit FitLoopHighField(const HysteresisLoop& loop, float fitFraction,
                              HighFieldModel model = HighFieldModel::Line);

// The remanence curve: one line through the backfield's points T .. N at fields <= -F x
// the backfield's largest |field| (2 points or more). Mrs is read on that line: its
// intercept with the separation's offset, from the top of the acquisition branch (T-1)
// and the first backfield point (T).
HighFieldFit FitRemanenceHighField(const RemanenceCurve& curve, float fitFraction);

// The open-loop check of a prepared loop against its fit (see OpenLoopCheck); nothing is
// checked without a fit.
OpenLoopCheck CheckOpenLoop(const HysteresisLoop& loop, float fitFraction,
                            const HighFieldFit& fit);

// A curve as loaded (before its completion) fits the old columns: its completed form,
// closing point included, ends at index 150 or below. A curve without points fits.
bool FitsOldColumns(const Curve& loaded);

// The doubts about a sample's results, in the order of ResultDoubt, the loop's before the
// remanence curve's of the same kind. `loop` is the loop as loaded and prepared, for its
// largest moment.
std::vector<ResultWarning> CollectWarnings(const SampleAnalysis& analysis,
                                           const HysteresisLoop& loop);

// What is worth noting about a sample's results without a doubt: Ksat/K0 above 100 % by
// more than its uncertainty where the high-field slope is negative.
std::vector<ResultWarning> CollectNotes(const SampleAnalysis& analysis);

}  // namespace hystrem

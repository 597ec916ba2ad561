#pragma once
// What the analysis of one sample found, for the page, the save, the export and the batch
// table. Each reported quantity is a ShownValue; "not found" is 0, as the analysis
// defines it.

#include <string>
#include <vector>

namespace hystrem {

// One quantity the analysis reports: its value, its uncertainty (in the value's unit), the
// number of decimals both are given with (from the uncertainty's size; the page's line,
// the table's shown columns and the MagIC row round with it, and a save of a shown value
// rounds with the same count), and whether it is a result of this sample to be reported.
// A quantity that was not found has the value 0. Two are reported even then, with their
// 0: the loop's Mrs without a zero-field crossing and the saturated fraction's Hc without
// a zero-moment crossing; a reader that must not offer 0 as a measured value asks Found.
struct ShownValue {
  float value = 0;
  float error = 0;
  int decimals = 0;
  bool shown = false;

  // Reported and found: not the "not found" 0 that two quantities are reported with.
  bool Found() const { return shown && value != 0; }
};

// How the high-field line of a curve's saturated-fraction separation was found: the local
// method (the point of least local intercept), the fitted straight line, or the fit with
// an approach-to-saturation term.
enum class HighFieldLineKind { Local, Fit, Ats };

// Whether a result separated with a line of this kind came from a fitted line (the straight
// line or the approach-to-saturation fit) rather than from the local method's point.
constexpr bool IsFittedLine(HighFieldLineKind kind) {
  switch (kind) {
    case HighFieldLineKind::Local:
      return false;
    case HighFieldLineKind::Fit:
    case HighFieldLineKind::Ats:
      return true;
  }
  return false;
}

// The fitted high-field line of one curve, and the uncertainty of the saturated value it
// gives: Ms (loop) or Mrs (remanence curve). The fit runs in every method, so that the
// local result can be checked against it.
struct HighFieldFitFigures {
  bool found = false;  // enough points in the fit range, with a field spread
  HighFieldLineKind kind = HighFieldLineKind::Fit;  // Ats only when its term came out <= 0
  float slope = 0;  // uAm2 per mT
  float slopeError = 0;  // standard error of the slope
  float saturation = 0;  // the saturated fraction's Ms or Mrs from the fit, uAm2
  // The three parts of the saturation's uncertainty, uAm2: the standard error from the
  // fit's residuals; how far it moves when the fit range is halved (0 unless the move is
  // more than twice what the noise alone explains); half the difference of the loop's two
  // ends' own slopes times the largest field (0 unless they differ by more than twice
  // their combined standard error; 0 for a remanence curve, which has one end).
  float standardError = 0;
  float rangeShift = 0;
  float endsShift = 0;
  float sigma = 0;  // the root of the sum of the squares of the three (and the model's)
  // The model test (the default method beyond the old columns): F for the approach term
  // against the line over the same ends, its p, and half the two models' difference in Ms,
  // which sigma includes where the line was kept. tested false: no test was made.
  bool tested = false;
  float testF = 0;
  float testP = 1;
  float modelShift = 0;
  float otherSaturation = 0;  // the Ms of the model the test did not take
  int pointsPositive = 0;  // loop: fit-range points near +fieldMax
  int pointsNegative = 0;  // near -fieldMax (remanence: the far end of the backfield)
  // The fit range, mT: |field| from F x the largest field (the loop's, or the backfield's
  // own for a remanence curve) up to that largest field.
  float rangeFromMt = 0;
  float rangeToMt = 0;
};

// One curve's high-field line: which one separated the saturated fraction, and the fit
// beside the local one. The curve's analysis fills the local values; the sample's
// analysis fills the rest.
struct HighFieldCheck {
  HighFieldLineKind wanted = HighFieldLineKind::Local;  // what the method chose
  HighFieldLineKind used = HighFieldLineKind::Local;    // what separated the fraction
  bool fitFallback = false;  // a fit was wanted but could not be made: the local line was used
  bool localFound = false;
  float localSlope = 0;  // uAm2 per mT
  float localSlopeError = 0;
  HighFieldFitFigures fit;
};

// Whether the loop is still open in the fit range: half the gap between the descending
// branch and the measured ascending branch (the first rise, when it starts at a negative
// moment), over the rise's points above the fit range's lower field.
struct OpenLoopCheck {
  bool checked = false;  // the rise is a measured ascending branch with 3 points or more there
  int points = 0;
  float fall = 0;  // uAm2: how much the half gap falls across the fit range
  float fallError = 0;
};

// A result in doubt, for the page's warning and the batch table's `warning` column: which
// kind of doubt, on which curve, and the figures that say how much. In the order of
// importance, the page showing the first.
enum class ResultDoubt {
  NoFit,             // a fit was wanted but could not be made: the local line was used
  NegativeHc,        // the saturated fraction's Hc (value) is negative
  NegativeHcr,       // the saturated fraction's Hcr (value) is negative
  BeyondData,        // the saturated fraction's Hc or Hcr (value) beyond the curve's
                     // largest |field| (reference): not found
  MsAboveMeasured,   // Ms (value) above the largest |moment| measured (reference)
  MrsMsAboveOne,     // Mrs/Ms (value) above 1
  KsatAboveK0,       // Ksat/K0 (value, %) above 100 by more than its uncertainty (reference),
                     // with a high-field slope that is not negative (a note with one that is)
  LocalMsDiffers,    // the local method's Ms (value) against the fitted Ms (reference)
  OpenLoop,          // the half gap falls by value across the fit range; reference = Ms
  UncertainSaturation,  // sigma (value) above 5% of the fitted Ms or Mrs (reference)
  ModelDependent,    // the model test's other Ms (value) differs from the one taken
                     // (reference) by more than 5% and more than twice its sigma
};
enum class ResultCurve { Loop, Remanence };

struct ResultWarning {
  ResultDoubt doubt = ResultDoubt::NoFit;
  ResultCurve curve = ResultCurve::Loop;
  float value = 0;
  float reference = 0;
};

// The parameters the literature reports beside the program's own, each with its
// uncertainty, in the table only. A value not found is not shown.
//
// The remanence curve's, at the back field B: S = -IRM(-B) / SIRM, SIRM the largest
// remanence measured, and HIRM = (SIRM + IRM(-B)) / 2, uAm2.
struct RemanenceParameters {
  ShownValue sRatio;
  ShownValue hirm;
};

// The loop's, from its two branches on a common field grid: Delta-M = M_upper - M_lower,
// Mrh = Delta-M / 2 and Mih = (M_upper + M_lower) / 2 less the high-field slope. The
// measurement file keeps no measured ascending branch: the lower branch is the upper one
// turned through the origin.
struct LoopParameters {
  bool loopBySymmetry = false;  // the values came from the loop completed by symmetry
  ShownValue mrsMsLoop;  // Mrh(0) over the saturated fraction's Ms
  ShownValue brh;        // mT: where Mrh falls to half of Mrh(0) (Bcr from Delta-M)
  ShownValue bih;        // mT: where Mih rises to Ms / 2
  ShownValue bsat;       // mT: where Delta-M first comes down to 3 sigma of 0
  ShownValue eHys;       // uAm2 mT: the loop's area, the integral of Delta-M over the field
  ShownValue sigmaHys;   // ln(E_hys / (4 Ms Hc)), Ms and Hc the saturated fraction's
};

struct RemanenceResults : RemanenceParameters {
  bool present = false;  // the sample has a remanence curve

  // Whole sample: coercivity of remanence, mT; reported when found.
  ShownValue hcrTotal;

  // Saturated fraction.
  bool saturatedFound = false;  // a straight part was found and the curve corrected
  int satIndex = 0;             // k
  float satSlope = 0;           // s, uAm2 per mT
  float satOffset = 0;          // c, uAm2
  // Mrs (uAm2) and Hcr (mT) of the saturated fraction, reported together when its Hcr was
  // found; their values are kept (and saved) whenever the fraction was separated.
  ShownValue mrsSat;
  ShownValue hcrSat;
  // The saturated fraction's Hcr as its crossing came out beyond the largest |field| of
  // the curve, where nothing was measured: not found (hcrSat 0) for that reason. 0 else.
  float hcrSatBeyond = 0;
  float fieldMax = 0;  // mT, the curve's largest |field| as loaded

  HighFieldCheck highFieldCheck;  // how satSlope was found, and the fit beside it
};

// The loop's whole-sample results: Mrs, Hc and Hcr/Hc. Mrs is reported for every loop,
// even when not found; Hc when found; Hcr/Hc when the remanence curve's Hcr was found and
// the ratio's uncertainty could be formed (its decimal count is formed even when not).
struct WholeSampleLoopResults {
  ShownValue mrsTotal{0, 0.001f};  // uAm2
  ShownValue hcTotal{0, 0.1f};     // mT
  ShownValue hcrHcTotal;           // the remanence curve's Hcr over Hc
};

// Susceptibilities, in units of 1E-8 m3/kg. K0 is reported when the loop crosses zero
// field and the mass is a number other than 0; Ksat, which has no page line of its own,
// when the high-field line was found as well; Ksat/K0 when its uncertainty could be formed.
struct SusceptibilityResults {
  ShownValue k0{0, 0.001f};
  ShownValue kSat;
  ShownValue kSatRatio;  // percent
};

// The saturated fraction's Ms, Hc and ratios. Ms and Hc are reported together, whenever
// the high-field line was found, Hc even when it was not found; each ratio when both its
// parts were found and its uncertainty could be formed.
struct SaturatedFractionResults {
  ShownValue msSat;           // uAm2
  ShownValue hcSat{0, 0.1f};  // mT
  // The saturated fraction's Hc as its crossing came out beyond the largest |field| of the
  // loop: not found (hcSat 0) for that reason. 0 else.
  float hcSatBeyond = 0;
  ShownValue mrsMsSat;        // Mrs of the remanence curve's saturated fraction over Ms
  ShownValue hcrHcSat;        // Hcr of the remanence curve's saturated fraction over Hc
};

// Everything the loop's analysis found: the three blocks of results, and what links them.
struct HysteresisResults : WholeSampleLoopResults, SusceptibilityResults,
                           SaturatedFractionResults, LoopParameters {
  bool present = false;  // the sample has a loop

  float zeroFieldSlope = 0;  // uAm2 per mT; 0 = not found
  float zeroFieldSlopeError = 0.001f;

  // High-field line of the descending branch.
  bool highFieldFound = false;  // false: no correction, no Ksat/K0, no saturated fraction
  int highFieldIndex = 0;
  float highFieldSlope = 0;  // uAm2 per mT
  float highFieldSlopeError = 0;
  float leastIntercept = 0;  // uAm2
  float loopOffset = 0;      // uAm2

  int msIndex = 0;

  HighFieldCheck highFieldCheck;  // how highFieldSlope was found, and the fit beside it
  OpenLoopCheck openLoop;
};

struct SampleAnalysis {
  RemanenceResults remanence;
  HysteresisResults hysteresis;
  // Why published parameters (RemanenceParameters, LoopParameters) were not found, each
  // "keys: reason" ("s_ratio, hirm: ...").
  std::vector<std::string> parameterNotes;
  std::vector<ResultWarning> warnings;  // in the order of ResultDoubt, loop before remanence
  // What the table notes without a doubt: Ksat/K0 above 100 % with a negative high-field
  // slope (a diamagnetic part, as the physics has it).
  std::vector<ResultWarning> notes;
};

// The parameters saved for a sample: each value and its uncertainty rounded to the
// quantity's decimal count.
struct ParameterSet {
  std::string name;
  float k0 = 0, k0Error = 0;          // 1E-8 m3/kg
  float kSat = 0, kSatError = 0;      // 1E-8 m3/kg
  float hcrSat = 0, hcrSatError = 0;  // mT
  float hcSat = 0, hcSatError = 0;    // mT
  float mrsSat = 0, mrsSatError = 0;  // uAm2
  float msSat = 0, msSatError = 0;    // uAm2
};

}  // namespace hystrem

#pragma once
// What a careful importer learns from a measured curve before it writes it: the noise of
// the moments and of the field readings, the loop's centre (field offset B0 and moment
// offset M0), its closure error at the positive tip, and Mrs and Hc read on both measured
// branches. Pure functions over measured points (fields in mT, moments in uAm2, in
// measuring order), in double precision.
//
// A loop measured with a field offset B0 (the Hall probe reads B0 at zero field) and a
// moment offset M0 (the magnetometer reads M0 without a specimen) is point-symmetric about
// (B0, M0) instead of the origin: the ascending branch turned about the centre,
// (H, M) -> (2 B0 - H, 2 M0 - M), lies on the descending branch. The centre is found by
// making the two coincide.

#include <vector>

namespace hystrem {

struct LoopPoint {
  double fieldMt = 0;
  double momentUam2 = 0;
};

// A robust scatter: 1.4826 x the median absolute normalised residual (the standard
// deviation for normal noise; a minority of points near a sharp bend or a spike does not
// move it).
struct Scatter {
  bool found = false;  // at least kLeastResiduals residuals
  double sigma = 0;
  int residuals = 0;
};
inline constexpr int kLeastResiduals = 5;

// Of y about a smooth curve through x: each point against the cubic through its two
// neighbours on each side, evaluated at its x, the residual divided by its standard
// deviation in units of the noise, sqrt(1 + sum of the squared cubic weights). A point
// whose neighbours do not surround it closely (coincident x, or weights that extrapolate)
// is passed over. The points are one branch in measuring order.
Scatter LocalScatter(const std::vector<double>& x, const std::vector<double>& y);

// A point's residual about a smooth curve through its neighbours, divided by its standard
// deviation in units of the point noise, with the curve's slope dM/dH at the point.
struct SlopedResidual {
  double residual = 0;
  double slope = 0;
};

// The moments of each point against the cubic through its two neighbours on each side (as
// LocalScatter), with the cubic's slope there; the points are one branch in measuring order.
std::vector<SlopedResidual> LocalResiduals(const std::vector<LoopPoint>& branch);

// The scatter of moments split into a moment noise sigma_M and a field jitter sigma_H (each
// moment belongs to a field uncertain by that much): where the branch has the slope s, a
// residual's variance is sigma_M^2 + s^2 sigma_H^2. Fitted to the robust variances of the
// residuals in bins of s^2, weighed by their counts; the jitter is found only where the
// scatter grows with the slope by more than twice its standard error, else the moment
// noise is the plain robust scatter.
struct NoiseModel {
  bool found = false;        // at least kLeastResiduals residuals
  double momentSigma = 0;    // sigma_M
  bool jitterFound = false;  // sigma_H is significant
  double fieldSigma = 0;     // sigma_H, 0 when not found
  double fieldSigmaError = 0;
  int residuals = 0;
};
NoiseModel FitNoiseModel(std::vector<SlopedResidual> residuals);

// Moment noise of branches (moments about a cubic in field) and the scatter of their
// field readings about their steps (fields about a cubic in measuring order), pooled over
// the branches as the mean of their variances weighted by their residual counts; and the
// noise model of the moments about their cubics, pooled over the branches.
struct BranchNoise {
  Scatter moment;
  Scatter field;
  NoiseModel model;
};
BranchNoise EstimateBranchNoise(const std::vector<std::vector<LoopPoint>>& branches);

// The residuals of the ascending branch turned about the centre (B0, M0) against the
// descending branch, each against the cubic through the four descending points about the
// turned field, with that cubic's slope: what a repeat sees of both branches' noise, slow
// noise included. A slow trend along the measuring order (what a drift leaves, a quadratic
// in the order of the points) is taken out first, so that it does not pass for point noise.
std::vector<SlopedResidual> TwoBranchResiduals(const std::vector<LoopPoint>& descending,
                                               const std::vector<LoopPoint>& ascending,
                                               double fieldOffsetMt, double momentOffsetUam2);

// The resolution of fields written as their set values with seven significant digits: the
// unit of the seventh digit of the largest field. A field known to that unit is uncertain
// by the unit / sqrt(12).
double WrittenFieldResolution(double fieldMaxMt);

// The loop's centre. `descending` and `ascending` are the measured branches (any order of
// points). Weighted least squares over the ascending points that turn onto the descending
// branch's field range: the residual of each is the descending moment interpolated there
// plus the ascending moment minus 2 M0, weighted by the inverse of its variance. That
// variance is the noise's (the interpolation's share, which keeps a trial centre that puts
// the turned points between measured ones from looking better for the averaging alone;
// and the field scatter times the branch's slope there) plus, where the residuals exceed
// the noise (drift, an asymmetry, a coarse branch's shape), a model error common to all
// pairs, found by a first pass. M0 is the weighted mean for each B0, and B0 is searched
// over |B0| <= searchMt. The uncertainties are the fit's, scaled by its chi-square per
// degree of freedom and by the share of the descending points, which neighbouring pairs
// have in common. B0 is determined when moving it by a quarter of the search range worsens
// the misfit by more than a chi-square of 9; a straight loop has no field centre.
struct LoopCentre {
  bool found = false;   // enough pairs, a minimum inside the search range
  bool fieldFound = false;  // B0 is determined (the loop is not a straight line)
  double fieldMt = 0;   // B0
  double fieldErrorMt = 0;
  double momentUam2 = 0;  // M0
  double momentErrorUam2 = 0;
  int pairs = 0;
  // Residual of the turned ascending branch against the descending one at the centre,
  // per point (each pair's residual against the linearly interpolated descending branch,
  // divided by sqrt(1 + the interpolation's squared weights)): its RMS and its robust
  // scatter.
  double residualRmsUam2 = 0;
  double residualScatterUam2 = 0;
  // log10 of the mean square moment about the centre over the mean square residual.
  double quality = 0;
};
LoopCentre FindLoopCentre(const std::vector<LoopPoint>& descending,
                          const std::vector<LoopPoint>& ascending, double momentSigmaUam2,
                          double fieldSigmaMt, double searchMt);

// Closure error at +Hmax: the ascending branch's end against the descending branch's
// start, the mean over the ascending points at fields of at least 0.95 fieldMax of their
// moment less the descending moment at the same field (ascending minus descending, uAm2).
struct Closure {
  bool found = false;
  double momentUam2 = 0;
  int points = 0;
};
Closure ClosureAtPositiveTip(const std::vector<LoopPoint>& descending,
                             const std::vector<LoopPoint>& ascending, double fieldMaxMt);

// A straight line through the loop's ends, |H| >= fraction x fieldMax on both branches:
// one common slope, an intercept per end; Ms is half the difference of the intercepts.
struct EndLine {
  bool found = false;  // at least 2 points at each end, with spread fields
  double slope = 0;    // uAm2 per mT
  double ms = 0;       // uAm2
};
EndLine FitLoopEnds(const std::vector<LoopPoint>& descending,
                    const std::vector<LoopPoint>& ascending, double fieldMaxMt,
                    double fraction);

// A value read on both branches: the descending branch's and the ascending branch's
// (turned: Mrs as -M at zero field, Hc as the field of zero moment), their mean and its
// uncertainty. Each branch's value comes from the chord across the crossing (the last
// crossing in measuring order); its uncertainty combines the moment and the field noise
// through the chord's slope, each point's reaching the crossing by its weight there
// (independent points: the root of the sum of the squared weights), with what the chord
// misses of the curved branch (half the second derivative of the neighbouring chords times
// w (1 - w) times the chord's squared width), and the mean's is sqrt(e_d^2 + e_a^2) / 2. `slope` is
// subtracted from the moments first (a high-field line), 0 for the whole sample.
struct TwoBranchValue {
  bool found = false;
  double descending = 0;
  double ascending = 0;
  double mean = 0;
  double error = 0;
};
TwoBranchValue TwoBranchRemanence(const std::vector<LoopPoint>& descending,
                                  const std::vector<LoopPoint>& ascending,
                                  double momentSigmaUam2, double fieldSigmaMt);
TwoBranchValue TwoBranchCoercivity(const std::vector<LoopPoint>& descending,
                                   const std::vector<LoopPoint>& ascending,
                                   double momentSigmaUam2, double fieldSigmaMt, double slope);

}  // namespace hystrem

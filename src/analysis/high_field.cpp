// Least-squares lines through the high-field ends of a descending branch, the uncertainty
// of the saturated value they give, the open-loop check, and the doubts about a sample's
// results.
//
// The fits are ordinary least squares, unweighted: a curve's points carry one moment
// uncertainty each, nearly always the same along the curve, and the spread of the points
// about the line is the honest measure of how well it is known. Sums are formed in double
// (means first); the results are rounded to floats once.
//
// The uncertainty of the fitted Ms (Mrs) has three parts, added in quadrature:
//
// - SE, the standard error from the fit's residuals;
// - W, how far the value moves when the fit range is halved (F' = (1 + F) / 2): a branch
//   still curving towards saturation gives a different value over the upper half. The
//   narrower fit's points are a subset of the wider one's, so the noise alone moves the
//   value by sqrt(SE'^2 - SE^2) (the difference of an estimate and a less precise one from
//   part of its data); W counts only when the move is more than twice that. On straight
//   synthetic branches it counts by chance on 3 to 5% of loops, and is then small.
// - E (the loop only), half the difference of the two ends' own slopes times fieldMax:
//   ends that disagree about the slope (a loop still open at one end, an asymmetric
//   approach) leave the split between slope and Ms in doubt. It counts only when the
//   slopes differ by more than twice their combined standard error.
//
// The W and E moves are not the whole error of a branch that still curves: for an approach
// as 1 - a/|H| the line's Ms is about ten times W low. The published straight-line methods
// carry the same bias; the approach-to-saturation fit (ats) takes part of it away.

#include "analysis/high_field.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include "analysis/curves/curve_math.h"

namespace hystrem {

namespace {

// Thresholds of the doubts.
constexpr double kUncertainShare = 0.05;   // sigma above this share of Ms (Mrs)
constexpr double kOpenShare = 0.02;        // an open loop's fall above this share of Ms
constexpr double kOpenMargin = 3;          // and above this many of its standard errors
constexpr double kLocalShare = 0.10;       // local Ms this far from the fitted one
constexpr double kLocalMargin = 2;         // and more than this many fitted sigmas
constexpr double kCountedMargin = 2;       // W and E count beyond this many noise units
constexpr int kOldColumnsLast = 150;       // the old columns' last index

// The points of one end of a fit range.
struct End {
  std::vector<double> h, m;
  std::size_t size() const { return h.size(); }
  void Add(const Curve& curve, int i) {
    h.push_back(curve.field[At(i)]);
    m.push_back(curve.moment[At(i)]);
  }
};

double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (const double x : values) sum += x;
  return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

// A least-squares line through one end.
struct EndLine {
  bool found = false;  // two points or more with a field spread
  double slope = 0, intercept = 0;
  double meanField = 0;
  double sxx = 0;  // spread of the fields about their mean
  double residualSquares = 0;
};

EndLine FitEnd(const End& end) {
  EndLine line;
  if (end.size() < 2) return line;
  line.meanField = Mean(end.h);
  const double meanMoment = Mean(end.m);
  double sxy = 0;
  for (std::size_t i = 0; i < end.size(); ++i) {
    const double dx = end.h[i] - line.meanField;
    line.sxx += dx * dx;
    sxy += dx * (end.m[i] - meanMoment);
  }
  if (!(line.sxx > 0) || !std::isfinite(line.sxx) || !std::isfinite(sxy)) return line;
  line.slope = sxy / line.sxx;
  line.intercept = meanMoment - line.slope * line.meanField;
  for (std::size_t i = 0; i < end.size(); ++i) {
    const double r = end.m[i] - line.intercept - line.slope * end.h[i];
    line.residualSquares += r * r;
  }
  line.found = std::isfinite(line.slope) && std::isfinite(line.intercept) &&
               std::isfinite(line.residualSquares);
  return line;
}

// The least-squares solution of a small system (up to 4 unknowns) by the normal equations,
// with the inverse of X'X for the covariance. False when X'X is singular.
struct Solution {
  std::vector<double> beta;
  std::vector<std::vector<double>> inverse;
  double residualSquares = 0;
};

std::optional<Solution> Solve(const std::vector<std::vector<double>>& x,
                              const std::vector<double>& y) {
  const std::size_t k = x.front().size();
  std::vector<std::vector<double>> a(k, std::vector<double>(2 * k, 0.0));
  std::vector<double> xy(k, 0.0);
  for (std::size_t i = 0; i < x.size(); ++i) {
    for (std::size_t r = 0; r < k; ++r) {
      xy[r] += x[i][r] * y[i];
      for (std::size_t c = 0; c < k; ++c) a[r][c] += x[i][r] * x[i][c];
    }
  }
  for (std::size_t r = 0; r < k; ++r) a[r][k + r] = 1;
  for (std::size_t col = 0; col < k; ++col) {
    std::size_t pivot = col;
    for (std::size_t r = col + 1; r < k; ++r) {
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    }
    // Relative to the diagonal: columns that are (nearly) the same line are singular.
    if (!(std::fabs(a[pivot][col]) > 1e-12 * std::fabs(a[col][col])) ||
        !(a[pivot][col] != 0)) {
      return std::nullopt;
    }
    std::swap(a[col], a[pivot]);
    const double d = a[col][col];
    for (double& v : a[col]) v /= d;
    for (std::size_t r = 0; r < k; ++r) {
      if (r == col) continue;
      const double f = a[r][col];
      for (std::size_t c = 0; c < 2 * k; ++c) a[r][c] -= f * a[col][c];
    }
  }
  Solution s;
  s.inverse.assign(k, std::vector<double>(k, 0.0));
  s.beta.assign(k, 0.0);
  for (std::size_t r = 0; r < k; ++r) {
    for (std::size_t c = 0; c < k; ++c) {
      s.inverse[r][c] = a[r][k + c];
      s.beta[r] += a[r][k + c] * xy[c];
    }
  }
  for (std::size_t i = 0; i < x.size(); ++i) {
    double predicted = 0;
    for (std::size_t r = 0; r < k; ++r) predicted += x[i][r] * s.beta[r];
    s.residualSquares += (y[i] - predicted) * (y[i] - predicted);
  }
  for (const double b : s.beta) {
    if (!std::isfinite(b)) return std::nullopt;
  }
  return s;
}

// A fit over one fit range, in double, before the uncertainty's range and ends parts.
struct RangeFit {
  bool found = false;
  HighFieldModel model = HighFieldModel::Line;
  double slope = 0, slopeError = 0;
  double interceptPositive = 0, interceptNegative = 0;
  double saturation = 0;  // signed: half the difference of the intercepts (loop)
  double standardError = 0;
  double noise = 0;  // the positive end's scatter about its own line
  // The ends' own slopes, for E; found only where each end can be fitted alone.
  bool endSlopesFound = false;
  double slopePositive = 0, slopePositiveError = 0;
  double slopeNegative = 0, slopeNegativeError = 0;
  int pointsPositive = 0, pointsNegative = 0;
  double residualSquares = 0;  // over both ends, for the model test
  double lagCorrelation = 0;   // of neighbouring residuals, each end in measuring order
};

// The loop's two ends of the fit range on the measured descending branch t-1 .. N.
struct LoopEnds {
  End positive, negative;
};

LoopEnds GatherLoopEnds(const HysteresisLoop& loop, double threshold) {
  LoopEnds ends;
  // The positive tip t-1 is measured; with t = 1 it would be the zero point, which is not.
  const int first = loop.turnIndex > 1 ? loop.turnIndex - 1 : 1;
  for (int i = first; i <= loop.mirrorStart - 1; ++i) {
    const double h = loop.field[At(i)];
    if (h >= threshold) ends.positive.Add(loop, i);
    if (h <= -threshold) ends.negative.Add(loop, i);
  }
  return ends;
}

// The threshold F x fieldMax, or a negative number when no fit range exists: F outside
// 0 < F < 1, or a curve whose fields are all zero.
double Threshold(float fitFraction, double fieldMax) {
  if (!(fitFraction > 0.0f && fitFraction < 1.0f)) return -1;
  const double threshold = static_cast<double>(fitFraction) * fieldMax;
  return threshold > 0 && std::isfinite(threshold) ? threshold : -1;
}

RangeFit FitLoopLine(const LoopEnds& ends) {
  RangeFit fit;
  fit.pointsPositive = static_cast<int>(ends.positive.size());
  fit.pointsNegative = static_cast<int>(ends.negative.size());
  if (fit.pointsPositive < 3 || fit.pointsNegative < 2) return fit;
  const EndLine positive = FitEnd(ends.positive);
  if (!positive.found) return fit;
  const double chi = positive.slope;
  double negativeSum = 0;
  for (std::size_t i = 0; i < ends.negative.size(); ++i) {
    negativeSum += ends.negative.m[i] - chi * ends.negative.h[i];
  }
  const double negative = negativeSum / static_cast<double>(ends.negative.size());
  double negativeSquares = 0;
  for (std::size_t i = 0; i < ends.negative.size(); ++i) {
    const double r = ends.negative.m[i] - chi * ends.negative.h[i] - negative;
    negativeSquares += r * r;
  }
  const int freedom = fit.pointsPositive + fit.pointsNegative - 3;
  const double variance = (positive.residualSquares + negativeSquares) / freedom;
  const double nP = fit.pointsPositive, nQ = fit.pointsNegative;
  const double spread = positive.meanField - Mean(ends.negative.h);

  fit.model = HighFieldModel::Line;
  fit.residualSquares = positive.residualSquares + negativeSquares;
  {
    double lagged = 0;
    const auto lag = [&lagged](const End& end, double slope, double intercept) {
      for (std::size_t i = 1; i < end.size(); ++i) {
        lagged += (end.m[i] - intercept - slope * end.h[i]) *
                  (end.m[i - 1] - intercept - slope * end.h[i - 1]);
      }
    };
    lag(ends.positive, chi, positive.intercept);
    lag(ends.negative, chi, negative);
    if (fit.residualSquares > 0) fit.lagCorrelation = lagged / fit.residualSquares;
  }
  fit.slope = chi;
  fit.slopeError = std::sqrt(variance / positive.sxx);
  fit.interceptPositive = positive.intercept;
  fit.interceptNegative = negative;
  fit.saturation = (positive.intercept - negative) / 2;
  fit.standardError = std::sqrt(variance * (1 / nP + 1 / nQ + spread * spread / positive.sxx)) / 2;
  fit.noise = fit.pointsPositive > 2 ? std::sqrt(positive.residualSquares / (nP - 2)) : 0;
  // The ends' own slopes are compared with the scatter about their own lines: the common
  // fit's residuals hold the very disagreement that is tested.
  const EndLine own = FitEnd(ends.negative);
  if (own.found && fit.pointsPositive + fit.pointsNegative > 4) {
    const double ownVariance = (positive.residualSquares + own.residualSquares) /
                               (fit.pointsPositive + fit.pointsNegative - 4);
    fit.endSlopesFound = true;
    fit.slopePositive = chi;
    fit.slopePositiveError = std::sqrt(ownVariance / positive.sxx);
    fit.slopeNegative = own.slope;
    fit.slopeNegativeError = std::sqrt(ownVariance / own.sxx);
  }
  fit.found = std::isfinite(fit.saturation) && std::isfinite(fit.standardError) &&
              std::isfinite(fit.slopeError);
  return fit;
}

// One end alone with the approach term: M = b + chi H + alpha sign(H) / H^2. Fields are
// scaled by fieldMax so that the columns are of one size.
std::optional<Solution> FitEndAts(const End& end, double scale, double sign) {
  if (end.size() < 4) return std::nullopt;
  std::vector<std::vector<double>> x;
  for (const double field : end.h) {
    const double h = field / scale;
    x.push_back({1.0, h, sign / (h * h)});
  }
  return Solve(x, end.m);
}

RangeFit FitLoopAts(const LoopEnds& ends, double fieldMax) {
  const RangeFit line = FitLoopLine(ends);
  if (ends.positive.size() < 3 || ends.negative.size() < 3) return line;
  std::vector<std::vector<double>> x;
  std::vector<double> y;
  for (std::size_t i = 0; i < ends.positive.size(); ++i) {
    const double h = ends.positive.h[i] / fieldMax;
    x.push_back({1.0, 0.0, h, 1 / (h * h)});
    y.push_back(ends.positive.m[i]);
  }
  for (std::size_t i = 0; i < ends.negative.size(); ++i) {
    const double h = ends.negative.h[i] / fieldMax;
    x.push_back({0.0, 1.0, h, -1 / (h * h)});
    y.push_back(ends.negative.m[i]);
  }
  const std::optional<Solution> s = Solve(x, y);
  // alpha > 0 would have the branch rise towards the largest field faster than a line:
  // no approach to saturation.
  if (!s || !(s->beta[3] <= 0)) return line;
  const double variance = s->residualSquares / static_cast<double>(y.size() - 4);
  RangeFit fit = line;
  fit.model = HighFieldModel::Ats;
  fit.residualSquares = s->residualSquares;
  fit.slope = s->beta[2] / fieldMax;
  fit.slopeError = std::sqrt(variance * s->inverse[2][2]) / fieldMax;
  fit.interceptPositive = s->beta[0];
  fit.interceptNegative = s->beta[1];
  fit.saturation = (s->beta[0] - s->beta[1]) / 2;
  fit.standardError =
      std::sqrt(std::max(0.0, variance * (s->inverse[0][0] + s->inverse[1][1] -
                                          2 * s->inverse[0][1]))) / 2;
  fit.endSlopesFound = false;
  const std::optional<Solution> positive = FitEndAts(ends.positive, fieldMax, 1);
  const std::optional<Solution> negative = FitEndAts(ends.negative, fieldMax, -1);
  if (positive && negative && y.size() > 6) {
    const double ownVariance = (positive->residualSquares + negative->residualSquares) /
                               static_cast<double>(y.size() - 6);
    fit.endSlopesFound = true;
    fit.slopePositive = positive->beta[1] / fieldMax;
    fit.slopePositiveError = std::sqrt(ownVariance * positive->inverse[1][1]) / fieldMax;
    fit.slopeNegative = negative->beta[1] / fieldMax;
    fit.slopeNegativeError = std::sqrt(ownVariance * negative->inverse[1][1]) / fieldMax;
  }
  fit.found = std::isfinite(fit.saturation) && std::isfinite(fit.standardError) &&
              std::isfinite(fit.slopeError);
  return fit.found ? fit : line;
}

RangeFit FitLoopRange(const HysteresisLoop& loop, double threshold, HighFieldModel model) {
  const LoopEnds ends = GatherLoopEnds(loop, threshold);
  switch (model) {
    case HighFieldModel::Line:
    case HighFieldModel::Tested:  // the test fits both (FitLoopHighField)
      break;
    case HighFieldModel::Ats:
      return FitLoopAts(ends, loop.fieldMax);
  }
  return FitLoopLine(ends);
}

// The regularized incomplete beta function I_x(a, b), by its continued fraction.
double IncompleteBeta(double a, double b, double x) {
  if (!(x > 0)) return 0;
  if (!(x < 1)) return 1;
  const auto fraction = [](double p, double q, double y) {
    constexpr double kTiny = 1e-300;
    double c = 1, d = 1 - (p + q) * y / (p + 1);
    if (std::fabs(d) < kTiny) d = kTiny;
    d = 1 / d;
    double h = d;
    for (int m = 1; m <= 300; ++m) {
      const double m2 = 2.0 * m;
      double aa = m * (q - m) * y / ((p + m2 - 1) * (p + m2));
      d = 1 + aa * d;
      if (std::fabs(d) < kTiny) d = kTiny;
      c = 1 + aa / c;
      if (std::fabs(c) < kTiny) c = kTiny;
      d = 1 / d;
      h *= d * c;
      aa = -(p + m) * (p + q + m) * y / ((p + m2) * (p + m2 + 1));
      d = 1 + aa * d;
      if (std::fabs(d) < kTiny) d = kTiny;
      c = 1 + aa / c;
      if (std::fabs(c) < kTiny) c = kTiny;
      d = 1 / d;
      const double step = d * c;
      h *= step;
      if (std::fabs(step - 1) < 1e-12) break;
    }
    return h;
  };
  const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) +
                                a * std::log(x) + b * std::log(1 - x));
  if (x < (a + 1) / (a + b + 2)) return front * fraction(a, b, x) / a;
  return 1 - front * fraction(b, a, 1 - x) / b;
}

// The probability of an F of at least f with (1, degrees) degrees of freedom.
double FTail(double f, double degrees) {
  if (!(f > 0)) return 1;
  return IncompleteBeta(degrees / 2, 0.5, degrees / (degrees + f));
}

constexpr double kTestLevel = 0.05;

// W: the move of the saturated value when the fit range is halved, beyond twice what the
// noise alone explains; 0 without a fit over the upper half. `smooth` (a curve beyond the
// old columns): the move's excess over that, sqrt(shift^2 - (2 noise)^2), which grows from
// zero; else the whole move, counted only beyond it, as the program always did.
double RangeShift(const RangeFit& whole, const RangeFit& upper, bool smooth) {
  if (!upper.found || upper.model != whole.model) return 0;
  const double shift = std::fabs(std::fabs(upper.saturation) - std::fabs(whole.saturation));
  const double noise = std::sqrt(std::max(
      0.0, upper.standardError * upper.standardError - whole.standardError * whole.standardError));
  if (smooth) {
    const double margin = kCountedMargin * noise;
    return std::sqrt(std::max(shift * shift - margin * margin, 0.0));
  }
  return shift > kCountedMargin * noise ? shift : 0;
}

// E: half the difference of the ends' own slopes times fieldMax, when they differ by more
// than twice their combined standard error.
double EndsShift(const RangeFit& fit, double fieldMax) {
  if (!fit.endSlopesFound) return 0;
  const double difference = std::fabs(fit.slopePositive - fit.slopeNegative);
  const double combined = std::hypot(fit.slopePositiveError, fit.slopeNegativeError);
  return difference > kCountedMargin * combined ? difference / 2 * fieldMax : 0;
}

void Complete(HighFieldFitFigures& figures, const RangeFit& fit, double rangeShift,
              double endsShift, double modelShift = 0) {
  figures.found = true;
  switch (fit.model) {
    case HighFieldModel::Line:
    case HighFieldModel::Tested:
      figures.kind = HighFieldLineKind::Fit;
      break;
    case HighFieldModel::Ats:
      figures.kind = HighFieldLineKind::Ats;
      break;
  }
  figures.modelShift = Store(modelShift);
  figures.slope = Store(fit.slope);
  figures.slopeError = Store(fit.slopeError);
  figures.saturation = Store(std::fabs(fit.saturation));
  figures.standardError = Store(fit.standardError);
  figures.rangeShift = Store(rangeShift);
  figures.endsShift = Store(endsShift);
  figures.sigma = Store(std::sqrt(fit.standardError * fit.standardError +
                                  rangeShift * rangeShift + endsShift * endsShift +
                                  modelShift * modelShift));
}

// The remanence curve's far end over one fit range.
struct RemanenceRangeFit {
  bool found = false;
  double slope = 0, slopeError = 0, intercept = 0, saturation = 0, standardError = 0;
  int points = 0;
};

RemanenceRangeFit FitRemanenceRange(const RemanenceCurve& curve, double threshold) {
  RemanenceRangeFit fit;
  const int t = curve.turnIndex;
  const int n = curve.mirrorStart - 1;
  if (t < 2 || n < t) return fit;  // no acquisition top to set the offset
  End end;
  for (int i = t; i <= n; ++i) {
    if (curve.field[At(i)] <= -threshold) end.Add(curve, i);
  }
  fit.points = static_cast<int>(end.size());
  const EndLine line = FitEnd(end);
  if (!line.found) return fit;
  double variance = 0;
  if (end.size() > 2) {
    variance = line.residualSquares / static_cast<double>(end.size() - 2);
  } else {
    // Two points leave no residual: their own uncertainties stand in for the scatter.
    for (int i = t; i <= n; ++i) {
      if (curve.field[At(i)] <= -threshold) {
        variance += double{curve.momentError[At(i)]} * curve.momentError[At(i)] / 2;
      }
    }
  }
  const double topField = curve.field[At(t - 1)];
  const double offset =
      ((curve.moment[At(t - 1)] - line.slope * topField) - curve.moment[At(t)]) / 2;
  // b + offset = mean M + (M[T-1] - M[T]) / 2 - s (mean H + H[T-1] / 2); the two single
  // points of the offset carry the far end's scatter too.
  const double lever = line.meanField + topField / 2;
  const double count = static_cast<double>(end.size());
  fit.slope = line.slope;
  fit.slopeError = std::sqrt(variance / line.sxx);
  fit.intercept = line.intercept;
  fit.saturation = line.intercept + offset;
  fit.standardError = std::sqrt(variance * (1 / count + lever * lever / line.sxx + 0.5));
  fit.found = std::isfinite(fit.saturation) && std::isfinite(fit.standardError);
  return fit;
}

double BackfieldFieldMax(const RemanenceCurve& curve) {
  double largest = 0;
  for (int i = curve.turnIndex; i <= curve.mirrorStart - 1; ++i) {
    largest = std::max(largest, std::fabs(double{curve.field[At(i)]}));
  }
  return largest;
}

}  // namespace

HighFieldFit FitLoopHighField(const HysteresisLoop& loop, float fitFraction,
                              HighFieldModel model) {
  HighFieldFit out;
  out.endIndex = loop.mirrorStart - 1;
  const double threshold = Threshold(fitFraction, loop.fieldMax);
  if (threshold < 0 || loop.count <= 1) return out;
  out.figures.rangeFromMt = Store(threshold);
  out.figures.rangeToMt = loop.fieldMax;
  RangeFit whole = FitLoopRange(loop, threshold, model);
  out.figures.pointsPositive = whole.pointsPositive;
  out.figures.pointsNegative = whole.pointsNegative;
  if (!whole.found) return out;
  // The model test: the approach fitted over the same ends (the line where its term came
  // out as no approach), F for its one added term.
  double modelShift = 0;
  if (model == HighFieldModel::Tested) {
    const RangeFit ats = FitLoopRange(loop, threshold, HighFieldModel::Ats);
    if (ats.found && ats.model == HighFieldModel::Ats) {
      const double degrees =
          static_cast<double>(ats.pointsPositive + ats.pointsNegative) - 4;
      // Neighbouring residuals that follow each other (slow noise) make the squares
      // count for fewer independent points: F is taken down by the effective share.
      const double rho = std::clamp(whole.lagCorrelation, 0.0, 0.95);
      const double f = (degrees > 0 && ats.residualSquares > 0
                            ? (whole.residualSquares - ats.residualSquares) /
                                  (ats.residualSquares / degrees)
                            : 0) *
                       (1 - rho) / (1 + rho);
      const double p = degrees > 0 ? FTail(f, degrees) : 1;
      const double difference = std::fabs(ats.saturation) - std::fabs(whole.saturation);
      // The two estimates share their data: noise alone moves them apart by the root of
      // the difference of their variances.
      const double noise = std::sqrt(std::max(
          ats.standardError * ats.standardError - whole.standardError * whole.standardError,
          0.0));
      out.figures.tested = true;
      out.figures.testF = Store(f);
      out.figures.testP = Store(p);
      if (p < kTestLevel && std::fabs(difference) > kCountedMargin * noise) {
        out.figures.otherSaturation = Store(std::fabs(whole.saturation));
        whole = ats;
      } else {
        out.figures.otherSaturation = Store(std::fabs(ats.saturation));
        // Undecided: half the models' difference beyond what the noise explains.
        modelShift = std::sqrt(std::max(difference * difference - noise * noise, 0.0)) / 2;
      }
    } else {
      out.figures.tested = true;  // no approach: the line stands
    }
  }
  const double upperThreshold = (1.0 + static_cast<double>(fitFraction)) / 2.0 * loop.fieldMax;
  const RangeFit upper = FitLoopRange(loop, upperThreshold, whole.model);
  // Beyond the old columns W enters smoothly.
  const bool smooth = loop.count + 1 > kOldColumnsLast;
  Complete(out.figures, whole, RangeShift(whole, upper, smooth),
           EndsShift(whole, loop.fieldMax), modelShift);
  out.interceptPositive = Store(whole.interceptPositive);
  out.interceptNegative = Store(whole.interceptNegative);
  out.loopOffset = Store(-(whole.interceptPositive + whole.interceptNegative) / 2);
  out.noise = Store(whole.noise);
  return out;
}

HighFieldFit FitRemanenceHighField(const RemanenceCurve& curve, float fitFraction) {
  HighFieldFit out;
  out.endIndex = curve.mirrorStart - 1;
  if (curve.count <= 1) return out;
  const double fieldMax = BackfieldFieldMax(curve);
  const double threshold = Threshold(fitFraction, fieldMax);
  if (threshold < 0) return out;
  out.figures.rangeFromMt = Store(threshold);
  out.figures.rangeToMt = Store(fieldMax);
  const RemanenceRangeFit whole = FitRemanenceRange(curve, threshold);
  out.figures.pointsNegative = whole.points;
  if (!whole.found) return out;
  const RemanenceRangeFit upper =
      FitRemanenceRange(curve, (1.0 + static_cast<double>(fitFraction)) / 2.0 * fieldMax);
  RangeFit asRange;
  asRange.slope = whole.slope;
  asRange.slopeError = whole.slopeError;
  asRange.saturation = whole.saturation;
  asRange.standardError = whole.standardError;
  RangeFit upperRange;
  upperRange.found = upper.found;
  upperRange.saturation = upper.saturation;
  upperRange.standardError = upper.standardError;
  Complete(out.figures, asRange, RangeShift(asRange, upperRange, curve.count + 1 > kOldColumnsLast),
           0);
  out.interceptNegative = Store(whole.intercept);
  return out;
}

OpenLoopCheck CheckOpenLoop(const HysteresisLoop& loop, float fitFraction,
                            const HighFieldFit& fit) {
  OpenLoopCheck out;
  const int t = loop.turnIndex;
  const double threshold = Threshold(fitFraction, loop.fieldMax);
  // A first rise that starts at a negative moment is the measured ascending branch; an
  // initial curve from a demagnetised state says nothing about the loop's closure.
  if (!fit.figures.found || threshold < 0 || t < 4 || !(loop.moment[1] < 0)) return out;
  End gap;  // fields of the rise's points and half the gap there
  for (int i = 1; i <= t - 2; ++i) {
    const double h = loop.field[At(i)];
    if (h < threshold) continue;
    // The descending branch t-1 .. N falls in field: the chord that holds h.
    for (int j = t - 1; j < loop.mirrorStart - 1; ++j) {
      const double h0 = loop.field[At(j)], h1 = loop.field[At(j + 1)];
      if (h <= h0 && h >= h1 && h0 != h1) {
        const double m0 = loop.moment[At(j)], m1 = loop.moment[At(j + 1)];
        const double descending = m0 + (m1 - m0) * (h - h0) / (h1 - h0);
        gap.h.push_back(h);
        gap.m.push_back((descending - loop.moment[At(i)]) / 2);
        break;
      }
    }
  }
  out.points = static_cast<int>(gap.size());
  if (out.points < 3) return out;
  const EndLine line = FitEnd(gap);
  if (!line.found) return out;
  // The scatter of a few gap points is poorly known from their own residuals; the fit's
  // positive end, measured at the same fields, gives a floor (a half gap holds two
  // measured moments, halved: its scatter is that of one point over sqrt 2).
  const double own = line.residualSquares / static_cast<double>(out.points - 2);
  const double floor = double{fit.noise} * fit.noise / 2;
  const double span = loop.fieldMax - threshold;
  out.checked = true;
  out.fall = Store(-line.slope * span);
  out.fallError = Store(std::sqrt(std::max(own, floor) / line.sxx) * span);
  return out;
}

namespace {

bool KsatAboveK0(const HysteresisResults& h) {
  return h.kSatRatio.shown && double{h.kSatRatio.value} - 100 > h.kSatRatio.error;
}

}  // namespace

bool FitsOldColumns(const Curve& loaded) {
  if (loaded.count == 0) return true;
  // The completed curve holds 2N - T + 2 points and the closing point behind them.
  return 2 * loaded.count - loaded.turnIndex + 3 <= kOldColumnsLast;
}

std::vector<ResultWarning> CollectWarnings(const SampleAnalysis& analysis,
                                           const HysteresisLoop& loop) {
  std::vector<ResultWarning> warnings;
  const auto add = [&warnings](ResultDoubt doubt, ResultCurve curve, double value,
                               double reference) {
    warnings.push_back({doubt, curve, Store(value), Store(reference)});
  };
  const HysteresisResults& h = analysis.hysteresis;
  const RemanenceResults& r = analysis.remanence;
  const bool loopSeparated = h.present && h.highFieldFound;
  const bool remanenceSeparated = r.present && r.saturatedFound;

  if (h.present && h.highFieldCheck.fitFallback) add(ResultDoubt::NoFit, ResultCurve::Loop, 0, 0);
  if (r.present && r.highFieldCheck.fitFallback) {
    add(ResultDoubt::NoFit, ResultCurve::Remanence, 0, 0);
  }
  if (loopSeparated && h.hcSat.value < 0) {
    add(ResultDoubt::NegativeHc, ResultCurve::Loop, h.hcSat.value, 0);
  }
  if (remanenceSeparated && r.hcrSat.value < 0) {
    add(ResultDoubt::NegativeHcr, ResultCurve::Remanence, r.hcrSat.value, 0);
  }
  if (loopSeparated && h.hcSatBeyond != 0) {
    add(ResultDoubt::BeyondData, ResultCurve::Loop, h.hcSatBeyond, loop.fieldMax);
  }
  if (remanenceSeparated && r.hcrSatBeyond != 0) {
    add(ResultDoubt::BeyondData, ResultCurve::Remanence, r.hcrSatBeyond, r.fieldMax);
  }
  // A diamagnetic slope lifts the saturated fraction above the moment measured at the
  // largest field, rightly: the bound holds for a slope that is not negative.
  if (loopSeparated && h.highFieldSlope >= 0 &&
      double{h.msSat.value} - h.msSat.error > loop.momentMax) {
    add(ResultDoubt::MsAboveMeasured, ResultCurve::Loop, h.msSat.value, loop.momentMax);
  }
  if (loopSeparated && h.mrsMsSat.shown && h.mrsMsSat.value > 1) {
    add(ResultDoubt::MrsMsAboveOne, ResultCurve::Loop, h.mrsMsSat.value, 0);
  }
  // A diamagnetic high-field slope makes Ksat larger than K0, rightly: only a slope that is
  // not negative puts Ksat/K0 above 100 % in doubt (CollectNotes notes the other).
  if (h.present && h.highFieldSlope >= 0 && KsatAboveK0(h)) {
    add(ResultDoubt::KsatAboveK0, ResultCurve::Loop, h.kSatRatio.value, h.kSatRatio.error);
  }
  const HighFieldFitFigures& loopFit = h.highFieldCheck.fit;
  if (loopSeparated && !IsFittedLine(h.highFieldCheck.used) && loopFit.found) {
    const double difference = std::fabs(double{h.msSat.value} - loopFit.saturation);
    if (difference > kLocalShare * loopFit.saturation &&
        difference > kLocalMargin * loopFit.sigma) {
      add(ResultDoubt::LocalMsDiffers, ResultCurve::Loop, h.msSat.value, loopFit.saturation);
    }
  }
  if (h.present && h.openLoop.checked && loopFit.found &&
      h.openLoop.fall > kOpenShare * loopFit.saturation &&
      h.openLoop.fall > kOpenMargin * h.openLoop.fallError) {
    add(ResultDoubt::OpenLoop, ResultCurve::Loop, h.openLoop.fall, loopFit.saturation);
  }
  const auto uncertain = [&](const HighFieldCheck& check, bool separated, ResultCurve curve) {
    if (!separated || !IsFittedLine(check.used)) return;
    if (check.fit.sigma > kUncertainShare * check.fit.saturation) {
      add(ResultDoubt::UncertainSaturation, curve, check.fit.sigma, check.fit.saturation);
    }
  };
  uncertain(h.highFieldCheck, loopSeparated, ResultCurve::Loop);
  uncertain(r.highFieldCheck, remanenceSeparated, ResultCurve::Remanence);
  // The published values of one loop differ by the model they were made with: where the
  // test's two models differ by more than the chosen one's sigma says, the value depends on
  // the model, and the warning says so.
  if (loopSeparated && IsFittedLine(h.highFieldCheck.used) && loopFit.tested &&
      loopFit.otherSaturation != 0) {
    const double difference = std::fabs(double{loopFit.otherSaturation} - loopFit.saturation);
    if (difference > kUncertainShare * loopFit.saturation &&
        difference > kCountedMargin * loopFit.sigma) {
      add(ResultDoubt::ModelDependent, ResultCurve::Loop, loopFit.otherSaturation,
          loopFit.saturation);
    }
  }
  return warnings;
}

std::vector<ResultWarning> CollectNotes(const SampleAnalysis& analysis) {
  std::vector<ResultWarning> notes;
  const HysteresisResults& h = analysis.hysteresis;
  if (h.present && h.highFieldSlope < 0 && KsatAboveK0(h)) {
    notes.push_back({ResultDoubt::KsatAboveK0, ResultCurve::Loop, h.kSatRatio.value,
                     h.kSatRatio.error});
  }
  return notes;
}

}  // namespace hystrem

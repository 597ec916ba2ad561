#include "files/loop_processing.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace hystrem {

namespace {

double Median(std::vector<double> values) {
  const std::size_t half = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half),
                   values.end());
  double median = values[half];
  if (values.size() % 2 == 0) {
    median = (median + *std::max_element(values.begin(),
                                         values.begin() + static_cast<std::ptrdiff_t>(half))) /
             2;
  }
  return median;
}

constexpr double kNormalScale = 1.4826;  // median absolute deviation -> standard deviation

// A stencil whose weights sum to more than this in squares extrapolates more than it
// interpolates: the residual then measures the shape, not the noise.
constexpr double kMostStencilWeight = 10;

std::vector<LoopPoint> SortedByField(std::vector<LoopPoint> points) {
  std::sort(points.begin(), points.end(),
            [](const LoopPoint& a, const LoopPoint& b) { return a.fieldMt < b.fieldMt; });
  return points;
}

// The moment of a branch (sorted by field) at `fieldMt` by linear interpolation, with the
// sum of the squared weights of its two points and the chord's slope; nothing outside.
struct Interpolated {
  double momentUam2 = 0;
  double sumSquaredWeights = 1;
  double slope = 0;
};
std::optional<Interpolated> InterpolateAt(const std::vector<LoopPoint>& sorted,
                                          double fieldMt) {
  if (sorted.size() < 2 || !(fieldMt >= sorted.front().fieldMt) ||
      !(fieldMt <= sorted.back().fieldMt)) {
    return std::nullopt;
  }
  auto upper = std::lower_bound(
      sorted.begin(), sorted.end(), fieldMt,
      [](const LoopPoint& p, double value) { return p.fieldMt < value; });
  if (upper == sorted.begin()) ++upper;
  const LoopPoint& a = *(upper - 1);
  const LoopPoint& b = *upper;
  Interpolated out;
  if (b.fieldMt == a.fieldMt) {
    out.momentUam2 = (a.momentUam2 + b.momentUam2) / 2;
    out.sumSquaredWeights = 0.5;
    return out;
  }
  const double w = (fieldMt - a.fieldMt) / (b.fieldMt - a.fieldMt);
  out.momentUam2 = a.momentUam2 + (b.momentUam2 - a.momentUam2) * w;
  out.sumSquaredWeights = w * w + (1 - w) * (1 - w);
  out.slope = (b.momentUam2 - a.momentUam2) / (b.fieldMt - a.fieldMt);
  return out;
}

// The weighted misfit of the turned ascending branch for one trial B0. Each pair's variance
// is the noise's share (the interpolation's weights, and the field scatter times the
// branch's slope) plus the model error's.
struct Misfit {
  double chiSquare = 0;
  double centreMoment = 0;  // M0 for this B0
  double weightSum = 0;
  double interpolationShare = 0;  // mean sum of squared weights of the descending values
  int pairs = 0;
};
Misfit MisfitAt(const std::vector<LoopPoint>& descendingSorted,
                const std::vector<LoopPoint>& ascending, double fieldOffset,
                double momentSigmaUam2, double fieldSigmaMt, double modelVariance) {
  Misfit misfit;
  double weighted = 0;
  std::vector<std::pair<double, double>> sums;  // (pair sum, weight)
  sums.reserve(ascending.size());
  for (const LoopPoint& p : ascending) {
    const auto d = InterpolateAt(descendingSorted, 2 * fieldOffset - p.fieldMt);
    if (!d) continue;
    double variance = 1 + d->sumSquaredWeights;
    if (momentSigmaUam2 > 0) {
      variance *= momentSigmaUam2 * momentSigmaUam2 +
                  d->slope * d->slope * fieldSigmaMt * fieldSigmaMt;
    }
    variance += modelVariance;
    const double weight = 1 / variance;
    misfit.interpolationShare += d->sumSquaredWeights;
    const double sum = d->momentUam2 + p.momentUam2;
    sums.emplace_back(sum, weight);
    weighted += weight * sum;
    misfit.weightSum += weight;
  }
  misfit.pairs = static_cast<int>(sums.size());
  if (misfit.pairs == 0) return misfit;
  misfit.interpolationShare /= misfit.pairs;
  const double mean = weighted / misfit.weightSum;
  misfit.centreMoment = mean / 2;
  for (const auto& [sum, weight] : sums) misfit.chiSquare += weight * (sum - mean) * (sum - mean);
  return misfit;
}

// A chord's crossing of zero in `y`: x there, its slope dy/dx, and the root of the sum of
// the squares of its two points' weights in the crossing (from 1 / sqrt(2) midway to 1 at
// a point): independent errors of the two points reach the crossing by that share.
struct Crossing {
  double x = 0;
  double slope = 0;
  double share = 1;
  double bias = 0;  // in y: what the chord misses of the curved branch (ChordBias)
};
double ChordShare(double w) { return std::sqrt(w * w + (1 - w) * (1 - w)); }

// What the chord between points i-1 and i misses of a curved branch at weight w along it,
// in y: half the second derivative (from the neighbouring chords before and after) times
// w (1 - w) times the chord's squared width in x. 0 where a neighbour is missing.
double ChordBias(const std::vector<double>& x, const std::vector<double>& y, std::size_t i,
                 double w) {
  if (i < 2 || i + 1 >= x.size()) return 0;
  const double before = x[i - 1] - x[i - 2], after = x[i + 1] - x[i];
  const double span = (x[i + 1] + x[i]) / 2 - (x[i - 1] + x[i - 2]) / 2;
  if (before == 0 || after == 0 || span == 0) return 0;
  const double curvature = ((y[i + 1] - y[i]) / after - (y[i - 1] - y[i - 2]) / before) / span;
  const double width = x[i] - x[i - 1];
  return std::fabs(curvature / 2 * w * (1 - w) * width * width);
}
// The last crossing in measuring order of y through zero where y rises with x, reading x
// on the chord. Both branches of a loop rise through zero at their coercive force; a
// diamagnetic slope stronger than the saturated moment makes the whole moment cross zero
// again near the tips, falling with the field there, and those crossings are not Hc.
std::optional<Crossing> LastRisingCrossing(const std::vector<double>& x,
                                           const std::vector<double>& y) {
  std::optional<Crossing> found;
  for (std::size_t i = 1; i < x.size(); ++i) {
    const bool crosses = (y[i - 1] <= 0 && y[i] > 0) || (y[i - 1] >= 0 && y[i] < 0);
    if (!crosses || y[i] == y[i - 1] || x[i] == x[i - 1]) continue;
    if ((y[i] - y[i - 1]) / (x[i] - x[i - 1]) < 0) continue;
    const double w = (0 - y[i - 1]) / (y[i] - y[i - 1]);
    const double at = x[i - 1] + (x[i] - x[i - 1]) * w;
    found = Crossing{at, (y[i] - y[i - 1]) / (x[i] - x[i - 1]), ChordShare(w),
                     ChordBias(x, y, i, w)};
  }
  return found;
}

// The cubic through four points, evaluated at `at`: the weight of each point in the value
// and in the slope there. False where the points do not surround `at` closely (coincident
// fields, or weights that extrapolate more than they interpolate).
struct Stencil {
  double value[4];
  double slope[4];
  double sumSquares = 0;
};
bool CubicStencil(const double (&x)[4], double at, Stencil& out) {
  const double span = std::fabs(x[3] - x[0]);
  if (!(span > 0)) return false;
  for (int a = 0; a < 4; ++a) {
    double numerator = 1, denominator = 1, derivative = 0;
    for (int b = 0; b < 4; ++b) {
      if (a == b) continue;
      numerator *= at - x[b];
      denominator *= x[a] - x[b];
      double term = 1;
      for (int c = 0; c < 4; ++c) {
        if (c != a && c != b) term *= at - x[c];
      }
      derivative += term;
    }
    if (!(std::fabs(denominator) > 1e-9 * span * span * span)) return false;
    out.value[a] = numerator / denominator;
    out.slope[a] = derivative / denominator;
  }
  out.sumSquares = 0;
  for (const double w : out.value) out.sumSquares += w * w;
  return out.sumSquares <= kMostStencilWeight;
}

// Takes the weighted least-squares quadratic in the order of the residuals out of them,
// each weighed by the inverse of its variance under `model` (the steep stretches' large
// scatter would otherwise move the trend, and the trend every residual).
void RemoveSlowTrend(std::vector<SlopedResidual>& residuals, const NoiseModel& model) {
  const std::size_t n = residuals.size();
  if (n < 10 || !model.found) return;
  const double a = model.momentSigma * model.momentSigma;
  const double b = model.fieldSigma * model.fieldSigma;
  // Normal equations of r = c0 + c1 t + c2 t^2, t in [-1, 1].
  double m[3][4] = {};
  for (std::size_t i = 0; i < n; ++i) {
    const double t = 2.0 * static_cast<double>(i) / static_cast<double>(n - 1) - 1;
    const double basis[3] = {1, t, t * t};
    const double slope = residuals[i].slope;
    const double weight = 1 / std::max(a + b * slope * slope, 1e-300);
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] += weight * basis[r] * basis[c];
      m[r][3] += weight * basis[r] * residuals[i].residual;
    }
  }
  for (int k = 0; k < 3; ++k) {
    if (m[k][k] == 0) return;
    for (int r = 0; r < 3; ++r) {
      if (r == k) continue;
      const double f = m[r][k] / m[k][k];
      for (int c = k; c < 4; ++c) m[r][c] -= f * m[k][c];
    }
  }
  const double coefficient[3] = {m[0][3] / m[0][0], m[1][3] / m[1][1], m[2][3] / m[2][2]};
  for (std::size_t i = 0; i < n; ++i) {
    const double t = 2.0 * static_cast<double>(i) / static_cast<double>(n - 1) - 1;
    residuals[i].residual -= coefficient[0] + coefficient[1] * t + coefficient[2] * t * t;
  }
}

}  // namespace

std::vector<SlopedResidual> LocalResiduals(const std::vector<LoopPoint>& branch) {
  std::vector<SlopedResidual> out;
  for (std::size_t i = 2; i + 2 < branch.size(); ++i) {
    const std::size_t stencil[4] = {i - 2, i - 1, i + 1, i + 2};
    double x[4];
    for (int a = 0; a < 4; ++a) x[a] = branch[stencil[a]].fieldMt;
    Stencil w;
    if (!CubicStencil(x, branch[i].fieldMt, w)) continue;
    double predicted = 0, slope = 0;
    for (int a = 0; a < 4; ++a) {
      predicted += w.value[a] * branch[stencil[a]].momentUam2;
      slope += w.slope[a] * branch[stencil[a]].momentUam2;
    }
    out.push_back({(branch[i].momentUam2 - predicted) / std::sqrt(1 + w.sumSquares), slope});
  }
  return out;
}

NoiseModel FitNoiseModel(std::vector<SlopedResidual> residuals) {
  NoiseModel model;
  model.residuals = static_cast<int>(residuals.size());
  if (model.residuals < kLeastResiduals) return model;
  model.found = true;
  std::vector<double> all;
  for (const auto& r : residuals) all.push_back(std::fabs(r.residual));
  model.momentSigma = kNormalScale * Median(all);

  // Iteratively reweighted least squares of r^2 = a + b s^2, each squared residual weighed
  // by the inverse of its variance, 2 (a + b s^2)^2 for normal residuals: the likelihood's
  // own estimate. A residual beyond kClip standard deviations of the current fit (a spike,
  // a sharp bend the cubic misses) counts as one at kClip.
  constexpr double kClip = 3.5;
  constexpr int kLeastForJitter = 30;
  if (model.residuals < kLeastForJitter) return model;
  double a = model.momentSigma * model.momentSigma, b = 0, seB = 0;
  for (int pass = 0; pass < 6; ++pass) {
    double sw = 0, sx = 0, sv = 0, sxx = 0, sxv = 0;
    for (const SlopedResidual& r : residuals) {
      const double x = r.slope * r.slope;
      const double fitted = std::max(a + b * x, 1e-300);
      const double v = std::min(r.residual * r.residual, kClip * kClip * fitted);
      const double w = 1 / (2 * fitted * fitted);
      sw += w;
      sx += w * x;
      sv += w * v;
      sxx += w * x * x;
      sxv += w * x * v;
    }
    const double det = sw * sxx - sx * sx;
    if (!(det > 0)) return model;
    b = (sw * sxv - sx * sv) / det;
    a = (sv - b * sx) / sw;
    seB = std::sqrt(sw / det);
    if (!(b > 0)) return model;
    if (a <= 0) {  // no moment noise resolved beside the jitter: the line through zero
      a = 0;
      b = sxv / sxx;
      if (!(b > 0)) return model;
      a = 1e-12 * b;  // keeps the weights finite
    }
  }
  if (!(b > 2 * seB)) return model;
  // The jitter's second order (the branch's curvature times the jitter squared) adds to
  // the scatter where the slope is middling and not where it is steepest, which the line
  // above takes partly into its intercept: the moment noise is measured again where the
  // slope is too small for the jitter to show, its small share there taken off.
  std::vector<double> flat;
  double flatShare = 0;
  for (const SlopedResidual& r : residuals) {
    if (b * r.slope * r.slope < 0.25 * a) {
      flat.push_back(std::fabs(r.residual));
      flatShare += b * r.slope * r.slope;
    }
  }
  if (static_cast<int>(flat.size()) >= kLeastForJitter) {
    const double sigma = kNormalScale * Median(flat);
    a = std::max(sigma * sigma - flatShare / static_cast<double>(flat.size()), 0.0);
  }
  model.jitterFound = true;
  model.momentSigma = std::sqrt(a);
  model.fieldSigma = std::sqrt(b);
  model.fieldSigmaError = seB / (2 * model.fieldSigma);
  return model;
}

std::vector<SlopedResidual> TwoBranchResiduals(const std::vector<LoopPoint>& descending,
                                               const std::vector<LoopPoint>& ascending,
                                               double fieldOffsetMt, double momentOffsetUam2) {
  const std::vector<LoopPoint> sorted = SortedByField(descending);
  std::vector<SlopedResidual> out;
  if (sorted.size() < 4) return out;
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    const LoopPoint& p = ascending[i];
    const double at = 2 * fieldOffsetMt - p.fieldMt;
    auto upper = std::lower_bound(sorted.begin(), sorted.end(), at,
                                  [](const LoopPoint& q, double value) { return q.fieldMt < value; });
    const std::ptrdiff_t j = upper - sorted.begin();  // first at or above `at`
    if (j < 2 || j + 1 >= static_cast<std::ptrdiff_t>(sorted.size())) continue;
    double x[4];
    for (int a = 0; a < 4; ++a) x[a] = sorted[static_cast<std::size_t>(j - 2 + a)].fieldMt;
    Stencil w;
    if (!CubicStencil(x, at, w)) continue;
    double predicted = 0;
    for (int a = 0; a < 4; ++a) {
      predicted += w.value[a] * sorted[static_cast<std::size_t>(j - 2 + a)].momentUam2;
    }
    // The slope from the ascending point's neighbours two away: points of neither the
    // residual nor its stencil, whose noise would otherwise move slope and residual
    // together.
    if (i < 2 || i + 2 >= ascending.size()) continue;
    const LoopPoint& before = ascending[i - 2];
    const LoopPoint& after = ascending[i + 2];
    if (after.fieldMt == before.fieldMt) continue;
    const double slope = (after.momentUam2 - before.momentUam2) / (after.fieldMt - before.fieldMt);
    out.push_back({(predicted + p.momentUam2 - 2 * momentOffsetUam2) / std::sqrt(1 + w.sumSquares),
                   slope});
  }
  // The trend weighed by a first model (which the trend still widens, alike for all).
  RemoveSlowTrend(out, FitNoiseModel(out));
  return out;
}

double WrittenFieldResolution(double fieldMaxMt) {
  if (!(fieldMaxMt > 0) || !std::isfinite(fieldMaxMt)) return 0;
  return std::pow(10.0, std::floor(std::log10(fieldMaxMt)) - 6);
}

Scatter LocalScatter(const std::vector<double>& x, const std::vector<double>& y) {
  std::vector<double> residuals;
  for (std::size_t i = 2; i + 2 < x.size(); ++i) {
    const std::size_t stencil[4] = {i - 2, i - 1, i + 1, i + 2};
    const double span = std::fabs(x[i + 2] - x[i - 2]);
    if (!(span > 0)) continue;
    double weights[4];
    bool usable = true;
    for (int a = 0; a < 4 && usable; ++a) {
      double numerator = 1, denominator = 1;
      for (int b = 0; b < 4; ++b) {
        if (a == b) continue;
        numerator *= x[i] - x[stencil[b]];
        denominator *= x[stencil[a]] - x[stencil[b]];
      }
      usable = std::fabs(denominator) > 1e-9 * span * span * span;
      if (usable) weights[a] = numerator / denominator;
    }
    if (!usable) continue;
    double predicted = 0, sumSquares = 0;
    for (int a = 0; a < 4; ++a) {
      predicted += weights[a] * y[stencil[a]];
      sumSquares += weights[a] * weights[a];
    }
    if (sumSquares > kMostStencilWeight) continue;
    residuals.push_back(std::fabs(y[i] - predicted) / std::sqrt(1 + sumSquares));
  }
  Scatter out;
  out.residuals = static_cast<int>(residuals.size());
  if (out.residuals < kLeastResiduals) return out;
  out.found = true;
  out.sigma = kNormalScale * Median(residuals);
  return out;
}

BranchNoise EstimateBranchNoise(const std::vector<std::vector<LoopPoint>>& branches) {
  double momentVariance = 0, fieldVariance = 0;
  int momentCount = 0, fieldCount = 0;
  std::vector<SlopedResidual> pooled;
  for (const auto& branch : branches) {
    std::vector<double> fields, moments, stepFields, steps;
    for (std::size_t i = 0; i < branch.size(); ++i) {
      fields.push_back(branch[i].fieldMt);
      moments.push_back(branch[i].momentUam2);
      // A field read again unchanged is the same step once more, not a reading of the
      // steps' scatter: the staircase of repeats would pass for a scatter of half a step.
      if (stepFields.empty() || branch[i].fieldMt != stepFields.back()) {
        stepFields.push_back(branch[i].fieldMt);
        steps.push_back(static_cast<double>(steps.size()));
      }
    }
    const Scatter moment = LocalScatter(fields, moments);
    const std::vector<SlopedResidual> local = LocalResiduals(branch);
    pooled.insert(pooled.end(), local.begin(), local.end());
    const Scatter field = LocalScatter(steps, stepFields);
    if (moment.found) {
      momentVariance += moment.sigma * moment.sigma * moment.residuals;
      momentCount += moment.residuals;
    }
    if (field.found) {
      fieldVariance += field.sigma * field.sigma * field.residuals;
      fieldCount += field.residuals;
    }
  }
  BranchNoise noise;
  if (momentCount > 0) noise.moment = {true, std::sqrt(momentVariance / momentCount), momentCount};
  if (fieldCount > 0) noise.field = {true, std::sqrt(fieldVariance / fieldCount), fieldCount};
  noise.model = FitNoiseModel(std::move(pooled));
  return noise;
}

LoopCentre FindLoopCentre(const std::vector<LoopPoint>& descending,
                          const std::vector<LoopPoint>& ascending, double momentSigmaUam2,
                          double fieldSigmaMt, double searchMt) {
  LoopCentre centre;
  const std::vector<LoopPoint> sorted = SortedByField(descending);
  if (sorted.size() < 2 || ascending.size() < 2 || !(searchMt > 0)) return centre;

  // A grid over the search range, then a golden-section search inside the best cell.
  constexpr int kGridHalf = 80;
  constexpr int kLeastPairs = 10;
  const double cell = searchMt / kGridHalf;
  double modelVariance = 0;
  const auto misfit = [&](double b0) {
    return MisfitAt(sorted, ascending, b0, momentSigmaUam2, fieldSigmaMt, modelVariance);
  };
  // Pairs drop out as B0 moves the turned branch off the descending one; compare per pair.
  const auto perPair = [](const Misfit& m) { return m.chiSquare / m.pairs; };
  const auto objective = perPair;
  int bestCell = 0;
  double b0 = 0;
  for (int pass = 0; pass < 2; ++pass) {
    double bestValue = HUGE_VAL;
    for (int k = -kGridHalf; k <= kGridHalf; ++k) {
      const Misfit m = misfit(cell * k);
      if (m.pairs < kLeastPairs) continue;
      if (objective(m) < bestValue) {
        bestValue = objective(m);
        bestCell = k;
      }
    }
    if (!std::isfinite(bestValue)) return centre;
    double low = cell * (bestCell - 1), high = cell * (bestCell + 1);
    const double golden = (std::sqrt(5.0) - 1) / 2;
    for (int i = 0; i < 60 && high - low > 1e-9 * searchMt; ++i) {
      const double a = high - golden * (high - low), b = low + golden * (high - low);
      const Misfit ma = misfit(a), mb = misfit(b);
      if (ma.pairs < kLeastPairs || mb.pairs < kLeastPairs) break;
      if (objective(ma) < objective(mb)) {
        high = b;
      } else {
        low = a;
      }
    }
    b0 = (low + high) / 2;
    // Residuals beyond the noise (drift, an asymmetry, a coarse branch's shape) are a
    // model error: its variance joins every pair's, so that the search weighs them alike
    // instead of favouring the pairs whose noise variance happens to be largest.
    const Misfit found = misfit(b0);
    const double perDegree = found.chiSquare / std::max(1, found.pairs - 2);
    if (pass > 0 || perDegree < 1.5) break;
    modelVariance = (perDegree - 1) * found.pairs / found.weightSum;
  }
  const Misfit best = misfit(b0);
  if (best.pairs < kLeastPairs) return centre;
  centre.found = true;
  centre.pairs = best.pairs;
  centre.momentUam2 = best.centreMoment;
  // The chi-square per degree of freedom, and a factor for the sharing: the descending
  // values of neighbouring pairs come from the same points, so the descending branch's
  // noise averages over its points, not over the pairs, and weighs as much as the
  // ascending branch's in the centre.
  const double sharing = 2 / (1 + best.interpolationShare);
  const double scale = best.chiSquare / std::max(1, best.pairs - 2) * sharing;
  centre.momentErrorUam2 = std::sqrt(scale / best.weightSum) / 2;

  // B0's uncertainty from the misfit's curvature over two grid cells (the smoothed misfit
  // is a parabola there). A loop that is a straight line has none: its centre's field is
  // not determined, and B0 stays 0.
  const double step = 2 * cell;
  const Misfit plus = misfit(b0 + step), minus = misfit(b0 - step);
  // The centre's field is determined when moving it by a quarter of the search range makes
  // the misfit grow by more than three standard deviations' worth (a chi-square of 9): a
  // straight loop turns onto itself for any B0, once M0 follows.
  constexpr double kResolvedChiSquare = 9;
  const bool atEdge = std::abs(bestCell) >= kGridHalf - 1;
  const Misfit farPlus = misfit(b0 + searchMt / 4), farMinus = misfit(b0 - searchMt / 4);
  const bool resolved =
      farPlus.pairs >= kLeastPairs && farMinus.pairs >= kLeastPairs &&
      (std::min(perPair(farPlus), perPair(farMinus)) - perPair(best)) * best.pairs >
          kResolvedChiSquare * std::max(scale, 1e-300);
  if (!atEdge && resolved && plus.pairs >= kLeastPairs && minus.pairs >= kLeastPairs) {
    const double curvature = (perPair(plus) + perPair(minus) - 2 * perPair(best)) *
                             best.pairs / (step * step);
    if (curvature > 0) {
      centre.fieldFound = true;
      centre.fieldMt = b0;
      centre.fieldErrorMt = std::sqrt(2 * scale / curvature);
    }
  }
  if (!centre.fieldFound) {
    const Misfit atZero = misfit(0);
    centre.found = atZero.pairs >= kLeastPairs;
    centre.pairs = atZero.pairs;
    centre.momentUam2 = atZero.centreMoment;
    centre.momentErrorUam2 =
        std::sqrt(atZero.chiSquare / std::max(1, atZero.pairs - 1) / atZero.weightSum) / 2;
  }

  // The plain residual per point, and the signal about the centre.
  std::vector<double> residuals;
  double residualSquares = 0, signalSquares = 0;
  for (const LoopPoint& p : ascending) {
    const auto d = InterpolateAt(sorted, 2 * centre.fieldMt - p.fieldMt);
    if (!d) continue;
    const double r = (d->momentUam2 + p.momentUam2 - 2 * centre.momentUam2) /
                     std::sqrt(1 + d->sumSquaredWeights);
    residuals.push_back(std::fabs(r));
    residualSquares += r * r;
    const double md = d->momentUam2 - centre.momentUam2;
    const double ma = p.momentUam2 - centre.momentUam2;
    signalSquares += (md * md + ma * ma) / 2;
  }
  if (residuals.empty()) return centre;
  const double n = static_cast<double>(residuals.size());
  centre.residualRmsUam2 = std::sqrt(residualSquares / n);
  centre.residualScatterUam2 = kNormalScale * Median(residuals);
  if (residualSquares > 0 && signalSquares > 0) {
    centre.quality = std::log10(signalSquares / residualSquares);
  }
  return centre;
}

Closure ClosureAtPositiveTip(const std::vector<LoopPoint>& descending,
                             const std::vector<LoopPoint>& ascending, double fieldMaxMt) {
  Closure closure;
  const std::vector<LoopPoint> sorted = SortedByField(descending);
  if (sorted.empty()) return closure;
  double sum = 0;
  for (const LoopPoint& p : ascending) {
    if (!(p.fieldMt >= 0.95 * fieldMaxMt)) continue;
    double md = sorted.back().momentUam2;  // beyond the descending start: its first point
    if (const auto d = InterpolateAt(sorted, p.fieldMt)) md = d->momentUam2;
    sum += p.momentUam2 - md;
    ++closure.points;
  }
  if (closure.points == 0) return closure;
  closure.found = true;
  closure.momentUam2 = sum / closure.points;
  return closure;
}

EndLine FitLoopEnds(const std::vector<LoopPoint>& descending,
                    const std::vector<LoopPoint>& ascending, double fieldMaxMt,
                    double fraction) {
  EndLine line;
  double sxx = 0, sxy = 0, intercept[2] = {0, 0};
  int counts[2] = {0, 0};
  double meanField[2] = {0, 0}, meanMoment[2] = {0, 0};
  for (int end = 0; end < 2; ++end) {
    const double sign = end == 0 ? 1 : -1;
    for (const auto* branch : {&descending, &ascending}) {
      for (const LoopPoint& p : *branch) {
        if (sign * p.fieldMt < fraction * fieldMaxMt) continue;
        meanField[end] += p.fieldMt;
        meanMoment[end] += p.momentUam2;
        ++counts[end];
      }
    }
    if (counts[end] < 2) return line;
    meanField[end] /= counts[end];
    meanMoment[end] /= counts[end];
    for (const auto* branch : {&descending, &ascending}) {
      for (const LoopPoint& p : *branch) {
        if (sign * p.fieldMt < fraction * fieldMaxMt) continue;
        sxx += (p.fieldMt - meanField[end]) * (p.fieldMt - meanField[end]);
        sxy += (p.fieldMt - meanField[end]) * (p.momentUam2 - meanMoment[end]);
      }
    }
  }
  if (!(sxx > 0)) return line;
  line.found = true;
  line.slope = sxy / sxx;
  for (int end = 0; end < 2; ++end) intercept[end] = meanMoment[end] - line.slope * meanField[end];
  line.ms = (intercept[0] - intercept[1]) / 2;
  return line;
}

namespace {

// Zero-field moment (remanence) or zero-moment field (coercivity) of one branch.
struct BranchReading {
  bool found = false;
  double value = 0;
  double error = 0;
};

BranchReading RemanenceOf(const std::vector<LoopPoint>& branch, double momentSigmaUam2,
                          double fieldSigmaMt, double sign) {
  std::vector<double> fields, moments;
  for (const LoopPoint& p : branch) {
    fields.push_back(p.fieldMt);
    moments.push_back(p.momentUam2);
  }
  // The moment at zero field is the crossing of the field in the moments' terms.
  std::optional<Crossing> at;
  for (std::size_t i = 1; i < fields.size(); ++i) {
    const bool crosses = (fields[i - 1] <= 0 && fields[i] > 0) || (fields[i - 1] >= 0 && fields[i] < 0);
    if (!crosses || fields[i] == fields[i - 1]) continue;
    const double slope = (moments[i] - moments[i - 1]) / (fields[i] - fields[i - 1]);
    const double w = (0 - fields[i - 1]) / (fields[i] - fields[i - 1]);
    at = Crossing{moments[i - 1] + slope * (0 - fields[i - 1]), slope, ChordShare(w),
                  ChordBias(fields, moments, i, w)};
  }
  if (!at) return {};
  const double noise = at->share * std::sqrt(momentSigmaUam2 * momentSigmaUam2 +
                                             at->slope * at->slope * fieldSigmaMt * fieldSigmaMt);
  return {true, sign * at->x, std::hypot(noise, at->bias)};
}

BranchReading CoercivityOf(const std::vector<LoopPoint>& branch, double momentSigmaUam2,
                           double fieldSigmaMt, double slope, double sign) {
  std::vector<double> fields, moments;
  for (const LoopPoint& p : branch) {
    fields.push_back(p.fieldMt);
    moments.push_back(p.momentUam2 - slope * p.fieldMt);
  }
  const auto at = LastRisingCrossing(fields, moments);
  if (!at || at->slope == 0) return {};
  const double momentShare = momentSigmaUam2 / at->slope;
  const double noise =
      at->share * std::sqrt(fieldSigmaMt * fieldSigmaMt + momentShare * momentShare);
  return {true, sign * at->x, std::hypot(noise, at->bias / at->slope)};
}

TwoBranchValue Combine(const BranchReading& d, const BranchReading& a) {
  TwoBranchValue out;
  if (!d.found || !a.found) return out;
  out.found = true;
  out.descending = d.value;
  out.ascending = a.value;
  out.mean = (d.value + a.value) / 2;
  out.error = std::sqrt(d.error * d.error + a.error * a.error) / 2;
  return out;
}

}  // namespace

TwoBranchValue TwoBranchRemanence(const std::vector<LoopPoint>& descending,
                                  const std::vector<LoopPoint>& ascending,
                                  double momentSigmaUam2, double fieldSigmaMt) {
  return Combine(RemanenceOf(descending, momentSigmaUam2, fieldSigmaMt, 1),
                 RemanenceOf(ascending, momentSigmaUam2, fieldSigmaMt, -1));
}

TwoBranchValue TwoBranchCoercivity(const std::vector<LoopPoint>& descending,
                                   const std::vector<LoopPoint>& ascending,
                                   double momentSigmaUam2, double fieldSigmaMt, double slope) {
  return Combine(CoercivityOf(descending, momentSigmaUam2, fieldSigmaMt, slope, -1),
                 CoercivityOf(ascending, momentSigmaUam2, fieldSigmaMt, slope, 1));
}

}  // namespace hystrem

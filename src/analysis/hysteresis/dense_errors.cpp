#include "analysis/hysteresis/dense_errors.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/curves/curve_math.h"

namespace hystrem {

namespace {

// The residual filter of the cubic through a point's two neighbours on each side (equal
// steps): (1/6, -2/3, 1, -2/3, 1/6). Its sum of squares and its autocorrelation sums at
// lags 1 to 4.
constexpr double kFilterSquares = 1.0 / 18 + 8.0 / 9 + 1;
constexpr double kFilterLags[4] = {-14.0 / 9, 7.0 / 9, -2.0 / 9, 1.0 / 36};

// The share of an AR(1) noise's variance that the filter keeps.
double KeptShare(double rho) {
  double sum = kFilterSquares, power = 1;
  for (const double lag : kFilterLags) {
    power *= rho;
    sum += 2 * lag * power;
  }
  return sum / kFilterSquares;
}

constexpr double kMostCorrelation = 0.95;
constexpr int kLeastResiduals = 10;

double Median(std::vector<double> values) {
  const std::size_t half = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half),
                   values.end());
  return values[half];
}

// A point's variance in moment at a fixed field: its moment noise and its field
// uncertainty through the branch's slope.
double MomentVariance(const HysteresisLoop& loop, int i, double slope) {
  const double m = loop.momentError[At(i)], h = loop.fieldError[At(i)];
  return m * m + slope * slope * h * h;
}

// The branch's slope at point i (within first .. last) from the chord over a hundredth of
// the branch on each side, at least its neighbours: on a dense branch the neighbours' chord
// is mostly noise, whose square would pass for a field uncertainty's share.
int SlopeReach(int first, int last) { return std::max(1, (last - first) / 200); }

// The same with the branch's slope at point i from that chord (shortened at the ends),
// `fallback` where the chord has no width.
double PointVariance(const HysteresisLoop& loop, int i, int first, int last, double fallback) {
  const int reach = SlopeReach(first, last);
  const int a = std::max(first, i - reach), b = std::min(last, i + reach);
  const double dh = static_cast<double>(loop.field[At(b)]) - loop.field[At(a)];
  const double slope =
      a < b && dh != 0 ? (static_cast<double>(loop.moment[At(b)]) - loop.moment[At(a)]) / dh
                       : fallback;
  return MomentVariance(loop, i, slope);
}

// Weighted least squares of the cubic M = a + b H + c H^2 + d H^3 over the descending
// points i with |field| <= window: b (the slope at zero field), its standard error from the
// points' variances and their neighbours' correlation, and the chi-square per degree of
// freedom. A cubic, not a line: the
// slope at zero field then takes no bias from the branch's curvature, nor from its third
// derivative, over a window that holds the points the noise needs.
constexpr int kTerms = 4;
constexpr int kMostTerms = 6;  // the quintic that measures the cubic's bias
struct ZeroFieldFit {
  bool found = false;
  double slope = 0;
  double slopeError = 0;
  double perDegree = 0;
  int points = 0;
};
ZeroFieldFit FitZeroFieldSlope(const HysteresisLoop& loop, int first, int last, double window,
                               double slopeGuess, double correlation, int terms = kTerms) {
  ZeroFieldFit out;
  double n[kMostTerms][2 * kMostTerms] = {}, y[kMostTerms] = {};
  std::vector<int> used;
  bool unweighted = false;
  for (int i = first; i <= last; ++i) {
    if (std::fabs(loop.field[At(i)]) > window) continue;
    used.push_back(i);
    if (!(PointVariance(loop, i, first, last, slopeGuess) > 0)) unweighted = true;
  }
  out.points = static_cast<int>(used.size());
  // The cubic wants three degrees of freedom; the quintic, measured against it over the
  // same points, one.
  if (out.points < terms + (terms == kTerms ? 3 : 1)) return out;
  // Fields in units of the window keep the normal matrix well conditioned.
  const auto basis = [window, terms](double h, double (&b)[kMostTerms]) {
    const double u = h / window;
    b[0] = 1;
    for (int k = 1; k < terms; ++k) b[k] = b[k - 1] * u;
  };
  for (const int i : used) {
    const double m = loop.moment[At(i)];
    const double w = unweighted ? 1 : 1 / PointVariance(loop, i, first, last, slopeGuess);
    double b[kMostTerms];
    basis(loop.field[At(i)], b);
    for (int r = 0; r < terms; ++r) {
      for (int c = 0; c < terms; ++c) n[r][c] += w * b[r] * b[c];
      y[r] += w * b[r] * m;
    }
  }
  // Gauss-Jordan with partial pivoting on [N | I] gives the inverse.
  for (int r = 0; r < terms; ++r) n[r][terms + r] = 1;
  for (int k = 0; k < terms; ++k) {
    int pivot = k;
    for (int r = k + 1; r < terms; ++r) {
      if (std::fabs(n[r][k]) > std::fabs(n[pivot][k])) pivot = r;
    }
    if (!(std::fabs(n[pivot][k]) > 1e-300)) return out;
    for (int c = 0; c < 2 * terms; ++c) std::swap(n[k][c], n[pivot][c]);
    const double scale = n[k][k];
    for (int c = 0; c < 2 * terms; ++c) n[k][c] /= scale;
    for (int r = 0; r < terms; ++r) {
      if (r == k) continue;
      const double f = n[r][k];
      for (int c = 0; c < 2 * terms; ++c) n[r][c] -= f * n[k][c];
    }
  }
  double coefficient[kMostTerms] = {};
  for (int r = 0; r < terms; ++r) {
    for (int c = 0; c < terms; ++c) coefficient[r] += n[r][terms + c] * y[c];
  }
  double chiSquare = 0;
  for (const int i : used) {
    const double w = unweighted ? 1 : 1 / PointVariance(loop, i, first, last, slopeGuess);
    double b[kMostTerms];
    basis(loop.field[At(i)], b);
    double r = loop.moment[At(i)];
    for (int k = 0; k < terms; ++k) r -= coefficient[k] * b[k];
    chiSquare += w * r * r;
  }
  out.perDegree = chiSquare / (out.points - terms);
  out.slope = coefficient[1] / window;
  // The slope is sum g_i M_i; with neighbouring points' noise correlated as rho^|i-j|
  // (the points in measuring order) its variance is sum g_i s_i rho^|i-j| s_j g_j, summed
  // in one pass: F_j = rho (F_(j-1) + a_(j-1)) with a = g s.
  double variance = 0, carried = 0, previous = 0;
  for (std::size_t k = 0; k < used.size(); ++k) {
    const int i = used[k];
    const double pointVariance = unweighted ? 1 : PointVariance(loop, i, first, last, slopeGuess);
    const double w = 1 / pointVariance;
    double b[kMostTerms];
    basis(loop.field[At(i)], b);
    double g = 0;
    for (int c = 0; c < terms; ++c) g += n[1][terms + c] * w * b[c];
    const double a = g * std::sqrt(pointVariance);
    const bool neighbour = k > 0 && used[k - 1] == i - 1;
    carried = neighbour ? correlation * (carried + previous) : 0;
    variance += a * a + 2 * a * carried;
    previous = a;
  }
  // Without the points' variances the scatter about the fit is the only measure.
  if (unweighted) variance *= out.perDegree;
  out.slopeError = std::sqrt(std::max(variance, 0.0)) / window;
  out.found = std::isfinite(out.slope) && std::isfinite(out.slopeError);
  return out;
}

}  // namespace

double NeighbourCorrelation(const HysteresisLoop& loop) {
  const int first = loop.turnIndex - 1, last = loop.mirrorStart;
  std::vector<double> scaled;
  for (int i = first + 2; i + 2 <= last; ++i) {
    const int stencil[4] = {i - 2, i - 1, i + 1, i + 2};
    const double at = loop.field[At(i)];
    double weights[4], slopes[4];
    bool usable = true;
    const double span = std::fabs(static_cast<double>(loop.field[At(i + 2)]) - loop.field[At(i - 2)]);
    if (!(span > 0)) continue;
    for (int a = 0; a < 4 && usable; ++a) {
      double numerator = 1, denominator = 1, derivative = 0;
      for (int b = 0; b < 4; ++b) {
        if (a == b) continue;
        numerator *= at - loop.field[At(stencil[b])];
        denominator *= static_cast<double>(loop.field[At(stencil[a])]) - loop.field[At(stencil[b])];
        double term = 1;
        for (int c = 0; c < 4; ++c) {
          if (c != a && c != b) term *= at - loop.field[At(stencil[c])];
        }
        derivative += term;
      }
      usable = std::fabs(denominator) > 1e-9 * span * span * span;
      if (usable) {
        weights[a] = numerator / denominator;
        slopes[a] = derivative / denominator;
      }
    }
    if (!usable) continue;
    double predicted = 0, squares = 0;
    for (int a = 0; a < 4; ++a) {
      predicted += weights[a] * loop.moment[At(stencil[a])];
      squares += weights[a] * weights[a];
    }
    if (squares > 10) continue;
    // The cubic's own slope where the branch is coarse; the wider chord where it is dense.
    double slope = 0;
    for (int a = 0; a < 4; ++a) slope += slopes[a] * loop.moment[At(stencil[a])];
    const double variance = SlopeReach(first, last) > 2
                                ? PointVariance(loop, i, first, last, slope)
                                : MomentVariance(loop, i, slope);
    if (!(variance > 0)) continue;
    scaled.push_back(std::fabs(loop.moment[At(i)] - predicted) /
                     std::sqrt((1 + squares) * variance));
  }
  if (static_cast<int>(scaled.size()) < kLeastResiduals) return 0;
  const double s = 1.4826 * Median(scaled);
  const double share = s * s;
  if (share >= 1) return 0;
  if (share <= KeptShare(kMostCorrelation)) return kMostCorrelation;
  double low = 0, high = kMostCorrelation;  // KeptShare falls with rho
  for (int k = 0; k < 50; ++k) {
    const double mid = (low + high) / 2;
    (KeptShare(mid) > share ? low : high) = mid;
  }
  return (low + high) / 2;
}

void PropagateCrossingErrors(const HysteresisLoop& loop, double correlation, bool zeroField,
                             ZeroCrossings& crossings) {
  const int first = loop.turnIndex, last = loop.mirrorStart;
  int mrsPair = 0, hcPair = 0;  // the pairs (i-1, i) the scan's last crossings used
  for (int i = first; i <= last; ++i) {
    const double h0 = loop.field[At(i - 1)], h1 = loop.field[At(i)];
    const double m0 = loop.moment[At(i - 1)], m1 = loop.moment[At(i)];
    if (h1 <= 0 && h0 >= 0 && h1 != h0) mrsPair = i;
    if (m1 <= 0 && m0 >= 0 && m1 != m0) hcPair = i;
  }
  // Two neighbours' errors combine as w0 e0 + w1 e1, correlated by `correlation`.
  const auto combine = [correlation](double w0, double e0, double w1, double e1) {
    return std::sqrt(std::max(
        w0 * w0 * e0 * e0 + w1 * w1 * e1 * e1 + 2 * correlation * w0 * w1 * e0 * e1, 0.0));
  };
  if (zeroField && mrsPair > 0) {
    const int i = mrsPair;
    const double h0 = loop.field[At(i - 1)], h1 = loop.field[At(i)];
    const double slope =
        (static_cast<double>(loop.moment[At(i)]) - loop.moment[At(i - 1)]) / (h1 - h0);
    const double w1 = (0 - h0) / (h1 - h0), w0 = 1 - w1;
    crossings.mrsTotalError = Store(combine(w0, std::sqrt(MomentVariance(loop, i - 1, slope)),
                                            w1, std::sqrt(MomentVariance(loop, i, slope))));
  }
  if (hcPair > 0) {
    const int i = hcPair;
    const double h0 = loop.field[At(i - 1)], h1 = loop.field[At(i)];
    const double m0 = loop.moment[At(i - 1)], m1 = loop.moment[At(i)];
    const double w1 = m0 / (m0 - m1), w0 = 1 - w1;
    // Each point's error in field: its field uncertainty and its moment's through the slope.
    const auto inField = [&](int k) {
      const double h = loop.fieldError[At(k)];
      if (h1 == h0) return h;
      const double m = loop.momentError[At(k)] * (h1 - h0) / (m1 - m0);
      return std::sqrt(h * h + m * m);
    };
    crossings.hcError = Store(combine(w0, inField(i - 1), w1, inField(i)));
  }
  if (!zeroField || crossings.zeroFieldSlope == 0) return;

  // K0: the window about zero field starts at the seven points nearest to it and doubles
  // while the cubic still fits the points within their noise over the wider window (a
  // chi-square per degree of freedom within three standard deviations of 1) and its slope
  // stays within twice the noise of the narrower window's; beyond that the branch curves more
  // than a cubic follows, and the slope would take a bias.
  constexpr int kLeastPoints = kTerms + 3;
  constexpr double kLeastWindowShare = 0.005;
  std::vector<double> distances;
  for (int i = first - 1; i <= last; ++i) distances.push_back(std::fabs(loop.field[At(i)]));
  if (static_cast<int>(distances.size()) < kLeastPoints) return;
  std::nth_element(distances.begin(), distances.begin() + (kLeastPoints - 1), distances.end());
  // On a dense branch seven points lie far closer than the noise: the window starts no
  // narrower than half a per cent of the largest field, so that a chain of doublings (each
  // a test that chance fails now and then) does not stop it early.
  double window = std::max(static_cast<double>(distances[kLeastPoints - 1]),
                           kLeastWindowShare * loop.fieldMax);
  const double guess = crossings.zeroFieldSlope;
  const auto fits = [](const ZeroFieldFit& f, int terms) {
    return f.perDegree <= 1 + 3 * std::sqrt(2.0 / (f.points - terms));
  };
  ZeroFieldFit best = FitZeroFieldSlope(loop, first - 1, last, window, guess, correlation);
  if (!best.found) return;
  // Points too coarse for a cubic over the branch's curvature there: the quintic, where it
  // fits better.
  int terms = kTerms;
  if (!fits(best, kTerms)) {
    const ZeroFieldFit quintic =
        FitZeroFieldSlope(loop, first - 1, last, window, guess, correlation, kMostTerms);
    if (quintic.found && quintic.perDegree < best.perDegree) {
      best = quintic;
      terms = kMostTerms;
    }
  }
  double tried = window;
  for (int k = 0; k < 40 && 2 * tried < loop.fieldMax / 2; ++k) {
    tried *= 2;
    const ZeroFieldFit wider =
        FitZeroFieldSlope(loop, first - 1, last, tried, best.slope, correlation, terms);
    if (!wider.found) break;
    if (wider.points == best.points) continue;
    if (!fits(wider, terms)) break;
    // The nested windows' slopes differ by noise alone with the variance of their errors'
    // difference; a larger move is the curvature's bias.
    const double noise = std::sqrt(std::max(
        best.slopeError * best.slopeError - wider.slopeError * wider.slopeError, 0.0));
    if (std::fabs(wider.slope - best.slope) > 2 * noise) break;
    best = wider;
    window = tried;
  }
  // A misfit beyond the noise widens the error too.
  const double misfit = best.points - terms >= 5 ? std::sqrt(std::max(best.perDegree, 1.0)) : 1;
  // What a cubic's slope may still owe the curvature over the window: its difference from
  // the quintic's over the same points, as far as it exceeds twice what the noise alone
  // explains (the nested fits' errors' difference). It grows from zero with that excess,
  // without a jump.
  double bias = 0;
  if (terms == kTerms) {
    const ZeroFieldFit quintic =
        FitZeroFieldSlope(loop, first - 1, last, window, best.slope, correlation, kMostTerms);
    if (quintic.found) {
      const double d = quintic.slope - best.slope;
      const double noise =
          quintic.slopeError * quintic.slopeError - best.slopeError * best.slopeError;
      bias = std::sqrt(std::max(d * d - 4 * std::max(noise, 0.0), 0.0));
    }
  }
  crossings.zeroFieldSlope = Store(best.slope);
  crossings.zeroFieldSlopeError = Store(std::hypot(best.slopeError * misfit, bias));
}

}  // namespace hystrem

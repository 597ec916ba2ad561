// Remanence analysis of one sample.
//
// The loaded curve runs up the acquisition branch (points 1 .. T-1, T = turnIndex) and
// down the descending branch (T .. N). PrepareRemanenceCurve closes it into a loop by
// point symmetry through the origin: points N+1 .. C mirror T-1 .. N, and C+1 repeats
// point T-1. Everything after that reads only indices 0 .. C+1, which this sample wrote.
//
// AnalyseRemanence then, in the page's order:
//   1. FindRemanenceCoercivity on the whole-sample moments gives hcrTotal;
//   2. SeparateSaturatedFraction keeps those moments in `momentTotal`, takes the slope of
//      the straight end of the descending branch, and subtracts that line (with an offset
//      of opposite sign on the two branches) from `moment`, giving the saturated fraction;
//   3. FindRemanenceCoercivity on the corrected moments gives hcrSat.
// When the user chose the fitted high-field method, step 2 takes the fitted slope and reads
// Mrs at the branch end instead; its search still runs, for the check of the two slopes.
// The shifted crossings A and B and the decimal counts of the lines written live in the
// caller's AnalysisState, because a horizontal shifted segment and the save both use the
// values left by earlier computations, of this sample or of an earlier one.
//
// Every stored number is a float. Sums, products and quotients are formed in double from
// float operands and rounded once when stored; the chord slopes and intercepts, the
// tangents and the crossings are stored (rounded) before they are used further.

#include "analysis/remanence/remanence.h"

#include <cassert>
#include <cmath>

#include "analysis/curves/curve_math.h"
#include "text/number_text.h"

namespace hystrem {

namespace {

// A curve as PrepareRemanenceCurve leaves it.
[[maybe_unused]] bool IsPrepared(const RemanenceCurve& curve) {
  const int n = curve.mirrorStart - 1;
  const int t = curve.turnIndex;
  const auto size = static_cast<std::size_t>(curve.count) + 2;
  return n >= 1 && t >= 1 && t <= n && curve.count == 2 * n - t + 2 &&
         curve.field.size() >= size && curve.fieldError.size() >= size &&
         curve.moment.size() >= size && curve.momentError.size() >= size &&
         curve.momentTotal.size() >= size;
}

// The negated field where the line through (x0, y0) and (x1, y1) reaches zero moment;
// needs y0 != y1. For (-10, 1) and (-30, -1) it is 20.
float CrossingValue(float x0, float y0, float x1, float y1) {
  const double x0d = x0, y0d = y0, x1d = x1, y1d = y1;
  return Store((x1d * y0d - x0d * y1d) / (y1d - y0d));
}

// One segment of the coercivity scan, from point `from` to point `to`: the two shifted
// crossings (each kept from before when its shifted segment is horizontal), the
// uncertainty from them, and the crossing of the centre line (kept when horizontal).
void EvaluateSegment(const RemanenceCurve& curve, const std::vector<float>& moment, int from,
                     int to, AnalysisState& state, RemanenceCoercivity& result) {
  const auto f = static_cast<std::size_t>(from);
  const auto t = static_cast<std::size_t>(to);
  const std::vector<float>& h = curve.field;
  const std::vector<float>& dh = curve.fieldError;
  const std::vector<float>& dm = curve.momentError;

  // Line A: both points shifted right and down.
  const float ax0 = Store(double{h[f]} + dh[f]);
  const float ay0 = Store(double{moment[f]} - dm[f]);
  const float ax1 = Store(double{h[t]} + dh[t]);
  const float ay1 = Store(double{moment[t]} - dm[t]);
  if (ay0 != ay1) state.remanenceCrossingA = CrossingValue(ax0, ay0, ax1, ay1);

  // Line B: both points shifted left and up.
  const float bx0 = Store(double{h[f]} - dh[f]);
  const float by0 = Store(double{moment[f]} + dm[f]);
  const float bx1 = Store(double{h[t]} - dh[t]);
  const float by1 = Store(double{moment[t]} + dm[t]);
  if (by0 != by1) state.remanenceCrossingB = CrossingValue(bx0, by0, bx1, by1);

  result.hcrError = Store(
      std::fabs(double{state.remanenceCrossingA} - double{state.remanenceCrossingB}) / 2.0);
  if (moment[f] != moment[t]) result.hcr = CrossingValue(h[f], moment[f], h[t], moment[t]);
}


}  // namespace

void PrepareRemanenceCurve(RemanenceCurve& curve) { CompleteByPointSymmetry(curve); }

RemanenceCoercivity FindRemanenceCoercivity(const RemanenceCurve& curve,
                                            const std::vector<float>& moment,
                                            AnalysisState& state) {
  assert(IsPrepared(curve));
  assert(moment.size() >= static_cast<std::size_t>(curve.mirrorStart));
  const int n = curve.mirrorStart - 1;
  RemanenceCoercivity result;

  // A single point has no branch to read: its only segment starts at the zero point and
  // crosses at zero field, and the extrapolation would need a point before the zero point.
  // Hcr is not found and A and B keep their values, so the next computation is unaffected.
  if (n < 2) return result;

  // Every segment from a non-negative to a non-positive moment; the last one decides.
  for (int i = curve.turnIndex; i <= n; ++i) {
    const auto cur = static_cast<std::size_t>(i);
    if (moment[cur - 1] >= 0 && moment[cur] <= 0) {
      EvaluateSegment(curve, moment, i - 1, i, state, result);
    }
  }
  // No sign change, or one exactly at zero field: the line through the third-to-last and
  // the last point of the branch (for N = 2 the zero point and point 2) is extended.
  if (result.hcr == 0) EvaluateSegment(curve, moment, n - 2, n, state, result);
  return result;
}

SaturatedFraction SeparateSaturatedFraction(RemanenceCurve& curve,
                                            const std::optional<GivenRemanenceLine>& given) {
  assert(IsPrepared(curve));
  const int c = curve.count;
  const int n = curve.mirrorStart - 1;
  const int t = curve.turnIndex;
  std::vector<float>& h = curve.field;
  std::vector<float>& m = curve.moment;

  SaturatedFraction result;
  result.localSlope.assign(static_cast<std::size_t>(c) + 2, 0.0f);
  result.localIntercept.assign(static_cast<std::size_t>(c) + 2, 0.0f);

  for (int i = 1; i <= c + 1; ++i) {
    curve.momentTotal[static_cast<std::size_t>(i)] = m[static_cast<std::size_t>(i)];
  }

  auto store = [&result](int i, const LocalTangent& tangent) {
    result.localSlope[static_cast<std::size_t>(i)] = tangent.slope;
    result.localIntercept[static_cast<std::size_t>(i)] = tangent.intercept;
  };

  // The tangent at point 3 of the acquisition branch is kept in the columns for
  // inspection (it needs points 1 .. 5 before the turn). It takes no part in the choice of
  // k: the straight part is always the point of least intercept on the searched stretch,
  // whether or not an acquisition point would have a lower one.
  if (t >= 6) {
    const LocalTangent start = ComputeLocalTangent(curve, 3);
    if (start.found) store(3, start);
  }

  // The searched stretch T+2 .. N-1 keeps two descending points on the low side; at N-1
  // the last chord reaches the first mirrored point N+1. Of equal least intercepts the
  // first wins. A point whose chords all have equal fields is left out. An empty stretch
  // (N < T+3) or one without a usable point gives no saturated fraction for this sample.
  bool found = false;
  float leastIntercept = 0;
  int k = 0;
  for (int i = t + 2; i <= n - 1; ++i) {
    const LocalTangent tangent = ComputeLocalTangent(curve, i);
    if (!tangent.found) continue;
    store(i, tangent);
    if (!found || tangent.intercept < leastIntercept) {
      found = true;
      leastIntercept = tangent.intercept;
      k = i;
    }
  }
  if (found) {
    result.leastFound = true;
    result.leastIndex = k;
    result.leastSlope = result.localSlope[static_cast<std::size_t>(k)];
    // The local slope's uncertainty comes from the chord between k's neighbours, as the
    // loop's high-field slope gets its own.
    result.leastSlopeError = SpreadChordSlopeError(curve, k - 1, k + 1);
  }
  // A given line (the fitted one) takes the place of the point found, or of none found.
  if (given) {
    assert(given->satIndex >= 1 && given->satIndex <= c + 1);
    k = given->satIndex;
  } else if (!found) {
    return result;
  }

  const auto ku = static_cast<std::size_t>(k);
  const auto top = static_cast<std::size_t>(t - 1);
  const auto first = static_cast<std::size_t>(t);
  const float s = given ? given->satSlope : result.localSlope[ku];
  const double sd = s;
  // Half the gap at the turn between the slope-s line through the top of the acquisition
  // branch and the first descending moment.
  const float offset =
      Store(((double{m[top]} - sd * double{h[top]}) - double{m[first]}) / 2.0);

  // The descending branch and its first mirror (the negated top) are raised by the
  // offset, the rising branches lowered by it. Each mirrored point is corrected by the
  // same operations on negated operands, so it stays the exact negative of its original.
  for (int i = 1; i <= c + 1; ++i) {
    const auto iu = static_cast<std::size_t>(i);
    const double unsaturatedRemoved = double{m[iu]} - sd * double{h[iu]};
    const bool descending = i >= t && i <= n + 1;
    m[iu] = Store(descending ? unsaturatedRemoved + offset : unsaturatedRemoved - offset);
  }

  result.found = true;
  result.satIndex = k;
  result.satSlope = s;
  result.satOffset = offset;
  if (given) {
    // The far end of the corrected curve lies on the line: its intercept, corrected.
    result.mrsSat = Store(std::fabs(double{given->intercept} + offset));
    result.mrsSatError = given->mrsSatError != 0 ? given->mrsSatError : 0.001f;
    return result;
  }
  result.mrsSat = std::fabs(m[ku]);
  // A zero uncertainty still gives the Mrs line a decimal count (3).
  result.mrsSatError = curve.momentError[ku] != 0 ? curve.momentError[ku] : 0.001f;
  return result;
}

RemanenceResults AnalyseRemanence(RemanenceCurve& curve, AnalysisState& state,
                                  const std::optional<GivenRemanenceLine>& given) {
  RemanenceResults results;
  // Without remanence points (count 1: only the mirrored zero point) nothing is computed
  // and the state keeps what the last sample with a curve left; every result reads as
  // not found, so no later ratio or save can use another sample's numbers.
  if (curve.count <= 1) return results;
  assert(IsPrepared(curve));
  results.present = true;
  results.fieldMax = curve.fieldMax;

  const RemanenceCoercivity whole = FindRemanenceCoercivity(curve, curve.moment, state);
  results.hcrTotal.value = whole.hcr;
  results.hcrTotal.error = whole.hcrError;
  if (whole.hcr != 0) {
    // An uncertainty of 0 (all point uncertainties 0) gives 4 decimals and "±0".
    results.hcrTotal.shown = true;
    results.hcrTotal.decimals = DecimalsForUncertainty(whole.hcrError);
    state.hcrDecimals = results.hcrTotal.decimals;
  }

  const SaturatedFraction fraction = SeparateSaturatedFraction(curve, given);
  results.highFieldCheck.localFound = fraction.leastFound;
  results.highFieldCheck.localSlope = fraction.leastSlope;
  results.highFieldCheck.localSlopeError = fraction.leastSlopeError;
  if (!fraction.found) return results;
  results.saturatedFound = true;
  results.satIndex = fraction.satIndex;
  results.satSlope = fraction.satSlope;
  results.satOffset = fraction.satOffset;
  results.mrsSat.value = fraction.mrsSat;
  results.mrsSat.error = fraction.mrsSatError;

  RemanenceCoercivity saturated = FindRemanenceCoercivity(curve, curve.moment, state);
  // A crossing beyond the largest field measured is the chord's extrapolation, not a
  // value of the curve: not found.
  if (std::fabs(saturated.hcr) > curve.fieldMax) {
    results.hcrSatBeyond = saturated.hcr;
    saturated.hcr = 0;
  }
  results.hcrSat.value = saturated.hcr;
  results.hcrSat.error = saturated.hcrError;
  // The Mrs line goes only with the saturated fraction's Hcr line; without it both
  // decimal counts keep their earlier values.
  if (saturated.hcr != 0) {
    results.mrsSat.shown = results.hcrSat.shown = true;
    results.mrsSat.decimals = DecimalsForUncertainty(fraction.mrsSatError);
    results.hcrSat.decimals = DecimalsForUncertainty(saturated.hcrError);
    state.mrsDecimals = results.mrsSat.decimals;
    state.hcrDecimals = results.hcrSat.decimals;
  }
  return results;
}

}  // namespace hystrem

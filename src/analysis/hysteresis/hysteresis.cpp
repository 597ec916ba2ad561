// Hysteresis analysis of one sample's loop.
//
// The loaded loop is the first rise (points 1 .. t-1, t = turnIndex, t-1 the positive tip)
// and the descending branch as measured (t .. N). PrepareHysteresisLoop completes it by
// point symmetry: N+1 = mirrorStart is the negative tip, N+2 .. count the ascending branch,
// count+1 a closing copy of the positive tip. The descending branch the analysis reads is
// t-1 .. mirrorStart.
//
// AnalyseHysteresis then runs, in the order the page shows the results:
//   1. ZeroCrossingScan: Mrs and the zero-field slope where the descending branch crosses
//      zero field, Hc where it crosses zero moment, each with an uncertainty from the
//      crossing chord's points shifted by their own error bars;
//   2. central slopes and the point of least slope (where Ms is read later);
//   3. local slopes and intercepts (means of three chords) and the high-field line at the
//      descending point of least intercept;
//   4. the saturated-fraction correction: the high-field line is subtracted from every
//      point and the falling and rising stretches are shifted apart by loopOffset;
//   5. K0, Ksat and Ksat/K0, normalised by the sample mass;
//   6. Ms, Hc (zero-moment scan of the corrected loop) and the ratios Mrs/Ms, Hcr/Hc of
//      the saturated fraction.
// A line given by the caller (a fitted line) takes the place of step 3's point, and its own
// offset and Ms those of steps 4 and 6; steps 2 and 3 still run, for the local values that
// the results report beside the fit.
//
// Numbers are stored as floats and formed in double: every named value (chord slope,
// intercept, shifted crossing, ratio extreme) is rounded to a float when it is stored,
// before it is used again. Values the scan carries from one run to the next (shifted
// crossings of a chord that turns horizontal or vertical once shifted, the Hcr/Hc
// decimal count) live in AnalysisState.

#include "analysis/hysteresis/hysteresis.h"

#include <cassert>
#include <cmath>

#include "analysis/curves/curve_math.h"
#include "analysis/hysteresis/dense_errors.h"
#include "text/number_text.h"

namespace hystrem {

namespace {

// Half the spread of two stored extremes, as every uncertainty here is formed.
float HalfSpread(float a, float b) {
  return Store(std::fabs(static_cast<double>(a) - static_cast<double>(b)) / 2.0);
}

// A point's coordinates, unshifted or shifted by its error bars.
struct Point {
  double field;
  double moment;
};

Point Unshifted(const HysteresisLoop& loop, int i) {
  return {loop.field[At(i)], loop.moment[At(i)]};
}
Point UpLeft(const HysteresisLoop& loop, int i) {
  return {static_cast<double>(loop.field[At(i)]) - loop.fieldError[At(i)],
          static_cast<double>(loop.moment[At(i)]) + loop.momentError[At(i)]};
}
Point DownRight(const HysteresisLoop& loop, int i) {
  return {static_cast<double>(loop.field[At(i)]) + loop.fieldError[At(i)],
          static_cast<double>(loop.moment[At(i)]) - loop.momentError[At(i)]};
}

// The three chord formulas, for a chord from p0 (the earlier point) to p1. Each returns
// false, and leaves `out` alone, when its denominator is 0: the quantity it would set
// keeps its current value.
template <typename Out>  // a float or a carried one
bool ZeroFieldIntercept(Point p0, Point p1, Out& out) {
  const double dx = p1.field - p0.field;
  if (dx == 0) return false;
  out = Store((p1.field * p0.moment - p0.field * p1.moment) / dx);
  return true;
}
template <typename Out>
bool ZeroMomentCrossing(Point p0, Point p1, Out& out) {
  const double dy = p1.moment - p0.moment;
  if (dy == 0) return false;
  out = Store((p1.field * p0.moment - p0.field * p1.moment) / dy);
  return true;
}
template <typename Out>
bool ChordSlope(Point p0, Point p1, Out& out) {
  const double dx = p1.field - p0.field;
  if (dx == 0) return false;
  out = Store((p1.moment - p0.moment) / dx);
  return true;
}

// Repeated field values leave some slopes of a run undefined. Such a point takes the value
// of the nearest defined point before it in the run, or, at the start of the run, of the
// nearest one after it; a run without any defined point gets 0. A neighbour's tangent is
// the best stand-in on a smooth branch and, unlike a fixed 0, cannot invent a least
// intercept or a least slope that the loop does not have.
void FillUndefined(std::vector<float>& column, const std::vector<bool>& defined, int first,
                   int last) {
  if (first > last) return;
  int firstDefined = -1;
  for (int i = first; i <= last; ++i) {
    if (defined[At(i)]) {
      firstDefined = i;
      break;
    }
  }
  float carry = firstDefined < 0 ? 0.0f : column[At(firstDefined)];
  for (int i = first; i <= last; ++i) {
    if (defined[At(i)]) {
      carry = column[At(i)];
    } else {
      column[At(i)] = carry;
    }
  }
}

// Extremes a = (num + numError) / (den - denError) and b = (num - numError) / (den +
// denError), each times `factor`; the ratio's uncertainty is half their spread. Returns
// false when a denominator is 0 or the result is not finite: the ratio's line is then
// left out. This pairing widens the ratio only when num and den have one sign; for a
// negative numerator the two uncertainties cancel. `bySize` forms the extremes from the
// sizes |num| and |den|, which widens it whatever the signs (the same for positive ones).
bool RatioError(double factor, float num, float numError, float den, float denError,
                float& error, bool bySize = false) {
  if (bySize) {
    num = std::fabs(num);
    den = std::fabs(den);
  }
  const double denLow = static_cast<double>(den) - denError;
  const double denHigh = static_cast<double>(den) + denError;
  if (den == 0 || denLow == 0 || denHigh == 0) return false;
  const float a = Store(factor * (static_cast<double>(num) + numError) / denLow);
  const float b = Store(factor * (static_cast<double>(num) - numError) / denHigh);
  const float spread = HalfSpread(a, b);
  if (!std::isfinite(spread)) return false;
  error = spread;
  return true;
}

// An Hcr/Hc line has no decimal count of its own for a zero uncertainty: it uses the count
// last computed for an Hcr/Hc ratio, of this or an earlier sample.
int HcrHcDecimals(float error, AnalysisState& state) {
  if (error != 0) state.hcrHcDecimals = DecimalsForUncertainty(error);
  return state.hcrHcDecimals;
}

// The remanence analysis' saturated-fraction values, or "not found" when the sample has no
// remanence curve or its saturated fraction was not separated: values an earlier sample
// left are never used.
struct RemanenceFraction {
  float mrsSat = 0, mrsSatError = 0, hcrSat = 0, hcrSatError = 0;
};
RemanenceFraction FractionOf(const RemanenceResults& remanence) {
  if (!remanence.present || !remanence.saturatedFound) return {};
  return {remanence.mrsSat.value, remanence.mrsSat.error, remanence.hcrSat.value,
          remanence.hcrSat.error};
}

}  // namespace

void PrepareHysteresisLoop(HysteresisLoop& loop) { CompleteByPointSymmetry(loop); }

ZeroCrossings ZeroCrossingScan(const HysteresisLoop& loop, AnalysisState& state,
                               ScanHalves halves) {
  ZeroCrossings out;
  for (int i = loop.turnIndex; i <= loop.mirrorStart; ++i) {
    const Point p0 = Unshifted(loop, i - 1);
    const Point p1 = Unshifted(loop, i);
    const Point up0 = UpLeft(loop, i - 1), up1 = UpLeft(loop, i);
    const Point down0 = DownRight(loop, i - 1), down1 = DownRight(loop, i);

    // Both crossing tests include equality, so a point exactly at zero field (or moment)
    // qualifies with the pair ending on it and the pair starting from it; the later pair,
    // like any later crossing, overwrites the earlier one.
    if (halves == ScanHalves::Both && p1.field <= 0 && p0.field >= 0) {
      ZeroFieldIntercept(up0, up1, state.mUp);
      ZeroFieldIntercept(down0, down1, state.mDown);
      out.mrsTotalError = HalfSpread(state.mUp, state.mDown);
      ZeroFieldIntercept(p0, p1, out.mrsTotal);
      ChordSlope(up0, down1, state.slopeA);
      ChordSlope(down0, up1, state.slopeB);
      out.zeroFieldSlopeError = HalfSpread(state.slopeA, state.slopeB);
      ChordSlope(p0, p1, out.zeroFieldSlope);
    }
    if (p1.moment <= 0 && p0.moment >= 0) {
      ZeroMomentCrossing(down0, down1, state.hRight);
      ZeroMomentCrossing(up0, up1, state.hLeft);
      out.hcError = HalfSpread(state.hRight, state.hLeft);
      ZeroMomentCrossing(p0, p1, out.hc);
    }
  }
  return out;
}

WholeSampleLoopResults ComputeWholeSampleLoopResults(const ZeroCrossings& crossings,
                                                     const RemanenceResults& remanence,
                                                     AnalysisState& state) {
  WholeSampleLoopResults out;
  out.mrsTotal.value = crossings.mrsTotal;
  out.mrsTotal.error = crossings.mrsTotalError;
  out.mrsTotal.decimals = DecimalsForUncertainty(out.mrsTotal.error);
  out.mrsTotal.shown = true;

  out.hcTotal.value = crossings.hc;
  out.hcTotal.error = crossings.hcError;
  out.hcTotal.shown = out.hcTotal.value != 0;
  if (!out.hcTotal.shown) return out;
  out.hcTotal.decimals = DecimalsForUncertainty(out.hcTotal.error);
  state.hcDecimals = out.hcTotal.decimals;

  // Without a remanence curve there is no Hcr for this sample: it is taken as not found,
  // never as what an earlier sample left.
  const float hcr = remanence.present ? remanence.hcrTotal.value : 0.0f;
  const float hcrError = remanence.present ? remanence.hcrTotal.error : 0.0f;
  // The ratio and its decimal count are formed whenever Hc was found, so that a later
  // Hcr/Hc line with a zero uncertainty uses this count even if this line is not written.
  // When Hc equals its uncertainty in size the ratio has no uncertainty: no line, no count.
  if (!RatioError(1.0, hcr, hcrError, out.hcTotal.value, out.hcTotal.error,
                  out.hcrHcTotal.error)) {
    return out;
  }
  out.hcrHcTotal.value = Store(static_cast<double>(hcr) / out.hcTotal.value);
  out.hcrHcTotal.decimals = HcrHcDecimals(out.hcrHcTotal.error, state);
  out.hcrHcTotal.shown = hcr != 0;
  return out;
}

CentralSlopes ComputeCentralSlopes(const HysteresisLoop& loop) {
  const int n = loop.count;
  const int t = loop.turnIndex;
  const int mirrorStart = loop.mirrorStart;
  const int mirrorOffset = mirrorStart - t + 1;
  assert(n >= 2 && t >= 1 && mirrorStart > t && mirrorStart < n);

  CentralSlopes out;
  std::vector<float>& slope = out.centralSlope;
  slope.assign(At(n + 2), 0.0f);
  std::vector<bool> defined(At(n + 2), false);
  const auto central = [&](int i) {
    defined[At(i)] = ChordSlope(Unshifted(loop, i - 1), Unshifted(loop, i + 1), slope[At(i)]);
  };
  const auto mean = [&](int a, int b) {
    return Store((static_cast<double>(slope[At(a)]) + slope[At(b)]) / 2.0);
  };

  for (int i = 2; i <= t - 2; ++i) central(i);
  FillUndefined(slope, defined, 2, t - 2);
  // Point 1 has no left neighbour and takes point 2's slope. With t <= 2 point 1 is given
  // its own slope below, and with t = 3 point 2 is the positive tip, whose slope is only
  // formed below: point 1 then takes the tip's slope (see the end).
  if (t >= 4) slope[1] = slope[2];

  for (int i = t; i <= mirrorStart - 1; ++i) central(i);
  FillUndefined(slope, defined, t, mirrorStart - 1);
  // A mirror image has the slope of the point it mirrors.
  for (int i = t; i <= mirrorStart - 1; ++i) slope[At(i + mirrorOffset)] = slope[At(i)];

  // The tips join the two branches: the positive tip the end of the ascending branch to
  // the start of the descending one, the negative tip the descending to the ascending.
  slope[At(t - 1)] = mean(t, n);
  slope[At(mirrorStart)] = mean(mirrorStart - 1, mirrorStart + 1);
  slope[At(n + 1)] = slope[At(t - 1)];
  if (t == 3) slope[1] = slope[2];
  return out;
}

LeastSlopePoint FindLeastSlopePoint(const HysteresisLoop& loop, const CentralSlopes& slopes) {
  LeastSlopePoint out;
  out.msIndex = 1;
  out.centralSlope = slopes.centralSlope[1];
  for (int i = 2; i <= loop.count + 1; ++i) {
    if (slopes.centralSlope[At(i)] < out.centralSlope) {
      out.msIndex = i;
      out.centralSlope = slopes.centralSlope[At(i)];
    }
  }
  return out;
}

LocalSlopes ComputeLocalSlopes(const HysteresisLoop& loop) {
  const int n = loop.count;
  const int t = loop.turnIndex;
  const int mirrorStart = loop.mirrorStart;
  assert(n >= 2 && t >= 1 && mirrorStart > t && mirrorStart < n);

  LocalSlopes out;
  std::vector<float>& slope = out.localSlope;
  std::vector<float>& intercept = out.localIntercept;
  slope.assign(At(n + 2), 0.0f);
  intercept.assign(At(n + 2), 0.0f);
  std::vector<bool> defined(At(n + 2), false);

  // The tangent of three chords; a point whose chords all share their fields has none.
  const auto local = [&](int i) {
    const LocalTangent tangent = ComputeLocalTangent(loop, i);
    if (!tangent.found) return;
    slope[At(i)] = tangent.slope;
    intercept[At(i)] = tangent.intercept;
    defined[At(i)] = true;
  };
  const auto copy = [&](int to, int from) {
    slope[At(to)] = slope[At(from)];
    intercept[At(to)] = intercept[At(from)];
  };
  const auto fill = [&](int first, int last) {
    FillUndefined(slope, defined, first, last);
    FillUndefined(intercept, defined, first, last);
  };

  // First rise; its two end points on each side take the nearest computed values. A first
  // rise of fewer than five points (t < 6) has no point with local values and keeps 0:
  // nothing of another curve or sample shows through.
  for (int i = 3; i <= t - 3; ++i) local(i);
  fill(3, t - 3);
  if (t > 2) {
    copy(1, 3);
    copy(2, 3);
    copy(t - 2, t - 3);
    copy(t - 1, t - 3);
  }

  // Descending branch; the mirrored ascending branch gets no local values.
  for (int i = t + 2; i <= mirrorStart - 2; ++i) local(i);
  fill(t + 2, mirrorStart - 2);
  copy(t + 1, t + 2);
  copy(t, t + 2);
  copy(mirrorStart - 1, mirrorStart - 2);
  copy(mirrorStart, mirrorStart - 2);
  return out;
}

HighFieldLine FindHighFieldLine(const HysteresisLoop& loop, const LocalSlopes& slopes,
                                AnalysisState& state) {
  HighFieldLine out;
  const int first = loop.turnIndex + 2;
  const int last = loop.mirrorStart - 2;
  // The least intercept of the stretch with local values, the first of equal ones. The
  // search starts at the stretch's first point rather than at a value of the first rise:
  // on a loop that is not yet straight anywhere nothing could beat such a start, and an
  // index left from another sample would be used. A loop too short for a stretch has no
  // high-field line.
  if (first > last) return out;
  out.found = true;
  out.highFieldIndex = first;
  out.leastIntercept = slopes.localIntercept[At(first)];
  for (int i = first + 1; i <= last; ++i) {
    if (slopes.localIntercept[At(i)] < out.leastIntercept) {
      out.highFieldIndex = i;
      out.leastIntercept = slopes.localIntercept[At(i)];
    }
  }
  out.highFieldSlope = slopes.localSlope[At(out.highFieldIndex)];

  // The uncertainty spreads the chord between the point's two neighbours. slopeA and
  // slopeB are the same carried pair as the zero-field chord's: a vertical shifted chord
  // keeps the value either computation last gave it.
  const int j = out.highFieldIndex + 1;
  const int k = out.highFieldIndex - 1;
  ChordSlope(UpLeft(loop, k), DownRight(loop, j), state.slopeA);
  ChordSlope(DownRight(loop, k), UpLeft(loop, j), state.slopeB);
  out.highFieldSlopeError = HalfSpread(state.slopeA, state.slopeB);
  return out;
}

LoopCorrection SeparateLoopSaturatedFraction(HysteresisLoop& loop, const HighFieldLine& line) {
  const int t = loop.turnIndex;
  const double s = line.highFieldSlope;
  // Minus the mean of the two high-field intercepts: that of the slope-s line through the
  // first point after the positive tip, and the least local intercept.
  return SeparateLoopSaturatedFraction(
      loop, line,
      Store(-((loop.moment[At(t)] - s * loop.field[At(t)]) +
              static_cast<double>(line.leastIntercept)) /
            2.0));
}

LoopCorrection SeparateLoopSaturatedFraction(HysteresisLoop& loop, const HighFieldLine& line,
                                             float loopOffset) {
  const int t = loop.turnIndex;
  const double s = line.highFieldSlope;
  LoopCorrection out;
  out.loopOffset = loopOffset;

  // The falling stretch t .. mirrorStart (down to and including the negative tip) takes
  // +loopOffset; the rising stretches (first rise with the positive tip, ascending branch,
  // closing point) take -loopOffset. Mirror pairs therefore stay exact negatives.
  for (int i = 1; i <= loop.count + 1; ++i) {
    const auto at = At(i);
    loop.momentTotal[at] = loop.moment[at];
    const bool falling = i >= t && i <= loop.mirrorStart;
    const double shift = falling ? out.loopOffset : -static_cast<double>(out.loopOffset);
    loop.moment[at] = Store(loop.moment[at] - s * loop.field[at] + shift);
  }
  return out;
}

SusceptibilityResults ComputeSusceptibility(const ZeroCrossings& crossings,
                                            const HighFieldLine& line, float mass,
                                            AnalysisState& state, bool ratioBySize) {
  SusceptibilityResults out;
  // Without a zero-field crossing there is no K0. A mass of 0 (or one that is not a
  // number) cannot normalise anything: the whole block is left out, as for a missing
  // crossing, rather than showing an infinite susceptibility.
  if (crossings.zeroFieldSlope == 0 || mass == 0 || !std::isfinite(mass)) return out;
  const auto normalised = [mass](float slope) { return Store(100.0 * slope / mass); };
  out.k0.shown = true;
  out.k0.error = normalised(crossings.zeroFieldSlopeError);
  out.k0.value = normalised(crossings.zeroFieldSlope);
  out.k0.decimals = DecimalsForUncertainty(out.k0.error);
  state.k0Decimals = out.k0.decimals;

  // Ksat needs the high-field line; without it Ksat is not found for this sample.
  if (!line.found) return out;
  const float hf = normalised(line.highFieldSlope);
  const float hfError = normalised(line.highFieldSlopeError);
  out.kSat.shown = true;
  out.kSat.error = hfError;
  out.kSat.value = Store(static_cast<double>(out.k0.value) - hf);
  out.kSat.decimals = DecimalsForUncertainty(out.kSat.error);
  state.kSatDecimals = out.kSat.decimals;

  // Ksat/K0 = 100 - 100 hf / K0; its uncertainty spreads hf / K0 over both uncertainties.
  // A zero K0 or K0 equal to its uncertainty in size leaves the line out. The local
  // method keeps the signed pairing of the program's own analysis, on which a diamagnetic
  // slope's Ksat/K0 comes out far too precise; a fitted line pairs by size.
  if (!RatioError(100.0, hf, hfError, out.k0.value, out.k0.error, out.kSatRatio.error,
                  ratioBySize)) {
    return out;
  }
  out.kSatRatio.value = Store(100.0 - 100.0 * hf / out.k0.value);
  out.kSatRatio.decimals = DecimalsForUncertainty(out.kSatRatio.error);
  out.kSatRatio.shown = std::isfinite(out.kSatRatio.value);
  return out;
}

SaturatedFractionResults ComputeSaturatedFractionResults(
    const HysteresisLoop& loop, int msIndex, const RemanenceResults& remanence,
    AnalysisState& state, const std::optional<GivenMs>& givenMs,
    std::optional<double> propagatedCorrelation) {
  SaturatedFractionResults out;
  out.msSat.error = givenMs ? givenMs->msSatError : loop.momentError[At(msIndex)];
  out.msSat.value = givenMs ? givenMs->msSat : std::fabs(loop.moment[At(msIndex)]);
  out.msSat.decimals = DecimalsForUncertainty(out.msSat.error);
  out.msSat.shown = true;
  state.msDecimals = out.msSat.decimals;

  // Hc starts at 0 with 0.1 and is shown even when no crossing is found.
  ZeroCrossings crossings = ZeroCrossingScan(loop, state, ScanHalves::ZeroMomentOnly);
  if (propagatedCorrelation) PropagateCrossingErrors(loop, *propagatedCorrelation, false, crossings);
  // A crossing beyond the largest field measured is no value of the loop: not found.
  if (std::fabs(crossings.hc) > loop.fieldMax) {
    out.hcSatBeyond = crossings.hc;
    crossings.hc = 0;
    crossings.hcError = 0.1f;
  }
  out.hcSat.value = crossings.hc;
  out.hcSat.error = crossings.hcError;
  out.hcSat.decimals = DecimalsForUncertainty(out.hcSat.error);
  out.hcSat.shown = true;
  state.hcDecimals = out.hcSat.decimals;

  // A ratio whose uncertainty has a zero denominator (Ms or Hc equal to its uncertainty in
  // size) is left out.
  const RemanenceFraction fraction = FractionOf(remanence);
  if (fraction.mrsSat != 0 && out.msSat.value != 0 &&
      RatioError(1.0, fraction.mrsSat, fraction.mrsSatError, out.msSat.value, out.msSat.error,
                 out.mrsMsSat.error)) {
    out.mrsMsSat.value = Store(static_cast<double>(fraction.mrsSat) / out.msSat.value);
    out.mrsMsSat.decimals = DecimalsForUncertainty(out.mrsMsSat.error);
    out.mrsMsSat.shown = true;
  }
  if (fraction.hcrSat != 0 && out.hcSat.value != 0 &&
      RatioError(1.0, fraction.hcrSat, fraction.hcrSatError, out.hcSat.value, out.hcSat.error,
                 out.hcrHcSat.error)) {
    out.hcrHcSat.value = Store(static_cast<double>(fraction.hcrSat) / out.hcSat.value);
    out.hcrHcSat.decimals = HcrHcDecimals(out.hcrHcSat.error, state);
    out.hcrHcSat.shown = true;
  }
  return out;
}

HysteresisResults AnalyseHysteresis(HysteresisLoop& loop, float mass,
                                    const RemanenceResults& remanence, AnalysisState& state,
                                    const std::optional<GivenHighFieldLine>& given,
                                    bool propagatedErrors) {
  HysteresisResults out;
  if (loop.count <= 1) return out;
  assert(loop.mirrorStart > loop.turnIndex);
  out.present = true;

  ZeroCrossings crossings = ZeroCrossingScan(loop, state);
  std::optional<double> correlation;
  if (propagatedErrors) {
    correlation = NeighbourCorrelation(loop);
    PropagateCrossingErrors(loop, *correlation, true, crossings);
  }
  const WholeSampleLoopResults whole = ComputeWholeSampleLoopResults(crossings, remanence, state);
  static_cast<WholeSampleLoopResults&>(out) = whole;
  out.zeroFieldSlope = crossings.zeroFieldSlope;
  out.zeroFieldSlopeError = crossings.zeroFieldSlopeError;

  const CentralSlopes central = ComputeCentralSlopes(loop);
  LeastSlopePoint least = FindLeastSlopePoint(loop, central);

  const LocalSlopes local = ComputeLocalSlopes(loop);
  HighFieldLine line = FindHighFieldLine(loop, local, state);
  out.highFieldCheck.localFound = line.found;
  out.highFieldCheck.localSlope = line.highFieldSlope;
  out.highFieldCheck.localSlopeError = line.highFieldSlopeError;
  if (given) {
    assert(given->line.found && given->msIndex >= 1 && given->msIndex <= loop.count + 1);
    line = given->line;
    least.msIndex = given->msIndex;
  }
  out.msIndex = least.msIndex;
  out.highFieldFound = line.found;
  out.highFieldIndex = line.highFieldIndex;
  out.highFieldSlope = line.highFieldSlope;
  out.highFieldSlopeError = line.highFieldSlopeError;
  out.leastIntercept = line.leastIntercept;

  if (line.found) {
    out.loopOffset = given && given->loopOffset
                         ? SeparateLoopSaturatedFraction(loop, line, *given->loopOffset).loopOffset
                         : SeparateLoopSaturatedFraction(loop, line).loopOffset;
  } else {
    // No correction: the loop stays the whole sample's, which the page and the export
    // still read from momentTotal.
    for (int i = 1; i <= loop.count + 1; ++i) loop.momentTotal[At(i)] = loop.moment[At(i)];
  }

  const SusceptibilityResults susceptibility =
      ComputeSusceptibility(crossings, line, mass, state, given.has_value());
  static_cast<SusceptibilityResults&>(out) = susceptibility;

  if (!line.found) return out;
  const SaturatedFractionResults saturated =
      ComputeSaturatedFractionResults(loop, least.msIndex, remanence, state,
                                      given ? given->ms : std::nullopt, correlation);
  static_cast<SaturatedFractionResults&>(out) = saturated;
  return out;
}

HysteresisResults AnalyseHysteresis(HysteresisLoop& loop, float mass,
                                    const RemanenceResults& remanence, AnalysisState& state) {
  return AnalyseHysteresis(loop, mass, remanence, state, std::nullopt);
}

}  // namespace hystrem

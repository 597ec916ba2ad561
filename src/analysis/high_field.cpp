// Least-squares lines through the high-field ends of a descending branch, the check of the
// local high-field slope against them, and the texts that report the check.
//
// The fit is ordinary least squares, unweighted: a curve's points carry one moment
// uncertainty each, nearly always the same along the curve, and the spread of the points
// about the line is the honest measure of how well its slope is known. Sums are formed in
// double in two passes (means first), then the slope, its standard error and the
// intercepts are rounded to floats once.

#include "analysis/high_field.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <vector>

#include "display/number_text.h"

namespace hystrem {

namespace {

float Store(double x) { return static_cast<float>(x); }

std::size_t At(int index) { return static_cast<std::size_t>(index); }

constexpr int kFewPoints = 5;  // an end with fewer points in the fit range is reported

// The points of one end of the fit range, by index.
using End = std::vector<int>;

// Indices first .. last whose field lies at or beyond `threshold` on the given side.
End Gather(const Curve& curve, int first, int last, double threshold, bool positive) {
  End end;
  for (int i = first; i <= last; ++i) {
    const double h = curve.field[At(i)];
    if (positive ? h >= threshold : h <= -threshold) end.push_back(i);
  }
  return end;
}

// The threshold F x fieldMax, or a negative number when no fit range exists: F outside
// 0 < F < 1, or a curve whose fields are all zero.
double Threshold(const Curve& curve, float fitFraction) {
  if (!(fitFraction > 0.0f && fitFraction < 1.0f)) return -1;
  const double threshold = static_cast<double>(fitFraction) * curve.fieldMax;
  return threshold > 0 && std::isfinite(threshold) ? threshold : -1;
}

// Slope uncertainty of the chord through two points, spread by their error bars: the later
// point shifted right and down and the earlier left and up, then the other way round.
float ChordSlopeError(const Curve& curve, int earlier, int later) {
  const auto i = At(earlier);
  const auto j = At(later);
  const std::vector<float>& h = curve.field;
  const std::vector<float>& dh = curve.fieldError;
  const std::vector<float>& m = curve.moment;
  const std::vector<float>& dm = curve.momentError;
  const double runA = (double{h[j]} + dh[j]) - (double{h[i]} - dh[i]);
  const double runB = (double{h[j]} - dh[j]) - (double{h[i]} + dh[i]);
  if (runA == 0 || runB == 0) return std::numeric_limits<float>::infinity();
  const float slopeA = Store(((double{m[j]} - dm[j]) - (double{m[i]} + dm[i])) / runA);
  const float slopeB = Store(((double{m[j]} + dm[j]) - (double{m[i]} - dm[i])) / runB);
  return Store(std::fabs(double{slopeA} - double{slopeB}) / 2.0);
}

// One common slope and an intercept per end. Every end must hold 2 points or more and the
// fields must spread within at least one end; otherwise nothing is found.
struct CommonSlopeFit {
  bool found = false;
  float slope = 0;
  float slopeError = 0;
  std::vector<float> intercepts;
};

CommonSlopeFit FitCommonSlope(const Curve& curve, const std::vector<End>& ends) {
  CommonSlopeFit fit;
  std::vector<double> meanField, meanMoment;
  double sxx = 0, sxy = 0;
  int n = 0;
  for (const End& end : ends) {
    if (end.size() < 2) return fit;
    double sumField = 0, sumMoment = 0;
    for (const int i : end) {
      sumField += curve.field[At(i)];
      sumMoment += curve.moment[At(i)];
    }
    const auto count = static_cast<double>(end.size());
    meanField.push_back(sumField / count);
    meanMoment.push_back(sumMoment / count);
    for (const int i : end) {
      const double dx = curve.field[At(i)] - meanField.back();
      sxx += dx * dx;
      sxy += dx * (curve.moment[At(i)] - meanMoment.back());
    }
    n += static_cast<int>(end.size());
  }
  if (!(sxx > 0) || !std::isfinite(sxx) || !std::isfinite(sxy)) return fit;
  const double slope = sxy / sxx;

  double residualSquares = 0;
  for (std::size_t e = 0; e < ends.size(); ++e) {
    const double intercept = meanMoment[e] - slope * meanField[e];
    fit.intercepts.push_back(Store(intercept));
    for (const int i : ends[e]) {
      const double r = curve.moment[At(i)] - intercept - slope * curve.field[At(i)];
      residualSquares += r * r;
    }
  }
  // One slope and one intercept per end are taken from the data.
  const int freedom = n - static_cast<int>(ends.size()) - 1;
  fit.slope = Store(slope);
  if (freedom > 0) {
    fit.slopeError = Store(std::sqrt(residualSquares / freedom / sxx));
  } else {
    // A single end of two points: the line is their chord.
    fit.slopeError = ChordSlopeError(curve, ends[0][0], ends[0][1]);
  }
  fit.found = std::isfinite(fit.slope) && !std::isnan(fit.slopeError);
  for (const float b : fit.intercepts) fit.found = fit.found && std::isfinite(b);
  return fit;
}

std::string Number(float x) { return NumberText(x); }

// The disagreement factor as the page shows it: one decimal below 10 ("x1.0", not "x1"),
// none below 100, then "x99+".
std::string FactorText(float factor) {
  if (!(factor < 99.5f)) return "x99+";
  char text[8];
  std::snprintf(text, sizeof text, factor < 9.95f ? "x%.1f" : "x%.0f",
                static_cast<double>(factor));
  return text;
}

// The slope's doubt is a disagreement of the two slopes, not a lack of points or of a fit.
bool OnlyUnstable(const HighFieldCheck& check) {
  return check.fitFound && !check.fewPoints && !check.fitFallback;
}

// One curve's warning phrase for the page, after the prefix "Aviso: " or "Aviso rem.: ".
std::string PagePhrase(const HighFieldCheck& check, bool loop) {
  if (check.fitFallback) return "sem ajuste: inclin. local";
  if (check.fewPoints) {
    return "poucos pontos no ajuste (" + std::to_string(check.fitPoints) + ")";
  }
  if (!check.fitFound) return "inclin. alta sem ajuste";
  const std::string factor = "(" + FactorText(check.disagreement) + ")";
  return (loop ? "inclinacao alta instavel " : "incl. alta instavel ") + factor;
}

// One curve's detail for the table.
std::string DetailOf(const HighFieldCheck& check, const char* curve) {
  std::string text;
  const auto add = [&text](const std::string& part) {
    text += (text.empty() ? "" : "; ") + part;
  };
  const std::string name = curve;
  if (!check.fitFound) {
    const std::string why = check.fitPoints < 2
                                ? std::to_string(check.fitPoints) + " points at one end"
                                : "no field spread";
    add(name + " high-field fit not available (" + why + "): local slope " +
        (check.fitFallback ? "used" : "unchecked"));
    return text;
  }
  if (check.unstable) {
    add(name + " high-field slope unstable: local " + Number(check.localSlope) + " +- " +
        Number(check.localSlopeError) + " vs fit " + Number(check.fitSlope) + " +- " +
        Number(check.fitSlopeError) + " uAm2/mT differ by " +
        Number(RoundToDecimals(check.disagreement, 1)) + " combined uncertainties");
  }
  if (check.fewPoints) {
    add(name + " high-field fit has only " + std::to_string(check.fitPoints) +
        " points at one end");
  }
  return text;
}

}  // namespace

HighFieldFit FitLoopHighField(const HysteresisLoop& loop, float fitFraction) {
  HighFieldFit out;
  out.endIndex = loop.mirrorStart - 1;
  const double threshold = Threshold(loop, fitFraction);
  if (threshold < 0 || loop.count <= 1) return out;
  // The positive tip t-1 is measured; with t = 1 it would be the zero point, which is not.
  const int first = loop.turnIndex > 1 ? loop.turnIndex - 1 : 1;
  const std::vector<End> ends{Gather(loop, first, out.endIndex, threshold, true),
                              Gather(loop, first, out.endIndex, threshold, false)};
  out.pointsPositive = static_cast<int>(ends[0].size());
  out.pointsNegative = static_cast<int>(ends[1].size());
  out.fewestPoints = std::min(out.pointsPositive, out.pointsNegative);
  const CommonSlopeFit fit = FitCommonSlope(loop, ends);
  if (!fit.found) return out;
  out.found = true;
  out.slope = fit.slope;
  out.slopeError = fit.slopeError;
  out.interceptPositive = fit.intercepts[0];
  out.interceptNegative = fit.intercepts[1];
  return out;
}

HighFieldFit FitRemanenceHighField(const RemanenceCurve& curve, float fitFraction) {
  HighFieldFit out;
  out.endIndex = curve.mirrorStart - 1;
  const double threshold = Threshold(curve, fitFraction);
  if (threshold < 0 || curve.count <= 1) return out;
  const std::vector<End> ends{
      Gather(curve, curve.turnIndex, out.endIndex, threshold, false)};
  out.pointsNegative = static_cast<int>(ends[0].size());
  out.fewestPoints = out.pointsNegative;
  const CommonSlopeFit fit = FitCommonSlope(curve, ends);
  if (!fit.found) return out;
  out.found = true;
  out.slope = fit.slope;
  out.slopeError = fit.slopeError;
  out.interceptNegative = fit.intercepts[0];
  return out;
}

void CompleteHighFieldCheck(HighFieldCheck& check, const HighFieldFit& fit, bool fitChosen,
                            bool separated) {
  check.fitFound = fit.found;
  check.fitSlope = fit.slope;
  check.fitSlopeError = fit.slopeError;
  check.fitPoints = fit.fewestPoints;
  check.fitChosen = fitChosen;
  check.fitUsed = fitChosen && fit.found;
  check.fitFallback = fitChosen && !fit.found;
  check.disagreement = 0;
  if (check.localFound && fit.found) {
    const double difference =
        std::fabs(static_cast<double>(check.localSlope) - static_cast<double>(fit.slope));
    const double combined = std::hypot(static_cast<double>(check.localSlopeError),
                                       static_cast<double>(fit.slopeError));
    // An infinite uncertainty bounds nothing: the slopes cannot disagree. Two exact slopes
    // (both uncertainties 0) that differ disagree without bound.
    if (difference > 0 && std::isfinite(combined)) {
      check.disagreement = combined > 0 ? Store(difference / combined)
                                        : std::numeric_limits<float>::infinity();
    }
  }
  check.unstable = check.disagreement > 1.0f;
  check.fewPoints = check.fitPoints < kFewPoints;
  check.warning = separated && (check.unstable || check.fewPoints || !check.fitFound);
}

std::string HighFieldWarningText(const SampleAnalysis& analysis) {
  const bool loop = analysis.hysteresis.present && analysis.hysteresis.highFieldCheck.warning;
  const bool remanence =
      analysis.remanence.present && analysis.remanence.highFieldCheck.warning;
  if (loop && remanence) {
    // No room for two phrases: the kind of doubt, and both curves named.
    const bool unstableLoop = OnlyUnstable(analysis.hysteresis.highFieldCheck);
    const bool unstableRemanence = OnlyUnstable(analysis.remanence.highFieldCheck);
    if (unstableLoop && unstableRemanence) return "Aviso: incl. alta instavel (hist.+rem.)";
    if (!unstableLoop && !unstableRemanence) return "Aviso: poucos pontos (hist.+rem.)";
    return "Aviso: incl. alta duvidosa (hist.+rem.)";
  }
  if (loop) return "Aviso: " + PagePhrase(analysis.hysteresis.highFieldCheck, true);
  if (remanence) return "Aviso rem.: " + PagePhrase(analysis.remanence.highFieldCheck, false);
  return "";
}

std::string HighFieldWarningDetail(const SampleAnalysis& analysis) {
  std::string text;
  if (analysis.hysteresis.present && analysis.hysteresis.highFieldCheck.warning) {
    text = DetailOf(analysis.hysteresis.highFieldCheck, "loop");
  }
  if (analysis.remanence.present && analysis.remanence.highFieldCheck.warning) {
    text += (text.empty() ? "" : "; ") + DetailOf(analysis.remanence.highFieldCheck, "remanence");
  }
  return text;
}

std::string HighFieldMethodText(const SampleAnalysis& analysis) {
  const bool loopFallback =
      analysis.hysteresis.present && analysis.hysteresis.highFieldCheck.fitFallback;
  const bool remanenceFallback =
      analysis.remanence.present && analysis.remanence.highFieldCheck.fitFallback;
  if (!analysis.hysteresis.highFieldCheck.fitChosen &&
      !analysis.remanence.highFieldCheck.fitChosen) {
    return "local";
  }
  if (loopFallback && remanenceFallback) return "fit (loop and remanence local)";
  if (loopFallback) return "fit (loop local)";
  if (remanenceFallback) return "fit (remanence local)";
  return "fit";
}

}  // namespace hystrem

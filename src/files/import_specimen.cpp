// The ordering of imported curves into measurement-file blocks.
//
// Instruments measure a loop in sweeps (an optional initial curve from zero field, then
// +max to -max and back) and a remanence curve as an optional IRM acquisition followed by
// a DCD or backfield curve after one saturating field. The analysis reads a loop as the
// first rise up to the positive tip followed by the descending branch, and a remanence
// curve as rising fields up to the largest followed by falling, reverse fields; the field
// must rise strictly and then fall strictly, because a repeated field makes a chord of
// zero length. This file picks the branches from the measured sweeps, keeps in each
// branch the longest run of points that keeps its order (both found by curve_branches.h),
// gives the points their uncertainties, writes the block, and reports every point it
// leaves out.

#include "files/import_specimen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "text/number_text.h"
#include "files/curve_branches.h"
#include "files/import_text.h"
#include "files/loop_processing.h"
#include "files/written_text.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "text/cp437.h"

namespace hystrem {

namespace {

// A moment above 1 Am2 is beyond what a magnetometer measures on a specimen.
constexpr double kImplausibleMomentUam2 = 1e6;

std::string FormatNumber(double x, int significant = 5) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*g", significant, x);
  return buffer;
}

// A value read on both branches as the processing summary gives it, with its two readings.
std::string TwoBranchText(const char* label, const TwoBranchValue& value, const char* unit) {
  return std::string(" ") + label + " " + FormatNumber(value.mean, 4) + " +/- " +
         FormatNumber(value.error, 2) + " " + unit + " (descending " +
         FormatNumber(value.descending, 4) + ", ascending " + FormatNumber(value.ascending, 4) +
         "),";
}

std::string LineRange(long first, long last) {
  if (first == last) return "line " + std::to_string(first);
  return "lines " + std::to_string(first) + " to " + std::to_string(last);
}

// A branch of a curve being built: the candidate points in measuring order, and the ones
// kept.
struct Branch {
  std::vector<std::size_t> candidates;  // indices into the curve's points
  std::vector<std::size_t> kept;
};

// Keeps the longest strictly rising (direction +1) or falling (-1) run of the candidates
// whose field lies strictly inside the bounds.
void KeepMonotonicRun(Branch& branch, const std::vector<ImportPoint>& points, int direction,
                      double lowerMt, double upperMt) {
  std::vector<std::size_t> inside;
  std::vector<double> fields;
  for (const std::size_t i : branch.candidates) {
    const double f = points[i].fieldMt;
    if (f > lowerMt && f < upperMt) {
      inside.push_back(i);
      fields.push_back(direction > 0 ? f : -f);
    }
  }
  for (const std::size_t k : LongestRisingRun(fields)) branch.kept.push_back(inside[k]);
}

// Reports the candidates a branch did not keep, one warning per point: those outside the
// branch's field bounds (`outside` says why) and those that break its order.
void ReportDropped(const Branch& branch, const ImportCurve& curve, const std::string& what,
                   const std::string& order, double upperMt, const std::string& outside,
                   const std::set<std::size_t>& usedElsewhere,
                   std::vector<ImportWarning>& warnings) {
  std::size_t next = 0;
  for (std::size_t c = 0; c < branch.candidates.size(); ++c) {
    const std::size_t i = branch.candidates[c];
    if (next < branch.kept.size() && branch.kept[next] == i) {
      ++next;
      continue;
    }
    if (usedElsewhere.count(i)) continue;
    const ImportPoint& p = curve.points[i];
    std::string why = "its field does not " + order + " with the points around it";
    if (p.fieldMt >= upperMt) {
      why = outside;
    } else {
      for (const std::size_t k : branch.kept) {
        if (curve.points[k].fieldMt == p.fieldMt) {
          why = "it repeats the field of line " + std::to_string(curve.points[k].line);
          break;
        }
      }
    }
    warnings.push_back({curve.file, p.line,
                        what + " point left out (" + FormatNumber(p.fieldMt) + " mT, " +
                            FormatNumber(p.momentUam2) + " uAm2): " + why});
  }
}

// --- Uncertainties ----------------------------------------------------------------------

// A point chosen for a REM or HIS line: where it came from (for its own uncertainties,
// when its file gives them) and its values as written.
struct Chosen {
  const ImportPoint* source = nullptr;
  double fieldMt = 0;
  double momentUam2 = 0;
};

// The uncertainties estimated for the points of one curve; empty where the default rule
// stands in.
struct CurveEstimate {
  std::optional<float> fieldErrorMt;
  std::optional<float> momentErrorUam2;
};

// Numbers of seven significant digits cannot show a scatter below this share of the
// largest value: a curve that shows none has no noise to measure (its fields are set
// values on exact steps, or its moments were computed).
constexpr double kResolution = 2e-6;

// A number the measurement file must hold, checked in the single precision it is written
// in: a double within range can still round to infinity there, and "Inf" would be a
// measurement file that no reading accepts.
void CheckWritable(float value, const std::string& file, long line, const char* what) {
  if (std::isfinite(value)) return;
  throw HystremError(file, line,
                     std::string(what) +
                         " is beyond single precision (about 3.4E38) and cannot be written: "
                         "nothing was written (check the unit of the file's numbers)");
}

// A point's own moment uncertainty from its file, when it is one: a standard deviation of
// 0 (one reading, or a percentage of a zero moment) says nothing of the point's error, and
// the estimate stands in for it.
bool HasOwnUncertainty(const ImportPoint& p) {
  return p.momentErrorUam2 && *p.momentErrorUam2 > 0;
}

// `fileOf` names the input file of a chosen point, for the message of a value that
// cannot be written.
template <typename FileOf>
std::vector<MeasurementPoint> WithUncertainties(const std::vector<Chosen>& chosen,
                                                const UncertaintyOverride& override,
                                                const CurveEstimate& estimate, FileOf fileOf) {
  double momentMax = 0;
  for (const auto& c : chosen) momentMax = std::max(momentMax, std::fabs(c.momentUam2));
  std::vector<MeasurementPoint> out;
  for (const auto& c : chosen) {
    MeasurementPoint p;
    p.fieldMt = static_cast<float>(c.fieldMt);
    p.momentUam2 = static_cast<float>(c.momentUam2);
    if (override.fieldErrorMt) {
      p.fieldErrorMt = *override.fieldErrorMt;
    } else if (c.source && c.source->fieldErrorMt) {
      p.fieldErrorMt = static_cast<float>(*c.source->fieldErrorMt);
    } else if (estimate.fieldErrorMt) {
      p.fieldErrorMt = *estimate.fieldErrorMt;
    } else {
      p.fieldErrorMt = DefaultFieldErrorMt(c.fieldMt);
    }
    if (override.momentErrorUam2) {
      p.momentErrorUam2 = *override.momentErrorUam2;
    } else if (c.source && HasOwnUncertainty(*c.source)) {
      p.momentErrorUam2 = static_cast<float>(*c.source->momentErrorUam2);
    } else if (estimate.momentErrorUam2) {
      p.momentErrorUam2 = *estimate.momentErrorUam2;
    } else {
      p.momentErrorUam2 = DefaultMomentErrorUam2(momentMax);
    }
    const long line = c.source != nullptr ? c.source->line : 0;
    const std::string file = fileOf(c.source);
    CheckWritable(p.fieldMt, file, line, "a field");
    CheckWritable(p.fieldErrorMt, file, line, "a field uncertainty");
    CheckWritable(p.momentUam2, file, line, "a moment");
    CheckWritable(p.momentErrorUam2, file, line, "a moment uncertainty");
    out.push_back(p);
  }
  return out;
}

std::vector<LoopPoint> LoopPointsOf(const std::vector<ImportPoint>& points, std::size_t begin,
                                    std::size_t end) {
  std::vector<LoopPoint> out;
  for (std::size_t i = begin; i <= end && i < points.size(); ++i) {
    out.push_back({points[i].fieldMt, points[i].momentUam2});
  }
  return out;
}

// Estimates a curve's uncertainties from its branches and adds the summary's line on
// them. `turned` is the noise model of the loop's two branches about each other, when
// there is one.
//
// The moments' scatter is split into a moment noise and a field jitter (the scatter that
// grows with the branch's slope, as where each moment belongs to a field uncertain by
// that much): each point gets the moment noise as its moment uncertainty and the jitter
// as its field uncertainty, never less than the scatter of the field readings themselves.
// Fields written as their set values (no scatter at all) are known to the resolution of
// their numbers.
CurveEstimate EstimateUncertainties(const std::vector<std::vector<LoopPoint>>& branches,
                                    const ImportCurve& curve,
                                    const std::optional<NoiseModel>& turned,
                                    const UncertaintyOverride& override, const char* what,
                                    ImportedSample& sample) {
  double momentMax = 0, fieldMax = 0;
  for (const auto& b : branches) {
    for (const auto& p : b) {
      momentMax = std::max(momentMax, std::fabs(p.momentUam2));
      fieldMax = std::max(fieldMax, std::fabs(p.fieldMt));
    }
  }
  const BranchNoise noise = EstimateBranchNoise(branches);
  CurveEstimate estimate;
  std::string line = std::string(what) + ": moment uncertainty ";
  std::vector<double> given;
  for (const auto& p : curve.points) {
    if (HasOwnUncertainty(p)) given.push_back(*p.momentErrorUam2);
  }
  std::string scatter;
  double momentNoise = 0;
  // The model the points' uncertainties come from: the two branches about each other where
  // there are two (white noise shows alike in both; on a coarse curve the smooth curve's
  // misfit holds its shape too, and slow noise shows only between the branches), else the
  // moments about a smooth curve.
  const NoiseModel* model = nullptr;
  if (turned && turned->found) {
    model = &*turned;
    scatter = "scatter of the two branches about each other";
    if (noise.moment.found) {
      scatter += "; about a smooth curve " + FormatNumber(noise.moment.sigma, 3);
    }
  } else if (noise.model.found) {
    model = &noise.model;
    scatter = "scatter about a smooth curve";
  }
  const bool jitter = model != nullptr && model->jitterFound;
  if (model != nullptr) {
    momentNoise = model->momentSigma;
    if (jitter) scatter += ", less its share that grows with the slope";
  }
  if (momentNoise > kResolution * momentMax) {
    estimate.momentErrorUam2 = static_cast<float>(momentNoise);
  }
  if (override.momentErrorUam2) {
    line += FormatNumber(*override.momentErrorUam2) + " uAm2 as given";
  } else if (!given.empty()) {
    std::nth_element(given.begin(), given.begin() + static_cast<std::ptrdiff_t>(given.size() / 2),
                     given.end());
    const double median = given[given.size() / 2];
    line += "the file's per point (median " + FormatNumber(median, 3) + " uAm2)";
    if (momentNoise > 10 * median) {
      sample.warnings.push_back(
          {curve.file, 0,
           std::string(what) + " of \"" + Cp437ToUtf8(sample.name) +
               "\": the file's moment uncertainties (median " +
               FormatNumber(median, 3) + " uAm2) are " + FormatNumber(momentNoise / median, 2) +
               " times smaller than the " + scatter + " (" + FormatNumber(momentNoise, 3) +
               " uAm2): check their unit, or give --moment-error"});
    }
  } else if (estimate.momentErrorUam2) {
    line += FormatNumber(momentNoise, 3) + " uAm2 estimated (" + scatter + ")";
  } else {
    line += FormatNumber(DefaultMomentErrorUam2(momentMax), 3) + " uAm2 by the default rule (" +
            (model != nullptr ? "no scatter above the resolution of the numbers"
                              : "too few points for an estimate") +
            ")";
  }
  line += "; field uncertainty ";
  const bool readingsScatter = noise.field.found && noise.field.sigma > kResolution * fieldMax;
  const double reading = readingsScatter ? noise.field.sigma : 0;
  std::string fieldSource;
  if (jitter && model->fieldSigma > reading) {
    estimate.fieldErrorMt = static_cast<float>(model->fieldSigma);
    fieldSource = "field jitter, from the moments' scatter growing with the slope (+/- " +
                  FormatNumber(model->fieldSigmaError, 2) + " mT); the readings scatter by " +
                  (readingsScatter ? FormatNumber(reading, 3) + " mT"
                                   : std::string("nothing (exact steps)"));
  } else if (readingsScatter) {
    estimate.fieldErrorMt = static_cast<float>(reading);
    fieldSource = "scatter of the field readings about their steps";
    if (jitter) fieldSource += "; the jitter from the moments " + FormatNumber(model->fieldSigma, 3);
  } else if (noise.field.found) {
    estimate.fieldErrorMt =
        static_cast<float>(WrittenFieldResolution(fieldMax) / std::sqrt(12.0));
    fieldSource = "the fields lie on exact steps: their resolution " +
                  FormatNumber(WrittenFieldResolution(fieldMax), 3) + " mT / sqrt(12)";
  }
  if (override.fieldErrorMt) {
    line += FormatNumber(*override.fieldErrorMt) + " mT as given";
  } else if (estimate.fieldErrorMt) {
    line += FormatNumber(*estimate.fieldErrorMt, 3) + " mT estimated (" + fieldSource + ")";
  } else {
    line += "0.2 % of the field, at least 0.1 mT, by the default rule (too few points for an "
            "estimate)";
  }
  sample.processing.push_back(line);
  return estimate;
}

// --- The loop ---------------------------------------------------------------------------

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The warnings of a loop's quality: Q below this is a low signal-to-noise ratio; a field
// centre within this many of its standard deviations of zero is not significant; this many
// identical moments in a row at |field| >= kTipShare x fieldMax are clipped readings.
constexpr double kLeastQuality = 2;
constexpr double kSignificantCentre = 2;
constexpr std::size_t kLeastClipped = 3;
constexpr double kTipShare = 0.9;

// The importer's own high-field line, for Ms in the closure error and the Hc of the loop
// less its straight part: |H| >= 0.7 fieldMax, as the fitted high-field method's default.
constexpr double kEndLineFraction = 0.7;

// The figures of a measured loop, and what is done to it before it is written: the linear
// drift removed when asked (it is measured by the closure at +Hmax, which the drift
// accumulated between the descending branch's start and the ascending branch's end), then
// the centre (B0, M0) removed from every point unless --no-center. Fills the sample's
// quality figures and summary lines and returns the estimate of the points' uncertainties.
CurveEstimate ProcessLoop(std::vector<ImportPoint>& points, const std::vector<Sweep>& sweeps,
                          std::size_t descending, std::size_t ascending,
                          const ImportCurve& loop, const UncertaintyOverride& override,
                          const LoopProcessing& processing, ImportedSample& sample) {
  double fieldMax = 0;
  for (const auto& p : points) fieldMax = std::max(fieldMax, std::fabs(p.fieldMt));
  const Sweep& down = sweeps[descending];
  ImportQuality quality;
  std::vector<std::string> corrections;

  std::optional<Closure> closure;
  // A drift removed: the closure it was measured by rests on a few points at the top, and
  // its error moves every point by its prorated share (the centre's moment by their mean).
  bool driftRemoved = false;
  double driftMeanShare = 0;
  if (ascending != kNone) {
    const Sweep& up = sweeps[ascending];
    closure = ClosureAtPositiveTip(LoopPointsOf(points, down.begin, down.end),
                                   LoopPointsOf(points, up.begin, up.end), fieldMax);
    if (processing.linearDrift && closure->found && up.end > down.begin) {
      // Prorated over the time between the two, where every point has one, else over the
      // measuring order.
      const bool timed = std::all_of(points.begin(), points.end(),
                                     [](const ImportPoint& p) { return p.timeS.has_value(); });
      const auto when = [&](std::size_t i) {
        return timed ? *points[i].timeS : static_cast<double>(i);
      };
      const double span = when(up.end) - when(down.begin);
      if (span > 0) {
        // The closure is read over the top 5 % of the field, a little before the ends, so
        // it falls short of the whole drift by a few per cent: what is left is measured
        // again and removed too.
        double drift = closure->momentUam2;
        for (int pass = 0; pass < 3; ++pass) {
          for (std::size_t i = 0; i < points.size(); ++i) {
            points[i].momentUam2 -= drift * (when(i) - when(down.begin)) / span;
          }
          drift = ClosureAtPositiveTip(LoopPointsOf(points, down.begin, down.end),
                                       LoopPointsOf(points, up.begin, up.end), fieldMax)
                      .momentUam2;
        }
        corrections.push_back("deriva linear");
        driftRemoved = true;
        double shares = 0;
        int counted = 0;
        for (const Sweep* sweep : {&down, &up}) {
          for (std::size_t i = sweep->begin; i <= sweep->end && i < points.size(); ++i) {
            shares += (when(i) - when(down.begin)) / span;
            ++counted;
          }
        }
        driftMeanShare = counted > 0 ? shares / counted : 0;
      }
    }
  } else if (processing.linearDrift) {
    sample.warnings.push_back({loop.file, 0,
                               "the loop has no measured ascending branch: no closure error "
                               "and no drift removed"});
  }

  // Clipped readings: the same moment read again and again at a tip, where the moment
  // still changes with the field (the magnetometer's range was exceeded).
  for (const Sweep& sweep : sweeps) {
    std::size_t run = 1, longest = 1;
    double clippedField = 0;
    for (std::size_t i = sweep.begin + 1; i <= sweep.end && i < points.size(); ++i) {
      const bool atTip = std::fabs(points[i].fieldMt) >= kTipShare * fieldMax &&
                         std::fabs(points[i - 1].fieldMt) >= kTipShare * fieldMax;
      run = atTip && points[i].momentUam2 == points[i - 1].momentUam2 ? run + 1 : 1;
      if (run > longest) {
        longest = run;
        clippedField = points[i].fieldMt;
      }
    }
    if (longest >= kLeastClipped) {
      sample.warnings.push_back({loop.file, points[sweep.begin].line,
                                 "loop of \"" + Cp437ToUtf8(sample.name) + "\": " +
                                     std::to_string(longest) + " clipped readings (one moment) at " +
                                     FormatNumber(clippedField, 4) + " mT"});
    }
  }

  std::vector<std::vector<LoopPoint>> branches;
  for (const Sweep& sweep : sweeps) branches.push_back(LoopPointsOf(points, sweep.begin, sweep.end));
  const BranchNoise noise = EstimateBranchNoise(branches);
  double momentMax = 0;
  for (const auto& p : points) momentMax = std::max(momentMax, std::fabs(p.momentUam2));
  std::optional<NoiseModel> turned;
  std::string centreLine;
  if (ascending != kNone) {
    const Sweep& up = sweeps[ascending];
    const std::vector<LoopPoint> desc = LoopPointsOf(points, down.begin, down.end);
    const std::vector<LoopPoint> asc = LoopPointsOf(points, up.begin, up.end);
    LoopCentre centre =
        FindLoopCentre(desc, asc, noise.moment.found ? noise.moment.sigma : 0,
                       noise.field.found ? noise.field.sigma : 0, 0.05 * fieldMax);
    if (centre.found) {
      turned = FitNoiseModel(TwoBranchResiduals(desc, asc, centre.fieldMt, centre.momentUam2));
      if (driftRemoved && closure->points > 0) {
        // The closure is the mean of its ascending points less the descending branch
        // there: twice the variance of one branch's mean over those points, with the
        // branches' scatter about each other (slow noise included) for a point's.
        const double sigma = centre.residualScatterUam2 > 0 ? centre.residualScatterUam2
                             : noise.moment.found          ? noise.moment.sigma
                                                           : 0;
        const double driftError = sigma * std::sqrt(2.0 / closure->points);
        centre.momentErrorUam2 = std::hypot(centre.momentErrorUam2, driftMeanShare * driftError);
      }
      // Offsets below the resolution of the numbers are none: removing them would only
      // move a point measured at zero field off it.
      const auto resolved = [](double& x, double resolution) {
        if (std::fabs(x) < resolution) x = 0;
      };
      resolved(centre.fieldMt, kResolution * fieldMax);
      resolved(centre.fieldErrorMt, kResolution * fieldMax);
      resolved(centre.momentUam2, kResolution * momentMax);
      resolved(centre.momentErrorUam2, kResolution * momentMax);
      // A residual below the numbers' resolution is no measured noise, and Q is unbounded.
      if (centre.residualRmsUam2 > kResolution * momentMax) {
        quality.quality = static_cast<float>(centre.quality);
        quality.noiseUam2 = static_cast<float>(centre.residualRmsUam2);
      } else {
        quality.noiseUam2 = 0;
      }
      quality.momentOffsetUam2 = static_cast<float>(centre.momentUam2);
      quality.momentOffsetErrorUam2 = static_cast<float>(centre.momentErrorUam2);
      if (centre.fieldFound) {
        quality.fieldOffsetMt = static_cast<float>(centre.fieldMt);
        quality.fieldOffsetErrorMt = static_cast<float>(centre.fieldErrorMt);
      }
      const std::string quoted = "\"" + Cp437ToUtf8(sample.name) + "\"";
      if (quality.quality && *quality.quality < kLeastQuality) {
        sample.warnings.push_back({loop.file, 0,
                                   "loop of " + quoted + ": low signal-to-noise (Q " +
                                       FormatNumber(*quality.quality, 2) + ")"});
      }
      if (centre.fieldFound && centre.fieldErrorMt > 0 &&
          std::fabs(centre.fieldMt) <= kSignificantCentre * centre.fieldErrorMt) {
        sample.warnings.push_back(
            {loop.file, 0,
             "loop of " + quoted + ": centre not significant (B0 " +
                 FormatNumber(centre.fieldMt, 3) + " +/- " + FormatNumber(centre.fieldErrorMt, 2) +
                 " mT)" + (processing.center ? ", removed all the same" : "")});
      }
      std::string line = "loop centre: B0 " +
                         (centre.fieldFound ? FormatNumber(centre.fieldMt, 4) + " +/- " +
                                                  FormatNumber(centre.fieldErrorMt, 2) + " mT"
                                            : std::string("not determined")) +
                         ", M0 " + FormatNumber(centre.momentUam2, 4) + " +/- " +
                         FormatNumber(centre.momentErrorUam2, 2) + " uAm2";
      if (processing.center) {
        for (ImportPoint& p : points) {
          p.fieldMt -= centre.fieldMt;  // 0 when not determined
          p.momentUam2 -= centre.momentUam2;
        }
        corrections.push_back("centrado");
        line += ": removed";
      } else {
        corrections.push_back("sem centragem");
        line += ": kept (--no-center)";
      }
      centreLine = line;
    } else {
      centreLine = "loop centre: not known (the ascending branch overlaps the descending one "
                   "at too few points): written as measured";
    }
  } else {
    centreLine = "loop centre: not known (no measured ascending branch): written as measured";
  }

  const CurveEstimate estimate =
      EstimateUncertainties(branches, loop, turned, override, "loop", sample);
  if (!centreLine.empty()) sample.processing.push_back(centreLine);

  if (ascending != kNone) {
    const Sweep& up = sweeps[ascending];
    const std::vector<LoopPoint> desc = LoopPointsOf(points, down.begin, down.end);
    const std::vector<LoopPoint> asc = LoopPointsOf(points, up.begin, up.end);
    // The figures of what is written, with the uncertainties given or estimated for the
    // points (a file's own per-point ones aside).
    const double momentSigmaUam2 = override.momentErrorUam2 ? *override.momentErrorUam2
                                   : estimate.momentErrorUam2 ? *estimate.momentErrorUam2
                                                              : DefaultMomentErrorUam2(momentMax);
    const double fieldSigmaMt = override.fieldErrorMt ? *override.fieldErrorMt
                                : estimate.fieldErrorMt ? *estimate.fieldErrorMt
                                                        : DefaultFieldErrorMt(0);
    const EndLine ends = FitLoopEnds(desc, asc, fieldMax, kEndLineFraction);
    const TwoBranchValue mrs = TwoBranchRemanence(desc, asc, momentSigmaUam2, fieldSigmaMt);
    const TwoBranchValue hc = TwoBranchCoercivity(desc, asc, momentSigmaUam2, fieldSigmaMt, 0);
    std::string line = "two branches:";
    if (mrs.found) {
      quality.mrsTwoBranch = static_cast<float>(mrs.mean);
      quality.mrsTwoBranchError = static_cast<float>(mrs.error);
      line += TwoBranchText("Mrs", mrs, "uAm2");
    }
    if (hc.found) {
      quality.hcTwoBranch = static_cast<float>(hc.mean);
      quality.hcTwoBranchError = static_cast<float>(hc.error);
      line += TwoBranchText("Hc", hc, "mT");
    }
    if (ends.found) {
      const TwoBranchValue hcSat =
          TwoBranchCoercivity(desc, asc, momentSigmaUam2, fieldSigmaMt, ends.slope);
      if (hcSat.found) {
        quality.hcSatTwoBranch = static_cast<float>(hcSat.mean);
        quality.hcSatTwoBranchError = static_cast<float>(hcSat.error);
        line += " Hc of the loop less its high-field line (" + FormatNumber(ends.slope, 4) +
                " uAm2/mT) " + FormatNumber(hcSat.mean, 4) + " +/- " +
                FormatNumber(hcSat.error, 2) + " mT,";
      }
    }
    if (line.back() == ',') {
      line.pop_back();
      sample.processing.push_back(line);
    }
    if (closure && closure->found) {
      // In % of Ms: the high-field line's, else the moment at the tip.
      const double ms = ends.found && ends.ms > 0 ? ends.ms : std::fabs(desc.front().momentUam2);
      if (ms > 0) {
        const double percent = 100 * closure->momentUam2 / ms;
        quality.closurePercent = static_cast<float>(percent);
        sample.processing.push_back(
            "closure error at +Hmax: " + FormatNumber(closure->momentUam2, 3) + " uAm2, " +
            FormatNumber(percent, 3) + " % of Ms" +
            (processing.linearDrift ? " (removed as a linear drift)" : "") +
            (quality.quality ? "; Q " + FormatNumber(*quality.quality, 3) + ", noise RMS " +
                                   FormatNumber(*quality.noiseUam2, 3) + " uAm2"
                             : std::string(quality.noiseUam2 ? "; no noise measurable" : "")));
        if (std::fabs(percent) > kClosureWarningPercent && !processing.linearDrift) {
          sample.warnings.push_back(
              {loop.file, 0,
               "the loop of \"" + Cp437ToUtf8(sample.name) + "\" does not close at +Hmax by " +
                   FormatNumber(percent, 3) +
                   " % of Ms: the moment drifted while it was measured (--drift linear "
                   "removes a linear drift), or the loop is still open just below +Hmax "
                   "(a phase not saturated there, which no drift removal may bend)"});
        }
      }
    }
  }
  for (const auto& word : corrections) {
    quality.corrections += (quality.corrections.empty() ? "" : " ") + word;
  }
  // A loop with neither a centre nor a closure (no ascending branch) has no figures.
  if (quality.momentOffsetUam2 || quality.closurePercent) sample.quality = quality;
  return estimate;
}

void ArrangeLoop(const ImportedSpecimen& specimen, const UncertaintyOverride& override,
                 const LoopProcessing& processing, ImportedSample& sample) {
  const ImportCurve& loop = specimen.loop;
  std::vector<ImportPoint> points = loop.points;  // processed below
  if (points.empty()) return;
  const std::vector<Sweep> sweeps = SweepsOf(points);

  double fieldMax = 0;
  for (const auto& p : points) fieldMax = std::max(fieldMax, p.fieldMt);

  // The descending branch: the first sweep that falls from a positive to a negative field.
  std::size_t descending = kNone;
  for (std::size_t k = 0; k < sweeps.size() && descending == kNone; ++k) {
    const Sweep& s = sweeps[k];
    if (s.direction < 0 && points[s.begin].fieldMt > 0 && points[s.end].fieldMt < 0) {
      descending = k;
    }
  }
  if (descending == kNone) {
    sample.warnings.push_back({loop.file, points.front().line,
                               "the loop has no branch falling from positive to negative "
                               "fields: no HIS lines written"});
    return;
  }

  // The first rise: the initial curve (a rising sweep before the descending branch that
  // starts near zero field), else the ascending branch from zero field up.
  std::size_t initial = kNone;
  for (std::size_t k = 0; k < descending; ++k) {
    const Sweep& s = sweeps[k];
    if (s.direction > 0 && std::fabs(points[s.begin].fieldMt) <= 0.1 * fieldMax &&
        points[s.end].fieldMt > 0) {
      initial = k;
    }
  }
  // The measured ascending branch: the one after the descending branch, else the one
  // before it, else any. It is the first rise when there is no initial curve.
  const auto isAscending = [&](std::size_t k) {
    const Sweep& s = sweeps[k];
    return s.direction > 0 && points[s.begin].fieldMt < 0 && points[s.end].fieldMt > 0;
  };
  std::size_t measuredAscending = kNone;
  if (descending + 1 < sweeps.size() && isAscending(descending + 1)) {
    measuredAscending = descending + 1;
  } else if (descending > 0 && isAscending(descending - 1)) {
    measuredAscending = descending - 1;
  } else {
    for (std::size_t k = 0; k < sweeps.size() && measuredAscending == kNone; ++k) {
      if (isAscending(k)) measuredAscending = k;
    }
  }
  const std::size_t ascending = initial == kNone ? measuredAscending : kNone;
  const CurveEstimate estimate = ProcessLoop(points, sweeps, descending, measuredAscending, loop,
                                             override, processing, sample);

  const std::size_t tip = sweeps[descending].begin;
  const double tipField = points[tip].fieldMt;
  Branch rise, fall;
  if (initial != kNone) {
    for (std::size_t i = sweeps[initial].begin; i <= sweeps[initial].end; ++i) {
      if (i != tip) rise.candidates.push_back(i);
    }
  } else if (ascending != kNone) {
    bool started = false;
    for (std::size_t i = sweeps[ascending].begin; i <= sweeps[ascending].end; ++i) {
      started = started || points[i].fieldMt >= 0;
      if (started && i != tip) rise.candidates.push_back(i);
    }
  } else {
    sample.warnings.push_back({loop.file, points[tip].line,
                               "the loop has neither an initial curve nor an ascending "
                               "branch: the HIS lines start at the positive tip"});
  }
  KeepMonotonicRun(rise, points, 1, -HUGE_VAL, tipField);
  for (std::size_t i = tip + 1; i <= sweeps[descending].end; ++i) fall.candidates.push_back(i);
  KeepMonotonicRun(fall, points, -1, -HUGE_VAL, tipField);

  std::set<std::size_t> used(rise.kept.begin(), rise.kept.end());
  used.insert(tip);
  used.insert(fall.kept.begin(), fall.kept.end());
  const std::string aboveTip =
      "its field is not below the positive tip's (" + FormatNumber(tipField) + " mT)";
  ReportDropped(rise, loop, "first-rise", "rise", tipField, aboveTip, used, sample.warnings);
  ReportDropped(fall, loop, "descending-branch", "fall", tipField, aboveTip, used,
                sample.warnings);

  // Every other point belongs to a branch the analysis does not read; say which lines.
  std::set<std::size_t> reported(used);
  reported.insert(rise.candidates.begin(), rise.candidates.end());
  reported.insert(fall.candidates.begin(), fall.candidates.end());
  for (std::size_t k = 0; k < sweeps.size(); ++k) {
    std::string why = "a further branch of the loop";
    if (sweeps[k].end - sweeps[k].begin <= 1) {
      why = "a reversal of the field too short to be a branch (a glitch at a tip)";
    }
    if (k == ascending) why = "the ascending branch below zero field";
    if (k != ascending && isAscending(k) && initial != kNone) {
      why = "the ascending branch (the initial curve is the first rise)";
    }
    std::size_t i = sweeps[k].begin;
    while (i <= sweeps[k].end) {
      if (reported.count(i)) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j + 1 <= sweeps[k].end && !reported.count(j + 1)) ++j;
      sample.warnings.push_back({loop.file, points[i].line,
                                 "loop points on " + LineRange(points[i].line, points[j].line) +
                                     " are not written: " + why});
      for (std::size_t r = i; r <= j; ++r) reported.insert(r);
      i = j + 1;
    }
  }

  std::vector<Chosen> chosen;
  const auto choose = [&](std::size_t i) {
    chosen.push_back({&points[i], points[i].fieldMt, points[i].momentUam2});
  };
  for (const std::size_t i : rise.kept) choose(i);
  choose(tip);
  for (const std::size_t i : fall.kept) choose(i);
  sample.hysteresis = WithUncertainties(chosen, override, estimate,
                                        [&](const ImportPoint*) { return loop.file; });
  sample.hysteresisRise = static_cast<int>(rise.kept.size());
}

// --- The remanence curve ----------------------------------------------------------------

// A first backfield point within this field of zero is the remanence left by the
// saturating field (MicroMag and MagIC files put it a few uT off zero).
constexpr double kZeroStepMt = 0.5;

void ArrangeRemanence(const ImportedSpecimen& specimen, const UncertaintyOverride& override,
                      ImportedSample& sample) {
  const ImportCurve& irm = specimen.irm;
  ImportCurve backfield = specimen.backfield;
  if (irm.empty() && backfield.empty()) return;

  // Reverse fields must be negative. A curve stored with positive fields was either stored
  // as field magnitudes (its moment still falls from +Mrs) or measured the other way round
  // (from -Mrs up), which point symmetry turns into the usual form.
  if (!backfield.empty()) {
    const auto farthest = std::max_element(
        backfield.points.begin(), backfield.points.end(),
        [](const ImportPoint& a, const ImportPoint& b) {
          return std::fabs(a.fieldMt) < std::fabs(b.fieldMt);
        });
    if (farthest->fieldMt > 0) {
      const bool mirrored = backfield.points.front().momentUam2 < 0;
      for (auto& p : backfield.points) {
        p.fieldMt = -p.fieldMt;
        if (mirrored) p.momentUam2 = -p.momentUam2;
      }
      sample.warnings.push_back(
          {backfield.file, backfield.points.front().line,
           mirrored ? "the backfield curve runs from negative remanence into positive fields: "
                      "written point-mirrored (fields and moments negated)"
                    : "the backfield curve gives its reverse fields as positive numbers: "
                      "written as negative fields"});
    }
  }

  const bool zeroStep =
      !backfield.empty() && std::fabs(backfield.points.front().fieldMt) <= kZeroStepMt;
  double saturatingMt = 0;
  if (zeroStep) {
    if (specimen.saturatingFieldMt && *specimen.saturatingFieldMt > 0) {
      saturatingMt = *specimen.saturatingFieldMt;
    } else {
      saturatingMt = specimen.otherFieldMaxMt;
      for (const auto& p : irm.points) saturatingMt = std::max(saturatingMt, p.fieldMt);
      for (const auto& p : specimen.loop.points) {
        saturatingMt = std::max(saturatingMt, std::fabs(p.fieldMt));
      }
      for (const auto& p : backfield.points) {
        saturatingMt = std::max(saturatingMt, std::fabs(p.fieldMt));
      }
      sample.warnings.push_back(
          {backfield.file, 0,
           "the saturating field before the backfield curve is not recorded: taken as " +
               FormatNumber(saturatingMt) +
               " mT, the largest field applied to the specimen in the files given"});
    }
  } else if (!backfield.empty()) {
    sample.warnings.push_back(
        {backfield.file, backfield.points.front().line,
         "the backfield curve does not start at zero field, so the remanence after "
         "saturation is not known: " +
             std::string(irm.empty() ? "the REM lines start at its first reverse field"
                                     : "the acquisition curve's last point is the top")});
  }

  Branch acquisition;
  for (std::size_t i = 0; i < irm.points.size(); ++i) acquisition.candidates.push_back(i);
  const double acquisitionTop = zeroStep ? saturatingMt : HUGE_VAL;
  KeepMonotonicRun(acquisition, irm.points, 1, -HUGE_VAL, acquisitionTop);
  ReportDropped(acquisition, irm, "IRM acquisition", "rise", acquisitionTop,
                "its field is not below the saturating field (" + FormatNumber(saturatingMt) +
                    " mT)",
                {}, sample.warnings);

  Branch reverse;
  for (std::size_t i = zeroStep ? 1 : 0; i < backfield.points.size(); ++i) {
    reverse.candidates.push_back(i);
  }
  KeepMonotonicRun(reverse, backfield.points, -1, -HUGE_VAL, 0);
  ReportDropped(reverse, backfield, "backfield", "fall", 0, "it is not a reverse field", {},
                sample.warnings);

  std::vector<Chosen> chosen;
  for (const std::size_t i : acquisition.kept) {
    chosen.push_back({&irm.points[i], irm.points[i].fieldMt, irm.points[i].momentUam2});
  }
  // The remanence after saturation is written twice: at the saturating field, the top of
  // the acquisition branch, and at zero field, the first backfield point. The saturated
  // fraction's offset is half the gap between those two, so it no longer depends on how
  // far the first reverse step lies from zero.
  const ImportPoint* zero = zeroStep ? &backfield.points.front() : nullptr;
  if (zero) chosen.push_back({zero, saturatingMt, zero->momentUam2});
  sample.remanenceRise = static_cast<int>(chosen.size());
  if (zero) chosen.push_back({zero, 0.0, zero->momentUam2});
  for (const std::size_t i : reverse.kept) {
    const ImportPoint& p = backfield.points[i];
    chosen.push_back({&p, p.fieldMt, p.momentUam2});
  }
  std::vector<std::vector<LoopPoint>> branches;
  const ImportCurve* const curves[] = {&irm, &backfield};
  for (const ImportCurve* curve : curves) {
    if (!curve->empty()) branches.push_back(LoopPointsOf(curve->points, 0, curve->points.size() - 1));
  }
  ImportCurve measured;  // the file-given uncertainties of both curves, for the summary
  measured.file = backfield.empty() ? irm.file : backfield.file;
  for (const ImportCurve* curve : curves) {
    measured.points.insert(measured.points.end(), curve->points.begin(), curve->points.end());
  }
  const CurveEstimate estimate =
      EstimateUncertainties(branches, measured, std::nullopt, override, "remanence", sample);
  sample.remanence = WithUncertainties(chosen, override, estimate, [&](const ImportPoint* p) {
    const std::less<const ImportPoint*> before;
    const bool fromIrm = !irm.points.empty() && !before(p, irm.points.data()) &&
                         before(p, irm.points.data() + irm.points.size());
    return fromIrm ? irm.file : backfield.file;
  });
}

}  // namespace

std::string WarningText(const ImportWarning& warning) {
  std::string text;
  if (!warning.file.empty()) text += warning.file + ": ";
  if (warning.line > 0) text += "line " + std::to_string(warning.line) + ": ";
  return text + warning.message;
}

std::string PlaceCurveByItsFields(ImportedSpecimen& specimen, const std::string& path,
                                  std::vector<ImportPoint> points) {
  double forward = 0, reverse = 0, largest = 0;
  for (const ImportPoint& p : points) {
    forward = std::max(forward, p.fieldMt);
    reverse = std::max(reverse, -p.fieldMt);
    largest = std::max(largest, std::fabs(p.fieldMt));
  }
  const double zero = 0.01 * largest;  // within 1 % counts as zero (a backfield's first step)
  ImportCurve curve;
  curve.file = path;
  curve.label = FileNameOf(path);
  curve.points = std::move(points);
  if (forward > zero && reverse > zero) {
    specimen.loop = std::move(curve);
    return "hysteresis loop";
  }
  if (reverse > zero) {
    specimen.backfield = std::move(curve);
    return "backfield curve";
  }
  specimen.irm = std::move(curve);
  return "IRM acquisition curve";
}

float DefaultFieldErrorMt(double fieldMt) {
  return static_cast<float>(std::max(0.1, 0.002 * std::fabs(fieldMt)));
}

float DefaultMomentErrorUam2(double curveMomentMaxUam2) {
  return static_cast<float>(std::max(0.001, 0.001 * std::fabs(curveMomentMaxUam2)));
}

ImportedSample ArrangeSpecimen(const ImportedSpecimen& specimen,
                               const UncertaintyOverride& uncertainties,
                               const LoopProcessing& processing) {
  ImportedSample sample;
  sample.name = specimen.name;
  sample.note = specimen.note;
  sample.warnings = specimen.warnings;
  std::string massLine;
  if (specimen.massG && *specimen.massG > 0 && std::isfinite(*specimen.massG)) {
    sample.massG = static_cast<float>(*specimen.massG);
    sample.massKnown = true;
    CheckWritable(sample.massG, specimen.massSource, 0, "the mass");
    massLine = "mass " + FormatNumber(sample.massG) + " g, from " + specimen.massSource;
    if (!specimen.massCaution.empty()) {
      sample.warnings.push_back({specimen.massSource, 0, specimen.massCaution});
    }
  } else {
    sample.massG = 1;
    sample.warnings.push_back(
        {specimen.massSource, 0,
         "the mass of specimen \"" + Cp437ToUtf8(specimen.name) + "\" is " +
             (specimen.massG ? "given as " + FormatNumber(*specimen.massG) + " g"
                             : std::string("not known")) +
             ": 1 is written (give --mass in grams; K0 and Ksat are divided by it)"});
    massLine = "mass not known: 1 g is written";
  }
  // A moment above 1 Am2 is beyond what a magnetometer measures on a specimen: most likely
  // the file holds another unit than it says.
  for (const ImportCurve* curve : {&specimen.loop, &specimen.irm, &specimen.backfield}) {
    double largest = 0;
    for (const auto& p : curve->points) largest = std::max(largest, std::fabs(p.momentUam2));
    if (largest > kImplausibleMomentUam2) {
      sample.warnings.push_back({curve->file, 0,
                                 "moments up to " + FormatNumber(largest * 1e-6) + " Am2 (" +
                                     curve->label + ") are far beyond a specimen's: check the "
                                     "unit of the file's moments"});
    }
  }
  ArrangeRemanence(specimen, uncertainties, sample);
  // The summary tells of the loop first.
  std::vector<std::string> remanenceLines;
  remanenceLines.swap(sample.processing);
  ArrangeLoop(specimen, uncertainties, processing, sample);
  sample.processing.insert(sample.processing.end(), remanenceLines.begin(),
                           remanenceLines.end());
  sample.processing.insert(sample.processing.begin(), massLine);
  // The measuring temperature goes on the quality line, which a sample then always has.
  if (specimen.temperatureK && std::isfinite(static_cast<float>(*specimen.temperatureK))) {
    if (!sample.quality) sample.quality = ImportQuality{};
    sample.quality->temperatureK = static_cast<float>(*specimen.temperatureK);
    sample.processing.push_back("measured at " + FormatNumber(*specimen.temperatureK, 5) + " K");
  }
  return sample;
}

std::string MeasurementBlockText(const ImportedSample& sample) {
  std::string text = TextItem("AMO") + "," + TextItem(QuotableText(sample.name)) + "," +
                     NumberText(sample.massG) + "," + TextItem(QuotableText(sample.note));
  text += kLineEnd;
  if (sample.quality) text += QualityLineText(*sample.quality);
  const auto lines = [&](const char* keyword, const std::vector<MeasurementPoint>& points) {
    for (const auto& p : points) {
      text += TextItem(keyword);
      for (const float x : {p.fieldMt, p.fieldErrorMt, p.momentUam2, p.momentErrorUam2}) {
        text += ',';
        text += NumberText(x);
      }
      text += kLineEnd;
    }
  };
  lines("REM", sample.remanence);
  lines("HIS", sample.hysteresis);
  return text;
}

}  // namespace hystrem

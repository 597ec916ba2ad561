// One sample's analysis in the page's order, and the record key G saves from it.
//
// The high-field method: both curves are fitted on every sample, so that the local result
// can be checked against the fit. With the local method (chosen, or Auto on a sample that
// fits the old columns) the fits change nothing else: the results are the program's own
// analysis. With a fit a curve whose fit was found is separated with the fitted line, and
// one without falls back to the local slope, which its warning reports.

#include "analysis/analysis.h"

#include <cassert>
#include <optional>

#include "analysis/high_field.h"
#include "analysis/hysteresis/hysteresis.h"
#include "analysis/published_parameters.h"
#include "analysis/remanence/remanence.h"
#include "text/number_text.h"

namespace hystrem {

namespace {

// The method this sample is analysed with: Auto decides by the curves as loaded.
HighFieldMethod MethodFor(const Sample& loaded, HighFieldMethod chosen) {
  if (chosen != HighFieldMethod::Auto) return chosen;
  return FitsOldColumns(loaded.remanence) && FitsOldColumns(loaded.hysteresis)
             ? HighFieldMethod::Local
             : HighFieldMethod::Fit;
}

// The line a method asks for; Auto has been decided by MethodFor.
HighFieldLineKind WantedLine(HighFieldMethod method) {
  switch (method) {
    case HighFieldMethod::Auto:
      assert(false && "the method is decided before the line is chosen");
      break;
    case HighFieldMethod::Local:
      break;
    case HighFieldMethod::Fit:
      return HighFieldLineKind::Fit;
    case HighFieldMethod::Ats:
      return HighFieldLineKind::Ats;
  }
  return HighFieldLineKind::Local;
}

// The loop's fit for a method: the approach-to-saturation term where it is asked for, the
// model test where the default method fits (a sample beyond the old columns), the line
// where `fit` forces it.
HighFieldModel LoopModelFor(HighFieldLineKind wanted, HighFieldMethod chosen) {
  switch (wanted) {
    case HighFieldLineKind::Ats:
      return HighFieldModel::Ats;
    case HighFieldLineKind::Fit:
      if (chosen == HighFieldMethod::Auto) return HighFieldModel::Tested;
      break;
    case HighFieldLineKind::Local:
      break;
  }
  return HighFieldModel::Line;
}

void CompleteCheck(HighFieldCheck& check, const HighFieldFit& fit, HighFieldLineKind wanted) {
  const bool fitWanted = IsFittedLine(wanted);
  check.fit = fit.figures;
  check.wanted = wanted;
  check.fitFallback = fitWanted && !fit.figures.found;
  check.used = fitWanted && fit.figures.found ? fit.figures.kind : HighFieldLineKind::Local;
}

}  // namespace

SampleAnalysis AnalyseSample(Sample& sample, AnalysisState& state,
                             const AnalysisOptions& options) {
  const HighFieldLineKind wanted = WantedLine(MethodFor(sample, options.highField));
  const bool fitWanted = IsFittedLine(wanted);
  // A loop beyond the old columns takes its uncertainties from its points' noise model.
  const bool propagatedErrors = !FitsOldColumns(sample.hysteresis);
  PrepareRemanenceCurve(sample.remanence);
  PrepareHysteresisLoop(sample.hysteresis);
  // The fits read the whole-sample moments, before the separations correct them.
  const HighFieldFit remanenceFit = FitRemanenceHighField(sample.remanence, options.fitFraction);
  const HighFieldFit loopFit =
      FitLoopHighField(sample.hysteresis, options.fitFraction, LoopModelFor(wanted, options.highField));

  SampleAnalysis analysis;
  // The published parameters read the curves as loaded, before the separations.
  const RemanenceParameters remanenceParameters =
      FindRemanenceParameters(sample.remanence, options.sRatioFieldMt, analysis.parameterNotes);
  const DescendingBranch descending = DescendingBranchOf(sample.hysteresis);
  std::optional<GivenRemanenceLine> remanenceLine;
  if (fitWanted && remanenceFit.figures.found) {
    remanenceLine = GivenRemanenceLine{remanenceFit.figures.slope, remanenceFit.endIndex,
                                       remanenceFit.interceptNegative,
                                       remanenceFit.figures.sigma};
  }
  analysis.remanence = AnalyseRemanence(sample.remanence, state, remanenceLine);
  CompleteCheck(analysis.remanence.highFieldCheck, remanenceFit, wanted);
  if (analysis.remanence.present) {
    static_cast<RemanenceParameters&>(analysis.remanence) = remanenceParameters;
  } else {
    analysis.parameterNotes.clear();
  }

  // The fitted line of the loop stands for the local tangent: its slope and standard error
  // for the slope, its intercept at the negative end for the least local intercept, and it
  // gives the offset and Ms itself.
  std::optional<GivenHighFieldLine> loopLine;
  if (fitWanted && loopFit.figures.found) {
    GivenHighFieldLine given;
    given.line.found = true;
    given.line.highFieldIndex = loopFit.endIndex;
    given.line.highFieldSlope = loopFit.figures.slope;
    given.line.highFieldSlopeError = loopFit.figures.slopeError;
    given.line.leastIntercept = loopFit.interceptNegative;
    given.msIndex = loopFit.endIndex;
    given.loopOffset = loopFit.loopOffset;
    given.ms = GivenMs{loopFit.figures.saturation, loopFit.figures.sigma};
    loopLine = given;
  }
  analysis.hysteresis = AnalyseHysteresis(sample.hysteresis, sample.mass, analysis.remanence,
                                          state, loopLine, propagatedErrors);
  CompleteCheck(analysis.hysteresis.highFieldCheck, loopFit, wanted);
  if (analysis.hysteresis.present) {
    static_cast<LoopParameters&>(analysis.hysteresis) =
        FindLoopParameters(descending, analysis.hysteresis, analysis.parameterNotes);
  }
  analysis.hysteresis.openLoop =
      CheckOpenLoop(sample.hysteresis, options.fitFraction, loopFit);
  analysis.warnings = CollectWarnings(analysis, sample.hysteresis);
  analysis.notes = CollectNotes(analysis);
  return analysis;
}

ParameterSet MakeParameterSet(const Sample& sample, const SampleAnalysis& analysis,
                              const AnalysisState& state) {
  const RemanenceResults& remanence = analysis.remanence;
  const HysteresisResults& hysteresis = analysis.hysteresis;
  ParameterSet set;
  set.name = sample.name;

  // Each value is rounded with the decimal count of the quantity's last line (kept in
  // `state`, which a line not written this time leaves as it was). A quantity this sample
  // did not give is saved as 0 with uncertainty 0, never as what an earlier sample left.
  const auto save = [](float& value, float& error, const ShownValue& from, int decimals) {
    value = RoundToDecimals(from.value, decimals);
    error = RoundToDecimals(from.error, decimals);
  };
  if (hysteresis.present && hysteresis.k0.shown) {
    save(set.k0, set.k0Error, hysteresis.k0, state.k0Decimals);
  }
  if (hysteresis.present && hysteresis.kSat.shown) {
    save(set.kSat, set.kSatError, hysteresis.kSat, state.kSatDecimals);
  }
  // A separated remanence fraction whose Hcr was not found still saves Hcr 0 with the
  // uncertainty the search left, and its Mrs.
  if (remanence.present && remanence.saturatedFound) {
    save(set.hcrSat, set.hcrSatError, remanence.hcrSat, state.hcrDecimals);
    save(set.mrsSat, set.mrsSatError, remanence.mrsSat, state.mrsDecimals);
  }
  if (hysteresis.present && hysteresis.highFieldFound) {
    save(set.hcSat, set.hcSatError, hysteresis.hcSat, state.hcDecimals);
    save(set.msSat, set.msSatError, hysteresis.msSat, state.msDecimals);
  }
  return set;
}

}  // namespace hystrem

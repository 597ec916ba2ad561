#pragma once
// One sample's whole analysis, in the order the page shows it: both curves prepared by
// point symmetry, then the remanence analysis, then the hysteresis analysis (which reads
// the remanence results for its ratios).

#include "analysis/curves/analysis_state.h"
#include "analysis/curves/results.h"
#include "analysis/curves/sample.h"

namespace hystrem {

// How the high-field slope of the saturated-fraction separation is found. Local is the
// program's own analysis (the point of least local intercept). Fit takes a least-squares
// straight line through the descending branch where it leaves saturation, |field| >=
// fitFraction x fieldMax; Ats fits the same points with an approach-to-saturation term.
// Auto, the default, is Local for a sample whose curves fit the old columns (indices 0 to
// 150 once completed) and Fit for a denser one.
enum class HighFieldMethod { Auto, Local, Fit, Ats };

struct AnalysisOptions {
  HighFieldMethod highField = HighFieldMethod::Auto;
  float fitFraction = 0.7f;
  float sRatioFieldMt = 300;  // the back field B of the S-ratio and HIRM, mT
};

// Prepares and analyses the sample's curves in place (mirrored points, closing point,
// `momentTotal`, saturated-fraction moments) and returns what was found.
SampleAnalysis AnalyseSample(Sample& sample, AnalysisState& state,
                             const AnalysisOptions& options = {});

// The record key G saves for the sample on display, from its results and the decimal
// counts in `state`. Quantities not found for this sample are saved as 0.
ParameterSet MakeParameterSet(const Sample& sample, const SampleAnalysis& analysis,
                              const AnalysisState& state);

}  // namespace hystrem

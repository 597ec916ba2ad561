// One sample's analysis in the page's order, and the record key G saves from it.

#include "analysis/analysis.h"

#include "analysis/hysteresis/hysteresis.h"
#include "analysis/remanence/remanence.h"
#include "display/number_text.h"

namespace hystrem {

SampleAnalysis AnalyseSample(Sample& sample, AnalysisState& state,
                             const AnalysisOptions& /*options*/) {
  PrepareRemanenceCurve(sample.remanence);
  PrepareHysteresisLoop(sample.hysteresis);
  SampleAnalysis analysis;
  analysis.remanence = AnalyseRemanence(sample.remanence, state);
  analysis.hysteresis =
      AnalyseHysteresis(sample.hysteresis, sample.mass, analysis.remanence, state);
  return analysis;
}

ParameterSet MakeParameterSet(const Sample& sample, const SampleAnalysis& analysis,
                              const AnalysisState& state) {
  const RemanenceResults& remanence = analysis.remanence;
  const HysteresisResults& hysteresis = analysis.hysteresis;
  ParameterSet set;
  set.name = sample.name;

  // Each value is rounded with the decimal count of its line. A quantity this sample did
  // not give is saved as 0 with uncertainty 0, never as what an earlier sample left.
  const auto save = [](float& value, float& error, float from, float fromError, int decimals) {
    value = RoundToDecimals(from, decimals);
    error = RoundToDecimals(fromError, decimals);
  };
  if (hysteresis.present && hysteresis.susceptibilityShown) {
    save(set.k0, set.k0Error, hysteresis.k0, hysteresis.k0Error, state.k0Decimals);
  }
  if (hysteresis.present && hysteresis.kSatFound) {
    save(set.kSat, set.kSatError, hysteresis.kSat, hysteresis.kSatError, state.kSatDecimals);
  }
  // A separated remanence fraction whose Hcr was not found still saves Hcr 0 with the
  // uncertainty the search left, and its Mrs.
  if (remanence.present && remanence.saturatedFound) {
    save(set.hcrSat, set.hcrSatError, remanence.hcrSat, remanence.hcrSatError,
         state.hcrDecimals);
    save(set.mrsSat, set.mrsSatError, remanence.mrsSat, remanence.mrsSatError,
         state.mrsDecimals);
  }
  if (hysteresis.present && hysteresis.highFieldFound) {
    save(set.hcSat, set.hcSatError, hysteresis.hcSat, hysteresis.hcSatError, state.hcDecimals);
    save(set.msSat, set.msSatError, hysteresis.msSat, hysteresis.msSatError, state.msDecimals);
  }
  return set;
}

}  // namespace hystrem

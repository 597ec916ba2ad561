#pragma once
// Hysteresis analysis: completion of the loop by point symmetry, Mrs and Hc from its zero
// crossings, the susceptibilities, and the saturated fraction's parameters.

#include "analysis/analysis_state.h"
#include "analysis/results.h"
#include "analysis/sample.h"

namespace hystrem {

// Appends the mirrored points and the closing point; sets `count` and `mirrorStart`.
void PrepareHysteresisLoop(HysteresisLoop& loop);

// Runs, on a prepared loop, the whole analysis in the page's order: zero crossings, central
// slopes and the least-slope point, local slopes and the high-field line, the
// saturated-fraction correction (filling `momentTotal`, correcting `moment` in place), the
// susceptibilities, then Ms, Hc and the ratios. `remanence` gives Hcr, Mrs and Hcr of the
// saturated fraction for the ratios (not found when the sample has no remanence curve).
// A loop whose prepared count is 1 gives `present` = false and changes nothing in `state`.
HysteresisResults AnalyseHysteresis(HysteresisLoop& loop, float mass,
                                    const RemanenceResults& remanence, AnalysisState& state);

}  // namespace hystrem

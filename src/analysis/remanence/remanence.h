#pragma once
// Remanence analysis: completion of the curve by point symmetry, the coercivity of
// remanence, and the separation of the saturated fraction.

#include "analysis/analysis_state.h"
#include "analysis/results.h"
#include "analysis/sample.h"

namespace hystrem {

// Appends the mirrored points and the closing point; sets `count` and `mirrorStart`.
void PrepareRemanenceCurve(RemanenceCurve& curve);

// Runs, on a prepared curve, the whole-sample Hcr, then the saturated-fraction separation
// (filling `momentTotal` and correcting `moment` in place) and its Hcr. A curve whose
// prepared count is 1 (no points) gives `present` = false and changes nothing in `state`.
RemanenceResults AnalyseRemanence(RemanenceCurve& curve, AnalysisState& state);

}  // namespace hystrem

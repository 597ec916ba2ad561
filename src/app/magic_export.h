#pragma once
// The MagIC specimens table of a batch run, and the ratios it forms.

#include <iosfwd>
#include <memory>

#include "analysis/analysis.h"
#include "analysis/curves/results.h"
#include "app/batch_table_writer.h"

namespace hystrem {

// The MagIC specimens table (tab-delimited, version 3), values in SI.
std::unique_ptr<BatchTableWriter> MakeMagicSpecimensWriter(std::ostream& out,
                                                            const AnalysisOptions& options);

// The whole sample's Mrs/Ms and Hcr/Hc as the MagIC table forms them (hyst_mr_ms and
// hyst_bcr_bc): Mrs of the loop over the saturated fraction's Ms, Hcr of the remanence
// curve over the saturated fraction's Hc, each with its uncertainty (half the difference
// of the extreme quotients) and the decimal count of that uncertainty; shown when the
// table has the ratio.
struct MagicRatios {
  ShownValue mrsMs, hcrHc;
};
MagicRatios MagicTableRatios(const SampleAnalysis& analysis);

// The ratios of the loop alone: Mrs/Ms of the loop (Mrh at zero field over the saturated
// fraction's Ms) and Brh, the Bcr from Delta-M, over the saturated fraction's Hc; shown
// when the loop has them.
MagicRatios LoopBcrRatios(const SampleAnalysis& analysis);

}  // namespace hystrem

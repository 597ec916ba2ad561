#pragma once
// Batch analysis: every sample of a file, in file order, with the analysis (and the state
// carried from sample to sample) that the pages would give if every sample were marked and
// shown in turn; one table out, and optionally the saved parameters, the figures and a Day
// plot.

#include <iosfwd>

#include "app/command_line.h"

namespace hystrem {

// `hystrem --batch ...`; returns the exit status.
int RunBatch(const CommandLine& line, std::ostream& out, std::ostream& err);

}  // namespace hystrem

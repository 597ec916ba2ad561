#pragma once
// Batch analysis: every sample of a file, in file order, with the analysis (and the state
// carried from sample to sample) that the pages would give if every sample were marked and
// shown in turn; one table out, and optionally the saved parameters, the figures and a Day
// plot.

#include <iosfwd>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace hystrem {

// What the Day plot's title names for these measurement files: the file, or how many files
// and the first, by their names without the folders, cut to what the title line holds.
std::string DayPlotSource(const std::vector<std::string>& files);

// `hystrem --batch ...`; returns the exit status.
int RunBatch(const CommandLine& line, std::ostream& out, std::ostream& err);

}  // namespace hystrem

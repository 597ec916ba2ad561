#pragma once
// The samples of one measurement file analysed on several threads, with exactly the results
// of the one-thread batch: the same rows, records, Day plot points and warnings, handed on
// in file order.
//
// The file is cut into byte ranges at AMO lines; each worker reads its ranges with a
// SampleStream of its own, analyses every sample from a fresh AnalysisState (carried from
// sample to sample within the range), forms its row and its record, and keeps what the
// analysis recorded of the carried values. One pass in file order then carries the true
// state from sample to sample: a sample whose analysis read a carried value before writing
// it, and found there another value than the true one, is analysed again (on this thread)
// from the true state. A range whose start the true reading does not reach (a quoted item
// or a long line ran over it), and whatever follows a read error, is read again in that
// pass, sequentially, as the one-thread run reads it; so an error carries the same file,
// line and message, after the same rows.

#include <cstddef>
#include <functional>
#include <string>

#include "analysis/analysis.h"
#include "analysis/curves/results.h"
#include "app/batch_table_writer.h"
#include "display/day_plot.h"
#include "files/measurement_file.h"
#include "platform/file_system.h"

namespace hystrem {

// What the run makes of each sample, besides its table row.
struct BatchSampleWork {
  const AnalysisOptions* options = nullptr;
  const BatchTableWriter* table = nullptr;  // forms the rows (FormatRow only)
  bool save = false;                        // make the record key G saves
  bool dayPlot = false;                     // make the Day plot point
  bool dayPlotSaturated = false;
  DayPlotBcr dayPlotBcr = DayPlotBcr::Remanence;
};

// One sample's outputs.
struct BatchSampleOutput {
  std::string row;           // the table row's text, formed as row `rowIndex`
  std::size_t rowIndex = 0;
  ParameterSet record;       // with `save`
  bool hasPoint = false;     // with `dayPlot`, when the sample has both ratios
  DayPoint point;
  long damagedQualityLine = 0;  // a quality line not in the import's form (its line), or 0
};

// The sample's Day plot point, when it has both ratios of the kind asked for (whatever
// their values: the plot leaves out, and the run names, those it cannot place). `bcr` says
// whether Hcr comes from the remanence curve, from the loop's Delta-M, or from the loop
// where the remanence curve gives no ratios.
bool DayPointOf(const std::string& file, const std::string& name, const SampleAnalysis& analysis,
                bool saturated, DayPlotBcr bcr, DayPoint& point);

// Forms the outputs of a sample that `stream` just read and AnalyseSample analysed with
// `state` (which the record reads). `row` is reused for the table writer's sample.
void FormSampleOutput(const BatchSampleWork& work, const std::string& fileName,
                      const Sample& sample, const SampleAnalysis& analysis,
                      const AnalysisState& state, const std::optional<ImportQuality>& quality,
                      long damagedQualityLine, std::size_t rowIndex, BatchSample& row,
                      BatchSampleOutput& out);

struct ParallelBatchOptions {
  unsigned jobs = 1;                  // worker threads
  long long rangeBytes = 256 * 1024;  // the size of a range (the last one reads to the end)
  // The ranges whose results are held at once cover about this much of the file.
  long long aheadBytes = 32LL * 1024 * 1024;
};

// Reads and analyses every sample of the opened file (every thread reads that one file) as
// a SampleStream from its start with one
// AnalysisState would, on `options.jobs` threads, and calls `take` on this thread with
// each sample's outputs in file order. The rows are formed as rows `firstRow`, `firstRow`
// + 1, ... Returns where the readable content ended; throws the HystremError the
// sequential reading meets, once every sample before it was taken (an exception `take`
// throws ends the reading the same way).
ReadEnd RunParallelFile(const OpenedFile& file, const BatchSampleWork& work,
                        std::size_t firstRow, const ParallelBatchOptions& options,
                        const std::function<void(BatchSampleOutput&)>& take);

}  // namespace hystrem

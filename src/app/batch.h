#pragma once
// Batch analysis: every sample of a file, in file order, with the analysis (and the state
// carried from sample to sample) that the pages would give if every sample were marked and
// shown in turn; one table out, and optionally the saved parameters, the figures and a Day
// plot.

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/curves/results.h"
#include "app/run.h"
#include "files/quality_line.h"

namespace hystrem {

// One analysed sample, as the table writers receive it.
struct BatchSample {
  std::string file;  // the measurement file, as the command line named it
  std::string name;  // CP437 bytes, as in the file
  float mass = 0;
  std::string note;
  SampleAnalysis analysis;
  std::optional<ImportQuality> quality;  // the import's figures, from the quality line
};

// Writes the rows of a batch table in file order. A row's text is formed by FormatRow, which
// changes nothing and may run in several threads at once, and written by WriteFormatted;
// Row does both for the next row. The text reaches the stream in large blocks, at Flush and
// at Finish.
class BatchTableWriter {
 public:
  virtual ~BatchTableWriter() = default;
  // Appends exactly the bytes Row writes for this sample as row `index` (0-based) of the
  // table (row 0's begin with what opens the table: the CSV's header lines, the JSON's
  // "["); no state changes, safe to call from several threads at once.
  virtual void FormatRow(const BatchSample& sample, std::size_t index, std::string& out) const = 0;
  // Writes rows formatted by FormatRow (count of them, the table's next rows, their
  // indexes counting on from RowsWritten()) as Row would have written them.
  virtual void WriteFormatted(std::string_view text, std::size_t count) = 0;
  // The rows written so far.
  virtual std::size_t RowsWritten() const = 0;
  // Of those, the rows the stream took without an error: all of them until a write fails
  // (a full disk, a closed pipe), which a block's rows may reach only long after they were
  // written here.
  virtual std::size_t RowsDelivered() const = 0;
  // The next row: FormatRow as row RowsWritten(), then WriteFormatted.
  void Row(const BatchSample& sample);
  // Passes what was written on to the stream and flushes it, so that a run that stops
  // keeps the rows it wrote.
  virtual void Flush() = 0;
  virtual void Finish() = 0;  // after the last row; ends the table and flushes

 private:
  std::string rowText_;  // Row's text, its capacity kept from row to row
};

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

// `hystrem --batch ...`; returns the exit status.
int RunBatch(const CommandLine& line, std::ostream& out, std::ostream& err);

}  // namespace hystrem

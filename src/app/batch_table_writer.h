#pragma once
// The table writers' types: one analysed sample as a table row receives it, and the writer
// every table (CSV, JSON, the MagIC specimens table) implements.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/curves/results.h"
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

}  // namespace hystrem

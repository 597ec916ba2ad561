#pragma once
// The columns of the batch table and its CSV and JSON writers. Each quantity of the result
// registry (analysis/curves/result_registry.h) is a value and its uncertainty at full
// single precision, and again as the page shows them (rounded to the line's decimal
// count). A value the sample did not give, or whose line the page does not show, is an
// empty cell (JSON null), never a zero that looks like a result.

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "analysis/curves/result_registry.h"
#include "analysis/curves/results.h"
#include "app/batch_table_writer.h"

namespace hystrem {

// The texts of a cell: full precision and as shown; empty where the cell is empty.
struct CellTexts {
  std::string value, error, valueShown, errorShown;
};
CellTexts TextsOf(const ResultCell& cell);

// A NumberText as a JSON number: ".25" -> "0.25", "-.25" -> "-0.25"; others unchanged.
std::string JsonNumber(const std::string& numberText);
// A JSON string literal of UTF-8 text, quotes, backslashes and control bytes escaped.
std::string JsonString(std::string_view utf8);
// A CSV field: quoted, with doubled quotes, when it holds a comma, quote, CR or LF.
std::string CsvField(std::string_view text);

// The method the sample's saturated fraction was separated with: "local", "fit" or "ats",
// and where a curve did otherwise, for example "fit (remanence local)" or "ats (loop line)"
// (an approach term that came out positive).
std::string HighFieldMethodText(const SampleAnalysis& analysis);
// The sample's doubts in full, for the `warning` column: each names the curve, the doubt
// and its figures; "; " between them; empty without one. ASCII, no commas. With `notes`
// the sample's notes follow, each saying it is no doubt.
std::string WarningDetail(const SampleAnalysis& analysis, bool notes = false);
// The table's loop_branches: where the loop's two-branch parameters came from ("symmetry":
// the descending branch completed by point symmetry); empty without a loop.
std::string LoopBranchesText(const SampleAnalysis& analysis);
// The table's parameter_notes: why published parameters were not found, "; " between.
std::string ParameterNotesText(const SampleAnalysis& analysis);

// The import's figures of a sample (its quality line), each a number column; empty cells
// (JSON null) for a sample without them.
struct QualityColumn {
  const char* name;
  std::optional<float> ImportQuality::*value;
  const char* unit = nullptr;  // as the units line writes it (UnitText)
};
std::span<const QualityColumn> QualityColumns();

// The part the table writers share: the rows gathered into blocks of about 64 KB before
// they go to the stream, and the table's end written by Finish.
class BlockTableWriter : public BatchTableWriter {
 public:
  void WriteFormatted(std::string_view text, std::size_t count) final;
  std::size_t RowsWritten() const final { return rows_; }
  std::size_t RowsDelivered() const final { return delivered_; }
  void Flush() final;
  void Finish() final;

 protected:
  explicit BlockTableWriter(std::ostream& out) : out_(out) {}
  // Appends what ends a table of `rows` rows; for no row, also what begins it.
  virtual void FormatEnd(std::size_t rows, std::string& out) const = 0;

 private:
  // Hands `text` (the rows up to row `rowsThrough`) to the stream and flushes it.
  void Deliver(std::string_view text, std::size_t rowsThrough);

  std::ostream& out_;
  std::string block_;
  std::size_t rows_ = 0;
  std::size_t delivered_ = 0;
};

// Both writers begin a row with `file` (the measurement file as named on the command line),
// `name` and `mass`; after the result columns they add the loop's high-field slope and its
// uncertainty (`high_field_slope`, `high_field_slope_error`, in uAm2/mT; `..._mass` the
// same normalised as K0 is), the parts of a fitted Ms's uncertainty (`ms_sat_error_fit`,
// `ms_sat_error_range`, `ms_sat_error_ends`), `high_field_method` and `warning` (texts),
// then the quality columns and `corrections` (text). CSV: a header row (and with `units`
// a second one with each column's unit), then one row per sample; lines end with CR LF.
// Names are UTF-8.
std::unique_ptr<BatchTableWriter> MakeCsvWriter(std::ostream& out, bool units = false);
// An array of one object per sample, one object a line; names are UTF-8.
std::unique_ptr<BatchTableWriter> MakeJsonWriter(std::ostream& out);

}  // namespace hystrem

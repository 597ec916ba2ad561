// The batch table writers. Both take the same columns in the same order, so a CSV and a
// JSON table of one file hold the same cells: for each result its value and uncertainty
// in NumberText form (seven significant digits of the single), then, as a second set, the
// two as the page's line shows them (rounded to the line's decimal count, which is what a
// save would record).
//
// Which results a row holds follows the page exactly: a result is in the row when the
// sample has the curve and the page writes its line. Two lines the page writes with a
// "not found" zero (the whole sample's Mrs=0 when the loop has no zero-field crossing, the
// saturated fraction's Hc=0 when it has no zero-moment crossing) are empty cells too: 0 is
// the analysis's own "not found", and a table read by another program must not offer it
// as a measured value. Ksat has no line; it is in the row whenever it was computed, with
// its own decimal count. A value that is not finite is an empty cell.
//
// Then the loop's high-field slope and its uncertainty (uAm2/mT, and normalised by the mass
// as K0 is, where the mass is a number other than 0), and the three parts of a fitted Ms's
// uncertainty; two text columns: the high-field method the sample's saturated fraction was
// separated with, and the doubts about its results (empty, JSON null, without one); then
// the import's quality figures.

#include "app/table_writers.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "text/number_text.h"
#include "text/cp437.h"

namespace hystrem {

namespace {

std::string FiniteText(float x) { return std::isfinite(x) ? NumberText(x) : std::string(); }

// A number of a cell, or none for an empty cell (and for a value that is not finite).
using CellNumber = std::optional<float>;
CellNumber Finite(float x) { return std::isfinite(x) ? CellNumber(x) : std::nullopt; }

// The four numbers of a result cell, as TextsOf gives their texts.
CellNumber ValueOf(const ResultCell& cell) { return cell.found ? Finite(cell.value) : std::nullopt; }
CellNumber ErrorOf(const ResultCell& cell) { return cell.found ? Finite(cell.error) : std::nullopt; }
CellNumber ValueShownOf(const ResultCell& cell) {
  return cell.found ? Finite(RoundToDecimals(cell.value, cell.decimals)) : std::nullopt;
}
CellNumber ErrorShownOf(const ResultCell& cell) {
  return cell.found && std::isfinite(cell.error)
             ? Finite(RoundToDecimals(cell.error, cell.decimals))
             : std::nullopt;
}

// The quality column's number; none without the figure.
CellNumber QualityOf(const BatchSample& sample, const QualityColumn& column) {
  if (!sample.quality) return std::nullopt;
  const std::optional<float>& value = (*sample.quality).*column.value;
  return value ? Finite(*value) : std::nullopt;
}

// The cell's text appended: the NumberText, nothing for an empty cell.
void AppendCsvNumber(const CellNumber& number, std::string& out) {
  if (number) AppendNumberText(*number, out);
}

// The cell's JSON number appended: the NumberText with a 0 before a leading point, null
// for an empty cell.
void AppendJsonNumber(const CellNumber& number, std::string& out) {
  if (!number) {
    out += "null";
    return;
  }
  char text[kNumberTextMost];
  const char* end = WriteNumberText(*number, text);
  const char* c = text;
  if (*c == '-') out += *c++;
  if (*c == '.') out += '0';
  out.append(c, end);
}

// Appends a CSV field, as CsvField forms it.
void AppendCsvField(std::string_view text, std::string& out) {
  // Control bytes (a name from a damaged or hostile file) are written as \xNN, as the JSON
  // escapes them, so that showing the table on a terminal never runs an escape sequence;
  // a tab, and the line ends a quoted cell may hold, stay.
  const auto control = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || byte == 0x7F;
  };
  bool quoted = false;
  for (const char c : text) quoted = quoted || c == ',' || c == '"' || c == '\r' || c == '\n';
  if (quoted) out += '"';
  for (const char c : text) {
    if (control(c)) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      const auto byte = static_cast<unsigned char>(c);
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      if (c == '"') out += '"';
      out += c;
    }
  }
  if (quoted) out += '"';
}

// Appends a JSON string literal, as JsonString forms it.
void AppendJsonString(std::string_view utf8, std::string& out) {
  out += '"';
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(byte));
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

// The high-field columns: a number, or nothing for an empty cell.
struct HighFieldColumn {
  const char* name;
  const char* unit;
  std::optional<float> (*value)(const BatchSample& sample);
};

bool LoopSeparated(const SampleAnalysis& a) { return a.hysteresis.present && a.hysteresis.highFieldFound; }
bool MassKnown(float mass) { return mass != 0 && std::isfinite(mass); }
bool MsFitted(const SampleAnalysis& a) {
  return LoopSeparated(a) && IsFittedLine(a.hysteresis.highFieldCheck.used);
}
float PerMass(float slope, float mass) {
  return static_cast<float>(100.0 * static_cast<double>(slope) / static_cast<double>(mass));
}

constexpr HighFieldColumn kHighFieldColumns[] = {
    {"high_field_slope", "uAm2/mT",
     [](const BatchSample& s) -> std::optional<float> {
       if (!LoopSeparated(s.analysis)) return std::nullopt;
       return s.analysis.hysteresis.highFieldSlope;
     }},
    {"high_field_slope_error", "uAm2/mT",
     [](const BatchSample& s) -> std::optional<float> {
       if (!LoopSeparated(s.analysis)) return std::nullopt;
       return s.analysis.hysteresis.highFieldSlopeError;
     }},
    {"high_field_slope_mass", "1E-8 m3/kg",
     [](const BatchSample& s) -> std::optional<float> {
       if (!LoopSeparated(s.analysis) || !MassKnown(s.mass)) return std::nullopt;
       return PerMass(s.analysis.hysteresis.highFieldSlope, s.mass);
     }},
    {"high_field_slope_mass_error", "1E-8 m3/kg",
     [](const BatchSample& s) -> std::optional<float> {
       if (!LoopSeparated(s.analysis) || !MassKnown(s.mass)) return std::nullopt;
       return PerMass(s.analysis.hysteresis.highFieldSlopeError, s.mass);
     }},
    {"ms_sat_error_fit", "uAm2",
     [](const BatchSample& s) -> std::optional<float> {
       if (!MsFitted(s.analysis)) return std::nullopt;
       return s.analysis.hysteresis.highFieldCheck.fit.standardError;
     }},
    {"ms_sat_error_range", "uAm2",
     [](const BatchSample& s) -> std::optional<float> {
       if (!MsFitted(s.analysis)) return std::nullopt;
       return s.analysis.hysteresis.highFieldCheck.fit.rangeShift;
     }},
    {"ms_sat_error_ends", "uAm2",
     [](const BatchSample& s) -> std::optional<float> {
       if (!MsFitted(s.analysis)) return std::nullopt;
       return s.analysis.hysteresis.highFieldCheck.fit.endsShift;
     }},
    // The model test of the default method beyond the old columns: half the two models'
    // difference in Ms where the line was kept (0 where the approach was taken), F and p.
    {"ms_sat_error_model", "uAm2",
     [](const BatchSample& s) -> std::optional<float> {
       if (!MsFitted(s.analysis) || !s.analysis.hysteresis.highFieldCheck.fit.tested) {
         return std::nullopt;
       }
       return s.analysis.hysteresis.highFieldCheck.fit.modelShift;
     }},
    {"high_field_test_f", "",
     [](const BatchSample& s) -> std::optional<float> {
       if (!MsFitted(s.analysis) || !s.analysis.hysteresis.highFieldCheck.fit.tested) {
         return std::nullopt;
       }
       return s.analysis.hysteresis.highFieldCheck.fit.testF;
     }},
    {"high_field_test_p", "",
     [](const BatchSample& s) -> std::optional<float> {
       if (!MsFitted(s.analysis) || !s.analysis.hysteresis.highFieldCheck.fit.tested) {
         return std::nullopt;
       }
       return s.analysis.hysteresis.highFieldCheck.fit.testP;
     }},
};

CellNumber HighFieldNumber(const HighFieldColumn& column, const BatchSample& sample) {
  const std::optional<float> value = column.value(sample);
  return value ? Finite(*value) : std::nullopt;
}

// The numbers of the detail texts, in the program's form; a share as a percentage of three
// significant digits.
std::string N(float x) { return FiniteText(x); }
std::string Percent(double share) {
  char text[16];
  std::snprintf(text, sizeof text, "%.3g", 100 * share);
  return text;
}

const char* CurveName(ResultCurve curve) {
  return curve == ResultCurve::Loop ? "loop" : "remanence";
}

std::string DetailOf(const ResultWarning& w, const SampleAnalysis& a) {
  const std::string curve = CurveName(w.curve);
  const HighFieldCheck& check =
      w.curve == ResultCurve::Loop ? a.hysteresis.highFieldCheck : a.remanence.highFieldCheck;
  switch (w.doubt) {
    case ResultDoubt::NoFit:
      return curve + ": no high-field fit possible (" +
             (w.curve == ResultCurve::Loop
                  ? std::to_string(check.fit.pointsPositive) + " points near +Hmax and " +
                        std::to_string(check.fit.pointsNegative) + " near -Hmax"
                  : std::to_string(check.fit.pointsNegative) + " points at the far end") +
             " in the fit range): local slope used";
    case ResultDoubt::NegativeHc:
      return curve + ": saturated fraction Hc negative (" + N(w.value) + " mT)";
    case ResultDoubt::NegativeHcr:
      return curve + ": saturated fraction Hcr negative (" + N(w.value) + " mT)";
    case ResultDoubt::BeyondData:
      return curve + ": saturated fraction " + (w.curve == ResultCurve::Loop ? "Hc " : "Hcr ") +
             N(w.value) + " mT beyond the largest field measured (" + N(w.reference) +
             " mT): not found";
    case ResultDoubt::MsAboveMeasured:
      return curve + ": Ms " + N(w.value) + " above the largest moment measured " +
             N(w.reference) + " uAm2";
    case ResultDoubt::MrsMsAboveOne:
      return curve + ": Mrs/Ms " + N(w.value) + " above 1";
    case ResultDoubt::KsatAboveK0:
      return curve + ": Ksat/K0 " + N(w.value) + " +- " + N(w.reference) + " % above 100 %";
    case ResultDoubt::LocalMsDiffers:
      return curve + ": local Ms " + N(w.value) + " differs from the fitted Ms " +
             N(w.reference) + " +- " + N(check.fit.sigma) + " uAm2 (x" +
             N(RoundToDecimals(w.value / w.reference, 2)) + ")";
    case ResultDoubt::OpenLoop:
      return curve + ": open in the fit range: half the gap to the ascending branch falls by " +
             N(w.value) + " +- " + N(a.hysteresis.openLoop.fallError) + " uAm2 (" +
             Percent(w.value / static_cast<double>(w.reference)) + " % of Ms)";
    case ResultDoubt::ModelDependent:
      return curve + ": Ms " + N(w.reference) + " depends on the high-field model: the " +
             (check.used == HighFieldLineKind::Ats ? "line" : "approach to saturation") +
             " gives " + N(w.value) + " uAm2 (F " + N(check.fit.testF) + " p " +
             N(check.fit.testP) + ")";
    case ResultDoubt::UncertainSaturation:
      return curve + ": " + (w.curve == ResultCurve::Loop ? "Ms " : "Mrs ") + N(w.reference) +
             " uncertain: sigma " + N(w.value) + " uAm2 = " +
             Percent(w.value / static_cast<double>(w.reference)) +
             " % (standard error " + N(check.fit.standardError) + " fit range " +
             N(check.fit.rangeShift) + " ends " + N(check.fit.endsShift) + ")";
  }
  return curve;
}

class CsvWriter : public BlockTableWriter {
 public:
  CsvWriter(std::ostream& out, bool units) : BlockTableWriter(out), units_(units) {}

  void FormatRow(const BatchSample& sample, std::size_t index, std::string& out) const override {
    if (index == 0) Header(out);
    AppendCsvField(sample.file, out);
    out += ',';
    AppendCsvField(Cp437ToUtf8(sample.name), out);
    out += ',';
    AppendCsvNumber(Finite(sample.mass), out);
    for (const ResultQuantity& quantity : ResultQuantities()) {
      const ResultCell cell = quantity.CellOf(sample.analysis);
      out += ',';
      AppendCsvNumber(ValueOf(cell), out);
      out += ',';
      AppendCsvNumber(ErrorOf(cell), out);
    }
    for (const ResultQuantity& quantity : ResultQuantities()) {
      const ResultCell cell = quantity.CellOf(sample.analysis);
      out += ',';
      AppendCsvNumber(ValueShownOf(cell), out);
      out += ',';
      AppendCsvNumber(ErrorShownOf(cell), out);
    }
    for (const HighFieldColumn& column : kHighFieldColumns) {
      out += ',';
      AppendCsvNumber(HighFieldNumber(column, sample), out);
    }
    out += ',';
    AppendCsvField(HighFieldMethodText(sample.analysis), out);
    out += ',';
    AppendCsvField(WarningDetail(sample.analysis, true), out);
    for (const QualityColumn& column : QualityColumns()) {
      out += ',';
      AppendCsvNumber(QualityOf(sample, column), out);
    }
    out += ',';
    if (sample.quality) AppendCsvField(sample.quality->corrections, out);
    out += ',';
    AppendCsvField(LoopBranchesText(sample.analysis), out);
    out += ',';
    AppendCsvField(ParameterNotesText(sample.analysis), out);
    out += kLineEnd;
  }

 private:
  // RFC 4180 line ends; every common reader takes them, and the program's own files end
  // their lines the same way.
  static constexpr const char* kLineEnd = "\r\n";

  // An empty table is its header alone; the header is written with the first row (or at
  // the end), so that a file that cannot be opened leaves standard output empty.
  void FormatEnd(std::size_t rows, std::string& out) const override {
    if (rows == 0) Header(out);
  }

  void Header(std::string& out) const {
    std::string header = "file,name,mass";
    std::string shown;
    // The units line: the mass in g (the susceptibilities take it so), the texts none.
    std::string units = ",,g";
    std::string shownUnits;
    for (const ResultQuantity& quantity : ResultQuantities()) {
      const std::string name = quantity.key;
      header += "," + name + "," + name + "_error";
      shown += "," + name + "_shown," + name + "_error_shown";
      const std::string unit = CsvField(UnitText(quantity.unit));
      units += "," + unit + "," + unit;
      shownUnits += "," + unit + "," + unit;
    }
    for (const HighFieldColumn& column : kHighFieldColumns) {
      shown += ',';
      shown += column.name;
      shownUnits += ',';
      shownUnits += CsvField(column.unit);
    }
    std::string quality, qualityUnits;
    for (const QualityColumn& column : QualityColumns()) {
      quality += ',';
      quality += column.name;
      qualityUnits += ',';
      qualityUnits += CsvField(column.unit != nullptr ? column.unit : "");
    }
    out += header + shown + ",high_field_method,warning" + quality +
           ",corrections,loop_branches,parameter_notes" + kLineEnd;
    if (units_) out += units + shownUnits + ",," + qualityUnits + ",,," + kLineEnd;
  }

  bool units_;
};

class JsonWriter : public BlockTableWriter {
 public:
  explicit JsonWriter(std::ostream& out) : BlockTableWriter(out) {}

  void FormatRow(const BatchSample& sample, std::size_t index, std::string& out) const override {
    out += index == 0 ? "[\n" : ",\n";
    out += "{\"file\":";
    AppendJsonString(ValidUtf8(sample.file), out);
    out += ",\"name\":";
    AppendJsonString(Cp437ToUtf8(sample.name), out);
    out += ",\"mass\":";
    AppendJsonNumber(Finite(sample.mass), out);
    const auto member = [&out](const char* name, const char* suffix, const CellNumber& number) {
      out += '"';
      out += name;
      out += suffix;
      out += "\":";
      AppendJsonNumber(number, out);
    };
    for (const ResultQuantity& quantity : ResultQuantities()) {
      const ResultCell cell = quantity.CellOf(sample.analysis);
      out += ',';
      member(quantity.key, "", ValueOf(cell));
      out += ',';
      member(quantity.key, "_error", ErrorOf(cell));
    }
    out += ",\"shown\":{";
    bool first = true;
    for (const ResultQuantity& quantity : ResultQuantities()) {
      const ResultCell cell = quantity.CellOf(sample.analysis);
      if (!first) out += ',';
      first = false;
      member(quantity.key, "", ValueShownOf(cell));
      out += ',';
      member(quantity.key, "_error", ErrorShownOf(cell));
    }
    out += '}';
    for (const HighFieldColumn& column : kHighFieldColumns) {
      out += ',';
      member(column.name, "", HighFieldNumber(column, sample));
    }
    out += ",\"high_field_method\":";
    AppendJsonString(HighFieldMethodText(sample.analysis), out);
    out += ",\"warning\":";
    const std::string warning = WarningDetail(sample.analysis, true);
    if (warning.empty()) {
      out += "null";
    } else {
      AppendJsonString(warning, out);
    }
    for (const QualityColumn& column : QualityColumns()) {
      out += ',';
      member(column.name, "", QualityOf(sample, column));
    }
    out += ",\"corrections\":";
    if (sample.quality) {
      AppendJsonString(sample.quality->corrections, out);
    } else {
      out += "null";
    }
    const auto text = [&out](const char* name, const std::string& value) {
      out += ",\"";
      out += name;
      out += "\":";
      if (value.empty()) {
        out += "null";
      } else {
        AppendJsonString(value, out);
      }
    };
    text("loop_branches", LoopBranchesText(sample.analysis));
    text("parameter_notes", ParameterNotesText(sample.analysis));
    out += '}';
  }

 private:
  void FormatEnd(std::size_t rows, std::string& out) const override {
    out += rows == 0 ? "[\n]\n" : "\n]\n";
  }
};

}  // namespace

void BatchTableWriter::Row(const BatchSample& sample) {
  rowText_.clear();
  FormatRow(sample, RowsWritten(), rowText_);
  WriteFormatted(rowText_, 1);
}

void BlockTableWriter::WriteFormatted(std::string_view text, std::size_t count) {
  // Blocks of this size take a few system calls for a whole table, and keep little in hand.
  constexpr std::size_t kBlockBytes = 64 * 1024;
  if (block_.size() + text.size() <= kBlockBytes) {
    block_ += text;
    rows_ += count;
    return;
  }
  Deliver(block_, rows_);
  block_.clear();
  rows_ += count;
  if (text.size() >= kBlockBytes) {
    Deliver(text, rows_);
  } else {
    block_ += text;
  }
}

void BlockTableWriter::Deliver(std::string_view text, std::size_t rowsThrough) {
  // Flushed at once, so that a failing write is seen with the rows it failed on.
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  out_.flush();
  if (out_) delivered_ = rowsThrough;
}

void BlockTableWriter::Flush() {
  Deliver(block_, rows_);
  block_.clear();
}

void BlockTableWriter::Finish() {
  FormatEnd(rows_, block_);
  Flush();
}

std::string HighFieldMethodText(const SampleAnalysis& analysis) {
  const HighFieldCheck& loop = analysis.hysteresis.highFieldCheck;
  const HighFieldCheck& remanence = analysis.remanence.highFieldCheck;
  const bool hasLoop = analysis.hysteresis.present;
  const bool hasRemanence = analysis.remanence.present;
  const HighFieldLineKind wanted = IsFittedLine(loop.wanted) ? loop.wanted : remanence.wanted;
  std::string text;
  switch (wanted) {
    case HighFieldLineKind::Local:
      return "local";
    case HighFieldLineKind::Fit:
      text = "fit";
      break;
    case HighFieldLineKind::Ats:
      text = "ats";
      break;
  }
  std::vector<std::string> notes;
  if (hasLoop && loop.fitFallback) notes.push_back("loop local");
  if (hasLoop && loop.wanted == HighFieldLineKind::Ats && loop.used == HighFieldLineKind::Fit) {
    notes.push_back("loop line");
  }
  if (hasRemanence && remanence.fitFallback) notes.push_back("remanence local");
  for (std::size_t i = 0; i < notes.size(); ++i) {
    text += (i == 0 ? " (" : " and ") + notes[i];
  }
  return notes.empty() ? text : text + ")";
}

std::string WarningDetail(const SampleAnalysis& analysis, bool notes) {
  std::string text;
  for (const ResultWarning& warning : analysis.warnings) {
    text += (text.empty() ? "" : "; ") + DetailOf(warning, analysis);
  }
  if (!notes) return text;
  for (const ResultWarning& note : analysis.notes) {
    text += (text.empty() ? "" : "; ") + DetailOf(note, analysis) +
            " with a negative high-field slope (diamagnetic: a note and no warning)";
  }
  return text;
}

std::string LoopBranchesText(const SampleAnalysis& analysis) {
  if (!analysis.hysteresis.present) return "";
  return analysis.hysteresis.loopBySymmetry ? "symmetry" : "measured";
}

std::string ParameterNotesText(const SampleAnalysis& analysis) {
  std::string text;
  for (const std::string& note : analysis.parameterNotes) {
    text += (text.empty() ? "" : "; ") + note;
  }
  return text;
}

CellTexts TextsOf(const ResultCell& cell) {
  CellTexts texts;
  AppendCsvNumber(ValueOf(cell), texts.value);
  AppendCsvNumber(ErrorOf(cell), texts.error);
  AppendCsvNumber(ValueShownOf(cell), texts.valueShown);
  AppendCsvNumber(ErrorShownOf(cell), texts.errorShown);
  return texts;
}

std::string JsonNumber(const std::string& numberText) {
  if (!numberText.empty() && numberText[0] == '.') return "0" + numberText;
  if (numberText.size() > 1 && numberText[0] == '-' && numberText[1] == '.') {
    return "-0" + numberText.substr(1);
  }
  return numberText;
}

std::string JsonString(std::string_view utf8) {
  std::string text;
  AppendJsonString(utf8, text);
  return text;
}

std::string CsvField(std::string_view text) {
  std::string field;
  AppendCsvField(text, field);
  return field;
}

std::span<const QualityColumn> QualityColumns() {
  static constexpr QualityColumn kColumns[] = {
      {"q", &ImportQuality::quality, "1"},
      {"noise_rms", &ImportQuality::noiseUam2, "uAm2"},
      {"closure_percent", &ImportQuality::closurePercent, "%"},
      {"b0", &ImportQuality::fieldOffsetMt, "mT"},
      {"b0_error", &ImportQuality::fieldOffsetErrorMt, "mT"},
      {"m0", &ImportQuality::momentOffsetUam2, "uAm2"},
      {"m0_error", &ImportQuality::momentOffsetErrorUam2, "uAm2"},
      {"mrs_total_two_branch", &ImportQuality::mrsTwoBranch, "uAm2"},
      {"mrs_total_two_branch_error", &ImportQuality::mrsTwoBranchError, "uAm2"},
      {"hc_total_two_branch", &ImportQuality::hcTwoBranch, "mT"},
      {"hc_total_two_branch_error", &ImportQuality::hcTwoBranchError, "mT"},
      {"hc_sat_two_branch", &ImportQuality::hcSatTwoBranch, "mT"},
      {"hc_sat_two_branch_error", &ImportQuality::hcSatTwoBranchError, "mT"},
      // As MagIC names the measuring temperature.
      {"meas_temp", &ImportQuality::temperatureK, "K"},
  };
  return kColumns;
}

std::unique_ptr<BatchTableWriter> MakeCsvWriter(std::ostream& out, bool units) {
  return std::make_unique<CsvWriter>(out, units);
}

std::unique_ptr<BatchTableWriter> MakeJsonWriter(std::ostream& out) {
  return std::make_unique<JsonWriter>(out);
}

}  // namespace hystrem

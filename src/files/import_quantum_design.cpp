// How a Quantum Design data file becomes specimens:
//
// 1. The header's INFO lines give the sample's name, comment and mass. Two forms exist:
//    "INFO,VALUE,KEY" (PPMS VSM, MPMS3; the value may hold commas) and "INFO, KEY, VALUE"
//    (older MPMS files).
// 2. The column line names the columns; the field, the moment (the VSM's "Moment (emu)",
//    the DC scan's free-centre fit, or the older "Long Moment (emu)": whichever of them
//    holds values), its standard error, the temperature and the time stamp are taken by
//    name. A row without a moment (a comment, a status row) is skipped and counted.
// 3. The points are split where the temperature leaves the tolerance of the part's mean,
//    and each part is a loop or not by its field: a part whose field hardly changes is a
//    temperature sweep or a time series; one whose field changes is split into loops at
//    the sweep that repeats a direction, and a loop needs a sweep through zero field. An
//    initial curve stays with the loop it starts.

#include "files/import_quantum_design.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "files/curve_branches.h"
#include "files/import_text.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "text/cp437.h"

namespace hystrem {

namespace {

std::string Format(double x, int significant = 4) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*g", significant, x);
  return buffer;
}

// The items of a comma-separated line; double quotes enclose an item that holds commas
// ("MvsH, 20 C"), and are dropped.
std::vector<std::string> CsvItems(std::string_view line) {
  std::vector<std::string> items(1);
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      items.emplace_back();
    } else {
      items.back() += c;
    }
  }
  for (auto& item : items) item = Trim(item);
  return items;
}

struct Header {
  std::string material, comment;
  std::optional<double> massMg;
  long massLine = 0;
  std::string massText;
};

bool IsInfoKey(const std::string& text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || c == '_' || (c >= '0' && c <= '9');
  });
}

void ReadInfo(const std::vector<std::string>& items, long line, Header& header) {
  if (items.size() < 3) return;
  std::string key, value;
  if (IsInfoKey(items.back()) && items.back().find('_') != std::string::npos) {
    key = items.back();
    for (std::size_t i = 1; i + 1 < items.size(); ++i) {
      value += (i > 1 ? ", " : "") + items[i];
    }
  } else {
    key = items[1];
    for (std::size_t i = 2; i < items.size(); ++i) value += (i > 2 ? ", " : "") + items[i];
  }
  value = Trim(value);
  if (key == "SAMPLE_MATERIAL" || key == "NAME") {
    header.material = value;
  } else if (key == "SAMPLE_COMMENT" || key == "COMMENT") {
    header.comment = value;
  } else if (key == "SAMPLE_MASS" || key == "WEIGHT") {
    header.massText = value;
    header.massLine = line;
    const auto mass = ParseInstrumentDecimal(value);
    if (mass && *mass > 0) header.massMg = *mass;
  }
}

// A column's unit: the text between the last parentheses of its name, lower case.
std::string UnitOf(const std::string& name) {
  const std::size_t open = name.rfind('(');
  const std::size_t close = name.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return "";
  return Lower(Trim(std::string_view(name).substr(open + 1, close - open - 1)));
}

std::string NameOf(const std::string& column) {
  const std::size_t open = column.rfind('(');
  return Lower(Trim(std::string_view(column).substr(0, open)));
}

int ColumnNamed(const std::vector<std::string>& columns,
                std::initializer_list<const char*> names) {
  for (const char* wanted : names) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (NameOf(columns[i]) == wanted) return static_cast<int>(i);
    }
  }
  return -1;
}

// The moment columns a file may hold, each with its error column, in order of preference.
struct MomentColumn {
  const char* moment;
  const char* error;
};
constexpr MomentColumn kMomentColumns[] = {
    {"moment", "m. std. err."},
    {"dc moment free ctr", "dc moment err free ctr"},
    {"dc moment fixed ctr", "dc moment err fixed ctr"},
    {"long moment", "long scan std dev"},
};

double FieldScaleMt(const std::string& path, long line, const std::string& column) {
  const std::string unit = UnitOf(column);
  if (unit == "oe") return 0.1;
  if (unit == "mt") return 1;
  if (unit == "t" || unit == "tesla") return 1000;
  throw HystremError(path, line, "the field column \"" + column + "\" has an unknown unit");
}

double MomentScaleUam2(const std::string& path, long line, const std::string& column) {
  const std::string unit = UnitOf(column);
  if (unit == "emu") return 1000;
  if (unit == "am2" || unit == "am^2" || unit == "a m2" || unit == "a m^2") return 1e6;
  throw HystremError(path, line, "the moment column \"" + column + "\" has an unknown unit");
}

struct Row {
  ImportPoint point;
  std::optional<double> temperatureK;
};

// A number cell: none when empty; a NaN or an infinity is said and taken as empty.
std::optional<double> Cell(const std::vector<std::string>& items, int index,
                           const std::string& path, long line, const std::string& column,
                           std::vector<ImportWarning>& warnings, bool& bad) {
  if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return std::nullopt;
  const std::string& text = items[static_cast<std::size_t>(index)];
  if (text.empty()) return std::nullopt;
  if (const auto value = ParseInstrumentDecimal(text)) return value;
  if (IsNonFiniteNumber(text)) {
    warnings.push_back({path, line, "\"" + text + "\" in " + column +
                                        " is not a finite number: the row is left out"});
    bad = true;
    return std::nullopt;
  }
  throw HystremError(path, line, "\"" + text.substr(0, 40) + "\" in " + column +
                                     " is not a number");
}

// --- Splitting ------------------------------------------------------------------------

// A run of rows in measuring order (indices into the rows, end exclusive).
struct Part {
  std::size_t begin = 0, end = 0;
  bool fieldSweep = false;
};

double MeanTemperature(const std::vector<Row>& rows, std::size_t begin, std::size_t end) {
  double sum = 0;
  int n = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (rows[i].temperatureK) {
      sum += *rows[i].temperatureK;
      ++n;
    }
  }
  return n > 0 ? sum / n : std::nan("");
}

// Parts of one temperature, consecutive in measuring order.
std::vector<Part> TemperatureParts(const std::vector<Row>& rows) {
  std::vector<Part> parts;
  std::size_t begin = 0;
  double sum = 0;
  int n = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& t = rows[i].temperatureK;
    if (t && n > 0 && std::fabs(*t - sum / n) > TemperatureToleranceK(sum / n)) {
      parts.push_back({begin, i});
      begin = i;
      sum = 0;
      n = 0;
    }
    if (t) {
      sum += *t;
      ++n;
    }
  }
  parts.push_back({begin, rows.size()});
  return parts;
}

// A field that changes by no more than this over a part is held fixed: 1 mT, or 1 % of
// the part's largest field.
bool FieldChanges(const std::vector<Row>& rows, const Part& part) {
  double low = HUGE_VAL, high = -HUGE_VAL, largest = 0;
  for (std::size_t i = part.begin; i < part.end; ++i) {
    low = std::min(low, rows[i].point.fieldMt);
    high = std::max(high, rows[i].point.fieldMt);
    largest = std::max(largest, std::fabs(rows[i].point.fieldMt));
  }
  return high - low > std::max(1.0, 0.01 * largest);
}

std::string TemperatureText(double kelvin) {
  if (std::isnan(kelvin)) return "";
  // Whole kelvins above 10 K, tenths below (loops at 2.5 and 3 K).
  const double rounded = kelvin >= 10 ? std::round(kelvin) : std::round(kelvin * 10) / 10;
  return Format(rounded, 6) + "K";
}

std::string RangeText(double a, double b, const char* unit) {
  if (std::fabs(a - b) < 1e-9) return Format(a) + " " + unit;
  return Format(a) + " to " + Format(b) + " " + unit;
}

std::string LinesText(const std::vector<Row>& rows, const Part& part) {
  return "lines " + std::to_string(rows[part.begin].point.line) + " to " +
         std::to_string(rows[part.end - 1].point.line);
}

// What a part that is not a loop is, for the summary and for the refusal of a file
// without a loop.
std::string Describe(const std::vector<Row>& rows, const Part& part, bool fieldSweep) {
  const std::size_t count = part.end - part.begin;
  double tLow = HUGE_VAL, tHigh = -HUGE_VAL;
  for (std::size_t i = part.begin; i < part.end; ++i) {
    if (rows[i].temperatureK) {
      tLow = std::min(tLow, *rows[i].temperatureK);
      tHigh = std::max(tHigh, *rows[i].temperatureK);
    }
  }
  const bool hasTemperature = tLow <= tHigh;
  const double first = rows[part.begin].point.fieldMt;
  const double last = rows[part.end - 1].point.fieldMt;
  std::string text;
  if (fieldSweep) {
    text = "a field sweep from " + Format(first) + " to " + Format(last) +
           " mT that is no loop (no sweep through zero field)";
    if (hasTemperature) text += " at " + TemperatureText((tLow + tHigh) / 2);
  } else if (hasTemperature && tHigh - tLow > TemperatureToleranceK(tLow)) {
    text = "a temperature sweep at " + Format(first) + " mT, " +
           RangeText(rows[part.begin].temperatureK.value_or(tLow),
                     rows[part.end - 1].temperatureK.value_or(tHigh), "K");
  } else {
    text = "a time series at " + Format(first) + " mT" +
           (hasTemperature ? " and " + TemperatureText((tLow + tHigh) / 2) : std::string());
  }
  return text + " (" + std::to_string(count) + (count == 1 ? " point, " : " points, ") +
         LinesText(rows, part) + ")";
}

// The loops of a part that is a field sweep: its sweeps from one turn to the next, a new
// loop where a sweep through zero field runs in a direction the loop already has. A loop
// needs one such sweep; what has none is given back in `rest`.
void SplitLoops(const std::vector<Row>& rows, const Part& part, std::vector<Part>& loops,
                std::vector<Part>& rest) {
  std::vector<ImportPoint> points;
  for (std::size_t i = part.begin; i < part.end; ++i) points.push_back(rows[i].point);
  for (auto& p : points) p.segment = 0;
  const std::vector<Sweep> sweeps = SweepsOf(points);
  double largest = 0;
  for (const auto& p : points) largest = std::max(largest, std::fabs(p.fieldMt));
  const auto throughZero = [&](const Sweep& s) {
    const double a = points[s.begin].fieldMt, b = points[s.end].fieldMt;
    // Both ends well away from zero: an initial curve starts at zero, maybe a hair below.
    return s.direction != 0 && ((a > 0 && b < 0) || (a < 0 && b > 0)) &&
           std::min(std::fabs(a), std::fabs(b)) > 0.25 * largest;
  };
  std::size_t begin = 0;  // first point of the loop being built
  bool down = false, up = false;
  for (const Sweep& s : sweeps) {
    if (!throughZero(s)) continue;
    bool& seen = s.direction < 0 ? down : up;
    if (seen) {
      loops.push_back({part.begin + begin, part.begin + s.begin, true});
      begin = s.begin;
      down = up = false;
    }
    (s.direction < 0 ? down : up) = true;
  }
  if (down || up) {
    loops.push_back({part.begin + begin, part.end, true});
  } else {
    rest.push_back({part.begin, part.end, true});
  }
}

}  // namespace

bool IsQuantumDesignFirstLine(std::string_view line) {
  return Lower(Trim(line)) == "[header]";
}

double TemperatureToleranceK(double temperatureK) {
  return std::max(0.5, 0.01 * std::fabs(temperatureK));
}

QuantumDesignImport ReadQuantumDesignLines(const std::string& path,
                                           const std::vector<std::string>& lines) {
  if (lines.empty() || !IsQuantumDesignFirstLine(lines[0])) {
    throw HystremError(path, 1,
                       "not a Quantum Design data file (no \"[Header]\" on its first line)");
  }
  Header header;
  std::size_t n = 1;
  for (; n < lines.size(); ++n) {
    const std::string text = Trim(lines[n]);
    if (Lower(text) == "[data]") break;
    const std::vector<std::string> items = CsvItems(text);
    if (items[0] == "INFO") ReadInfo(items, static_cast<long>(n) + 1, header);
  }
  if (n >= lines.size()) {
    throw HystremError(path, 0, "no \"[Data]\" line: the header is all the file holds");
  }
  ++n;
  while (n < lines.size() && Trim(lines[n]).empty()) ++n;
  if (n >= lines.size()) {
    throw HystremError(path, static_cast<long>(n),
                       "no column names after \"[Data]\": the file holds no measurement");
  }
  const long columnLine = static_cast<long>(n) + 1;
  const std::vector<std::string> columns = CsvItems(lines[n]);
  const int field = ColumnNamed(columns, {"magnetic field", "field"});
  if (field < 0) {
    throw HystremError(path, columnLine,
                       "no \"Magnetic Field (Oe)\" or \"Field (Oe)\" column: not a "
                       "measurement against the field");
  }
  // Which moment column: the first of the known ones that holds a value in any row.
  int moment = -1, error = -1;
  for (const MomentColumn& candidate : kMomentColumns) {
    const int index = ColumnNamed(columns, {candidate.moment});
    if (index < 0) continue;
    bool filled = false;
    for (std::size_t k = n + 1; k < lines.size() && !filled; ++k) {
      const std::vector<std::string> items = CsvItems(lines[k]);
      filled = static_cast<std::size_t>(index) < items.size() &&
               !items[static_cast<std::size_t>(index)].empty();
    }
    if (moment < 0 || filled) {
      moment = index;
      error = ColumnNamed(columns, {candidate.error});
      if (filled) break;
    }
  }
  if (moment < 0) {
    throw HystremError(path, columnLine,
                       "no moment column (\"Moment (emu)\", \"DC Moment Free Ctr (emu)\" or "
                       "\"Long Moment (emu)\"): not a magnetisation measurement");
  }
  const double fieldScale = FieldScaleMt(path, columnLine, columns[static_cast<std::size_t>(field)]);
  const double momentScale =
      MomentScaleUam2(path, columnLine, columns[static_cast<std::size_t>(moment)]);
  double errorScale = 0;
  if (error >= 0) {
    // A standard deviation without a unit is in the moment's.
    const std::string& errorName = columns[static_cast<std::size_t>(error)];
    errorScale = UnitOf(errorName).empty() ? momentScale
                                           : MomentScaleUam2(path, columnLine, errorName);
  }
  const int temperature = ColumnNamed(columns, {"temperature"});
  const int time = ColumnNamed(columns, {"time stamp", "time"});

  QuantumDesignImport result;
  std::vector<ImportWarning> warnings;
  std::vector<Row> rows;
  std::size_t withoutMoment = 0, dataRows = 0;
  for (std::size_t k = n + 1; k < lines.size(); ++k) {
    if (Trim(lines[k]).empty()) continue;
    ++dataRows;
    const long line = static_cast<long>(k) + 1;
    const std::vector<std::string> items = CsvItems(lines[k]);
    bool bad = false;
    const auto cell = [&](int index) {
      if (index < 0) return std::optional<double>();
      return Cell(items, index, path, line, "\"" + columns[static_cast<std::size_t>(index)] + "\"",
                  warnings, bad);
    };
    const auto h = cell(field);
    const auto m = cell(moment);
    const auto e = cell(error);
    const auto t = cell(temperature);
    const auto s = cell(time);
    if (bad) continue;
    if (!m || !h) {
      ++withoutMoment;
      continue;
    }
    Row row;
    row.point.fieldMt = *h * fieldScale;
    row.point.momentUam2 = *m * momentScale;
    if (e) row.point.momentErrorUam2 = std::fabs(*e) * errorScale;
    if (s) row.point.timeS = *s;
    row.point.line = line;
    row.temperatureK = t;
    rows.push_back(row);
  }
  if (dataRows == 0) {
    throw HystremError(path, columnLine,
                       "no data rows after the column names: the file holds no measurement "
                       "(an empty file, or one whose measurement was stopped before its "
                       "first point)");
  }
  if (rows.empty()) {
    throw HystremError(path, columnLine,
                       "none of its " + std::to_string(dataRows) +
                           " data rows has a field and a moment");
  }
  const std::string file = FileNameOf(path);
  if (withoutMoment > 0) {
    result.summary.push_back(file + ": " + std::to_string(withoutMoment) +
                             (withoutMoment == 1 ? " row" : " rows") +
                             " without a field or a moment skipped");
  }

  // Parts of one temperature; neighbouring parts whose field is held fixed are one
  // measurement (a temperature sweep steps out of the tolerance at every point).
  std::vector<Part> parts;
  for (Part part : TemperatureParts(rows)) {
    part.fieldSweep = FieldChanges(rows, part);
    if (!part.fieldSweep && !parts.empty() && !parts.back().fieldSweep &&
        std::fabs(rows[parts.back().begin].point.fieldMt - rows[part.begin].point.fieldMt) <=
            std::max(1.0, 0.01 * std::fabs(rows[part.begin].point.fieldMt))) {
      parts.back().end = part.end;
    } else {
      parts.push_back(part);
    }
  }
  // A measurement at a fixed field that starts (or ends) at a loop's temperature shares
  // its first points with the loop's part: they go to the measurement.
  const auto atField = [&](std::size_t i, double fieldMt) {
    return std::fabs(rows[i].point.fieldMt - fieldMt) <= std::max(1.0, 0.01 * std::fabs(fieldMt));
  };
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (!parts[k].fieldSweep) continue;
    if (k + 1 < parts.size() && !parts[k + 1].fieldSweep) {
      const double fieldMt = rows[parts[k + 1].begin].point.fieldMt;
      while (parts[k].end - parts[k].begin > 1 && atField(parts[k].end - 1, fieldMt)) {
        --parts[k].end;
        --parts[k + 1].begin;
      }
    }
    if (k > 0 && !parts[k - 1].fieldSweep) {
      const double fieldMt = rows[parts[k - 1].end - 1].point.fieldMt;
      while (parts[k].end - parts[k].begin > 1 && atField(parts[k].begin, fieldMt)) {
        ++parts[k].begin;
        ++parts[k - 1].end;
      }
    }
  }
  std::vector<Part> loops;
  std::vector<std::string> others;
  for (const Part& part : parts) {
    std::vector<Part> rest;
    if (part.fieldSweep) {
      SplitLoops(rows, part, loops, rest);
    } else {
      rest.push_back(part);
    }
    for (const Part& r : rest) others.push_back(Describe(rows, r, r.fieldSweep));
  }
  if (loops.empty()) {
    std::string holds;
    for (std::size_t i = 0; i < others.size(); ++i) {
      holds += (i == 0 ? "" : i + 1 == others.size() ? " and " : ", ") + others[i];
    }
    throw HystremError(path, 0, "holds no hysteresis loop, only " + holds);
  }
  for (const auto& text : others) result.summary.push_back(file + ": left out: " + text);

  std::string name = header.material;
  if (name.empty()) name = NameWithoutExtension(path);
  std::vector<std::string> used;
  for (const Part& loop : loops) {
    ImportedSpecimen specimen;
    const double kelvin = MeanTemperature(rows, loop.begin, loop.end);
    std::string loopName = name;
    if (!std::isnan(kelvin)) {
      loopName += " " + TemperatureText(kelvin);
      specimen.temperatureK = kelvin;
    }
    // Two loops at one temperature are two specimens.
    const std::string base = loopName;
    for (int k = 2; std::find(used.begin(), used.end(), loopName) != used.end(); ++k) {
      loopName = base + " " + std::to_string(k);
    }
    used.push_back(loopName);
    specimen.warnings = warnings;
    warnings.clear();
    specimen.nameSuffix = ImportedText(loopName.substr(name.size()), path, specimen.warnings);
    if (!specimen.nameSuffix.empty()) specimen.nameSuffix.insert(0, " ");
    specimen.name = ImportedText(name, path, specimen.warnings);
    if (specimen.name.empty()) specimen.name = "SAMPLE";
    specimen.name += specimen.nameSuffix;
    specimen.note = ImportedText(file + ": " + LinesText(rows, loop) +
                                     (header.comment.empty() ? "" : "; " + header.comment),
                                 path, specimen.warnings);
    if (header.massMg) {
      specimen.massG = *header.massMg / 1000;
      specimen.massSource = path + " (line " + std::to_string(header.massLine) + ", " +
                            header.massText + " mg)";
    }
    specimen.loop.file = path;
    specimen.loop.label = file + " " + TemperatureText(kelvin);
    for (std::size_t i = loop.begin; i < loop.end; ++i) {
      specimen.loop.points.push_back(rows[i].point);
    }
    result.specimens.push_back(std::move(specimen));
  }
  return result;
}

}  // namespace hystrem

// MicroMag data files as the instrument software exports them.
//
// A file opens with "MicroMag 2900/3900 Data File (Series ...)" and a line naming the
// measurement ("Direct moment vs. field; Initial magnetization; Hysteresis loop",
// "Remanence curves:  IRM + DCD", ...). A header follows: sections of "Key   value" lines
// (older series write "Key : value" or "Key = value"), among them "Units of measure"
// (cgs: Oe and emu; Hybrid SI and mks: T and Am2; SI: A/m and Am2), the sample's mass and,
// for remanence curves, the saturating field. A table of segments ("Segment ... Final
// Index") may come next. The data are comma-separated number lines under a heading that
// names the columns and their units in parentheses; blank lines separate the measuring
// segments, and "MicroMag 2900/3900 Data File ends" closes the file. The first two columns
// are the raw field and moment (or remanence); later columns (processed values, a
// temperature) are not read. The files are Latin-1 text.

#include "files/import_micromag.h"

#include <cmath>
#include <map>
#include <numbers>
#include <optional>

#include "files/import_text.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "text/cp437.h"

namespace hystrem {

namespace {

// The numbers of a data line; nothing when any comma-separated item is not a number.
std::optional<std::vector<double>> NumbersOf(const std::string& line) {
  std::vector<double> numbers;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    const auto value = ParseInstrumentDecimal(std::string_view(line).substr(
        start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!value) return std::nullopt;
    numbers.push_back(*value);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (numbers.size() < 2) return std::nullopt;
  return numbers;
}

// A line of numbers of which some are NaN or infinite.
bool IsNonFiniteLine(const std::string& line) {
  const std::vector<std::string> items = Split(line, ',');
  if (items.size() < 2) return false;
  bool nonFinite = false;
  for (const auto& item : items) {
    if (IsNonFiniteNumber(item)) {
      nonFinite = true;
    } else if (!ParseInstrumentDecimal(item)) {
      return false;
    }
  }
  return nonFinite;
}

// A header line's key (lower case) and value: the key ends at a colon, an equals sign or
// the first run of two blanks.
std::optional<std::pair<std::string, std::string>> KeyValueOf(const std::string& line) {
  std::size_t split = std::string::npos, skip = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ':' || line[i] == '=') {
      split = i;
      skip = 1;
      break;
    }
    if (line[i] == ' ' && i + 1 < line.size() && line[i + 1] == ' ' && i > 0) {
      split = i;
      skip = 2;
      break;
    }
  }
  if (split == std::string::npos) return std::nullopt;
  const std::string key = Lower(Trim(std::string_view(line).substr(0, split)));
  if (key.empty()) return std::nullopt;
  return std::make_pair(key, Trim(std::string_view(line).substr(split + skip)));
}

// The words in parentheses of the column heading, in order: "(T)", "(Oe)", "(Am\xB2)".
std::vector<std::string> UnitsOf(const std::vector<std::string>& heading) {
  std::vector<std::string> units;
  for (const auto& line : heading) {
    std::size_t open = line.find('(');
    while (open != std::string::npos) {
      const std::size_t close = line.find(')', open);
      if (close == std::string::npos) break;
      units.push_back(Trim(std::string_view(line).substr(open + 1, close - open - 1)));
      open = line.find('(', close);
    }
  }
  return units;
}

// mT per unit of a field column; nothing for a unit that is not a field's.
std::optional<double> FieldScaleMt(const std::string& unit) {
  const std::string u = Lower(unit);
  if (u == "t" || u == "tesla") return 1000.0;
  if (u == "mt") return 1.0;
  if (u == "oe") return 0.1;
  if (u == "a/m") return 4e-4 * std::numbers::pi;  // mu0 H: 4 pi 1E-7 T per A/m
  return std::nullopt;
}

// uAm2 per unit of a moment column ("Am\xB2" in Latin-1, "Am2", "A m2", "emu").
std::optional<double> MomentScaleUam2(const std::string& unit) {
  std::string u;
  for (const char c : Lower(unit)) {
    if (c != ' ' && c != '^') u += c;
  }
  if (u == "emu") return 1000.0;
  if (u == "am2" || u == "am\xB2" || u == "am\xC2\xB2") return 1e6;
  return std::nullopt;
}

struct Units {
  double fieldMt = 0;
  double momentUam2 = 0;
  bool cgs = false;  // the mass is in g, else in kg
};

Units UnitsFor(const std::string& path, long headingLine, const std::string& system,
               const std::vector<std::string>& columnUnits) {
  Units units;
  const std::string s = Lower(system);
  std::optional<double> field, moment;
  if (s == "cgs") {
    field = 0.1;
    moment = 1000.0;
    units.cgs = true;
  } else if (s == "hybrid si" || s == "mks") {
    field = 1000.0;
    moment = 1e6;
  } else if (s == "si") {
    field = 4e-4 * std::numbers::pi;
    moment = 1e6;
  }
  // The column heading names the units of the very numbers: it decides.
  if (columnUnits.size() >= 2) {
    if (columnUnits[1].find('/') != std::string::npos) {
      throw HystremError(path, headingLine,
                         "the moments are normalised (unit " + columnUnits[1] +
                             "); export the measured moments");
    }
    const auto columnField = FieldScaleMt(columnUnits[0]);
    const auto columnMoment = MomentScaleUam2(columnUnits[1]);
    if (columnField) field = columnField;
    if (columnMoment) moment = columnMoment;
    if (columnField && columnMoment) units.cgs = Lower(columnUnits[1]) == "emu";
  }
  if (!field || !moment) {
    throw HystremError(path, headingLine,
                       "unknown units (\"Units of measure\" is \"" + system +
                           "\"): cgs, Hybrid SI, SI or column units (T), (Oe), (Am2), (emu) "
                           "are read");
  }
  units.fieldMt = *field;
  units.momentUam2 = *moment;
  return units;
}

enum class Kind { Loop, Remanence };

}  // namespace

bool IsMicroMagFirstLine(std::string_view line) {
  return Trim(line).rfind("MicroMag", 0) == 0;
}

ImportedSpecimen ReadMicroMagFile(const std::string& path) {
  const std::vector<std::string> lines = ReadImportLines(path);
  if (lines.empty() || !IsMicroMagFirstLine(lines[0])) {
    throw HystremError(path, 1, "not a MicroMag data file (no \"MicroMag\" on its first line)");
  }
  const std::string type = lines.size() > 1 ? Trim(lines[1]) : "";
  const std::string typeLower = Lower(type);
  Kind kind;
  if (typeLower.find("reversal") != std::string::npos) {
    // First-order reversal curves also say "moment vs. field"; they are not one loop.
    throw HystremError(path, 2, "first-order reversal curves (\"" + type +
                                    "\") are neither a hysteresis loop nor a remanence curve");
  }
  if (typeLower.find("remanence") != std::string::npos) {
    kind = Kind::Remanence;
  } else if (typeLower.find("hysteresis") != std::string::npos ||
             typeLower.find("moment vs. field") != std::string::npos ||
             typeLower.find("initial magnetization") != std::string::npos) {
    kind = Kind::Loop;
  } else {
    throw HystremError(path, 2,
                       "the measurement \"" + type +
                           "\" is neither a hysteresis loop nor a remanence curve");
  }

  std::map<std::string, std::string> header;  // first value of each key
  std::vector<std::string> block;             // text lines since the last blank line
  std::vector<std::string> heading;           // the block right above the first data line
  long headingLine = 0;
  std::vector<ImportPoint> points;
  std::vector<ImportWarning> nonFinite;
  std::size_t columns = 0;
  bool inSegmentTable = false, ended = false;
  int segment = 1;
  bool segmentHasData = false;
  for (std::size_t n = 2; n < lines.size() && !ended; ++n) {
    const long lineNumber = static_cast<long>(n) + 1;
    const std::string text = Trim(lines[n]);
    if (text.empty()) {
      inSegmentTable = false;
      block.clear();
      if (segmentHasData) {
        ++segment;
        segmentHasData = false;
      }
      continue;
    }
    if (text.rfind("MicroMag", 0) == 0) {
      ended = true;
      continue;
    }
    if (inSegmentTable) continue;
    if (text.rfind("Segment", 0) == 0 && points.empty()) {
      inSegmentTable = true;  // its heading and rows run to the next blank line
      continue;
    }
    if (IsNonFiniteLine(text)) {
      nonFinite.push_back({path, lineNumber, "a NaN or an infinity: the line is left out"});
      continue;
    }
    if (const auto numbers = NumbersOf(text)) {
      if (points.empty()) {
        heading = block;
        headingLine = lineNumber - static_cast<long>(block.size());
        columns = numbers->size();
      } else if (numbers->size() != columns) {
        throw HystremError(path, lineNumber,
                           "a data line with " + std::to_string(numbers->size()) +
                               " numbers where the others have " + std::to_string(columns));
      }
      ImportPoint p;
      p.fieldMt = (*numbers)[0];  // scaled once the units are known
      p.momentUam2 = (*numbers)[1];
      p.line = lineNumber;
      p.segment = segment;
      points.push_back(p);
      segmentHasData = true;
      continue;
    }
    if (!points.empty()) {
      throw HystremError(path, lineNumber,
                         "\"" + text.substr(0, 60) + "\" in the data section is not a line "
                         "of numbers separated by commas");
    }
    block.push_back(text);
    if (const auto kv = KeyValueOf(text)) header.emplace(kv->first, kv->second);
  }
  if (points.empty()) throw HystremError(path, 0, "no data lines");

  const auto value = [&](const std::string& key) -> std::string {
    const auto it = header.find(key);
    return it == header.end() ? "" : it->second;
  };
  const Units units =
      UnitsFor(path, headingLine, value("units of measure"), UnitsOf(heading));
  for (auto& p : points) {
    p.fieldMt *= units.fieldMt;
    p.momentUam2 *= units.momentUam2;
  }

  ImportedSpecimen specimen;
  specimen.warnings = std::move(nonFinite);
  specimen.name = ImportedText(NameWithoutExtension(path), path, specimen.warnings);
  if (specimen.name.empty()) specimen.name = "SAMPLE";
  const std::string file = FileNameOf(path);
  std::string description = value("description");
  if (description.size() >= 2 && description.front() == '"' && description.back() == '"') {
    description = description.substr(1, description.size() - 2);
  }
  specimen.note = ImportedText(
      file + ": " + type + (description.empty() ? "" : "; " + description), path,
      specimen.warnings);

  if (const auto mass = ParseInstrumentDecimal(value("mass"))) {
    specimen.massG = units.cgs ? *mass : *mass * 1000.0;
    specimen.massSource = path;
    specimen.massCaution = std::string("mass read from the header in ") +
                           (units.cgs ? "g" : "kg") + " (the unit system's mass unit): " +
                           value("mass") + "; give --mass in grams if that is not right";
  } else {
    specimen.massSource = path;
  }

  ImportCurve curve;
  curve.file = path;
  curve.label = file;
  if (kind == Kind::Loop) {
    curve.points = std::move(points);
    specimen.loop = std::move(curve);
    return specimen;
  }

  if (const auto saturating = ParseInstrumentDecimal(value("saturating field"))) {
    specimen.saturatingFieldMt = std::fabs(*saturating) * units.fieldMt;
  }
  // Segments are IRM acquisition or DCD by what the file says it holds; where it says
  // both, by the sign of the segment's farthest field (acquisition in forward fields, DCD
  // in reverse fields).
  const bool saysIrm = typeLower.find("irm") != std::string::npos;
  const bool saysDcd = typeLower.find("dcd") != std::string::npos;
  ImportCurve irm = curve, backfield = curve;
  std::size_t begin = 0;
  for (std::size_t i = 1; i <= points.size(); ++i) {
    if (i < points.size() && points[i].segment == points[begin].segment) continue;
    const ImportPoint* farthest = &points[begin];
    for (std::size_t k = begin; k < i; ++k) {
      if (std::fabs(points[k].fieldMt) > std::fabs(farthest->fieldMt)) farthest = &points[k];
    }
    const bool acquisition = saysIrm && (!saysDcd || farthest->fieldMt > 0);
    auto& target = acquisition ? irm.points : backfield.points;
    if (!target.empty()) {
      throw HystremError(path, points[begin].line,
                         std::string("a second ") + (acquisition ? "IRM acquisition" : "DCD") +
                             " segment: one of each is read");
    }
    target.assign(points.begin() + static_cast<std::ptrdiff_t>(begin),
                  points.begin() + static_cast<std::ptrdiff_t>(i));
    begin = i;
  }
  specimen.irm = std::move(irm);
  specimen.backfield = std::move(backfield);
  return specimen;
}

}  // namespace hystrem

#include "files/import_vftb.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "files/import_text.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "text/cp437.h"

namespace hystrem {

namespace {

// "weight: 117 mg" -> grams; nothing when there is no weight or its unit is unknown.
std::optional<double> WeightInGrams(const std::string& headerLine) {
  const std::string lower = Lower(headerLine);
  const std::size_t key = lower.find("weight:");
  if (key == std::string::npos) return std::nullopt;
  std::string text = Trim(std::string_view(headerLine).substr(key + 7));
  const std::size_t tab = text.find('\t');
  if (tab != std::string::npos) text = Trim(std::string_view(text).substr(0, tab));
  std::size_t unitStart = text.find_first_not_of("0123456789.+-eE");
  if (unitStart == std::string::npos) unitStart = text.size();
  const auto value = ParseInstrumentDecimal(std::string_view(text).substr(0, unitStart));
  if (!value) return std::nullopt;
  const std::string unit = Lower(Trim(std::string_view(text).substr(unitStart)));
  if (unit == "mg") return *value / 1000;
  if (unit == "g" || unit.empty()) return *value;
  if (unit == "kg") return *value * 1000;
  return std::nullopt;
}

// The specimen's name: the header's "name:" up to a tab.
std::string HeaderName(const std::string& headerLine) {
  const std::string lower = Lower(headerLine);
  const std::size_t key = lower.find("name:");
  if (key == std::string::npos) return "";
  std::string name = Trim(std::string_view(headerLine).substr(key + 5));
  const std::size_t tab = name.find('\t');
  if (tab != std::string::npos) name = Trim(std::string_view(name).substr(0, tab));
  return name;
}

// The columns the reader uses, by the quantity and unit of each heading item.
struct Columns {
  long line = 0;
  int field = -1, magnetisation = -1, time = -1, deviation = -1;
  double fieldMt = 0;      // mT per unit of the field column
  double momentUam2 = 0;   // uAm2 per unit of the magnetisation column
  bool perGram = false;    // the column is per unit mass: times the weight in g x massScale
  double massScale = 1;    // unit masses per gram
};

Columns ColumnsOf(const std::string& path, long lineNumber, const std::string& heading) {
  Columns columns;
  columns.line = lineNumber;
  const std::vector<std::string> items = Split(heading, '\t');
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string item = Lower(items[i]);
    const std::size_t slash = item.find('/');
    const std::string quantity = Trim(std::string_view(item).substr(0, slash));
    std::string unit;
    if (slash != std::string::npos) unit = Trim(std::string_view(item).substr(slash + 1));
    std::string bareUnit;
    for (const char c : unit) {
      if (c != ' ') bareUnit += c;
    }
    const int index = static_cast<int>(i);
    if (quantity == "field" && columns.field < 0) {
      if (bareUnit == "oe") columns.fieldMt = 0.1;
      else if (bareUnit == "mt") columns.fieldMt = 1;
      else if (bareUnit == "t") columns.fieldMt = 1000;
      else throw HystremError(path, lineNumber, "unknown field unit \"" + unit + "\"");
      columns.field = index;
    } else if ((quantity == "mag" || quantity == "moment" || quantity == "magnetization" ||
                quantity == "magnetisation") &&
               columns.magnetisation < 0) {
      if (bareUnit == "emu/g") {
        columns.momentUam2 = 1000;
        columns.perGram = true;
      } else if (bareUnit == "emu") {
        columns.momentUam2 = 1000;
      } else if (bareUnit == "am2" || bareUnit == "am^2") {
        columns.momentUam2 = 1e6;
      } else if (bareUnit == "am2/kg" || bareUnit == "am^2/kg") {
        columns.momentUam2 = 1e6;
        columns.perGram = true;
        columns.massScale = 1e-3;
      } else {
        throw HystremError(path, lineNumber, "unknown magnetisation unit \"" + unit + "\"");
      }
      columns.magnetisation = index;
    } else if (quantity == "time" && bareUnit == "s" && columns.time < 0) {
      columns.time = index;
    } else if (quantity == "std dev" && bareUnit == "%" && columns.deviation < 0) {
      columns.deviation = index;
    }
  }
  if (columns.field < 0 || columns.magnetisation < 0) {
    throw HystremError(path, lineNumber,
                       "no \"field\" and \"mag\" columns in the heading: not a field sweep of "
                       "the magnetisation");
  }
  return columns;
}

std::optional<double> Item(const std::vector<std::string>& items, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return std::nullopt;
  return ParseInstrumentDecimal(items[static_cast<std::size_t>(index)]);
}

}  // namespace

bool IsVftbFirstLine(std::string_view line) {
  return Lower(Trim(line)).rfind("name:", 0) == 0;
}

ImportedSpecimen ReadVftbFile(const std::string& path) {
  const std::vector<std::string> lines = ReadImportLines(path);
  if (lines.empty() || !IsVftbFirstLine(lines[0])) {
    throw HystremError(path, 1, "not a VFTB data file (no \"name:\" on its first line)");
  }
  ImportedSpecimen specimen;
  const std::optional<double> weightG = WeightInGrams(lines[0]);

  std::optional<Columns> columns;
  std::vector<ImportPoint> points;
  int set = 0;
  bool expectHeading = false;
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const long lineNumber = static_cast<long>(n) + 1;
    const std::string text = Trim(lines[n]);
    if (text.empty()) continue;
    if (Lower(text).rfind("set", 0) == 0 && text.back() == ':') {
      ++set;
      expectHeading = true;
      continue;
    }
    if (expectHeading || !columns) {
      const Columns found = ColumnsOf(path, lineNumber, lines[n]);
      if (columns && (found.field != columns->field ||
                      found.magnetisation != columns->magnetisation ||
                      found.fieldMt != columns->fieldMt ||
                      found.momentUam2 != columns->momentUam2)) {
        throw HystremError(path, lineNumber,
                           "the columns differ from those of line " +
                               std::to_string(columns->line));
      }
      columns = found;
      expectHeading = false;
      continue;
    }
    const std::vector<std::string> items = Split(lines[n], '\t');
    const auto field = Item(items, columns->field);
    const auto magnetisation = Item(items, columns->magnetisation);
    const auto nonFinite = [&](int index) {
      return index >= 0 && static_cast<std::size_t>(index) < items.size() &&
             IsNonFiniteNumber(items[static_cast<std::size_t>(index)]);
    };
    if (nonFinite(columns->field) || nonFinite(columns->magnetisation)) {
      specimen.warnings.push_back(
          {path, lineNumber, "a NaN or an infinity: the line is left out"});
      continue;
    }
    if (!field || !magnetisation) {
      throw HystremError(path, lineNumber,
                         "\"" + text.substr(0, 60) + "\" is not a data line: its field and "
                         "magnetisation must be numbers");
    }
    ImportPoint p;
    p.fieldMt = *field * columns->fieldMt;
    p.momentUam2 = *magnetisation * columns->momentUam2;
    if (const auto t = Item(items, columns->time)) p.timeS = *t;
    if (const auto deviation = Item(items, columns->deviation)) {
      p.momentErrorUam2 = std::fabs(p.momentUam2) * std::fabs(*deviation) / 100;
    }
    p.line = lineNumber;
    p.segment = std::max(set, 1);
    points.push_back(p);
  }
  if (points.empty()) throw HystremError(path, 0, "no data lines");
  if (columns->perGram) {
    if (!weightG || !(*weightG > 0)) {
      throw HystremError(path, 1,
                         "the magnetisation is per unit mass, but the header gives no weight "
                         "(\"weight: 117 mg\")");
    }
    const double mass = *weightG * columns->massScale;
    for (ImportPoint& p : points) {
      p.momentUam2 *= mass;
      if (p.momentErrorUam2) *p.momentErrorUam2 *= mass;
    }
  }
  // A time column that does not advance (all zero) says nothing of the measuring order.
  const bool timed = std::any_of(points.begin(), points.end(), [&](const ImportPoint& p) {
    return p.timeS && *p.timeS != *points.front().timeS;
  });
  if (!timed) {
    for (ImportPoint& p : points) p.timeS.reset();
  }

  std::string name = HeaderName(lines[0]);
  if (name.empty()) name = NameWithoutExtension(path);
  specimen.name = ImportedText(name, path, specimen.warnings);
  if (specimen.name.empty()) specimen.name = "SAMPLE";
  if (weightG) specimen.massG = *weightG;
  specimen.massSource = path;

  double fieldMax = 0;
  for (const ImportPoint& p : points) fieldMax = std::max(fieldMax, std::fabs(p.fieldMt));
  double fieldLeast = fieldMax;
  for (const ImportPoint& p : points) fieldLeast = std::min(fieldLeast, std::fabs(p.fieldMt));
  if (!(fieldMax - fieldLeast > 0.5 * fieldMax)) {
    throw HystremError(path, points.front().line,
                       "the field hardly changes (" + std::to_string(fieldLeast) + " to " +
                           std::to_string(fieldMax) +
                           " mT): neither a loop nor a remanence curve (a thermomagnetic "
                           "run?)");
  }
  const std::string file = FileNameOf(path);
  const std::string what = PlaceCurveByItsFields(specimen, path, std::move(points));
  specimen.note = ImportedText(file + ": VFTB " + what, path, specimen.warnings);
  return specimen;
}

}  // namespace hystrem

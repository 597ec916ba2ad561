#include "files/import_columns.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "files/import_text.h"
#include "platform/error.h"
#include "platform/file_system.h"

namespace hystrem {

namespace {

// mu0 x 1 A/m in mT.
constexpr double kMtPerAmpereMetre = 4e-4 * 3.14159265358979323846;

// The items of a line: split at commas when it has one, else at tabs, else at runs of
// blanks.
std::vector<std::string> ItemsOf(std::string_view line) {
  const std::string text = Trim(line);
  if (text.find(',') != std::string::npos) return Split(text, ',');
  if (text.find('\t') != std::string::npos) return Split(text, '\t');
  std::vector<std::string> items;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    const std::size_t end = std::min(text.find(' ', start), text.size());
    items.push_back(text.substr(start, end - start));
    at = end;
  }
  return items;
}

// A line of numbers (NaN and infinities count, to be warned about): its items, else none.
std::optional<std::vector<std::string>> NumberItems(std::string_view line) {
  std::vector<std::string> items = ItemsOf(line);
  if (items.size() < 2) return std::nullopt;
  for (const auto& item : items) {
    if (!ParseInstrumentDecimal(item) && !IsNonFiniteNumber(item)) return std::nullopt;
  }
  return items;
}

// "Field (mT)", "M [emu]", "moment / Am2", "H in Oe": the unit, lower case; empty when
// the name gives none.
std::string UnitInName(const std::string& name) {
  const std::string lower = Lower(name);
  for (const auto& [open, close] : {std::pair{'(', ')'}, std::pair{'[', ']'}}) {
    const std::size_t a = lower.rfind(open);
    const std::size_t b = lower.rfind(close);
    if (a != std::string::npos && b != std::string::npos && b > a) {
      return Trim(std::string_view(lower).substr(a + 1, b - a - 1));
    }
  }
  if (const std::size_t slash = lower.find('/'); slash != std::string::npos) {
    return Trim(std::string_view(lower).substr(slash + 1));
  }
  if (const std::size_t in = lower.find(" in "); in != std::string::npos) {
    return Trim(std::string_view(lower).substr(in + 4));
  }
  return "";
}

// The quantity of a column name: its first word, lower case.
std::string QuantityOf(const std::string& name) {
  const std::string lower = Lower(Trim(name));
  const std::size_t end = lower.find_first_of(" ([/_");
  return lower.substr(0, end);
}

bool IsFieldName(const std::string& name) {
  const std::string q = QuantityOf(name);
  return q == "h" || q == "b" || q == "field" || q == "applied" || q == "mu0h" ||
         Lower(name).find("field") != std::string::npos;
}

bool IsMomentName(const std::string& name) {
  const std::string q = QuantityOf(name);
  return q == "m" || q == "moment" || q == "magnetization" || q == "magnetisation" ||
         q == "mag" || Lower(name).find("moment") != std::string::npos;
}

bool IsErrorName(const std::string& name) {
  const std::string lower = Lower(name);
  for (const char* word : {"err", "sigma", "std", "uncert", "dev"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string Bare(std::string unit) {
  unit = Lower(std::move(unit));
  unit.erase(std::remove(unit.begin(), unit.end(), ' '), unit.end());
  std::string out;
  for (const char c : unit) {
    if (c != '^' && c != '*' && c != '.') out += c;
  }
  return out;
}

}  // namespace

void ParseColumnList(const std::string& text, ColumnOptions& options) {
  const std::vector<std::string> items = Split(text, ',');
  if (items.size() < 2 || items.size() > 4) {
    throw std::invalid_argument(
        "--columns needs the field's and the moment's column numbers, then those of their "
        "uncertainties if the file has them (example: --columns 1,2 or 2,3,,4), not " + text);
  }
  int* targets[] = {&options.field, &options.moment, &options.fieldError, &options.momentError};
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].empty() && i >= 2) continue;
    char* end = nullptr;
    const long n = std::strtol(items[i].c_str(), &end, 10);
    if (items[i].empty() || *end != '\0' || n < 1 || n > 1000) {
      throw std::invalid_argument("--columns: \"" + items[i] +
                                  "\" is not a column number (1 for the first column)");
    }
    *targets[i] = static_cast<int>(n);
  }
}

std::optional<double> FieldUnitMt(std::string unit) {
  unit = Bare(std::move(unit));
  if (unit == "t" || unit == "tesla") return 1000;
  if (unit == "mt") return 1;
  if (unit == "oe" || unit == "g" || unit == "gauss") return 0.1;
  if (unit == "a/m" || unit == "am-1") return kMtPerAmpereMetre;
  if (unit == "ka/m") return 1000 * kMtPerAmpereMetre;
  return std::nullopt;
}

std::optional<MomentUnit> MomentUnitOf(std::string unit) {
  unit = Bare(std::move(unit));
  if (unit == "am2") return MomentUnit{1e6, false};
  if (unit == "emu") return MomentUnit{1000, false};
  if (unit == "uam2") return MomentUnit{1, false};
  if (unit == "am2/kg") return MomentUnit{1e3, true};  // per kg: 1e6 uAm2 / 1000 g
  if (unit == "emu/g") return MomentUnit{1000, true};
  return std::nullopt;
}

bool IsColumnsFirstLine(std::string_view line) {
  const std::string text = Trim(line);
  // A comment line ("# VSM loop, 2024-05-02") before the header.
  if (!text.empty() && (text[0] == '#' || text[0] == '%')) return true;
  if (NumberItems(line)) return true;
  const std::vector<std::string> items = ItemsOf(line);
  if (items.size() < 2 || items.size() > 40) return false;
  // Quoted items are a measurement file's ("AMO", a name, a note that may say "moment vs.
  // field"), not column names.
  bool field = false, moment = false;
  for (const auto& item : items) {
    if (!item.empty() && item[0] == '"') return false;
    if (IsFieldName(item)) {
      field = true;
    } else if (IsMomentName(item)) {
      moment = true;
    }
  }
  return field && moment;
}

ImportedSpecimen ReadColumnLines(const std::string& path, const std::vector<std::string>& lines,
                                 const ColumnOptions& options) {
  ImportedSpecimen specimen;
  std::vector<std::string> names;  // of the last header line
  long namesLine = 0;
  std::vector<std::vector<std::string>> rows;
  std::vector<long> rowLines;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const long line = static_cast<long>(n) + 1;
    if (Trim(lines[n]).empty()) continue;
    if (const auto items = NumberItems(lines[n])) {
      rows.push_back(*items);
      rowLines.push_back(line);
    } else if (rows.empty()) {
      names = ItemsOf(lines[n]);
      namesLine = line;
    } else {
      throw HystremError(path, line,
                         "\"" + Trim(lines[n]).substr(0, 60) +
                             "\" among the data is not a line of numbers");
    }
  }
  if (rows.empty()) throw HystremError(path, 0, "no lines of numbers");

  // Which column is which: --columns, else the header's names, else the first two.
  int field = options.field - 1, moment = options.moment - 1;
  int fieldError = options.fieldError - 1, momentError = options.momentError - 1;
  if (options.field == 0) {
    field = moment = -1;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const int index = static_cast<int>(i);
      const bool error = IsErrorName(names[i]);
      if (IsFieldName(names[i])) {
        if (!error && field < 0) field = index;
        else if (error && fieldError < 0) fieldError = index;
      } else if (IsMomentName(names[i])) {
        if (!error && moment < 0) moment = index;
        else if (error && momentError < 0) momentError = index;
      }
    }
    if (field < 0 || moment < 0) {
      if (!names.empty()) {
        throw HystremError(path, namesLine,
                           "the header names no field and moment columns: give --columns "
                           "(example: --columns 1,2)");
      }
      field = 0;
      moment = 1;
    }
  }
  const std::size_t width = rows.front().size();
  for (const int column : {field, moment, fieldError, momentError}) {
    if (column >= 0 && static_cast<std::size_t>(column) >= width) {
      throw HystremError(path, rowLines.front(),
                         "no column " + std::to_string(column + 1) + ": the lines hold " +
                             std::to_string(width) + " numbers");
    }
  }

  // The units: the options', else the names'.
  const auto nameOf = [&](int column) {
    return column >= 0 && static_cast<std::size_t>(column) < names.size()
               ? names[static_cast<std::size_t>(column)]
               : std::string();
  };
  const std::string fieldUnit =
      !options.fieldUnit.empty() ? options.fieldUnit : UnitInName(nameOf(field));
  const std::string momentUnit =
      !options.momentUnit.empty() ? options.momentUnit : UnitInName(nameOf(moment));
  const long unitLine = namesLine > 0 ? namesLine : rowLines.front();
  if (fieldUnit.empty() || momentUnit.empty()) {
    throw HystremError(path, unitLine,
                       std::string("the unit of the ") +
                           (fieldUnit.empty() && momentUnit.empty() ? "field and the moment are"
                            : fieldUnit.empty()                     ? "field is"
                                                                    : "moment is") +
                           " not known: give --field-unit (T, mT, Oe, A/m) and --moment-unit "
                           "(Am2, emu, Am2/kg, emu/g)");
  }
  const auto fieldScale = FieldUnitMt(fieldUnit);
  if (!fieldScale) {
    throw HystremError(path, unitLine,
                       "unknown field unit \"" + fieldUnit + "\" (T, mT, Oe, A/m are known)");
  }
  const auto momentScale = MomentUnitOf(momentUnit);
  if (!momentScale) {
    throw HystremError(path, unitLine,
                       "unknown moment unit \"" + momentUnit +
                           "\" (Am2, emu, Am2/kg, emu/g are known)");
  }
  double momentFactor = momentScale->uam2;
  if (momentScale->perGram) {
    if (!options.massG) {
      throw HystremError(path, unitLine,
                         "the moment is per unit mass (" + momentUnit +
                             "): give the specimen's mass with --mass");
    }
    momentFactor *= *options.massG;
  }

  std::vector<ImportPoint> points;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto& items = rows[r];
    const long line = rowLines[r];
    if (items.size() != width) {
      throw HystremError(path, line,
                         "a line of " + std::to_string(items.size()) + " numbers where line " +
                             std::to_string(rowLines.front()) + " has " + std::to_string(width));
    }
    bool finite = true;
    for (const int column : {field, moment, fieldError, momentError}) {
      if (column >= 0 && IsNonFiniteNumber(items[static_cast<std::size_t>(column)])) finite = false;
    }
    if (!finite) {
      specimen.warnings.push_back({path, line, "a NaN or an infinity: the line is left out"});
      continue;
    }
    const auto value = [&](int column) {
      return *ParseInstrumentDecimal(items[static_cast<std::size_t>(column)]);
    };
    ImportPoint p;
    p.fieldMt = value(field) * *fieldScale;
    p.momentUam2 = value(moment) * momentFactor;
    if (fieldError >= 0) p.fieldErrorMt = std::fabs(value(fieldError)) * *fieldScale;
    if (momentError >= 0) p.momentErrorUam2 = std::fabs(value(momentError)) * momentFactor;
    p.line = line;
    points.push_back(p);
  }
  if (points.empty()) throw HystremError(path, 0, "no line with finite numbers");

  specimen.name = ImportedText(NameWithoutExtension(path), path, specimen.warnings);
  if (specimen.name.empty()) specimen.name = "SAMPLE";
  const std::string what = PlaceCurveByItsFields(specimen, path, std::move(points));
  specimen.note = ImportedText(FileNameOf(path) + ": columns, " + what, path, specimen.warnings);
  return specimen;
}

}  // namespace hystrem

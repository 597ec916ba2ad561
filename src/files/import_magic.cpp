// MagIC text files: the measurements tables give the curves, the specimens tables the
// weights (and, per backfield experiment, the forward field of its S-ratio, which is the
// field that saturated the specimen before the curve).
//
// Rows are grouped by specimen and experiment. An experiment's method codes say what it
// is: LP-HYS a loop, LP-BCR-BF or LP-IRM-DCD a backfield curve, LP-IRM an IRM acquisition;
// rows of other experiments are counted and named in one warning. The rows of an
// experiment are in measuring order as the file lists them, or by their `sequence` numbers
// when every row has one. The text is UTF-8; names become CP437.

#include "files/import_magic.h"

#include "files/import_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "files/import_text.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "text/cp437.h"

namespace hystrem {

namespace {

enum class Kind { Loop, Backfield, Irm, Other };

Kind KindOf(const std::string& methodCodes) {
  bool backfield = false, irm = false;
  for (const auto& code : Split(methodCodes, ':')) {
    if (code == "LP-HYS") return Kind::Loop;
    if (code == "LP-BCR-BF" || code == "LP-IRM-DCD") backfield = true;
    if (code == "LP-IRM") irm = true;
  }
  if (backfield) return Kind::Backfield;
  if (irm) return Kind::Irm;
  return Kind::Other;
}

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Loop: return "loop";
    case Kind::Backfield: return "backfield curve";
    case Kind::Irm: return "IRM acquisition";
    case Kind::Other: break;
  }
  return "other";
}

struct Row {
  long line = 0;
  double fieldT = 0;
  double value = 0;      // magn_moment in Am2, or magn_mass in Am2/kg
  bool perMass = false;  // value is magn_mass
  std::optional<double> sequence;
};

struct Experiment {
  std::string specimen;  // as in the file (UTF-8)
  std::string name;
  Kind kind = Kind::Other;
  std::string file;
  std::vector<Row> rows;
  std::optional<double> time;  // of its first row
  long order = 0;              // position of its first row among all rows read
};

// What the specimens tables say about a specimen.
struct SpecimenFacts {
  std::optional<double> weightKg;  // from an LP-MASS row, else the first row with a weight
  bool weightFromMassRow = false;
  std::string weightSource;
  std::map<std::string, double> experimentWeightKg;  // rows naming their experiments
  std::map<std::string, double> saturatingFieldT;    // rem_sratio_forward per experiment
};

using Facts = std::map<std::string, SpecimenFacts>;

void ReadSpecimensTable(const MagicFile& file, const MagicTable& table, Facts& facts) {
  const int specimen = table.Column("specimen");
  if (specimen < 0) return;
  const int weight = table.Column("weight");
  const int experiments = table.Column("experiments");
  const int methods = table.Column("method_codes");
  const int forward = table.Column("rem_sratio_forward");
  for (const auto& row : table.rows) {
    const std::string name = table.Cell(row, specimen);
    if (name.empty()) continue;
    SpecimenFacts& f = facts[name];
    const auto w = ParseInstrumentDecimal(table.Cell(row, weight));
    const auto s = ParseInstrumentDecimal(table.Cell(row, forward));
    const std::vector<std::string> named =
        table.Cell(row, experiments).empty() ? std::vector<std::string>{}
                                             : Split(table.Cell(row, experiments), ':');
    for (const auto& e : named) {
      if (w && *w > 0) f.experimentWeightKg.emplace(e, *w);
      if (s && *s > 0) f.saturatingFieldT.emplace(e, *s);
    }
    if (w && *w > 0) {
      bool massRow = false;
      for (const auto& code : Split(table.Cell(row, methods), ':')) massRow |= code == "LP-MASS";
      if (!f.weightKg || (massRow && !f.weightFromMassRow)) {
        f.weightKg = *w;
        f.weightFromMassRow = massRow;
        f.weightSource = file.path;
      }
    }
  }
}

void ReadMeasurementsTable(const MagicFile& file, const MagicTable& table,
                           std::vector<Experiment>& experiments, long& order,
                           std::vector<ImportWarning>& warnings) {
  const int specimen = table.Column("specimen");
  const int methods = table.Column("method_codes");
  if (specimen < 0 || methods < 0) {
    throw HystremError(file.path, table.headerLine,
                       "the measurements table has no specimen or method_codes column");
  }
  const int experiment = table.Column("experiment");
  const int fieldDc = table.Column("meas_field_dc");
  const int treatDc = table.Column("treat_dc_field");
  const int moment = table.Column("magn_moment");
  const int mass = table.Column("magn_mass");
  const int sequence = table.Column("sequence");
  const int timestamp = table.Column("timestamp");

  std::map<std::pair<std::string, std::string>, std::size_t> index;
  std::set<std::string> otherCodes;
  long otherRows = 0;
  for (const auto& row : table.rows) {
    ++order;
    const Kind kind = KindOf(table.Cell(row, methods));
    if (kind == Kind::Other) {
      ++otherRows;
      otherCodes.insert(table.Cell(row, methods).empty() ? "(none)" : table.Cell(row, methods));
      continue;
    }
    const std::string name = table.Cell(row, specimen);
    if (name.empty()) {
      warnings.push_back({file.path, row.line,
                          std::string(KindName(kind)) + " row left out: it names no specimen"});
      continue;
    }
    std::string experimentName = table.Cell(row, experiment);
    if (experimentName.empty()) experimentName = name + ":" + KindName(kind);

    Row point;
    point.line = row.line;
    const int first = kind == Kind::Loop ? fieldDc : treatDc;
    const int second = kind == Kind::Loop ? treatDc : fieldDc;
    auto field = ParseInstrumentDecimal(table.Cell(row, first));
    if (!field) field = ParseInstrumentDecimal(table.Cell(row, second));
    auto value = ParseInstrumentDecimal(table.Cell(row, moment));
    if (!value) {
      value = ParseInstrumentDecimal(table.Cell(row, mass));
      point.perMass = value.has_value();
    }
    if (!field || !value) {
      const bool nonFinite = IsNonFiniteNumber(table.Cell(row, first)) ||
                             IsNonFiniteNumber(table.Cell(row, second)) ||
                             IsNonFiniteNumber(table.Cell(row, moment)) ||
                             IsNonFiniteNumber(table.Cell(row, mass));
      warnings.push_back({file.path, row.line,
                          std::string(KindName(kind)) + " row of experiment " + experimentName +
                              " left out: " +
                              (nonFinite ? std::string("a NaN or an infinity")
                                         : std::string("it has no ") + (field ? "moment" : "field"))});
      continue;
    }
    point.fieldT = *field;
    point.value = *value;
    point.sequence = ParseInstrumentDecimal(table.Cell(row, sequence));

    const auto key = std::make_pair(name, experimentName);
    auto it = index.find(key);
    if (it == index.end()) {
      Experiment e;
      e.specimen = name;
      e.name = experimentName;
      e.kind = kind;
      e.file = file.path;
      e.time = ParseIsoTime(table.Cell(row, timestamp));
      e.order = order;
      experiments.push_back(std::move(e));
      it = index.emplace(key, experiments.size() - 1).first;
    }
    experiments[it->second].rows.push_back(point);
  }
  if (otherRows > 0) {
    std::string codes;
    int shown = 0;
    for (const auto& c : otherCodes) {
      if (shown++ == 6) {
        codes += ", ...";
        break;
      }
      codes += (codes.empty() ? "" : ", ") + c;
    }
    warnings.push_back({file.path, 0,
                        std::to_string(otherRows) +
                            " rows of other experiments are not read (method codes " + codes +
                            ")"});
  }
}

// The curve of an experiment in mT and uAm2.
ImportCurve CurveOf(Experiment& e, const SpecimenFacts* facts, std::optional<double> massG) {
  const bool sequenced =
      std::all_of(e.rows.begin(), e.rows.end(), [](const Row& r) { return r.sequence.has_value(); });
  if (sequenced) {
    std::stable_sort(e.rows.begin(), e.rows.end(),
                     [](const Row& a, const Row& b) { return *a.sequence < *b.sequence; });
  }
  std::optional<double> weightKg;
  if (facts) {
    const auto it = facts->experimentWeightKg.find(e.name);
    weightKg = it != facts->experimentWeightKg.end() ? std::optional<double>(it->second)
                                                     : facts->weightKg;
  }
  if (!weightKg && massG) weightKg = *massG / 1000.0;
  ImportCurve curve;
  curve.file = e.file;
  curve.label = e.name;
  for (const Row& r : e.rows) {
    if (r.perMass && !weightKg) {
      throw HystremError(e.file, r.line,
                         "experiment " + e.name + " gives magn_mass (Am2/kg) but the weight of "
                         "specimen " + e.specimen + " is not known: give its specimens table "
                         "among the inputs, or --mass");
    }
    ImportPoint p;
    p.fieldMt = r.fieldT * 1000.0;
    p.momentUam2 = (r.perMass ? r.value * *weightKg : r.value) * 1e6;
    p.line = r.line;
    curve.points.push_back(p);
  }
  return curve;
}

// One block's experiments.
struct Set {
  Experiment* loop = nullptr;
  Experiment* backfield = nullptr;
  Experiment* irm = nullptr;
  double when = 0;
};

Experiment*& Slot(Set& set, Kind kind) {
  return kind == Kind::Loop ? set.loop : kind == Kind::Backfield ? set.backfield : set.irm;
}

// Gives each experiment of `kind` to the set measured nearest in time that has none of
// that kind yet, closest pairs first; an experiment left over opens a set of its own.
void Assign(std::vector<Set>& sets, std::vector<Experiment*>& pending, Kind kind,
            const std::function<double(const Experiment&)>& when) {
  struct Pair {
    double distance;
    std::size_t set, experiment;
  };
  std::vector<Pair> pairs;
  for (std::size_t s = 0; s < sets.size(); ++s) {
    if (Slot(sets[s], kind)) continue;
    for (std::size_t k = 0; k < pending.size(); ++k) {
      pairs.push_back({std::fabs(sets[s].when - when(*pending[k])), s, k});
    }
  }
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const Pair& a, const Pair& b) { return a.distance < b.distance; });
  std::vector<bool> taken(pending.size(), false);
  for (const Pair& p : pairs) {
    if (taken[p.experiment] || Slot(sets[p.set], kind)) continue;
    Slot(sets[p.set], kind) = pending[p.experiment];
    taken[p.experiment] = true;
  }
  for (std::size_t k = 0; k < pending.size(); ++k) {
    if (taken[k]) continue;
    Set set;
    Slot(set, kind) = pending[k];
    set.when = when(*pending[k]);
    sets.push_back(set);
  }
}

long DaysFromCivil(long y, long m, long d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

int MagicTable::Column(std::string_view column) const {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i] == column) return static_cast<int>(i);
  }
  return -1;
}

std::string MagicTable::Cell(const MagicRow& row, int column) const {
  if (column < 0 || static_cast<std::size_t>(column) >= row.cells.size()) return "";
  return row.cells[static_cast<std::size_t>(column)];
}

bool IsMagicFirstLine(std::string_view line) {
  const std::string first = Lower(Split(line, '\t').front());
  return first == "tab" || first == "tab delimited";
}

MagicFile ReadMagicFile(const std::string& path) {
  const std::vector<std::string> lines = ReadImportLines(path);
  MagicFile file;
  file.path = path;
  bool expectColumns = false, inTable = false;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const long lineNumber = static_cast<long>(n) + 1;
    const std::string& line = lines[n];
    if (IsMagicFirstLine(line)) {
      const auto cells = Split(line, '\t');
      MagicTable table;
      table.name = cells.size() > 1 ? Lower(cells[1]) : "";
      file.tables.push_back(std::move(table));
      expectColumns = true;
      inTable = true;
      continue;
    }
    if (Trim(line).rfind(">>>>", 0) == 0) {
      inTable = false;
      continue;
    }
    if (Trim(line).empty() || Trim(line).find_first_not_of('\t') == std::string::npos) {
      continue;
    }
    if (!inTable) {
      throw HystremError(path, lineNumber,
                         file.tables.empty()
                             ? "not a MagIC text file (its first line must be \"tab\" and a "
                               "table name)"
                             : "text outside a table");
    }
    MagicTable& table = file.tables.back();
    auto cells = Split(line, '\t');
    if (expectColumns) {
      while (!cells.empty() && cells.back().empty()) cells.pop_back();
      table.columns = std::move(cells);
      table.headerLine = lineNumber;
      expectColumns = false;
      if (table.Column("er_specimen_name") >= 0 || table.name.rfind("er_", 0) == 0 ||
          table.name.rfind("magic_", 0) == 0 || table.name.rfind("rmag_", 0) == 0) {
        throw HystremError(path, lineNumber,
                           "a table of the MagIC data model 2 (" + table.name +
                               "): only data model 3 tables are read; upgrade the file first");
      }
      continue;
    }
    table.rows.push_back({lineNumber, std::move(cells)});
  }
  if (file.tables.empty()) {
    throw HystremError(path, 1, "not a MagIC text file (no line \"tab\" and a table name)");
  }
  for (const auto& table : file.tables) {
    if (table.columns.empty()) {
      throw HystremError(path, 0, "the table " + table.name + " has no line of column names");
    }
  }
  return file;
}

std::vector<ImportedSpecimen> MagicSpecimens(const std::vector<MagicFile>& files,
                                             std::optional<double> massG,
                                             std::vector<ImportWarning>& warnings) {
  Facts facts;
  for (const auto& file : files) {
    for (const auto& table : file.tables) {
      if (table.name == "specimens") ReadSpecimensTable(file, table, facts);
    }
  }
  std::vector<Experiment> experiments;
  long order = 0;
  for (const auto& file : files) {
    for (const auto& table : file.tables) {
      if (table.name == "measurements") {
        ReadMeasurementsTable(file, table, experiments, order, warnings);
      }
    }
  }

  std::vector<std::string> specimenOrder;
  std::map<std::string, std::vector<Experiment*>> bySpecimen;
  for (auto& e : experiments) {
    if (!bySpecimen.count(e.specimen)) specimenOrder.push_back(e.specimen);
    bySpecimen[e.specimen].push_back(&e);
  }

  std::vector<ImportedSpecimen> specimens;
  for (const auto& name : specimenOrder) {
    std::vector<Experiment*>& all = bySpecimen[name];
    const bool timed =
        std::all_of(all.begin(), all.end(), [](const Experiment* e) { return e->time.has_value(); });
    const std::function<double(const Experiment&)> when = [timed](const Experiment& e) {
      return timed ? *e.time : static_cast<double>(e.order);
    };
    std::vector<Experiment*> loops, backfields, irms;
    for (Experiment* e : all) {
      (e->kind == Kind::Loop ? loops : e->kind == Kind::Backfield ? backfields : irms).push_back(e);
    }
    std::vector<Set> sets;
    for (Experiment* loop : loops) sets.push_back({loop, nullptr, nullptr, when(*loop)});
    Assign(sets, backfields, Kind::Backfield, when);
    Assign(sets, irms, Kind::Irm, when);
    std::stable_sort(sets.begin(), sets.end(),
                     [](const Set& a, const Set& b) { return a.when < b.when; });

    double specimenFieldMaxMt = 0;
    for (const Experiment* e : all) {
      for (const Row& r : e->rows) {
        specimenFieldMaxMt = std::max(specimenFieldMaxMt, std::fabs(r.fieldT) * 1000.0);
      }
    }
    const auto factsIt = facts.find(name);
    const SpecimenFacts* f = factsIt == facts.end() ? nullptr : &factsIt->second;
    bool replaced = false;
    const std::string baseName = QuotableText(Utf8ToCp437(name, &replaced));
    for (std::size_t k = 0; k < sets.size(); ++k) {
      Set& set = sets[k];
      ImportedSpecimen specimen;
      specimen.name = sets.size() == 1 ? baseName : baseName + "#" + std::to_string(k + 1);
      std::string note, file;
      for (Experiment* e : {set.loop, set.backfield, set.irm}) {
        if (!e) continue;
        note += (note.empty() ? "" : " + ") + e->name;
        if (file.empty()) file = e->file;
      }
      specimen.note = QuotableText(Utf8ToCp437("MagIC " + FileNameOf(file) + ": " + note));
      if (set.loop) specimen.loop = CurveOf(*set.loop, f, massG);
      if (set.backfield) specimen.backfield = CurveOf(*set.backfield, f, massG);
      if (set.irm) specimen.irm = CurveOf(*set.irm, f, massG);
      if (sets.size() > 1) specimen.otherFieldMaxMt = specimenFieldMaxMt;

      // The block's mass is the weight the experiments were normalised with.
      specimen.massSource = f && !f->weightSource.empty() ? f->weightSource : file;
      if (f) {
        for (Experiment* e : {set.loop, set.backfield, set.irm}) {
          if (!e || specimen.massG) continue;
          const auto it = f->experimentWeightKg.find(e->name);
          if (it != f->experimentWeightKg.end()) specimen.massG = it->second * 1000.0;
        }
        if (!specimen.massG && f->weightKg) specimen.massG = *f->weightKg * 1000.0;
        if (set.backfield) {
          const auto it = f->saturatingFieldT.find(set.backfield->name);
          if (it != f->saturatingFieldT.end()) specimen.saturatingFieldMt = it->second * 1000.0;
        }
      }
      if (replaced) {
        specimen.warnings.push_back({file, 0,
                                     "characters of specimen \"" + name +
                                         "\" that code page 437 lacks are written as \"?\""});
      }
      if (sets.size() > 1) {
        specimen.warnings.push_back(
            {file, 0,
             "specimen " + name + " was measured " + std::to_string(sets.size()) +
                 " times: its experiments " + note + " are written as " + specimen.name +
                 " (experiments paired by measuring " + (timed ? "time" : "order") + ")"});
      }
      specimens.push_back(std::move(specimen));
    }
  }
  return specimens;
}

std::optional<double> ParseIsoTime(std::string_view text) {
  const std::string t = Trim(text);
  const auto digits = [&](std::size_t at, std::size_t count) -> std::optional<long> {
    if (at + count > t.size()) return std::nullopt;
    long value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(t[i]))) return std::nullopt;
      value = value * 10 + (t[i] - '0');
    }
    return value;
  };
  const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
  if (!year || !month || !day || t[4] != '-' || t[7] != '-') return std::nullopt;
  double seconds = static_cast<double>(DaysFromCivil(*year, *month, *day)) * 86400.0;
  std::size_t at = 10;
  if (at < t.size() && (t[at] == 'T' || t[at] == ' ')) {
    const auto hour = digits(at + 1, 2), minute = digits(at + 4, 2);
    if (!hour || !minute || t[at + 3] != ':') return std::nullopt;
    seconds += static_cast<double>(*hour * 3600 + *minute * 60);
    at += 6;
    if (at < t.size() && t[at] == ':') {
      const auto second = digits(at + 1, 2);
      if (!second) return std::nullopt;
      seconds += static_cast<double>(*second);
      at += 3;
      if (at < t.size() && t[at] == '.') {
        double scale = 0.1;
        for (++at; at < t.size() && std::isdigit(static_cast<unsigned char>(t[at])); ++at) {
          seconds += (t[at] - '0') * scale;
          scale /= 10;
        }
      }
    }
    if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
      const auto offsetHour = digits(at + 1, 2);
      if (!offsetHour) return std::nullopt;
      long offset = *offsetHour * 3600;
      if (at + 3 < t.size() && t[at + 3] == ':') {
        const auto offsetMinute = digits(at + 4, 2);
        if (!offsetMinute) return std::nullopt;
        offset += *offsetMinute * 60;
      }
      seconds -= static_cast<double>(t[at] == '+' ? offset : -offset);
    } else if (at < t.size() && t[at] != 'Z') {
      return std::nullopt;
    }
  }
  return seconds;
}

}  // namespace hystrem

// A whole MagIC contribution (data model 3.0) of a batch run.
//
// Each analysed sample gives one specimen, one row of the specimens table per experiment
// (its loop, LP-HYS, and its backfield curve, LP-BCR-BF, which also names the IRM
// acquisition, LP-IRM, of the remanence curve's rising fields), and one row of the measurements
// table per measured point of each curve; every specimens row names its experiment, and
// every measurement row its experiment and specimen. Values are in the model's units: Am2,
// T, kg, K; the loop's high-field slope `hyst_xhf` in m3 (the slope in Am2/T times mu0),
// beside the moment columns; with a mass also the mass-normalised columns (`_mass`) and the
// mass in `weight`, none without one. The MagIC model has no columns for uncertainties nor
// for several of the program's quantities: each specimens row's `description` is a JSON
// object of the batch table's columns of its curve (each value and its `_error`, in the
// batch table's units), the high-field method, and the import's figures.
//
// The geologic columns the model requires are "Not Specified" (the vocabulary's word for
// it); what no measurement file says (the location's type, latitudes and longitudes, the
// age unit) is left empty, and the run says which rows still need it.

#include "app/magic_contribution.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

#include "analysis/curves/result_registry.h"
#include "app/table_writers.h"
#include "files/import_text.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "text/cp437.h"
#include "text/csv_cells.h"

namespace hystrem {

const char* const kMagicTableNames[6] = {"contribution", "locations", "sites",
                                         "samples",      "specimens", "measurements"};
const char* const kMagicUploadFile = "upload.txt";

namespace {

constexpr const char* kCitation = "This study";
constexpr const char* kNotSpecified = "Not Specified";
constexpr double kMu0 = 4e-7 * 3.14159265358979323846;

// A number with the seven significant digits a single-precision value carries.
std::string Number(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", x);
  return text;
}

// A name as a cell: UTF-8, tabs, line ends and colons (the lists' separator) as blanks,
// without blanks around it.
std::string NameCell(const std::string& cp437) {
  std::string text = Cp437ToUtf8(cp437);
  for (char& c : text) {
    if (c == '\t' || c == '\r' || c == '\n' || c == ':') c = ' ';
  }
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The file's name without its folders and extension: the location.
std::string LocationOf(const std::string& file) {
  std::string name = FileNameOf(file);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return NameCell(name);
}

// A row of cells joined by tabs.
class Row {
 public:
  Row& Cell(const std::string& text) {
    if (!text_.empty() || cells_ > 0) text_ += '\t';
    text_ += text;
    ++cells_;
    return *this;
  }
  std::string Line() const { return text_ + '\n'; }

 private:
  std::string text_;
  int cells_ = 0;
};

std::string Header(const char* table, std::initializer_list<const char*> columns) {
  std::string text = std::string("tab\t") + table + "\n";
  bool first = true;
  for (const char* c : columns) {
    if (!first) text += '\t';
    text += c;
    first = false;
  }
  return text + '\n';
}

// The specimens table's columns, in the order the rows fill them.
constexpr std::initializer_list<const char*> kSpecimenColumns = {
    "specimen", "sample", "experiments", "method_codes", "citations", "geologic_classes",
    "geologic_types", "lithologies", "result_quality", "weight", "meas_temp",
    "hyst_ms_moment", "hyst_mr_moment", "hyst_mr_ms", "hyst_bc", "hyst_xhf",
    "hyst_ms_mass", "hyst_mr_mass", "susc_chi_mass", "hyst_bcr", "software_packages",
    "description"};
enum SpecimenColumn {
  kMsMoment, kMrMoment, kMrMs, kBc, kXhf, kMsMass, kMrMass, kChiMass, kBcr, kValueColumns
};

// The registry's quantities with a MagIC column that the fixed columns above do not hold
// (rem_bcr is the backfield row's hyst_bcr, as the IRM writes it): each a column after
// hyst_bcr, on the row of its curve, in SI; a mass-normalised one only with a mass.
std::vector<const ResultQuantity*> ExtraQuantities() {
  std::vector<const ResultQuantity*> extra;
  for (const ResultQuantity& q : ResultQuantities()) {
    if (q.magicColumn == nullptr || std::string_view(q.magicColumn) == "rem_bcr") continue;
    bool fixed = false;
    for (const char* c : kSpecimenColumns) fixed = fixed || std::string_view(c) == q.magicColumn;
    bool twice = false;
    for (const ResultQuantity* e : extra) twice = twice || std::string_view(e->magicColumn) == q.magicColumn;
    if (!fixed && !twice) extra.push_back(&q);
  }
  return extra;
}

constexpr std::initializer_list<const char*> kMeasurementColumns = {
    "measurement", "experiment", "specimen", "sequence", "standard", "quality",
    "method_codes", "citations", "meas_temp", "meas_field_dc", "treat_dc_field",
    "magn_moment", "magn_xyz_sigma", "software_packages"};

// The JSON object of the description: the batch table's columns of the curve's blocks.
std::string DescriptionJson(const SampleAnalysis& analysis, bool loop,
                            const std::optional<ImportQuality>& quality) {
  std::string json = "{";
  std::set<std::string> keys;
  const auto add = [&json, &keys](const std::string& key, const std::string& value) {
    if (!keys.insert(key).second) return;
    if (json.size() > 1) json += ',';
    json += JsonString(key) + ':' + value;
  };
  for (const ResultQuantity& q : ResultQuantities()) {
    if ((CurveOf(q.block) == ResultCurve::Loop) != loop) continue;
    const ResultCell cell = q.CellOf(analysis);
    if (!cell.found) continue;
    const CellTexts texts = TextsOf(cell);
    add(q.key, JsonNumber(texts.value));
    add(std::string(q.key) + "_error", JsonNumber(texts.error));
  }
  if (loop) {
    const HysteresisResults& h = analysis.hysteresis;
    if (h.highFieldFound) {
      add("high_field_slope", Number(h.highFieldSlope));
      add("high_field_slope_error", Number(h.highFieldSlopeError));
    }
    add("high_field_method", JsonString(HighFieldMethodText(analysis)));
    if (quality) {
      for (const QualityColumn& column : QualityColumns()) {
        const std::optional<float>& v = (*quality).*column.value;
        if (v && std::isfinite(*v)) add(column.name, Number(*v));
      }
    }
  }
  const std::string warning = WarningDetail(analysis);
  if (!warning.empty()) add("warning", JsonString(warning));
  add("units", JsonString("as the batch table's: mT, uAm2, 1E-8 m3/kg, %"));
  return json + "}";
}

// A registry quantity of the sample in SI, or "" when not found.
std::string SiCell(const SampleAnalysis& analysis, const char* key, double extra = 1) {
  const ResultQuantity& q = ResultQuantityNamed(key);
  const ResultCell cell = q.CellOf(analysis);
  if (!cell.found) return "";
  return Number(static_cast<double>(cell.value) * SiFactor(q.unit) * extra);
}

// "v" or "w" when empty.
const std::string& Or(const std::string& v, const std::string& w) { return v.empty() ? w : v; }

// The CSV cells of a line, each trimmed, and with no tab or colon left in it (a cell of a
// table, an item of a list).
std::vector<std::string> MetaCells(const std::string& line) {
  std::vector<std::string> cells = CsvCells(line);
  for (std::string& cell : cells) {
    const std::size_t first = cell.find_first_not_of(" \t");
    cell = first == std::string::npos
               ? std::string()
               : cell.substr(first, cell.find_last_not_of(" \t") - first + 1);
    for (char& ch : cell) {
      if (ch == '\t' || ch == ':') ch = ' ';
    }
  }
  return cells;
}

// A longitude east of Greenwich from 0 to 360, as MagIC writes it.
std::string EastLongitude(double lon) { return Number(lon < 0 ? lon + 360 : lon); }

}  // namespace

MagicMetaFile ReadMagicMeta(const std::string& path) {
  static const char* const kColumns[] = {"specimen", "sample", "site", "location", "lat",
                                         "lon", "geologic_class", "geologic_type",
                                         "lithology", "citation", "location_type"};
  MagicMetaFile file;
  file.path = path;
  const std::vector<std::string> lines = ReadImportLines(path);
  std::vector<int> columnOf;  // the kColumns index of each cell
  long number = 0;
  for (const std::string& text : lines) {
    ++number;
    if (text.find_first_not_of(" \t") == std::string::npos) continue;
    const std::vector<std::string> cells = MetaCells(text);
    if (columnOf.empty()) {
      bool specimen = false;
      for (const std::string& cell : cells) {
        int at = -1;
        for (int k = 0; k < static_cast<int>(std::size(kColumns)); ++k) {
          if (cell == kColumns[k]) at = k;
        }
        if (at < 0) {
          throw HystremError(path, number, "unknown column \"" + cell + "\" (the columns: "
                             "specimen, sample, site, location, lat, lon, geologic_class, "
                             "geologic_type, lithology, citation, location_type)");
        }
        specimen = specimen || at == 0;
        columnOf.push_back(at);
      }
      if (!specimen) throw HystremError(path, number, "the first line names no specimen column");
      continue;
    }
    if (cells.size() > columnOf.size()) {
      throw HystremError(path, number, std::to_string(cells.size()) + " cells, and the first "
                         "line names " + std::to_string(columnOf.size()) + " columns");
    }
    std::string name;
    MagicMeta meta;
    meta.line = number;
    std::string* fields[] = {&name, &meta.sample, &meta.site, &meta.location, &meta.lat,
                             &meta.lon, &meta.geologicClass, &meta.geologicType,
                             &meta.lithology, &meta.citation, &meta.locationType};
    for (std::size_t i = 0; i < cells.size(); ++i) *fields[columnOf[i]] = cells[i];
    if (name.empty()) throw HystremError(path, number, "the line names no specimen");
    for (const auto& [cell, most, what] :
         {std::tuple{&meta.lat, 90.0, "latitude"}, std::tuple{&meta.lon, 360.0, "longitude"}}) {
      if (cell->empty()) continue;
      char* end = nullptr;
      const double value = std::strtod(cell->c_str(), &end);
      if (end == cell->c_str() || *end != '\0' || !std::isfinite(value) ||
          std::fabs(value) > most || (most == 360.0 && value < -180)) {
        throw HystremError(path, number, std::string("the ") + what + " " + *cell +
                           " is not a number of degrees in range");
      }
      *cell = most == 360.0 ? EastLongitude(value) : Number(value);
    }
    if (!file.specimens.emplace(name, meta).second) {
      throw HystremError(path, number, "specimen " + name + " is named twice");
    }
  }
  if (columnOf.empty()) throw HystremError(path, 0, "the file has no line naming its columns");
  return file;
}

MagicContribution::MagicContribution(const AnalysisOptions& options, std::string version,
                                     MagicMetaFile meta)
    : options_(options), version_(std::move(version)), meta_(std::move(meta)) {}

void MagicContribution::Add(const std::string& file, const Sample& measured,
                            const SampleAnalysis& analysis,
                            const std::optional<ImportQuality>& quality) {
  const std::string location = LocationOf(file);
  std::string specimen = NameCell(measured.name);
  if (specimen.empty()) specimen = location + " sample";
  // Two samples of one name are two specimens: the later ones get a number.
  if (specimenNames_.count(specimen) > 0) {
    for (int n = 2;; ++n) {
      const std::string numbered = specimen + " (" + std::to_string(n) + ")";
      if (specimenNames_.count(numbered) == 0) {
        specimen = numbered;
        break;
      }
    }
  }
  specimenNames_.insert(specimen);
  MagicMeta meta;
  const auto found = meta_.specimens.find(specimen);
  if (found != meta_.specimens.end()) {
    found->second.used = true;
    meta = found->second;
  }
  const std::string sample = Or(meta.sample, specimen);
  const std::string site = Or(meta.site, sample);
  const std::string place = Or(meta.location, location);
  const std::string citation = Or(meta.citation, kCitation);
  const std::string geologicClass = Or(meta.geologicClass, kNotSpecified);
  const std::string geologicType = Or(meta.geologicType, kNotSpecified);
  const std::string lithology = Or(meta.lithology, kNotSpecified);
  const auto note = [&](std::vector<Place>& places, const std::string& name,
                        const std::string& parent) {
    for (const Place& p : places) {
      if (p.name == name) return;
    }
    places.push_back({name, parent, meta.lat, meta.lon, geologicClass, geologicType,
                      lithology, citation, meta.locationType});
  };
  note(locations_, place, "");
  note(sites_, site, place);
  note(samples_, sample, site);

  const bool massKnown = measured.mass > 0 && std::isfinite(measured.mass) &&
                         massless_.count(measured.name) == 0;
  const double massKg = static_cast<double>(measured.mass) * 1e-3;
  const std::string weight = massKnown ? Number(massKg) : "";
  std::string temperature;
  if (quality && quality->temperatureK && std::isfinite(*quality->temperatureK)) {
    temperature = Number(*quality->temperatureK);
  }
  const std::string software = "HYSTREM " + version_;

  struct Experiment {
    const char* code;
    const Curve* curve;
    bool loop;
  };
  const Experiment experiments[] = {
      {"LP-HYS", &measured.hysteresis, true},
      {"LP-BCR-BF", &measured.remanence, false},
  };
  for (const Experiment& e : experiments) {
    const bool present = e.loop ? analysis.hysteresis.present : analysis.remanence.present;
    if (!present) continue;
    methodCodes_.insert(e.code);
    if (!e.loop && e.curve->turnIndex > 1) methodCodes_.insert("LP-IRM");
    const std::string experiment = specimen + "-" + e.code;
    // A remanence curve's rising fields are its IRM acquisition, an experiment of its own
    // (LP-IRM); the backfield curve starts where the field first falls.
    const Curve& curve = *e.curve;
    const int firstPoint = e.loop ? 1 : std::min(curve.turnIndex, curve.count);
    const bool acquisition = !e.loop && firstPoint > 1;
    const std::string acquisitionName = specimen + "-LP-IRM";

    std::string values[kValueColumns];
    if (e.loop) {
      const HysteresisResults& h = analysis.hysteresis;
      values[kMsMoment] = SiCell(analysis, "ms_sat");
      values[kMrMoment] = SiCell(analysis, "mrs_total");
      values[kBc] = SiCell(analysis, "hc_sat");
      const ResultCell ms = ResultQuantityNamed("ms_sat").CellOf(analysis);
      ResultCell mr = ResultQuantityNamed("mrs_total").CellOf(analysis);
      // Where the import measured both branches (the measurement file keeps the first rise
      // and the descending branch), Mrs and Hc are their means, as the import found them;
      // the description keeps the descending branch's.
      const auto finite = [](const std::optional<float>& v) { return v && std::isfinite(*v); };
      if (quality && finite(quality->mrsTwoBranch)) {
        mr.found = true;
        mr.value = *quality->mrsTwoBranch;
        values[kMrMoment] = Number(static_cast<double>(mr.value) * 1e-6);
      }
      if (quality && finite(quality->hcSatTwoBranch)) {
        values[kBc] = Number(static_cast<double>(*quality->hcSatTwoBranch) * 1e-3);
      }
      if (ms.found && mr.found && ms.value != 0) {
        values[kMrMs] = Number(static_cast<double>(mr.value) / ms.value);
      }
      if (h.highFieldFound && std::isfinite(h.highFieldSlope)) {
        // uAm2/mT is 1E-3 Am2/T; times mu0, m3.
        values[kXhf] = Number(static_cast<double>(h.highFieldSlope) * 1e-3 * kMu0);
      }
      if (massKnown) {
        if (ms.found) values[kMsMass] = Number(ms.value * 1e-6 / massKg);
        if (mr.found) values[kMrMass] = Number(mr.value * 1e-6 / massKg);
        values[kChiMass] = SiCell(analysis, "k0");
      }
    } else {
      values[kBcr] = SiCell(analysis, "hcr_total");
    }
    Row row;
    row.Cell(specimen).Cell(sample);
    row.Cell(acquisition ? acquisitionName + ":" + experiment : experiment);
    row.Cell(e.code).Cell(citation);
    row.Cell(geologicClass).Cell(geologicType).Cell(lithology).Cell("g");
    row.Cell(weight).Cell(temperature);
    for (const std::string& v : values) row.Cell(v);
    for (const ResultQuantity* q : ExtraQuantities()) {
      const bool own = (CurveOf(q->block) == ResultCurve::Loop) == e.loop;
      const bool perMass = std::string_view(q->magicColumn).ends_with("_mass");
      row.Cell(own && (massKnown || !perMass) ? SiCell(analysis, q->key) : "");
    }
    row.Cell(software);
    std::string description = DescriptionJson(analysis, e.loop, quality);
    for (char& c : description) {
      if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    }
    row.Cell(description);
    specimenRows_.push_back(row.Line());

    // The measured points: the loop's at the field they were measured in, the remanence
    // curve's at zero field after the field they name (a reverse field negative).
    for (int i = 1; i <= curve.count; ++i) {
      ++sequence_;
      const double field = static_cast<double>(curve.field[i]) * 1e-3;
      const bool rising = i < firstPoint;
      const std::string& name = rising ? acquisitionName : experiment;
      const int number = rising ? i : i - firstPoint + 1;
      Row m;
      m.Cell(name + "-" + std::to_string(number)).Cell(name).Cell(specimen);
      m.Cell(std::to_string(sequence_)).Cell("u").Cell("g").Cell(rising ? "LP-IRM" : e.code);
      m.Cell(citation);
      m.Cell(temperature);
      m.Cell(e.loop ? Number(field) : "0").Cell(e.loop ? "" : Number(field));
      m.Cell(Number(static_cast<double>(curve.moment[i]) * 1e-6));
      m.Cell(Number(static_cast<double>(curve.momentError[i]) * 1e-6));
      m.Cell(software);
      measurementRows_.push_back(m.Line());
    }
  }
}

std::vector<std::string> MagicContribution::Tables() const {
  std::string codes;
  for (const std::string& c : methodCodes_) codes += (codes.empty() ? "" : ":") + c;
  const std::string software = "HYSTREM " + version_;

  std::string contribution = Header("contribution", {"reference", "description"});
  contribution += Row()
                      .Cell("")
                      .Cell("Hysteresis loops and backfield curves analysed by " + software)
                      .Line();

  std::string locations = Header("locations", {"location", "location_type", "citations",
                                               "geologic_classes", "lithologies", "lat_s",
                                               "lat_n", "lon_w", "lon_e"});
  for (const Place& l : locations_) {
    // The bounds of its sites' positions, the union of their citations and geology.
    double latS = 0, latN = 0, lonW = 0, lonE = 0;
    bool placed = false, unplaced = false;
    std::set<std::string> classes, lithologies, citations;
    std::string locationType = l.locationType;
    for (const Place& site : sites_) {
      if (site.parent != l.name) continue;
      classes.insert(site.geologicClass);
      lithologies.insert(site.lithology);
      citations.insert(site.citation);
      if (locationType.empty()) locationType = site.locationType;
      if (site.lat.empty() || site.lon.empty()) {
        unplaced = true;
        continue;
      }
      const double lat = std::stod(site.lat), lon = std::stod(site.lon);
      latS = placed ? std::min(latS, lat) : lat;
      latN = placed ? std::max(latN, lat) : lat;
      lonW = placed ? std::min(lonW, lon) : lon;
      lonE = placed ? std::max(lonE, lon) : lon;
      placed = true;
    }
    const auto joined = [](const std::set<std::string>& items) {
      std::string text;
      for (const std::string& i : items) text += (text.empty() ? "" : ":") + i;
      return text;
    };
    const bool bounds = placed && !unplaced;
    locations += Row()
                     .Cell(l.name)
                     .Cell(locationType)
                     .Cell(joined(citations))
                     .Cell(joined(classes))
                     .Cell(joined(lithologies))
                     .Cell(bounds ? Number(latS) : "")
                     .Cell(bounds ? Number(latN) : "")
                     .Cell(bounds ? Number(lonW) : "")
                     .Cell(bounds ? Number(lonE) : "")
                     .Line();
  }
  std::string sites = Header("sites", {"site", "location", "method_codes", "citations",
                                       "geologic_classes", "geologic_types", "lithologies",
                                       "lat", "lon", "age_unit"});
  // A site's or a sample's cells: its name, the row it belongs to, and what both tables say
  // of a place.
  const auto placeRow = [&codes](const Place& p) {
    return Row()
        .Cell(p.name)
        .Cell(p.parent)
        .Cell(codes)
        .Cell(p.citation)
        .Cell(p.geologicClass)
        .Cell(p.geologicType)
        .Cell(p.lithology)
        .Cell(p.lat)
        .Cell(p.lon);
  };
  for (const Place& p : sites_) sites += placeRow(p).Cell("").Line();  // age_unit unknown
  std::string samples = Header("samples", {"sample", "site", "method_codes", "citations",
                                           "geologic_classes", "geologic_types",
                                           "lithologies", "lat", "lon"});
  for (const Place& p : samples_) samples += placeRow(p).Line();
  std::string specimens = Header("specimens", kSpecimenColumns);
  {
    // The registry's further columns go after hyst_bcr, before software_packages.
    std::string extra;
    for (const ResultQuantity* q : ExtraQuantities()) extra += std::string("\t") + q->magicColumn;
    const std::size_t at = specimens.find("\tsoftware_packages");
    specimens.insert(at, extra);
  }
  for (const std::string& r : specimenRows_) specimens += r;
  std::string measurements = Header("measurements", kMeasurementColumns);
  for (const std::string& r : measurementRows_) measurements += r;
  return {contribution, locations, sites, samples, specimens, measurements};
}

void MagicContribution::Write(const std::string& dir, std::ostream& err) const {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) throw HystremError(dir, 0, "cannot create the folder: " + error.message());
  const std::vector<std::string> tables = Tables();
  std::string upload;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (i > 0) upload += ">>>>>>>>>>\n";
    upload += tables[i];
  }
  const std::string folder = dir + (dir.empty() || dir.back() == '/' ? "" : "/");
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const std::string path = folder + kMagicTableNames[i] + ".txt";
    CheckNotAnInput(path);
    WriteFileAtomically(path, tables[i]);
  }
  CheckNotAnInput(folder + kMagicUploadFile);
  WriteFileAtomically(folder + kMagicUploadFile, upload);

  err << "hystrem: --magic " << dir << ": " << specimenNames_.size() << " specimens, "
      << specimenRows_.size() << " specimens rows, " << measurementRows_.size()
      << " measurements written to " << folder << kMagicUploadFile << " and the table files\n";
  for (const auto& [name, meta] : meta_.specimens) {
    if (!meta.used) {
      err << "hystrem: warning: " << meta_.path << ": line " << meta.line << ": specimen "
          << name << " is not among the samples analysed\n";
    }
  }
  // What the contributor still has to fill in, table by table: the rows without it.
  const auto tell = [&](const char* table, const char* what, const std::vector<Place>& places,
                        bool (*lacks)(const Place&)) {
    std::size_t count = 0;
    std::string first;
    for (const Place& p : places) {
      if (!lacks(p)) continue;
      if (count++ == 0) first = p.name;
    }
    if (count == 0) return;
    err << "hystrem: --magic " << dir << ": " << table << ": " << what << " still to fill in ("
        << count << (count == 1 ? " row: " : " rows: ") << first << (count > 1 ? ", ..." : "")
        << ")\n";
  };
  const auto unplaced = [](const Place& p) { return p.lat.empty() || p.lon.empty(); };
  const auto ungeological = [](const Place& p) {
    return p.geologicClass == kNotSpecified || p.geologicType == kNotSpecified ||
           p.lithology == kNotSpecified;
  };
  tell("locations", "location_type", locations_,
       [](const Place& p) { return p.locationType.empty(); });
  tell("sites", "lat and lon", sites_, unplaced);
  tell("samples", "lat and lon", samples_, unplaced);
  tell("sites", "age_unit", sites_, [](const Place&) { return true; });
  tell("sites", "geologic classes, types or lithologies (\"Not Specified\")", sites_,
       ungeological);
  err << "hystrem: --magic " << dir << ": the contribution's reference (the publication's DOI) "
      << "is the contributor's to give\n";
}

}  // namespace hystrem

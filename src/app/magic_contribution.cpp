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
#include <utility>

#include "analysis/curves/result_registry.h"
#include "app/table_writers.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "text/cp437.h"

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

}  // namespace

MagicContribution::MagicContribution(const AnalysisOptions& options, std::string version)
    : options_(options), version_(std::move(version)) {}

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
  const std::string& sample = specimen;
  const std::string& site = sample;
  bool known = false;
  for (const std::string& l : locations_) known = known || l == location;
  if (!known) locations_.push_back(location);
  sites_.emplace_back(site, location);
  samples_.emplace_back(sample, site);

  const bool massKnown = measured.mass > 0 && std::isfinite(measured.mass);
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
    row.Cell(e.code).Cell(kCitation);
    row.Cell(kNotSpecified).Cell(kNotSpecified).Cell(kNotSpecified).Cell("g");
    row.Cell(weight).Cell(temperature);
    for (const std::string& v : values) row.Cell(v);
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
      m.Cell(kCitation);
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
  for (const std::string& l : locations_) {
    locations += Row()
                     .Cell(l)
                     .Cell("")
                     .Cell(kCitation)
                     .Cell(kNotSpecified)
                     .Cell(kNotSpecified)
                     .Cell("")
                     .Cell("")
                     .Cell("")
                     .Cell("")
                     .Line();
  }
  std::string sites = Header("sites", {"site", "location", "method_codes", "citations",
                                       "geologic_classes", "geologic_types", "lithologies",
                                       "lat", "lon", "age_unit"});
  for (const auto& [site, location] : sites_) {
    sites += Row()
                 .Cell(site)
                 .Cell(location)
                 .Cell(codes)
                 .Cell(kCitation)
                 .Cell(kNotSpecified)
                 .Cell(kNotSpecified)
                 .Cell(kNotSpecified)
                 .Cell("")
                 .Cell("")
                 .Cell("")
                 .Line();
  }
  std::string samples = Header("samples", {"sample", "site", "method_codes", "citations",
                                           "geologic_classes", "geologic_types",
                                           "lithologies", "lat", "lon"});
  for (const auto& [sample, site] : samples_) {
    samples += Row()
                   .Cell(sample)
                   .Cell(site)
                   .Cell(codes)
                   .Cell(kCitation)
                   .Cell(kNotSpecified)
                   .Cell(kNotSpecified)
                   .Cell(kNotSpecified)
                   .Cell("")
                   .Cell("")
                   .Line();
  }
  std::string specimens = Header("specimens", kSpecimenColumns);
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
  if (specimenNames_.empty()) return;
  err << "hystrem: --magic " << dir << ": still to fill in before upload: the locations' "
      << "location_type, lat_s, lat_n, lon_w and lon_e (" << locations_.size()
      << (locations_.size() == 1 ? " row" : " rows") << ", " << locations_.front()
      << (locations_.size() > 1 ? ", ..." : "") << "), the sites' lat, lon and age_unit and "
      << "the samples' lat and lon (" << sites_.size() << " rows each, " << sites_.front().first
      << (sites_.size() > 1 ? ", ..." : "") << "); the geologic classes, types and "
      << "lithologies of every row say \"" << kNotSpecified << "\"\n";
}

}  // namespace hystrem

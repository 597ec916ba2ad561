// A reviewer's test of the uncertainties: one specimen measured many times, each repeat
// imported and analysed as a user would (`--import`, then `--batch` with the defaults); the
// spread of each result over the repeats is compared with the mean uncertainty the program
// reports. A ratio near 1 means a sigma that means what it says; below 1 the program
// over-reports, above it under-reports.
//
// Two kinds of replicate sets:
//   - real ones: every instrument file of a set (a shell glob's worth of paths), given on
//     the command line, or the two noise-test sets of the shared real data;
//   - synthetic ones with a known truth, written in the MicroMag text form (seven
//     significant digits): field jitter (each moment belongs to a field that differs from
//     the reading), a linear drift, correlated moment noise, exact field steps (the set
//     fields written, no scatter), a diamagnetic slope. For these the mean's bias is printed
//     too, in units of the mean reported sigma.
//
//   replicate_spread [--realdata DIR] [--set NAME FILE...]... [--copies N] [--only TEXT]
//                    [--summaries N]
//
// --only keeps the sets whose name holds TEXT; --summaries prints the import summary of
// each set's first N repeats.
//
// Without --set the shared noise-test sets are read from DIR (default: the realdata folder
// beside the repository), when they are there.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/run.h"
#include "text/csv_cells.h"

namespace {

namespace fs = std::filesystem;

// --- Random numbers ---------------------------------------------------------------------

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x2545F4914F6CDD1Dull + 1) {}
  double Uniform() {  // (0, 1)
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return (static_cast<double>(z >> 11) + 0.5) / 9007199254740992.0;
  }
  double Normal() {
    return std::sqrt(-2 * std::log(Uniform())) * std::cos(6.283185307179586 * Uniform());
  }

 private:
  std::uint64_t state_;
};

// --- Synthetic loops --------------------------------------------------------------------

// The descending branch Ms tanh((H + Hc) / w) + chi H and its point mirror, measured from
// +Hmax down and back up at nominal steps.
struct Model {
  std::string name;
  double msUam2 = 10;
  double hcMt = 20;
  double mrsUam2 = 5;
  double slopeUam2PerMt = 0.002;
  double fieldMaxMt = 500;
  double stepMt = 5;
  double momentNoiseUam2 = 0.005;
  double correlation = 0;     // of neighbouring moment noises (AR(1)), 0 for white
  double fieldNoiseMt = 0.03;  // scatter of the field readings about the set field
  double jitterMt = 0;         // the moment's own field differs from the set field by this
  double driftUam2 = 0;        // grows linearly over the measuring order to this
  bool exactSteps = false;     // the set fields are written, not readings

  double width() const { return hcMt / std::atanh(mrsUam2 / msUam2); }
  double Descending(double h) const {
    return msUam2 * std::tanh((h + hcMt) / width()) + slopeUam2PerMt * h;
  }
  double ZeroFieldSlope() const {
    const double t = std::tanh(hcMt / width());
    return msUam2 / width() * (1 - t * t) + slopeUam2PerMt;
  }
};

std::string Number(double x) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%+.6E", x);
  return buffer;
}

// A MicroMag loop file (Hybrid SI): the descending branch, then the ascending one.
std::string MicroMagLoop(const Model& m, std::uint64_t seed) {
  Random random(seed);
  std::string text =
      "MicroMag 2900/3900 Data File (Series 0016.002)\r\nDirect moment vs. field; Hysteresis "
      "loop\r\n\r\nINSTRUMENT\r\nUnits of measure                Hybrid SI\r\n\r\n"
      "    Field         Moment\r\n     (T)          (Am\xB2)\r\n";
  const int n = static_cast<int>(std::lround(2 * m.fieldMaxMt / m.stepMt));
  const int total = 2 * (n + 1);
  int k = 0;
  double correlated = 0;
  const double innovation = std::sqrt(1 - m.correlation * m.correlation);
  for (int branch = 0; branch < 2; ++branch) {
    for (int i = 0; i <= n; ++i) {
      const double set = branch == 0 ? m.fieldMaxMt - i * m.stepMt : -m.fieldMaxMt + i * m.stepMt;
      // The reading scatters about the set field; the moment belongs to the set field
      // moved by the jitter, which no field reading shows.
      const double reading = m.exactSteps ? set : set + m.fieldNoiseMt * random.Normal();
      const double actual = set + m.jitterMt * random.Normal();
      correlated = m.correlation * correlated + innovation * random.Normal();
      const double moment = (branch == 0 ? m.Descending(actual) : -m.Descending(-actual)) +
                            m.driftUam2 * k / (total - 1) + m.momentNoiseUam2 * correlated;
      ++k;
      text += Number(reading * 1e-3) + "," + Number(moment * 1e-6) + "\r\n";
    }
    text += "\r\n";
  }
  return text + "MicroMag 2900/3900 Data File ends\r\n";
}

// --- The batch table --------------------------------------------------------------------

using Row = std::map<std::string, std::string>;

std::vector<Row> BatchRows(const std::string& csv) {
  std::istringstream in(csv);
  std::string line;
  std::vector<Row> rows;
  if (!std::getline(in, line)) return rows;
  const std::vector<std::string> header = hystrem::CsvCells(line);
  while (std::getline(in, line)) {
    const std::vector<std::string> cells = hystrem::CsvCells(line);
    Row row;
    for (std::size_t i = 0; i < header.size() && i < cells.size(); ++i) row[header[i]] = cells[i];
    rows.push_back(std::move(row));
  }
  return rows;
}

// --- One replicate set ------------------------------------------------------------------

struct Quantity {
  const char* label;
  const char* column;
};
constexpr Quantity kQuantities[] = {
    {"Mrs", "mrs_total"},         {"Hc", "hc_total"},
    {"K0", "k0"},                 {"Ms", "ms_sat"},
    {"Mrs2", "mrs_total_two_branch"}, {"Hc2", "hc_total_two_branch"},
};

struct Truth {
  bool known = false;
  double values[std::size(kQuantities)] = {};
};

int gShownSummaries = 0;  // the import summaries printed of each set's first repeats

int Run(std::vector<std::string> arguments, std::string* out) {
  std::ostringstream o, e;
  const int status = hystrem::RunProgram(arguments, o, e);
  if (out) *out = o.str();
  if (status != hystrem::kExitOk) {
    std::fprintf(stderr, "replicate_spread: hystrem failed (%d): %s\n", status, e.str().c_str());
  }
  return status;
}

// Imports every file as its own sample, runs the batch and prints the figures per quantity.
void Measure(const std::string& name, const std::vector<std::string>& files, const Truth& truth,
             const fs::path& scratch) {
  static int measured = 0;
  const fs::path measurement = scratch / ("set" + std::to_string(++measured) + ".VSM");
  fs::remove(measurement);
  for (std::size_t i = 0; i < files.size(); ++i) {
    char sampleName[32];
    std::snprintf(sampleName, sizeof sampleName, "r%03zu", i);
    std::string summary;
    if (Run({"--import", measurement.string(), "--name", sampleName, files[i]}, &summary) != 0) {
      return;
    }
    if (i < static_cast<std::size_t>(gShownSummaries)) std::printf("%s", summary.c_str());
  }
  std::string csv;
  if (Run({"--batch", measurement.string()}, &csv) != 0) return;
  const std::vector<Row> rows = BatchRows(csv);
  std::printf("%-28s %3zu repeats\n", name.c_str(), rows.size());
  std::printf("  %-5s %12s %12s %12s %7s %7s\n", "", "mean", "spread", "mean sigma", "ratio",
              truth.known ? "bias" : "");
  for (std::size_t q = 0; q < std::size(kQuantities); ++q) {
    std::vector<double> values, errors;
    for (const Row& row : rows) {
      const auto v = row.find(kQuantities[q].column);
      const auto s = row.find(std::string(kQuantities[q].column) + "_error");
      if (v == row.end() || s == row.end() || v->second.empty() || s->second.empty()) continue;
      values.push_back(std::stod(v->second));
      errors.push_back(std::stod(s->second));
    }
    if (values.size() < 3) {
      std::printf("  %-5s (%zu values)\n", kQuantities[q].label, values.size());
      continue;
    }
    const double n = static_cast<double>(values.size());
    double mean = 0, sigma = 0, spread = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
      mean += values[i] / n;
      sigma += errors[i] / n;
    }
    for (const double v : values) spread += (v - mean) * (v - mean);
    spread = std::sqrt(spread / (n - 1));
    std::printf("  %-5s %12.6g %12.4g %12.4g %7.2f", kQuantities[q].label, mean, spread, sigma,
                sigma > 0 ? spread / sigma : HUGE_VAL);
    if (truth.known) std::printf(" %+7.2f", (mean - truth.values[q]) / sigma);
    if (values.size() != rows.size()) std::printf("  (%zu values)", values.size());
    std::printf("\n");
  }
}

Truth TruthOf(const Model& m) {
  Truth t;
  t.known = true;
  const double mrs = m.Descending(0);
  // The field of zero moment on the descending branch, by bisection.
  double low = -m.fieldMaxMt, high = 0;
  for (int i = 0; i < 200; ++i) {
    const double mid = (low + high) / 2;
    (m.Descending(mid) > 0 ? high : low) = mid;
  }
  const double hc = -(low + high) / 2;
  const double values[] = {mrs, hc, 100 * m.ZeroFieldSlope(), m.msUam2, mrs, hc};
  std::copy(std::begin(values), std::end(values), t.values);
  return t;
}

std::vector<Model> SyntheticModels() {
  std::vector<Model> models;
  Model base;
  base.name = "synthetic: white noise";
  models.push_back(base);
  Model m = base;
  m.name = "synthetic: 1 mT field jitter";
  m.jitterMt = 1;
  models.push_back(m);
  m = base;
  m.name = "synthetic: drift 0.5 % of Ms";
  m.driftUam2 = 0.05;
  models.push_back(m);
  m = base;
  m.name = "synthetic: correlated (0.8)";
  m.correlation = 0.8;
  models.push_back(m);
  m = base;
  m.name = "synthetic: exact steps";
  m.exactSteps = true;
  m.msUam2 = 10;
  m.mrsUam2 = 9.311;
  m.hcMt = 50;
  m.slopeUam2PerMt = 0;
  m.fieldMaxMt = 1000;
  m.stepMt = 10;
  models.push_back(m);
  m = base;
  m.name = "synthetic: diamagnetic slope";
  m.slopeUam2PerMt = -0.0005;
  models.push_back(m);
  m = base;
  m.name = "synthetic: soft, jitter, corr.";
  m.mrsUam2 = 0.5;
  m.hcMt = 3;
  m.jitterMt = 0.8;
  m.correlation = 0.5;
  m.slopeUam2PerMt = -0.00003;
  models.push_back(m);
  return models;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path realdata = HYSTREM_REALDATA_DIR;
  std::vector<std::pair<std::string, std::vector<std::string>>> sets;
  int copies = 30;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--realdata" && i + 1 < argc) {
      realdata = argv[++i];
    } else if (a == "--copies" && i + 1 < argc) {
      copies = std::max(3, std::atoi(argv[++i]));
    } else if (a == "--summaries" && i + 1 < argc) {
      gShownSummaries = std::atoi(argv[++i]);
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (a == "--set" && i + 1 < argc) {
      sets.push_back({argv[++i], {}});
    } else if (!sets.empty() && a.rfind("--", 0) != 0) {
      sets.back().second.push_back(a);
    } else {
      std::fprintf(stderr,
                   "usage: replicate_spread [--realdata DIR] [--set NAME FILE...]... "
                   "[--copies N] [--only TEXT] [--summaries N]\n");
      return 2;
    }
  }
  const auto wanted = [&](const std::string& name) {
    return only.empty() || name.find(only) != std::string::npos;
  };
  const fs::path scratch = fs::temp_directory_path() / ("replicate_spread." + std::to_string(::getpid()));
  fs::create_directories(scratch);

  if (sets.empty()) {
    const fs::path folder = realdata / "sources/greigpaterson_HystLab/Example_Data/Fig 3a-f, 5, 11";
    for (const char* set : {"Noise_test_c100", "Noise_test_d200"}) {
      std::vector<std::string> files;
      for (int k = 0; k < 1000; ++k) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, ".%03d", k);
        const fs::path file = folder / (std::string(set) + suffix);
        if (!fs::exists(file)) break;
        files.push_back(file.string());
      }
      if (files.empty()) {
        std::printf("%-28s not found in %s: skipped\n", set, folder.string().c_str());
      } else if (wanted(set)) {
        sets.push_back({set, files});
      }
    }
  }
  for (const auto& [name, files] : sets) Measure(name, files, {}, scratch);

  for (const Model& model : SyntheticModels()) {
    if (!wanted(model.name)) continue;
    std::vector<std::string> files;
    for (int copy = 0; copy < copies; ++copy) {
      const fs::path file = scratch / ("synthetic." + std::to_string(copy) + ".hys");
      std::FILE* f = std::fopen(file.string().c_str(), "wb");
      if (!f) return 1;
      const std::string text = MicroMagLoop(model, static_cast<std::uint64_t>(copy + 1));
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
      files.push_back(file.string());
    }
    Measure(model.name, files, TruthOf(model), scratch);
  }
  fs::remove_all(scratch);
  return 0;
}

// Writes large measurement files for the benchmarks, the soak and the kill tests: any
// number of samples, each with a remanence curve (IRM acquisition, then backfield) and a
// first rise plus descending branch of a hysteresis loop, and optionally a ResultsFile with
// one record per sample, as key G would have saved them.
//
// The output is the same on every run: the noise comes from a fixed-seed splitmix64, and
// numbers are written with printf's exact rounding to four significant digits (two for the
// uncertainties).
//
//   make_big_file [--samples N] [--remanence R] [--loop H] [--results FILE] OUT
//
// Defaults: 10,000 samples of 150 points (60 REM, 90 HIS), about 30 MB. A single sample
// with 100,000-point curves: --samples 1 --remanence 100000 --loop 100000.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  double Uniform() {  // [0, 1)
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;
  }
  double Normal() {  // roughly standard normal, from plain arithmetic only
    double sum = 0;
    for (int i = 0; i < 12; ++i) sum += Uniform();
    return sum - 6.0;
  }

 private:
  std::uint64_t state_;
};

// Output through one large buffer; fwrite of whole lines is what keeps 30 MB fast.
class Output {
 public:
  explicit Output(const char* path) : file_(std::fopen(path, "wb")), path_(path) {
    if (file_ == nullptr) Fail();
  }
  ~Output() {
    if (file_ != nullptr && std::fclose(file_) != 0) Fail();
  }
  void Line(const std::string& line) {
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() ||
        std::fwrite("\r\n", 1, 2, file_) != 2) {
      Fail();
    }
  }

 private:
  [[noreturn]] void Fail() const {
    std::fprintf(stderr, "make_big_file: cannot write %s\n", path_);
    std::exit(1);
  }
  std::FILE* file_;
  const char* path_;
};

// `digits` significant digits in the program's own short form: no zero before the point,
// no "-0".
std::string Number(double x, int digits = 4) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*g", digits, x);
  std::string number = text;
  if (number == "-0") return "0";
  if (number.rfind("0.", 0) == 0) return number.substr(1);
  if (number.rfind("-0.", 0) == 0) return number.erase(1, 1);
  return number;
}

std::string PointLine(const char* keyword, double fieldMt, double momentUam2,
                      double momentErrorUam2, Random& random) {
  const double fieldErrorMt = std::fmin(1.0, 0.1 + 0.0012 * std::fabs(fieldMt));
  return std::string(keyword) + "," + Number(fieldMt + 0.1 * fieldErrorMt * random.Normal()) +
         "," + Number(fieldErrorMt, 2) + "," +
         Number(momentUam2 + 0.5 * momentErrorUam2 * random.Normal()) + "," +
         Number(momentErrorUam2, 2);
}

// Remanence: coercivity distribution F(H) = 1 / (1 + (Bh / H)^p) and a straight hard part.
void WriteRemanence(Output& out, Random& random, int points, double mrsUam2) {
  const double bhMt = 20.0 + 60.0 * random.Uniform();
  const double shape = 2.0 + random.Uniform();
  const double hardSlope = 0.002 * random.Uniform();
  const double fieldMaxMt = 1000.0;
  const int rising = points * 2 / 5 > 1 ? points * 2 / 5 : 1;
  const int falling = points - rising;
  const double error = 0.005 * mrsUam2;
  const auto f = [&](double h) { return 1.0 / (1.0 + std::pow(bhMt / h, shape)); };
  for (int i = 0; i < rising; ++i) {
    const double u = rising > 1 ? i / (rising - 1.0) : 1.0;
    const double h = 5.0 * std::pow(fieldMaxMt / 5.0, u);
    out.Line(PointLine("REM", h, mrsUam2 * f(h) + hardSlope * h, error, random));
  }
  const double top = f(fieldMaxMt);
  for (int i = 0; i < falling; ++i) {
    const double u = falling > 1 ? i / (falling - 1.0) : 1.0;
    const double b = 2.0 * std::pow(fieldMaxMt / 2.0, u);
    const double moment = mrsUam2 * (top - 2.0 * f(b)) + hardSlope * (fieldMaxMt - 2.0 * b);
    out.Line(PointLine("REM", -b, moment, error, random));
  }
}

// Loop: descending branch Ms tanh((H + Hc) / h0) + chi H, first rise the branches' mean.
void WriteLoop(Output& out, Random& random, int points, double msUam2, double mrsRatio) {
  const double hcMt = 5.0 + 30.0 * random.Uniform();
  const double chi = 0.1 * random.Uniform() - 0.01;
  const double fieldMaxMt = 1000.0;
  const double h0 = hcMt / std::atanh(mrsRatio);
  const auto descending = [&](double h) { return msUam2 * std::tanh((h + hcMt) / h0) + chi * h; };
  const auto ascending = [&](double h) { return -descending(-h); };
  const int initial = points / 3 > 1 ? points / 3 : 1;
  const int falling = points - initial;
  const double error = 0.002 * msUam2;
  for (int i = 0; i < initial; ++i) {
    const double u = initial > 1 ? i / (initial - 1.0) : 1.0;
    const double h = fieldMaxMt * u * u;
    out.Line(PointLine("HIS", h, (descending(h) + ascending(h)) / 2.0, error, random));
  }
  for (int i = 1; i <= falling; ++i) {
    const double u = 1.0 - 2.0 * i / falling;
    const double h = fieldMaxMt * u * std::fabs(u);
    out.Line(PointLine("HIS", h, descending(h), error, random));
  }
}

std::string SampleName(int index) {
  char name[16];
  std::snprintf(name, sizeof name, "S%05d", index);
  return name;
}

// A record as key G saves it: name, then K0, Ksat, Hcr, Hc, Mrs, Ms with uncertainties.
std::string Record(int index, Random& random) {
  std::string record = "\"";
  record += SampleName(index);
  record += '"';
  const double values[] = {45.1, .3, 12.4, .2, 35.2, .7, 12.3, .1, 3.41, .02, 8.2, .1};
  for (const double v : values) {
    record += ',';
    record += Number(v * (0.5 + random.Uniform()));
  }
  return record;
}

int Usage() {
  std::fprintf(stderr,
               "usage: make_big_file [--samples N] [--remanence R] [--loop H] "
               "[--results FILE] OUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long samples = 10000;
  long remanencePoints = 60;
  long loopPoints = 90;
  const char* resultsPath = nullptr;
  const char* outPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--samples" && hasValue) {
      samples = std::strtol(argv[++i], nullptr, 10);
    } else if (a == "--remanence" && hasValue) {
      remanencePoints = std::strtol(argv[++i], nullptr, 10);
    } else if (a == "--loop" && hasValue) {
      loopPoints = std::strtol(argv[++i], nullptr, 10);
    } else if (a == "--results" && hasValue) {
      resultsPath = argv[++i];
    } else if (outPath == nullptr && a.rfind("--", 0) != 0) {
      outPath = argv[i];
    } else {
      return Usage();
    }
  }
  if (outPath == nullptr || samples < 0 || samples > 99999 || remanencePoints < 0 ||
      loopPoints < 0) {
    return Usage();
  }

  Random random(20240611);
  {
    Output out(outPath);
    out.Line("Arquivo,medidas para ensaios de desempenho");
    out.Line("");
    for (int s = 1; s <= samples; ++s) {
      const double msUam2 = 10.0 + 990.0 * random.Uniform();
      const double mrsRatio = 0.05 + 0.4 * random.Uniform();
      out.Line("AMO," + SampleName(s) + "," + Number(0.1 + 2.0 * random.Uniform()) +
               ",amostra sintetica");
      if (remanencePoints > 0) {
        WriteRemanence(out, random, static_cast<int>(remanencePoints), msUam2 * mrsRatio);
      }
      if (loopPoints > 0) WriteLoop(out, random, static_cast<int>(loopPoints), msUam2, mrsRatio);
      out.Line("");
    }
  }
  if (resultsPath != nullptr) {
    Output results(resultsPath);
    for (int s = 1; s <= samples; ++s) results.Line(Record(s, random));
  }
  return 0;
}

// From instrument files to results: curves made from known parameters, written as
// MicroMag files in both unit systems, imported, loaded and analysed, give those
// parameters back.
//
// The loop's descending branch is Ms tanh((H + Hc) / w) + chi H, so its saturated fraction
// has Ms and Hc exactly, and the whole sample's Mrs is Ms tanh(Hc / w); the DCD curve after
// saturation is Mr tanh((H + Hcr) / wr) / tanh(Hcr / wr), which is Mr at zero field and
// crosses zero at -Hcr. With 10 mT steps in the loop and 5 mT steps in the DCD curve, a
// chord between neighbouring points reads these within the tolerances below.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "app/run.h"
#include "files/measurement_file.h"
#include "support/program_runner.h"

namespace hystrem {
namespace {

constexpr double kMs = 40;      // uAm2
constexpr double kHc = 20;      // mT
constexpr double kWidth = 30;   // mT
constexpr double kChi = 0.002;  // uAm2 per mT
constexpr double kMr = 30;      // uAm2, the DCD curve's remanence after saturation
constexpr double kHcr = 45;     // mT
constexpr double kWidthR = 25;  // mT

double Descending(double h) { return kMs * std::tanh((h + kHc) / kWidth) + kChi * h; }
double Initial(double h) { return kMs * std::tanh(h / (2 * kWidth)) + kChi * h; }
double Backfield(double h) {
  return kMr * std::tanh((h + kHcr) / kWidthR) / std::tanh(kHcr / kWidthR);
}

struct UnitSystem {
  const char* name;
  const char* fieldUnit;
  const char* momentUnit;
  double fieldPerMt;
  double momentPerUam2;
};

std::string Number(double x) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%+.6E", x);
  return buffer;
}

std::string File(const UnitSystem& u, const std::string& type, const std::string& script,
                 const std::vector<std::vector<std::pair<double, double>>>& segments) {
  std::string text = "MicroMag 2900/3900 Data File (Series 0016.002)\r\n" + type +
                     "\r\n\r\nINSTRUMENT\r\nUnits of measure                " + u.name +
                     "\r\n\r\nSCRIPT\r\n" + script + "\r\n\r\n    Field         Moment\r\n" +
                     "     (" + u.fieldUnit + ")          (" + u.momentUnit + ")\r\n";
  for (std::size_t k = 0; k < segments.size(); ++k) {
    if (k > 0) text += "\r\n";
    for (const auto& [h, m] : segments[k]) {
      text += Number(h * u.fieldPerMt) + "," + Number(m * u.momentPerUam2) + "\r\n";
    }
  }
  return text + "\r\nMicroMag 2900/3900 Data File ends\r\n";
}

std::vector<std::pair<double, double>> Sweep(double from, double to, double step,
                                             const std::function<double(double)>& m) {
  std::vector<std::pair<double, double>> points;
  const int n = static_cast<int>(std::lround(std::fabs(to - from) / step));
  for (int i = 0; i <= n; ++i) {
    const double h = from + (to > from ? 1 : -1) * step * i;
    points.push_back({h, m(h)});
  }
  return points;
}

TEST(ImportRoundTrip, KnownParametersComeBackInBothUnitSystems) {
  const UnitSystem systems[] = {
      {"Hybrid SI", "T", "Am\xB2", 1e-3, 1e-6},
      {"cgs", "Oe", "emu", 10, 1e-3},
  };
  for (const auto& u : systems) {
    SCOPED_TRACE(u.name);
    testing::ScratchDirectory dir;
    const std::string loop = (dir.path() / "K1.hys").string();
    const std::string dcd = (dir.path() / "K1.dcd").string();
    testing::WriteBytes(
        loop, File(u, "Direct moment vs. field; Initial magnetization; Hysteresis loop", "",
                   {Sweep(0, 1000, 10, Initial), Sweep(1000, -1000, 10, Descending),
                    Sweep(-1000, 1000, 10, [](double h) { return -Descending(-h); })}));
    testing::WriteBytes(
        dcd, File(u, "Remanence curves:  DCD",
                  std::string("Saturating field               ") + Number(1000 * u.fieldPerMt),
                  {Sweep(0, -300, 5, Backfield)}));
    const std::string out = (dir.path() / "K1.VSM").string();
    std::ostringstream stdOut, stdErr;
    ASSERT_EQ(RunProgram({"--import", out, "--mass", "0.2", loop, dcd}, stdOut, stdErr),
              kExitOk)
        << stdErr.str();

    const SampleList list = BuildSampleList(out);
    ASSERT_EQ(list.count(), 1);
    Sample sample = LoadSample(out, list.entries[0]);
    AnalysisState state;
    const SampleAnalysis a = AnalyseSample(sample, state);
    const HysteresisResults& h = a.hysteresis;
    const RemanenceResults& r = a.remanence;
    ASSERT_TRUE(h.present && r.present);
    EXPECT_NEAR(h.msSat.value, kMs, 0.01 * kMs);
    EXPECT_NEAR(h.hcSat.value, kHc, 0.1);
    EXPECT_NEAR(h.mrsTotal.value, kMs * std::tanh(kHc / kWidth), 0.002 * kMs);
    EXPECT_NEAR(r.hcrTotal.value, kHcr, 0.1);
    // The high-field slope, and K0: 100 x the branch's slope at zero field over the mass
    // (a loop beyond the old columns takes it from a fit about zero field, within its
    // uncertainty, not from the chord to the next point down, which is 17 % steeper here).
    EXPECT_NEAR(h.highFieldSlope, kChi, 0.1 * kChi);
    const double tangent = (Descending(1e-3) - Descending(-1e-3)) / 2e-3;
    EXPECT_NEAR(h.k0.value, 100 * tangent / 0.2, 2 * h.k0.error);
    EXPECT_LT(h.k0.error, 0.03 * h.k0.value);
  }
}

}  // namespace
}  // namespace hystrem

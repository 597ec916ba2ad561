// The MagIC specimens table: its two header lines, the analysis values in SI with the
// digits the page shows, the ratios of the columns, empty cells for what was not found,
// and the uncertainties in the description.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/magic_export.h"

namespace hystrem {
namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

const char* const kColumns =
    "specimen\tmethod_codes\tcitations\tweight\thyst_ms_moment\thyst_mr_moment\thyst_mr_ms\t"
    "hyst_bc\trem_bcr\thyst_bcr_bc\thyst_xhf\tsusc_chi_mass\tdescription";

// A result the page shows: its value, uncertainty and decimal count.
ShownValue Shown(float value, float error, int decimals) {
  ShownValue v;
  v.value = value;
  v.error = error;
  v.decimals = decimals;
  v.shown = true;
  return v;
}

// A sample with both curves and every line of the page.
BatchSample FullSample() {
  BatchSample s;
  s.name = "S\x82-1";  // CP437 e-acute
  s.mass = 0.25f;
  RemanenceResults& r = s.analysis.remanence;
  r.present = true;
  r.hcrTotal = Shown(35.2468f, 0.734f, 1);
  r.mrsSat = Shown(3.412f, 0.02f, 2);
  r.hcrSat = Shown(33.1f, 0.5f, 1);
  HysteresisResults& h = s.analysis.hysteresis;
  h.present = true;
  h.mrsTotal = Shown(3.5f, 0.05f, 2);
  h.hcTotal = Shown(12.34f, 0.1f, 1);
  h.hcrHcTotal = Shown(2.856f, 0.08f, 2);
  h.highFieldFound = true;
  h.highFieldSlope = 0.01f;  // uAm2/mT: 100 x .01 / .25 = 4 (1E-8 units)
  h.highFieldSlopeError = 0.0005f;
  h.k0 = Shown(45.123f, 0.3f, 1);
  h.kSatRatio = Shown(91.1f, 0.7f, 1);
  h.msSat = Shown(8.23f, 0.1f, 1);
  h.hcSat = Shown(12.0f, 0.25f, 1);
  h.mrsMsSat = Shown(0.4146f, 0.0061f, 3);
  h.hcrHcSat = Shown(2.758f, 0.1f, 1);
  return s;
}

TEST(MagicSpecimensTable, ValuesInSiWithThePagesDigits) {
  std::ostringstream out;
  auto writer = MakeMagicSpecimensWriter(out, {});
  writer->Row(FullSample());
  writer->Finish();
  const std::vector<std::string> lines = Split(out.str(), '\n');
  ASSERT_EQ(lines.size(), 4u);  // two header lines, one row, the end of the last line
  EXPECT_EQ(lines[0], "tab\tspecimens");
  EXPECT_EQ(lines[1], kColumns);
  EXPECT_EQ(lines[3], "");
  const std::vector<std::string> cells = Split(lines[2], '\t');
  ASSERT_EQ(cells.size(), 13u);
  EXPECT_EQ(cells[0], "S\xC3\xA9-1");  // UTF-8
  EXPECT_EQ(cells[1], "LP-HYS:LP-BCR-BF");
  EXPECT_EQ(cells[2], "This study");
  EXPECT_EQ(cells[3], "0.00025");   // kg
  EXPECT_EQ(cells[4], "8.2e-06");   // Ms of the saturated fraction, shown as 8.2, Am2
  EXPECT_EQ(cells[5], "3.50e-06");  // Mrs of the whole sample, shown as 3.5 (2 decimals)
  // Mr/Ms = 3.5 / 8.23 = .4253; its uncertainty (3.55/8.13 - 3.45/8.33) / 2 = .0112 gives
  // 2 decimals.
  EXPECT_EQ(cells[6], "0.43");
  EXPECT_EQ(cells[7], "0.0120");  // Hc of the saturated fraction: 12.0 mT, in T
  EXPECT_EQ(cells[8], "0.0352");  // Hcr of the whole sample: 35.2 mT
  // Hcr/Hc = 35.2468 / 12 = 2.937; uncertainty (35.98/11.75 - 34.51/12.25) / 2 = .123
  EXPECT_EQ(cells[9], "2.9");
  // The high-field slope as a mass susceptibility: 4 (1E-8 units) x 4 pi / 10 x 1E-8, with
  // the uncertainty .2 giving 1 decimal: 4.0, two significant digits.
  EXPECT_EQ(cells[10], "5.0e-08");
  EXPECT_EQ(cells[11], "5.67e-07");  // K0 = 45.1 x 4 pi / 10 x 1E-8
  EXPECT_EQ(cells[12],
            "whole sample: Hcr=35.2\xC2\xB1.7 mT, Mrs=3.5\xC2\xB1.05 uAm2, Hc=12.3\xC2\xB1.1 mT, "
            "Hcr/Hc=2.86\xC2\xB1.08; saturated fraction: Mrs=3.41\xC2\xB1.02 uAm2, "
            "Hcr=33.1\xC2\xB1.5 mT, Ms=8.2\xC2\xB1.1 uAm2, Hc=12\xC2\xB1.3 mT, "
            "Mrs/Ms=.415\xC2\xB1.006, Hcr/Hc=2.8\xC2\xB1.1; susceptibility: "
            "K0=45.1\xC2\xB1.3E-8 (as the page shows it), Ksat/K0=91.1\xC2\xB1.7 %; table "
            "values: hyst_mr_ms=0.43\xC2\xB1" "0.01, hyst_bcr_bc=2.9\xC2\xB1" "0.1, "
            "hyst_xhf=5.0e-08\xC2\xB1" "3e-09 m3/kg, susc_chi_mass=5.67e-07\xC2\xB1"
            "4e-09 m3/kg; high-field slope: the point of least local intercept");
}

TEST(MagicSpecimensTable, ResultsNotFoundAreEmptyCells) {
  BatchSample remanenceOnly;
  remanenceOnly.name = "R";
  remanenceOnly.mass = 1;
  remanenceOnly.analysis.remanence.present = true;
  remanenceOnly.analysis.remanence.hcrTotal.shown = true;
  remanenceOnly.analysis.remanence.hcrTotal.value = 0;  // no crossing found

  BatchSample noHc = FullSample();
  noHc.analysis.hysteresis.hcSat.value = 0;  // the corrected loop does not cross zero moment
  noHc.analysis.hysteresis.highFieldFound = false;

  std::ostringstream out;
  auto writer = MakeMagicSpecimensWriter(out, {HighFieldMethod::Fit, 0.7f});
  writer->Row(remanenceOnly);
  writer->Row(noHc);
  writer->Finish();
  const std::vector<std::string> lines = Split(out.str(), '\n');
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "R\tLP-BCR-BF\tThis study\t0.001\t\t\t\t\t\t\t\t\t");
  const std::vector<std::string> cells = Split(lines[3], '\t');
  ASSERT_EQ(cells.size(), 13u);
  EXPECT_EQ(cells[7], "");   // hyst_bc
  EXPECT_EQ(cells[9], "");   // hyst_bcr_bc
  EXPECT_EQ(cells[10], "");  // hyst_xhf
  EXPECT_EQ(cells[4], "8.2e-06");
}

TEST(MagicSpecimensTable, AnEmptyBatchStillHasItsHeader) {
  std::ostringstream out;
  MakeMagicSpecimensWriter(out, {})->Finish();
  EXPECT_EQ(out.str(), std::string("tab\tspecimens\n") + kColumns + "\n");
}

TEST(MagicSpecimensTable, TheDescriptionNamesTheHighFieldSlopeTheSampleUsed) {
  std::ostringstream out;
  auto writer = MakeMagicSpecimensWriter(out, {HighFieldMethod::Fit, 0.8f});
  BatchSample fitted = FullSample();
  fitted.analysis.hysteresis.highFieldCheck.wanted = HighFieldLineKind::Fit;
  fitted.analysis.hysteresis.highFieldCheck.used = HighFieldLineKind::Fit;
  writer->Row(fitted);
  BatchSample fallback = FullSample();
  fallback.analysis.hysteresis.highFieldCheck.wanted = HighFieldLineKind::Fit;
  fallback.analysis.hysteresis.highFieldCheck.fitFallback = true;
  writer->Row(fallback);
  writer->Finish();
  const std::vector<std::string> lines = Split(out.str(), '\n');
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[2].find("high-field slope: fitted through |H| >= 0.8 x Hmax"),
            std::string::npos);
  EXPECT_NE(lines[3].find("high-field slope: the point of least local intercept (no fit "
                          "possible)"),
            std::string::npos);
}

}  // namespace
}  // namespace hystrem

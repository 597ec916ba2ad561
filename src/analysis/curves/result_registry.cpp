#include "analysis/curves/result_registry.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace hystrem {

namespace {

template <auto member>
const ShownValue& Remanence(const SampleAnalysis& analysis) {
  return analysis.remanence.*member;
}
template <auto member>
const ShownValue& Loop(const SampleAnalysis& analysis) {
  return analysis.hysteresis.*member;
}

using B = ResultBlock;
using U = ResultUnit;
using D = DecimalRule;
using Z = ZeroIs;

// The published parameters (S-ratio, HIRM, Brh, Bsat, E_hys, the loop's Mrs/Ms, Bih, sigma_hys)
// have no page line and are not in the figure: each closes its block of the table, and
// the quantities that need the saturated fraction's Ms stand in that block.
// Hcr, whole sample and saturated fraction, is shown only when found: ZeroIs::NotFound
// changes nothing there and says what its 0 would mean. Ksat has no line of the page and
// is not in the figure; it is in the table whenever it was computed.
constexpr ResultQuantity kResultQuantities[] = {
    // key, block, unit, decimals, zero, label, page row, in figure, MagIC column, where
    {"hcr_total", B::RemanenceWhole, U::Millitesla, D::FromUncertainty, Z::NotFound, "Hcr", 23,
     true, "rem_bcr", Remanence<&RemanenceResults::hcrTotal>},
    {"s_ratio", B::RemanenceWhole, U::Ratio, D::FromUncertainty, Z::Value, "S", 0, false,
     nullptr, Remanence<&RemanenceResults::sRatio>},
    {"hirm", B::RemanenceWhole, U::MicroAm2, D::FromUncertainty, Z::Value, "HIRM", 0, false,
     nullptr, Remanence<&RemanenceResults::hirm>},
    {"mrs_sat", B::RemanenceSaturated, U::MicroAm2, D::FromUncertainty, Z::Value, "Mrs", 25,
     true, nullptr, Remanence<&RemanenceResults::mrsSat>},
    {"hcr_sat", B::RemanenceSaturated, U::Millitesla, D::FromUncertainty, Z::NotFound, "Hcr", 26,
     true, nullptr, Remanence<&RemanenceResults::hcrSat>},
    {"mrs_total", B::LoopWhole, U::MicroAm2, D::FromUncertainty, Z::NotFound, "Mrs", 18, true,
     "hyst_mr_moment", Loop<&HysteresisResults::mrsTotal>},
    {"hc_total", B::LoopWhole, U::Millitesla, D::FromUncertainty, Z::Value, "Hc", 19, true,
     nullptr, Loop<&HysteresisResults::hcTotal>},
    {"hcr_hc_total", B::LoopWhole, U::Ratio, D::FromUncertaintyOrLast, Z::Value, "Hcr/Hc", 20,
     true, nullptr, Loop<&HysteresisResults::hcrHcTotal>},
    {"brh", B::LoopWhole, U::Millitesla, D::FromUncertainty, Z::Value, "Brh", 0, false,
     nullptr, Loop<&HysteresisResults::brh>},
    {"bsat", B::LoopWhole, U::Millitesla, D::FromUncertainty, Z::Value, "Bsat", 0, false,
     nullptr, Loop<&HysteresisResults::bsat>},
    {"e_hys", B::LoopWhole, U::MicroAm2Millitesla, D::FromUncertainty, Z::Value, "Ehys", 0,
     false, nullptr, Loop<&HysteresisResults::eHys>},
    {"k0", B::Susceptibility, U::Susceptibility, D::FromUncertainty, Z::Value, "K0", 22, true,
     "susc_chi_mass", Loop<&HysteresisResults::k0>},
    {"ksat", B::Susceptibility, U::Susceptibility, D::FromUncertainty, Z::Value, "Ksat", 0,
     false, nullptr, Loop<&HysteresisResults::kSat>},
    {"ksat_k0", B::Susceptibility, U::Percent, D::FromUncertainty, Z::Value, "Ksat/K0", 23, true,
     nullptr, Loop<&HysteresisResults::kSatRatio>},
    {"ms_sat", B::LoopSaturated, U::MicroAm2, D::FromUncertainty, Z::Value, "Ms", 25, true,
     "hyst_ms_moment", Loop<&HysteresisResults::msSat>},
    {"hc_sat", B::LoopSaturated, U::Millitesla, D::FromUncertainty, Z::NotFound, "Hc", 26, true,
     "hyst_bc", Loop<&HysteresisResults::hcSat>},
    {"mrs_ms_sat", B::LoopSaturated, U::Ratio, D::FromUncertainty, Z::Value, "Mrs/Ms", 27, true,
     nullptr, Loop<&HysteresisResults::mrsMsSat>},
    {"hcr_hc_sat", B::LoopSaturated, U::Ratio, D::FromUncertaintyOrLast, Z::Value, "Hcr/Hc", 28,
     true, nullptr, Loop<&HysteresisResults::hcrHcSat>},
    {"mrs_ms_loop", B::LoopSaturated, U::Ratio, D::FromUncertainty, Z::Value, "Mrs/Ms", 0,
     false, nullptr, Loop<&HysteresisResults::mrsMsLoop>},
    {"bih", B::LoopSaturated, U::Millitesla, D::FromUncertainty, Z::Value, "Bih", 0, false,
     nullptr, Loop<&HysteresisResults::bih>},
    {"sigma_hys", B::LoopSaturated, U::Ratio, D::FromUncertainty, Z::Value, "sigmahys", 0,
     false, nullptr, Loop<&HysteresisResults::sigmaHys>},
};

}  // namespace

ResultCurve CurveOf(ResultBlock block) {
  switch (block) {
    case ResultBlock::RemanenceWhole:
    case ResultBlock::RemanenceSaturated:
      return ResultCurve::Remanence;
    case ResultBlock::LoopWhole:
    case ResultBlock::Susceptibility:
    case ResultBlock::LoopSaturated:
      break;
  }
  return ResultCurve::Loop;
}

const char* UnitText(ResultUnit unit) {
  switch (unit) {
    case ResultUnit::Millitesla:
      return "mT";
    case ResultUnit::MicroAm2:
      return "uAm2";
    case ResultUnit::Susceptibility:
      return "1E-8 m3/kg";
    case ResultUnit::Percent:
      return "%";
    case ResultUnit::MicroAm2Millitesla:
      return "uAm2 mT";
    case ResultUnit::Ratio:
      break;
  }
  return "1";
}

double SiFactor(ResultUnit unit) {
  switch (unit) {
    case ResultUnit::Millitesla:
      return 1e-3;
    case ResultUnit::MicroAm2:
      return 1e-6;
    case ResultUnit::Susceptibility:
      // k in 1E-8 m3/kg as the page shows it is 4 pi / 10 x 1E-8 x k in m3/kg.
      return 4.0 * std::numbers::pi / 10.0 * 1e-8;
    case ResultUnit::Percent:
      return 1e-2;
    case ResultUnit::MicroAm2Millitesla:
      return 1e-9;  // J
    case ResultUnit::Ratio:
      break;
  }
  return 1;
}

ResultCell ResultQuantity::CellOf(const SampleAnalysis& analysis) const {
  const bool curvePresent = CurveOf(block) == ResultCurve::Remanence
                                ? analysis.remanence.present
                                : analysis.hysteresis.present;
  const ShownValue& result = read(analysis);
  ResultCell cell;
  cell.found = curvePresent && result.shown && std::isfinite(result.value) &&
               (zero == ZeroIs::Value || result.value != 0);
  cell.value = result.value;
  cell.error = result.error;
  cell.decimals = result.decimals;
  return cell;
}

std::span<const ResultQuantity> ResultQuantities() { return kResultQuantities; }

const ResultQuantity& ResultQuantityNamed(std::string_view key) {
  for (const ResultQuantity& quantity : kResultQuantities) {
    if (key == quantity.key) return quantity;
  }
  throw std::logic_error("no result quantity " + std::string(key));
}

}  // namespace hystrem

#pragma once
// The result registry: every quantity the program reports, described once. The batch
// table (CSV and JSON columns, the units line), the analysis page's result lines, the
// MagIC table and its description, the sample figure's results, the Day plot's points and
// the tests that hold the README to the program all read this table; none keeps a list of
// its own. The saved record (the PAR line) is a file format of fixed fields and keeps it.
//
// To add a quantity:
//   1. compute it into a ShownValue of the results (results.h), with its decimal count;
//   2. add one row to kResultQuantities in result_registry.cpp, in the place its block
//      takes in the table's order (the batch columns come in that order);
//   3. test its computation, and name its column in the README's column table (a test
//      checks that the table and the registry agree).
// A quantity gets a line of the page only with a row of the page (the page's 30 rows are
// a fixed layout), and a MagIC cell only where the MagIC data model has a column for it.

#include <span>
#include <string_view>

#include "analysis/curves/results.h"

namespace hystrem {

// The page's blocks of results, each a curve's part: its whole sample or its saturated
// fraction, and the loop's susceptibilities.
enum class ResultBlock {
  RemanenceWhole,
  RemanenceSaturated,
  LoopWhole,
  Susceptibility,
  LoopSaturated,
};
ResultCurve CurveOf(ResultBlock block);

// The unit a quantity is reported in; the page, the table and the figures write it each in
// their own way, and the MagIC table converts it to SI.
enum class ResultUnit {
  Millitesla,
  MicroAm2,
  Susceptibility,  // 1E-8 m3/kg: 100 x slope in uAm2/mT over the mass in g
  Percent,
  MicroAm2Millitesla,  // an energy: uAm2 x mT = 1E-9 J
  Ratio,  // a ratio of two quantities of one unit
};
// As the batch table's units line writes it: "mT", "uAm2", "1E-8 m3/kg", "%", "uAm2 mT"
// or "1".
const char* UnitText(ResultUnit unit);
// The factor that takes a value in `unit` to SI (T, Am2, m3/kg, a fraction, 1).
double SiFactor(ResultUnit unit);

// How the analysis chooses a quantity's decimal count.
enum class DecimalRule {
  FromUncertainty,  // DecimalsForUncertainty of its uncertainty
  // As FromUncertainty; an uncertainty of 0 keeps the count of the last such ratio of the
  // run (the Hcr/Hc ratios).
  FromUncertaintyOrLast,
};

// Whether a result's 0 is a value or the analysis's "not found". Two results are reported
// with a not-found 0 (the loop's Mrs without a zero-field crossing, the saturated
// fraction's Hc without a zero-moment crossing); no output offers it as measured.
enum class ZeroIs { Value, NotFound };

// One result of one sample as the outputs give it.
struct ResultCell {
  bool found = false;  // the sample has the curve, the result is shown and finite (and not
                       // a not-found 0)
  float value = 0;
  float error = 0;   // the uncertainty, in the value's unit
  int decimals = 0;  // decimal count of the page's line
};

struct ResultQuantity {
  const char* key;  // the batch column: lower_snake_case, quantity first (hcr_total, ...)
  ResultBlock block;
  ResultUnit unit;
  DecimalRule decimals;
  ZeroIs zero;
  // The short label: the figures write it before " = ", the page and the MagIC
  // description before "=". ASCII.
  const char* label;
  int pageRow;    // the text row of the page's line; 0 for a quantity without one
  bool inFigure;  // the sample figure lists it
  const char* magicColumn;  // its column of the MagIC specimens table, or nullptr
  // Where the analysis keeps it.
  const ShownValue& (*read)(const SampleAnalysis& analysis);

  // The quantity's result for a sample, as every output takes it.
  ResultCell CellOf(const SampleAnalysis& analysis) const;
};

// Every quantity, in the batch table's order: remanence (Hcr, saturated Mrs and Hcr), then
// the loop (Mrs, Hc, Hcr/Hc, K0, Ksat, Ksat/K0, saturated Ms, Hc, Mrs/Ms, Hcr/Hc); each
// block's quantities in the order of the page's lines, and after them those that no page
// shows (the S-ratio and HIRM; Brh, Bsat and E_hys; the loop's Mrs/Ms, Bih and sigma_hys).
std::span<const ResultQuantity> ResultQuantities();
// The quantity of that key; the keys are the program's own, so an unknown one is a fault
// of the caller (std::logic_error).
const ResultQuantity& ResultQuantityNamed(std::string_view key);

}  // namespace hystrem

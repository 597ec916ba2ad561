// The MagIC specimens table of a batch run (data model 3, tab-delimited, UTF-8): one row
// per analysed sample, values in SI.
//
// Which analysis value feeds which column, as a MagIC user reads them (the hysteresis
// parameters of a slope-corrected loop, the coercivity of remanence of the backfield
// curve):
//
//   hyst_ms_moment  Am2    Ms of the saturated fraction (the loop after the high-field
//                          line is taken away; the whole sample has no Ms)
//   hyst_mr_moment  Am2    Mrs of the whole sample, where the descending branch crosses
//                          zero field (a straight high-field part adds nothing there)
//   hyst_bc         T      Hc of the saturated fraction (the corrected loop's crossing)
//   rem_bcr         T      Hcr of the whole sample, from the remanence curve
//   hyst_mr_ms, hyst_bcr_bc  the ratios of those columns, hyst_mr_moment / hyst_ms_moment
//                          and rem_bcr / hyst_bc, so that the row is consistent in itself
//   hyst_xhf        m3/kg  the high-field slope, mass-normalised as MagIC contributions
//                          write it
//   susc_chi_mass   m3/kg  K0, the low-field susceptibility from the zero-field slope
//   weight          kg     the sample's mass
//
// A susceptibility shown on the page as k (in units of 1E-8 m3/kg, 100 x slope in
// uAm2/mT over the mass in g) is 4 pi / 10 x 1E-8 x k in m3/kg. Every value is the one the
// page shows, rounded to its line's decimal count, and is written with the significant
// digits of that rounding. MagIC has no columns for uncertainties: the description holds
// every value of the page with its uncertainty, as the page writes it, and the ratios and
// susceptibilities of the table with theirs in SI. A value not found for the sample is an
// empty cell.

#include "app/magic_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/table_writers.h"
#include "text/number_text.h"
#include "text/cp437.h"

namespace hystrem {

namespace {

constexpr const char* kPlusMinus = "\xC2\xB1";  // UTF-8
const double kSusceptibilitySi = SiFactor(ResultUnit::Susceptibility);

struct Quantity {
  bool found = false;
  float value = 0;
  float error = 0;
  int decimals = 0;
};

Quantity Found(bool found, float value, float error, int decimals) {
  Quantity q;
  q.found = found && std::isfinite(value) && std::isfinite(error);
  q.value = value;
  q.error = error;
  q.decimals = decimals;
  return q;
}
// A registry quantity of the sample, with a finite uncertainty.
Quantity Of(const ResultQuantity& quantity, const SampleAnalysis& analysis) {
  const ResultCell cell = quantity.CellOf(analysis);
  return Found(cell.found, cell.value, cell.error, cell.decimals);
}
Quantity Column(const SampleAnalysis& analysis, std::string_view key) {
  return Of(ResultQuantityNamed(key), analysis);
}

int DecimalsFor(float error) { return error > 0 ? DecimalsForUncertainty(error) : 4; }

// x rounded to `decimals` as the page rounds, then times `factor`, with as many
// significant digits as the rounded value has.
std::string SiText(float x, int decimals, double factor) {
  const float rounded = RoundToDecimals(x, decimals);
  if (rounded == 0) return "0";
  const double scaled = std::fabs(static_cast<double>(rounded)) * std::pow(10.0, decimals);
  int digits = 1;
  for (double whole = std::round(scaled); whole >= 10; whole = std::floor(whole / 10)) ++digits;
  // Trailing zeros kept: they carry the precision.
  return GeneralNumberText(static_cast<double>(rounded) * factor, digits, true);
}

// The mass in g as kg, with the significant digits of its NumberText.
std::string WeightText(float massG) {
  int digits = 0;
  for (const char c : NumberText(massG)) {
    if (c == 'E') break;
    if (c >= '1' && c <= '9') digits = digits > 0 ? digits + 1 : 1;
    else if (c == '0' && digits > 0) ++digits;
  }
  return GeneralNumberText(static_cast<double>(massG) * 1e-3, digits > 0 ? digits : 1);
}

// "label=value±error" as the page writes the line, in UTF-8, appended.
void AppendPageText(std::string& out, const char* label, const Quantity& q) {
  out += label;
  out += '=';
  AppendNumberText(RoundToDecimals(q.value, q.decimals), out);
  out += kPlusMinus;
  AppendNumberText(RoundToDecimals(q.error, q.decimals), out);
}

void AppendSiPair(std::string& out, const char* label, const Quantity& q, double factor,
                  const char* unit) {
  out += label;
  out += SiText(q.value, q.decimals, factor);
  out += kPlusMinus;
  out += SiText(q.error, q.decimals, factor);
  if (*unit != '\0') {
    out += ' ';
    out += unit;
  }
}

// The description's blocks, "heading" and its parts joined by ", ", with "; " between
// blocks; a block without a part is left out.
class DescriptionText {
 public:
  explicit DescriptionText(std::string& out) : out_(out), start_(out.size()) {}
  void Block(const char* heading) {
    heading_ = heading;
    parts_ = 0;
  }
  // Begins the block's next part; the part is appended to the text returned.
  std::string& Part() {
    if (parts_++ > 0) {
      out_ += ", ";
    } else {
      if (out_.size() > start_) out_ += "; ";
      out_ += heading_;
    }
    return out_;
  }

 private:
  std::string& out_;
  std::size_t start_;
  const char* heading_ = "";
  int parts_ = 0;
};

// A ratio and its uncertainty, half the difference of its two extreme quotients; not
// found when a denominator of those quotients is 0.
Quantity Ratio(const Quantity& top, const Quantity& bottom) {
  Quantity q;
  if (!top.found || !bottom.found || bottom.value == 0) return q;
  const double t = top.value, te = top.error, b = bottom.value, be = bottom.error;
  if (b - be == 0 || b + be == 0) return q;
  const double a = (t + te) / (b - be);
  const double c = (t - te) / (b + be);
  q.value = static_cast<float>(t / b);
  q.error = static_cast<float>(std::fabs(a - c) / 2);
  q.decimals = DecimalsFor(q.error);
  q.found = std::isfinite(q.value) && std::isfinite(q.error);
  return q;
}

// The four values the table's ratios are made of.
struct RatioParts {
  Quantity ms, mr, bc, bcr;
};

RatioParts RatioPartsOf(const SampleAnalysis& analysis) {
  RatioParts p;
  p.ms = Column(analysis, "ms_sat");
  p.mr = Column(analysis, "mrs_total");
  p.bc = Column(analysis, "hc_sat");
  p.bcr = Column(analysis, "hcr_total");
  return p;
}

// The description's blocks of the page's values: each the registry's quantities with a
// line of the page, of both curves, in the registry's order.
enum class DescribedBlock { WholeSample, SaturatedFraction, Susceptibility };
constexpr DescribedBlock kDescribedBlocks[] = {
    DescribedBlock::WholeSample, DescribedBlock::SaturatedFraction, DescribedBlock::Susceptibility};

DescribedBlock DescribedBlockOf(ResultBlock block) {
  switch (block) {
    case ResultBlock::RemanenceWhole:
    case ResultBlock::LoopWhole:
      return DescribedBlock::WholeSample;
    case ResultBlock::RemanenceSaturated:
    case ResultBlock::LoopSaturated:
      return DescribedBlock::SaturatedFraction;
    case ResultBlock::Susceptibility:
      break;
  }
  return DescribedBlock::Susceptibility;
}

const char* HeadingOf(DescribedBlock block) {
  switch (block) {
    case DescribedBlock::WholeSample:
      return "whole sample: ";
    case DescribedBlock::SaturatedFraction:
      return "saturated fraction: ";
    case DescribedBlock::Susceptibility:
      break;
  }
  return "susceptibility: ";
}

// What follows a value of the page in the description.
const char* DescribedUnit(ResultUnit unit) {
  switch (unit) {
    case ResultUnit::Millitesla:
      return " mT";
    case ResultUnit::MicroAm2:
      return " uAm2";
    case ResultUnit::Susceptibility:
      return "E-8 (as the page shows it)";
    case ResultUnit::Percent:
      return " %";
    case ResultUnit::MicroAm2Millitesla:
      return " uAm2 mT";
    case ResultUnit::Ratio:
      break;
  }
  return "";
}

// The table's columns after `weight`. Most are registry quantities in SI; the ratios and
// the high-field susceptibility are the table's own, formed from them. The order of the
// first eight is the table's published form; a registry quantity with a MagIC column of
// its own follows them, in the registry's order.
enum class MagicValue { Quantity, MrMs, BcrBc, Xhf };
struct MagicColumn {
  const char* name;
  MagicValue value = MagicValue::Quantity;
  const ResultQuantity* quantity = nullptr;  // for MagicValue::Quantity
};

std::vector<MagicColumn> MakeMagicColumns() {
  std::vector<MagicColumn> columns = {
      {"hyst_ms_moment"}, {"hyst_mr_moment"}, {"hyst_mr_ms", MagicValue::MrMs},
      {"hyst_bc"},        {"rem_bcr"},        {"hyst_bcr_bc", MagicValue::BcrBc},
      {"hyst_xhf", MagicValue::Xhf}, {"susc_chi_mass"},
  };
  const auto named = [&columns](std::string_view name) {
    return std::find_if(columns.begin(), columns.end(),
                        [name](const MagicColumn& c) { return name == c.name; });
  };
  for (const ResultQuantity& quantity : ResultQuantities()) {
    if (quantity.magicColumn == nullptr) continue;
    auto column = named(quantity.magicColumn);
    if (column == columns.end()) column = columns.insert(columns.end(), {quantity.magicColumn});
    column->quantity = &quantity;
  }
  return columns;
}

const std::vector<MagicColumn>& MagicColumns() {
  static const std::vector<MagicColumn> columns = MakeMagicColumns();
  return columns;
}

// Tabs and line ends in the text from `from` on would break the table: blanks instead.
void BlankCellBreaks(std::string& text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '\t' || text[i] == '\r' || text[i] == '\n') text[i] = ' ';
  }
}

class MagicSpecimensWriter : public BlockTableWriter {
 public:
  MagicSpecimensWriter(std::ostream& out, const AnalysisOptions& options)
      : BlockTableWriter(out), options_(options) {}

  void FormatRow(const BatchSample& sample, std::size_t index, std::string& out) const override {
    if (index == 0) Header(out);
    const RemanenceResults& r = sample.analysis.remanence;
    const HysteresisResults& h = sample.analysis.hysteresis;

    const auto [ms, mr, bc, bcr] = RatioPartsOf(sample.analysis);
    const Quantity mrMs = Ratio(mr, ms);
    const Quantity bcrBc = Ratio(bcr, bc);
    const Quantity k0 = Column(sample.analysis, "k0");
    Quantity xhf;
    if (h.present && h.highFieldFound && sample.mass > 0) {
      const float hf = static_cast<float>(100.0 * h.highFieldSlope / sample.mass);
      const float hfError = static_cast<float>(100.0 * h.highFieldSlopeError / sample.mass);
      xhf = Found(true, hf, hfError, DecimalsFor(hfError));
    }

    const std::size_t nameAt = out.size();
    out += Cp437ToUtf8(sample.name);
    BlankCellBreaks(out, nameAt);
    out += '\t';
    if (h.present) out += "LP-HYS";
    if (r.present) out += h.present ? ":LP-BCR-BF" : "LP-BCR-BF";
    out += "\tThis study\t";
    if (sample.mass > 0 && std::isfinite(sample.mass)) out += WeightText(sample.mass);
    for (const MagicColumn& column : MagicColumns()) {
      out += '\t';
      Quantity q;
      double factor = 1;
      switch (column.value) {
        case MagicValue::Quantity:
          if (column.quantity == nullptr) break;
          q = Of(*column.quantity, sample.analysis);
          factor = SiFactor(column.quantity->unit);
          break;
        case MagicValue::MrMs:
          q = mrMs;
          break;
        case MagicValue::BcrBc:
          q = bcrBc;
          break;
        case MagicValue::Xhf:
          q = xhf;
          factor = kSusceptibilitySi;
          break;
      }
      if (q.found) out += SiText(q.value, q.decimals, factor);
    }
    out += '\t';

    const std::size_t descriptionAt = out.size();
    DescriptionText description(out);
    for (const DescribedBlock block : kDescribedBlocks) {
      description.Block(HeadingOf(block));
      for (const ResultQuantity& quantity : ResultQuantities()) {
        if (quantity.pageRow == 0 || DescribedBlockOf(quantity.block) != block) continue;
        const Quantity q = Of(quantity, sample.analysis);
        if (!q.found) continue;
        AppendPageText(description.Part(), quantity.label, q);
        out += DescribedUnit(quantity.unit);
      }
    }
    description.Block("table values: ");
    if (mrMs.found) AppendSiPair(description.Part(), "hyst_mr_ms=", mrMs, 1, "");
    if (bcrBc.found) AppendSiPair(description.Part(), "hyst_bcr_bc=", bcrBc, 1, "");
    if (xhf.found) AppendSiPair(description.Part(), "hyst_xhf=", xhf, kSusceptibilitySi, "m3/kg");
    if (k0.found) AppendSiPair(description.Part(), "susc_chi_mass=", k0, kSusceptibilitySi, "m3/kg");
    if (h.present && h.highFieldFound) {
      description.Block("high-field slope: ");
      std::string& text = description.Part();
      // The method this sample used: a sample without a fit keeps the local slope even
      // when the fit was chosen.
      const char* fitted = nullptr;
      switch (h.highFieldCheck.used) {
        case HighFieldLineKind::Local:
          text += "the point of least local intercept";
          if (h.highFieldCheck.fitFallback) text += " (no fit possible)";
          break;
        case HighFieldLineKind::Fit:
          fitted = "fitted";
          break;
        case HighFieldLineKind::Ats:
          fitted = "approach-to-saturation fit";
          break;
      }
      if (fitted != nullptr) {
        char fit[128];
        std::snprintf(fit, sizeof fit, "%s through |H| >= %g x Hmax", fitted,
                      static_cast<double>(options_.fitFraction));
        text += fit;
      }
    }
    BlankCellBreaks(out, descriptionAt);
    out += '\n';
  }

 private:
  void FormatEnd(std::size_t rows, std::string& out) const override {
    if (rows == 0) Header(out);
  }

  static void Header(std::string& out) {
    out += "tab\tspecimens\nspecimen\tmethod_codes\tcitations\tweight";
    for (const MagicColumn& column : MagicColumns()) {
      out += '\t';
      out += column.name;
    }
    out += "\tdescription\n";
  }

  AnalysisOptions options_;
};

}  // namespace

std::unique_ptr<BatchTableWriter> MakeMagicSpecimensWriter(std::ostream& out,
                                                            const AnalysisOptions& options) {
  return std::make_unique<MagicSpecimensWriter>(out, options);
}

MagicRatios MagicTableRatios(const SampleAnalysis& analysis) {
  const RatioParts p = RatioPartsOf(analysis);
  const Quantity mrMs = Ratio(p.mr, p.ms);
  const Quantity bcrBc = Ratio(p.bcr, p.bc);
  MagicRatios ratios;
  ratios.mrsMs = {mrMs.value, mrMs.error, mrMs.decimals, mrMs.found};
  ratios.hcrHc = {bcrBc.value, bcrBc.error, bcrBc.decimals, bcrBc.found};
  return ratios;
}

MagicRatios LoopBcrRatios(const SampleAnalysis& analysis) {
  MagicRatios ratios;
  if (!analysis.hysteresis.present) return ratios;
  const Quantity mrsMs = Column(analysis, "mrs_ms_loop");
  const Quantity brhBc = Ratio(Column(analysis, "brh"), Column(analysis, "hc_sat"));
  ratios.mrsMs = {mrsMs.value, mrsMs.error, mrsMs.decimals, mrsMs.found};
  ratios.hcrHc = {brhBc.value, brhBc.error, brhBc.decimals, brhBc.found};
  return ratios;
}

}  // namespace hystrem

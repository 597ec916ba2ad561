// The sample figure. Its parts, top to bottom, on a page 400 units wide (one column of a
// journal, 8.5 cm, in the PDF: 11.7-unit text prints at 7 pt, 13.2 units at 8 pt, and a line
// of 0.85 units at 0.5 pt):
//
// - the sample's name, the file and the high-field method;
// - the loop panel: the measured points joined in measuring order (black), the part the
//   program completed by point symmetry (grey, dashed), the saturated fraction (orange),
//   the two high-field lines of the descending branch (blue, dashed) and the field range
//   their slope came from (shaded);
// - the remanence panel over the backfield's own fields: the curve (black, the completed
//   part grey), its saturated fraction (orange), the high-field line and its range, and
//   Hcr of both marked on the zero line;
// - the results with their uncertainties, rounded as the page rounds them, in English
//   (unless left out).
//
// Everything is read from the prepared curves and the analysis's results; nothing is
// computed again here beyond placing it.

#include "display/sample_figure.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "analysis/curves/result_registry.h"
#include "text/cp437.h"

namespace hystrem {

namespace {

constexpr double kWidth = 400;
constexpr double kLeft = 62, kRight = 376;  // room for the end labels of the field axis
constexpr double kFont = 12.5, kSmallFont = 11.7, kNameFont = 13.2;
// The thinnest line a journal prints, in figure units.
constexpr double kThinLine = 0.85;

const Rgb kBlack{0, 0, 0};
const Rgb kGrey{128, 128, 128};
const Rgb kLightGrey{225, 225, 225};
const Rgb kOrange{217, 95, 2};
const Rgb kBlue{31, 120, 180};
const Rgb kShade{166, 206, 227};
const Rgb kRed{178, 24, 43};

struct Area {
  double x = 0, y = 0, w = 0, h = 0;
};

struct Mapping {
  Area area;
  AxisTicks x, y;
  double X(double field) const { return area.x + (field - x.lo) / (x.hi - x.lo) * area.w; }
  double Y(double moment) const {
    return area.y + area.h - (moment - y.lo) / (y.hi - y.lo) * area.h;
  }
};

// The whole-sample moments of a prepared curve: momentTotal where the analysis corrected
// the curve, else the moment column, which it left alone.
const std::vector<float>& WholeMoments(const Curve& curve, bool corrected) {
  return corrected ? curve.momentTotal : curve.moment;
}

float At(const std::vector<float>& column, int i) {
  return i >= 0 && static_cast<std::size_t>(i) < column.size()
             ? column[static_cast<std::size_t>(i)]
             : 0.0f;
}

// A curve's points from..to (inclusive) as polylines in figure units; a point that is not
// finite breaks the line.
void DrawCurve(Figure& figure, const Mapping& map, const Curve& curve,
               const std::vector<float>& moments, int from, int to, const Stroke& stroke,
               int clip) {
  std::vector<FigurePoint> run;
  for (int i = from; i <= to; ++i) {
    const double h = At(curve.field, i), m = At(moments, i);
    if (!std::isfinite(h) || !std::isfinite(m)) {
      if (run.size() > 1) figure.Polyline(run, stroke, clip);
      run.clear();
      continue;
    }
    run.push_back({map.X(h), map.Y(m)});
  }
  if (run.size() > 1) figure.Polyline(run, stroke, clip);
}

void DrawMarks(Figure& figure, const Mapping& map, const Curve& curve,
               const std::vector<float>& moments, int from, int to, const Rgb& colour,
               double radius, int clip) {
  for (int i = from; i <= to; ++i) {
    const double h = At(curve.field, i), m = At(moments, i);
    if (std::isfinite(h) && std::isfinite(m)) {
      figure.Circle(map.X(h), map.Y(m), radius, colour, nullptr, clip);
    }
  }
}

// Frame, light grid, ticks, tick labels and axis titles of a panel.
void DrawAxes(Figure& figure, const Mapping& map, const std::string& xTitle,
              const std::string& yTitle) {
  const Area& a = map.area;
  const Stroke grid{kLightGrey, kThinLine};
  const Stroke tick{kBlack, 0.9};
  const int clip = figure.AddClip(a.x, a.y, a.w, a.h);
  for (const double t : map.x.ticks) {
    figure.Line(map.X(t), a.y, map.X(t), a.y + a.h, grid, clip);
  }
  for (const double t : map.y.ticks) {
    figure.Line(a.x, map.Y(t), a.x + a.w, map.Y(t), grid, clip);
  }
  // The zero lines, a little darker than the grid.
  const Stroke zero{{170, 170, 170}, kThinLine};
  if (map.x.lo < 0 && map.x.hi > 0) figure.Line(map.X(0), a.y, map.X(0), a.y + a.h, zero, clip);
  if (map.y.lo < 0 && map.y.hi > 0) figure.Line(a.x, map.Y(0), a.x + a.w, map.Y(0), zero, clip);
  for (const double t : map.x.ticks) {
    figure.Line(map.X(t), a.y + a.h, map.X(t), a.y + a.h - 4, tick);
    figure.Text(map.X(t), a.y + a.h + 14, AxisTickText(t, map.x.decimals), kSmallFont,
                TextAnchor::Middle);
  }
  for (const double t : map.y.ticks) {
    figure.Line(a.x, map.Y(t), a.x + 4, map.Y(t), tick);
    figure.Text(a.x - 3, map.Y(t) + 4, AxisTickText(t, map.y.decimals), kSmallFont,
                TextAnchor::End);
  }
  figure.Frame(a.x, a.y, a.w, a.h, Stroke{kBlack, 1});
  figure.Text(a.x + a.w / 2, a.y + a.h + 29, xTitle, kFont, TextAnchor::Middle);
  figure.Text(12, a.y + a.h / 2, yTitle, kFont, TextAnchor::Middle, kBlack, false, true);
}

// A key inside a panel's top-left corner: one row per entry, a sample of its line.
struct KeyEntry {
  std::string text;
  Stroke stroke;
  bool shade = false;
};

// The key under a panel, below its axis title: one entry after the other, a sample of the
// line and its name, wrapping at the panel's width; never over the data. Gives the y of
// the key's last row's foot.
double DrawKey(Figure& figure, const Area& area, const std::vector<KeyEntry>& entries) {
  constexpr double kFontSize = kSmallFont, kRowH = 14.5, kSample = 18;
  const double top = area.y + area.h + 35;
  double x = area.x, y = top;
  for (const KeyEntry& e : entries) {
    const double w = kSample + 4 + TextWidth(e.text, kFontSize) + 10;
    if (x > area.x && x + w - 10 > area.x + area.w) {
      x = area.x;
      y += kRowH;
    }
    const double mid = y + kRowH / 2;
    if (e.shade) {
      figure.Rectangle(x, y + 2, kSample, kRowH - 4, kShade, 0.6);
    } else {
      figure.Line(x, mid, x + kSample, mid, e.stroke);
    }
    figure.Text(x + kSample + 4, mid + 4, e.text, kFontSize);
    x += w;
  }
  return y + kRowH;
}

// The span of fields of the points from..to (inclusive), clamped to the curve.
std::pair<double, double> FieldSpan(const Curve& curve, int from, int to) {
  DataRange span;
  for (int i = std::max(1, from); i <= std::min(curve.count + 1, to); ++i) span.Take(At(curve.field, i));
  return {span.min, span.max};
}

void Shade(Figure& figure, const Mapping& map, double h0, double h1, int clip) {
  const double x0 = map.X(std::min(h0, h1)), x1 = map.X(std::max(h0, h1));
  figure.Rectangle(x0, map.area.y, std::max(x1 - x0, 1.0), map.area.h, kShade, 0.45, clip);
}

std::string Utf8(const std::string& cp437) { return Cp437ToUtf8(cp437); }

// A number rounded to `decimals`, in the plain form a report uses ("0.25", never "-0").
std::string Fixed(double v, int decimals) { return TickText(v, decimals); }

// Decimals that show an uncertainty with one significant digit (two when it begins with
// 1 or 2). The page's own rule stops at four decimals, which writes a fitted slope's
// uncertainty of 1E-5 as 0; no line of the page has such a slope.
int SignificantDecimals(float error) {
  if (!(error > 0) || !std::isfinite(error)) return 4;
  const double e = std::fabs(static_cast<double>(error));
  const int leading = static_cast<int>(std::floor(std::log10(e)));
  const double digit = e / std::pow(10.0, leading);
  return std::clamp(-leading + (digit < 3 ? 1 : 0), 0, 10);
}

struct ResultText {
  std::vector<std::pair<std::string, bool>> lines;  // text, heading
  void Heading(const std::string& text) { lines.emplace_back(text, true); }
  void Line(const std::string& text) { lines.emplace_back(text, false); }
  void Add(bool reported, const std::string& label, const ShownValue& q,
           const std::string& unit) {
    if (!reported || !std::isfinite(q.value)) return;
    Line(label + " = " + ValueWithError(q.value, q.error, q.decimals) +
         (unit.empty() ? "" : " " + unit));
  }
};

// Word-wraps a text to lines at most `width` figure units wide at a font size.
std::vector<std::string> Wrap(const std::string& text, double width, double fontSize) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!line.empty() && TextWidth(line + " " + word, fontSize) > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

constexpr const char* kMoment = "Moment (\xC2\xB5" "Am\xC2\xB2)";
constexpr const char* kField = "Field (mT)";
constexpr const char* kMomentUnit = "\xC2\xB5" "Am\xC2\xB2";

// A result's unit as the figure writes it after the number; nothing for a ratio.
std::string FigureUnit(ResultUnit unit) {
  switch (unit) {
    case ResultUnit::Millitesla:
      return "mT";
    case ResultUnit::MicroAm2:
      return kMomentUnit;
    case ResultUnit::Susceptibility:
      return "E-8 m3/kg";
    case ResultUnit::Percent:
      return "%";
    case ResultUnit::MicroAm2Millitesla:
      return kMomentUnit + std::string(" mT");
    case ResultUnit::Ratio:
      break;
  }
  return "";
}

// When a block of results opens with its heading: the whole sample's always (the
// susceptibilities follow the loop's without one), a saturated fraction's when its first
// result is shown.
enum class FigureHeading { Always, WhenFirstShown, None };
FigureHeading FigureHeadingOf(ResultBlock block) {
  switch (block) {
    case ResultBlock::LoopWhole:
    case ResultBlock::RemanenceWhole:
      return FigureHeading::Always;
    case ResultBlock::LoopSaturated:
    case ResultBlock::RemanenceSaturated:
      return FigureHeading::WhenFirstShown;
    case ResultBlock::Susceptibility:
      break;
  }
  return FigureHeading::None;
}

const char* BlockHeading(ResultBlock block) {
  switch (block) {
    case ResultBlock::LoopWhole:
    case ResultBlock::Susceptibility:
      return "Loop, whole sample";
    case ResultBlock::LoopSaturated:
      return "Loop, saturated fraction";
    case ResultBlock::RemanenceWhole:
      return "Remanence, whole sample";
    case ResultBlock::RemanenceSaturated:
      break;
  }
  return "Remanence, sat. fraction";
}

const Stroke kMeasured{kBlack, 1.0};
const Stroke kCompleted{kGrey, kThinLine, {3, 2}};
const Stroke kSaturated{kOrange, 1.1};
const Stroke kSaturatedCompleted{kOrange, kThinLine, {3, 2}};
const Stroke kHighFieldLine{kBlue, 1.0, {5, 3}};

// What the two panels share: the axes, symmetric about the origin as the completed curves
// are, from the curve's whole-sample and saturated moments (the remanence curve's field
// axis over its backfield alone, the measured fields below zero, where Hcr lies); its curves in their styles;
// its key. The panels are drawn for curves the sample has (`present`).
struct CurvePanel {
  const Curve& curve;
  bool corrected;  // the saturated fraction was separated: `moment` holds it
  const std::vector<float>& whole;
  int last;         // the closing point
  int measuredEnd;  // the last loaded point
  Mapping map;
  int clip;
  FigurePanel panel;
};

CurvePanel BeginCurvePanel(Figure& figure, const Area& area, const Curve& curve, bool corrected,
                           const char* name, const char* title, bool backfield) {
  figure.Text(area.x, area.y - 5, title, kFont, TextAnchor::Start, kBlack, true);
  const std::vector<float>& whole = WholeMoments(curve, corrected);
  const int last = curve.count + 1;
  DataRange fields, moments;
  for (int i = 1; i <= last; ++i) {
    fields.Take(std::fabs(At(curve.field, i)));
    moments.Take(std::fabs(At(whole, i)));
    if (corrected) moments.Take(std::fabs(At(curve.moment, i)));
  }
  const double fieldReach = fields.any ? fields.max : 1;
  const double momentReach = moments.any ? moments.max : 1;
  double fieldLo = -fieldReach, fieldHi = fieldReach;
  if (backfield) {
    DataRange back;
    for (int i = 1; i <= curve.mirrorStart - 1; ++i) {
      if (At(curve.field, i) < 0) back.Take(At(curve.field, i));
    }
    if (back.any) fieldLo = back.min, fieldHi = 0;
  }
  CurvePanel p{curve,
               corrected,
               whole,
               last,
               curve.mirrorStart - 1,
               Mapping{area, NiceTicks(fieldLo, fieldHi, 6),
                       NiceTicks(-momentReach, momentReach, 8)},
               figure.AddClip(area.x, area.y, area.w, area.h),
               {}};
  p.panel.name = name;
  p.panel.drawn = true;
  p.panel.x = p.map.x;
  p.panel.y = p.map.y;
  p.panel.xMin = fieldLo, p.panel.xMax = fieldHi;
  p.panel.yMin = -momentReach, p.panel.yMax = momentReach;
  return p;
}

// The axes over the shading, then the curves: the completed part under the measured one,
// the saturated fraction over both.
void DrawCurves(Figure& figure, const CurvePanel& p) {
  DrawAxes(figure, p.map, kField, kMoment);
  DrawCurve(figure, p.map, p.curve, p.whole, p.measuredEnd, p.last, kCompleted, p.clip);
  DrawCurve(figure, p.map, p.curve, p.whole, 1, p.measuredEnd, kMeasured, p.clip);
  if (p.measuredEnd <= 150) {
    DrawMarks(figure, p.map, p.curve, p.whole, 1, p.measuredEnd, kBlack, 1.2, p.clip);
  }
  if (p.corrected) {
    DrawCurve(figure, p.map, p.curve, p.curve.moment, p.measuredEnd, p.last, kSaturatedCompleted,
              p.clip);
    DrawCurve(figure, p.map, p.curve, p.curve.moment, 1, p.measuredEnd, kSaturated, p.clip);
  }
}

FigurePanel FinishCurvePanel(Figure& figure, CurvePanel& p, const Area& area, bool fitted) {
  std::vector<KeyEntry> key = {{"measured", kMeasured}, {"completed by symmetry", kCompleted}};
  if (p.corrected) {
    key.push_back({"saturated fraction", kSaturated});
    key.push_back({"high-field line", kHighFieldLine});
    key.push_back({fitted ? "fit range" : "local slope points", {}, true});
  }
  p.panel.bottom = DrawKey(figure, area, key);
  return p.panel;
}

FigurePanel DrawLoopPanel(Figure& figure, const Area& area, const HysteresisLoop& loop,
                          const HysteresisResults& h) {
  CurvePanel p = BeginCurvePanel(figure, area, loop, h.highFieldFound, "loop", "Hysteresis loop", false);
  const Mapping& map = p.map;
  // The high-field range first, under everything.
  const float hMax = loop.fieldMax;
  const bool fitted = IsFittedLine(h.highFieldCheck.used);
  if (p.corrected) {
    if (fitted) {
      const HighFieldFitFigures& fit = h.highFieldCheck.fit;
      Shade(figure, map, fit.rangeFromMt, fit.rangeToMt, p.clip);
      Shade(figure, map, -fit.rangeToMt, -fit.rangeFromMt, p.clip);
    } else {
      const auto [from, to] = FieldSpan(loop, h.highFieldIndex - 2, h.highFieldIndex + 2);
      Shade(figure, map, from, to, p.clip);
    }
  }
  DrawCurves(figure, p);
  if (p.corrected) {
    // The descending branch's high-field lines: M = s H + c at each end, with c at the
    // negative end the least (or fitted) intercept and at the positive end what the offset
    // makes of it: loopOffset = -(cPositive + cNegative) / 2.
    const double s = h.highFieldSlope;
    const double cNegative = h.leastIntercept;
    const double cPositive = -2.0 * h.loopOffset - cNegative;
    figure.Line(map.X(0), map.Y(cPositive), map.X(hMax), map.Y(cPositive + s * hMax),
                kHighFieldLine, p.clip);
    figure.Line(map.X(-hMax), map.Y(cNegative - s * hMax), map.X(0), map.Y(cNegative),
                kHighFieldLine, p.clip);
  }
  return FinishCurvePanel(figure, p, area, fitted);
}

FigurePanel DrawRemanencePanel(Figure& figure, const Area& area, const RemanenceCurve& curve,
                               const RemanenceResults& r) {
  CurvePanel p =
      BeginCurvePanel(figure, area, curve, r.saturatedFound, "remanence", "Remanence curve", true);
  const Mapping& map = p.map;
  const float hMax = curve.fieldMax;
  const bool fitted = IsFittedLine(r.highFieldCheck.used);
  if (p.corrected) {
    if (fitted) {
      const HighFieldFitFigures& fit = r.highFieldCheck.fit;
      Shade(figure, map, -fit.rangeToMt, -fit.rangeFromMt, p.clip);
    } else {
      const auto [from, to] = FieldSpan(curve, r.satIndex - 1, r.satIndex + 1);
      Shade(figure, map, from, to, p.clip);
    }
  }
  DrawCurves(figure, p);
  if (p.corrected) {
    // The straight line the separation took away, through its point on the backfield.
    const double s = r.satSlope;
    const double c = At(p.whole, r.satIndex) - s * At(curve.field, r.satIndex);
    figure.Line(map.X(-hMax), map.Y(c - s * hMax), map.X(0), map.Y(c), kHighFieldLine, p.clip);
  }
  // Hcr where the descending branch crosses zero: at field -Hcr.
  const auto markHcr = [&](float hcr, const Rgb& colour, const std::string& label, double dy) {
    const double x = map.X(-hcr);
    figure.Line(x, map.Y(0) - 7, x, map.Y(0) + 7, Stroke{colour, 1.4}, p.clip);
    // Left of the mark when the label would run past the frame.
    const bool left = x + 3 + TextWidth(label, kSmallFont) > map.area.x + map.area.w;
    figure.Text(left ? x - 3 : x + 3, map.Y(0) + dy, label, kSmallFont,
                left ? TextAnchor::End : TextAnchor::Start, colour);
  };
  if (r.hcrTotal.Found() && std::isfinite(r.hcrTotal.value)) {
    markHcr(r.hcrTotal.value, kRed, "Hcr", -5);
  }
  if (r.hcrSat.Found() && std::isfinite(r.hcrSat.value)) {
    markHcr(r.hcrSat.value, kOrange, "Hcr sat.", 15);
  }
  return FinishCurvePanel(figure, p, area, fitted);
}

}  // namespace

std::string ValueWithError(float value, float error, int decimals) {
  int d = std::clamp(decimals, 0, 10);
  const bool shown = std::isfinite(error) && error != 0;
  // An uncertainty below the line's last decimal gets the decimals of its first digit.
  if (shown && std::fabs(static_cast<double>(error)) < 0.5 * std::pow(10.0, -d)) {
    d = std::max(d, SignificantDecimals(std::fabs(error)));
  }
  std::string text = Fixed(value, d);
  if (shown) text += " \xC2\xB1 " + Fixed(std::fabs(error), d);
  return text;
}

SampleFigure MakeSampleFigure(const Sample& sample, const SampleAnalysis& analysis,
                              const SampleFigureInfo& info) {
  SampleFigure out;
  Figure& f = out.figure;
  f.width = kWidth;
  const std::string name = Utf8(sample.name);
  f.title = name + (info.fileName.empty() ? "" : " (" + info.fileName + ")");

  f.Text(kLeft - 50, 18, name, kNameFont, TextAnchor::Start, kBlack, true);
  std::string sub = info.fileName;
  if (!info.method.empty()) sub += (sub.empty() ? "" : ", ") + std::string("high-field slope: ") + info.method;
  f.Text(kLeft - 50, 34, sub, kSmallFont, TextAnchor::Start, kGrey);

  // The panels of the curves the sample has, one under the other.
  double y = 58;
  if (analysis.hysteresis.present) {
    out.panels.push_back(DrawLoopPanel(f, Area{kLeft, y, kRight - kLeft, 200}, sample.hysteresis,
                                       analysis.hysteresis));
    y = out.panels.back().bottom + 24;
  }
  if (analysis.remanence.present) {
    out.panels.push_back(DrawRemanencePanel(f, Area{kLeft, y, kRight - kLeft, 180},
                                            sample.remanence, analysis.remanence));
    y = out.panels.back().bottom + 24;
  }
  if (!analysis.hysteresis.present && !analysis.remanence.present) {
    f.Text(kWidth / 2, y + 20, "the sample has no points", kFont, TextAnchor::Middle, kGrey);
    y += 40;
  }

  if (info.results == FigureResults::None) {
    f.height = std::ceil(y - 12);
    return out;
  }
  // The results, as the page rounds them, in two columns: the loop's on the left, the
  // remanence curve's on the right, block by block in the registry's order.
  const HysteresisResults& h = analysis.hysteresis;
  ResultText left, right;
  for (const ResultBlock block : {ResultBlock::LoopWhole, ResultBlock::Susceptibility,
                                  ResultBlock::LoopSaturated, ResultBlock::RemanenceWhole,
                                  ResultBlock::RemanenceSaturated}) {
    const bool loop = CurveOf(block) == ResultCurve::Loop;
    if (!(loop ? analysis.hysteresis.present : analysis.remanence.present)) continue;
    ResultText& text = loop ? left : right;
    const std::span<const ResultQuantity> quantities = ResultQuantities();
    const auto first = std::find_if(quantities.begin(), quantities.end(),
                                    [block](const ResultQuantity& q) { return q.block == block; });
    switch (FigureHeadingOf(block)) {
      case FigureHeading::Always:
        text.Heading(BlockHeading(block));
        break;
      case FigureHeading::WhenFirstShown:
        // A fraction that was not separated has no block of its own.
        if (first == quantities.end() || !first->read(analysis).shown) continue;
        text.Heading(BlockHeading(block));
        break;
      case FigureHeading::None:
        break;
    }
    for (const ResultQuantity& q : quantities) {
      if (q.block != block || !q.inFigure) continue;
      const ResultCell cell = q.CellOf(analysis);
      text.Add(cell.found, q.label, q.read(analysis), FigureUnit(q.unit));
    }
  }
  if (h.present && h.highFieldFound) {
    right.Heading("High-field slope");
    right.Line(ValueWithError(h.highFieldSlope, h.highFieldSlopeError,
                              SignificantDecimals(h.highFieldSlopeError)) +
               " " + kMomentUnit + "/mT");
  }
  y -= 2;
  const double lineH = 15;
  const auto column = [&](const ResultText& text, double x) {
    double at = y;
    for (const auto& [line, heading] : text.lines) {
      f.Text(x, at, line, kSmallFont, TextAnchor::Start, heading ? kGrey : kBlack, heading);
      at += lineH;
    }
    return at;
  };
  const double end = left.lines.empty() ? column(right, 12)
                                        : std::max(column(left, 12), column(right, 212));
  double bottom = end;
  if (!info.warning.empty()) {
    bottom += 4;
    for (const std::string& line : Wrap("Warning: " + info.warning, kWidth - 24, kSmallFont)) {
      f.Text(12, bottom, line, kSmallFont, TextAnchor::Start, kRed);
      bottom += 14;
    }
  }
  f.height = std::ceil(bottom + 6);
  return out;
}

}  // namespace hystrem

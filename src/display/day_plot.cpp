// The Day plot. One layout serves the SVG and the PNG: LayOutDayPlot chooses the axes from
// the plottable points, and DayPlotFigure places everything through its X and Y, so both
// pictures show the same plot.
//
// Choices a rock magnetist would expect. The axes widen to the points' values, not to the
// ends of their error bars: one poorly determined ratio must not squash every other point
// into a corner; bars are clipped at the plot's edge instead. A negative or non-finite
// ratio has no physical meaning and no place on the plot (nor does 0 on log axes): such a
// point is left out, and the caller names it. The boundary lines are those of the usual
// domain-state fields: Mrs/Ms = 0.5 and 0.05, Hcr/Hc = 1.5 and 4, SD above and left, MD
// below and right, PSD between.

#include "display/day_plot.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "platform/error.h"
#include "text/cp437.h"

namespace hystrem {

namespace {

constexpr double kSdMrsMs = 0.5, kMdMrsMs = 0.05;
constexpr double kSdHcrHc = 1.5, kMdHcrHc = 4.0;
constexpr int kMaxLabelledDecades = 8;

// End members of the SD + MD mixing curve of magnetite, as Dunlop (2002, J. Geophys. Res.
// 107(B3), 2056) takes them (and PmagPy's rock-magnetism module with him): Mrs/Ms, Hc and
// Hcr in mT, and the susceptibilities that weight each end member's coercivities, chi for
// Hc and the remanence susceptibility chi_r for Hcr, in units of Ms per unit field that
// only their ratios matter in.
struct EndMember {
  double mrsMs, hcMt, hcrMt, chi, chiR;
};
constexpr EndMember kSdMagnetite{0.5, 40.0, 50.0, 0.6, 0.48};
constexpr EndMember kMdMagnetite{0.019, 4.3, 23.0, 0.209, 0.039};

const Rgb kBlack{0, 0, 0};
const Rgb kGrey{120, 120, 120};
const Rgb kBoundary{150, 150, 150};
const Rgb kPoint{192, 48, 0};
const Rgb kLoopPoint{40, 110, 200};
const Rgb kBar{110, 110, 110};
const Rgb kMixing{31, 120, 180};

// Sizes for one journal column (8.5 cm across the 400 units): text from 7 pt (11.7 units)
// to 8 pt, no line under 0.5 pt (0.85 units).
constexpr double kPointRadius = 2.6;
constexpr double kTitleFont = 13.2, kFieldFont = 12.5, kSmallFont = 11.7;
constexpr double kLabelFont = kSmallFont;
constexpr double kThinLine = 0.85;
// The figures' font (DejaVu Sans) reaches this far above and below its baseline, in ems.
constexpr double kLabelAscentEm = 0.76, kLabelDescentEm = 0.24;

// A field's name (SD, PSD, MD) where the plot writes it: centred on x, on its baseline.
struct DayFieldName {
  const char* text;
  double x, baseline;
};

DayPlotAxis LinearAxis(const DataRange& values, double lo, double hi) {
  if (values.any) {
    if (values.min < lo) lo = 0;
    hi = std::max(hi, values.max);
  }
  const AxisTicks ticks = NiceTicks(lo, hi, 7);
  DayPlotAxis axis;
  axis.lo = ticks.lo;
  axis.hi = ticks.hi;
  axis.ticks = ticks.ticks;
  axis.decimals = ticks.decimals;
  return axis;
}

// The Hcr/Hc axis: from 1, or from the least point's value (to a tenth below it) when a
// point lies below 1, to at least `hi`; 1 (or that start) is labelled with the ticks
// beyond it.
DayPlotAxis CoercivityAxis(const DataRange& values, double hi) {
  double lo = 1;
  if (values.any) {
    if (values.min < 1) lo = std::max(0.0, std::floor(values.min * 10) / 10);
    hi = std::max(hi, values.max);
  }
  const AxisTicks ticks = NiceTicks(lo, hi, 7);
  DayPlotAxis axis;
  axis.lo = lo;
  axis.hi = ticks.hi;
  axis.ticks.push_back(lo);
  for (const double t : ticks.ticks) {
    if (t > lo + ticks.step * 0.25) axis.ticks.push_back(t);
  }
  axis.decimals = lo == std::floor(lo) ? ticks.decimals : std::max(ticks.decimals, 1);
  return axis;
}

DayPlotAxis LogAxis(const DataRange& values, int loDecade, int hiDecade) {
  DayPlotAxis axis;
  axis.log = true;
  if (values.any) {
    loDecade = std::min(loDecade, static_cast<int>(std::floor(std::log10(values.min))));
    hiDecade = std::max(hiDecade, static_cast<int>(std::ceil(std::log10(values.max))));
  }
  axis.lo = std::pow(10.0, loDecade);
  axis.hi = std::pow(10.0, hiDecade);
  const int decades = hiDecade - loDecade;
  const int every = (decades + kMaxLabelledDecades - 1) / kMaxLabelledDecades;
  for (int e = loDecade; e <= hiDecade; ++e) {
    if ((e - loDecade) % every == 0) axis.ticks.push_back(std::pow(10.0, e));
    if (decades <= kMaxLabelledDecades && e < hiDecade) {
      for (int m = 2; m <= 9; ++m) axis.minorTicks.push_back(m * std::pow(10.0, e));
    }
  }
  axis.decimals = std::max(0, -loDecade);
  return axis;
}

std::string LogTickText(double value) {
  const int e = static_cast<int>(std::lround(std::log10(value)));
  return TickText(value, std::max(0, -e));
}

// The centre of a field between two boundaries, along one axis, clamped to the axis.
double FieldCentre(const DayPlotAxis& axis, double from, double to) {
  const double a = std::clamp(axis.Fraction(from), 0.0, 1.0);
  const double b = std::clamp(axis.Fraction(to), 0.0, 1.0);
  return (a + b) / 2;
}

std::string ShownRatio(const ShownValue& ratio) {
  const int d = std::clamp(ratio.decimals, 0, 7);
  return TickText(ratio.value, d) +
         (std::isfinite(ratio.error) ? " \xC2\xB1 " + TickText(std::fabs(ratio.error), d) : "");
}

// The mark of a point whose Bcr comes from the loop: a square, so that it differs from the
// remanence curve's circles in grey print as well as in colour.
void LoopMark(Figure& f, double x, double y, const Stroke* outline, int clip,
              const std::string& hover) {
  const double r = kPointRadius * 0.9;
  f.Rectangle(x - r, y - r, 2 * r, 2 * r, kLoopPoint, 1, clip);
  FigureItem& mark = f.items.back();
  mark.stroked = outline != nullptr;
  if (outline != nullptr) mark.stroke = *outline;
  mark.title = hover;
}

}  // namespace

bool DayPlotFormatOf(const std::string& path, FigureFormat& format) {
  if (path.size() < 4) return false;
  std::string ending = path.substr(path.size() - 4);
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ending[0] != '.') return false;
  const std::optional<FigureFormat> named = FigureFormatNamed(std::string_view(ending).substr(1));
  if (named) format = *named;
  return named.has_value();
}

void WriteDayPlot(const std::string& path, const std::vector<DayPoint>& points,
                  const DayPlotOptions& options) {
  FigureFormat format = FigureFormat::Svg;
  if (!DayPlotFormatOf(path, format)) {
    throw HystremError(path, 0, "a Day plot is written as .svg, .png or .pdf");
  }
  WriteFigure(path, DayPlotFigure(points, options), format);
}

MixingPoint SdMdMixing(double fSd) {
  const double f = std::clamp(fSd, 0.0, 1.0), g = 1 - f;
  const EndMember& sd = kSdMagnetite;
  const EndMember& md = kMdMagnetite;
  MixingPoint p;
  p.fSd = f;
  p.mrsMs = f * sd.mrsMs + g * md.mrsMs;
  const double hc = (f * sd.chi * sd.hcMt + g * md.chi * md.hcMt) / (f * sd.chi + g * md.chi);
  const double hcr =
      (f * sd.chiR * sd.hcrMt + g * md.chiR * md.hcrMt) / (f * sd.chiR + g * md.chiR);
  p.hcrHc = hcr / hc;
  return p;
}

bool DayPointPlottable(const DayPoint& point, bool logAxes) {
  if (!std::isfinite(point.hcrHc.value) || !std::isfinite(point.mrsMs.value)) return false;
  if (point.hcrHc.value < 0 || point.mrsMs.value < 0) return false;
  if (logAxes && (point.hcrHc.value <= 0 || point.mrsMs.value <= 0)) return false;
  return true;
}

double DayPlotAxis::Fraction(double ratio) const {
  if (log) return (std::log10(ratio) - std::log10(lo)) / (std::log10(hi) - std::log10(lo));
  return (ratio - lo) / (hi - lo);
}

DayPlotLayout LayOutDayPlot(const std::vector<DayPoint>& points, const DayPlotOptions& options) {
  DayPlotLayout layout;
  DataRange hcrHc, mrsMs;
  for (const DayPoint& point : points) {
    if (!DayPointPlottable(point, options.logAxes)) continue;
    hcrHc.Take(point.hcrHc.value);
    mrsMs.Take(point.mrsMs.value);
  }
  if (options.logAxes) {
    layout.x = LogAxis(hcrHc, 0, 1);
    layout.y = LogAxis(mrsMs, -2, 0);
  } else {
    layout.x = CoercivityAxis(hcrHc, options.mixing ? 6.0 : 5.0);
    layout.y = LinearAxis(mrsMs, 0.0, 0.6);
  }
  return layout;
}

namespace {

// A box in figure units.
struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  bool Inside(const Box& o) const { return x0 >= o.x0 && x1 <= o.x1 && y0 >= o.y0 && y1 <= o.y1; }
  bool Holds(double x, double y) const { return x > x0 && x < x1 && y > y0 && y < y1; }
};

struct Segment {
  double x0, y0, x1, y1;
  // Whether the segment runs through the box (tried at points along it).
  bool Crosses(const Box& box) const {
    for (int i = 1; i < 16; ++i) {
      const double t = i / 16.0;
      if (box.Holds(x0 + t * (x1 - x0), y0 + t * (y1 - y0))) return true;
    }
    return false;
  }
};

// The leader from a point's edge to the nearest point of its name's box.
Segment Leader(double px, double py, const Box& box, double radius) {
  const double tx = std::clamp(px, box.x0, box.x1), ty = std::clamp(py, box.y0, box.y1);
  const double d = std::hypot(tx - px, ty - py);
  if (d <= radius) return {px, py, px, py};
  return {px + (tx - px) / d * radius, py + (ty - py) / d * radius, tx, ty};
}

// The samples' names: each at the first place, searched ring by ring outwards and round
// each ring, where its box lies inside the frame and clear of every other name, every
// point and every field's name, its leader crossing no name and no leader through it;
// beyond the first ring a leader line joins it to its point.
// A name with no free place in reach goes where it overlaps least; of free places, the one
// whose leader crosses the fewest names and leaders, then the nearest.
void PlaceLabels(Figure& f, const DayPlotLayout& layout, const std::vector<DayPoint>& points,
                 const DayPlotOptions& options, const std::vector<DayFieldName>& fields,
                 int clip) {
  using L = DayPlotLayout;
  const Box frame{L::kLeft + 2, L::kTop + 2, L::kRight - 2, L::kBottom - 2};
  std::vector<Box> taken;
  std::vector<Box> names;
  std::vector<Segment> leaders;
  for (const DayPoint& p : points) {
    if (!DayPointPlottable(p, options.logAxes)) continue;
    const double cx = layout.X(p.hcrHc.value), cy = layout.Y(p.mrsMs.value);
    const double r = kPointRadius + 0.8;
    taken.push_back({cx - r, cy - r, cx + r, cy + r});
  }
  for (const DayFieldName& field : fields) {
    const double w = TextWidth(field.text, kFieldFont, true);
    taken.push_back({field.x - w / 2, field.baseline - kLabelAscentEm * kFieldFont,
                     field.x + w / 2, field.baseline + kLabelDescentEm * kFieldFont});
  }
  constexpr int kRings = 16, kAngles = 24;
  const double height = (kLabelAscentEm + kLabelDescentEm) * kLabelFont;
  for (const DayPoint& p : points) {
    if (!DayPointPlottable(p, options.logAxes)) continue;
    const std::string name = Cp437ToUtf8(p.name);
    const double px = layout.X(p.hcrHc.value), py = layout.Y(p.mrsMs.value);
    const double width = TextWidth(name, kLabelFont);
    Box best;
    double bestCost = 1e300;
    int bestRing = 0;
    for (int ring = 0; ring < kRings && bestCost > 0; ++ring) {
      const double gap = kPointRadius + 1.5 + ring * 0.9 * height;
      for (int k = 0; k < kAngles && bestCost > 0; ++k) {
        // East first, then the places either side of it, turning to the west.
        const int step = (k + 1) / 2;
        const double angle = (k % 2 == 0 ? 1 : -1) * step * 2 * std::numbers::pi / kAngles;
        const double c = std::cos(angle), s = std::sin(angle);
        const double bx = px + c * (gap + width / 2), by = py - s * (gap + height / 2);
        const Box box{bx - width / 2, by - height / 2, bx + width / 2, by + height / 2};
        if (!box.Inside(frame)) continue;
        double cost = 0;
        for (const Box& o : taken) {
          if (!box.Overlaps(o)) continue;
          // Any overlap weighs more than any crossing of leaders.
          cost += 1000 + (std::min(box.x1, o.x1) - std::max(box.x0, o.x0)) *
                             (std::min(box.y1, o.y1) - std::max(box.y0, o.y0));
        }
        if (ring > 0) {
          const Segment leader = Leader(px, py, box, kPointRadius);
          for (const Box& o : names) cost += leader.Crosses(o) ? 1 : 0;
        }
        for (const Segment& l : leaders) cost += l.Crosses(box) ? 1 : 0;
        cost += ring * 1e-3;  // of places equally clear, the nearer
        if (cost < bestCost) bestCost = cost, best = box, bestRing = ring;
      }
    }
    if (bestCost == 1e300) continue;  // a name wider than the frame
    if (bestRing > 0) {
      const Segment leader = Leader(px, py, best, kPointRadius);
      f.Line(leader.x0, leader.y0, leader.x1, leader.y1, Stroke{{140, 140, 140}, kThinLine}, clip);
      leaders.push_back(leader);
    }
    f.Text(best.x0, best.y1 - kLabelDescentEm * kLabelFont, name, kLabelFont, TextAnchor::Start,
           {60, 60, 60});
    f.items.back().clip = clip;
    taken.push_back(best);
    names.push_back(best);
  }
}

}  // namespace

Figure DayPlotFigure(const std::vector<DayPoint>& points, const DayPlotOptions& options) {
  using L = DayPlotLayout;
  const DayPlotLayout layout = LayOutDayPlot(points, options);
  Figure f;
  f.width = L::kWidth;
  f.height = L::kHeight;
  const std::string which = options.values == DayPlotValues::Total
                                ? "Whole-sample ratios (Ms, Hc slope-corrected)"
                                : "Saturated-fraction ratios (as the pages show them)";
  f.title = "Day plot: " + options.source;
  f.Text(12, 17, "Day plot: " + options.source, kTitleFont, TextAnchor::Start, kBlack, true);
  f.Text(12, 33, which, kSmallFont, TextAnchor::Start, kGrey);

  const double w = L::kRight - L::kLeft, h = L::kBottom - L::kTop;
  const int clip = f.AddClip(L::kLeft, L::kTop, w, h);

  // Boundary lines of the domain-state fields, dashed, and the fields' names.
  const Stroke boundary{kBoundary, kThinLine, {4, 3}};
  for (const double m : {kSdMrsMs, kMdMrsMs}) f.Line(L::kLeft, layout.Y(m), L::kRight, layout.Y(m), boundary, clip);
  for (const double r : {kSdHcrHc, kMdHcrHc}) f.Line(layout.X(r), L::kTop, layout.X(r), L::kBottom, boundary, clip);
  const auto xAt = [&](double fraction) { return L::kLeft + fraction * w; };
  const auto yAt = [&](double fraction) { return L::kBottom - fraction * h; };
  const DayPlotAxis& x = layout.x;
  const DayPlotAxis& y = layout.y;
  const double lowX = x.log ? x.lo : std::min(x.lo, 1.0);
  const std::vector<DayFieldName> fields = {
      {"SD", xAt(FieldCentre(x, lowX, kSdHcrHc)), yAt(FieldCentre(y, kSdMrsMs, y.hi)) + 4},
      {"PSD", xAt(FieldCentre(x, kSdHcrHc, kMdHcrHc)), yAt(FieldCentre(y, kMdMrsMs, kSdMrsMs)) + 4},
      {"MD", xAt(FieldCentre(x, kMdHcrHc, x.hi)), yAt(FieldCentre(y, y.lo, kMdMrsMs)) + 4},
  };
  for (const DayFieldName& label : fields) {
    f.Text(label.x, label.baseline, label.text, kFieldFont, TextAnchor::Middle, {150, 150, 150},
           true);
  }

  // The mixing curve, with a mark at every tenth of SD and the share written at every fifth.
  if (options.mixing) {
    std::vector<FigurePoint> curve;
    for (int i = 0; i <= 200; ++i) {
      const MixingPoint p = SdMdMixing(i / 200.0);
      if (options.logAxes && (p.hcrHc <= 0 || p.mrsMs <= 0)) continue;
      curve.push_back({layout.X(p.hcrHc), layout.Y(p.mrsMs)});
    }
    f.Polyline(curve, Stroke{kMixing, 1.2}, clip);
    for (int i = 1; i <= 9; ++i) {
      const MixingPoint p = SdMdMixing(i / 10.0);
      f.Circle(layout.X(p.hcrHc), layout.Y(p.mrsMs), 1.6, kMixing, nullptr, clip);
      if (i % 2 == 0) {
        f.Text(layout.X(p.hcrHc) + 4, layout.Y(p.mrsMs) - 3, std::to_string(i * 10), kSmallFont,
               TextAnchor::Start, kMixing);
      }
    }
  }

  // Frame, ticks and labels, axis names.
  const Stroke tick{kBlack, 0.9};
  for (const double t : x.ticks) {
    f.Line(layout.X(t), L::kBottom, layout.X(t), L::kBottom - 5, tick);
    f.Text(layout.X(t), L::kBottom + 14, x.log ? LogTickText(t) : AxisTickText(t, x.decimals),
           kSmallFont, TextAnchor::Middle);
  }
  for (const double t : x.minorTicks) f.Line(layout.X(t), L::kBottom, layout.X(t), L::kBottom - 3, tick);
  for (const double t : y.ticks) {
    f.Line(L::kLeft, layout.Y(t), L::kLeft + 5, layout.Y(t), tick);
    f.Text(L::kLeft - 4, layout.Y(t) + 4, y.log ? LogTickText(t) : AxisTickText(t, y.decimals),
           kSmallFont, TextAnchor::End);
  }
  for (const double t : y.minorTicks) f.Line(L::kLeft, layout.Y(t), L::kLeft + 3, layout.Y(t), tick);
  f.Frame(L::kLeft, L::kTop, w, h, Stroke{kBlack, 1});
  f.Text((L::kLeft + L::kRight) / 2, L::kBottom + 29, "Hcr/Hc", kFieldFont, TextAnchor::Middle);
  f.Text(14, (L::kTop + L::kBottom) / 2, "Mrs/Ms", kFieldFont, TextAnchor::Middle, kBlack, false,
         true);

  // The samples: error bars, then a mark with its hover text, then the names.
  int plotted = 0, fromLoop = 0;
  const Stroke bar{kBar, kThinLine};
  const auto barEnds = [](const DayPlotAxis& axis, double value, double error) {
    const double e = std::isfinite(error) ? std::fabs(error) : 0.0;
    double low = value - e;
    if (axis.log && low <= 0) low = axis.lo * 1e-6;  // off the plot's low end
    return std::pair<double, double>{low, value + e};
  };
  for (const DayPoint& p : points) {
    if (!DayPointPlottable(p, options.logAxes)) continue;
    const double cx = layout.X(p.hcrHc.value), cy = layout.Y(p.mrsMs.value);
    const auto [x0, x1] = barEnds(x, p.hcrHc.value, p.hcrHc.error);
    const auto [y0, y1] = barEnds(y, p.mrsMs.value, p.mrsMs.error);
    f.Line(layout.X(x0), cy, layout.X(x1), cy, bar, clip);
    f.Line(cx, layout.Y(y0), cx, layout.Y(y1), bar, clip);
  }
  const Stroke outline{kBlack, kThinLine};
  for (const DayPoint& p : points) {
    if (!DayPointPlottable(p, options.logAxes)) continue;
    ++plotted;
    const std::string hover = Cp437ToUtf8(p.name) + (p.file.empty() ? "" : " (" + p.file + ")") +
                              ": Hcr/Hc = " + ShownRatio(p.hcrHc) + ", Mrs/Ms = " +
                              ShownRatio(p.mrsMs);
    if (p.bcrFromLoop) {
      ++fromLoop;
      LoopMark(f, layout.X(p.hcrHc.value), layout.Y(p.mrsMs.value), &outline, clip,
               hover + " (Bcr from Delta-M)");
    } else {
      f.Circle(layout.X(p.hcrHc.value), layout.Y(p.mrsMs.value), kPointRadius, kPoint, &outline,
               clip, hover);
    }
  }
  if (options.labels) PlaceLabels(f, layout, points, options, fields, clip);

  // The key, under the plot.
  double keyX = 12;
  const double keyY = L::kBottom + 44;
  const int fromCurve = plotted - fromLoop;
  if (fromCurve > 0 || fromLoop == 0) {
    f.Circle(keyX + 3, keyY - 3, 2.6, kPoint, &outline);
    const std::string count =
        std::to_string(fromCurve) + (fromCurve == 1 ? " sample" : " samples");
    f.Text(keyX + 10, keyY, count, kSmallFont);
    keyX += 20 + TextWidth(count, kSmallFont);
  }
  if (fromLoop > 0) {
    LoopMark(f, keyX + 3, keyY - 3, &outline, -1, "");
    const std::string count = std::to_string(fromLoop) +
                              (fromLoop == 1 ? " sample" : " samples") +
                              ", Bcr from Delta-M";
    f.Text(keyX + 10, keyY, count, kSmallFont);
    keyX += 20 + TextWidth(count, kSmallFont);
  }
  if (options.mixing) {
    f.Line(keyX, keyY - 3, keyX + 16, keyY - 3, Stroke{kMixing, 1.2});
    f.Text(keyX + 20, keyY, "SD+MD mixing (Dunlop 2002), % SD", kSmallFont);
  }
  // The samples with no place on the axes, named on the figure as well.
  std::string leftOut;
  for (const DayPoint& p : points) {
    if (DayPointPlottable(p, options.logAxes)) continue;
    leftOut += (leftOut.empty() ? "Left out (a ratio " +
                                      std::string(options.logAxes ? "of 0 or below" : "below 0 or not finite") +
                                      "): "
                                : ", ") +
               Cp437ToUtf8(p.name);
  }
  double bottom = keyY + 6;
  if (!leftOut.empty()) {
    std::string line;
    std::size_t start = 0;
    bottom = keyY + 16;
    const auto flush = [&] {
      f.Text(12, bottom, line, kSmallFont, TextAnchor::Start, kGrey);
      bottom += 14;
      line.clear();
    };
    while (start < leftOut.size()) {
      std::size_t end = leftOut.find(' ', start);
      if (end == std::string::npos) end = leftOut.size();
      const std::string word = leftOut.substr(start, end - start);
      if (!line.empty() && TextWidth(line + " " + word, kSmallFont) > L::kWidth - 24) flush();
      line += (line.empty() ? "" : " ") + word;
      start = end + 1;
    }
    if (!line.empty()) flush();
  }
  f.height = std::max(L::kHeight, std::ceil(bottom));
  if (plotted == 0) {
    f.Text((L::kLeft + L::kRight) / 2, (L::kTop + L::kBottom) / 2, "no sample has both ratios",
           11, TextAnchor::Middle, kGrey);
  }
  return f;
}

}  // namespace hystrem

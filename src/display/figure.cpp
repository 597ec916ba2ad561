// The figure renderer. One list of primitives, three outputs:
//
// - SVG, written here: each primitive becomes one element; clip rectangles become clipPath
//   definitions, dashes stroke-dasharray, hover titles <title> children of a group. Text
//   stays text, in the figures' font, so a journal's editor can still change it.
// - PNG and PDF, drawn through the platform's vector pictures (a 2-D graphics library
//   opened when the first one is drawn): each primitive one path, filled or stroked, within
//   its clip; text set in the same font, whose PDF subset is embedded.
//
// The layout measures text with the font's own advances (a table below), so a label that
// fits in the SVG fits in the PNG and the PDF.

#include "display/figure.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/file_system.h"
#include "platform/error.h"
#include "platform/png_image.h"
#include "platform/vector_picture.h"
#include "text/cp437.h"

namespace hystrem {

namespace {

// Decodes UTF-8 into code points; a malformed byte counts as U+FFFD.
std::vector<char32_t> CodePoints(const std::string& utf8) {
  std::vector<char32_t> out;
  for (std::size_t at = 0; at < utf8.size();) out.push_back(DecodeUtf8(utf8, at).value_or(0xFFFD));
  return out;
}

std::string Hex(const Rgb& c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

std::string Num(double v) {
  // to_chars with a precision writes what printf's "%.2f" writes, without printf's cost
  // (a figure has thousands of these).
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, std::clamp(v, -1e6, 1e6),
                                 std::chars_format::fixed, 2);
  std::string s(text, end.ptr);
  // Trailing zeros add nothing but bytes to a figure of thousands of points.
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

std::string StrokeAttributes(const Stroke& stroke) {
  std::string a = " stroke=\"" + Hex(stroke.colour) + "\" stroke-width=\"" + Num(stroke.width) +
                  "\"";
  if (!stroke.dash.empty()) {
    a += " stroke-dasharray=\"";
    for (std::size_t i = 0; i < stroke.dash.size(); ++i) {
      if (i > 0) a += ' ';
      a += Num(stroke.dash[i]);
    }
    a += "\"";
  }
  if (stroke.opacity < 1) a += " stroke-opacity=\"" + Num(stroke.opacity) + "\"";
  return a;
}

bool Finite(const FigurePoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

std::string SvgItem(const FigureItem& item) {
  // Only a polyline can skip its points that are not finite; another item without a finite
  // place has nothing to show.
  if (item.kind != FigureItem::Kind::Polyline && (item.points.empty() || !Finite(item.points[0]))) {
    return "";
  }
  std::string clip =
      item.clip >= 0 ? " clip-path=\"url(#clip" + std::to_string(item.clip) + ")\"" : "";
  std::string e;
  switch (item.kind) {
    case FigureItem::Kind::Polyline: {
      // A point that is not finite breaks the line; each finite run is one element.
      const std::string head = "<polyline fill=\"none\" stroke-linejoin=\"round\" "
                               "stroke-linecap=\"round\"" +
                               StrokeAttributes(item.stroke) + clip + " points=\"";
      std::string run;
      int runPoints = 0;
      const auto flush = [&] {
        if (runPoints >= 1) e += (e.empty() ? "" : "\n") + head + run + "\"/>";
        run.clear();
        runPoints = 0;
      };
      for (const FigurePoint& p : item.points) {
        if (!Finite(p)) {
          flush();
          continue;
        }
        if (runPoints > 0) run += ' ';
        run += Num(p.x);
        run += ',';
        run += Num(p.y);
        ++runPoints;
      }
      flush();
      break;
    }
    case FigureItem::Kind::Rectangle: {
      e = "<rect x=\"" + Num(item.points[0].x) + "\" y=\"" + Num(item.points[0].y) +
          "\" width=\"" + Num(item.width) + "\" height=\"" + Num(item.height) + "\"";
      e += item.filled ? " fill=\"" + Hex(item.fillColour) + "\"" : std::string(" fill=\"none\"");
      if (item.filled && item.fillOpacity < 1) e += " fill-opacity=\"" + Num(item.fillOpacity) + "\"";
      if (item.stroked) e += StrokeAttributes(item.stroke);
      e += clip + "/>";
      break;
    }
    case FigureItem::Kind::Circle: {
      e = "<circle cx=\"" + Num(item.points[0].x) + "\" cy=\"" + Num(item.points[0].y) +
          "\" r=\"" + Num(item.radius) + "\"";
      e += item.filled ? " fill=\"" + Hex(item.fillColour) + "\"" : std::string(" fill=\"none\"");
      if (item.stroked) e += StrokeAttributes(item.stroke);
      e += clip + "/>";
      break;
    }
    case FigureItem::Kind::Text: {
      const char* anchor = item.anchor == TextAnchor::Middle ? "middle"
                           : item.anchor == TextAnchor::End  ? "end"
                                                             : "start";
      const std::string x = Num(item.points[0].x), y = Num(item.points[0].y);
      e = "<text x=\"" + x + "\" y=\"" + y + "\" font-size=\"" + Num(item.fontSize) +
          "\" text-anchor=\"" + anchor + "\" fill=\"" + Hex(item.stroke.colour) + "\"";
      if (item.bold) e += " font-weight=\"bold\"";
      if (item.vertical) e += " transform=\"rotate(-90 " + x + " " + y + ")\"";
      e += clip + ">" + XmlEscape(item.text) + "</text>";
      break;
    }
  }
  if (!item.title.empty()) {
    e = "<g><title>" + XmlEscape(item.title) + "</title>" + e + "</g>";
  }
  return e;
}

// --- the font's widths ------------------------------------------------------------------

// Advances of the figures' font (DejaVu Sans, book and bold) in thousandths of an em, for
// the printable ASCII characters from the blank on, as the font file gives them unhinted;
// the layout measures its texts with them, and the PNG and PDF set them at these widths.
constexpr std::array<std::uint16_t, 95> kBookAdvance = {
    318, 401, 460, 838, 636, 950, 780, 275, 390, 390, 500, 838, 318, 361, 318, 337,
    636, 636, 636, 636, 636, 636, 636, 636, 636, 636, 337, 337, 838, 838, 838, 531,
    1000, 684, 686, 698, 770, 632, 575, 775, 752, 295, 295, 656, 557, 863, 748, 787,
    603, 787, 695, 635, 611, 732, 684, 989, 685, 611, 685, 390, 337, 390, 838, 500,
    500, 613, 635, 550, 635, 615, 352, 635, 634, 278, 278, 579, 278, 974, 634, 612,
    635, 635, 411, 521, 392, 634, 592, 818, 592, 592, 525, 636, 337, 636, 838,
};
constexpr std::array<std::uint16_t, 95> kBoldAdvance = {
    348, 456, 521, 838, 696, 1002, 872, 306, 457, 457, 523, 838, 380, 415, 380, 365,
    696, 696, 696, 696, 696, 696, 696, 696, 696, 696, 400, 400, 838, 838, 838, 580,
    1000, 774, 762, 734, 830, 683, 683, 821, 837, 372, 372, 775, 637, 995, 837, 850,
    733, 850, 770, 720, 682, 812, 774, 1103, 771, 724, 725, 457, 365, 457, 838, 500,
    500, 675, 716, 593, 716, 678, 435, 716, 712, 343, 343, 665, 343, 1042, 712, 687,
    716, 716, 493, 595, 478, 712, 652, 924, 645, 652, 582, 712, 365, 712, 838,
};
static_assert(kBookAdvance['0' - 32] == 636 && kBookAdvance['m' - 32] == 974);

// The few other characters the figures write (units and uncertainties), book and bold;
// any other counts as a digit's width.
struct WideAdvance {
  char32_t code;
  std::uint16_t book, bold;
};
constexpr std::array<WideAdvance, 10> kOtherAdvances = {{
    {0xB5, 636, 736},    // micro sign
    {0xB2, 401, 438},    // superscript two
    {0xB3, 401, 438},    // superscript three
    {0xB1, 838, 838},    // plus-minus
    {0xB7, 318, 380},    // middle dot
    {0xB0, 500, 500},    // degree
    {0xD7, 838, 838},    // multiplication sign
    {0x2013, 500, 500},  // en dash
    {0x2212, 838, 838},  // minus
    {0x207B, 528, 528},  // superscript minus
}};

double AdvanceEm(char32_t c, bool bold) {
  if (c >= 32 && c < 127) return (bold ? kBoldAdvance : kBookAdvance)[c - 32] / 1000.0;
  for (const WideAdvance& w : kOtherAdvances) {
    if (w.code == c) return (bold ? w.bold : w.book) / 1000.0;
  }
  return (bold ? kBoldAdvance : kBookAdvance)['0' - 32] / 1000.0;
}

// --- PNG and PDF --------------------------------------------------------------------------

double Unit(std::uint8_t channel) { return channel / 255.0; }

void SetColour(VectorPicture& picture, const Rgb& c, double opacity) {
  picture.SetColour(Unit(c.r), Unit(c.g), Unit(c.b), opacity);
}

// A polyline's finite runs as paths, each stroked on its own; a lone point is a dot.
void StrokePolyline(VectorPicture& picture, const std::vector<FigurePoint>& points) {
  std::vector<double> run;
  const auto flush = [&] {
    if (run.size() == 2) run.insert(run.end(), {run[0], run[1]});  // a dot: round caps
    if (!run.empty()) {
      picture.PathPolyline(run, false);
      picture.Stroke();
    }
    run.clear();
  };
  for (const FigurePoint& p : points) {
    if (!Finite(p)) {
      flush();
      continue;
    }
    run.push_back(p.x);
    run.push_back(p.y);
  }
  flush();
}

void DrawItem(VectorPicture& picture, const FigureItem& item) {
  if (item.points.empty()) return;
  if (item.kind != FigureItem::Kind::Polyline && !Finite(item.points[0])) return;
  const FigurePoint& at = item.points[0];
  const auto stroke = [&] {
    SetColour(picture, item.stroke.colour, item.stroke.opacity);
    picture.SetLine(item.stroke.width, item.stroke.dash);
    picture.Stroke();
  };
  switch (item.kind) {
    case FigureItem::Kind::Polyline:
      SetColour(picture, item.stroke.colour, item.stroke.opacity);
      picture.SetLine(item.stroke.width, item.stroke.dash);
      StrokePolyline(picture, item.points);
      break;
    case FigureItem::Kind::Rectangle:
    case FigureItem::Kind::Circle: {
      const auto path = [&] {
        if (item.kind == FigureItem::Kind::Rectangle) {
          picture.PathRectangle(at.x, at.y, item.width, item.height);
        } else {
          picture.PathCircle(at.x, at.y, item.radius);
        }
      };
      if (item.filled) {
        path();
        SetColour(picture, item.fillColour, item.fillOpacity);
        picture.Fill(false);
      }
      if (item.stroked) {
        path();
        stroke();
      }
      break;
    }
    case FigureItem::Kind::Text: {
      const double anchor = item.anchor == TextAnchor::Middle ? 0.5
                            : item.anchor == TextAnchor::End  ? 1.0
                                                              : 0.0;
      SetColour(picture, item.stroke.colour, 1);
      picture.Text(at.x, at.y, ValidUtf8(item.text), item.fontSize, item.bold, anchor,
                   item.vertical);
      break;
    }
  }
}

// The figure drawn onto a picture, each item within its clip.
void DrawFigure(VectorPicture& picture, const Figure& figure) {
  for (const FigureItem& item : figure.items) {
    const bool clipped = item.clip >= 0 && item.clip < static_cast<int>(figure.clips.size());
    if (clipped) {
      const ClipRect& c = figure.clips[static_cast<std::size_t>(item.clip)];
      picture.Save();
      picture.Clip(c.x, c.y, c.width, c.height);
    }
    DrawItem(picture, item);
    if (clipped) picture.Restore();
  }
}

}  // namespace

int Figure::AddClip(double x, double y, double w, double h) {
  clips.push_back({x, y, w, h});
  return static_cast<int>(clips.size()) - 1;
}

void Figure::Line(double x0, double y0, double x1, double y1, const Stroke& stroke, int clip) {
  Polyline({{x0, y0}, {x1, y1}}, stroke, clip);
}

void Figure::Polyline(std::vector<FigurePoint> points, const Stroke& stroke, int clip) {
  FigureItem item;
  item.kind = FigureItem::Kind::Polyline;
  item.points = std::move(points);
  item.stroke = stroke;
  item.clip = clip;
  items.push_back(std::move(item));
}

void Figure::Rectangle(double x, double y, double w, double h, const Rgb& fill, double opacity,
                       int clip) {
  FigureItem item;
  item.kind = FigureItem::Kind::Rectangle;
  item.points = {{x, y}};
  item.width = w;
  item.height = h;
  item.filled = true;
  item.fillColour = fill;
  item.fillOpacity = opacity;
  item.stroked = false;
  item.clip = clip;
  items.push_back(std::move(item));
}

void Figure::Frame(double x, double y, double w, double h, const Stroke& stroke) {
  FigureItem item;
  item.kind = FigureItem::Kind::Rectangle;
  item.points = {{x, y}};
  item.width = w;
  item.height = h;
  item.stroke = stroke;
  items.push_back(std::move(item));
}

void Figure::Circle(double cx, double cy, double r, const Rgb& fill, const Stroke* outline,
                    int clip, const std::string& hover) {
  FigureItem item;
  item.kind = FigureItem::Kind::Circle;
  item.points = {{cx, cy}};
  item.radius = r;
  item.filled = true;
  item.fillColour = fill;
  item.stroked = outline != nullptr;
  if (outline != nullptr) item.stroke = *outline;
  item.clip = clip;
  item.title = hover;
  items.push_back(std::move(item));
}

void Figure::Text(double x, double y, const std::string& utf8, double size, TextAnchor anchor,
                  const Rgb& colour, bool bold, bool vertical) {
  FigureItem item;
  item.kind = FigureItem::Kind::Text;
  item.points = {{x, y}};
  item.text = utf8;
  item.fontSize = size;
  item.anchor = anchor;
  item.stroke.colour = colour;
  item.bold = bold;
  item.vertical = vertical;
  items.push_back(std::move(item));
}

double TextWidth(const std::string& utf8, double fontSize, bool bold) {
  double em = 0;
  for (const char32_t c : CodePoints(utf8)) em += AdvanceEm(c, bold);
  return em * fontSize;
}

std::string XmlEscape(const std::string& text) {
  // A byte that begins no valid sequence (a file name in Latin-1 or CP437) would make the
  // whole document unreadable to an XML parser: it becomes U+FFFD, as do the two
  // characters XML does not allow.
  const std::string utf8 = ValidUtf8(text);
  std::string escaped;
  for (std::size_t at = 0; at < utf8.size();) {
    const char c = utf8[at];
    if (static_cast<unsigned char>(c) >= 0x80) {
      const std::size_t start = at;
      const char32_t code = DecodeUtf8(utf8, at).value_or(0xFFFD);
      if (code != 0xFFFE && code != 0xFFFF) {
        escaped.append(utf8, start, at - start);
      } else {
        escaped += "\xEF\xBF\xBD";
      }
      continue;
    }
    ++at;
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&apos;"; break;
      case '\t': escaped += "&#9;"; break;
      case '\n': escaped += "&#10;"; break;
      case '\r': escaped += "&#13;"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          escaped += "\xEF\xBF\xBD";
        } else {
          escaped += c;
        }
    }
  }
  return escaped;
}

std::string FigureSvg(const Figure& figure) {
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(figure.width) +
         "\" height=\"" + Num(figure.height) + "\" viewBox=\"0 0 " + Num(figure.width) + " " +
         Num(figure.height) +
         "\" font-family=\"" + std::string(kPictureFontFamily) + ", sans-serif\">\n";
  if (!figure.title.empty()) svg += "<title>" + XmlEscape(figure.title) + "</title>\n";
  svg += "<rect x=\"0\" y=\"0\" width=\"" + Num(figure.width) + "\" height=\"" +
         Num(figure.height) + "\" fill=\"#ffffff\"/>\n";
  if (!figure.clips.empty()) {
    svg += "<defs>\n";
    for (std::size_t i = 0; i < figure.clips.size(); ++i) {
      const ClipRect& c = figure.clips[i];
      svg += "<clipPath id=\"clip" + std::to_string(i) + "\"><rect x=\"" + Num(c.x) +
             "\" y=\"" + Num(c.y) + "\" width=\"" + Num(c.width) + "\" height=\"" +
             Num(c.height) + "\"/></clipPath>\n";
    }
    svg += "</defs>\n";
  }
  for (const FigureItem& item : figure.items) {
    const std::string element = SvgItem(item);
    if (!element.empty()) svg += element + "\n";
  }
  svg += "</svg>\n";
  return svg;
}

RasterImage RasteriseFigure(const Figure& figure, double pxPerUnit) {
  VectorPicture picture(PictureFormat::Png, figure.width, figure.height, pxPerUnit);
  DrawFigure(picture, figure);
  return {picture.widthPx(), picture.heightPx(), picture.RgbPixels()};
}

std::optional<FigureFormat> FigureFormatNamed(std::string_view name) {
  for (const FigureFormat f : {FigureFormat::Svg, FigureFormat::Png, FigureFormat::Pdf}) {
    if (name == FigureFormatName(f)) return f;
  }
  return std::nullopt;
}

const char* FigureFormatName(FigureFormat format) {
  switch (format) {
    case FigureFormat::Svg:
      return "svg";
    case FigureFormat::Png:
      return "png";
    case FigureFormat::Pdf:
      break;
  }
  return "pdf";
}

std::string FigureBytes(const Figure& figure, FigureFormat format) {
  switch (format) {
    case FigureFormat::Svg:
      return FigureSvg(figure);
    case FigureFormat::Png:
    case FigureFormat::Pdf:
      break;
  }
  if (format == FigureFormat::Png) {
    // The library draws, libpng encodes: cairo's own encoder tries every filter at its
    // default effort, which takes most of a figure's time for nothing a figure needs.
    const RasterImage image = RasteriseFigure(figure, kPngPxPerUnit);
    const std::vector<unsigned char> png =
        EncodePng(image.rgb, image.widthPx, image.heightPx, PngEffort::Fast);
    return std::string(png.begin(), png.end());
  }
  VectorPicture picture(PictureFormat::Pdf, figure.width, figure.height, kPdfPtPerUnit);
  DrawFigure(picture, figure);
  return picture.Finish();
}

void WriteFigure(const std::string& path, const Figure& figure, FigureFormat format,
                 Durability durability) {
  std::string bytes;
  try {
    bytes = FigureBytes(figure, format);
  } catch (const HystremError& e) {
    throw HystremError(path, 0, e.message());
  }
  WriteFileAtomically(path, bytes, durability);
}

AxisTicks NiceTicks(double lo, double hi, int maxIntervals) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) lo = -1, hi = 1;
  if (lo > hi) std::swap(lo, hi);
  if (hi - lo <= 0) {
    const double pad = lo == 0 ? 1 : std::fabs(lo) * 0.1;
    lo -= pad;
    hi += pad;
  }
  maxIntervals = std::max(2, maxIntervals);
  // Of the steps giving from half the most intervals up to the most, the one whose ends
  // waste the least room beyond the data; of equal room, the one with more labels, and of
  // those a step of 1, 2 or 5 before 2.5.
  static constexpr std::array<double, 4> kMantissas = {1, 2, 2.5, 5};
  const int minIntervals = std::max(1, maxIntervals / 2);
  const int top = static_cast<int>(std::floor(std::log10(hi - lo))) + 1;
  AxisTicks best;
  bool found = false;
  double bestSpan = 0, bestIntervals = 0;
  bool bestQuarter = false;  // the best step is 2.5 x 10^k, whose labels read less easily
  // Data a hair beyond a tick (a tip at 1500.3 mT) count as on it: the axis would
  // otherwise grow by a whole step for a difference no eye can see.
  const double slack = kTickSlack * (hi - lo);
  for (int exponent = top - 4; exponent <= top + 1; ++exponent) {
    for (const double m : kMantissas) {
      const double step = m * std::pow(10.0, exponent);
      const double first = std::floor((lo + slack) / step + 1e-9);
      const double last = std::ceil((hi - slack) / step - 1e-9);
      const double intervals = last - first;
      if (intervals > maxIntervals + 1e-9) continue;
      if (intervals < minIntervals - 1e-9 && found) continue;
      const double span = intervals * step;
      const bool tie = span <= bestSpan * (1 + 1e-9) && span >= bestSpan * (1 - 1e-9);
      const bool better = !found || (bestIntervals < minIntervals && intervals >= minIntervals) ||
                          (!tie && span < bestSpan) ||
                          (tie && intervals > bestIntervals) ||
                          (tie && intervals == bestIntervals && bestQuarter && m != 2.5);
      if (!better) continue;
      found = true;
      bestSpan = span;
      bestIntervals = intervals;
      bestQuarter = m == 2.5;
      best = AxisTicks{};
      best.step = step;
      best.lo = first * step;
      best.hi = last * step;
      for (double k = first; k <= last + 0.5; ++k) best.ticks.push_back(k * step + 0.0);
      best.decimals = std::max(0, -exponent + (m == 2.5 ? 1 : 0));
    }
  }
  return best;
}

std::string TickText(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 12), value);
  std::string s = text;
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

std::string AxisTickText(double value, int decimals) {
  std::string s = TickText(value, decimals);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s == "-0" ? "0" : s;
}

}  // namespace hystrem

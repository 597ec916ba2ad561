// The figure renderer. One list of primitives, two outputs:
//
// - SVG: each primitive becomes one element; clip rectangles become clipPath definitions,
//   dashes stroke-dasharray, hover titles <title> children of a group.
// - Raster: each primitive is turned into a coverage map over its bounding box (the largest
//   coverage any of its parts gives a pixel, so a polyline's joints and overlapping dashes
//   are not blended twice) and then blended once onto the white picture. Coverage is
//   analytic: a segment of width w covers a pixel by clamp(w/2 + 1/2 - d) with d the
//   distance of the pixel's centre from the segment, a circle by clamp(r + 1/2 - d), a
//   rectangle by the overlap of its edges with the pixel. Texts use the console's 8 x 16
//   glyphs scaled to the font size with 4 x 4 samples a pixel: a figure needs no font
//   library and no other dependency.

#include "display/figure.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/file_system.h"
#include "platform/font/console_font.h"
#include "platform/png_image.h"
#include "text/cp437.h"

namespace hystrem {

namespace {

// Character cells of the raster's text: 0.6 em wide, twice as high as wide, with the
// glyph's baseline 12 of its 16 rows down.
constexpr double kAdvanceEm = 0.6;
constexpr double kCellHeightEm = 1.2;
constexpr double kBaselineRow = 12;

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

// --- raster ------------------------------------------------------------------------------

struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x0 <= x < x1, y0 <= y < y1
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

PixelBox Intersect(const PixelBox& a, const PixelBox& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
          std::min(a.y1, b.y1)};
}

int Floor(double v) { return static_cast<int>(std::floor(std::clamp(v, -1e7, 1e7))); }
int Ceil(double v) { return static_cast<int>(std::ceil(std::clamp(v, -1e7, 1e7))); }

// One primitive's coverage over its box, later blended once.
class Coverage {
 public:
  explicit Coverage(const PixelBox& box)
      : box_(box),
        width_(std::max(0, box.x1 - box.x0)),
        cover_(static_cast<std::size_t>(width_) * std::max(0, box.y1 - box.y0), 0.0f) {}

  const PixelBox& box() const { return box_; }
  void Take(int x, int y, double c) {
    if (c <= 0) return;
    float& at = cover_[static_cast<std::size_t>(y - box_.y0) * width_ + (x - box_.x0)];
    at = std::max(at, static_cast<float>(std::min(c, 1.0)));
  }
  float At(int x, int y) const {
    return cover_[static_cast<std::size_t>(y - box_.y0) * width_ + (x - box_.x0)];
  }

 private:
  PixelBox box_;
  int width_;
  std::vector<float> cover_;
};

class Raster {
 public:
  Raster(int widthPx, int heightPx)
      : image_{widthPx, heightPx,
               std::vector<unsigned char>(static_cast<std::size_t>(widthPx) * heightPx * 3, 255)} {}

  PixelBox whole() const { return {0, 0, image_.widthPx, image_.heightPx}; }

  void Blend(const Coverage& coverage, const Rgb& colour, double opacity) {
    const PixelBox& b = coverage.box();
    for (int y = b.y0; y < b.y1; ++y) {
      for (int x = b.x0; x < b.x1; ++x) {
        const double a = coverage.At(x, y) * opacity;
        if (a <= 0) continue;
        unsigned char* p = &image_.rgb[(static_cast<std::size_t>(y) * image_.widthPx + x) * 3];
        p[0] = static_cast<unsigned char>(std::lround(p[0] * (1 - a) + colour.r * a));
        p[1] = static_cast<unsigned char>(std::lround(p[1] * (1 - a) + colour.g * a));
        p[2] = static_cast<unsigned char>(std::lround(p[2] * (1 - a) + colour.b * a));
      }
    }
  }

  RasterImage Take() { return std::move(image_); }

 private:
  RasterImage image_;
};

// A segment of width w (pixels) with round ends into the coverage; thinner than a pixel,
// it covers as a one-pixel line of proportionally less weight.
void CoverSegment(Coverage& coverage, FigurePoint a, FigurePoint b, double w) {
  const double weight = w < 1 ? w : 1;
  const double half = std::max(w, 1.0) / 2;
  PixelBox box{Floor(std::min(a.x, b.x) - half - 1), Floor(std::min(a.y, b.y) - half - 1),
               Ceil(std::max(a.x, b.x) + half + 1), Ceil(std::max(a.y, b.y) + half + 1)};
  box = Intersect(box, coverage.box());
  if (box.Empty()) return;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  for (int y = box.y0; y < box.y1; ++y) {
    for (int x = box.x0; x < box.x1; ++x) {
      const double px = x + 0.5 - a.x, py = y + 0.5 - a.y;
      const double t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0;
      // Round ends: a polyline's segments then meet without gaps at any angle.
      const double d = std::hypot(px - t * dx, py - t * dy);
      const double c = std::clamp(half + 0.5 - d, 0.0, 1.0);
      coverage.Take(x, y, std::min(c, 1.0) * weight);
    }
  }
}

// A polyline with its dash pattern, in pixels.
void CoverPolyline(Coverage& coverage, const std::vector<FigurePoint>& points, double w,
                   const std::vector<double>& dash) {
  if (points.size() == 1) CoverSegment(coverage, points[0], points[0], w);
  double total = 0;
  for (const double d : dash) total += d;
  const bool dashed = !dash.empty() && total > 0;
  std::size_t dashIndex = 0;
  double dashLeft = dashed ? dash[0] : 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    FigurePoint a = points[i - 1];
    const FigurePoint b = points[i];
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) {
      continue;
    }
    if (!dashed) {
      CoverSegment(coverage, a, b, w);
      continue;
    }
    double length = std::hypot(b.x - a.x, b.y - a.y);
    while (length > 0) {
      const double step = std::min(length, dashLeft);
      const FigurePoint c{a.x + (b.x - a.x) * step / length, a.y + (b.y - a.y) * step / length};
      if (dashIndex % 2 == 0) CoverSegment(coverage, a, c, w);
      a = c;
      length -= step;
      dashLeft -= step;
      if (dashLeft <= 1e-9) {
        dashIndex = (dashIndex + 1) % dash.size();
        dashLeft = dash[dashIndex];
      }
    }
  }
}

double Overlap(double a0, double a1, double b0, double b1) {
  return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

void CoverRectangle(Coverage& coverage, double x0, double y0, double x1, double y1) {
  PixelBox box{Floor(x0), Floor(y0), Ceil(x1), Ceil(y1)};
  box = Intersect(box, coverage.box());
  for (int y = box.y0; y < box.y1; ++y) {
    const double cy = Overlap(y, y + 1, y0, y1);
    for (int x = box.x0; x < box.x1; ++x) coverage.Take(x, y, cy * Overlap(x, x + 1, x0, x1));
  }
}

void CoverCircle(Coverage& coverage, FigurePoint c, double r, bool ring, double w) {
  const double reach = r + (ring ? w : 0) + 1;
  PixelBox box{Floor(c.x - reach), Floor(c.y - reach), Ceil(c.x + reach), Ceil(c.y + reach)};
  box = Intersect(box, coverage.box());
  for (int y = box.y0; y < box.y1; ++y) {
    for (int x = box.x0; x < box.x1; ++x) {
      const double d = std::hypot(x + 0.5 - c.x, y + 0.5 - c.y);
      const double cover = ring ? std::clamp(std::max(w, 1.0) / 2 + 0.5 - std::fabs(d - r), 0.0, 1.0)
                                : std::clamp(r + 0.5 - d, 0.0, 1.0);
      coverage.Take(x, y, cover);
    }
  }
}

// Text in the console's glyphs: `size` is the font size in pixels; (x, y) the anchor on
// the baseline; vertical text reads upwards, turned about the anchor.
void CoverText(Coverage& coverage, const std::string& utf8, double x, double y, double size,
               TextAnchor anchor, bool bold, bool vertical) {
  std::vector<unsigned char> bytes;
  for (const char32_t c : CodePoints(utf8)) bytes.push_back(UnicodeToCp437(c).value_or('?'));
  if (bytes.empty()) return;
  const double cellW = kAdvanceEm * size, cellH = kCellHeightEm * size;
  const double width = cellW * static_cast<double>(bytes.size());
  // Text frame: u along the text from its start, v downwards from the cell tops.
  double u0 = 0;
  if (anchor == TextAnchor::Middle) u0 = -width / 2;
  if (anchor == TextAnchor::End) u0 = -width;
  const double v0 = -cellH * kBaselineRow / 16;
  // The box in pixels.
  PixelBox box;
  if (!vertical) {
    box = {Floor(x + u0 - 1), Floor(y + v0 - 1), Ceil(x + u0 + width + 2), Ceil(y + v0 + cellH + 1)};
  } else {
    box = {Floor(x + v0 - 1), Floor(y - u0 - width - 2), Ceil(x + v0 + cellH + 1), Ceil(y - u0 + 1)};
  }
  box = Intersect(box, coverage.box());
  constexpr int kSamples = 4;
  const double boldShift = bold ? cellW / 8 : 0;
  for (int py = box.y0; py < box.y1; ++py) {
    for (int px = box.x0; px < box.x1; ++px) {
      int hits = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double qx = px + (sx + 0.5) / kSamples, qy = py + (sy + 0.5) / kSamples;
          // Pixel to text frame.
          const double u = vertical ? (y - qy) : (qx - x);
          const double v = vertical ? (qx - x) : (qy - y);
          const auto inked = [&](double uu) {
            const double cu = (uu - u0) / cellW;
            const double cv = (v - v0) / cellH;
            if (cu < 0 || cv < 0 || cv >= 1) return false;
            const auto index = static_cast<std::size_t>(cu);
            if (index >= bytes.size()) return false;
            const int column = static_cast<int>((cu - static_cast<double>(index)) * 8);
            const int row = static_cast<int>(cv * 16);
            const auto glyph = Glyph8x16(bytes[index]);
            return ((glyph[static_cast<std::size_t>(row)] >> (7 - column)) & 1) != 0;
          };
          if (inked(u) || (bold && inked(u - boldShift))) ++hits;
        }
      }
      coverage.Take(px, py, static_cast<double>(hits) / (kSamples * kSamples));
    }
  }
}

// The pixels an item can touch, with a margin for its stroke and anti-aliasing.
PixelBox ItemBox(const FigureItem& item, double s) {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const FigurePoint& p : item.points) {
    if (!Finite(p)) continue;
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  if (x0 > x1) return {};
  double reach = item.stroke.width / 2 + item.radius;
  if (item.kind == FigureItem::Kind::Rectangle) x1 += item.width, y1 += item.height;
  if (item.kind == FigureItem::Kind::Text) {
    // Generous: the text's width either way of its anchor, a cell's height either way.
    const double w = TextWidth(item.text, item.fontSize) + item.fontSize;
    reach = std::max(w, kCellHeightEm * item.fontSize);
  }
  const double m = reach * s + 2;
  return {Floor(x0 * s - m), Floor(y0 * s - m), Ceil(x1 * s + m), Ceil(y1 * s + m)};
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

double TextWidth(const std::string& utf8, double fontSize) {
  return kAdvanceEm * fontSize * static_cast<double>(CodePoints(utf8).size());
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
         "\" font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\">\n";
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
  const double s = pxPerUnit;
  Raster raster(std::max(1, static_cast<int>(std::lround(figure.width * s))),
                std::max(1, static_cast<int>(std::lround(figure.height * s))));
  const auto scaled = [s](const std::vector<FigurePoint>& points) {
    std::vector<FigurePoint> out;
    out.reserve(points.size());
    for (const FigurePoint& p : points) out.push_back({p.x * s, p.y * s});
    return out;
  };
  for (const FigureItem& item : figure.items) {
    PixelBox box = Intersect(raster.whole(), ItemBox(item, s));
    if (item.clip >= 0 && item.clip < static_cast<int>(figure.clips.size())) {
      const ClipRect& c = figure.clips[static_cast<std::size_t>(item.clip)];
      box = Intersect(box, {static_cast<int>(std::lround(c.x * s)), static_cast<int>(std::lround(c.y * s)),
                            static_cast<int>(std::lround((c.x + c.width) * s)),
                            static_cast<int>(std::lround((c.y + c.height) * s))});
    }
    if (box.Empty() || item.points.empty()) continue;
    if (item.kind != FigureItem::Kind::Polyline && !Finite(item.points[0])) continue;
    std::vector<double> dash;
    for (const double d : item.stroke.dash) dash.push_back(d * s);
    const std::vector<FigurePoint> points = scaled(item.points);
    switch (item.kind) {
      case FigureItem::Kind::Polyline: {
        Coverage coverage(box);
        CoverPolyline(coverage, points, item.stroke.width * s, dash);
        raster.Blend(coverage, item.stroke.colour, item.stroke.opacity);
        break;
      }
      case FigureItem::Kind::Rectangle: {
        const double x0 = points[0].x, y0 = points[0].y;
        const double x1 = x0 + item.width * s, y1 = y0 + item.height * s;
        if (item.filled) {
          Coverage coverage(box);
          CoverRectangle(coverage, x0, y0, x1, y1);
          raster.Blend(coverage, item.fillColour, item.fillOpacity);
        }
        if (item.stroked) {
          Coverage coverage(box);
          CoverPolyline(coverage, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}},
                        item.stroke.width * s, dash);
          raster.Blend(coverage, item.stroke.colour, item.stroke.opacity);
        }
        break;
      }
      case FigureItem::Kind::Circle: {
        if (item.filled) {
          Coverage coverage(box);
          CoverCircle(coverage, points[0], item.radius * s, false, 0);
          raster.Blend(coverage, item.fillColour, item.fillOpacity);
        }
        if (item.stroked) {
          Coverage coverage(box);
          CoverCircle(coverage, points[0], item.radius * s, true, item.stroke.width * s);
          raster.Blend(coverage, item.stroke.colour, item.stroke.opacity);
        }
        break;
      }
      case FigureItem::Kind::Text: {
        Coverage coverage(box);
        CoverText(coverage, item.text, points[0].x, points[0].y, item.fontSize * s, item.anchor,
                  item.bold, item.vertical);
        raster.Blend(coverage, item.stroke.colour, 1);
        break;
      }
    }
  }
  return raster.Take();
}

void WriteFigure(const std::string& path, const Figure& figure, FigureFormat format) {
  if (format == FigureFormat::Png) {
    const RasterImage image = RasteriseFigure(figure, kPngPxPerUnit);
    WritePngFile(path, image.rgb, image.widthPx, image.heightPx);
    return;
  }
  WriteFileAtomically(path, FigureSvg(figure));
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

}  // namespace hystrem

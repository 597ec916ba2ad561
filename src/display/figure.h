#pragma once
// Figures for reports: a small vector drawing (lines, rectangles, circles, texts) in user
// units, written as SVG, PNG or PDF. The outputs come from one list of primitives, so they
// show the same figure. Text is set in one proportional font (DejaVu Sans) in all three and
// measured by that font's advances.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace hystrem {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct FigurePoint {
  double x = 0, y = 0;  // user units, y downwards
};

struct Stroke {
  Stroke() = default;
  Stroke(const Rgb& c, double w, std::vector<double> d = {}, double o = 1)
      : colour(c), width(w), dash(std::move(d)), opacity(o) {}
  Rgb colour;
  double width = 1;          // user units
  std::vector<double> dash;  // on, off, on, ... lengths in user units; empty: solid
  double opacity = 1;
};

enum class TextAnchor { Start, Middle, End };

struct FigureItem {
  enum class Kind { Polyline, Rectangle, Circle, Text } kind = Kind::Polyline;
  std::vector<FigurePoint> points;  // polyline: the vertices; others: points[0] is the place
  double width = 0, height = 0;     // rectangle's size
  double radius = 0;                // circle
  bool filled = false;              // rectangle, circle: fill in fillColour
  Rgb fillColour;
  double fillOpacity = 1;
  bool stroked = true;  // polyline always; rectangle, circle: outline in `stroke`
  Stroke stroke;
  std::string text;  // UTF-8
  double fontSize = 12;
  TextAnchor anchor = TextAnchor::Start;
  bool bold = false;
  bool vertical = false;  // text turned 90 degrees counter-clockwise, reading upwards
  int clip = -1;          // index into Figure::clips, or -1
  std::string title;      // hover text in the SVG (UTF-8); empty: none
};

struct ClipRect {
  double x = 0, y = 0, width = 0, height = 0;
};

struct Figure {
  double width = 400, height = 300;  // user units
  std::string title;                 // the document's title (UTF-8)
  std::vector<ClipRect> clips;
  std::vector<FigureItem> items;  // drawn in order, later over earlier

  int AddClip(double x, double y, double w, double h);
  void Line(double x0, double y0, double x1, double y1, const Stroke& stroke, int clip = -1);
  void Polyline(std::vector<FigurePoint> points, const Stroke& stroke, int clip = -1);
  void Rectangle(double x, double y, double w, double h, const Rgb& fill, double opacity,
                 int clip = -1);
  void Frame(double x, double y, double w, double h, const Stroke& stroke);
  void Circle(double cx, double cy, double r, const Rgb& fill, const Stroke* outline,
              int clip = -1, const std::string& hover = "");
  void Text(double x, double y, const std::string& utf8, double size,
            TextAnchor anchor = TextAnchor::Start, const Rgb& colour = {}, bool bold = false,
            bool vertical = false);
};

// The width a text takes at a font size in the figures' font (UTF-8; a character it does
// not list counts as a digit's width).
double TextWidth(const std::string& utf8, double fontSize, bool bold = false);

// The figure as an SVG document (UTF-8), sized in px of its user units.
std::string FigureSvg(const Figure& figure);

// The figure drawn at `pxPerUnit` pixels per user unit, on white: RGB bytes, rows top
// first, widthPx x heightPx. Throws HystremError (no file) when the graphics library
// cannot be loaded.
struct RasterImage {
  int widthPx = 0, heightPx = 0;
  std::vector<unsigned char> rgb;
};
RasterImage RasteriseFigure(const Figure& figure, double pxPerUnit);

// The smallest and largest of the finite values taken.
struct DataRange {
  bool any = false;
  double min = 0, max = 0;
  void Take(double v) {
    if (!std::isfinite(v)) return;
    min = any ? std::min(min, v) : v;
    max = any ? std::max(max, v) : v;
    any = true;
  }
};

// Axis ticks at a step of 1, 2, 2.5 or 5 times a power of ten, at most `maxIntervals`
// intervals; the ends move out to whole steps, so the first tick is at or below `lo` and the
// last at or above `hi` (or within kTickSlack of the span from them). A span of zero (or not
// finite) is widened around it.
inline constexpr double kTickSlack = 0.002;
struct AxisTicks {
  double lo = 0, hi = 1, step = 1;
  std::vector<double> ticks;
  int decimals = 0;  // decimals the labels need for the step
};
AxisTicks NiceTicks(double lo, double hi, int maxIntervals = 6);
// A number with `decimals` decimals, never "-0".
std::string TickText(double value, int decimals);
// An axis tick's label: the fewest digits that give its value at `decimals` decimals (the
// step's), so trailing zeros go: "-10", "-7.5", "0", "2.5"; never "-0".
std::string AxisTickText(double value, int decimals);

enum class FigureFormat { Svg, Png, Pdf };
// Raster figures get this many pixels a user unit: 1200 pixels across a 400-unit figure,
// about 360 dpi at one column's width.
inline constexpr double kPngPxPerUnit = 3;
// A PDF is one journal column (8.5 cm) across a 400-unit figure.
inline constexpr double kColumnWidthPt = 8.5 / 2.54 * 72;
inline constexpr double kPdfPtPerUnit = kColumnWidthPt / 400;

// The formats by the names the options and file endings give them ("svg", "png", "pdf"),
// and the name of each; an unknown name gives nothing.
std::optional<FigureFormat> FigureFormatNamed(std::string_view name);
const char* FigureFormatName(FigureFormat format);

// The figure's bytes in a format. Throws HystremError (no file) on failure.
std::string FigureBytes(const Figure& figure, FigureFormat format);

// Writes the figure as SVG, PNG or PDF, replacing a file of that name in one step; on any
// failure no partial file is left. Throws HystremError naming the file. With
// Durability::Later the caller syncs the folder's file system after the last figure.
void WriteFigure(const std::string& path, const Figure& figure, FigureFormat format,
                 Durability durability = Durability::Now);

// UTF-8 text as XML character data; control bytes XML cannot hold, and bytes that are
// not UTF-8 (a file name in another encoding), become U+FFFD.
std::string XmlEscape(const std::string& text);

}  // namespace hystrem

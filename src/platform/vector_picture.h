#pragma once
// Pictures drawn as vector paths and text in a real font, encoded as PNG or PDF through the
// system's 2-D graphics library (cairo), which is opened when the first picture is begun: a
// run that draws none never maps it. No type of the library appears here.

#include <memory>
#include <string>
#include <vector>

namespace hystrem {

enum class PictureFormat { Png, Pdf };

// The font every picture's text is set in, and the one the figures' layout measures.
inline constexpr const char* kPictureFontFamily = "DejaVu Sans";

class VectorPicture {
 public:
  // A picture of widthUnits x heightUnits user units on white; `scale` is pixels a unit
  // (PNG, rounded to whole pixels) or points a unit (PDF). Throws HystremError (no file)
  // when the library cannot be loaded or the picture cannot be begun.
  VectorPicture(PictureFormat format, double widthUnits, double heightUnits, double scale);
  ~VectorPicture();
  VectorPicture(const VectorPicture&) = delete;
  VectorPicture& operator=(const VectorPicture&) = delete;

  int widthPx() const;   // PNG: the picture's size in pixels
  int heightPx() const;

  // The drawing state (colour, line, clip) is saved and restored in pairs.
  void Save();
  void Restore();
  // Intersects the clip with a rectangle in user units.
  void Clip(double x, double y, double w, double h);

  // Paths in user units: each of these begins a new path.
  void PathPolyline(const std::vector<double>& xy, bool closed);  // x0, y0, x1, y1, ...
  void PathRectangle(double x, double y, double w, double h);
  void PathCircle(double cx, double cy, double r);

  void SetColour(double r, double g, double b, double alpha);  // 0..1 each
  // A line width in user units and its dashes (on, off, ... user units; empty: solid);
  // ends and joins are round.
  void SetLine(double width, const std::vector<double>& dash);
  void Fill(bool keepPath);
  void Stroke();

  // Text set from (x, y) on its baseline; `anchor` the fraction of its width that lies
  // before that point (0 start, 0.5 middle, 1 end); vertical text reads upwards.
  void Text(double x, double y, const std::string& utf8, double size, bool bold, double anchor,
            bool vertical);

  // Ends the drawing: the encoded PNG or PDF. Throws HystremError (no file) on failure.
  std::string Finish();
  // PNG only: the pixels drawn so far as RGB bytes, rows top first.
  std::vector<unsigned char> RgbPixels();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace hystrem

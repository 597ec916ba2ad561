// Vector pictures through cairo, opened with dlopen at the first picture. The few functions
// used are declared here, as the library's stable C interface gives them, so the build
// needs no header of it; every one is looked up when the library is loaded, so a library
// too old fails at once, named. The library's own PNG encoder writes the pixels once; its
// PDF surface embeds the subset of the font the text uses.

#include "platform/vector_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "platform/error.h"
#include "platform/shared_library.h"

namespace hystrem {

namespace {

// Opaque handles and the values of the library's enums that are used.
struct CairoContext;
struct CairoSurface;
struct CairoFontOptions;
using Status = int;
constexpr Status kSuccess = 0;
constexpr Status kWriteError = 11;
constexpr int kFormatRgb24 = 1;
constexpr int kFontSlantNormal = 0;
constexpr int kFontWeightNormal = 0, kFontWeightBold = 1;
constexpr int kLineCapRound = 1, kLineJoinRound = 1;
constexpr int kHintStyleNone = 1, kHintMetricsOff = 1;
struct TextExtents {
  double xBearing, yBearing, width, height, xAdvance, yAdvance;
};
using WriteFunction = Status (*)(void* closure, const unsigned char* data, unsigned int length);

struct Cairo {
  CairoSurface* (*imageSurfaceCreate)(int, int, int);
  CairoSurface* (*pdfSurfaceCreateForStream)(WriteFunction, void*, double, double);
  Status (*surfaceWriteToPngStream)(CairoSurface*, WriteFunction, void*);
  void (*surfaceFlush)(CairoSurface*);
  void (*surfaceFinish)(CairoSurface*);
  void (*surfaceDestroy)(CairoSurface*);
  Status (*surfaceStatus)(CairoSurface*);
  unsigned char* (*imageSurfaceGetData)(CairoSurface*);
  int (*imageSurfaceGetStride)(CairoSurface*);
  CairoContext* (*create)(CairoSurface*);
  void (*destroy)(CairoContext*);
  Status (*status)(CairoContext*);
  const char* (*statusToString)(Status);
  void (*scale)(CairoContext*, double, double);
  void (*translate)(CairoContext*, double, double);
  void (*rotate)(CairoContext*, double);
  void (*save)(CairoContext*);
  void (*restore)(CairoContext*);
  void (*newPath)(CairoContext*);
  void (*moveTo)(CairoContext*, double, double);
  void (*lineTo)(CairoContext*, double, double);
  void (*closePath)(CairoContext*);
  void (*rectangle)(CairoContext*, double, double, double, double);
  void (*arc)(CairoContext*, double, double, double, double, double);
  void (*clip)(CairoContext*);
  void (*setSourceRgba)(CairoContext*, double, double, double, double);
  void (*setLineWidth)(CairoContext*, double);
  void (*setDash)(CairoContext*, const double*, int, double);
  void (*setLineCap)(CairoContext*, int);
  void (*setLineJoin)(CairoContext*, int);
  void (*fill)(CairoContext*);
  void (*fillPreserve)(CairoContext*);
  void (*stroke)(CairoContext*);
  void (*paint)(CairoContext*);
  void (*selectFontFace)(CairoContext*, const char*, int, int);
  void (*setFontSize)(CairoContext*, double);
  void (*textExtents)(CairoContext*, const char*, TextExtents*);
  void (*showText)(CairoContext*, const char*);
  CairoFontOptions* (*fontOptionsCreate)();
  void (*fontOptionsDestroy)(CairoFontOptions*);
  void (*fontOptionsSetHintStyle)(CairoFontOptions*, int);
  void (*fontOptionsSetHintMetrics)(CairoFontOptions*, int);
  void (*setFontOptions)(CairoContext*, const CairoFontOptions*);
};

// Loads the library on the first call; a failure is thrown again by the next call.
const Cairo& Library() {
  static const Cairo cairo = [] {
    static const SharedLibrary library("libcairo.so.2", "HYSTREM_CAIRO_LIBRARY",
                                       "cannot draw a figure");
    Cairo c{};
    library.Find("cairo_image_surface_create", c.imageSurfaceCreate);
    library.Find("cairo_pdf_surface_create_for_stream", c.pdfSurfaceCreateForStream);
    library.Find("cairo_surface_write_to_png_stream", c.surfaceWriteToPngStream);
    library.Find("cairo_surface_flush", c.surfaceFlush);
    library.Find("cairo_surface_finish", c.surfaceFinish);
    library.Find("cairo_surface_destroy", c.surfaceDestroy);
    library.Find("cairo_surface_status", c.surfaceStatus);
    library.Find("cairo_image_surface_get_data", c.imageSurfaceGetData);
    library.Find("cairo_image_surface_get_stride", c.imageSurfaceGetStride);
    library.Find("cairo_create", c.create);
    library.Find("cairo_destroy", c.destroy);
    library.Find("cairo_status", c.status);
    library.Find("cairo_status_to_string", c.statusToString);
    library.Find("cairo_scale", c.scale);
    library.Find("cairo_translate", c.translate);
    library.Find("cairo_rotate", c.rotate);
    library.Find("cairo_save", c.save);
    library.Find("cairo_restore", c.restore);
    library.Find("cairo_new_path", c.newPath);
    library.Find("cairo_move_to", c.moveTo);
    library.Find("cairo_line_to", c.lineTo);
    library.Find("cairo_close_path", c.closePath);
    library.Find("cairo_rectangle", c.rectangle);
    library.Find("cairo_arc", c.arc);
    library.Find("cairo_clip", c.clip);
    library.Find("cairo_set_source_rgba", c.setSourceRgba);
    library.Find("cairo_set_line_width", c.setLineWidth);
    library.Find("cairo_set_dash", c.setDash);
    library.Find("cairo_set_line_cap", c.setLineCap);
    library.Find("cairo_set_line_join", c.setLineJoin);
    library.Find("cairo_fill", c.fill);
    library.Find("cairo_fill_preserve", c.fillPreserve);
    library.Find("cairo_stroke", c.stroke);
    library.Find("cairo_paint", c.paint);
    library.Find("cairo_select_font_face", c.selectFontFace);
    library.Find("cairo_set_font_size", c.setFontSize);
    library.Find("cairo_text_extents", c.textExtents);
    library.Find("cairo_show_text", c.showText);
    library.Find("cairo_font_options_create", c.fontOptionsCreate);
    library.Find("cairo_font_options_destroy", c.fontOptionsDestroy);
    library.Find("cairo_font_options_set_hint_style", c.fontOptionsSetHintStyle);
    library.Find("cairo_font_options_set_hint_metrics", c.fontOptionsSetHintMetrics);
    library.Find("cairo_set_font_options", c.setFontOptions);
    return c;
  }();
  return cairo;
}

Status AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  } catch (...) {
    return kWriteError;
  }
  return kSuccess;
}

}  // namespace

struct VectorPicture::State {
  const Cairo& cairo = Library();
  PictureFormat format;
  int widthPx = 0, heightPx = 0;
  std::string bytes;  // the PDF as its surface writes it
  CairoSurface* surface = nullptr;
  CairoContext* context = nullptr;
  bool finished = false;

  explicit State(PictureFormat f) : format(f) {}
  ~State() {
    if (context != nullptr) cairo.destroy(context);
    if (surface != nullptr) cairo.surfaceDestroy(surface);
  }
  void Check(const char* what) const {
    Status s = cairo.surfaceStatus(surface);
    if (s == kSuccess && context != nullptr) s = cairo.status(context);
    if (s != kSuccess) {
      throw HystremError("", 0, std::string("cannot draw a figure: ") + what + ": " +
                                    cairo.statusToString(s));
    }
  }
};

VectorPicture::VectorPicture(PictureFormat format, double widthUnits, double heightUnits,
                             double scale)
    : state_(std::make_unique<State>(format)) {
  State& s = *state_;
  const Cairo& c = s.cairo;
  if (format == PictureFormat::Png) {
    s.widthPx = std::max(1, static_cast<int>(std::lround(widthUnits * scale)));
    s.heightPx = std::max(1, static_cast<int>(std::lround(heightUnits * scale)));
    s.surface = c.imageSurfaceCreate(kFormatRgb24, s.widthPx, s.heightPx);
  } else {
    s.surface = c.pdfSurfaceCreateForStream(AppendBytes, &s.bytes, widthUnits * scale,
                                            heightUnits * scale);
  }
  s.Check("a picture");
  s.context = c.create(s.surface);
  s.Check("a picture");
  c.setSourceRgba(s.context, 1, 1, 1, 1);
  c.paint(s.context);
  c.scale(s.context, scale, scale);
  c.setLineCap(s.context, kLineCapRound);
  c.setLineJoin(s.context, kLineJoinRound);
  // Unhinted metrics: the text takes the width the layout measured from the font's own
  // advances, at any scale.
  CairoFontOptions* options = c.fontOptionsCreate();
  c.fontOptionsSetHintStyle(options, kHintStyleNone);
  c.fontOptionsSetHintMetrics(options, kHintMetricsOff);
  c.setFontOptions(s.context, options);
  c.fontOptionsDestroy(options);
}

VectorPicture::~VectorPicture() = default;

int VectorPicture::widthPx() const { return state_->widthPx; }
int VectorPicture::heightPx() const { return state_->heightPx; }

void VectorPicture::Save() { state_->cairo.save(state_->context); }
void VectorPicture::Restore() { state_->cairo.restore(state_->context); }

void VectorPicture::Clip(double x, double y, double w, double h) {
  const Cairo& c = state_->cairo;
  c.newPath(state_->context);
  c.rectangle(state_->context, x, y, w, h);
  c.clip(state_->context);
}

void VectorPicture::PathPolyline(const std::vector<double>& xy, bool closed) {
  const Cairo& c = state_->cairo;
  c.newPath(state_->context);
  for (std::size_t i = 0; i + 1 < xy.size(); i += 2) {
    (i == 0 ? c.moveTo : c.lineTo)(state_->context, xy[i], xy[i + 1]);
  }
  if (closed) c.closePath(state_->context);
}

void VectorPicture::PathRectangle(double x, double y, double w, double h) {
  const Cairo& c = state_->cairo;
  c.newPath(state_->context);
  c.rectangle(state_->context, x, y, w, h);
}

void VectorPicture::PathCircle(double cx, double cy, double r) {
  const Cairo& c = state_->cairo;
  c.newPath(state_->context);
  c.arc(state_->context, cx, cy, r, 0, 2 * std::numbers::pi);
  c.closePath(state_->context);
}

void VectorPicture::SetColour(double r, double g, double b, double alpha) {
  state_->cairo.setSourceRgba(state_->context, r, g, b, alpha);
}

void VectorPicture::SetLine(double width, const std::vector<double>& dash) {
  const Cairo& c = state_->cairo;
  c.setLineWidth(state_->context, width);
  c.setDash(state_->context, dash.data(), static_cast<int>(dash.size()), 0);
}

void VectorPicture::Fill(bool keepPath) {
  (keepPath ? state_->cairo.fillPreserve : state_->cairo.fill)(state_->context);
}

void VectorPicture::Stroke() { state_->cairo.stroke(state_->context); }

void VectorPicture::Text(double x, double y, const std::string& utf8, double size, bool bold,
                         double anchor, bool vertical) {
  if (utf8.empty()) return;
  const Cairo& c = state_->cairo;
  CairoContext* cr = state_->context;
  c.save(cr);
  c.selectFontFace(cr, kPictureFontFamily, kFontSlantNormal,
                   bold ? kFontWeightBold : kFontWeightNormal);
  c.setFontSize(cr, size);
  double before = 0;
  if (anchor != 0) {
    TextExtents extents{};
    c.textExtents(cr, utf8.c_str(), &extents);
    before = extents.xAdvance * anchor;
  }
  c.newPath(cr);
  c.translate(cr, x, y);
  if (vertical) c.rotate(cr, -std::numbers::pi / 2);
  c.moveTo(cr, -before, 0);
  c.showText(cr, utf8.c_str());
  c.restore(cr);
}

std::string VectorPicture::Finish() {
  State& s = *state_;
  const Cairo& c = s.cairo;
  if (s.format == PictureFormat::Png) {
    s.Check("the picture");
    c.surfaceFlush(s.surface);
    std::string png;
    const Status status = c.surfaceWriteToPngStream(s.surface, AppendBytes, &png);
    if (status != kSuccess) {
      throw HystremError("", 0, std::string("cannot encode the figure: ") +
                                    c.statusToString(status));
    }
    return png;
  }
  c.destroy(s.context);
  s.context = nullptr;
  c.surfaceFinish(s.surface);
  s.Check("the PDF");
  return std::move(s.bytes);
}

std::vector<unsigned char> VectorPicture::RgbPixels() {
  State& s = *state_;
  if (s.format != PictureFormat::Png) return {};
  s.Check("the picture");
  s.cairo.surfaceFlush(s.surface);
  const unsigned char* data = s.cairo.imageSurfaceGetData(s.surface);
  const int stride = s.cairo.imageSurfaceGetStride(s.surface);
  std::vector<unsigned char> rgb(static_cast<std::size_t>(s.widthPx) * s.heightPx * 3);
  std::size_t at = 0;
  for (int y = 0; y < s.heightPx; ++y) {
    for (int x = 0; x < s.widthPx; ++x) {
      // A pixel is one native-endian 32-bit word, 0x00RRGGBB.
      std::uint32_t word = 0;
      std::memcpy(&word, data + static_cast<std::size_t>(y) * stride + 4 * x, 4);
      rgb[at++] = static_cast<unsigned char>(word >> 16);
      rgb[at++] = static_cast<unsigned char>(word >> 8);
      rgb[at++] = static_cast<unsigned char>(word);
    }
  }
  return rgb;
}

}  // namespace hystrem

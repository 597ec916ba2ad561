// The figure renderer: axis ticks, the SVG document, the raster's pixels, and the sample
// figure drawn from an analysed sample.

#include "display/figure.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "support/batch_output.h"
#include "support/byte_files.h"
#include "support/gcc_false_warnings.h"
#include "support/scratch_directory.h"
#include "display/sample_figure.h"
#include "files/sample_stream.h"
#include "text/cp437.h"

namespace hystrem {
namespace {

TEST(NiceTicks, StepsEndsAndDecimals) {
  struct Case {
    const char* what;
    double lo, hi;
    int max;
    double wantLo, wantHi, wantStep;
    int decimals;
  };
  const Case cases[] = {
      {"a loop's fields", -800, 800, 8, -800, 800, 200, 0},
      {"past a tick: the next step up wastes less", -612, 612, 8, -750, 750, 250, 0},
      {"a hair past a tick counts as on it", -1500.3, 1500.3, 8, -1500, 1500, 500, 0},
      {"a Day plot's classic axis", 1, 5, 7, 1, 5, 1, 0},
      {"ratios", 0, 0.6, 7, 0, 0.6, 0.1, 1},
      {"small moments", -0.0123, 0.0123, 8, -0.015, 0.015, 0.005, 3},
      {"a step of 2.5 needs a decimal more", 0, 9.1, 4, 0, 10, 2.5, 1},
      {"large", 0, 34470, 6, 0, 40000, 10000, 0},
      {"all zero", 0, 0, 6, -1, 1, 0.5, 1},
      {"reversed", 5, 1, 7, 1, 5, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AxisTicks t = NiceTicks(c.lo, c.hi, c.max);
    EXPECT_NEAR(t.lo, c.wantLo, 1e-12);
    EXPECT_NEAR(t.hi, c.wantHi, 1e-12);
    EXPECT_NEAR(t.step, c.wantStep, 1e-12);
    EXPECT_EQ(t.decimals, c.decimals);
  }
}

TEST(NiceTicks, LabelsAlwaysCoverTheData) {
  std::mt19937 random(17);
  std::uniform_real_distribution<double> exponent(-6, 6), unit(-1, 1);
  for (int i = 0; i < 20000; ++i) {
    const double scale = std::pow(10.0, exponent(random));
    double lo = unit(random) * scale, hi = unit(random) * scale;
    if (lo > hi) std::swap(lo, hi);
    const int max = 4 + i % 6;
    const AxisTicks t = NiceTicks(lo, hi, max);
    ASSERT_GE(t.ticks.size(), 2u);
    const double slack = kTickSlack * (hi - lo) * (1 + 1e-9);
    ASSERT_LE(t.ticks.front(), lo + slack) << lo << " " << hi;
    ASSERT_GE(t.ticks.back(), hi - slack) << lo << " " << hi;
    ASSERT_LE(static_cast<int>(t.ticks.size()) - 1, max);
    for (std::size_t k = 1; k < t.ticks.size(); ++k) {
      ASSERT_NEAR(t.ticks[k] - t.ticks[k - 1], t.step, t.step * 1e-9);
    }
    // The labels show every tick differently, the axis's shortest forms too.
    for (std::size_t k = 1; k < t.ticks.size(); ++k) {
      ASSERT_NE(TickText(t.ticks[k], t.decimals), TickText(t.ticks[k - 1], t.decimals));
      ASSERT_NE(AxisTickText(t.ticks[k], t.decimals), AxisTickText(t.ticks[k - 1], t.decimals));
    }
  }
}

TEST(NiceTicks, TickTexts) {
  EXPECT_EQ(TickText(0.25, 2), "0.25");
  EXPECT_EQ(TickText(-0.0, 1), "0.0");
  EXPECT_EQ(TickText(-1e-17, 2), "0.00");  // a sum of steps that missed zero
  EXPECT_EQ(TickText(-750, 0), "-750");
  // Axis labels: the fewest digits that give the value.
  EXPECT_EQ(AxisTickText(-10.0, 1), "-10");
  EXPECT_EQ(AxisTickText(-7.5, 1), "-7.5");
  EXPECT_EQ(AxisTickText(0.250, 3), "0.25");
  EXPECT_EQ(AxisTickText(-1e-17, 2), "0");
  EXPECT_EQ(AxisTickText(1500, 0), "1500");  // zeros before the point stay
}

// The colour of the pixel at (x, y) of a raster.
Rgb PixelOf(const RasterImage& image, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * image.widthPx + x) * 3;
  return {image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]};
}

const Rgb kWhite{255, 255, 255};

TEST(FigureRaster, LinesRectanglesClipsAndTextLandWhereDrawn) {
  Figure f;
  f.width = 100;
  f.height = 60;
  f.Line(10, 10.5, 90, 10.5, Stroke{{0, 0, 0}, 1});              // horizontal, one pixel
  f.Rectangle(20, 20, 10, 10, {255, 0, 0}, 1);                     // 20..29 x 20..29
  const int clip = f.AddClip(50, 20, 10, 10);
  f.Line(40, 25.5, 80, 25.5, Stroke{{0, 0, 255}, 1}, clip);       // only 50..59 shows
  f.Line(10, 40.5, 90, 40.5, Stroke{{0, 128, 0}, 1, {10, 10}});   // dashes of 10
  f.Text(10, 55, "HI", 8);
  const RasterImage image = RasteriseFigure(f, 1);
  ASSERT_EQ(image.widthPx, 100);
  ASSERT_EQ(image.heightPx, 60);
  EXPECT_EQ(PixelOf(image, 50, 10), (Rgb{0, 0, 0}));
  EXPECT_EQ(PixelOf(image, 50, 12), kWhite);
  EXPECT_EQ(PixelOf(image, 5, 10), kWhite);  // before the line's start
  EXPECT_EQ(PixelOf(image, 25, 25), (Rgb{255, 0, 0}));
  EXPECT_EQ(PixelOf(image, 30, 25), kWhite);
  EXPECT_EQ(PixelOf(image, 19, 25), kWhite);
  EXPECT_EQ(PixelOf(image, 55, 25), (Rgb{0, 0, 255}));
  EXPECT_EQ(PixelOf(image, 45, 25), kWhite);  // clipped
  EXPECT_EQ(PixelOf(image, 65, 25), kWhite);
  EXPECT_EQ(PixelOf(image, 15, 40), (Rgb{0, 128, 0}));  // first dash
  EXPECT_EQ(PixelOf(image, 25, 40), kWhite);            // first gap
  EXPECT_EQ(PixelOf(image, 35, 40), (Rgb{0, 128, 0}));
  // The text: ink inside its cells (4.8 x 9.6 pixels each, baseline at 55), none beside.
  int ink = 0;
  for (int y = 45; y < 58; ++y) {
    for (int x = 10; x < 20; ++x) ink += PixelOf(image, x, y) != kWhite;
  }
  EXPECT_GT(ink, 10);
  for (int y = 45; y < 58; ++y) EXPECT_EQ(PixelOf(image, 25, y), kWhite) << y;
}

// The layout's widths are the font's: a proportional face, bold wider, units as wide as
// the PDF sets them (checked there by the text's place, below).
TEST(FigureText, WidthsAreTheFontsAdvances) {
  struct Case {
    const char* what;
    const char* text;
    bool bold;
    double wantEm;
  };
  const Case cases[] = {
      {"digits are tabular", "0123456789", false, 6.36},
      {"m is wider than i", "mi", false, 0.974 + 0.278},
      {"bold is wider", "mi", true, 1.042 + 0.343},
      {"a unit with micro and superscript", "\xC2\xB5" "Am\xC2\xB2", false, 0.636 + 0.684 + 0.974 + 0.401},
      {"plus-minus", "\xC2\xB1", false, 0.838},
      {"a letter it does not list counts as a digit", "\xE2\x82\xAC", false, 0.636},
      {"nothing", "", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(TextWidth(c.text, 10, c.bold), c.wantEm * 10, 1e-9);
  }
}

TEST(FigureSvg, WellFormedWithEscapedTextAndClips) {
  Figure f;
  f.title = "<b>&\"x\"'";
  const int clip = f.AddClip(0, 0, 10, 10);
  f.Line(0, 0, 5, std::nan(""), Stroke{{0, 0, 0}, 1}, clip);
  f.Text(1, 1, "CAL\xC3\x87" "ADA\x01 \xC2\xB5" "Am\xC2\xB2", 10);
  f.Circle(1, 1, 2, {1, 2, 3}, nullptr, clip, "a<b");
  // A file name in Latin-1 (0xE9), a cut-short sequence, U+FFFF (which XML forbids), an
  // overlong "/" and a surrogate.
  f.Text(1, 2, "caf\xE9.VSM \xC3 \xEF\xBF\xBF\xC0\xAF\xED\xA0\x80", 10);
  const std::string svg = FigureSvg(f);
  EXPECT_EQ(testing::XmlOffence(svg), "");
  EXPECT_NE(svg.find("<title>&lt;b&gt;&amp;&quot;x&quot;&apos;</title>"), std::string::npos);
  EXPECT_NE(svg.find("CAL\xC3\x87" "ADA\xEF\xBF\xBD \xC2\xB5"), std::string::npos);
  EXPECT_NE(svg.find("clip-path=\"url(#clip0)\""), std::string::npos);
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  EXPECT_NE(svg.find("<g><title>a&lt;b</title><circle"), std::string::npos);
  EXPECT_NE(svg.find("caf\xEF\xBF\xBD.VSM \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos);
  for (std::size_t at = 0; at < svg.size();) {
    const std::size_t start = at;
    const auto code = DecodeUtf8(svg, at);
    ASSERT_TRUE(code.has_value()) << "not UTF-8 at byte " << start;
  }
}

// Decodes PNG bytes with libpng; the size, or 0 x 0 when they do not decode.
std::pair<int, int> DecodedSize(const std::string& bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) return {0, 0};
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return {0, 0};
  return {static_cast<int>(image.width), static_cast<int>(image.height)};
}

TEST(SampleFigure, EveryExampleSampleParsesDecodesAndItsTicksCoverItsData) {
  SampleStream stream(HYSTREM_EXAMPLES_DIR "/SED1.VSM");
  AnalysisState state;
  Sample sample;
  int samples = 0;
  testing::ScratchDirectory dir;
  while (stream.Next(sample)) {
    ++samples;
    SCOPED_TRACE(sample.name);
    const SampleAnalysis analysis = AnalyseSample(sample, state);
    const SampleFigure figure = MakeSampleFigure(sample, analysis, {"SED1.VSM", "local", ""});
    const std::string svg = FigureSvg(figure.figure);
    EXPECT_EQ(testing::XmlOffence(svg), "");
    EXPECT_NE(svg.find(">" + Cp437ToUtf8(sample.name) + "<"), std::string::npos);
    for (const char* label : {"Field (mT)", "Moment (\xC2\xB5" "Am\xC2\xB2)"}) {
      EXPECT_NE(svg.find(label), std::string::npos) << label;
    }
    EXPECT_EQ(svg.find("Ms = ") != std::string::npos, analysis.hysteresis.msSat.shown);
    EXPECT_EQ(svg.find("Hcr = ") != std::string::npos, analysis.remanence.hcrTotal.shown);
    ASSERT_EQ(figure.panels.size(),
              std::size_t{analysis.hysteresis.present} + std::size_t{analysis.remanence.present});
    for (const FigurePanel& panel : figure.panels) {
      SCOPED_TRACE(panel.name);
      ASSERT_TRUE(panel.drawn);
      const double xSlack = kTickSlack * (panel.xMax - panel.xMin) * (1 + 1e-9);
      const double ySlack = kTickSlack * (panel.yMax - panel.yMin) * (1 + 1e-9);
      EXPECT_LE(panel.x.ticks.front(), panel.xMin + xSlack);
      EXPECT_GE(panel.x.ticks.back(), panel.xMax - xSlack);
      EXPECT_LE(panel.y.ticks.front(), panel.yMin + ySlack);
      EXPECT_GE(panel.y.ticks.back(), panel.yMax - ySlack);
      // Every labelled tick is in the document.
      for (const double t : panel.x.ticks) {
        HYSTREM_GCC_FALSE_WARNING_BEGIN("-Wrestrict")
        EXPECT_NE(svg.find(">" + AxisTickText(t, panel.x.decimals) + "<"), std::string::npos) << t;
        HYSTREM_GCC_FALSE_WARNING_END()
      }
    }
    // The paper style: at one column's width every text prints at 7 to 8 pt and every line
    // at 0.5 pt or more.
    for (const FigureItem& item : figure.figure.items) {
      if (item.kind == FigureItem::Kind::Text) {
        EXPECT_GE(item.fontSize * kPdfPtPerUnit, 7.0) << item.text;
        EXPECT_LE(item.fontSize * kPdfPtPerUnit, 8.0) << item.text;
        // Nothing runs past the figure's edges.
        const double w = TextWidth(item.text, item.fontSize, item.bold);
        const double start = item.points[0].x - (item.anchor == TextAnchor::Middle ? w / 2
                                                 : item.anchor == TextAnchor::End  ? w
                                                                                   : 0);
        if (!item.vertical) {
          EXPECT_GE(start, 0) << item.text;
          EXPECT_LE(start + w, figure.figure.width) << item.text;
        }
      } else if (item.stroked) {
        EXPECT_GE(item.stroke.width * kPdfPtPerUnit, 0.5);
      }
    }
    // The remanence curve's field axis spans its backfield, up to zero field.
    for (const FigurePanel& panel : figure.panels) {
      if (panel.name != "remanence") continue;
      EXPECT_LT(panel.xMin, 0);
      EXPECT_EQ(panel.xMax, 0);
      EXPECT_EQ(panel.x.hi, 0);
    }
    // Without the results the figure is the panels alone, shorter.
    SampleFigureInfo bare{"SED1.VSM", "local", "", FigureResults::None};
    const SampleFigure panels = MakeSampleFigure(sample, analysis, bare);
    const std::string bareSvg = FigureSvg(panels.figure);
    EXPECT_EQ(bareSvg.find(" = "), std::string::npos);
    EXPECT_EQ(panels.panels.size(), figure.panels.size());
    EXPECT_LT(panels.figure.height, figure.figure.height);
    const std::string path = (dir / "f.png").string();
    WriteFigure(path, figure.figure, FigureFormat::Png);
    const auto [w, h] = DecodedSize(testing::ReadBytes(dir / "f.png"));
    EXPECT_EQ(w, static_cast<int>(std::lround(figure.figure.width * kPngPxPerUnit)));
    EXPECT_EQ(h, static_cast<int>(std::lround(figure.figure.height * kPngPxPerUnit)));
  }
  EXPECT_EQ(samples, 8);
}

// A PDF one column wide, its font embedded (a subset, as journals want), and each text
// where the layout put it: a right-aligned text's end at its anchor, to within the
// renderer's rounding.
TEST(FigurePdf, OneColumnWideWithItsFontEmbedded) {
  SampleStream stream(HYSTREM_EXAMPLES_DIR "/SED1.VSM");
  AnalysisState state;
  Sample sample;
  ASSERT_TRUE(stream.Next(sample));
  const SampleAnalysis analysis = AnalyseSample(sample, state);
  const Figure figure = MakeSampleFigure(sample, analysis, {"SED1.VSM", "local", ""}).figure;
  const std::string pdf = FigureBytes(figure, FigureFormat::Pdf);
  ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
  char mediaBox[64];
  std::snprintf(mediaBox, sizeof mediaBox, "/MediaBox [ 0 0 %.6f ", kColumnWidthPt);
  EXPECT_NE(pdf.find(mediaBox), std::string::npos) << mediaBox;
  EXPECT_NEAR(kColumnWidthPt / 72 * 2.54, 8.5, 1e-12);
  // Book and bold, each embedded as a subset.
  EXPECT_NE(pdf.find("+DejaVuSans\n"), std::string::npos);
  EXPECT_NE(pdf.find("+DejaVuSans-Bold\n"), std::string::npos);
  EXPECT_EQ(testing::Count(pdf, "/FontFile2"), 2);

  // Right-aligned text ends at its anchor in the PNG: ink just left of it, none right.
  Figure f;
  f.width = 100;
  f.height = 30;
  f.Text(80, 20, "8888", 12, TextAnchor::End);
  const RasterImage image = RasteriseFigure(f, 1);
  int inkLeft = 0, inkRight = 0;
  for (int y = 5; y < 25; ++y) {
    for (int x = 70; x < 80; ++x) inkLeft += PixelOf(image, x, y) != kWhite;
    for (int x = 81; x < 100; ++x) inkRight += PixelOf(image, x, y) != kWhite;
  }
  EXPECT_GT(inkLeft, 10);
  EXPECT_EQ(inkRight, 0);
}

TEST(SampleFigure, ValuesWithErrorsAreRoundedAsThePageRoundsThemAndNeverPlusMinusZero) {
  struct Case {
    const char* what;
    float value, error;
    int decimals;
    const char* want;
  };
  const Case cases[] = {
      {"the line's decimals", 35.2f, 0.4f, 1, "35.2 \xC2\xB1 0.4"},
      {"an error that rounds up stays at the line's decimals", 1.0f, 0.05f, 1, "1.0 \xC2\xB1 0.1"},
      {"an error below the last decimal gets its own", 2.0f, 0.04f, 1, "2.00 \xC2\xB1 0.04"},
      {"the page's four decimals are not enough", 0.0012f, 0.00004f, 4,
       "0.00120 \xC2\xB1 0.00004"},
      {"an error of exactly 0 is left out", 12.5f, 0.0f, 1, "12.5"},
      {"so is one not known", 12.5f, std::nanf(""), 1, "12.5"},
      {"a negative error reads as its size", -3.0f, -0.2f, 1, "-3.0 \xC2\xB1 0.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ValueWithError(c.value, c.error, c.decimals), c.want);
  }
}

TEST(SampleFigure, CurvesTheSampleLacksAreLeftOutAndNothingIsNotFinite) {
  Sample sample;
  sample.name = "ONLY-REM";
  for (const auto& [h, m] : std::vector<std::pair<float, float>>{
           {1000, 20}, {0, 19}, {-20, 10}, {-40, -2}, {-60, -12}, {-100, -18}, {-300, -20}}) {
    sample.remanence.AppendLoadedPoint(h, 1, m, 0.1f);
  }
  AnalysisState state;
  SampleAnalysis analysis = AnalyseSample(sample, state);
  SampleFigure figure = MakeSampleFigure(sample, analysis, {});
  ASSERT_EQ(figure.panels.size(), 1u);
  EXPECT_EQ(figure.panels[0].name, "remanence");
  std::string svg = FigureSvg(figure.figure);
  EXPECT_EQ(testing::XmlOffence(svg), "");
  EXPECT_EQ(svg.find("Hysteresis loop"), std::string::npos);

  // A result that is not finite leaves its line out; the document stays valid.
  analysis.remanence.mrsSat.value = std::nanf("");
  figure = MakeSampleFigure(sample, analysis, {});
  svg = FigureSvg(figure.figure);
  EXPECT_EQ(testing::XmlOffence(svg), "");
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  EXPECT_EQ(svg.find("inf"), std::string::npos);
}

}  // namespace
}  // namespace hystrem

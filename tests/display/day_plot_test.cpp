// The Day plot: its axes, the points it leaves out, the mixing curve, the SVG document and
// the PNG picture.

#include "display/day_plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/error.h"
#include "support/batch_output.h"
#include "support/byte_files.h"
#include "support/expect_error.h"
#include "support/scratch_directory.h"

namespace hystrem {
namespace {

DayPoint Point(const std::string& name, float hcrHc, float mrsMs, float hcrHcError = 0.1f,
               float mrsMsError = 0.01f) {
  DayPoint p;
  p.name = name;
  p.file = "F.VSM";
  p.hcrHc = {hcrHc, hcrHcError, 1, true};
  p.mrsMs = {mrsMs, mrsMsError, 2, true};
  return p;
}

DayPlotOptions Log(bool log) {
  DayPlotOptions options;
  options.logAxes = log;
  return options;
}

TEST(DayPlotAxes, ClassicRangesWidenedToThePlottablePoints) {
  struct Case {
    const char* what;
    std::vector<DayPoint> points;
    bool log;
    double xLo, xHi, yLo, yHi;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {"no points", {}, false, 1, 5, 0, 0.6},
      {"points inside", {Point("a", 2.5f, 0.3f), Point("b", 4.9f, 0.02f)}, false, 1, 5, 0, 0.6},
      {"Hcr/Hc beyond 5", {Point("a", 7.3f, 0.3f)}, false, 1, 8, 0, 0.6},
      {"Mrs/Ms beyond 0.6", {Point("a", 2, 0.72f)}, false, 1, 5, 0, 0.75},
      {"Hcr/Hc below 1: from the data's value", {Point("a", 0.83f, 0.3f)}, false, 0.8, 5, 0, 0.6},
      {"Hcr/Hc near 0", {Point("a", 0.04f, 0.3f)}, false, 0, 5, 0, 0.6},
      // One sample with a negative ratio once stretched the axis to -500.
      {"a negative ratio is left out", {Point("a", -500, 0.3f), Point("b", 2, -0.05f)}, false, 1,
       5, 0, 0.6},
      {"not finite is left out", {Point("a", nan, 0.3f), Point("b", 2, INFINITY)}, false, 1, 5, 0,
       0.6},
      // A huge error bar does not widen the axes.
      {"a large uncertainty", {Point("a", 3, 0.3f, 40, 2)}, false, 1, 5, 0, 0.6},
      {"log, no points", {}, true, 1, 10, 0.01, 1},
      {"log, widened by decades", {Point("a", 25, 0.003f)}, true, 1, 100, 0.001, 1},
      {"log, below one", {Point("a", 0.5f, 1.5f)}, true, 0.1, 10, 0.01, 10},
      {"log, a zero ratio", {Point("a", 2, 0), Point("b", 0, 0.5f)}, true, 1, 10, 0.01, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DayPlotLayout layout = LayOutDayPlot(c.points, Log(c.log));
    EXPECT_NEAR(layout.x.lo, c.xLo, 1e-12);
    EXPECT_NEAR(layout.x.hi, c.xHi, 1e-12);
    EXPECT_NEAR(layout.y.lo, c.yLo, 1e-12);
    EXPECT_NEAR(layout.y.hi, c.yHi, 1e-12);
    // The axis's start is labelled, and the labels are distinct.
    if (!c.log) {
      EXPECT_NEAR(layout.x.ticks.front(), c.xLo, 1e-12);
      for (std::size_t k = 1; k < layout.x.ticks.size(); ++k) {
        EXPECT_NE(AxisTickText(layout.x.ticks[k], layout.x.decimals),
                  AxisTickText(layout.x.ticks[k - 1], layout.x.decimals));
      }
    }
    for (const DayPoint& p : c.points) {
      if (!DayPointPlottable(p, c.log)) continue;
      EXPECT_GE(layout.X(p.hcrHc.value), DayPlotLayout::kLeft - 1e-9);
      EXPECT_LE(layout.X(p.hcrHc.value), DayPlotLayout::kRight + 1e-9);
      EXPECT_GE(layout.Y(p.mrsMs.value), DayPlotLayout::kTop - 1e-9);
      EXPECT_LE(layout.Y(p.mrsMs.value), DayPlotLayout::kBottom + 1e-9);
    }
  }
  // A zero ratio has its place on linear axes.
  EXPECT_TRUE(DayPointPlottable(Point("a", 2, 0), false));
  EXPECT_FALSE(DayPointPlottable(Point("a", 2, 0), true));
  // The mixing curve's MD end (Hcr/Hc 5.35) needs the axis to 6.
  DayPlotOptions mixing;
  mixing.mixing = true;
  EXPECT_EQ(LayOutDayPlot({}, mixing).x.hi, 6);
}

TEST(DayPlotMixing, EndMembersAndTheMixtureBetween) {
  const MixingPoint sd = SdMdMixing(1), md = SdMdMixing(0), half = SdMdMixing(0.5);
  EXPECT_NEAR(sd.mrsMs, 0.5, 1e-12);
  EXPECT_NEAR(sd.hcrHc, 50.0 / 40.0, 1e-12);
  EXPECT_NEAR(md.mrsMs, 0.019, 1e-12);
  EXPECT_NEAR(md.hcrHc, 23.0 / 4.3, 1e-12);
  // Mrs/Ms mixes by volume; Hc and Hcr by the susceptibility-weighted means.
  EXPECT_NEAR(half.mrsMs, (0.5 + 0.019) / 2, 1e-12);
  const double hc = (0.6 * 40 + 0.209 * 4.3) / (0.6 + 0.209);
  const double hcr = (0.48 * 50 + 0.039 * 23) / (0.48 + 0.039);
  EXPECT_NEAR(half.hcrHc, hcr / hc, 1e-12);
  // Along the curve from MD to SD, Mrs/Ms rises and Hcr/Hc falls.
  for (int i = 1; i <= 100; ++i) {
    EXPECT_GT(SdMdMixing(i / 100.0).mrsMs, SdMdMixing((i - 1) / 100.0).mrsMs);
    EXPECT_LT(SdMdMixing(i / 100.0).hcrHc, SdMdMixing((i - 1) / 100.0).hcrHc);
  }
}

TEST(DayPlotSvg, WellFormedWithOnePointPerPlottableSampleAndEscapedNames) {
  const std::vector<DayPoint> points = {
      Point("SED1-01", 2.79f, 0.179f),
      Point("<b>&\"x\"'", 3.5f, 0.12f),
      Point("CAL\x80" "ADA\x01", 2.0f, 0.44f),
      Point("far", 30, 0.01f, 200, 0.5f),  // widens the axes; its bars run off the plot
      Point("negative", -3, 0.2f),         // left out
  };
  for (const bool log : {false, true}) {
    SCOPED_TRACE(log ? "log" : "linear");
    DayPlotOptions options = Log(log);
    options.labels = true;
    options.mixing = true;
    options.source = "F.VSM";
    const std::string svg = FigureSvg(DayPlotFigure(points, options));
    EXPECT_EQ(testing::XmlOffence(svg), "");
    EXPECT_EQ(testing::Count(svg, "<g><title>"), 4);
    EXPECT_NE(svg.find("<title>&lt;b&gt;&amp;&quot;x&quot;&apos; (F.VSM): Hcr/Hc = 3.5 \xC2\xB1 0.1, "
                       "Mrs/Ms = 0.12 \xC2\xB1 0.01</title>"),
              std::string::npos);
    // CP437 80h as UTF-8; a control byte, which XML cannot hold, as U+FFFD.
    EXPECT_NE(svg.find("<title>CAL\xC3\x87" "ADA\xEF\xBF\xBD (F.VSM): "), std::string::npos);
    // The point left out has no mark, and the note under the plot names it.
    EXPECT_EQ(testing::Count(svg, "negative"), 1);
    EXPECT_NE(svg.find(log ? ">Left out (a ratio of 0 or below): negative<"
                           : ">Left out (a ratio below 0 or not finite): negative<"),
              std::string::npos);
    EXPECT_NE(svg.find("<title>Day plot: F.VSM</title>"), std::string::npos);
    for (const char* text : {">SD<", ">PSD<", ">MD<", ">Hcr/Hc<", ">Mrs/Ms<",
                             ">Whole-sample ratios", ">SED1-01<", "Dunlop 2002", ">4 samples<"}) {
      EXPECT_EQ(testing::Count(svg, text), 1) << text;
    }
    // The point sits where the layout puts it.
    const DayPlotLayout layout = LayOutDayPlot(points, options);
    char circle[96];
    std::snprintf(circle, sizeof circle, "<circle cx=\"%.2f\" cy=\"%.2f\"", layout.X(2.79f),
                  layout.Y(0.179f));
    std::string expected = circle;
    // The SVG drops trailing zeros of its numbers.
    while (expected.find("0\"") != std::string::npos) expected.replace(expected.find("0\""), 2, 1, '"');
    while (expected.find(".\"") != std::string::npos) expected.replace(expected.find(".\""), 2, 1, '"');
    EXPECT_NE(svg.find(expected), std::string::npos) << expected;
  }
  DayPlotOptions saturated;
  saturated.values = DayPlotValues::Saturated;
  const std::string empty = FigureSvg(DayPlotFigure({}, saturated));
  EXPECT_EQ(testing::XmlOffence(empty), "");
  EXPECT_NE(empty.find(">no sample has both ratios<"), std::string::npos);
  EXPECT_NE(empty.find(">Saturated-fraction ratios"), std::string::npos);
}

// Names of a crowded plot (a cluster of 30 close points, two near the frame's corners, one
// on a field's name): none overlaps another, a point or a field's name, and none runs past
// the frame; names put farther out are joined to their points.
TEST(DayPlotLabels, PlacedClearOfEachOtherThePointsAndTheFieldsInsideTheFrame) {
  std::vector<DayPoint> points;
  for (int i = 0; i < 30; ++i) {
    points.push_back(Point(std::string("S").append(std::to_string(100 + i)), 1.9f + 0.02f * static_cast<float>(i % 6),
                           0.22f + 0.01f * static_cast<float>(i / 6)));
  }
  points.push_back(Point("CORNER-HIGH", 5.0f, 0.6f));
  points.push_back(Point("CORNER-LOW", 1.0f, 0.0f));
  points.push_back(Point("ON-PSD", 2.75f, 0.275f));
  DayPlotOptions options;
  options.labels = true;
  const Figure figure = DayPlotFigure(points, options);
  const DayPlotLayout layout = LayOutDayPlot(points, options);
  struct Box {
    double x0, y0, x1, y1;
  };
  const auto overlap = [](const Box& a, const Box& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
  };
  std::vector<Box> names, fields;
  std::set<std::string> pointNames;
  for (const DayPoint& p : points) pointNames.insert(p.name);
  int leaders = 0;
  for (const FigureItem& item : figure.items) {
    if (item.kind == FigureItem::Kind::Polyline && item.stroke.colour == Rgb{140, 140, 140}) ++leaders;
    if (item.kind != FigureItem::Kind::Text) continue;
    const double w = TextWidth(item.text, item.fontSize, item.bold);
    double x0 = item.points[0].x;
    if (item.anchor == TextAnchor::Middle) x0 -= w / 2;
    const Box box{x0, item.points[0].y - 0.76 * item.fontSize, x0 + w,
                  item.points[0].y + 0.24 * item.fontSize};
    if (pointNames.count(item.text) != 0) names.push_back(box);
    if (item.text == "SD" || item.text == "PSD" || item.text == "MD") fields.push_back(box);
  }
  ASSERT_EQ(names.size(), points.size());
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_GT(leaders, 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Box& a = names[i];
    EXPECT_GE(a.x0, DayPlotLayout::kLeft) << i;
    EXPECT_LE(a.x1, DayPlotLayout::kRight) << i;
    EXPECT_GE(a.y0, DayPlotLayout::kTop) << i;
    EXPECT_LE(a.y1, DayPlotLayout::kBottom) << i;
    for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(overlap(a, names[j])) << i << " " << j;
    for (const Box& field : fields) EXPECT_FALSE(overlap(a, field)) << i;
    for (const DayPoint& p : points) {
      const double cx = layout.X(p.hcrHc.value), cy = layout.Y(p.mrsMs.value);
      EXPECT_FALSE(overlap(a, Box{cx - 2.6, cy - 2.6, cx + 2.6, cy + 2.6})) << i << " " << p.name;
    }
  }
}

TEST(DayPlotPicture, WhiteWithTheMarkWhereTheLayoutPutsIt) {
  const std::vector<DayPoint> points = {Point("a", 2.2f, 0.35f, 0.01f, 0.002f)};
  const DayPlotOptions options;
  const RasterImage image = RasteriseFigure(DayPlotFigure(points, options), kPngPxPerUnit);
  ASSERT_EQ(image.widthPx, 1200);
  const auto pixel = [&](double xUnits, double yUnits) {
    const auto x = static_cast<std::size_t>(xUnits * kPngPxPerUnit);
    const auto y = static_cast<std::size_t>(yUnits * kPngPxPerUnit);
    const std::size_t i = (y * static_cast<std::size_t>(image.widthPx) + x) * 3;
    return Rgb{image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]};
  };
  const DayPlotLayout layout = LayOutDayPlot(points, options);
  EXPECT_EQ(pixel(5, 5), (Rgb{255, 255, 255}));  // a white background, not black
  EXPECT_EQ(pixel(layout.X(2.2), layout.Y(0.35)), (Rgb{192, 48, 0}));
  EXPECT_EQ(pixel(layout.X(2.2) + 6, layout.Y(0.35) - 6), (Rgb{255, 255, 255}));
}

TEST(DayPlotFiles, WrittenByTheirEndingReplacingAnOldFile) {
  testing::ScratchDirectory dir;
  const std::vector<DayPoint> points = {Point("a", 2.2f, 0.35f)};
  testing::WriteBytes(dir / "day.PNG", "old");
  WriteDayPlot((dir / "day.PNG").string(), points, {});
  const std::string png = testing::ReadBytes(dir / "day.PNG");
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x04\xb0\0\0\x03\xfc", 8));  // 1200 x 1020

  WriteDayPlot((dir / "day.svg").string(), points, Log(true));
  EXPECT_EQ(testing::XmlOffence(testing::ReadBytes(dir / "day.svg")), "");

  FigureFormat format;
  EXPECT_TRUE(DayPlotFormatOf("a.Svg", format));
  EXPECT_EQ(format, FigureFormat::Svg);
  EXPECT_TRUE(DayPlotFormatOf("a.PDF", format));
  EXPECT_EQ(format, FigureFormat::Pdf);
  EXPECT_FALSE(DayPlotFormatOf("a.jpg", format));
  EXPECT_FALSE(DayPlotFormatOf("svg", format));

  // A directory that does not exist: an error naming the file, nothing left behind.
  EXPECT_TRUE(testing::ThrowsError(
      [&] { WriteDayPlot((dir / "missing" / "day.svg").string(), points, {}); }, ::testing::_,
      (dir / "missing" / "day.svg").string()));  // not a temporary name
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++files;
  }
  EXPECT_EQ(files, 2);
}

}  // namespace
}  // namespace hystrem

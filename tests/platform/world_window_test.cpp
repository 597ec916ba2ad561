// The world window: world to pixel and back, and the pixel sizes of the point marks.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/world_window.h"

namespace hystrem {
namespace {

WorldWindow Window(double x1, double y1, double x2, double y2) {
  WorldWindow window;
  window.x1 = x1, window.y1 = y1, window.x2 = x2, window.y2 = y2;
  window.widthPx = 640, window.heightPx = 464;
  return window;
}

TEST(WorldWindow, PanelWindowsPutBoxAndAxesWhereThePageExpectsThem) {
  const double h = 1000, m = 2.5;
  const WorldWindow remanence = Window(-h, -m, 3 * h, m);
  EXPECT_DOUBLE_EQ(remanence.ColumnOf(-h), 0.0);
  EXPECT_DOUBLE_EQ(remanence.ColumnOf(0), 159.75);
  EXPECT_DOUBLE_EQ(remanence.ColumnOf(h), 319.5);
  EXPECT_DOUBLE_EQ(remanence.ColumnOf(3 * h), 639.0);
  EXPECT_DOUBLE_EQ(remanence.RowOf(m), 0.0);
  EXPECT_DOUBLE_EQ(remanence.RowOf(0), 231.5);
  EXPECT_DOUBLE_EQ(remanence.RowOf(-m), 463.0);
  const WorldWindow hysteresis = Window(-3 * h, -m, h, m);
  EXPECT_DOUBLE_EQ(hysteresis.ColumnOf(-h), 319.5);
  EXPECT_DOUBLE_EQ(hysteresis.ColumnOf(0), 479.25);
  EXPECT_DOUBLE_EQ(hysteresis.ColumnOf(h), 639.0);
  // Whole pixels round halves to even: the box edge at 319.5 lands on 320, the axis row
  // at 231.5 on 232, the hysteresis axis at 479.25 on 479.
  EXPECT_EQ(remanence.PixelColumnOf(h), 320.0);
  EXPECT_EQ(remanence.PixelRowOf(0), 232.0);
  EXPECT_EQ(hysteresis.PixelColumnOf(0), 479.0);
  EXPECT_EQ(Window(0, 0, 639, 463).PixelColumnOf(2.5), 2.0);
  EXPECT_EQ(Window(0, 0, 639, 463).PixelColumnOf(3.5), 4.0);
}

TEST(WorldWindow, WorldToPixelToWorldRoundTrips) {
  const WorldWindow windows[] = {Window(-812.5, -3.75e-3, 2437.5, 3.75e-3),
                                 Window(-3e4, -120, 1e4, 120), Window(0, 0, 639, 463),
                                 Window(-0.001, -1e6, 0.003, 1e6)};
  for (const WorldWindow& w : windows) {
    for (const double fraction : {0.0, 0.1, 0.25, 0.5, 0.77, 1.0}) {
      const double x = w.x1 + fraction * (w.x2 - w.x1);
      const double y = w.y1 + fraction * (w.y2 - w.y1);
      EXPECT_NEAR(w.XOf(w.ColumnOf(x)), x, 1e-12 * (w.x2 - w.x1)) << fraction;
      EXPECT_NEAR(w.YOf(w.RowOf(y)), y, 1e-12 * (w.y2 - w.y1)) << fraction;
    }
    for (const double pixel : {0.0, 1.0, 231.5, 463.0}) {
      EXPECT_NEAR(w.ColumnOf(w.XOf(pixel)), pixel, 1e-9);
      EXPECT_NEAR(w.RowOf(w.YOf(pixel)), pixel, 1e-9);
    }
    // One pixel in world units is the step between neighbouring pixels.
    EXPECT_FLOAT_EQ(w.PixelsToWorldWidth(1), static_cast<float>(w.XOf(1) - w.XOf(0)));
    EXPECT_FLOAT_EQ(w.PixelsToWorldHeight(1), static_cast<float>(w.YOf(1) - w.YOf(0)));
    EXPECT_LT(w.PixelsToWorldHeight(1), 0.0f);
    EXPECT_FLOAT_EQ(w.PixelsToWorldWidth(639), static_cast<float>(w.x2 - w.x1));
  }
}

TEST(WorldWindow, EmptyWindowGivesNoFinitePositions) {
  // All fields zero: the panel's window has no width; positions are NaN or infinite and
  // a mark has no size, which the console turns into "draw nothing".
  const WorldWindow w = Window(0, -1, 0, 1);
  EXPECT_FALSE(std::isfinite(w.ColumnOf(0)));
  EXPECT_FALSE(std::isfinite(w.ColumnOf(5)));
  EXPECT_EQ(w.PixelsToWorldWidth(1), 0.0f);
}

}  // namespace
}  // namespace hystrem

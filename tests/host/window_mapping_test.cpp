/*
 * Checks the arithmetic between the window's output pixels, the game screen's pixels and the units
 * of a mouse range. FitScreen gives the rectangle in which OutputToScreen and ScreenToOutput then
 * convert. PixelToMouse and MouseToPixel need no rectangle, only the screen's size and the limits
 * of the range.
 */
#include <gtest/gtest.h>

#include "host/common/mapping.h"

using namespace host;

TEST(WindowMappingTest, TheScreenGetsTheLargestWholeFactorCentred) {
  struct Case {
    int outW, outH, width, height;
    Rect placed;
  };
  const Case cases[] = {
      {800, 600, 800, 600, {0, 0, 800, 600}},
      {1920, 1080, 800, 600, {560, 240, 800, 600}},    // 1.8 fits: 1
      {2560, 1440, 800, 600, {480, 120, 1600, 1200}},  // never stretched: height decides
      {3840, 2160, 800, 600, {720, 180, 2400, 1800}},
      {1600, 1200, 640, 400, {160, 200, 1280, 800}},  // the text screen
      {1000, 500, 800, 600, {167, 0, 666, 500}},      // smaller than the screen: shrunk
      {400, 600, 800, 600, {0, 150, 400, 300}},
  };
  for (const Case& c : cases) {
    // For 3840 x 2160 the factors are 4.8 and 3.6; the smaller, cut to 3, gives 2400 x 1800, and
    // half of what is left over gives 720 and 180.
    Rect r = FitScreen(c.outW, c.outH, c.width, c.height);
    EXPECT_EQ(r.x, c.placed.x) << c.outW << "x" << c.outH;
    EXPECT_EQ(r.y, c.placed.y) << c.outW << "x" << c.outH;
    EXPECT_EQ(r.w, c.placed.w) << c.outW << "x" << c.outH;
    EXPECT_EQ(r.h, c.placed.h) << c.outW << "x" << c.outH;
  }
}

TEST(WindowMappingTest, OutputPositionsFindTheirPixelAndBack) {
  Rect r = FitScreen(3840, 2160, 800, 600);
  int px, py;
  // The factor is 3, so 2.9 output pixels past the left edge of pixel 123 is still inside it: the
  // position is cut down, not rounded.
  OutputToScreen(r, 800, 600, 720 + 3 * 123 + 2.9, 180 + 3 * 45, px, py);
  EXPECT_EQ(px, 123);
  EXPECT_EQ(py, 45);
  // Outside the picture: the nearest edge pixel.
  OutputToScreen(r, 800, 600, 10, 5000, px, py);
  EXPECT_EQ(px, 0);
  EXPECT_EQ(py, 599);
  double ox, oy;
  ScreenToOutput(r, 800, 600, 123, 45, ox, oy);
  OutputToScreen(r, 800, 600, ox, oy, px, py);
  EXPECT_EQ(px, 123);
  EXPECT_EQ(py, 45);
}

// The quest editor reads the cursor cell as units / 100, rounded with halves up; cells are
// 25 pixels wide from pixel 11 on both axes.
TEST(WindowMappingTest, InTheEditorsRangeThePointersCellIsTheCursorCell) {
  for (int p = 11; p < 11 + 25 * 26; ++p) {
    int ux, uy;
    // Only 19 cells fit in the height of 600 but 26 in the width, so past row 19 y stays at 20 and
    // x alone is followed.
    PixelToMouse(p, p < 11 + 25 * 19 ? p : 20, 800, 600, 0, 2500, 0, 1800, ux, uy);
    int cell = (p - 11) / 25;
    // Pixel 36 is the first of cell 1, so its units must lie from 50 to 149.
    ASSERT_EQ((ux + 50) / 100, cell) << p;
    if (p < 11 + 25 * 19) {
      ASSERT_EQ((uy + 50) / 100, cell) << p;
    }
  }
  int ux, uy;
  // Both positions lie outside the cells and are held to the ends of the range.
  PixelToMouse(0, 799, 800, 600, 0, 2500, 0, 1800, ux, uy);
  EXPECT_EQ(ux, 0);
  EXPECT_EQ(uy, 1800);
  // A position the editor sets shows at the middle of its cell.
  int px, py;
  MouseToPixel(300, 1800, 800, 600, 0, 2500, 0, 1800, px, py);
  EXPECT_EQ(px, 11 + 25 * 3 + 12);
  EXPECT_EQ(py, 11 + 25 * 18 + 12);
}

TEST(WindowMappingTest, AnyOtherRangeIsLaidOverTheWholeScreen) {
  const struct {
    int px, py, minX, maxX, minY, maxY, ux, uy;
  } cases[] = {
      {0, 0, 0, 639, 0, 199, 0, 0},         {799, 599, 0, 639, 0, 199, 639, 199},
      {400, 300, 0, 639, 0, 199, 320, 100}, {799, 599, 0, 799, 0, 599, 799, 599},
      {0, 0, -100, 100, 50, 50, -100, 50},  {799, 0, -100, 100, 50, 50, 100, 50},
  };
  for (const auto& c : cases) {
    int ux, uy;
    PixelToMouse(c.px, c.py, 800, 600, c.minX, c.maxX, c.minY, c.maxY, ux, uy);
    EXPECT_EQ(ux, c.ux) << c.px << "," << c.py;
    EXPECT_EQ(uy, c.uy) << c.px << "," << c.py;
    int px, py;
    MouseToPixel(ux, uy, 800, 600, c.minX, c.maxX, c.minY, c.maxY, px, py);
    // The trip starts from units because several of the 800 pixels can share one of 640 units, so
    // the first pixel need not come back. The range from 50 to 50 has no width, and any y in it
    // must give 50.
    PixelToMouse(px, py, 800, 600, c.minX, c.maxX, c.minY, c.maxY, ux, uy);
    EXPECT_EQ(ux, c.ux) << "round trip " << c.px;
  }
}

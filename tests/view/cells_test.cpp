/*
 * Draws single cells, tiles, shadows, edge lines and saved rectangles into the 800 x 600 screen
 * and compares the pixels with values worked out in the test. Most tests load solid or patterned
 * pictures, set the floor, special and entity tables, call one drawing function and read the
 * result back with At, where TestPixel gives the expected 16-bit value. The screen, drawing
 * palette, transparent key and random seed are shared state, so a test sets or reads them before
 * the draw that depends on them. Two longer tests draw the same thing by two routes and require
 * equal pixels.
 */
#include <cstring>
#include <set>
#include <utility>

#include "view/cells.h"
#include "view/sepia.h"
#include "view/view_fixture.h"

namespace {

// Takes the six green bits out of a 5-6-5 pixel. Green has one bit more than red and blue, so it
// can show brightness steps that the other two would merge.
int Green(uint16_t pixel) {
  return (pixel >> 5) & 63;
}

// White 31/63/31 under a shadow: 14/28/14.
constexpr uint16_t ShadedWhite = 14 << 11 | 28 << 5 | 14;

}  // namespace

using CellsTest = ViewTest;

// Each case works out the shade from the cell's west, north and north-west sides, adds the random
// term and compares the centre pixel.
TEST_F(CellsTest, FloorShadeFollowsTheAreaBordersAndAddsARandomTerm) {
  struct Case {
    const char* name;
    // Board coordinates as x, y pairs; the rest of the board gets the base floor chosen in the
    // loop.
    std::vector<std::pair<int, int>> otherArea;  // cells given floor 2
    uint8_t floor;                               // of the drawn cell
    int x, y;
    int16_t shaded;
    int shade;
  };
  // A differing side or diagonal costs 8 and two sides together stop at 12, not 16. The board's
  // border acts like a neighbour of floor 1: at x = 0 a floor 1 cell keeps shade 0 while a floor 2
  // cell gets -8.
  const Case cases[] = {
      {"left border, floor 1", {}, 1, 0, 5, 1, 0},
      {"left border, floor 2", {}, 2, 0, 5, 1, -8},
      {"top-left corner, floor 5", {}, 5, 0, 0, 1, -12},
      {"west neighbour differs", {{4, 5}}, 1, 5, 5, 1, -8},
      {"only north-west differs", {{4, 4}}, 1, 5, 5, 1, -8},
      {"north-west adds nothing to west", {{4, 5}, {4, 4}}, 1, 5, 5, 1, -8},
      {"west and north differ, capped", {{4, 5}, {5, 4}}, 1, 5, 5, 1, -12},
      {"east and south do not count", {{6, 5}, {5, 6}}, 1, 5, 5, 1, 0},
      {"unshaded in the editor", {{4, 5}, {5, 4}}, 1, 5, 5, 0, 0},
  };
  // All five floors get the same solid colour, so neither the floor number nor a transposed tile
  // can change the centre pixel; only the shade can.
  for (int v = 1; v <= 5; ++v) LoadFloor(v, Solid(24, 24, 40));
  for (const Case& c : cases) {
    // A drawn cell of floor 2 gets a whole board of floor 2, which leaves the border as its only
    // difference. For other floors the board is 1 and the cell itself is set below.
    std::memset(FloorLayer, c.floor == 2 ? 2 : 1, sizeof FloorLayer);
    for (auto [x, y] : c.otherArea) Floor(x, y) = 2;
    // The drawn cell's own area: its neighbours keep floor 1 unless listed.
    if (c.floor != 2) Floor(c.x, c.y) = c.floor;
    // The term has to be asked for before the draw, which rolls it. The seed is read after this
    // call, so the change checked below can only come from DrawFloorCell, and it is expected in
    // the unshaded case too.
    const int term = NextRandomTerm();
    const uint32_t seed = RandomSeed;
    DrawFloorCell(int16_t(c.x), int16_t(c.y), c.shaded);
    EXPECT_NE(RandomSeed, seed) << c.name;
    EXPECT_EQ(At(ColumnX[c.x] + 12, RowY[c.y] + 12), TestPixel(40, c.shade + term)) << c.name;
    EXPECT_EQ(TransparentKey, 255) << c.name;
  }
}

// Cell (7, 7) is away from the border, so the random term alone moves the green value. The sets
// must be equal: a missing step fails just as a fifth one does.
TEST_F(CellsTest, RedrawingAFloorVariesItsBrightnessByUpToThreeSteps) {
  LoadFloor(1, Solid(24, 24, 40));
  std::set<int> greens;
  for (int i = 0; i < 40; ++i) {
    DrawFloorCell(7, 7, 1);
    greens.insert(Green(At(ColumnX[7] + 5, RowY[7] + 5)));
  }
  EXPECT_EQ(greens, (std::set<int>{40, 41, 42, 43}));
}

// A floor tile is transposed where x + y is odd, so (2, 1) with sum 3 is turned and (1, 1) with
// sum 2 is not. Floors 3 and 4 stay upright at (1, 0) and (0, 1) as well.
TEST_F(CellsTest, FloorsAreTransposedOnTheOddSquaresExceptFloorsThreeAndFour) {
  // The left column of the tile is one step greener; transposed it becomes the top row.
  auto tile = Image(24, 24, [](int c, int) { return uint8_t(c == 0 ? 41 : 40); });
  for (int v = 1; v <= 5; ++v) LoadFloor(v, tile);
  struct Case {
    int x, y;
    uint8_t floor;
    bool transposed;
  };
  const Case cases[] = {{0, 0, 1, false}, {1, 1, 1, false}, {1, 0, 1, true}, {0, 1, 1, true},
                        {1, 0, 3, false}, {0, 1, 4, false}, {2, 1, 5, true}, {3, 4, 2, true}};
  for (const Case& c : cases) {
    Floor(c.x, c.y) = c.floor;
    DrawFloorCell(int16_t(c.x), int16_t(c.y), 0);
    const int left = ColumnX[c.x] + 1, top = RowY[c.y] + 1;
    // Both pixels come from the same draw and carry the same random term, so their order shows the
    // orientation whatever was rolled. The corner pixel is left out because it is greener either
    // way.
    const bool topRowGreener = Green(At(left + 5, top)) > Green(At(left, top + 5));
    EXPECT_EQ(topRowGreener, c.transposed) << c.x << "," << c.y << " floor " << int(c.floor);
  }
}

// The entity's clear left half lies over the floor's columns of index 255. Seeing that colour
// there proves both that the floor drew its 255 and that the entity left it alone.
TEST_F(CellsTest, FloorTilesDrawEveryIndexAndEntitiesSkipTheKey) {
  LoadFloor(1, Image(24, 24, [](int c, int) { return uint8_t(c < 12 ? 255 : 40); }));
  // Entity picture: its left half is transparent.
  LoadEntityPicture(1, Image(24, 24, [](int c, int) { return uint8_t(c < 12 ? 255 : 30); }));
  Entities[5].Picture = 1;
  Special(8, 8) = 5;
  SetTransparentKey(255);  // as between any two cell draws
  const int term = NextRandomTerm();
  DrawCell(8, 8, 0);
  const int left = ColumnX[8] + 1, top = RowY[8] + 1;
  EXPECT_EQ(At(left + 3, top + 3), TestPixel(255, term));  // the floor's 255 shows
  EXPECT_EQ(At(left + 20, top + 3), TestPixel(30));
  EXPECT_EQ(TransparentKey, 255);
}

// The shade is the border's darkening plus the entity's own brightness: at (0, 5) that is -8 + 5 =
// -3. Unshaded, the corner cell keeps only its brightness of 4.
TEST_F(CellsTest, EntityShadeDarkensAtTheBoardBorderAndAddsBrightness) {
  LoadFloor(1, Solid(24, 24, 40));
  LoadEntityPicture(3, Solid(24, 24, 30));
  Entities[7].Picture = 3;
  struct Case {
    int x, y;
    int8_t brightness;
    int16_t shaded;
    int shade;
  };
  // Floor 1 at the border darkens an entity, not the floor.
  const Case cases[] = {
      {0, 5, 5, 1, -3}, {0, 0, 0, 1, -12}, {6, 6, 0, 1, 0}, {6, 6, -20, 1, -20}, {0, 0, 4, 0, 4}};
  for (const Case& c : cases) {
    // Emptying the layer removes the entity of the previous case, so one cell at a time holds
    // entity 7.
    std::memset(SpecialLayer, 0, sizeof SpecialLayer);
    Special(c.x, c.y) = 7;
    Entities[7].Brightness = c.brightness;
    DrawCell(int16_t(c.x), int16_t(c.y), c.shaded);
    EXPECT_EQ(At(ColumnX[c.x] + 12, RowY[c.y] + 12), TestPixel(30, c.shade))
        << c.x << "," << c.y << " brightness " << int(c.brightness);
  }
}

TEST_F(CellsTest, DrawTileOrientations) {
  // 3 wide, 2 high: 10 11 12 over 13 14 15.
  auto image = Image(3, 2, [](int c, int r) { return uint8_t(10 + 3 * r + c); });
  struct Case {
    int8_t orientation;
    std::vector<std::vector<int>> expected;  // rows of the 4 x 4 area at (100, 100); -1 empty
  };
  const std::vector<std::vector<int>> normal = {
      {10, 11, 12, -1}, {13, 14, 15, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}};
  const std::vector<std::vector<int>> mirrored = {
      {12, 11, 10, -1}, {15, 14, 13, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}};
  // Column c of the image becomes row c, so the 3 x 2 picture covers two columns and three rows.
  // The last two cases show that orientations other than 0 and 1, negative ones included, end up
  // here.
  const std::vector<std::vector<int>> transposed = {
      {10, 13, -1, -1}, {11, 14, -1, -1}, {12, 15, -1, -1}, {-1, -1, -1, -1}};
  const Case cases[] = {
      {0, normal}, {1, mirrored}, {2, transposed}, {-1, transposed}, {7, transposed}};
  auto palette = TestPalette();
  for (const Case& c : cases) {
    ClearScreen();
    UsePalette(palette.data());
    SetTransparentKey(255);
    DrawTile(100, 100, image.data(), 0, c.orientation);
    for (int v = 0; v < 4; ++v) {
      for (int u = 0; u < 4; ++u) {
        const int want = c.expected[v][u];
        EXPECT_EQ(At(100 + u, 100 + v), want < 0 ? 0 : TestPixel(want))
            << "orientation " << int(c.orientation) << " at " << u << "," << v;
      }
    }
  }
}

// OffsetA moves the picture along x and OffsetB along y, counted from the cell's inside at X + 1,
// Y + 1; orientation 2 swaps them. With 3 and -1, orientation 1 starts at (1 + 3, 1 - 1) = (4, 0)
// and orientation 2 at (0, 4).
TEST_F(CellsTest, EntityOffsetsSwapWithTheOrientation) {
  LoadFloor(1, Solid(24, 24, 40));
  // 2 wide, 3 high, its top-left pixel marked.
  LoadEntityPicture(1, Image(2, 3, [](int c, int r) { return uint8_t(c + r == 0 ? 50 : 51); }));
  Entities[5].Picture = 1;
  Entities[5].OffsetA = 3;
  Entities[5].OffsetB = -1;
  Special(10, 10) = 5;
  const int X = ColumnX[10], Y = RowY[10];
  struct Case {
    int8_t orientation;
    int left, top, right, bottom;  // the drawn picture relative to (X, Y)
    int markX, markY;
  };
  // A negative orientation is transposed, but places the picture as 0 and 1 do.
  const Case cases[] = {
      {1, 4, 0, 5, 2, 5, 0}, {2, 0, 4, 2, 5, 0, 4}, {0, 4, 0, 5, 2, 4, 0}, {-1, 4, 0, 6, 1, 4, 0}};
  for (const Case& c : cases) {
    ClearScreen();
    Entities[5].Orientation = c.orientation;
    DrawCell(10, 10, 1);
    // The extremes start beyond the scanned range on the wrong sides, so if no picture pixel is
    // found they stay at 99 and -99 and the comparison fails.
    int left = 99, top = 99, right = -99, bottom = -99;
    for (int y = Y - 5; y < Y + 30; ++y) {
      for (int x = X - 5; x < X + 30; ++x) {
        const uint16_t p = At(x, y);
        if (p != TestPixel(50) && p != TestPixel(51)) continue;
        left = std::min(left, x - X), right = std::max(right, x - X);
        top = std::min(top, y - Y), bottom = std::max(bottom, y - Y);
      }
    }
    EXPECT_EQ(std::vector<int>({left, top, right, bottom}),
              std::vector<int>({c.left, c.top, c.right, c.bottom}))
        << "orientation " << int(c.orientation);
    EXPECT_EQ(At(X + c.markX, Y + c.markY), TestPixel(50)) << "orientation " << int(c.orientation);
  }
}

TEST_F(CellsTest, ShadowOfASquareIsABandBelowAndRight) {
  const uint16_t white = 0xFFFF;
  const uint16_t shaded = ShadedWhite;
  ClearScreen(white);
  auto palette = TestPalette();
  UsePalette(palette.data());
  SetTransparentKey(255);
  // In cell (4, 4): the band lies on the right and bottom edge lines and the first column and
  // row of the neighbouring cells.
  const int px = ColumnX[4] + 1, py = RowY[4] + 1;
  // The tile fills the cell's inside, 24 pixels from px. A shadow of 2 therefore sticks out at px
  // + 24, which is the edge line ColumnX[5], and at px + 25, the next cell's first column.
  auto square = Solid(24, 24, 30);
  DrawTile(int16_t(px), int16_t(py), square.data(), 2, 0);
  for (int y = py - 3; y < py + 30; ++y) {
    for (int x = px - 3; x < px + 30; ++x) {
      const bool inSquare = x >= px && x < px + 24 && y >= py && y < py + 24;
      const bool inShadow = x >= px + 2 && x < px + 26 && y >= py + 2 && y < py + 26;
      const uint16_t want = inSquare ? TestPixel(30) : inShadow ? shaded : white;
      ASSERT_EQ(At(x, y), want) << x - px << "," << y - py;
    }
  }
  EXPECT_EQ(At(ColumnX[5], RowY[4] + 10), shaded);
  EXPECT_EQ(At(ColumnX[5] + 1, RowY[4] + 10), shaded);
  EXPECT_EQ(At(ColumnX[4] + 10, RowY[5] + 1), shaded);
}

TEST_F(CellsTest, ShadowFallsIntoAHoleOnlyBelowAndRightOfThePicture) {
  const uint16_t white = 0xFFFF;
  const uint16_t shaded = ShadedWhite;
  ClearScreen(white);
  auto palette = TestPalette();
  UsePalette(palette.data());
  SetTransparentKey(255);
  auto holed = Image(24, 24, [](int c, int r) {
    return uint8_t(c >= 9 && c <= 14 && r >= 9 && r <= 14 ? 255 : 30);
  });
  DrawTile(200, 200, holed.data(), 2, 0);
  int darkened = 0;
  for (int v = 9; v <= 14; ++v) {
    for (int u = 9; u <= 14; ++u) {
      // Two pixels up and left of the hole's first two columns and rows is the picture.
      const bool expectShadow = u < 11 || v < 11;
      EXPECT_EQ(At(200 + u, 200 + v), expectShadow ? shaded : white) << u << "," << v;
      darkened += At(200 + u, 200 + v) == shaded;
    }
  }
  // The hole has 6 x 6 = 36 pixels. The 4 x 4 block with u and v from 11 to 14 looks back two
  // pixels into the hole itself and stays white, which leaves 36 - 16 = 20.
  EXPECT_EQ(darkened, 20);
}

// The shape is first drawn without a shadow to learn which pixels it covers, then drawn again with
// one. The shadow is that pixel set moved by the shadow value on both axes, less the set itself; a
// value of -2 throws it up and left.
TEST_F(CellsTest, ShadowNeverDarkensThePictureInAnyOrientation) {
  // An uneven shape with a hole and a notch.
  auto shape = Image(7, 5, [](int c, int r) {
    const bool hole = (c == 3 && r == 2) || (c >= 5 && r <= 1);
    return uint8_t(hole ? 255 : 20 + c);
  });
  auto palette = TestPalette();
  const uint16_t white = 0xFFFF;
  for (int8_t orientation : {0, 1, 2}) {
    for (int8_t shadow : {1, 3, -2}) {
      std::set<std::pair<int, int>> picture;
      ClearScreen(white);
      UsePalette(palette.data());
      SetTransparentKey(255);
      DrawTile(300, 300, shape.data(), 0, orientation);
      for (int y = 290; y < 320; ++y) {
        for (int x = 290; x < 320; ++x) {
          if (At(x, y) != white) picture.insert({x, y});
        }
      }
      const auto drawn = Screen();
      ClearScreen(white);
      DrawTile(300, 300, shape.data(), shadow, orientation);
      for (int y = 290; y < 320; ++y) {
        for (int x = 290; x < 320; ++x) {
          const bool inPicture = picture.count({x, y}) > 0;
          const bool inShadow = !inPicture && picture.count({x - shadow, y - shadow}) > 0;
          // The picture is tested first, so where both overlap the pixel must equal the one from
          // the draw without a shadow. Shadow pixels must be white shaded exactly once.
          const uint16_t want = inPicture  ? drawn[size_t(y) * 800 + x]
                                : inShadow ? ShadedWhite
                                           : white;
          ASSERT_EQ(At(x, y), want) << "orientation " << int(orientation) << " shadow "
                                    << int(shadow) << " at " << x << "," << y;
        }
      }
    }
  }
}

// A tile that lies wholly on the screen is drawn row by row, one that reaches over an edge of
// the screen pixel by pixel; both must leave the same pixels, shadow included, on any image, in
// any orientation and with any key.
TEST_F(CellsTest, ATileOverTheScreenEdgeIsDrawnAsOneInside) {
  // The fixed seed repeats the same 200 trials on every run, so a reported trial number can be
  // reproduced. The shift by 8 drops the low bits, which repeat quickly in a generator of this
  // kind.
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  // The pattern depends on the position relative to the tile, not on the screen. Both passes thus
  // start from equal pixels, which matters because a shadow darkens what is already there.
  auto background = [](int u, int v) { return uint16_t((u * 7919 + v * 104729) * 2654435761u); };
  auto palette = TestPalette();
  // Screen corners at which the tile is cut by an edge: right, bottom, left, top.
  const int edge[4][2] = {{790, 300}, {400, 592}, {-6, 300}, {400, -5}};
  const int ix = 300, iy = 200;
  for (int trial = 0; trial < 200; ++trial) {
    // Most as small as the game's pictures, some larger than 64 pixels a side.
    const int large = trial % 10 == 9 ? 50 : 0;
    const int w = 1 + large + int(next(30)), h = 1 + int(next(30)) + (trial % 20 == 9 ? 50 : 0);
    // The compared square must hold the largest tile and its shadow: 30 + 3 = 33 pixels fit in 34,
    // and 80 + 3 = 83 fit in 84. At (300, 200) even the largest square stays on the screen.
    const int reach = 34 + large + (trial % 20 == 9 ? 50 : 0);
    auto image = Image(w, h, [&](int, int) { return uint8_t(next(4) == 0 ? 255 : next(256)); });
    const int8_t orientation = int8_t(int(next(5)) - 1);  // -1 and 3 are transposed too
    const int8_t shadow = int8_t(int(next(7)) - 3);
    // No 8-bit index equals 256, so with that key the pixels of index 255 are drawn too.
    const uint16_t key = next(2) ? 255 : 256;
    const int ex = edge[trial % 4][0], ey = edge[trial % 4][1];
    std::vector<uint16_t> drawn[2];
    for (int pass = 0; pass < 2; ++pass) {
      const int px = pass == 0 ? ix : ex, py = pass == 0 ? iy : ey;
      for (int v = -4; v < reach; ++v) {
        for (int u = -4; u < reach; ++u) {
          if (px + u >= 0 && px + u < 800 && py + v >= 0 && py + v < 600) {
            PutPixelRaw(uint16_t(px + u), uint16_t(py + v), background(u, v));
          }
        }
      }
      UsePalette(palette.data());
      SetTransparentKey(key);
      DrawTile(int16_t(px), int16_t(py), image.data(), shadow, orientation);
      for (int v = -4; v < reach; ++v) {
        for (int u = -4; u < reach; ++u) {
          // The edge position decides in both passes which pixels count. The inside pass records 0
          // for places that would be off the screen in the other one, so the two lists match entry
          // by entry.
          const bool on = ex + u >= 0 && ex + u < 800 && ey + v >= 0 && ey + v < 600;
          drawn[pass].push_back(on ? At(px + u, py + v) : 0);
        }
      }
    }
    ASSERT_EQ(drawn[0], drawn[1]) << "trial " << trial << ": " << w << " x " << h
                                  << ", orientation " << int(orientation) << ", shadow "
                                  << int(shadow) << ", key " << key;
  }
}

// A cell drawn again is drawn from the tiles converted the first time; it must leave the
// screen, the drawing palette and the key as the picture drawn afresh does, and a picture
// whose image or palette changed in place must be drawn as it is now.
TEST_F(CellsTest, ACellDrawnAgainEqualsThePictureDrawnAfresh) {
  uint32_t seed = 777;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  LoadFloor(1, Image(24, 24, [&](int, int) { return uint8_t(next(256)); }));
  LoadEntityPicture(1, Image(19, 22, [&](int c, int) {
                      return uint8_t(c == 0 || next(5) == 0 ? 255 : next(255));
                    }));
  Entities[5].Picture = 1;
  Entities[5].Shadow = 2;
  Entities[5].OffsetA = 3;
  Entities[5].OffsetB = 1;
  Entities[5].Brightness = -5;
  auto background = [](int x, int y) { return uint16_t((x * 7919 + y * 104729) * 2654435761u); };
  auto paint = [&] {
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 800; ++x) PutPixelRaw(uint16_t(x), uint16_t(y), background(x, y));
    }
  };
  // These are the slots that floor 1 and entity picture 1 were loaded into. The references let the
  // test change the stored bytes directly, without another load.
  const PictureSlot& floor = Pictures[3];
  const PictureSlot& figure = Pictures[27];
  for (int round = 0; round < 8; ++round) {
    // Rounds 4 and 6 change a pixel of the figure, round 5 a colour of the floor's palette.
    if (round == 4 || round == 6) const_cast<uint8_t*>(figure.image)[4 + 30] ^= 0x55;
    if (round == 5) const_cast<uint8_t*>(floor.palette)[3 * floor.image[4]] ^= 0x11;
    // Both orientations of the floor, the figure in three.
    const int16_t x = int16_t(5 + round % 2);
    Entities[5].Orientation = int8_t(round % 3);
    std::memset(SpecialLayer, 0, sizeof SpecialLayer);
    Special(x, 5) = 5;
    // Kept so that the steps by hand roll the same floor brightness as DrawCell did; otherwise the
    // two screens would differ by the random term.
    const uint32_t rolls = RandomSeed;

    paint();
    DrawCell(x, 5, 1);
    const std::vector<uint16_t> drawn = Screen();
    const std::vector<uint8_t> palette(DrawingPalette, DrawingPalette + PaletteBytes);
    const uint16_t key = TransparentKey;

    // The same steps by hand, through DrawTile, which keeps nothing.
    RandomSeed = rolls;
    // The background has to be painted anew, or the second shadow would darken pixels that the
    // first one had already darkened.
    paint();
    // UsePalette comes before BrightenPalette, which changes the drawing palette itself. The floor
    // is finished before the figure's palette is chosen, so the figure's brightened palette is
    // what must remain at the end.
    UsePalette(floor.palette);
    BrightenPalette(DrawingPalette, int16_t(Random(3)));
    SetTransparentKey(256);
    DrawTile(int16_t(ColumnX[x] + 1), int16_t(RowY[5] + 1), floor.image, 0,
             int8_t((x + 5) % 2 == 0 ? 0 : 2));
    UsePalette(figure.palette);
    BrightenPalette(DrawingPalette, Entities[5].Brightness);
    SetTransparentKey(255);
    const bool turned = Entities[5].Orientation >= 2;
    DrawTile(int16_t(ColumnX[x] + 1 + (turned ? 1 : 3)), int16_t(RowY[5] + 1 + (turned ? 3 : 1)),
             figure.image, 2, Entities[5].Orientation);
    EXPECT_EQ(Screen(), drawn) << "round " << round;
    // Equal pixels are not enough: later drawing uses this palette and key, so a draw from
    // converted tiles must leave them as a full draw would.
    EXPECT_EQ(std::vector<uint8_t>(DrawingPalette, DrawingPalette + PaletteBytes), palette)
        << "round " << round;
    EXPECT_EQ(TransparentKey, key);
  }
}

// Each channel is shaded by itself and stops at 0, so a small value cannot borrow from its
// neighbour in the packed pixel. The last case turns 10/20/5 into 3/7/1.
TEST_F(CellsTest, ShadePixelTakesAlmostHalfTheBrightness) {
  struct Case {
    uint16_t before, after;
  };
  const Case cases[] = {
      {0x0000, 0x0000},                             // black stays black
      {0x07E0, uint16_t(28 << 5)},                  // green 0/63/0 becomes 0/28/0
      {0xFFFF, uint16_t(14 << 11 | 28 << 5 | 14)},  // white 31/63/31 becomes 14/28/14
      {uint16_t(2 << 11 | 5 << 5 | 2), 0x0000},     // the smallest values go to black
      {uint16_t(3 << 11 | 6 << 5 | 3), 0x0000},     // 3 - 3 and 6 - 6 are 0
      {uint16_t(10 << 11 | 20 << 5 | 5), uint16_t(3 << 11 | 7 << 5 | 1)},
  };
  for (const Case& c : cases) {
    PutPixelRaw(40, 40, c.before);
    ShadePixel(40, 40);
    EXPECT_EQ(At(40, 40), c.after) << std::hex << c.before;
  }
}

TEST_F(CellsTest, EdgeLinesMarksFramesAndFills) {
  struct Rect {
    int x1, y1, x2, y2;
  };
  struct Case {
    const char* name;
    void (*draw)(int16_t, int16_t, uint8_t);
    int16_t x, y;
    std::vector<Rect> rects;  // relative to (ColumnX[x], RowY[y])
  };
  // Offset 25 is the edge line of the next cell. The edges run from 0 to 25 and include both
  // corner points, the door marks leave the corners out, and the fill also covers the lines on the
  // right and below.
  const Case cases[] = {
      {"top edge", DrawTopEdge, 3, 4, {{0, 0, 25, 0}}},
      {"left edge", DrawLeftEdge, 3, 4, {{0, 0, 0, 25}}},
      {"top door mark", DrawTopDoorMark, 3, 4, {{1, 0, 24, 0}}},
      {"left door mark", DrawLeftDoorMark, 3, 4, {{0, 1, 0, 24}}},
      {"frame", FrameCell, 3, 4, {{2, 2, 23, 2}, {2, 23, 23, 23}, {2, 2, 2, 23}, {23, 2, 23, 23}}},
      {"mark", MarkCell, 3, 4, {{2, 2, 23, 23}}},
      {"fill", FillCell, 3, 4, {{1, 1, 25, 25}}},
      {"outer east edge", DrawLeftEdge, 26, 18, {{0, 0, 0, 25}}},
      {"outer south edge", DrawTopEdge, 25, 19, {{0, 0, 25, 0}}},
  };
  for (const Case& c : cases) {
    ClearScreen();
    // With a black palette left behind, colour 23 can only come out right if the drawing function
    // brings in its own palette.
    std::memset(DrawingPalette, 0, PaletteBytes);  // the interface palette is copied in first
    c.draw(c.x, c.y, 23);
    // The cell's origin is calculated here instead of being read from ColumnX and RowY. Cell (26,
    // 18) gives X = 661, the line that closes the board on the east.
    const int X = 25 * c.x + 11, Y = 25 * c.y + 11;
    for (int y = Y - 3; y <= Y + 28 && y < 600; ++y) {
      for (int x = X - 3; x <= X + 28 && x < 800; ++x) {
        bool inside = false;
        for (const Rect& r : c.rects) {
          inside |= x >= X + r.x1 && x <= X + r.x2 && y >= Y + r.y1 && y <= Y + r.y2;
        }
        ASSERT_EQ(At(x, y), inside ? TestPixel(23) : 0)
            << c.name << " at " << x - X << "," << y - Y;
      }
    }
  }
}

TEST_F(CellsTest, SepiaTint) {
  struct Case {
    uint8_t in[3], out[3];
  };
  // The results equal one fifth of the colour plus four fifths of the target, rounded down. For
  // (63, 0, 0), red is (63 + 4 x 21) / 5 = 29, green 4 x 19 / 5 = 15 and blue 4 x 9 / 5 = 7.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}},       {{63, 63, 63}, {63, 61, 53}},
      {{10, 20, 30}, {18, 18, 12}}, {{63, 0, 0}, {29, 15, 7}},  // a = 21: target (21, 19, 9)
      {{2, 1, 0}, {1, 0, 0}},  // a = 1: the target's green and blue are 0
  };
  // The first and the last colour are tried, so a loop that starts late or stops early is caught.
  for (int last : {0, 255}) {
    for (const Case& c : cases) {
      std::vector<uint8_t> palette(PaletteBytes, 0);
      std::memcpy(&palette[3 * last], c.in, 3);
      SepiaPalette(palette.data());
      EXPECT_EQ(std::vector<uint8_t>(palette.begin() + 3 * last, palette.begin() + 3 * last + 3),
                std::vector<uint8_t>(c.out, c.out + 3))
          << "colour " << last << ": " << int(c.in[0]) << "," << int(c.in[1]) << ","
          << int(c.in[2]);
    }
  }
}

TEST_F(CellsTest, ScaledImageMakesSquaresAndLeavesIndex255Out) {
  auto image =
      Image(20, 20, [](int c, int r) { return uint8_t(c == 5 && r == 7 ? 255 : 30 + c % 2); });
  auto palette = TestPalette();
  UsePalette(palette.data());
  SetTransparentKey(256);  // 255 stays transparent whatever the key
  ClearScreen(0x1234);
  // At a scale of 4 the 20 x 20 image covers 200 to 279 across and 100 to 179 down. Pixel (5, 7)
  // is the square from (220, 128) to (223, 131), which must keep the background.
  DrawScaledImage(200, 100, image.data(), 4);
  for (int y = 98; y < 182; ++y) {
    for (int x = 198; x < 282; ++x) {
      const bool inside = x >= 200 && x < 280 && y >= 100 && y < 180;
      // Left of or above the image these divisions round towards zero and give column or row 0, so
      // the values mean something only together with inside.
      const int c = (x - 200) / 4, r = (y - 100) / 4;
      const bool hole = inside && c == 5 && r == 7;
      const uint16_t want = inside && !hole ? TestPixel(30 + c % 2) : 0x1234;
      ASSERT_EQ(At(x, y), want) << x << "," << y;
    }
  }
}

TEST_F(CellsTest, SavedRectangleComesBackExactly) {
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) PutPixelRaw(uint16_t(x), uint16_t(y), uint16_t(x * 7 + y * 131));
  }
  const auto before = Screen();
  ScreenRectBuffer buffer;
  SaveScreenRect(10, 20, 50, 40, buffer);
  // Both corners belong to the rectangle: 50 - 10 + 1 = 41 columns and 40 - 20 + 1 = 21 rows of
  // two bytes each, after four bytes of header. The header holds the sizes less one, low byte
  // first.
  ASSERT_EQ(buffer.size(), 4u + 2u * 41u * 21u);
  EXPECT_EQ(buffer[0] | buffer[1] << 8, 40);
  EXPECT_EQ(buffer[2] | buffer[3] << 8, 20);
  EXPECT_EQ(buffer[4] | buffer[5] << 8, 10 * 7 + 20 * 131);

  // Drawing over it with another palette, then restoring, leaves the screen as it was.
  std::memset(DrawingPalette, 63, PaletteBytes);
  SetFillColour(3);
  Bar(0, 0, 100, 100);
  // The buffer holds finished 16-bit pixels, so the changed drawing palette must not affect what
  // comes back.
  RestoreScreenRect(10, 20, buffer);
  const auto after = Screen();
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      // The part of the bar outside the saved rectangle is still painted over and is skipped; the
      // rectangle and the rest of the screen must match.
      if (x <= 100 && y <= 100 && !(x >= 10 && x <= 50 && y >= 20 && y <= 40)) continue;
      ASSERT_EQ(after[size_t(y) * 800 + x], before[size_t(y) * 800 + x]) << x << "," << y;
    }
  }
  // Restored elsewhere it lands with its top-left at the given point.
  RestoreScreenRect(700, 500, buffer);
  EXPECT_EQ(At(700, 500), before[20 * 800 + 10]);
  EXPECT_EQ(At(740, 520), before[40 * 800 + 50]);
  EXPECT_EQ(At(741, 520), before[520 * 800 + 741]);

  // A buffer too short for the rectangle it names writes nothing.
  const auto untouched = Screen();
  // One pixel is missing while the header still names 41 x 21. The whole restore must be refused,
  // not just its last pixel.
  ScreenRectBuffer cut(buffer.begin(), buffer.end() - 2);
  RestoreScreenRect(0, 0, cut);
  EXPECT_EQ(Screen(), untouched);
}

TEST_F(CellsTest, PicturesPastTheScreenEdgeDrawOnlyWhatIsOnIt) {
  LoadFloor(1, Solid(24, 24, 40));
  LoadEntityPicture(1, Solid(24, 24, 30));
  Entities[5].Picture = 1;
  Entities[5].Shadow = -10;
  Entities[5].OffsetA = -30;
  Entities[5].OffsetB = -128;
  Special(0, 0) = 5;
  DrawCell(0, 0, 1);  // drawn at (-18, -116): nothing of it is on the screen
  EXPECT_EQ(At(0, 0), 0);

  Entities[6].Picture = 1;
  Entities[6].Shadow = 5;
  Entities[6].OffsetA = -20;
  Entities[6].OffsetB = 127;
  Special(0, 18) = 6;
  DrawCell(0, 18, 1);  // drawn at (-8, 590): its top-right part shows
  // The shade of -8 is the darkening of the left border, which applies although the offsets carry
  // the picture away from its cell. Its 24 columns start at x = -8, so x = 15 is the last one.
  EXPECT_EQ(At(0, 599), TestPixel(30, -8));
  EXPECT_EQ(At(15, 590), TestPixel(30, -8));
  EXPECT_EQ(At(16, 590), 0);
}

TEST_F(CellsTest, NumbersOutOfRangeDrawNoPicture) {
  for (int v = 1; v <= 24; ++v) LoadFloor(v, Solid(24, 24, 40));
  for (int p = 1; p <= HighestPicture; ++p) LoadEntityPicture(p, Solid(24, 24, 30));
  Pictures[PictureSlots].Size = 24 * 24;  // its header names more than the block holds
  struct Case {
    uint8_t floor;
    uint8_t entity;
    int8_t picture;
    bool floorDrawn;
  };
  // Entity numbers 150 and 99 and picture -3 leave the whole cell empty, floor included. Pictures
  // 43 and 42 leave out only the entity, 42 being the one whose block was made too short above.
  const Case cases[] = {{0, 0, 0, false}, {25, 0, 0, false}, {255, 0, 0, false}, {1, 150, 0, false},
                        {1, 5, 43, true}, {1, 5, -3, false}, {1, 99, 0, false},  {1, 5, 42, true}};
  for (const Case& c : cases) {
    ClearScreen();
    Floor(9, 9) = c.floor;
    Special(9, 9) = c.entity;
    Entities[5].Picture = c.picture;
    if (c.entity == 0) {
      DrawFloorCell(9, 9, 1);
    } else {
      DrawCell(9, 9, 1);
    }
    const uint16_t centre = At(ColumnX[9] + 12, RowY[9] + 12);
    EXPECT_EQ(centre != 0, c.floorDrawn) << int(c.floor) << " " << int(c.entity);
    // Cell (9, 9) is away from the border and the entity has no brightness set here, so a drawn
    // picture would show as plain colour 30.
    EXPECT_NE(centre, TestPixel(30)) << int(c.floor) << " " << int(c.entity);
  }
}

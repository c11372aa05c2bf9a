#include "view/visibility.h"

#include <set>
#include <utility>

#include "view/view_fixture.h"

class VisibilityTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    for (int v = 1; v <= 4; ++v) LoadFloor(v, Solid(24, 24, 40));
  }
  // Whether anything was drawn inside the cell.
  static bool Drawn(int x, int y) { return At(ColumnX[x] + 12, RowY[y] + 12) != 0; }
  static std::set<std::pair<int, int>> Unseen() {
    std::set<std::pair<int, int>> cells;
    for (int y = 0; y < BoardRows; ++y) {
      for (int x = 0; x < BoardColumns; ++x) {
        if (Seen(x, y) == 0) cells.insert({x, y});
      }
    }
    return cells;
  }
  // Gives floor 2 to every cell except the listed ones.
  static void OnlyArea(const std::set<std::pair<int, int>>& cells) {
    std::memset(FloorLayer, 2, sizeof FloorLayer);
    for (auto [x, y] : cells) Floor(x, y) = 1;
  }
};

TEST_F(VisibilityTest, OneAreaFromTheCornerLeavesFourteenCellsUnseen) {
  RevealFrom(0, 0);
  const std::set<std::pair<int, int>> expected = {{23, 8},  {11, 11}, {23, 13}, {15, 14}, {20, 14},
                                                  {25, 14}, {9, 15},  {14, 15}, {23, 15}, {16, 16},
                                                  {20, 16}, {24, 17}, {18, 18}, {21, 18}};
  EXPECT_EQ(Unseen(), expected);
  EXPECT_EQ(Seen(0, 0), 1);
  EXPECT_FALSE(Drawn(0, 0));  // the hero's own cell is the caller's
  for (int y = 0; y < BoardRows; ++y) {
    for (int x = 0; x < BoardColumns; ++x) {
      EXPECT_LE(Seen(x, y), 1);
      if (x || y) {
        EXPECT_EQ(Drawn(x, y), Seen(x, y) == 1) << x << "," << y;
      }
    }
  }
}

TEST_F(VisibilityTest, OneAreaFromTheMiddleRevealsEverything) {
  RevealFrom(12, 9);
  EXPECT_TRUE(Unseen().empty());
}

TEST_F(VisibilityTest, ACorridorIsSeenToItsEndsAndNothingBeyondItsWalls) {
  std::set<std::pair<int, int>> corridor;
  for (int x = 2; x <= 20; ++x) corridor.insert({x, 5});
  OnlyArea(corridor);
  Door(10, 5) = 0x11;  // doors in the corridor's wall, north and west
  Door(10, 6) = 0x10;
  RevealFrom(10, 5);
  for (int y = 0; y < BoardRows; ++y) {
    for (int x = 0; x < BoardColumns; ++x) {
      EXPECT_EQ(Seen(x, y), corridor.count({x, y})) << x << "," << y;
    }
  }
}

TEST_F(VisibilityTest, FirstCellsOfRays15And75) {
  struct Case {
    int ray;
    std::vector<std::pair<int, int>> cells;  // relative to the hero at (10, 8)
  };
  // Each area is only the ray's path: the last cell is reached only when the rounding of the
  // steps before it is right.
  const Case cases[] = {{15, {{-1, 0}, {-2, 1}, {-3, 1}, {-3, 2}}}, {75, {{1, 1}, {2, 1}, {3, 2}}}};
  for (const Case& c : cases) {
    std::memset(SeenLayer, 0, sizeof SeenLayer);
    std::set<std::pair<int, int>> area = {{10, 8}};
    for (auto [dx, dy] : c.cells) area.insert({10 + dx, 8 + dy});
    OnlyArea(area);
    RevealFrom(10, 8);
    for (auto [dx, dy] : c.cells)
      EXPECT_EQ(Seen(10 + dx, 8 + dy), 1) << c.ray << ": " << dx << "," << dy;
  }
}

TEST_F(VisibilityTest, BehindTheInnerCornerOfAnLIsSeenOnlyFromWhereARayReaches) {
  std::set<std::pair<int, int>> l;
  for (int x = 0; x <= 10; ++x) l.insert({x, 0});
  for (int y = 0; y <= 10; ++y) l.insert({10, y});
  OnlyArea(l);
  RevealFrom(0, 0);
  EXPECT_EQ(Seen(10, 10), 0);
  RevealFrom(10, 0);
  EXPECT_EQ(Seen(10, 10), 1);
}

TEST_F(VisibilityTest, NewlySeenFiguresShowInvisibleBlocksBesideThemInTheirArea) {
  LoadEntityPicture(1, Solid(24, 24, 30));
  Entities[5].Picture = 1;
  // From (0, 0) on one area, (23, 8) and (11, 11) stay unseen by the rays.
  Special(22, 8) = 5;
  Special(23, 8) = InvisibleBlock;  // beside the figure, same area
  Special(12, 11) = 5;
  Special(11, 11) = InvisibleBlock;  // beside the figure, another area
  Floor(11, 11) = 2;
  RevealFrom(0, 0);
  EXPECT_EQ(Seen(23, 8), 1);
  EXPECT_TRUE(Drawn(23, 8));
  EXPECT_EQ(At(ColumnX[23] + 12, RowY[8] + 12) == TestPixel(30), false);  // only its floor
  EXPECT_EQ(Seen(11, 11), 0);

  // A figure seen before reveals no blocks.
  Special(23, 13) = InvisibleBlock;
  Special(22, 13) = 5;
  ASSERT_EQ(Seen(22, 13), 1);
  RevealFrom(0, 0);
  EXPECT_EQ(Seen(23, 13), 0);
}

TEST_F(VisibilityTest, FloorsAreDrawnBeforeFigures) {
  // A figure reaching into the next column stays whole: that column's floor came first.
  LoadEntityPicture(1, Solid(24, 24, 30));
  Entities[5].Picture = 1;
  Entities[5].OffsetA = 12;
  Special(3, 0) = 5;
  RevealFrom(10, 9);
  EXPECT_EQ(At(ColumnX[4] + 8, RowY[0] + 12), TestPixel(30, -8));
}

TEST_F(VisibilityTest, ASecondRevealFromTheSameCellDrawsNothing) {
  LoadEntityPicture(1, Solid(24, 24, 30));
  Entities[5].Picture = 1;
  Special(4, 4) = 5;
  RevealFrom(6, 6);
  const auto screen = Screen();
  const uint32_t seed = RandomSeed;
  RevealFrom(6, 6);
  EXPECT_EQ(RandomSeed, seed);  // every floor draw takes a random number
  EXPECT_EQ(Screen(), screen);
}

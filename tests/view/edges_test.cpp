/*
 * Checks what DrawCellEdges paints along the four sides of a cell: walls towards other areas, door
 * marks over them, and the message about secret doors. A cell's own Door byte holds its north door
 * in the high four bits and its west door in the low four; its east and south doors are read from
 * the neighbours at x + 1 and y + 1. The tests set Floor and Door, draw, and read colours back
 * through ColourAt.
 */
#include "view/edges.h"

#include <string>

#include "view/status.h"
#include "view/view_fixture.h"

namespace {

const char* const Grooves = "You notice suspicious grooves in a wall.";

int GroovesShown() {
  int n = 0;
  for (int k = 1; k <= 6; ++k) n += MessageLines[k] == Grooves;
  return n;
}

}  // namespace

class EdgesTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    for (int k = 0; k <= 7; ++k) MessageLines[k] = "";
  }
  // The colour index drawn at a point of the cell's edges, or -1 for none of the test colours.
  static int ColourAt(int x, int y) {
    const uint16_t p = At(x, y);
    for (int c : {1, 20, 36, 40, 41}) {
      if (p == TestPixel(c)) return c;
    }
    return p == 0 ? 0 : -1;
  }
};

TEST_F(EdgesTest, WallsOnlyTowardsOtherAreasAndOnlyWhenAsked) {
  Floor(4, 5) = 2;  // west
  Floor(5, 6) = 3;  // south
  const int X = ColumnX[5], Y = RowY[5];
  DrawCellEdges(5, 5, 0);
  EXPECT_EQ(ColourAt(X, Y + 10), 0);
  DrawCellEdges(5, 5, 1);
  // The west and south lines run the full 0 to 25. East and north are probed at 1 to 24, because
  // their end pixels can belong to those two lines.
  for (int i = 0; i <= 25; ++i) {
    EXPECT_EQ(ColourAt(X, Y + i), 1) << "west " << i;
    EXPECT_EQ(ColourAt(X + i, Y + 25), 1) << "south " << i;
    EXPECT_EQ(ColourAt(X + 25, Y + 1 + i % 24), 0) << "east " << i;
    EXPECT_EQ(ColourAt(X + 1 + i % 24, Y), 0) << "north " << i;
  }
  // The board's border is no wall of the cell.
  ClearScreen();
  std::memset(FloorLayer, 2, sizeof FloorLayer);
  DrawCellEdges(0, 0, 1);
  EXPECT_EQ(ColourAt(ColumnX[0], RowY[0] + 10), 0);
  EXPECT_EQ(ColourAt(ColumnX[0] + 10, RowY[0]), 0);
}

TEST_F(EdgesTest, DoorMarksOnAllFourEdgesOverTheWalls) {
  // Every neighbour is another area, so every edge has a wall under its door mark.
  Floor(5, 5) = 2;
  // Within four bits, 1 is plain, 2 red, 4 blue and 8 secret, so 0x21 puts a red door on the north
  // side and a plain one on the west.
  Door(5, 5) = 0x20 | 0x01;  // red north, plain west
  Door(6, 5) = 0x04;         // blue east
  Door(5, 6) = 0x80;         // secret south
  const int X = ColumnX[5], Y = RowY[5];
  for (int16_t walls : {1, 0}) {
    ClearScreen();
    DrawCellEdges(5, 5, walls);
    const int corner = walls ? 1 : 0;
    for (int i = 1; i <= 24; ++i) {
      EXPECT_EQ(ColourAt(X, Y + i), 41) << "west " << i;
      EXPECT_EQ(ColourAt(X + i, Y), 20) << "north " << i;
      EXPECT_EQ(ColourAt(X + 25, Y + i), 36) << "east " << i;
      EXPECT_EQ(ColourAt(X + i, Y + 25), 40) << "south " << i;
    }
    // The marks are inset: the corners keep the wall.
    for (auto [x, y] : {std::pair{X, Y}, {X + 25, Y}, {X, Y + 25}, {X + 25, Y + 25}}) {
      EXPECT_EQ(ColourAt(x, y), corner) << x - X << "," << y - Y << " walls " << walls;
    }
  }
}

TEST_F(EdgesTest, LaterColoursCoverEarlierOnesOnOneEdge) {
  const int X = ColumnX[5], Y = RowY[5];
  struct Case {
    uint8_t nibble;
    int colour;
  };
  // Plain, then red, then blue, then secret.
  const Case cases[] = {{1 | 2, 20}, {1 | 4, 36}, {2 | 4, 36}, {4 | 8, 40}, {15, 40}};
  for (const Case& c : cases) {
    ClearScreen();
    // Gives all four edges the same bits: for 2 | 4 = 6 the cell's own byte is 0x66, and blue,
    // drawn after red, is what shows.
    Door(5, 5) = uint8_t(c.nibble << 4 | c.nibble);
    Door(6, 5) = c.nibble;
    Door(5, 6) = uint8_t(c.nibble << 4);
    DrawCellEdges(5, 5, 0);
    EXPECT_EQ(ColourAt(X, Y + 12), c.colour) << int(c.nibble);
    EXPECT_EQ(ColourAt(X + 12, Y), c.colour) << int(c.nibble);
    EXPECT_EQ(ColourAt(X + 25, Y + 12), c.colour) << int(c.nibble);
    EXPECT_EQ(ColourAt(X + 12, Y + 25), c.colour) << int(c.nibble);
  }
}

TEST_F(EdgesTest, TheLastColumnAndRowReadTheOuterEdges) {
  Door(26, 18) = 0x02;  // red, east of (25, 18)
  Door(25, 19) = 0x40;  // blue, south of (25, 18)
  DrawCellEdges(25, 18, 1);
  // The east line of column 25 is at 25 * 26 + 11 = 661, the south line of row 18 at 25 * 19 + 11
  // = 486.
  EXPECT_EQ(ColourAt(661, RowY[18] + 12), 20);
  EXPECT_EQ(ColourAt(ColumnX[25] + 12, 486), 36);
}

TEST_F(EdgesTest, TheThirdHeroNoticesSecretDoorsOncePerCell) {
  struct Case {
    const char* name;
    uint8_t entity;
    uint8_t own, east, south;
    int shown;
  };
  // 0x77 sets every bit but the secret ones. In a neighbour the shared edge alone counts: 0x80 to
  // the east and 0x08 to the south are on other sides.
  const Case cases[] = {
      {"east neighbour's secret west door", GrooveSpotter, 0, 0x08, 0, 1},
      {"own secret north door", GrooveSpotter, 0x80, 0, 0, 1},
      {"secret doors on all four edges", GrooveSpotter, 0x88, 0x08, 0x80, 1},
      {"the east neighbour's north edge is not this cell's", GrooveSpotter, 0, 0x80, 0x08, 0},
      {"another hero", 2, 0x88, 0x08, 0x80, 0},
      {"no secret door", GrooveSpotter, 0x77, 0x07, 0x70, 0},
  };
  for (const Case& c : cases) {
    for (int k = 0; k <= 7; ++k) MessageLines[k] = "";
    CurrentEntity = c.entity;
    Door(5, 5) = c.own;
    Door(6, 5) = c.east;
    Door(5, 6) = c.south;
    DrawCellEdges(5, 5, 1);
    EXPECT_EQ(GroovesShown(), c.shown) << c.name;
    if (c.shown) {
      EXPECT_EQ(MessageColours[6], 2) << c.name;
    }
  }
}

TEST_F(EdgesTest, FloorCellsDrawTheirWallsOnlyInPlay) {
  LoadFloor(1, Solid(24, 24, 40));
  LoadFloor(2, Solid(24, 24, 40));
  Floor(4, 5) = 2;
  Door(5, 5) = 0x10;  // plain north door
  const int X = ColumnX[5], Y = RowY[5];
  // The last argument decides about the walls: the door mark appears with 0 as well, the wall
  // towards floor 2 with 1.
  DrawFloorCell(5, 5, 0);
  EXPECT_EQ(ColourAt(X, Y + 12), 0);
  EXPECT_EQ(ColourAt(X + 12, Y), 41);
  DrawFloorCell(5, 5, 1);
  EXPECT_EQ(ColourAt(X, Y + 12), 1);
}

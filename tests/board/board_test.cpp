/*
 * Checks the board's globals through small helpers: the rectangle of valid cells, the split of a
 * door byte, start-up values and drawing geometry. What one test writes stays for later tests.
 */
#include "board/board.h"

#include <gtest/gtest.h>

TEST(BoardTest, OnBoardIsTheBoardsRectangle) {
  EXPECT_TRUE(OnBoard(0, 0));
  EXPECT_TRUE(OnBoard(25, 18));
  EXPECT_FALSE(OnBoard(26, 0));
  EXPECT_FALSE(OnBoard(0, 19));
  EXPECT_FALSE(OnBoard(-1, 5));
  EXPECT_FALSE(OnBoard(5, -1));
}

TEST(BoardTest, DecodeDoorCellSplitsTheBitsAndCountsEachNibble) {
  struct Case {
    uint8_t byte;
    uint8_t bits[8];
    int low, high;
  } cases[] = {
      {0xFF, {1, 1, 1, 1, 1, 1, 1, 1}, 4, 4},
      {0x21, {1, 0, 0, 0, 0, 1, 0, 0}, 1, 1},
      {0x00, {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
      {0x8C, {0, 0, 1, 1, 0, 0, 0, 1}, 2, 1},
  };
  // The last cell of the door layer: the south edge of row 18 and the east edge of column 25.
  for (const Case& c : cases) {
    // Bits are stored lowest first from DoorBits[1] on: 0x8C has bits 2, 3 and 7 set, so entries
    // 3, 4 and 8 are 1, two in the low nibble and one in the high.
    DoorOf(26, 19) = c.byte;
    DecodeDoorCell(26, 19);
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(DoorBits[i + 1], c.bits[i]) << int(c.byte) << " bit " << i;
    EXPECT_EQ(DoorLowBitCount, c.low) << int(c.byte);
    EXPECT_EQ(DoorHighBitCount, c.high) << int(c.byte);
  }
}

TEST(BoardTest, StartUpValues) {
  EXPECT_EQ(MonsterAiLevel, 20);
  EXPECT_EQ(MenuSavesBackground, 0);
  Entities[7].Kind = KindMonster;
  Entities[7].Picture = 5;
  Entities[7].Shadow = 3;
  Entities[7].Walk = 6;
  InitEntityDefaults();
  for (int n = 1; n <= EntitySlots; ++n) {
    EXPECT_EQ(Entities[n].Kind, KindScenery) << n;
    EXPECT_EQ(Entities[n].Picture, 0) << n;
    EXPECT_EQ(Entities[n].Shadow, 0) << n;
  }
  EXPECT_EQ(Entities[7].Walk, 6);  // the other fields are left alone
}

TEST(BoardTest, GeometryTables) {
  BuildGeometryTables();
  EXPECT_EQ(ColumnX[0], 11);
  EXPECT_EQ(ColumnX[26], 661);
  EXPECT_EQ(RowY[19], 486);
  // The values follow 125 * sin(2 * i degrees), so 45 gives 125. Half of 125 is 62 at 15 but 63 at
  // 75, which pins the rounding too.
  const int sine[][2] = {{0, 0},  {1, 4},     {15, 62},    {45, 125},  {75, 63},
                         {90, 0}, {105, -63}, {135, -125}, {165, -63}, {180, 0}};
  for (const auto& [i, value] : sine) EXPECT_EQ(SineTable[i], value) << i;
}

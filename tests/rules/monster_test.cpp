// The monsters' path search and turn: which hero, how far, when they attack.
#include <string>
#include <vector>

#include "rules/monster.h"
#include "rules/rules_fixture.h"

namespace {

class MonsterTest : public RulesTest {
 protected:
  // The turn of monster 30 in (x, y); returns its cell afterwards.
  std::pair<int, int> Turn(int16_t x, int16_t y) {
    CurrentEntity = 30;
    MonsterTurn(x, y);
    for (int cy = 0; cy < BoardRows; ++cy) {
      for (int cx = 0; cx < BoardColumns; ++cx) {
        if (Special(cx, cy) == 30) return {cx, cy};
      }
    }
    return {-1, -1};
  }
  // A monster that does not roll; heroes with no mind die from its attack.
  static SpecialEntity& Monster(int x, int y, int8_t walk) { return Place(30, x, y, 2, walk); }
  static SpecialEntity& Victim(uint8_t hero, int x, int y) {
    return Place(hero, x, y, 1, 0, 0, 0, 5, 0);
  }
  // Row 5 alone is area 2: a corridor one cell high.
  static void Corridor() {
    std::memset(FloorLayer, 1, sizeof FloorLayer);
    Area(0, 5, 25, 5, 2);
  }
};

TEST_F(MonsterTest, DistanceFieldStopsAtTheGoal) {
  Place(1, 2, 2, 1);
  Monster(6, 2, 1);
  EXPECT_TRUE(BuildDistanceField(2, 2, 6, 2, 1));
  EXPECT_EQ(Special(6, 2), 30);
  EXPECT_EQ(Work(2, 2), 0);
  EXPECT_EQ(Work(3, 2), 1);
  EXPECT_EQ(Work(6, 2), 4);
  EXPECT_EQ(Work(2, 6), 4);    // the whole last sweep is filled in
  EXPECT_EQ(Work(2, 7), 255);  // nothing beyond it
}

TEST_F(MonsterTest, DistanceFieldAvoidsFiguresOnlyWhenAsked) {
  Corridor();
  Place(1, 0, 5, 1);
  Place(31, 3, 5, 2);
  Monster(6, 5, 1);
  EXPECT_FALSE(BuildDistanceField(0, 5, 6, 5, 1));
  EXPECT_EQ(Work(6, 5), 255);
  EXPECT_TRUE(BuildDistanceField(0, 5, 6, 5, 0));
  EXPECT_EQ(Work(6, 5), 6);
}

TEST_F(MonsterTest, LevelIsTheLongestPathAMonsterReactsTo) {
  for (int level : {0, 20, 21}) {
    SetUp();
    MonsterAiLevel = uint8_t(level);
    Place(1, 0, 0, 1);
    Monster(21, 0, 1);  // 21 steps away
    EXPECT_EQ(Turn(21, 0), (std::pair{level >= 21 ? 20 : 21, 0})) << level;
    EXPECT_EQ(Shown("E30 is making his move."), level >= 21) << level;
  }
}

TEST_F(MonsterTest, BlockedPathIsTakenByTheSecondSearchUpToTheBlocker) {
  Corridor();
  Place(1, 0, 5, 1);
  Place(31, 5, 5, 2);
  Monster(10, 5, 10);
  EXPECT_EQ(Turn(10, 5), (std::pair{6, 5}));
  EXPECT_EQ(Special(5, 5), 31);
}

TEST_F(MonsterTest, OfTwoHeroesAtTheSameDistanceTheUpperOneIsChosen) {
  Victim(1, 5, 7);
  Victim(2, 5, 3);
  Monster(5, 5, 1);
  EXPECT_EQ(Turn(5, 5), (std::pair{5, 4}));
  EXPECT_EQ(Special(5, 3), 0);  // attacked and died
  EXPECT_EQ(Special(5, 7), 1);
}

struct ReachCase {
  const char* what;
  int heroX;
  int8_t walk;
  int expectedX;
  bool attacks;
};

class ReachTest : public MonsterTest, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(ReachTest, WalksAtMostWalkStepsAndAttacksWhenNextToTheHero) {
  const ReachCase& c = GetParam();
  Victim(1, c.heroX, 5);
  Monster(10, 5, c.walk);
  EXPECT_EQ(Turn(10, 5), (std::pair{c.expectedX, 5})) << c.what;
  EXPECT_EQ(Special(c.heroX, 5) == 0, c.attacks) << c.what;
  int walks = 0;
  for (const std::string& s : Sounds()) walks += s == "walk" ? 1 : 0;
  EXPECT_EQ(walks, 10 - c.expectedX) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Reach, ReachTest,
                         ::testing::Values(ReachCase{"walk 3, distance 4", 6, 3, 7, true},
                                           ReachCase{"walk 3, distance 5", 5, 3, 7, false},
                                           ReachCase{"distance 1", 9, 3, 10, true},
                                           ReachCase{"walk 0, distance 1", 9, 0, 10, true},
                                           ReachCase{"walk 0, distance 2", 8, 0, 10, false}));

struct PreferCase {
  const char* what;
  int heroX, heroY;
  int expectedX, expectedY;
};

class PreferTest : public MonsterTest, public ::testing::WithParamInterface<PreferCase> {};

TEST_P(PreferTest, AmongEqualStepsEastThenWestThenSouthThenNorth) {
  const PreferCase& c = GetParam();
  Place(1, c.heroX, c.heroY, 1);
  Monster(6, 6, 1);
  EXPECT_EQ(Turn(6, 6), (std::pair{c.expectedX, c.expectedY})) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Prefer, PreferTest,
                         ::testing::Values(PreferCase{"east before north", 7, 5, 7, 6},
                                           PreferCase{"west before north", 5, 5, 5, 6},
                                           PreferCase{"east before south", 7, 7, 7, 6},
                                           PreferCase{"south before north", 6, 8, 6, 7}));

TEST_F(MonsterTest, NeverThroughUnseenCellsOrLockedDoors) {
  Corridor();
  Victim(1, 2, 5);
  Monster(6, 5, 5);
  Seen(4, 5) = 0;
  EXPECT_EQ(Turn(6, 5), (std::pair{6, 5}));
  EXPECT_TRUE(Messages().empty());

  // A red door in area 2's border, and the monster carries the key.
  SetUp();
  Area(4, 0, 25, 18, 2);
  Door(4, 5) = 2;
  Victim(1, 2, 5);
  Monster(6, 5, 5).RedKeys = 1;
  EXPECT_EQ(Turn(6, 5), (std::pair{6, 5}));
  EXPECT_EQ(Door(4, 5), 2);
}

TEST_F(MonsterTest, ThroughAPlainDoorItWalksAndAttacks) {
  Area(4, 0, 25, 18, 2);
  Door(4, 5) = 1;
  Victim(1, 2, 5);
  Monster(6, 5, 5);
  EXPECT_EQ(Turn(6, 5), (std::pair{3, 5}));
  EXPECT_EQ(Special(2, 5), 0);
}

}  // namespace

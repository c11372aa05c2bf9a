// The monsters' path search and turn: which hero, how far, when they attack.
#include <string>
#include <vector>

#include "rules/hero.h"
#include "rules/monster.h"
#include "rules/rules_fixture.h"
#include "support/case_names.h"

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

// The search as the rules give it, its sweeps run until the goal is reached or all 254 have
// run: the field and the answer the search must give, found the slow way through CanStep.
bool SweepsToTheEnd(int16_t sx, int16_t sy, int16_t dx, int16_t dy, int16_t needEmpty) {
  const uint8_t goal = CellOf(SpecialLayer, dx, dy);
  CellOf(SpecialLayer, dx, dy) = 0;
  std::memset(WorkLayer, 255, sizeof WorkLayer);
  CellOf(WorkLayer, sx, sy) = 0;
  const int16_t stepX[4] = {1, -1, 0, 0}, stepY[4] = {0, 0, 1, -1};
  for (int step = 1; step < 255; ++step) {
    for (int16_t x = 0; x < BoardColumns; ++x) {
      for (int16_t y = 0; y < BoardRows; ++y) {
        if (CellOf(WorkLayer, x, y) != step - 1) continue;
        for (int k = 0; k < 4; ++k) {
          const int16_t nx = int16_t(x + stepX[k]), ny = int16_t(y + stepY[k]);
          if (CanStep(x, y, nx, ny, {.seen = true, .empty = needEmpty != 0}) &&
              CellOf(WorkLayer, nx, ny) == 255) {
            CellOf(WorkLayer, nx, ny) = uint8_t(step);
          }
        }
      }
    }
    if (CellOf(WorkLayer, dx, dy) < 255) break;
  }
  const bool reached = CellOf(WorkLayer, dx, dy) < 255;
  CellOf(SpecialLayer, dx, dy) = goal;
  return reached;
}

// Random boards of a few areas, doors of every kind, unseen cells and figures: the search that
// stops once a sweep reaches nothing new leaves the same WorkLayer, byte for byte, and gives
// the same answer as the sweeps run to the end; a monster's turn that does not act leaves the
// field of the hero it chose, or of the last hero it looked at.
TEST_F(MonsterTest, TheSearchEndsWhereTheFullSweepsWouldEnd) {
  uint32_t seed = 2024;
  auto next = [&](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  int reachedCount = 0;
  for (int board = 0; board < 60; ++board) {
    // Areas: vertical and horizontal bands, so that doors between them matter.
    const int split = 3 + int(next(20)), band = 2 + int(next(15));
    for (int y = 0; y < BoardRows; ++y) {
      for (int x = 0; x < BoardColumns; ++x) {
        Floor(x, y) = uint8_t(1 + (x >= split) + 2 * (y >= band));
        Seen(x, y) = next(10) != 0;
        Special(x, y) = next(6) == 0 ? uint8_t(40 + next(50)) : 0;
      }
    }
    for (uint8_t& door : DoorLayer) door = next(3) == 0 ? uint8_t(next(256)) : 0;
    for (int e = 40; e < 90; ++e) Entities[e].Kind = int8_t(2 + next(3));
    const int16_t dx = int16_t(next(26)), dy = int16_t(next(19));
    Monster(dx, dy, 3);
    int16_t heroX[2], heroY[2];
    for (uint8_t hero = 1; hero <= 2; ++hero) {
      do {
        heroX[hero - 1] = int16_t(next(26));
        heroY[hero - 1] = int16_t(next(19));
      } while (heroX[hero - 1] == dx && heroY[hero - 1] == dy);
      Place(hero, heroX[hero - 1], heroY[hero - 1], 1);
    }
    for (int16_t needEmpty : {0, 1}) {
      const std::vector<uint8_t> special(SpecialLayer, SpecialLayer + sizeof SpecialLayer);
      const bool want = SweepsToTheEnd(heroX[0], heroY[0], dx, dy, needEmpty);
      const std::vector<uint8_t> field(WorkLayer, WorkLayer + sizeof WorkLayer);
      std::memset(WorkLayer, 7, sizeof WorkLayer);
      ASSERT_EQ(BuildDistanceField(heroX[0], heroY[0], dx, dy, needEmpty), want) << board;
      ASSERT_EQ(std::vector<uint8_t>(WorkLayer, WorkLayer + sizeof WorkLayer), field) << board;
      ASSERT_EQ(std::vector<uint8_t>(SpecialLayer, SpecialLayer + sizeof SpecialLayer), special);
      reachedCount += want;
    }

    // Level 0: the turn searches free paths, then all paths, and never acts. The hero it keeps
    // is the nearer along all paths (the first in row order among equals; a free path counts
    // first), else the last in row order.
    const int first = CellIndex(heroX[0], heroY[0]) < CellIndex(heroX[1], heroY[1]) ? 0 : 1;
    int best = 255, chosen = 1 - first;
    for (int16_t needEmpty : {1, 0}) {
      for (int h : {first, 1 - first}) {
        if (SweepsToTheEnd(heroX[h], heroY[h], dx, dy, needEmpty) &&
            CellOf(WorkLayer, dx, dy) < best) {
          best = CellOf(WorkLayer, dx, dy);
          chosen = h;
        }
      }
    }
    SweepsToTheEnd(heroX[chosen], heroY[chosen], dx, dy, 0);
    const std::vector<uint8_t> field(WorkLayer, WorkLayer + sizeof WorkLayer);
    MonsterAiLevel = 0;
    ASSERT_EQ(Turn(dx, dy), (std::pair<int, int>{dx, dy}));
    ASSERT_EQ(std::vector<uint8_t>(WorkLayer, WorkLayer + sizeof WorkLayer), field) << board;
  }
  // The boards hold both outcomes.
  EXPECT_GT(reachedCount, 10);
  EXPECT_LT(reachedCount, 110);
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

void PrintTo(const ReachCase& c, std::ostream* out) {
  *out << c.what;
}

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
                                           ReachCase{"walk 0, distance 2", 8, 0, 10, false}),
                         NamedByWhat());

struct PreferCase {
  const char* what;
  int heroX, heroY;
  int expectedX, expectedY;
};

void PrintTo(const PreferCase& c, std::ostream* out) {
  *out << c.what;
}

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
                                           PreferCase{"south before north", 6, 8, 6, 7}),
                         NamedByWhat());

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

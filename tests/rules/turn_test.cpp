// The turn loop: its start, the order of the turns and the checks after each number.
#include <string>
#include <vector>

#include "rules/combat.h"
#include "rules/rules_fixture.h"
#include "rules/turn.h"
#include "sound/effects.h"
#include "support/case_names.h"

namespace {

class TurnTest : public RulesTest {
 protected:
  // Plays the quest on the board as set up; the first key closes the briefing.
  void Play(const std::string& keys) {
    Keys("gap 200 " + keys);
    PlayQuest();
  }
  static int CountTurns(uint8_t hero) {
    return CountShown("E" + std::to_string(hero) + " make your move...");
  }
};

struct EndCase {
  const char* what;
  bool hero, monster;
  int16_t goal;
  uint8_t expected;
};

void PrintTo(const EndCase& c, std::ostream* out) {
  *out << c.what;
}

class EndCheckTest : public TurnTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndCheckTest, DefeatIsCheckedBeforeVictory) {
  const EndCase& c = GetParam();
  if (c.hero) Place(1, 2, 2, 1);
  if (c.monster) Place(30, 4, 4, 2);
  Place(40, 6, 6, 3);  // objects count for neither
  CheckDefeat();
  if (c.goal == 1) CheckVictory();
  EXPECT_EQ(QuestEndState, c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Ends, EndCheckTest,
    ::testing::Values(EndCase{"both on the board", true, true, 1, QuestRunning},
                      EndCase{"no monster, goal 1", true, false, 1, QuestWon},
                      EndCase{"no monster, other goal", true, false, 0, QuestRunning},
                      EndCase{"no hero", false, true, 1, QuestLost},
                      EndCase{"neither: defeat wins", false, false, 1, QuestLost}),
    NamedByWhat());

TEST_F(TurnTest, ChecksDoNothingOnceTheQuestHasEnded) {
  QuestEndState = QuestLeft;
  CheckDefeat();
  CheckVictory();
  EXPECT_EQ(QuestEndState, QuestLeft);
}

TEST_F(TurnTest, WithoutHeroesTheQuestIsLostAfterTheFirstNumber) {
  Place(30, 4, 4, 2, 5);
  RandomSeed = 4242;
  const uint32_t seed = RandomSeed;
  const int first = Random(3) + 1;
  RandomSeed = seed;
  Play("Space Enter");
  EXPECT_EQ(QuestEndState, QuestLost);
  EXPECT_EQ(CurrentEntity, first);
  EXPECT_EQ(Special(4, 4), 30);
  for (uint8_t seen : SeenLayer) ASSERT_EQ(seen, 0);
  EXPECT_EQ(MessageLines[6], "");
  EXPECT_EQ(MessageColours[6], 2);
}

TEST_F(TurnTest, GoalOneWithoutMonstersIsWonAfterTheFirstHerosTurn) {
  QuestGoal = 1;
  for (uint8_t j = 1; j <= 4; ++j) Place(j, 2 * j, 2, 1, 0);  // Walk 0: a turn without keys
  Play("Space Enter");
  EXPECT_EQ(QuestEndState, QuestWon);
  ASSERT_GE(CurrentEntity, 1);
  ASSERT_LE(CurrentEntity, 4);
  for (uint8_t j = 1; j <= 4; ++j) EXPECT_EQ(CountTurns(j), j == CurrentEntity ? 1 : 0);
}

TEST_F(TurnTest, TheFirstTurnGoesToEachOfTheFourHeroes) {
  std::vector<bool> seen(5, false);
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SetUp();
    QuestGoal = 1;
    for (uint8_t j = 1; j <= 4; ++j) Place(j, 2 * j, 2, 1, 0);
    RandomSeed = seed * 2654435761u;
    Play("Space Enter");
    seen[CurrentEntity] = true;
  }
  EXPECT_TRUE(seen[1] && seen[2] && seen[3] && seen[4]);
}

// Hero 1 kills the monster in his first turn; without goal 1 the quest goes on until his
// next turn, in which he sets off the defeat.
TEST_F(TurnTest, KillingEveryMonsterWinsOnlyWithGoalOne) {
  Place(1, 5, 5, 1, 1);
  Place(30, 4, 5, 2, 0, 0, 0, 0);
  Place(40, 6, 5, 3).Effect[1] = EffectLoseQuest;
  Play("Space Enter Enter Bksp Enter Enter Enter");
  EXPECT_EQ(QuestEndState, QuestLost);
  EXPECT_EQ(Special(4, 5), 0);
  EXPECT_EQ(CountTurns(1), 2);
}

TEST_F(TurnTest, AnEntityInTwoCellsActsFromTheLaterOne) {
  Place(1, 3, 3, 1, 1);
  Place(1, 8, 8, 1, 1);
  Place(40, 9, 8, 3).Effect[1] = EffectWinQuest;
  Play("Space Enter Enter gap 1 x x gap 200 Enter");
  EXPECT_EQ(QuestEndState, QuestWon);
  EXPECT_EQ(Special(3, 3), 1);
  EXPECT_TRUE(Shown("Choose your target..."));
  // The keys typed after the winning blow were thrown away: the last key closed the box.
  EXPECT_FALSE(KeyPressed());
}

TEST_F(TurnTest, MonstersInUnseenCellsGetNoTurn) {
  Area(10, 0, 25, 18, 2);  // no door: never seen
  Door(10, 5) = 0;
  Place(1, 5, 5, 1, 1);
  Place(30, 12, 5, 2, 5, 1);
  Place(40, 6, 5, 3).Effect[1] = EffectLoseQuest;
  Play("Space Enter Enter Enter");
  EXPECT_EQ(QuestEndState, QuestLost);
  EXPECT_EQ(Special(12, 5), 30);
  EXPECT_EQ(Seen(12, 5), 0);
  EXPECT_FALSE(Shown("E30 is making his move."));
}

// With the card the board's first showing starts the use sample twice, and victory stops
// everything before the win sample sounds twice.
TEST_F(TurnTest, StartAndVictorySamplesWithTheCard) {
  static uint8_t use[64], win[64];
  auto withCard = [&] {
    Samples[UseSample] = SampleSlot{sizeof use, use, 11025, 8, 1};
    Samples[WinSample] = SampleSlot{sizeof win, win, 11025, 8, 1};
    BlasterOn = 1;
  };
  withCard();
  Place(30, 4, 4, 2);
  Play("Space Enter");  // no hero: lost at once
  EXPECT_EQ(QuestEndState, QuestLost);
  EXPECT_EQ(Voices[1].start, use);
  EXPECT_EQ(Voices[2].start, use);
  EXPECT_EQ(Voices[3].remaining, 0u);

  SetUp();
  withCard();
  QuestGoal = 1;
  Place(1, 2, 2, 1, 0);
  Play("Space Enter");
  EXPECT_EQ(QuestEndState, QuestWon);
  EXPECT_EQ(Voices[1].start, win);
  EXPECT_EQ(Voices[2].start, win);
  EXPECT_EQ(Voices[3].remaining, 0u);  // the use samples were stopped
}

}  // namespace

// A hero's turn driven by keys: moving, jumping, the target choice and what ends the turn.
#include <string>
#include <vector>

#include "gfx/video.h"
#include "rules/combat.h"
#include "rules/hero.h"
#include "rules/rules_fixture.h"
#include "support/case_names.h"

namespace {

// Plays whole hero turns from scripted keys and checks what they leave behind. Turn queues the
// keys, names the hero in CurrentEntity and calls HeroTurn, so a test first sets up the board and
// then reads the shared layers, entities, messages and sounds. Enter opens the target choice and,
// pressed again, attacks the selected target; Bksp leaves an open choice, or else ends the turn.
// Many scripts therefore close with Bksp, since moves may be left over. Where several targets are
// possible, each carries a different amount of gold, and the hero's purse tells which one was hit.
class HeroTest : public RulesTest {
 protected:
  // Runs the turn of hero `hero` in (x, y) with the keys of the script.
  void Turn(uint8_t hero, int16_t x, int16_t y, const std::string& keys) {
    Keys(keys);
    CurrentEntity = hero;
    HeroTurn(x, y);
  }
};

TEST_F(HeroTest, WalksItsMovesAndOffersTheTargetChoiceAfterTheLast) {
  Place(1, 3, 3, 1, 2);
  Turn(1, 3, 3, "Right Right");
  EXPECT_EQ(Special(5, 3), 1);
  EXPECT_EQ(Special(3, 3), 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"E1 make your move...", "No targets..."}));
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"walk", "walk"}));
}

// Columns 0 to 3 are area 2 and the rest is area 1, joined by the plain door on the west edge of
// (4,3). Entering reveals the whole new area, while the start area stays unseen apart from the
// hero's own cell.
TEST_F(HeroTest, StepsIntoUnseenCellsAndRevealsThem) {
  std::memset(SeenLayer, 0, sizeof SeenLayer);
  Area(0, 0, 3, 18, 2);  // the hero's start area
  Door(4, 3) = 1;
  Place(1, 3, 3, 1, 1);
  Seen(3, 3) = 1;
  Turn(1, 3, 3, "Right");
  EXPECT_EQ(Special(4, 3), 1);
  EXPECT_EQ(Seen(4, 3), 1);
  EXPECT_EQ(Seen(20, 10), 1);  // the new area is seen from its door
  EXPECT_EQ(Seen(0, 3), 0);
}

struct JumpCase {
  const char* what;
  int8_t between;  // kind of the entity in the cell west of the hero
  int8_t walk;
  bool blocked;  // the cell beyond holds an entity
  int expectedX;
};

void PrintTo(const JumpCase& c, std::ostream* out) {
  *out << c.what;
}

class JumpTest : public HeroTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(JumpTest, JumpsOnlyOverAFellowHeroIntoAFreeCell) {
  const JumpCase& c = GetParam();
  Place(1, 5, 5, 1, c.walk);
  Place(2, 4, 5, c.between);
  if (c.blocked) Place(20, 3, 5, 3);
  // A jump from column 5 over column 4 lands in column 3 and costs two moves. If it is refused,
  // the hero must not move at all.
  Turn(1, 5, 5, "Left Bksp");
  EXPECT_EQ(Special(c.expectedX, 5), 1) << c.what;
  EXPECT_EQ(Special(4, 5), 2) << c.what;
}

// Each refused case differs from the first in a single field, so a failure points to the condition
// that broke.
INSTANTIATE_TEST_SUITE_P(Jumps, JumpTest,
                         ::testing::Values(JumpCase{"over a hero for two moves", 1, 2, false, 3},
                                           JumpCase{"one move left is not enough", 1, 1, false, 5},
                                           JumpCase{"a monster cannot be jumped", 2, 2, false, 5},
                                           JumpCase{"an object cannot be jumped", 3, 2, false, 5},
                                           JumpCase{"the landing cell is taken", 1, 2, true, 5}),
                         NamedByWhat());

// The red lock is on the west edge of the hero's own cell. A single Left yields two messages and
// two sounds, and the exact counts hold that behaviour in place.
TEST_F(HeroTest, LockedDoorComplainsTwiceOnOneKeyAndTheHeroStays) {
  Area(0, 0, 4, 18, 2);
  Door(5, 5) = 2;
  Place(1, 5, 5, 1, 3);
  Turn(1, 5, 5, "Left Bksp");
  EXPECT_EQ(Special(5, 5), 1);
  EXPECT_EQ(CountShown("The door is locked, you need the red key"), 2);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"fail", "fail"}));
}

TEST_F(HeroTest, EnterWithoutTargetsKeepsTheMoves) {
  Place(1, 5, 5, 1, 3);
  Turn(1, 5, 5, "Enter Right Bksp");
  EXPECT_TRUE(Shown("No targets..."));
  EXPECT_EQ(Special(6, 5), 1);
}

// The full message list matters: unlike a hero who has used up his moves, one who starts with none
// gets no "No targets..." line.
TEST_F(HeroTest, WalkZeroEndsTheTurnWithoutAKey) {
  Place(1, 5, 5, 1, 0);
  Turn(1, 5, 5, "");
  EXPECT_EQ(Special(5, 5), 1);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"E1 make your move..."}));
}

// Unlike 0, a walk of -1 keeps the turn open. Right must do nothing, or the hero would leave the
// monster's side before the attack.
TEST_F(HeroTest, NegativeWalkCanAttackButNotMove) {
  Place(1, 5, 5, 1, -1, 1);
  Place(30, 4, 5, 2, 0, 0, 0, 0);
  Turn(1, 5, 5, "Right Enter Enter Bksp");
  EXPECT_EQ(Special(5, 5), 1);
  EXPECT_EQ(Special(4, 5), 0);  // the monster with no life died
}

struct ChoiceCase {
  const char* what;
  int8_t kinds[4];  // west, east, south, north; 0 = empty
  int16_t expectedGold;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) {
  *out << c.what;
}

// Every neighbour dies from any attack and leaves gold that names its direction.
class ChoiceTest : public HeroTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ChoiceTest, PrefersTheFirstEnemyWestEastSouthNorth) {
  const ChoiceCase& c = GetParam();
  Place(1, 5, 5, 1, 3);
  const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, 1, -1};
  for (int k = 0; k < 4; ++k) {
    if (c.kinds[k] == 0) continue;
    // West, east, south and north carry 1, 2, 4 and 8 gold, so even a sum would show which targets
    // died.
    Place(uint8_t(10 + k), 5 + dx[k], 5 + dy[k], c.kinds[k], 0, 0, 0, 0).Gold = int16_t(1 << k);
  }
  Turn(1, 5, 5, "Enter Enter Bksp");
  EXPECT_EQ(Entities[1].Gold, c.expectedGold) << c.what;
}

// An enemy, monster or object, wins over a fellow hero; among enemies the first in order is taken,
// among heroes alone the last. With heroes west and south the result is thus 4, not 1.
INSTANTIATE_TEST_SUITE_P(
    Targets, ChoiceTest,
    ::testing::Values(ChoiceCase{"a monster east beats a hero west", {1, 2, 0, 0}, 2},
                      ChoiceCase{"a fellow hero alone is a target", {1, 0, 0, 0}, 1},
                      ChoiceCase{"the last of two heroes stays selected", {1, 0, 1, 0}, 4},
                      ChoiceCase{"an object is an enemy", {3, 2, 0, 0}, 1},
                      ChoiceCase{"a used-up object is no target", {4, 0, 0, 1}, 8},
                      ChoiceCase{"all four: west first", {2, 2, 2, 2}, 1}),
    NamedByWhat());

TEST_F(HeroTest, ArrowsMoveTheSelectionAndBackspaceCancelsOnlyTheChoice) {
  Place(1, 5, 5, 1, 3);
  Place(10, 4, 5, 2, 0, 0, 0, 0).Gold = 1;
  Place(11, 6, 5, 2, 0, 0, 0, 0).Gold = 2;
  Place(12, 7, 5, 2, 0, 0, 0, 0).Gold = 4;
  // A locked door hides the target north.
  Area(0, 0, 25, 4, 2);
  Door(5, 5) = 32;
  Place(13, 5, 4, 2, 0, 0, 0, 0).Gold = 8;
  // The choice starts on the west monster and Right selects the east one; Up finds no target
  // behind the locked door. Bksp closes the choice, the next Up fails to walk through that door,
  // and Enter, Right, Enter then kills the east monster for 2 gold.
  Turn(1, 5, 5, "Enter Right Up Bksp Up Enter Right Enter Bksp");
  EXPECT_EQ(Entities[1].Gold, 2);
  EXPECT_EQ(Special(6, 5), 0);
  EXPECT_EQ(Special(4, 5), 10);
}

TEST_F(HeroTest, OnlyTheSecondHeroNoticesTraps) {
  for (uint8_t hero : {1, 2}) {
    // Clears the board and messages of the previous hero, whose notice would otherwise count for
    // this one.
    SetUp();
    Place(hero, 5, 5, 1, 3);
    Place(40, 4, 5, 3).Effect[1] = EffectTrap;
    Turn(hero, 5, 5, "Enter Bksp Bksp");
    EXPECT_EQ(Shown("You notice a trap mechanism on the target."), hero == TrapSpotter)
        << int(hero);
  }
}

TEST_F(HeroTest, AHeroMovedByAnEffectGoesOnFromTheNewCell) {
  Place(1, 5, 5, 1, 3);
  SpecialEntity& stone = Place(40, 4, 5, 3);
  stone.Effect[1] = EffectTeleport;
  stone.Effect[2] = 12;
  stone.Effect[3] = 9;
  // The stone sends the hero to (12,9), and Right must then lead to (13,9). A turn that kept the
  // old position would step from (5,5) instead.
  Turn(1, 5, 5, "Enter Enter Right Bksp");
  EXPECT_EQ(Special(13, 9), 1);
  EXPECT_EQ(Special(5, 5), 0);
  EXPECT_EQ(Special(12, 9), 0);
}

// Page Up shows the unseen floor plan at level 21 only, without marking anything seen; Page
// Down blanks the unseen cells again.
TEST_F(HeroTest, PageUpShowsTheFloorPlanAtLevel21AndPageDownHidesIt) {
  std::vector<uint8_t> grey(PaletteBytes);  // colour i is the grey i / 4
  for (int i = 0; i < PaletteBytes; ++i) grey[i] = uint8_t(i / 3 / 4);
  std::vector<uint8_t> tile(4 + 24 * 24, 200);
  tile[0] = tile[2] = 23;
  tile[1] = tile[3] = 0;
  // The slots only borrow these local buffers, so they are reset at the end of the test, before
  // the vectors are destroyed. An ASSERT that returned early would leave dangling pointers behind.
  GuiPicture.palette = grey.data();
  Pictures[3].image = tile.data();  // floor 1
  Pictures[3].palette = grey.data();
  Pictures[3].Size = uint32_t(tile.size());
  std::memset(SeenLayer, 0, sizeof SeenLayer);
  Place(1, 5, 5, 1, 3);
  Seen(5, 5) = 1;
  auto middle = [] { return GetPixelRaw(uint16_t(ColumnX[20] + 12), uint16_t(RowY[15] + 12)); };

  MonsterAiLevel = 20;
  Turn(1, 5, 5, "PgUp Bksp");
  EXPECT_EQ(middle(), 0);
  MonsterAiLevel = 21;
  Turn(1, 5, 5, "PgUp Bksp");
  EXPECT_NE(middle(), 0);
  EXPECT_EQ(Seen(20, 15), 0);
  Turn(1, 5, 5, "PgDn Bksp");
  // Colour 15 has grey 15 / 4 = 3 on the six-bit scale; green keeps 3, while red and blue drop a
  // bit and become 1.
  const uint16_t grey3 = 1 << 11 | 3 << 5 | 1;  // colour 15 of the ramp in 5-6-5
  EXPECT_EQ(middle(), grey3);
  GuiPicture = PictureSlot{};
  Pictures[3] = PictureSlot{};
}

struct ShopKeyCase {
  int8_t off;
  int8_t expectedOff;
};

void PrintTo(const ShopKeyCase& c, std::ostream* out) {
  *out << "offence " << int(c.off);
}

class ShopKeyTest : public HeroTest, public ::testing::WithParamInterface<ShopKeyCase> {};

// The second item is a blade in the armoury and a staff in the library.
TEST_P(ShopKeyTest, SpaceOpensTheShopOfTheHerosKindOfAttack) {
  // The sign of the offence picks the shop: 0 and above buys a blade and adds 1, below 0 buys a
  // staff and subtracts 1. Either costs 110 of the 200 gold.
  Place(1, 5, 5, 1, 3, GetParam().off).Gold = 200;
  Turn(1, 5, 5, "Space Up Up Up Enter Esc Bksp");
  EXPECT_EQ(Entities[1].Off, GetParam().expectedOff);
  EXPECT_EQ(Entities[1].Gold, 90);
}

INSTANTIATE_TEST_SUITE_P(Shops, ShopKeyTest,
                         ::testing::Values(ShopKeyCase{1, 2}, ShopKeyCase{0, 1},
                                           ShopKeyCase{-1, -2}),
                         [](const ::testing::TestParamInfo<ShopKeyCase>& tested) {
                           // Test names may hold only letters, digits and underscores, so the
                           // minus sign is spelled out as a word.
                           const int off = tested.param.off;
                           return off < 0 ? "magic_offence_" + std::to_string(-off)
                                          : "offence_" + std::to_string(off);
                         });

}  // namespace

// Attacks, deaths, the hand-over of what a figure or object holds, and the effect codes.
#include <string>
#include <vector>

#include "gfx/video.h"
#include "rules/combat.h"
#include "rules/rules_fixture.h"
#include "support/case_names.h"
#include "view/cells.h"

namespace {

// Shared stage for the combat tests: the acting entity is placed in (5, 5), its target in (6, 5),
// Attack runs the rules once, and the test then reads the global board, entity records, message
// lines and sounds. The parameterised fixtures below derive from it and add only a row of a table.
class CombatTest : public RulesTest {
 protected:
  // The attacker in (5, 5) acts on its east neighbour (6, 5).
  void Attack() {
    // Passed as variables because the call can move the attacker: a teleport changes ax and ay,
    // and the copies below let a test read where the attacker ended up.
    int16_t ax = 5, ay = 5, tx = 6, ty = 5;
    ResolveAttack(ax, ay, tx, ty);
    attackerX = ax;
    attackerY = ay;
  }
  // An object east of hero 1 with the effect code and its words.
  SpecialEntity& Object(int16_t code, int16_t v = 0, int16_t r = 0, int16_t keep = 0,
                        int16_t picture = 0) {
    // Entity 40 is the object every time, so a test may call this again after a use: the record is
    // placed afresh as kind 3 in (6, 5), even when the last attack had turned it into scenery or
    // taken it off the board.
    SpecialEntity& object = Place(40, 6, 5, 3);
    object.Picture = 5;
    object.Effect[1] = code;
    object.Effect[2] = v;
    object.Effect[3] = r;
    object.Effect[4] = keep;
    object.Effect[5] = picture;
    return object;
  }
  // The two rolls the next attack of `power` against `def` will make.
  static std::pair<int, int> NextRolls(int power, int def) {
    // The rolls are drawn from the real generator and the seed is put back, so the attack that
    // follows draws the same two numbers. The order, attack before defence, must match the one in
    // the rules, and nothing may draw a number between this call and the attack.
    const uint32_t seed = RandomSeed;
    const int attack = Random(uint16_t(power));
    const int defence = Random(uint16_t(def));
    RandomSeed = seed;
    return {attack, defence};
  }
  int16_t attackerX = 0, attackerY = 0;
};

// The expected numbers are worked out from the peeked rolls, not fixed. With rolls 2 and 1 the
// damage is 1, life goes from 4 to 3 and the sound is "hit"; with rolls 1 and 1 the damage is 0
// and the sound is "fail".
TEST_F(CombatTest, PhysicalAttackRollsPowerThenDefence) {
  bool sawHit = false, sawMiss = false;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    // Each seed needs a fresh board and message list: the list is compared whole below, and the
    // life lost in one round must not carry into the next.
    SetUp();
    // The arguments of Place after the first five are offence, defence, life and mind: here the
    // attacker has offence 3, and the target has offence 0, defence 2 and life 4.
    Place(1, 5, 5, 1, 0, 3);
    Place(30, 6, 5, 2, 0, 0, 2, 4);
    RandomSeed = seed * 7919;
    const auto [attack, defence] = NextRolls(3, 2);
    const int damage = attack > defence ? attack - defence : 0;
    Attack();
    const std::string result = "         Result  |  " + std::to_string(attack) + "  |  " +
                               std::to_string(defence) + "  |  " + std::to_string(4 - damage);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Physical attack  | off | def | life ",
                                                    "         Power***|  3  |  2  |  4", result}));
    EXPECT_EQ(Entities[30].Life, 4 - damage);
    EXPECT_EQ(Sounds(), std::vector<std::string>{damage > 0 ? "hit" : "fail"});
    EXPECT_EQ(MessageColours[4], 16);
    (damage > 0 ? sawHit : sawMiss) = true;
  }
  // Without this the loop could pass while only one of the two outcomes ever occurred.
  EXPECT_TRUE(sawHit && sawMiss);
}

TEST_F(CombatTest, DamageBeyondLifeStopsAtZeroAndKills) {
  Place(1, 5, 5, 1, 0, 100);
  Place(30, 6, 5, 2, 0, 0, 0, 1);
  RandomSeed = 12345;
  // The target has life 1 and defence 0, so the roll must exceed 1 for the damage to go beyond its
  // life; with a smaller roll the stop at zero would not be tested.
  ASSERT_GT(NextRolls(100, 0).first, 1);
  Attack();
  EXPECT_EQ(MessageLines[6].str().substr(MessageLines[6].size() - 3), "  0");
  EXPECT_EQ(Entities[30].Life, 0);
  // A slain monster becomes an object in its record while its cell on the board is emptied.
  EXPECT_EQ(Entities[30].Kind, KindObject);
  EXPECT_EQ(Special(6, 5), 0);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"hit", "kill"}));
}

// The sign of the offence chooses the kind of attack: -4 is a magical attack of power 4. Defence 9
// is shown and counted as 0, and the damage goes to mind while life stays 5. A roll of 2 leaves
// mind 1; a roll of 3 empties it and the target leaves the board.
TEST_F(CombatTest, MagicalAttackIgnoresDefenceAndStrikesTheMind) {
  Place(1, 5, 5, 1, 0, -4);
  Place(30, 6, 5, 2, 0, 0, 9, 5, 3);
  RandomSeed = 99;
  const int roll = NextRolls(4, 0).first;
  const int mind = roll > 3 ? 0 : 3 - roll;
  Attack();
  EXPECT_EQ(MessageLines[4], "Magical attack  | off | def | mind ");
  EXPECT_EQ(MessageColours[4], 32);
  EXPECT_EQ(MessageLines[5], "        Power***|  4  |  0  |  3");
  EXPECT_EQ(MessageLines[6],
            "        Result  |  " + std::to_string(roll) + "  |  0  |  " + std::to_string(mind));
  EXPECT_EQ(Entities[30].Mind, mind);
  EXPECT_EQ(Entities[30].Life, 5);
  EXPECT_EQ(Special(6, 5), mind == 0 ? 0 : 30);
}

// Offence 0 writes no message lines, but the check for death still runs after it: mind 1 survives
// the first call, and mind 0 dies in the second although life is still 5.
TEST_F(CombatTest, WithoutOffenceNoRollButAnEmptyMindStillDies) {
  Place(1, 5, 5, 1, 0, 0);
  Place(30, 6, 5, 2, 0, 0, 0, 5, 1);
  Attack();
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Special(6, 5), 30);
  Entities[30].Mind = 0;
  Attack();
  EXPECT_EQ(Special(6, 5), 0);
  EXPECT_EQ(Entities[30].Kind, KindObject);
}

TEST_F(CombatTest, TheKillerTakesGoldKeysAndMessages) {
  SpecialEntity& hero = Place(1, 5, 5, 1, 0, 1);
  hero.Gold = 5;
  hero.RedKeys = 1;
  // Placed with life 0, so it dies whatever the roll. The killer's values are sums: gold 5 + 100,
  // red keys 1 + 1, blue keys 0 + 2.
  SpecialEntity& orc = Place(30, 6, 5, 2, 0, 0, 0, 0);
  orc.Gold = 100;
  orc.RedKeys = 1;
  orc.BlueKeys = 2;
  orc.Message1 = "The orc drops a map.";
  orc.Message2 = "-no second line";
  Attack();
  EXPECT_EQ(hero.Gold, 105);
  EXPECT_EQ(hero.RedKeys, 2);
  EXPECT_EQ(hero.BlueKeys, 2);
  EXPECT_EQ(orc.Gold, 100);  // the dead keep their own values
  EXPECT_EQ(MessageLines[5], "E1 gained 100 gold.");
  EXPECT_EQ(MessageLines[6], "The orc drops a map.");
  EXPECT_EQ(MessageColours[6], 16);
}

// One row of the chest table: the effect code and keep flag of an object holding 100 gold, its
// kind after one use, and the taker's gold after a second use where one is possible.
struct ChestCase {
  const char* what;
  int16_t code, keep;
  int8_t kindAfter;
  int16_t goldAfterTwo;
};

// Googletest finds this overload through the type's namespace, so it has to stay in the same
// namespace as the struct; it makes a failure show the row's words instead of its raw bytes.
void PrintTo(const ChestCase& c, std::ostream* out) {
  *out << c.what;
}

class ChestTest : public CombatTest, public ::testing::WithParamInterface<ChestCase> {};

TEST_P(ChestTest, IsUsedUpOnlyWithAnEffectAndNoKeepFlag) {
  const ChestCase& c = GetParam();
  Place(1, 5, 5, 1);
  Object(c.code, 0, 0, c.keep).Gold = 100;
  Attack();
  EXPECT_EQ(Entities[40].Kind, c.kindAfter) << c.what;
  // A chest turned to scenery is not attacked again, so its row ends at 100 gold. One still usable
  // hands over its 100 a second time, because the gold is not taken out of its record: 200.
  if (Entities[40].Kind < KindScenery) Attack();
  EXPECT_EQ(Entities[1].Gold, c.goldAfterTwo) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Chests, ChestTest,
    ::testing::Values(ChestCase{"effect 1, used up", EffectUseOnly, 0, KindScenery, 100},
                      ChestCase{"no effect, reusable", EffectNone, 0, KindObject, 200},
                      ChestCase{"effect 1, kept", EffectUseOnly, 1, KindObject, 200}),
    NamedByWhat());

// Names the value a table row is about, so that one test body can set and read members that are
// cast to different widths.
enum class Field { Walk, Off, Def, Life, Mind, Gold, RedKeys, BlueKeys };

struct ValueCase {
  const char* what;
  int16_t code, v;
  Field field;
  int before, after;
  std::vector<std::string> sounds;
};

void PrintTo(const ValueCase& c, std::ostream* out) {
  *out << c.what;
}

int FieldOf(const SpecialEntity& e, Field f) {
  switch (f) {
    case Field::Walk:
      return e.Walk;
    case Field::Off:
      return e.Off;
    case Field::Def:
      return e.Def;
    case Field::Life:
      return e.Life;
    case Field::Mind:
      return e.Mind;
    case Field::Gold:
      return e.Gold;
    case Field::RedKeys:
      return e.RedKeys;
    // Leaves the switch for the return below it, so the function returns a value on every path.
    case Field::BlueKeys:
      break;
  }
  return e.BlueKeys;
}

// The value is narrowed to the member's width, so a row's starting value must fit: at most 127 for
// everything but gold.
void SetField(SpecialEntity& e, Field f, int v) {
  switch (f) {
    case Field::Walk:
      e.Walk = int8_t(v);
      break;
    case Field::Off:
      e.Off = int8_t(v);
      break;
    case Field::Def:
      e.Def = int8_t(v);
      break;
    case Field::Life:
      e.Life = int8_t(v);
      break;
    case Field::Mind:
      e.Mind = int8_t(v);
      break;
    case Field::Gold:
      e.Gold = int16_t(v);
      break;
    case Field::RedKeys:
      e.RedKeys = int8_t(v);
      break;
    case Field::BlueKeys:
      e.BlueKeys = int8_t(v);
      break;
  }
}

class ValueEffectTest : public CombatTest, public ::testing::WithParamInterface<ValueCase> {};

// The object has no keep flag, so it must end as scenery in every row, even for codes that change
// nothing. The rows with offence also show that acting on an object rolls no attack: no "hit" or
// "fail" comes from a positive amount.
TEST_P(ValueEffectTest, ChangesTheTakersValue) {
  const ValueCase& c = GetParam();
  SpecialEntity& hero = Place(1, 5, 5, 1, 0, 0);
  SetField(hero, c.field, c.before);
  Object(c.code, c.v);
  Attack();
  EXPECT_EQ(FieldOf(hero, c.field), c.after) << c.what;
  EXPECT_EQ(Sounds(), c.sounds) << c.what;
  EXPECT_EQ(Entities[40].Kind, KindScenery) << c.what;
}

const std::vector<std::string> Used = {"use"};
const std::vector<std::string> UsedAndHurt = {"use", "hit"};

// The "hit" sound follows the sign of the amount, not the result: defence already at 0 still
// sounds hurt by -1, while walk 120 + 10 = 130 wraps to -126, is stopped at 0 and sounds only
// "use". Offence is the exception, with "use" alone for either sign; it changes only when the
// amount has the same sign as the offence, so -2 and -1 give -3, but 2 and -1 stay 2.
INSTANTIATE_TEST_SUITE_P(
    Effects, ValueEffectTest,
    ::testing::Values(
        ValueCase{"walk up", EffectAddWalk, 2, Field::Walk, 3, 5, Used},
        ValueCase{"walk down stops at 0", EffectAddWalk, -5, Field::Walk, 3, 0, UsedAndHurt},
        ValueCase{"walk wraps as a byte, then stops at 0", EffectAddWalk, 10, Field::Walk, 120, 0,
                  Used},
        ValueCase{"weapon strengthened", EffectAddOffence, 1, Field::Off, 2, 3, Used},
        ValueCase{"weapon not turned to magic", EffectAddOffence, -1, Field::Off, 2, 2, Used},
        ValueCase{"magic strengthened", EffectAddOffence, -1, Field::Off, -2, -3, Used},
        ValueCase{"magic not turned to weapon", EffectAddOffence, 1, Field::Off, -2, -2, Used},
        ValueCase{"no attack gains nothing", EffectAddOffence, 1, Field::Off, 0, 0, Used},
        ValueCase{"defence down stops at 0", EffectAddDefence, -1, Field::Def, 0, 0, UsedAndHurt},
        ValueCase{"life up", EffectAddLife, 3, Field::Life, 5, 8, Used},
        ValueCase{"mind down", EffectAddMind, -2, Field::Mind, 5, 3, UsedAndHurt},
        ValueCase{"gold up", EffectAddGold, 30, Field::Gold, 20, 50, Used},
        ValueCase{"gold down stops at 0", EffectAddGold, -50, Field::Gold, 20, 0, UsedAndHurt},
        ValueCase{"red key", EffectRedKey, 0, Field::RedKeys, 0, 1, Used},
        ValueCase{"blue key", EffectBlueKey, 0, Field::BlueKeys, 2, 3, Used},
        ValueCase{"code 1 does nothing more", EffectUseOnly, 5, Field::Life, 5, 5, Used},
        ValueCase{"codes above 21 do nothing more", HighestEffect + 1, 5, Field::Life, 5, 5, Used}),
    NamedByWhat());

// Unlike a monster slain in an attack, which becomes an object, the taker keeps his kind; only his
// life and his cell are cleared.
TEST_F(CombatTest, CodeEighteenKillsTheTakerWhoKeepsHisKind) {
  Place(1, 5, 5, 1);
  Object(EffectKillTaker);
  Attack();
  EXPECT_EQ(Entities[1].Life, 0);
  EXPECT_EQ(Entities[1].Kind, KindHero);
  EXPECT_EQ(Special(5, 5), 0);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"use", "kill"}));
}

struct TeleportCase {
  const char* what;
  int16_t c, r;
  bool occupied;
  int16_t expectedX, expectedY;
};

void PrintTo(const TeleportCase& c, std::ostream* out) {
  *out << c.what;
}

class TeleportTest : public CombatTest, public ::testing::WithParamInterface<TeleportCase> {};

TEST_P(TeleportTest, MovesTheTakerOnlyIntoAFreeCellOnTheBoard) {
  const TeleportCase& c = GetParam();
  // Cleared so that a seen target cell afterwards can only come from the teleport.
  std::memset(SeenLayer, 0, sizeof SeenLayer);
  Place(1, 5, 5, 1);
  Object(EffectTeleport, c.c, c.r);
  // Entity 50 blocks the target. The rows off the board are not marked occupied, so nothing is
  // placed outside the layer.
  if (c.occupied) Place(50, c.c, c.r, 3);
  Attack();
  EXPECT_EQ(attackerX, c.expectedX) << c.what;
  EXPECT_EQ(attackerY, c.expectedY) << c.what;
  EXPECT_EQ(Special(c.expectedX, c.expectedY), 1) << c.what;
  if (c.expectedX != 5) {
    EXPECT_EQ(Special(5, 5), 0);
    EXPECT_EQ(Seen(c.expectedX, c.expectedY), 1);
  }
}

// The first free column past the right edge is 26, as columns run from 0 to 25. A refused teleport
// leaves the taker in (5, 5).
INSTANTIATE_TEST_SUITE_P(Teleports, TeleportTest,
                         ::testing::Values(TeleportCase{"free cell", 20, 15, false, 20, 15},
                                           TeleportCase{"occupied cell", 20, 15, true, 5, 5},
                                           TeleportCase{"off the board", 26, 15, false, 5, 5},
                                           TeleportCase{"negative row", 3, -1, false, 5, 5}),
                         NamedByWhat());

TEST_F(CombatTest, BoardEffectsRevealAndSummon) {
  // 11: an unseen cell and its area become seen.
  std::memset(SeenLayer, 0, sizeof SeenLayer);
  // Gives the right-hand part of the board its own area, so revealing (20, 3) must reach (24, 17)
  // in the same area but not (0, 0) outside it.
  Area(15, 0, 25, 18, 2);
  Place(1, 5, 5, 1);
  Object(EffectRevealCell, 20, 3);
  Attack();
  EXPECT_EQ(Seen(20, 3), 1);
  EXPECT_EQ(Seen(24, 17), 1);
  EXPECT_EQ(Seen(0, 0), 0);

  // 12 and 13 put entity 9 into a free cell; 13 also reveals from it.
  std::memset(SeenLayer, 0, sizeof SeenLayer);
  Object(EffectSummon, 20, 3);
  Attack();
  EXPECT_EQ(Special(20, 3), 9);
  EXPECT_EQ(Seen(20, 3), 0);
  Object(EffectSummon, 20, 3);
  // A number other than 9 stands in the cell now, so a summons that ignored the occupant would
  // show.
  Special(20, 3) = 33;
  Attack();
  EXPECT_EQ(Special(20, 3), 33);
  Object(EffectSummonAndReveal, 21, 3);
  Attack();
  EXPECT_EQ(Special(21, 3), 9);
  // The seen layer was last cleared before the plain summons, so this cell was revealed by the
  // summons with reveal.
  EXPECT_EQ(Seen(24, 17), 1);

  // 14: everything.
  Object(EffectRevealBoard);
  Attack();
  // ASSERT stops at the first unseen cell instead of reporting one failure per cell.
  for (uint8_t seen : SeenLayer) ASSERT_EQ(seen, 1);
}

TEST_F(CombatTest, EffectCellsOffTheBoardDoNothing) {
  std::memset(SeenLayer, 0, sizeof SeenLayer);
  Place(1, 5, 5, 1);
  for (int16_t code : {EffectRevealCell, EffectSummon, EffectSummonAndReveal}) {
    Object(code, 30, 3);
    Attack();
    Object(code, 3, 19);
    Attack();
  }
  // Looks through the whole layer, not just near the target: a summons that landed in some other
  // cell would leave a 9 there. Only the hero and the object may stand on the board.
  for (uint8_t e : SpecialLayer) ASSERT_TRUE(e == 0 || e == 1 || e == 40);
  // The win does not depend on the cell: the quest ends as won even though there is nothing to
  // reveal. The loop after it also covers the earlier codes, since the seen layer has not been
  // cleared in between.
  Object(EffectWinAndRevealCell, -1, 3);
  Attack();
  EXPECT_EQ(QuestEndState, QuestWon);
  for (uint8_t seen : SeenLayer) ASSERT_EQ(seen, 0);
}

TEST_F(CombatTest, EndCodes) {
  Place(1, 5, 5, 1);
  Object(EffectLoseQuest);
  Attack();
  EXPECT_EQ(QuestEndState, QuestLost);
  // Set back by hand so that each code has to set the end state itself; otherwise the last check
  // would pass on the win before it.
  QuestEndState = QuestRunning;
  Object(EffectWinQuest);
  Attack();
  EXPECT_EQ(QuestEndState, QuestWon);
  QuestEndState = QuestRunning;
  std::memset(SeenLayer, 0, sizeof SeenLayer);
  Object(EffectWinAndRevealCell, 10, 10);
  Attack();
  EXPECT_EQ(QuestEndState, QuestWon);
  EXPECT_EQ(Seen(10, 10), 1);
}

TEST_F(CombatTest, CodeSixteenReplacesTheObject) {
  Place(1, 5, 5, 1);
  SpecialEntity& gate = Place(41, 0, 0, 3);  // stands elsewhere too
  gate.Picture = 8;
  // Place put entity 41 into this cell; emptied again, only its record is left, to be brought onto
  // the board by number.
  Special(0, 0) = 0;
  Object(EffectReplaceObject, 41, 0, 0, 12);
  Attack();
  EXPECT_EQ(Special(6, 5), 41);
  // The swap comes before the using up, so the change of kind and the new picture fall on the
  // entity now in the cell, while the object's own record stays as it was.
  EXPECT_EQ(gate.Kind, KindScenery);  // used up in place of the object
  EXPECT_EQ(gate.Picture, 12);
  EXPECT_EQ(Entities[40].Kind, KindObject);
  EXPECT_EQ(Entities[40].Picture, 5);

  // With 255 the new entity leaves the board in the same call.
  gate.Kind = KindObject;
  // The keep flag is set here, yet the entity still goes: removal from the board does not depend
  // on it. Stored in a signed byte, 255 reads as -1.
  Object(EffectReplaceObject, 41, 0, 1, RemovedAfterUse);
  Attack();
  EXPECT_EQ(Special(6, 5), 0);
  EXPECT_EQ(gate.Picture, -1);
}

TEST_F(CombatTest, CodeSixteenWithEntityZeroEmptiesTheCellNumbersPastTheTableDoNothing) {
  Place(1, 5, 5, 1);
  for (int16_t v : {100, -3}) {
    Object(EffectReplaceObject, v, 0, 1);
    Attack();
    EXPECT_EQ(Special(6, 5), 40) << v;
  }
  // Entity 0 is the empty cell; record 0 is not touched, the object keeps its record.
  const SpecialEntity none = Entities[0];
  // Picture 7 and no keep flag would both leave a mark on record 0 if it were used up like any
  // other replacement.
  Object(EffectReplaceObject, 0, 0, 0, 7);
  Attack();
  EXPECT_EQ(Special(6, 5), 0);
  EXPECT_EQ(Entities[0].Kind, none.Kind);
  EXPECT_EQ(Entities[0].Picture, none.Picture);
  EXPECT_EQ(Entities[40].Kind, KindObject);
  EXPECT_EQ(Entities[40].Picture, 5);
}

TEST_F(CombatTest, ThePictureAfterUseIsTheLowByte) {
  Place(1, 5, 5, 1);
  // Drawing shows no picture outside 1 to 42; the value is stored all the same.
  const std::pair<int16_t, int8_t> cases[] = {{42, 42},   {43, 43},  {127, 127},
                                              {200, -56}, {254, -2}, {256 + 7, 7}};
  // The picture is kept in a signed byte: 200 becomes 200 - 256 = -56, and 263 keeps only its low
  // byte, 7. 255 is not among the cases because it takes the object off the board.
  for (const auto& [after, picture] : cases) {
    Object(EffectUseOnly, 0, 0, 1, after);
    Attack();
    EXPECT_EQ(Entities[40].Picture, picture) << after;
    EXPECT_EQ(Special(6, 5), 40) << after;
  }
}

// The trap strikes the taker with its amount as offence, so -5 is a magical attack of power 5 on
// mind 3. A roll of 3 or more kills; a roll of 2 leaves mind 1. The trap is used up either way,
// and a dead hero keeps his kind.
TEST_F(CombatTest, TrapStrikesTheMindAndTheOuterCallDecidesTheDeath) {
  bool sawDeath = false, sawSurvival = false;
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    SetUp();
    Place(1, 5, 5, 1, 0, 2, 0, 5, 3);
    Object(EffectTrap, -5);
    RandomSeed = seed * 104729;
    const int roll = NextRolls(5, 0).first;
    Attack();
    EXPECT_EQ(MessageLines[4], "Magical attack  | off | def | mind ");
    EXPECT_EQ(MessageLines[5], "        Power***|  5  |  0  |  3");
    const bool dies = roll >= 3;
    EXPECT_EQ(Special(5, 5), dies ? 0 : 1);
    EXPECT_EQ(Entities[1].Kind, KindHero);
    EXPECT_EQ(Entities[40].Kind, KindScenery);
    (dies ? sawDeath : sawSurvival) = true;
  }
  EXPECT_TRUE(sawDeath && sawSurvival);
}

// A positive amount makes the trap a physical attack of power 4 against defence 3. Rolls of 3 and
// 1 take 2 from life 5 and leave 3.
TEST_F(CombatTest, APhysicalTrapRollsAgainstTheHerosDefence) {
  Place(1, 5, 5, 1, 0, 2, 3, 5);
  Object(EffectTrap, 4);
  RandomSeed = 777;
  const auto [attack, defence] = NextRolls(4, 3);
  Attack();
  EXPECT_EQ(MessageLines[5], "         Power***|  4  |  3  |  5");
  const int damage = attack > defence ? attack - defence : 0;
  EXPECT_EQ(Entities[1].Life, 5 - damage);
}

// The roles are reversed here: the monster attacks without offence, and the hero dies because his
// life is already 0. His effect then works on the killer, 4 + 2 = 6 life, and having an effect but
// no keep flag he is used up like a chest and ends as scenery.
TEST_F(CombatTest, AMonsterKillingAHeroTakesHisGoldAndHisEffect) {
  Place(30, 5, 5, 2, 0, 0, 0, 4);
  SpecialEntity& hero = Place(1, 6, 5, 1, 0, 0, 0, 0);
  hero.Gold = 60;
  hero.BlueKeys = 1;
  hero.Effect[1] = EffectAddLife;
  hero.Effect[2] = 2;
  Attack();
  EXPECT_EQ(Special(6, 5), 0);
  EXPECT_EQ(Entities[30].Gold, 60);
  EXPECT_EQ(Entities[30].BlueKeys, 1);
  EXPECT_EQ(Entities[30].Life, 6);
  EXPECT_EQ(hero.Kind, KindScenery);
}

TEST_F(CombatTest, CodeSeventeenOpensTheBargains) {
  // Queued before the attack because the bargains read the keyboard inside that call: Enter buys,
  // Esc leaves. The purchase takes the whole 30 gold.
  Keys("Enter Esc");
  Place(1, 5, 5, 1).Gold = 30;
  Object(EffectBargains);
  Attack();
  EXPECT_EQ(Entities[1].Mind, 6);  // ELIXER, the fifth item
  EXPECT_EQ(Entities[1].Gold, 0);
}

}  // namespace

namespace {

// A one-colour picture block of w x h pixels and its palette, for drawing tests.
struct SolidPicture {
  // The block starts with width - 1 in byte 0 and height - 1 in byte 2, and the pixels follow from
  // byte 4, one byte each. For 24 x 24 that is 23, 23 and 576 pixel bytes in a block of 590. The
  // palette has three bytes per colour, so colour 7 starts at byte 21.
  std::vector<uint8_t> image, palette;
  SolidPicture(int w, int h, uint8_t index, uint8_t r, uint8_t g, uint8_t b)
      : image(size_t(w * h + 14)), palette(PaletteBytes) {
    image[0] = uint8_t(w - 1);
    image[2] = uint8_t(h - 1);
    std::fill(image.begin() + 4, image.begin() + 4 + w * h, index);
    palette[index * 3] = r;
    palette[index * 3 + 1] = g;
    palette[index * 3 + 2] = b;
  }
  // The slot only borrows the buffers: this object must outlive every drawing from the slot, and
  // the slot must be cleared before it goes.
  void Into(PictureSlot& slot) {
    slot.image = image.data();
    slot.palette = palette.data();
    slot.Size = uint32_t(image.size());
  }
};

}  // namespace

TEST_F(CombatTest, AnObjectTakenOffTheBoardLeavesOnlyItsFloor) {
  SolidPicture floor(24, 24, 7, 0, 0, 40), object(12, 12, 9, 63, 0, 0);
  floor.Into(Pictures[FloorPictureSlot + 1]);
  object.Into(Pictures[EntityPictureSlot + 5]);
  Place(1, 5, 5, 1);
  Object(EffectRedKey, 0, 0, 0, RemovedAfterUse);  // a key: taken along, then gone from the board
  DrawCell(6, 5, 1);
  // A pixel inside the object's picture, read while the object is still drawn, to compare with the
  // same spot after it is gone.
  const uint16_t centre = GetPixelRaw(uint16_t(ColumnX[6] + 8), uint16_t(RowY[5] + 8));
  const uint32_t seed = RandomSeed;
  Attack();
  EXPECT_EQ(Special(6, 5), 0);
  EXPECT_NE(GetPixelRaw(uint16_t(ColumnX[6] + 8), uint16_t(RowY[5] + 8)), centre);
  // The taker has no picture, so nothing else drew: the emptied cell's floor took no number.
  EXPECT_EQ(RandomSeed, seed);
  // The slots are global and point into the two local pictures, so they are emptied before those
  // are destroyed; a later test would otherwise draw from freed memory.
  Pictures[FloorPictureSlot + 1] = PictureSlot{};
  Pictures[EntityPictureSlot + 5] = PictureSlot{};
}

// The step rule across area borders: doors, keys, locks and their messages.
#include <string>
#include <vector>

#include "rules/hero.h"
#include "rules/rules_fixture.h"
#include "support/case_names.h"

namespace {

// Each row sets up one step on a board of three areas, and the parameterized test puts that step
// to the rules twice. CouldStep is asked first and must leave door, messages and sounds untouched.
// CanStep is asked next and may rewrite the door byte, so the door state passes from one check to
// the other and their order matters. Two plain tests at the end cover the seen and empty
// conditions and a door that one figure unlocks for the next.
struct StepCase {
  const char* what;
  int fromX, fromY, toX, toY;
  // The cell whose door byte is set. A byte covers only the west and north edges of its cell, so a
  // step east or south is decided by the cell entered, and a step west or north by the cell left.
  int doorX, doorY;
  uint8_t door;
  int8_t redKeys, blueKeys;
  // Above 0, the step may use keys and unlock; at 0, a locked door stays shut even for a mover
  // with both keys.
  int16_t act;
  bool expected;
  // Unlocking turns a lock bit into the plain bit of the same edge and keeps the other edge: 0x14
  // (blue west, plain north) becomes 0x11.
  uint8_t doorAfter;
  std::vector<std::string> messages;
  std::vector<std::string> sounds;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StepCase; without it a failing row would be printed as raw bytes.
void PrintTo(const StepCase& c, std::ostream* out) {
  *out << c.what;
}

// Area 1 in the top left, area 2 right of column 4, area 3 below row 9.
class StepTest : public RulesTest, public ::testing::WithParamInterface<StepCase> {
 protected:
  // The two areas overlap from column 5 and row 10 on, so area 3 has to be laid last to own the
  // whole bottom of the board.
  void SetUp() override {
    RulesTest::SetUp();
    Area(5, 0, 25, 18, 2);
    Area(0, 10, 25, 18, 3);
  }
};

TEST_P(StepTest, CrossesTheEdgeAsItsDoorAllows) {
  const StepCase& c = GetParam();
  Door(c.doorX, c.doorY) = c.door;
  SpecialEntity& mover = Place(1, c.fromX, c.fromY, 1);
  mover.RedKeys = c.redKeys;
  mover.BlueKeys = c.blueKeys;

  // The pure question, asked with the keys the step may use, answers as the step and changes
  // nothing: the checker and the playtester ask it.
  const DoorKeys keys = c.act > 0 ? DoorKeys{c.redKeys > 0, c.blueKeys > 0} : DoorKeys{};
  // Must run before CanStep: once a red door has gone from 2 to 1, this question would be answered
  // yes even without a key.
  EXPECT_EQ(CouldStep(int16_t(c.fromX), int16_t(c.fromY), int16_t(c.toX), int16_t(c.toY),
                      {.empty = true}, keys),
            c.expected);
  EXPECT_EQ(Door(c.doorX, c.doorY), c.door);
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(Sounds().empty());

  // CanStep is not handed the keys as CouldStep is, which is why they were set on the mover
  // beforehand.
  EXPECT_EQ(CanStep(int16_t(c.fromX), int16_t(c.fromY), int16_t(c.toX), int16_t(c.toY),
                    {.empty = true, .unlock = c.act > 0}),
            c.expected);
  EXPECT_EQ(Door(c.doorX, c.doorY), c.doorAfter);
  // Compared as whole lists, so the order counts too: door 6 with a red key first reports the red
  // unlocking, then the blue lock.
  EXPECT_EQ(Messages(), c.messages);
  EXPECT_EQ(Sounds(), c.sounds);
}

const std::string Locked = "The door is locked, you need the red key";
const std::string LockedBlue = "The door is locked, you need the blue key";

// In the door byte, 1 is a plain west door, 2 a red lock, 4 a blue lock and 8 a secret door; 16,
// 32 and 64 are plain, red and blue for the north edge. One passable bit is enough: 6 with only
// the red key becomes 5, and its plain bit lets the step through though the blue lock still
// complains. The values are positional, so a field added to the middle of StepCase shifts every
// row.
INSTANTIATE_TEST_SUITE_P(
    Doors, StepTest,
    ::testing::Values(
        StepCase{"inside one area a locked door means nothing",
                 2,
                 3,
                 1,
                 3,
                 2,
                 3,
                 2,
                 0,
                 0,
                 1,
                 true,
                 2,
                 {},
                 {}},
        StepCase{
            "a border without a door is a wall", 5, 3, 4, 3, 5, 3, 0, 1, 1, 1, false, 0, {}, {}},
        StepCase{"plain west door", 5, 3, 4, 3, 5, 3, 1, 0, 0, 0, true, 1, {}, {}},
        StepCase{"secret west door, no notice", 5, 3, 4, 3, 5, 3, 8, 0, 0, 1, true, 8, {}, {}},
        StepCase{"east through the neighbour's west edge",
                 4,
                 3,
                 5,
                 3,
                 5,
                 3,
                 1,
                 0,
                 0,
                 0,
                 true,
                 1,
                 {},
                 {}},
        StepCase{"the door of the far edge opens nothing",
                 5,
                 3,
                 4,
                 3,
                 6,
                 3,
                 1,
                 0,
                 0,
                 1,
                 false,
                 1,
                 {},
                 {}},
        StepCase{"plain north door", 3, 10, 3, 9, 3, 10, 16, 0, 0, 0, true, 16, {}, {}},
        StepCase{"south through the neighbour's north edge",
                 3,
                 9,
                 3,
                 10,
                 3,
                 10,
                 16,
                 0,
                 0,
                 0,
                 true,
                 16,
                 {},
                 {}},
        StepCase{"a pure test never unlocks", 5, 3, 4, 3, 5, 3, 2, 1, 1, 0, false, 2, {}, {}},
        StepCase{
            "red door without the key", 5, 3, 4, 3, 5, 3, 2, 0, 1, 1, false, 2, {Locked}, {"fail"}},
        StepCase{"red door with the key",
                 5,
                 3,
                 4,
                 3,
                 5,
                 3,
                 2,
                 1,
                 0,
                 1,
                 true,
                 1,
                 {"Red door unlocked"},
                 {"door"}},
        StepCase{"blue door east: the neighbour's byte loses 3",
                 4,
                 3,
                 5,
                 3,
                 5,
                 3,
                 0x14,
                 0,
                 1,
                 1,
                 true,
                 0x11,
                 {"Blue door unlocked"},
                 {"door"}},
        StepCase{"blue north door becomes plain",
                 3,
                 10,
                 3,
                 9,
                 3,
                 10,
                 64,
                 0,
                 1,
                 1,
                 true,
                 16,
                 {"Blue door unlocked"},
                 {"door"}},
        StepCase{"red south door on the neighbour",
                 3,
                 9,
                 3,
                 10,
                 3,
                 10,
                 32,
                 1,
                 0,
                 1,
                 true,
                 16,
                 {"Red door unlocked"},
                 {"door"}},
        StepCase{"red and blue with only the red key",
                 5,
                 3,
                 4,
                 3,
                 5,
                 3,
                 6,
                 1,
                 0,
                 1,
                 true,
                 5,
                 {"Red door unlocked", LockedBlue},
                 {"door", "fail"}},
        StepCase{"a plain door beside a red lock still complains",
                 5,
                 3,
                 4,
                 3,
                 5,
                 3,
                 3,
                 0,
                 0,
                 1,
                 true,
                 3,
                 {Locked},
                 {"fail"}},
        StepCase{"off the board", 0, 3, -1, 3, 0, 3, 1, 0, 0, 1, false, 1, {}, {}}),
    NamedByWhat());

// Neither step crosses an area border, so doors play no part and only the requested conditions can
// refuse it. Each refusal is paired with the same step asked without conditions, which must pass.
TEST_F(RulesTest, StepNeedsASeenAndEmptyDestinationWhenAsked) {
  Place(1, 3, 3, 1);
  Seen(4, 3) = 0;
  EXPECT_FALSE(CanStep(3, 3, 4, 3, {.seen = true}));
  EXPECT_TRUE(CanStep(3, 3, 4, 3, {}));
  Place(2, 2, 3, 2);
  EXPECT_FALSE(CanStep(3, 3, 2, 3, {.empty = true}));
  EXPECT_TRUE(CanStep(3, 3, 2, 3, {}));
}

TEST_F(RulesTest, UnlockedDoorStaysOpenForEveryone) {
  Area(5, 0, 25, 18, 2);
  Door(5, 3) = 2;
  Place(1, 5, 3, 1).RedKeys = 1;
  // An assertion that stops the test, since the rest relies on this step having turned the door
  // from 2 into 1.
  ASSERT_TRUE(CanStep(5, 3, 4, 3, {.empty = true, .unlock = true}));
  // Clears the first hero from the cell so that the second can start from the same place.
  Special(5, 3) = 0;
  Place(2, 5, 3, 1);  // no key
  EXPECT_TRUE(CanStep(5, 3, 4, 3, {.empty = true, .unlock = true}));
  // Messages of both steps are counted together: the second mover meets a plain door, so nothing
  // is unlocked or announced again.
  EXPECT_EQ(CountShown("Red door unlocked"), 1);
}

}  // namespace

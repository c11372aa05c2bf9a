// The hero setup before a quest and the three shops.
#include <string>
#include <vector>

#include "rules/rules_fixture.h"
#include "rules/setup.h"
#include "rules/shops.h"
#include "view/cells.h"

namespace {

// Runs the shop menus and the hero setup on scripted keys and checks what they leave in the hero
// values, the gold, the menu texts and the board. A test puts its heroes on the board, loads a
// script with Keys and only then opens the menu, because Keys restarts the input. The Ups and
// Downs in a script are counted from the item the menu opens on.
class ShopTest : public RulesTest {
 protected:
  SpecialEntity& Buyer(int8_t off, int16_t gold) {
    SpecialEntity& hero = Place(1, 5, 5, 1, 2, off, 1, 3, 3);
    hero.Gold = gold;
    return hero;
  }
};

struct PriceCase {
  int16_t gold;
  int8_t walkAfter;
  int16_t goldAfter;
  std::vector<std::string> sounds;
};

void PrintTo(const PriceCase& c, std::ostream* out) {
  *out << c.gold << " gold";
}

class PriceTest : public ShopTest, public ::testing::WithParamInterface<PriceCase> {};

TEST_P(PriceTest, BuysOnlyWithEnoughGoldAndIsSilentOtherwise) {
  const PriceCase& c = GetParam();
  SpecialEntity& hero = Buyer(1, c.gold);
  Keys("Up Up Up Up Enter Esc");  // the menu opens on the fifth item
  ArmouryShop(1);
  EXPECT_EQ(hero.Walk, c.walkAfter);
  EXPECT_EQ(hero.Gold, c.goldAfter);
  EXPECT_EQ(Sounds(), c.sounds);
  EXPECT_EQ(MenuItems[1], "BOOTS  W1  $80");
  EXPECT_TRUE(Messages().empty());
}

// The cases sit on either side of the price of 80: 79 gold buys nothing and leaves Walk at 2,
// while 80 is just enough and leaves 0.
INSTANTIATE_TEST_SUITE_P(Boots, PriceTest,
                         ::testing::Values(PriceCase{79, 2, 79, {"confirm"}},
                                           PriceCase{80, 3, 0, {"confirm", "use"}}),
                         [](const ::testing::TestParamInfo<PriceCase>& tested) {
                           return std::to_string(tested.param.gold) + "_gold";
                         });

TEST_F(ShopTest, EnterBuysTheFifthItemAndRepeatsTheLastChoice) {
  SpecialEntity& hero = Buyer(-2, 100);
  Keys("Enter Enter Up Enter Esc");
  LibraryShop(1);
  EXPECT_EQ(hero.Life, 5);  // two potions
  EXPECT_EQ(hero.Def, 1);   // a cape costs 100, 20 are left
  EXPECT_EQ(hero.Gold, 20);
}

TEST_F(ShopTest, LibraryMagicGrowsBelowZero) {
  SpecialEntity& hero = Buyer(-2, 300);
  Keys("Up Up Up Enter Down Enter Esc");
  LibraryShop(1);
  EXPECT_EQ(hero.Off, -5);  // a staff, then a book
  EXPECT_EQ(hero.Gold, 0);
}

// The script tries each of the first five items once. With Off at -1 the sword is refused and 210
// of the 500 gold remain; with Off at 0 it sells for 95, Off becomes 1 and 115 remain.
TEST_F(ShopTest, BargainsSellNoSwordToAMagicUser) {
  for (int8_t off : {-1, 0}) {
    SetUp();
    SpecialEntity& hero = Buyer(off, 500);
    Keys("Up Up Up Up Enter Down Enter Down Enter Down Enter Down Enter Esc");
    BargainsShop(1);
    EXPECT_EQ(hero.Off, off < 0 ? -1 : 1) << int(off);
    EXPECT_EQ(hero.Def, 4) << int(off);
    EXPECT_EQ(hero.Life, 4) << int(off);
    EXPECT_EQ(hero.Mind, 4) << int(off);
    EXPECT_EQ(hero.Gold, 500 - 80 - 150 - 30 - 30 - (off < 0 ? 0 : 95)) << int(off);
  }
}

TEST_F(ShopTest, BackAndEscapeLeaveTheScreenAsItWas) {
  for (const char* keys : {"Esc", "Down Enter"}) {
    SetUp();
    Buyer(1, 500);
    SetFillColour(7);
    // The bar covers more than the compared rectangle, so anything the menu leaves behind or
    // clears to another colour shows up as a difference.
    Bar(0, 280, 200, 499);
    ScreenRectBuffer before, after;
    SaveScreenRect(18, 294, 182, 481, before);
    Keys(keys);
    ArmouryShop(1);
    SaveScreenRect(18, 294, 182, 481, after);
    EXPECT_EQ(before, after) << keys;
    EXPECT_EQ(Entities[1].Gold, 500) << keys;
  }
}

class SetupTest : public RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    for (uint8_t j = 1; j <= 4; ++j) {
      Place(j, j, 1, 1);
      HeroInPlay[j] = 1;
    }
  }
};

TEST_F(SetupTest, StartWithNoHeroInPlayKeepsTheMenu) {
  // The menu opens on its sixth item, the start. Five Ups reach hero 1, four Enters switch all
  // heroes out, two Downs return to the start, which is refused, and one Up reaches BACK.
  Keys("Up Up Up Up Up Enter Down Enter Down Enter Down Enter Down Down Enter Up Enter");
  EXPECT_FALSE(HeroSetup());
  for (uint8_t j = 1; j <= 4; ++j) {
    EXPECT_EQ(HeroInPlay[j], 0);
    EXPECT_EQ(Special(j, 1), j);  // BACK removes nobody
  }
  EXPECT_EQ(MenuItems[1], "~ E1");
}

TEST_F(SetupTest, AHeroLeftOutLeavesEveryCellHeHeld) {
  Place(2, 10, 10, 1);
  Keys("Up Up Up Up Enter Down Down Down Down Enter");
  EXPECT_TRUE(HeroSetup());
  EXPECT_EQ(HeroInPlay[2], 0);
  EXPECT_EQ(Special(2, 1), 0);
  EXPECT_EQ(Special(10, 10), 0);
  EXPECT_EQ(Special(1, 1), 1);
  EXPECT_EQ(Special(3, 1), 3);
}

TEST_F(SetupTest, AnOddInPlayValueShowsOutButStaysUntilToggled) {
  // A 2 is drawn with the mark of a hero left out, yet his cell is kept. Toggling turns it into 1,
  // and that change survives leaving with Esc.
  HeroInPlay[3] = 2;
  Keys("Enter");
  EXPECT_TRUE(HeroSetup());
  EXPECT_EQ(MenuItems[3], "~ E3");
  EXPECT_EQ(MenuItems[1], "^ E1");
  EXPECT_EQ(Special(3, 1), 3);

  Keys("Up Up Up Enter Esc");
  EXPECT_FALSE(HeroSetup());
  EXPECT_EQ(HeroInPlay[3], 1);
}

}  // namespace

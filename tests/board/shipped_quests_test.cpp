// The quests we ship: each reads without an error, saves back byte for byte, and is what
// the quest maker makes of its source.
#include <filesystem>
#include <map>

#include "board/board.h"
#include "board/quest_reader.h"
#include "board/quest_support.h"
#include "board/quest_writer.h"
#include "questmake/questmake.h"
#include "rules/combat.h"
#include "support/replay_runner.h"

namespace {

// File names without the extension; both tests that loop over them add ".QST", and one also adds
// ".txt" for the source. A quest that is not listed here is checked by neither.
const char* const Names[] = {"01TUTOR",  "02SEWERS", "03SMUGGL", "04GREYHO", "05LIBRAR",
                             "06VAULT",  "07ICEHAL", "08WARCAM", "09CRYPT",  "10FORGE"};

// Reads from the folder that KW_QUESTS names, not from the scratch folder, so a save made by a
// test cannot alter the text it is compared with.
std::string Shipped(const std::string& name) {
  return ReadWhole(std::string(KW_QUESTS) + "/" + name + ".QST");
}

}  // namespace

using ShippedQuestTest = QuestTest;

TEST_F(ShippedQuestTest, EveryQuestReadsAndSavesBackUnchanged) {
  for (const std::string name : Names) {
    std::string original = Shipped(name);
    ASSERT_FALSE(original.empty()) << name;
    Put("QUESTS/" + name + ".QST", original);
    LoadQuest(name);
    // The bracket and full stop before the 0 matter: a line ending in "). 10 errors." does not
    // match.
    EXPECT_TRUE(MessageLines[4].str().ends_with("). 0 errors.")) << MessageLines[4].str();
    EXPECT_EQ(MessageLines[5].str(), "Map data loaded.") << name;
    ASSERT_TRUE(QuestLoaded && MapSectionSeen) << name;

    // Heroes 1 to 4, each standing in one cell; monsters each in one cell, or in none when an
    // object's effect puts them on the board (code 16, or 12 and 13 for entity 9); no cell
    // names an entity the quest does not have.
    std::map<int, int> cells;
    // Counts the cells each entity stands in. 0 is an empty cell; InvisibleBlock is a block and no
    // entity, so it may exceed EntityCount.
    for (uint8_t n : SpecialLayer) {
      if (n == 0) continue;
      EXPECT_TRUE(n <= EntityCount || n == InvisibleBlock) << name << " entity " << int(n);
      ++cells[n];
    }
    for (int n = 1; n <= EntityCount; ++n) {
      // Compares two truths, so it fails both for a hero numbered above 4 and for another kind
      // among the first four.
      EXPECT_EQ(Entities[n].Kind == KindHero, n <= 4) << name << " entity " << n;
      if (Entities[n].Kind <= KindMonster) {
        bool summoned = false;
        for (int k = 1; k <= EntityCount; ++k) {
          const int code = Entities[k].Effect[1];
          // A replacing effect names its entity in Effect[2], while the two summoning codes can
          // only mean SummonedEntity.
          summoned =
              summoned || (code == EffectReplaceObject && Entities[k].Effect[2] == n) ||
              ((code == EffectSummon || code == EffectSummonAndReveal) && n == SummonedEntity);
        }
        // An entity in no cell has no entry yet, and the map then gives 0, so a forgotten hero
        // fails as 0 against 1.
        EXPECT_EQ(cells[n], summoned ? 0 : 1) << name << " entity " << n;
      }
      EXPECT_GE(Entities[n].Picture, 1) << name << " entity " << n;
    }

    WriteQuest();
    EXPECT_EQ(LastMessage(), "File saved as " + name + ".QST");
    EXPECT_EQ(Get("QUESTS/" + name + ".QST"), original) << name;
  }
}

TEST_F(ShippedQuestTest, EveryQuestIsWhatItsSourceMakes) {
  std::filesystem::create_directories(folder_ / "QUESTS");
  for (const std::string name : Names) {
    std::string error;
    ASSERT_TRUE(
        MakeQuest(ReadWhole(std::string(KW_QUESTS) + "/source/" + name + ".txt"), name, error))
        << name << ": " << error;
    EXPECT_EQ(Get("QUESTS/" + name + ".QST"), Shipped(name)) << name;
    // Each name is made once in a new folder, so there is no earlier version to keep as a backup.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "QUESTS" / (name + ".BAK")));
  }
}

TEST_F(ShippedQuestTest, TheQuestMakerNamesTheFaultySourceLine) {
  std::filesystem::create_directories(folder_ / "QUESTS");
  std::string rows;
  for (int y = 0; y < BoardRows; ++y) rows += std::string(26, 'a') + "\n";
  struct Case {
    std::string source;
    std::string error;
  } cases[] = {
      {"Title: x\n#\n", "line 2: a header line begins with '#'"},
      {"%floors a=25\n", "line 1: legend value a=25"},
      {"%floors a=1\n" + rows.substr(0, 27 * 5) + "ab\n",
       "line 7: a row of the board is not 26 long"},
      {"%floors a=1\n" + rows + "%doors\n3 4 up plain\n", "line 22: door side up"},
      {"%floors a=1\n" + rows + "%entities\n" + rows, "line 22: no legend for 'a'"},
      {"%floors a=1\n" + rows, "line 20: the floors or the entities are missing"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(MakeQuest(c.source, "BAD", error));
    EXPECT_EQ(error, c.error);
  }
  // Looked at once after all the cases: no faulty source may leave a quest file behind.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "QUESTS" / "BAD.QST"));
}

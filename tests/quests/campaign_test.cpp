// Every shipped quest won through the replay harness: from the main menu, through the hero
// setup and the whole quest, to the victory box and out of the program. Each script lives
// beside this file and is played in a game folder whose library holds only its quest.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "board/board.h"
#include "board/quest_reader.h"
#include "rules/combat.h"
#include "support/dump_reader.h"
#include "support/machine_fixture.h"
#include "support/replay_runner.h"

namespace {

namespace fs = std::filesystem;

struct Campaign {
  const char* quest;
  // The clock the script was played with: the random generator is seeded from it.
  const char* clock;
  // A dump the script takes on the way, and a message line it must hold then ("" for none).
  const char* stepDump;
  const char* stepMessage;
  // The script's name when it is not the quest's own: another way to win the same quest.
  const char* script = "";
};

std::string ScriptName(const Campaign& c) {
  return *c.script ? c.script : c.quest;
}

void PrintTo(const Campaign& c, std::ostream* out) {
  *out << ScriptName(c);
}

class CampaignTest : public FolderTest, public ::testing::WithParamInterface<Campaign> {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    for (const char* d : {"GRAPHICS", "SOUND"}) {
      fs::create_directory_symlink(fs::path(KW_GAME_DIR) / d, folder_ / d);
    }
    fs::create_directories(folder_ / "QUESTS");
  }

  // Plays the quest's script; the dumps it takes land in the scratch folder.
  ReplayResult Play(const std::string& quest, const std::string& clock,
                    const std::string& scriptName = "") {
    fs::copy_file(fs::path(KW_QUESTS) / (quest + ".QST"), folder_ / "QUESTS" / (quest + ".QST"));
    const std::string name = scriptName.empty() ? quest : scriptName;
    const std::string script = ReadWhole(std::string(KW_QUEST_SCRIPTS) + "/" + name + ".txt");
    EXPECT_FALSE(script.empty()) << name;
    Put("script.txt", DumpsInto(script, folder_.string()));
    return RunReplay({"--dir", folder_.string(), "--script", (folder_ / "script.txt").string(),
                      "--clock", clock, "--max-time", "3000000", "--dump",
                      (folder_ / "end.json").string()});
  }
};

TEST_P(CampaignTest, TheScriptWinsTheQuest) {
  const Campaign& c = GetParam();
  const ReplayResult result = Play(c.quest, c.clock, c.script);
  ASSERT_EQ(result.status, 0) << result.output;

  // The moment of victory: the end box stands on the screen.
  const std::string victory = Get("victory.json");
  ASSERT_FALSE(victory.empty()) << "the script takes no victory dump";
  EXPECT_EQ(DumpNumbers(victory, "QuestEndState"), std::vector<long>{QuestWon});
  const std::string end = Get("end.json");
  EXPECT_NE(end.find("\"ExitCode\": 0"), std::string::npos) << "the program did not end";

  if (*c.stepDump) {
    const std::string step = Get(c.stepDump);
    ASSERT_FALSE(step.empty()) << c.stepDump;
    bool found = false;
    for (const std::string& line : DumpStrings(step, "MessageLines")) {
      found = found || line == c.stepMessage;
    }
    EXPECT_TRUE(found) << c.stepDump << " shows no \"" << c.stepMessage << "\"";
  }
}

// Fair is also that carelessness loses: the briefing warns against drinking, and a party that
// drinks from the black chalice one after the other is lost before a monster moves.
TEST_F(CampaignTest, ACarelessPartyLosesTheCrypt) {
  const ReplayResult result = Play("09CRYPT", "09:30:00.00", "09CRYPT_careless");
  ASSERT_EQ(result.status, 0) << result.output;
  const std::string defeat = Get("defeat.json");
  EXPECT_EQ(DumpNumbers(defeat, "QuestEndState"), std::vector<long>{QuestLost});
  for (long cell : DumpNumbers(defeat, "SpecialLayer")) {
    EXPECT_TRUE(cell < 1 || cell > 4) << "a hero still stands";
  }
}

// The forge's briefing says cups burn; a party that drinks from the cup of embers in the captive
// smith's cell, one after the other, is lost before it meets a monster, and the cup says why.
TEST_F(CampaignTest, APartyThatDrinksTheEmbersLosesTheForge) {
  const ReplayResult result = Play("10FORGE", "09:30:00.00", "10FORGE_embers");
  ASSERT_EQ(result.status, 0) << result.output;
  const std::string defeat = Get("defeat.json");
  EXPECT_EQ(DumpNumbers(defeat, "QuestEndState"), std::vector<long>{QuestLost});
  for (long cell : DumpNumbers(defeat, "SpecialLayer")) {
    EXPECT_TRUE(cell < 1 || cell > 4) << "a hero still stands";
  }
  const std::vector<std::string> lines = DumpStrings(defeat, "MessageLines");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "...and the fire burns you from within."),
            lines.end());
}

// An object that ends the quest when touched, and the briefing that warns of it: touching it loses
// the quest at once, with the heroes still standing and the boss left. The Glacier heart stands in
// a niche a hero enters on purpose; the warband's campfire burns in the middle of its camp.
struct QuestLoss {
  const char* quest;
  const char* script;
  const char* message;
  long boss;  // the entity number of a monster still on the board
};

TEST_F(CampaignTest, TouchingAQuestLossObjectLosesTheQuestAtOnce) {
  const QuestLoss cases[] = {
      {"07ICEHAL", "07ICEHAL_heart",
       "The Glacier heart cracks... and the glacier comes down on you all.", 14},
      {"08WARCAM", "08WARCAM_campfire",
       "The whole warband flees into the burning forest. Gor lives on.", 13},
  };
  for (const QuestLoss& c : cases) {
    SCOPED_TRACE(c.script);
    // Each script picks the library's only quest, and leaves a dump of its own.
    fs::remove_all(folder_ / "QUESTS");
    fs::create_directories(folder_ / "QUESTS");
    fs::remove(folder_ / "defeat.json");
    const ReplayResult result = Play(c.quest, "09:30:00.00", c.script);
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string defeat = Get("defeat.json");
    EXPECT_EQ(DumpNumbers(defeat, "QuestEndState"), std::vector<long>{QuestLost});
    const std::vector<std::string> lines = DumpStrings(defeat, "MessageLines");
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.message), lines.end());
    std::set<long> standing;
    for (long cell : DumpNumbers(defeat, "SpecialLayer")) standing.insert(cell);
    EXPECT_TRUE(standing.count(1)) << "Hagen fell instead";
    EXPECT_TRUE(standing.count(c.boss)) << "the boss is gone";
  }
}

const Campaign Quests[] = {
    {"01TUTOR", "09:30:00.00", "", ""},
    {"02SEWERS", "03:59:47.93", "trap.json", "You notice a trap mechanism on the target."},
    {"03SMUGGL", "02:36:07.65", "lantern.json",
     "It hangs in a hidden store above the sea cave: its door must be there."},
    {"04GREYHO", "04:32:40.23", "grooves.json", "You notice suspicious grooves in a wall."},
    {"05LIBRAR", "01:38:18.06", "", ""},
    {"06VAULT", "09:30:00.00", "grooves.json", "You notice suspicious grooves in a wall."},
    {"07ICEHAL", "09:30:00.00", "", ""},
    {"08WARCAM", "09:30:00.00", "totem.json", "You notice a trap mechanism on the target."},
    {"09CRYPT", "09:30:00.00", "", ""},
    {"10FORGE", "09:30:00.00", "grooves.json", "You notice suspicious grooves in a wall."},
};

// The slack a player has: each of these wins its quest by another route or another order of
// fights than the quest's own script.
const Campaign OtherWays[] = {
    {"01TUTOR", "09:30:00.00", "", "", "01TUTOR_statue"},
    {"02SEWERS", "04:34:33.35", "", "", "02SEWERS_both"},
    {"03SMUGGL", "00:48:07.34", "", "", "03SMUGGL_straight"},
    {"03SMUGGL", "09:30:00.00", "grooves.json", "You notice suspicious grooves in a wall.",
     "03SMUGGL_rope"},
    {"04GREYHO", "03:06:43.88", "", "", "04GREYHO_troll"},
    {"05LIBRAR", "02:07:20.63", "", "", "05LIBRAR_archive"},
    {"06VAULT", "09:30:00.00", "", "", "06VAULT_strongroom"},
    {"07ICEHAL", "09:30:00.00", "", "", "07ICEHAL_slide"},
    {"08WARCAM", "09:30:00.00", "", "", "08WARCAM_dorrik"},
    {"09CRYPT", "09:30:00.00", "", "", "09CRYPT_blade"},
    {"10FORGE", "09:30:00.00", "", "", "10FORGE_thrifty"},
};

// Together the quests use every mechanism of the rules at least once.
TEST_F(CampaignTest, TheCampaignUsesEveryMechanism) {
  std::set<int> codes, doorKinds;
  bool redOnMonster = false, blueOnMonster = false, redInObject = false, blueInObject = false;
  bool goalOne = false, fewerHeroes = false, reusable = false;
  for (const Campaign& c : Quests) {
    fs::copy_file(fs::path(KW_QUESTS) / (std::string(c.quest) + ".QST"),
                  folder_ / "QUESTS" / (std::string(c.quest) + ".QST"));
    LoadQuest(c.quest);
    ASSERT_TRUE(QuestLoaded && MapSectionSeen) << c.quest;
    goalOne = goalOne || QuestGoal == 1;
    fewerHeroes = fewerHeroes || HeroInPlay[1] + HeroInPlay[2] + HeroInPlay[3] + HeroInPlay[4] < 4;
    for (int n = 1; n <= EntityCount; ++n) {
      const SpecialEntity& e = Entities[n];
      if (e.Effect[1] > EffectNone) codes.insert(e.Effect[1]);
      reusable = reusable || (e.Kind == KindObject && e.Effect[1] > EffectNone && e.Effect[4] != 0);
      redOnMonster = redOnMonster || (e.Kind == KindMonster && e.RedKeys > 0);
      blueOnMonster = blueOnMonster || (e.Kind == KindMonster && e.BlueKeys > 0);
      redInObject =
          redInObject || (e.Kind == KindObject && (e.RedKeys > 0 || e.Effect[1] == EffectRedKey));
      blueInObject = blueInObject ||
                     (e.Kind == KindObject && (e.BlueKeys > 0 || e.Effect[1] == EffectBlueKey));
    }
    for (uint8_t door : DoorLayer) {
      for (int bit : {DoorOpen, DoorRed, DoorBlue, DoorSecret}) {
        if ((door & bit) || ((door >> 4) & bit)) doorKinds.insert(bit);
      }
    }
  }
  for (int code = EffectUseOnly; code <= HighestEffect; ++code)
    EXPECT_TRUE(codes.count(code)) << "effect " << code;
  EXPECT_EQ(doorKinds.size(), 4u);
  EXPECT_TRUE(redOnMonster && blueOnMonster) << "keys carried by monsters";
  EXPECT_TRUE(redInObject && blueInObject) << "keys in chests";
  EXPECT_TRUE(goalOne);
  EXPECT_TRUE(fewerHeroes);
  EXPECT_TRUE(reusable);
}

INSTANTIATE_TEST_SUITE_P(Quests, CampaignTest, ::testing::ValuesIn(Quests),
                         [](const ::testing::TestParamInfo<Campaign>& quest) {
                           return std::string(quest.param.quest);
                         });
INSTANTIATE_TEST_SUITE_P(OtherWays, CampaignTest, ::testing::ValuesIn(OtherWays),
                         [](const ::testing::TestParamInfo<Campaign>& quest) {
                           return ScriptName(quest.param);
                         });

}  // namespace

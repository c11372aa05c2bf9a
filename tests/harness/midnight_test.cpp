// The clock goes back to 0 at midnight: the pulsing frames of the editor and of a hero's turn
// keep pulsing across it. Played through the replay harness with the clock set just before.
#include <gtest/gtest.h>

#include "questmake/questmake.h"
#include "support/dump_reader.h"
#include "support/machine_fixture.h"
#include "support/replay_runner.h"

namespace {

namespace fs = std::filesystem;

constexpr long Midnight = 8640000;

std::string Record(const char* name, int picture, int kind) {
  return std::string("Name:  ") + name + "\nPict:  " + std::to_string(picture) +
         "\nKind:  " + std::to_string(kind) +
         "\nWalk:  6\nOff:   4\nDef:   3\nLife:  10\nMind:  3\nGold:  0\nKeys R:0\nKeys B:0\n"
         "Effect:0\nAmount:0\nRow:   0\nStays: 0\nAfter: 0\nMsg1:  -\nMsg2:  -\nOrient:0\n"
         "OffA:  1\nOffB:  1\nShadow:2\nBright:0\n";
}

// A hero in (4, 5) and a monster in row 5: beside him, or far off.
std::string Quest(bool monsterBeside) {
  std::string s =
      "Title: Midnight bench\nAuthor:Tests\nVersn: 100\nGoal:  0\nTag:   MN\nHeroes:1000\n"
      "Brief: one\nBrief: two\nBrief: three\nBrief: four\n" +
      // Entities 1 to 4 are the heroes, of whom only the first plays; the last record read
      // never counts.
      Record("Hagen", 1, 1) + Record("Two", 2, 1) + Record("Three", 3, 1) + Record("Four", 4, 1) +
      Record("Rat", 20, 2) + Record("Rat", 20, 2) + "%floors a=2\n";
  for (int y = 0; y < 19; ++y) s += std::string(26, 'a') + "\n";
  s += "%doors\n%entities H=1 M=5\n";
  for (int y = 0; y < 19; ++y) {
    std::string row(26, '.');
    if (y == 5) {
      row[4] = 'H';
      row[monsterBeside ? 5 : 20] = 'M';
    }
    s += row + "\n";
  }
  return s;
}

struct Shot {
  long time;  // hundredths since midnight of the day the run began
  std::string screen;
  std::vector<std::string> messages;
};

class MidnightTest : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    for (const char* d : {"GRAPHICS", "SOUND"}) {
      fs::create_directory_symlink(fs::path(KW_GAME_DIR) / d, folder_ / d);
    }
    fs::create_directories(folder_ / "QUESTS");
  }

  // Plays the script from the clock given; "shots N" in it takes N screens, a fifth of a
  // second apart, each with a dump (and leaves the gap between keys at 1).
  std::vector<Shot> Play(bool monsterBeside, const std::string& clock, std::string script) {
    std::string error;
    EXPECT_TRUE(MakeQuest(Quest(monsterBeside), "MN", error)) << error;
    std::vector<std::string> names;
    for (size_t at; (at = script.find("shots ")) != std::string::npos;) {
      const size_t end = script.find(' ', at + 6);
      const int n = std::stoi(script.substr(at + 6, end - at - 6));
      std::string shots = "gap 1 ";
      for (int k = 0; k < n; ++k) {
        const std::string name = (folder_ / ("s" + std::to_string(names.size()))).string();
        shots += "wait 20 dump " + name + ".json screen " + name + ".bmp ";
        names.push_back(name);
      }
      script.replace(at, end - at, shots);
    }
    Put("script.txt", script);
    const ReplayResult result = RunReplay({"--dir", folder_.string(), "--script",
                                           (folder_ / "script.txt").string(), "--clock", clock});
    EXPECT_EQ(result.status, 3) << result.output;
    std::vector<Shot> shots;
    for (const std::string& name : names) {
      const std::string dump = ReadWhole(name + ".json");
      const std::vector<long> time = DumpNumbers(dump, "Time");
      shots.push_back({time.empty() ? -1 : time[0], ReadWhole(name + ".bmp"),
                       DumpStrings(dump, "MessageLines")});
    }
    return shots;
  }

  // Of the shots from..to (time running on across midnight), how many show a screen other than
  // the shot before; and whether the first was taken before midnight, the last after it.
  static void ExpectPulsingAcrossMidnight(const std::vector<Shot>& shots, size_t from, size_t to) {
    ASSERT_LT(to, shots.size());
    ASSERT_FALSE(shots[from].screen.empty());
    EXPECT_GT(shots[from].time, Midnight / 2) << "the first shot is after midnight";
    EXPECT_LT(shots[to].time, Midnight / 2) << "the last shot is before midnight";
    int changedAfterMidnight = 0;
    for (size_t k = from + 1; k <= to; ++k) {
      if (shots[k].time < Midnight / 2 && shots[k].screen != shots[k - 1].screen) {
        ++changedAfterMidnight;
      }
    }
    EXPECT_GE(changedAfterMidnight, 4) << "the frame stopped at midnight";
  }
};

TEST_F(MidnightTest, TheEditorsFramePulsesOnAfterMidnightAlsoWhereTheCursorMoves) {
  // The editor opens at about 23:59:58.
  auto shots =
      Play(true, "23:59:52.00", "wait 200 Down Enter Enter wait 100 shots 20 Right shots 8");
  ASSERT_EQ(shots.size(), 28u);
  EXPECT_EQ(shots[0].messages.back(),
            "Press esc for menu, then select 'keys' for a function overview!");
  ExpectPulsingAcrossMidnight(shots, 0, 19);
  // After a move the frame stands on the new cell and goes on pulsing.
  int changed = 0;
  for (size_t k = 21; k < 28; ++k) changed += shots[k].screen != shots[k - 1].screen;
  EXPECT_GE(changed, 4);
}

TEST_F(MidnightTest, ATargetsFrameAndTheHerosPulseOnAfterMidnight) {
  // The turn of the hero begins at about 23:59:57, the target choice at about 23:59:58.
  auto shots = Play(true, "23:59:52.50",
                    "gap 100 Enter Enter Enter Space wait 150 shots 4 Enter shots 20 Bksp shots 6");
  ASSERT_EQ(shots.size(), 30u);
  EXPECT_EQ(shots[0].messages.back(), "Hagen make your move...");
  EXPECT_EQ(shots[4].messages.back(), "Choose your target...");
  ExpectPulsingAcrossMidnight(shots, 4, 23);
  // Backspace leaves the target choice: the turn's frame, last drawn before midnight, pulses.
  int changed = 0;
  for (size_t k = 25; k < 30; ++k) changed += shots[k].screen != shots[k - 1].screen;
  EXPECT_GE(changed, 3);
}

TEST_F(MidnightTest, WithNoTargetNoFrameIsDrawnAndTheTurnEnds) {
  // The rat moves first, then the hero's frame pulses across midnight. The choice with no enemy
  // beside the hero never pulses (its frame would stand outside the board), also after midnight;
  // the turn ends.
  auto shots =
      Play(false, "23:59:53.00", "gap 100 Enter Enter Enter Space wait 150 shots 20 Enter shots 6");
  ASSERT_EQ(shots.size(), 26u);
  EXPECT_EQ(shots[0].messages.back(), "Rat is making his move.");
  EXPECT_EQ(shots[1].messages.back(), "Hagen make your move...");
  ExpectPulsingAcrossMidnight(shots, 1, 19);
  bool noTargets = false;
  for (size_t k = 20; k < 26; ++k) {
    for (const std::string& line : shots[k].messages) {
      noTargets = noTargets || line == "No targets...";
    }
  }
  EXPECT_TRUE(noTargets);
}

}  // namespace

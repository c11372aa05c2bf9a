// Thousands of random keys over the main menu, the options, the hero setup, the quests and
// the editor, for several seeds: the program neither crashes nor hangs, and under the
// sanitizers it reports nothing.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "rules/game_folder.h"
#include "support/machine_fixture.h"
#include "support/replay_runner.h"

namespace {

namespace fs = std::filesystem;

class MonkeyTest : public FolderTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    const std::string missing = CopyPlayableGame(folder_);
    if (!missing.empty()) GTEST_SKIP() << missing;
  }

  // A start into one of the quests or the options, then random keys; Escape is rare, so
  // that the main menu is not left at once.
  static std::string Script(unsigned seed) {
    static const char* const starts[] = {"Enter Enter Enter Space", "Enter Down Enter Enter Space",
                                         "Down Down Enter", "Enter Down Enter Up Enter"};
    static const char* const keys[] = {"Up",   "Down", "Left", "Right", "Enter", "Bksp", "Space",
                                       "Esc",  "PgUp", "PgDn", "s",     "Home",  "End",  "Num2",
                                       "Num4", "Num6", "Num8", "1",     "7",     "a",    "y",
                                       "b",    "d",    "m",    "e",     "r"};
    static const double weights[] = {8, 8, 8, 8, 10, 4, 2, 1, 1, 1, 1, 1, 1,
                                     1, 1, 1, 1, 1,  1, 1, 1, 1, 1, 1, 1, 1};
    std::mt19937 random(seed);
    std::discrete_distribution<int> pick(std::begin(weights), std::end(weights));
    std::string script = "gap 20 ";
    script += starts[random() % 4];
    for (int i = 0; i < 4000; ++i) {
      script += i % 20 == 0 ? "\n" : " ";
      script += keys[pick(random)];
    }
    return script + "\n";
  }
};

TEST_P(MonkeyTest, RandomKeysNeverBreakTheProgram) {
  const std::string script = (folder_ / "monkey.txt").string();
  std::ofstream(script) << Script(GetParam());
  const std::string dump = (folder_ / "end.json").string();
  const ReplayResult result =
      RunReplay({"--dir", folder_.string(), "--script", script, "--dump", dump});
  // 0: the program ended through the menus; 3: the script was used up first.
  EXPECT_TRUE(result.status == 0 || result.status == 3) << result.status << result.output;
  EXPECT_EQ(result.output.find("runtime error"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("Sanitizer"), std::string::npos) << result.output;
  EXPECT_NE(ReadWhole(dump).find("\"QuestEndState\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Seeds, MonkeyTest, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u),
                         [](const ::testing::TestParamInfo<unsigned>& tested) {
                           return "seed_" + std::to_string(tested.param);
                         });

}  // namespace

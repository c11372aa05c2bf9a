// Whole quests played through the replay harness, from the main menu to the end box and out
// of the program: the shipped quests won, one lost, one left through the game menu.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "rules/game_folder.h"
#include "support/machine_fixture.h"
#include "support/replay_runner.h"

namespace {

namespace fs = std::filesystem;

// The values the harness dumped at the end of the run.
class Dump {
 public:
  explicit Dump(std::string text) : text_(std::move(text)) {}

  long long Number(const std::string& key) const {
    const size_t at = text_.find("\"" + key + "\": ");
    if (at == std::string::npos) return -999999;
    return std::stoll(text_.substr(at + key.size() + 4));
  }
  // A field of entity n (1 to 99).
  long long Entity(int n, const std::string& field) const {
    const std::string line = Line("Entities", n - 1);
    const size_t at = line.find("\"" + field + "\": ");
    return at == std::string::npos ? -999999 : std::stoll(line.substr(at + field.size() + 4));
  }
  // The cells of row y of a layer.
  std::vector<int> Row(const std::string& layer, int y) const {
    std::string line = Line(layer, y);
    for (char& c : line) {
      if (c == '[' || c == ']' || c == ',') c = ' ';
    }
    std::istringstream in(line);
    std::vector<int> cells;
    for (int v; in >> v;) cells.push_back(v);
    return cells;
  }
  int Cell(const std::string& layer, int x, int y) const {
    const std::vector<int> row = Row(layer, y);
    return x < int(row.size()) ? row[x] : -1;
  }
  // Where entity e stands, (-1, -1) when it is off the board.
  std::pair<int, int> Where(int e) const {
    for (int y = 0; y < 19; ++y) {
      const std::vector<int> row = Row("SpecialLayer", y);
      for (int x = 0; x < int(row.size()); ++x) {
        if (row[x] == e) return {x, y};
      }
    }
    return {-1, -1};
  }

 private:
  // Line k after the line that opens the array of key.
  std::string Line(const std::string& key, int k) const {
    size_t at = text_.find("\"" + key + "\": [");
    if (at == std::string::npos) return "";
    for (int i = 0; i <= k; ++i) {
      at = text_.find('\n', at);
      if (at == std::string::npos) return "";
      ++at;
    }
    return text_.substr(at, text_.find('\n', at) - at);
  }
  std::string text_;
};

class QuestReplayTest : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    const std::string missing = CopyPlayableGame(folder_);
    if (!missing.empty()) GTEST_SKIP() << missing;
  }

  // Plays a script (a file of tests/fixtures/rules unless a path is given); the program must
  // end by itself. Dumps the script takes on the way land in the scratch folder.
  // A clock, when given, seeds the dice as the script was played.
  Dump Play(const std::string& script, const std::string& clock = "") {
    const std::string path = script.find('/') == std::string::npos
                                 ? std::string(KW_FIXTURES) + "/rules/" + script
                                 : script;
    const std::string text = DumpsInto(ReadWhole(path), folder_.string());
    Put("script.txt", text);
    const std::string dump = (folder_ / "end.json").string();
    std::vector<std::string> args = {
        "--dir", folder_.string(), "--script", (folder_ / "script.txt").string(), "--dump", dump};
    if (!clock.empty()) args.insert(args.end(), {"--clock", clock});
    const ReplayResult result = RunReplay(args);
    EXPECT_EQ(result.status, 0) << result.output;
    Dump state(ReadWhole(dump));
    EXPECT_EQ(state.Number("ExitCode"), 0);
    return state;
  }
};

TEST_F(QuestReplayTest, TheMillCellarIsWon) {
  const Dump d = Play("tutorial_victory.txt");
  EXPECT_EQ(d.Number("QuestEndState"), QuestWon);
  EXPECT_EQ(d.Where(1), (std::pair{22, 8}));
  EXPECT_EQ(d.Entity(1, "Gold"), 15);  // 50 from the chest, 40 for a potion, 5 from the rat
  EXPECT_EQ(d.Entity(1, "Life"), 11);
  EXPECT_EQ(d.Entity(1, "RedKeys"), 1);
  EXPECT_EQ(d.Where(6), (std::pair{-1, -1}));     // the key was taken off the board
  EXPECT_EQ(d.Cell("DoorLayer", 16, 6) & 15, 1);  // the red door is a plain one now
  EXPECT_EQ(d.Entity(8, "Kind"), KindScenery);    // the chest is used up ...
  EXPECT_EQ(d.Entity(8, "Picture"), 19);          // ... and stands open
  EXPECT_EQ(d.Entity(9, "Kind"), KindObject);     // the rat died
  EXPECT_EQ(d.Where(9), (std::pair{-1, -1}));
  for (int hero = 2; hero <= 4; ++hero) EXPECT_EQ(d.Where(hero), (std::pair{-1, -1}));
}

TEST_F(QuestReplayTest, TheCellarsOfGreyholdAreWon) {
  // The campaign's own winning script, which takes the first quest of the library: here the
  // library holds Greyhold alone.
  fs::remove(folder_ / "QUESTS" / "01TUTOR.QST");
  const Dump d = Play(std::string(KW_QUEST_SCRIPTS) + "/04GREYHO.txt", "04:32:40.23");
  EXPECT_EQ(d.Number("QuestEndState"), QuestWon);
  EXPECT_EQ(d.Where(1), (std::pair{21, 5}));       // beside the postern stair
  EXPECT_EQ(d.Entity(1, "BlueKeys"), 1);           // from the chest in the treasury
  EXPECT_EQ(d.Entity(14, "Kind"), KindScenery);    // ... which stands open
  EXPECT_EQ(d.Cell("DoorLayer", 10, 9) & 15, 1);   // the red door is a plain one now
  EXPECT_EQ(d.Cell("DoorLayer", 18, 8) & 15, 1);   // so is the blue door of the secret passage
  EXPECT_EQ(d.Cell("DoorLayer", 20, 11) >> 4, 4);  // the crypt's blue door was never opened
  EXPECT_EQ(d.Cell("DoorLayer", 15, 8) & 15, 8);   // the secret door stays one
  // The cultist, the goblins, the spider, the bat in the corridor to the crypt, the skeleton.
  for (int killed : {9, 10, 11, 17, 18, 29, 30}) {
    EXPECT_EQ(d.Entity(killed, "Kind"), KindObject) << killed;
    EXPECT_EQ(d.Where(killed), (std::pair{-1, -1})) << killed;
  }
  EXPECT_EQ(d.Entity(22, "Kind"), KindMonster);  // the heroes slipped past the troll
  for (int hero = 1; hero <= 4; ++hero) EXPECT_EQ(d.Entity(hero, "Kind"), KindHero);
}

TEST_F(QuestReplayTest, HagenAloneLosesGreyhold) {
  const Dump d = Play("greyhold_defeat.txt");
  EXPECT_EQ(d.Number("QuestEndState"), QuestLost);
  for (int hero = 1; hero <= 4; ++hero) EXPECT_EQ(d.Where(hero), (std::pair{-1, -1}));
  EXPECT_EQ(d.Entity(1, "Life"), 0);
  EXPECT_EQ(d.Entity(1, "Kind"), KindObject);  // killed by a monster
  EXPECT_EQ(d.Entity(18, "Gold"), 30);         // the bat took Hagen's gold
}

TEST_F(QuestReplayTest, AScreenshotInPlayAndExitQuest) {
  const Dump d = Play("tutorial_exit.txt");
  EXPECT_EQ(d.Number("QuestEndState"), QuestLeft);
  EXPECT_EQ(d.Where(1), (std::pair{3, 12}));
  int shots = 0;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 4 ||
        (name.substr(name.size() - 4) != ".bmp" && name.substr(name.size() - 4) != ".BMP")) {
      continue;
    }
    ++shots;
    const std::string bmp = ReadWhole(entry.path().string());
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(uint8_t(bmp[18]) | uint8_t(bmp[19]) << 8, 800);  // width
    EXPECT_EQ(uint8_t(bmp[28]), 24);                           // bits per pixel
  }
  EXPECT_EQ(shots, 1);
}

}  // namespace

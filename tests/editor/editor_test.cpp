// The quest editor, played through the replay harness from the main menu.
#include <gtest/gtest.h>

#include "board/board.h"
#include "questmake/questmake.h"
#include "support/dump_reader.h"
#include "support/machine_fixture.h"
#include "support/replay_runner.h"

namespace {

const char* Header =
    "Title: Editor bench\nAuthor:Tests\nVersn: 100\nGoal:  0\nTag:   ED\nHeroes:1000\n"
    "Brief: one\nBrief: two\nBrief: three\nBrief: four\n";

const char* Record =
    "Name:  Hagen\nPict:  1\nKind:  1\nWalk:  6\nOff:   4\nDef:   3\nLife:  10\nMind:  3\n"
    "Gold:  0\nKeys R:0\nKeys B:0\nEffect:0\nAmount:0\nRow:   0\nStays: 0\nAfter: 0\n"
    "Msg1:  -\nMsg2:  -\nOrient:0\nOffA:  1\nOffB:  1\nShadow:2\nBright:0\n";

std::string Board() {
  std::string s = "%floors a=2 b=3\n";
  for (int y = 0; y < 19; ++y)
    s += y < 10 ? std::string(26, 'a') + "\n" : std::string(26, 'b') + "\n";
  s += "%doors\n%entities H=1\n";
  for (int y = 0; y < 19; ++y)
    s += y == 5 ? "....H....................."
                  "\n"
                : std::string(26, '.') + "\n";
  return s;
}

// Opens the editor on the only quest of the folder.
const char* OpenEditor = "wait 200 Down Enter Enter wait 100\n";

int Cell(const std::vector<long>& layer, int x, int y, int columns = 26) {
  return int(layer.at(size_t(y * columns + x)));
}

class EditorTest : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    for (const char* d : {"GRAPHICS", "SOUND"}) {
      std::filesystem::create_directory_symlink(std::filesystem::path(KW_GAME_DIR) / d,
                                                folder_ / d);
    }
    std::filesystem::create_directories(folder_ / "QUESTS");
  }

  void MakeBenchQuest() {
    std::string error;
    ASSERT_TRUE(MakeQuest(std::string(Header) + Record + Board(), "ED", error)) << error;
  }

  // Runs the script after opening the editor; dumps named "d1", "d2", ... are read back.
  void Run(const std::string& script) { RunFromMainMenu(OpenEditor + script); }
  // Runs the script from the main menu on.
  void RunFromMainMenu(const std::string& script) {
    // Dumps land in the scratch folder.
    const std::string text = DumpsInto(script, folder_.string());
    Put("script.txt", text);
    result_ = RunReplay({"--dir", folder_.string(), "--script", (folder_ / "script.txt").string(),
                         "--dump", (folder_ / "end.json").string()});
    ASSERT_EQ(result_.status, 3) << result_.output;
  }
  std::string Dump(const std::string& name) { return Get(name); }

  ReplayResult result_;
};

TEST_F(EditorTest, BrowsingStopsAtTheLastItemAndTheFirst) {
  MakeBenchQuest();
  // With one entity the items are 24 floors, the invisible block and entity 1 (item 26).
  std::string down, up;
  for (int i = 0; i < 30; ++i) down += "PgDn ";
  for (int i = 0; i < 30; ++i) up += "PgUp ";
  Run("gap 5 " + down + "Enter Right " + up + "Enter dump d1.json");
  auto special = DumpNumbers(Dump("d1.json"), "SpecialLayer");
  auto floor = DumpNumbers(Dump("d1.json"), "FloorLayer");
  EXPECT_EQ(Cell(special, 0, 0), 1);
  EXPECT_EQ(Cell(special, 1, 0), 0);
  EXPECT_EQ(Cell(floor, 1, 0), 1);
}

TEST_F(EditorTest, SamplingTheInvisibleBlockAndAnEmptyCell) {
  MakeBenchQuest();
  // b puts the block, e samples it (item 124), Enter puts 99 again; Page Up from there goes
  // to the last item, entity 1. Sampling an empty cell of floor 3 paints floor 3.
  Run("b e Right Enter Right PgUp Enter Right Bksp dump d1.json "
      "Down Down Down Down Down Down Down Down Down Down e Up Up Up Up Up Up Up Up Up Up Enter "
      "dump d2.json");
  auto special = DumpNumbers(Dump("d1.json"), "SpecialLayer");
  EXPECT_EQ(Cell(special, 0, 0), 99);
  EXPECT_EQ(Cell(special, 1, 0), 99);
  EXPECT_EQ(Cell(special, 2, 0), 1);
  EXPECT_EQ(Cell(special, 3, 0), 0);  // Backspace on an empty cell changes nothing
  auto floor = DumpNumbers(Dump("d2.json"), "FloorLayer");
  EXPECT_EQ(Cell(floor, 3, 0), 3);
  EXPECT_EQ(Cell(floor, 2, 0), 2);
}

TEST_F(EditorTest, DoorKeysStepThroughEveryKind) {
  MakeBenchQuest();
  std::string script = "Right ";
  for (int i = 1; i <= 5; ++i) script += "4 dump d" + std::to_string(i) + ".json ";
  // The east edge of column 25 lives in column 26 of the door layer.
  script +=
      "End Right Right Right Right Right Right Right Right Right Right Right Right Right "
      "Right Right Right Right Right Right Right Right Right Right Right Right 6 dump e.json";
  Run(script);
  const int expected[] = {1, 2, 4, 8, 0};
  for (int i = 1; i <= 5; ++i) {
    auto doors = DumpNumbers(Dump("d" + std::to_string(i) + ".json"), "DoorLayer");
    EXPECT_EQ(Cell(doors, 1, 0, 27), expected[i - 1]) << i;
  }
  auto doors = DumpNumbers(Dump("e.json"), "DoorLayer");
  EXPECT_EQ(Cell(doors, 26, 0, 27), 1);
}

TEST_F(EditorTest, DeleteAllAsksTwice) {
  MakeBenchQuest();
  Run("6 d n y dump d1.json");
  std::string dump = Dump("d1.json");
  auto special = DumpNumbers(dump, "SpecialLayer");
  EXPECT_EQ(Cell(special, 4, 5), 1);
  auto doors = DumpNumbers(dump, "DoorLayer");
  for (long door : doors) EXPECT_EQ(door, 0);
  auto lines = DumpStrings(dump, "MessageLines");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], "Press Y to delete all special entities.");
  EXPECT_EQ(lines[4], "Cancelled.");
  EXPECT_EQ(lines[5], "Press Y to delete all doors.");
}

TEST_F(EditorTest, AQuestWithoutAMapOpensOnAnEmptyBoard) {
  // The last record read never counts, so one entity takes two records.
  Put("QUESTS/NOMAP.QST", std::string(Header) + Record + Record);
  Run("dump d1.json");
  std::string dump = Dump("d1.json");
  for (long floor : DumpNumbers(dump, "FloorLayer")) ASSERT_EQ(floor, 1);
  for (long n : DumpNumbers(dump, "SpecialLayer")) ASSERT_EQ(n, 0);
  for (long door : DumpNumbers(dump, "DoorLayer")) ASSERT_EQ(door, 0);
}

TEST_F(EditorTest, AHeldButtonPaintsAlongTheDrag) {
  MakeBenchQuest();
  // Floor 3 selected, then the left button held from column 1 to column 4 of row 2.
  Run("PgDn PgDn gap 20 mouse 100 200 1 mouse 200 200 1 mouse 300 200 1 mouse 400 200 1 "
      "mouse 400 200 0 mouse 600 200 0 dump d1.json");
  auto floor = DumpNumbers(Dump("d1.json"), "FloorLayer");
  for (int x = 1; x <= 4; ++x) EXPECT_EQ(Cell(floor, x, 2), 3) << x;
  EXPECT_EQ(Cell(floor, 6, 2), 2);
  EXPECT_EQ(Cell(floor, 0, 2), 2);
}

// The driver keeps clicks quicker than the editor's loop for its next reads; a click made where
// nothing reads the mouse (the main menu, the edit menu, a question) never reaches the board.
TEST_F(EditorTest, AClickReachesTheBoardOnlyWhileTheEditorReadsTheMouse) {
  struct Case {
    const char* name;
    const char* script;  // from the main menu on
    int x, y, floor;     // the one cell the script paints (x -1 for none)
  };
  const std::string open = OpenEditor;
  const Case cases[] = {
      // (44, 65) in the main menu's range would be cell (0, 1); the bench's floor there is 2.
      {"a click in the main menu", "wait 200 gap 0 mouse 44 65 1 mouse 44 65 0 gap 100 ", -1, -1,
       0},
      {"a press held in the main menu", "wait 200 mouse 44 65 1 wait 50 mouse 44 65 0 ", -1, -1, 0},
      // A right click would sample floor 2; Enter on (0, 10) paints the selected floor 1.
      {"a right click in the main menu",
       "wait 200 mouse 44 65 2 mouse 44 65 0 @Down Down Down Down Down Down Down Down Down Down "
       "Enter",
       0, 10, 1},
      {"a click in the edit menu", "@Esc mouse 1200 1300 1 mouse 1200 1300 0 Esc", -1, -1, 0},
      {"a click at the delete-all question", "@d mouse 1200 1300 1 mouse 1200 1300 0 n n", -1, -1,
       0},
      {"a quick click in the editor", "@gap 0 mouse 1200 1300 1 mouse 1200 1300 0 gap 100", 12, 13,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeBenchQuest();
    // "@" stands where the editor has opened.
    std::string script = c.script;
    const size_t at = script.find('@');
    script = at == std::string::npos ? script + open : script.replace(at, 1, open);
    RunFromMainMenu(script + " wait 50 dump d1.json");
    const std::string dump = Dump("d1.json");
    auto floor = DumpNumbers(dump, "FloorLayer");
    auto special = DumpNumbers(dump, "SpecialLayer");
    ASSERT_EQ(floor.size(), 26u * 19u);
    for (int y = 0; y < 19; ++y) {
      for (int x = 0; x < 26; ++x) {
        const int painted = x == c.x && y == c.y ? c.floor : y < 10 ? 2 : 3;
        EXPECT_EQ(Cell(floor, x, y), painted) << x << ", " << y;
        EXPECT_EQ(Cell(special, x, y), x == 4 && y == 5 ? 1 : 0) << x << ", " << y;
      }
    }
  }
}

TEST_F(EditorTest, ExitEditAsksAndSavedWorkReadsBack) {
  MakeBenchQuest();
  // Paint floor 3 at (0, 0), save, EXIT EDIT answered with n, then again with y; then the
  // quest is started anew through NEW QUEST, which reads the saved board.
  Run("PgDn PgDn Enter Esc Down Enter Down Down Down Enter n dump d1.json "
      "Esc Down Down Down Down Enter y wait 200 dump d2.json Enter Enter wait 100 dump d3.json");
  auto lines1 = DumpStrings(Dump("d1.json"), "MessageLines");
  ASSERT_EQ(lines1.size(), 6u);
  EXPECT_EQ(lines1[4], "Are you sure, have you saved your work first?... press Y to quit");
  EXPECT_EQ(lines1[5], "Cancelled.");
  EXPECT_EQ(DumpNumbers(Dump("d2.json"), "QuestEndState"), std::vector<long>{QuestLeft});
  std::string d3 = Dump("d3.json");
  EXPECT_EQ(Cell(DumpNumbers(d3, "FloorLayer"), 0, 0), 3);
  auto lines3 = DumpStrings(d3, "MessageLines");
  EXPECT_NE(std::find(lines3.begin(), lines3.end(), "Map data loaded."), lines3.end());
  EXPECT_TRUE(std::filesystem::exists(folder_ / "QUESTS" / "ED.BAK"));
}

}  // namespace

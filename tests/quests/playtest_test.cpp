// kwquest playtest: the built-in party plays quests through the game on the headless machine.
// Small quests made with the quest maker show what it must tell an author; the shipped
// tutorial shows that it plays as a careful player does.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "questmake/questmake.h"
#include "support/dump_reader.h"
#include "support/machine_fixture.h"
#include "support/replay_runner.h"

namespace {

namespace fs = std::filesystem;

struct Figure {
  std::string name = "Hero";
  int picture = 1, kind = 1, walk = 6, off = 4, def = 3, life = 10, mind = 4, gold = 0;
  int effect[5] = {0, 0, 0, 0, 0};

  std::string Text() const {
    auto line = [](const char* label, int v) {
      return std::string(label) + std::to_string(v) + "\n";
    };
    return "Name:  " + name + "\n" + line("Pict:  ", picture) + line("Kind:  ", kind) +
           line("Walk:  ", walk) + line("Off:   ", off) + line("Def:   ", def) +
           line("Life:  ", life) + line("Mind:  ", mind) + line("Gold:  ", gold) +
           "Keys R:0\nKeys B:0\n" + line("Effect:", effect[0]) + line("Amount:", effect[1]) +
           line("Row:   ", effect[2]) + line("Stays: ", effect[3]) + line("After: ", effect[4]) +
           "Msg1:  -\nMsg2:  -\nOrient:0\nOffA:  1\nOffB:  1\nShadow:2\nBright:0\n";
  }
};

// Two rooms joined by a corridor of four cells with a plain door at each end: the heroes in
// the west room (floor a), goblins (entity 5) and a purse (entity 6) in the east room (floor
// b). Goal 1.
struct Arena {
  std::string heroes = "1100";
  std::vector<Figure> figures;
  std::vector<std::string> floors, entities;
  std::string legend = "H=1 W=2 D=3 Y=4 g=5 p=6";

  Arena() {
    figures.resize(6);
    figures[0].name = "Hagen";
    figures[1].name = "Wren";
    figures[1].picture = 2;
    figures[2].name = "Dorrik";
    figures[2].picture = 3;
    figures[3].name = "Ysolde";
    figures[3].picture = 4;
    figures[3].off = -4;
    Figure& goblin = figures[4];
    goblin.name = "Goblin";
    goblin.picture = 8;
    goblin.kind = 2;
    goblin.walk = 4;
    goblin.off = 3;
    goblin.def = 2;
    goblin.life = 4;
    goblin.mind = 3;
    Figure& purse = figures[5];
    purse.name = "Purse";
    purse.picture = 30;
    purse.kind = 3;
    purse.gold = 200;
    purse.effect[0] = 1;  // used once
    for (int y = 0; y < 19; ++y) {
      floors.push_back(std::string(8, 'a') + std::string(4, y == 5 ? 'c' : 'd') +
                       std::string(14, 'b'));
    }
    entities.assign(19, std::string(26, '.'));
    entities[5] = "..H.......................";
    entities[7] = "..W.......................";
    entities[3] = "..D.Y.....................";
  }

  // A figure of its own record (entity 7 on) in cell (x, y).
  void Place(int x, int y, const Figure& f) {
    const char letter = "abcdefhijklmnoqrstuvwxyz"[figures.size() - 6];
    figures.push_back(f);
    legend += std::string(" ") + letter + "=" + std::to_string(figures.size());
    entities[size_t(y)][size_t(x)] = letter;
  }
  // n goblins, each a record of its own, about the east room.
  void Goblins(int n) {
    const int cells[][2] = {{15, 4}, {16, 7}, {17, 10}, {18, 5}, {19, 8}, {15, 12}, {18, 13}};
    for (int k = 0; k < n; ++k) Place(cells[k][0], cells[k][1], figures[4]);
  }

  std::string Source() const {
    std::string s = "Title: Arena\nAuthor:Tests\nVersn: 100\nGoal:  1\nTag:   T\nHeroes:" + heroes +
                    "\nBrief: 1\nBrief: 2\nBrief: 3\nBrief: 4\n";
    for (const Figure& f : figures) s += f.Text();
    s += "%floors a=2 b=3 c=4 d=5 e=6\n";
    for (const std::string& row : floors) s += row + "\n";
    s += "%doors\n7 5 east plain\n11 5 east plain\n";
    s += "%entities " + legend + "\n";
    for (const std::string& row : entities) s += row + "\n";
    return s;
  }
};

struct Outcome {
  int status = -1;
  std::string output;
};

Outcome Shell(const std::string& command) {
  Outcome run;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A number the report prints after `label`.
long Number(const std::string& output, const std::string& label) {
  std::smatch m;
  if (!std::regex_search(output, m, std::regex(label + " ([0-9]+)"))) return -1;
  return std::stol(m[1]);
}

class PlaytestTest : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    fs::create_directories(folder_ / "QUESTS");
  }

  std::string Make(const std::string& source, const std::string& name) {
    std::string error;
    EXPECT_TRUE(MakeQuest(source, name, error)) << error;
    return (folder_ / "QUESTS" / (name + ".QST")).string();
  }

  Outcome Playtest(const std::string& quest, const std::string& options) {
    return Shell(ShellQuote(KWQUEST_PATH) + " playtest " + ShellQuote(quest) + " " + options +
                 " --dir " + ShellQuote(folder_.string()));
  }

  // Plays a winning script in a game folder of its own that holds only this quest.
  void ExpectScriptWins(const std::string& quest, const std::string& script) {
    const std::string text = Get(script);  // in the scratch folder
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("--clock ([0-9:.]+)"))) << text;
    const fs::path game = folder_ / ("replay_" + fs::path(quest).stem().string());
    fs::create_directories(game / "QUESTS");
    for (const char* d : {"GRAPHICS", "SOUND"}) {
      fs::create_directory_symlink(fs::path(KW_GAME_DIR) / d, game / d);
    }
    fs::copy_file(quest, game / "QUESTS" / fs::path(quest).filename());
    const ReplayResult result =
        RunReplay({"--dir", game.string(), "--script", (folder_ / script).string(), "--clock", m[1],
                   "--max-time", "8000000", "--dump", (game / "end.json").string()});
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string end = ReadWhole((game / "end.json").string());
    EXPECT_EQ(DumpNumbers(end, "QuestEndState"), std::vector<long>{3}) << quest;
    EXPECT_NE(end.find("\"ExitCode\": 0"), std::string::npos);
  }
};

// A careful player all but always wins the tutorial, and the script of the shortest win plays
// to the same victory in the harness.
TEST_F(PlaytestTest, TheTutorialIsAStrollAndItsWinningScriptWins) {
  const std::string quest = std::string(KW_QUESTS) + "/01TUTOR.QST";
  const Outcome run =
      Playtest(quest, "--games 20 --winning-script " + (folder_ / "win.txt").string());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_GE(Number(run.output, "won"), 19) << run.output;
  EXPECT_NE(run.output.find("verdict: a stroll\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("played by Hagen\n"), std::string::npos) << run.output;
  ExpectScriptWins(quest, "win.txt");
}

// Nine trolls around the start: no line wins, and every game ends in defeat, not a stall.
TEST_F(PlaytestTest, NineTrollsAroundTheStartAreNeverBeaten) {
  Arena arena;
  arena.heroes = "1000";
  Figure troll = arena.figures[4];
  troll.name = "Troll";
  troll.off = 8;
  troll.def = 6;
  troll.life = 20;
  const int around[9][2] = {{1, 5}, {3, 5}, {2, 4}, {2, 6}, {1, 4}, {3, 4}, {1, 6}, {3, 6}, {4, 5}};
  for (const auto& cell : around) arena.Place(cell[0], cell[1], troll);
  const Outcome run = Playtest(Make(arena.Source(), "TROLLS"), "--games 10");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("games: 10: won 0, lost 10, stalled 0\n"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("heroes fell: Hagen 10 times\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("verdict: only the best line wins\n"), std::string::npos);
}

// More goblins, then no gold for the shop: each step makes the quest no easier, beyond the
// noise of a hundred games. The winning scripts of a party of two play to victory too, and
// more processes give the same figures.
TEST_F(PlaytestTest, AHarderQuestNeverPlaysEasier) {
  struct Step {
    const char* name;
    int goblins;
    int gold;
  } steps[] = {{"EASY", 2, 200}, {"MORE", 7, 200}, {"POOR", 7, 0}};
  long last = 101;
  for (const Step& step : steps) {
    Arena arena;
    arena.Goblins(step.goblins);
    arena.figures[5].gold = step.gold;
    arena.entities[2][20] = 'p';
    const std::string quest = Make(arena.Source(), step.name);
    const Outcome run =
        Playtest(quest, "--games 100 --jobs 8 --winning-script " + (folder_ / "win.txt").string());
    ASSERT_EQ(run.status == 0 || run.status == 1, true) << run.output;
    const long won = Number(run.output, "won");
    // Two standard errors of a rate near a half in a hundred games.
    EXPECT_LE(won, last + 10) << step.name << "\n" << run.output;
    last = won;
    if (step.goblins == 2) {
      EXPECT_GE(won, 50) << run.output;
      ExpectScriptWins(quest, "win.txt");
      EXPECT_EQ(Playtest(quest, "--games 30 --jobs 1").output,
                Playtest(quest, "--games 30 --jobs 3").output);
    }
  }
}

// A party that cannot move stalls; the game ends at the limit of hero turns all the same.
TEST_F(PlaytestTest, AStallEnds) {
  Arena arena;
  arena.Goblins(1);
  arena.figures[0].walk = 0;
  arena.figures[1].walk = 0;
  const Outcome run = Playtest(Make(arena.Source(), "STUCK"), "--games 3");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("games: 3: won 0, lost 0, stalled 3\n"), std::string::npos)
      << run.output;
}

// The heat map is the quest's map with the fights and falls drawn over it.
TEST_F(PlaytestTest, TheMapIsAPicture) {
  Arena arena;
  arena.Goblins(4);
  const Outcome run =
      Playtest(Make(arena.Source(), "HEAT"), "--games 10 --map " + (folder_ / "heat.png").string());
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string png = Get("heat.png");
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST_F(PlaytestTest, BadInputIsOneLine) {
  Arena arena;
  const std::string good = Make(arena.Source(), "GOOD");
  Arena lost;  // goal 1 with the only goblin walled in a room without a door
  lost.entities[10][24] = 'g';
  for (int y = 9; y <= 11; ++y) lost.floors[size_t(y)].replace(23, 3, "eee");
  const std::string unwinnable = Make(lost.Source(), "WALLED");
  Put("BROKEN.QST", "not a quest\n");
  struct Case {
    const char* what;
    std::string quest;
    const char* options;
    int status;
    const char* says;
  } cases[] = {
      {"unwinnable", unwinnable, "", 1, "cannot be won: fault unreachable-monster"},
      {"unreadable", (folder_ / "BROKEN.QST").string(), "", 2, "fault "},
      {"missing", (folder_ / "NONE.QST").string(), "", 2, "cannot read the file"},
      {"no games", good, "--games 0", 2, "--games wants a count from 1 to 100000"},
      {"negative", good, "--games -5", 2, "--games wants a count from 1 to 100000"},
      {"huge", good, "--games 99999999999", 2, "--games wants a count from 1 to 100000"},
      {"unknown hero", good, "--heroes Hagen,Bob", 2,
       "unknown hero 'Bob': the quest's heroes are Hagen, Wren, Dorrik, Ysolde"},
  };
  for (const Case& c : cases) {
    const Outcome run = Playtest(c.quest, c.options);
    EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.what << "\n" << run.output;
    EXPECT_EQ(run.output.find("games:"), std::string::npos) << c.what << ": played";
  }
  // The party the author names plays.
  const Outcome chosen = Playtest(good, "--games 2 --heroes wren,4");
  EXPECT_NE(chosen.output.find("played by Wren, Ysolde\n"), std::string::npos) << chosen.output;
}

// Every shipped quest is won by the party now and then, and the script of its shortest win
// plays to the same victory in the harness: a second winning line beside the author's.
class ShippedPlaytestTest : public PlaytestTest,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(ShippedPlaytestTest, TheShortestWinWinsInTheHarness) {
  const std::string quest = std::string(KW_QUESTS) + "/" + GetParam() + ".QST";
  const Outcome run =
      Playtest(quest, "--games 60 --jobs 4 --winning-script " + (folder_ / "win.txt").string());
  ASSERT_EQ(run.status, 0) << run.output;
  ExpectScriptWins(quest, "win.txt");
}

INSTANTIATE_TEST_SUITE_P(Campaign, ShippedPlaytestTest,
                         ::testing::Values("01TUTOR", "02SEWERS", "03SMUGGL", "04GREYHO",
                                           "05LIBRAR", "06VAULT", "07ICEHAL", "08WARCAM", "09CRYPT",
                                           "10FORGE"),
                         [](const ::testing::TestParamInfo<const char*>& quest) {
                           return std::string(quest.param);
                         });

}  // namespace

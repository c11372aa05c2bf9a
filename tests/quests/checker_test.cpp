// The quest checker: small quests made with the quest maker, each with one fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kwquest/questcheck.h"
#include "questmake/questmake.h"
#include "support/dump_reader.h"
#include "support/machine_fixture.h"
#include "support/replay_runner.h"

namespace {

// One entity record in the quest maker's source form. The defaults describe a valid hero, so a
// test sets just the values it is about. The effect words count from 0 here: code, amount or
// column, row, stays, picture after use.
struct Record {
  std::string name = "Hero";
  int picture = 1, kind = 1, walk = 5, off = 3, def = 2, life = 6, mind = 4, gold = 0;
  int red = 0, blue = 0;
  int effect[5] = {0, 0, 0, 0, 0};

  // Writes the labels in a fixed order with one value a line; the two messages and the drawing
  // values at the end are the same for each record. Lines end in a bare newline, which matters
  // when the text is put straight into a finished quest file.
  std::string Text() const {
    auto line = [](const char* label, int v) {
      return std::string(label) + std::to_string(v) + "\n";
    };
    return "Name:  " + name + "\n" + line("Pict:  ", picture) + line("Kind:  ", kind) +
           line("Walk:  ", walk) + line("Off:   ", off) + line("Def:   ", def) +
           line("Life:  ", life) + line("Mind:  ", mind) + line("Gold:  ", gold) +
           line("Keys R:", red) + line("Keys B:", blue) + line("Effect:", effect[0]) +
           line("Amount:", effect[1]) + line("Row:   ", effect[2]) + line("Stays: ", effect[3]) +
           line("After: ", effect[4]) + "Msg1:  -\nMsg2:  -\nOrient:0\nOffA:  1\nOffB:  1\n" +
           "Shadow:2\nBright:0\n";
  }
};

// A quest of two rooms joined by a door: the heroes in the west room (floor a), the monster
// (entity 5) in the east room (floor b). Rows of the board can be replaced.
struct Quest {
  // The defaults together make a quest without findings. Record i is entity i + 1, so records[4]
  // is entity 5, and the legend gives the letter by which the board rows name each entity.
  std::string version = "100";
  int goal = 1;
  std::vector<Record> records;
  std::vector<std::string> floors, entities;
  // A door is written as column, row, side and kind. The east side of (9, 5) is the line between
  // floor a, columns 0 to 9, and floor b, columns 10 to 19.
  std::string doors = "9 5 east plain\n";
  std::string legend = "H=1 W=2 D=3 Y=4 m=5 o=6 s=7 t=8 n=9";

  // Builds 19 rows of 26 cells. Floor c, columns 20 to 25, has no door, so whatever a test puts
  // there is closed off unless it adds another way in.
  Quest() {
    records.resize(5);
    records[4].name = "Goblin";
    records[4].picture = 8;
    records[4].kind = 2;
    for (int y = 0; y < 19; ++y) {
      floors.push_back(std::string(10, 'a') + std::string(10, 'b') + std::string(6, 'c'));
      entities.push_back(std::string(26, '.'));
    }
    // The heroes stand in columns 2 to 5 and the monster in column 16, the position that the
    // findings about the Goblin quote.
    entities[5] = "..HWDY..........m.........";
  }

  // Puts the parts together in the order header, records, floors, doors, entities. The strings go
  // in unchecked, so a test can spoil any of them, and a replaced row has to keep its 26
  // characters to stay a full row.
  std::string Source() const {
    std::string s = "Title: Bench\nAuthor:Tests\nVersn: " + version +
                    "\nGoal:  " + std::to_string(goal) +
                    "\nTag:   T\nHeroes:1111\nBrief: 1\nBrief: 2\n" + "Brief: 3\nBrief: 4\n";
    for (const Record& r : records) s += r.Text();
    s += "%floors a=2 b=3 c=4\n";
    for (const std::string& row : floors) s += row + "\n";
    s += "%doors\n" + doors + "%entities " + legend + " X=99\n";
    for (const std::string& row : entities) s += row + "\n";
    return s;
  }
};

class CheckerTest : public FolderTest {
 protected:
  // The quest folder has to exist before the quest maker writes BENCH.QST into it.
  void SetUp() override {
    FolderTest::SetUp();
    std::filesystem::create_directories(folder_ / "QUESTS");
  }

  std::vector<Finding> Check(const Quest& quest) {
    std::string error;
    EXPECT_TRUE(MakeQuest(quest.Source(), "BENCH", error)) << error;
    return CheckQuest("BENCH");
  }
};

// One line a finding, as the command prints them.
std::string Joined(const std::vector<Finding>& findings) {
  std::string all;
  for (const Finding& f : findings) all += FindingLine(f) + "\n";
  return all;
}

Record Object(const char* name, int picture, int effect, int amount = 0, int row = 0) {
  Record r;
  r.name = name;
  r.picture = picture;
  r.kind = 3;
  r.effect[0] = effect;
  r.effect[1] = amount;
  r.effect[2] = row;
  return r;
}

TEST_F(CheckerTest, APlayableQuestHasNoFindings) {
  EXPECT_EQ(Joined(Check(Quest{})), "");
}

// A hero with the key who presses toward a locked door opens it even with a figure on its far
// side: the step is refused, and the jump over the figure, tried next, unlocks the door. Once
// the lookout has shown the goblin's room, Hagen strikes through the door he opened.
TEST_F(CheckerTest, AFigureBehindALockedDoorIsReachedWithItsKey) {
  Quest q;
  q.doors = "9 5 east red\n";
  q.records[0].red = 1;
  q.records[4].mind = 0;  // the goblin falls to the first blow
  q.records.push_back(Object("Lookout", 30, 11, 15, 5));
  q.entities[4] = ".........o................";
  q.entities[5] = ".........Hm...............";
  q.entities[7] = "..WDY.....................";
  EXPECT_EQ(Joined(Check(q)), "warning no-mind: entity 5 (Goblin) has Mind 0\n");

  for (const char* d : {"GRAPHICS", "SOUND"}) {
    std::filesystem::create_directory_symlink(std::filesystem::path(KW_GAME_DIR) / d, folder_ / d);
  }
  // Hagen alone (the hero setup leaves out 4, 3 and 2). His first turn: the lookout north of
  // him, then east against the door, and the turn ends; the goblin's turn; his second turn: the
  // target choice and a blow through the door, which ends the quest when his turn ends.
  Put("script.txt",
      "gap 100 Enter Enter Up Up Enter Up Enter Up Enter Down Down Down Down Enter Space\n"
      "wait 300 Enter\nwait 50 Enter\nwait 50 Right\nwait 50 dump " +
          (folder_ / "door.json").string() +
          " Bksp\n"
          "wait 600 Enter\nwait 50 Enter\nwait 50 Bksp\nwait 300 dump " +
          (folder_ / "fight.json").string() + "\n");
  const ReplayResult result =
      RunReplay({"--dir", folder_.string(), "--script", (folder_ / "script.txt").string()});
  ASSERT_EQ(result.status, 3) << result.output;  // stopped after the script
  const std::vector<std::string> lines = DumpStrings(Get("door.json"), "MessageLines");
  EXPECT_EQ(lines.back(), "Red door unlocked");
  EXPECT_EQ(DumpNumbers(Get("fight.json"), "QuestEndState"), std::vector<long>{3})
      << "the goblin stands";
}

TEST_F(CheckerTest, EachFaultIsNamed) {
  struct Case {
    const char* what;
    void (*spoil)(Quest&);
    const char* finding;
  } cases[] = {
      {"version", [](Quest& q) { q.version = "101"; },
       "fault cannot-load: the reader says: Incompatible mapversion! Map will not load."},
      {"record missing",
       [](Quest& q) {
         q.records.resize(3);
         q.legend = "H=1 W=2 D=3";
         q.entities[5] = "..HWD.....................";
       },
       "fault hero-missing: the record of hero 4 is missing"},
      {"hero off the board", [](Quest& q) { q.entities[5][3] = '.'; },
       "fault hero-off-board: hero 2 is not on the board"},
      {"entity without a record", [](Quest& q) { q.entities[7][4] = 's'; },
       "warning no-record: cell (4, 7) holds entity 7, which has no record"},
      {"effect code", [](Quest& q) { q.records[4].effect[0] = 25; },
       "warning effect-code: entity 5 (Goblin) has effect code 25, not 0 to 21: it acts as 1"},
      {"effect cell",
       [](Quest& q) {
         q.records[4].effect[0] = 10;
         q.records[4].effect[1] = 30;
         q.records[4].effect[2] = 5;
       },
       "fault effect-cell: entity 5 (Goblin): effect 10 points at (30, 5), off the board"},
      {"picture after use",
       [](Quest& q) {
         q.records[4].effect[0] = 1;
         q.records[4].effect[4] = 50;
       },
       "warning after-picture: entity 5 (Goblin): the picture after use, 50, has no picture"},
      {"picture after use, low byte",
       [](Quest& q) {
         q.records[4].effect[0] = 1;
         q.records[4].effect[4] = 200;
       },
       "warning after-picture: entity 5 (Goblin): the picture after use, 200, has no picture"},
      {"picture past the last", [](Quest& q) { q.records[4].picture = 43; },
       "warning picture: entity 5 (Goblin) has picture 43, past the last (42): it is not drawn"},
      {"monster not drawn", [](Quest& q) { q.records[4].picture = 0; },
       "warning not-drawn: entity 5 (Goblin) at (16, 5) has picture 0: it is not drawn"},
      {"entity 9 for codes 12 and 13",
       [](Quest& q) {
         q.records[4].effect[0] = 12;
         q.records[4].effect[1] = 3;
       },
       "warning effect-entity: entity 5 (Goblin): effect 12 puts entity 9 on the board, which "
       "has no record"},
      {"red door without a key", [](Quest& q) { q.doors = "9 5 east red\n"; },
       "fault door-never-opens: the red door between (9, 5) and (10, 5) never opens: there is no "
       "red key on the board"},
      {"blue door without a key", [](Quest& q) { q.doors = "9 5 east blue\n"; },
       "fault door-never-opens: the blue door between (9, 5) and (10, 5) never opens: there is "
       "no blue key on the board"},
      {"the only key behind its own door",
       [](Quest& q) {
         q.doors = "9 5 east red\n9 6 east red\n";
         q.records[4].red = 1;
       },
       "fault door-never-opens: the red doors between (9, 5) and (10, 5), between (9, 6) and "
       "(10, 6) never open: no hero can reach a red key (entity 5 (Goblin) at (16, 5))"},
      {"a key with no door", [](Quest& q) { q.records[4].red = 1; },
       "warning key-opens-nothing: entity 5 (Goblin) at (16, 5) gives a red key, but no door on "
       "the board is red"},
      {"door inside one area", [](Quest& q) { q.doors += "3 3 east plain\n"; },
       "warning door-inside-area: the door between (3, 3) and (4, 3) joins one floor area: it "
       "does nothing"},
      {"door on the board's edge", [](Quest& q) { q.doors += "0 3 west plain\n"; },
       "warning door-on-edge: a door on the board's outer edge, west nibble of edge cell (0, 3)"},
      {"monster out of reach",
       [](Quest& q) {
         q.entities[5][16] = '.';
         q.entities[5][22] = 'm';
       },
       "fault unreachable-monster: entity 5 (Goblin) at (22, 5): no hero can reach it, and the "
       "quest is won only when no monster is left"},
      {"monster out of reach, another goal",
       [](Quest& q) {
         q.goal = 0;
         q.records.push_back(Object("Stair", 20, 20));
         q.entities[8][5] = 'o';
         q.entities[5][16] = '.';
         q.entities[5][22] = 'm';
       },
       "warning unreachable-monster: entity 5 (Goblin) at (22, 5): no hero can reach it"},
      {"no monster on the board", [](Quest& q) { q.entities[5][16] = '.'; },
       "fault won-at-once: the goal is 1 (no monster left) and no monster stands on the board: "
       "the quest is won after the first turn"},
      {"nothing wins", [](Quest& q) { q.goal = 0; },
       "fault cannot-win: the goal is not 1 and no monster or object has effect 20 or 21: "
       "nothing wins the quest"},
      {"the winner out of reach",
       [](Quest& q) {
         q.goal = 0;
         q.records.push_back(Object("Stair", 20, 20));
         q.entities[8][22] = 'o';
       },
       "fault cannot-win: the goal is not 1 and no hero can reach what wins the quest: entity 6 "
       "(Stair) at (22, 8)"},
      {"a second winner out of reach",
       [](Quest& q) {
         q.records.push_back(Object("Stair", 20, 20));
         q.entities[8][22] = 'o';
       },
       "warning unreachable-winner: entity 6 (Stair) at (22, 8) would win the quest, but no hero "
       "can reach it"},
      {"a hero shut in",
       [](Quest& q) {
         q.entities[5][5] = '.';
         q.entities[9][23] = 'Y';
       },
       "fault hero-shut-in: entity 4 (Hero) at (23, 9) cannot leave its area: no door that opens "
       "and no teleport leads out of it"},
      {"a hero without a walk", [](Quest& q) { q.records[2].walk = 0; },
       "fault hero-walk: entity 3 (Hero) has Walk 0: no usable turn"},
      {"UTF-8 in a name", [](Quest& q) { q.records[4].name = "Gobl\xC3\xA9"; },
       "warning not-pc-text: entity 5 (Gobl\xC3\xA9)'s name holds \"\xC3\xA9\" written in UTF-8: "
       "the game shows its 2 bytes as as many characters of the PC character set"},
      {"a control character", [](Quest& q) { q.records[4].name = "Gob\tlin"; },
       "warning not-pc-text: entity 5 (Gob\tlin)'s name holds the control character 9, which the "
       "game shows as a symbol"},
  };
  for (const Case& c : cases) {
    Quest quest;
    c.spoil(quest);
    const std::string all = Joined(Check(quest));
    EXPECT_NE(all.find(std::string(c.finding) + "\n"), std::string::npos)
        << c.what << ": the findings were\n"
        << all;
  }
}

// Damage a text editor or a cut-off copy does to the file itself, which the reader passes over
// without a word.
TEST_F(CheckerTest, DamagedFilesAreNamed) {
  std::string error;
  ASSERT_TRUE(MakeQuest(Quest{}.Source(), "BENCH", error)) << error;
  const std::string whole = Get("QUESTS/BENCH.QST");
  const size_t map = whole.find("\r\n#") + 2;
  const size_t doors = whole.find("| mapdor:");
  std::string records;
  for (int i = 0; i < 96; ++i) records += Record{"Filler", 1, 4}.Text();
  std::string crlf;
  for (char c : records) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  struct Case {
    const char* what;
    std::string file;
    const char* finding;
  } cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF" + whole,
       "warning byte-order-mark: the file begins with a UTF-8 byte-order mark; the game skips it, "
       "but a DOS text file has "
       "none"},
      {"cut inside the doors", whole.substr(0, doors + 40),
       "warning map-ends-early: the map part ends early: 504 of 1528 values and no \"| end of "
       "file.\" line (the reader "
       "takes the rest as 0: the file may have been cut short)"},
      {"cut among the floors, which the reader refuses",
       whole.substr(0, whole.find("| mapflr:") + 200),
       "warning map-ends-early: the map part ends early: 63 of 1528 values and no \"| end of "
       "file.\" line (the file may have been cut short)\nfault cannot-load: the reader says: Quest "
       "not loaded, bad value in line 191: end of file"},
      {"the last line lost", whole.substr(0, whole.rfind("| end of file.") - 3),
       "warning map-ends-early: the map part ends early: 1527 of 1528 values and no \"| end of "
       "file.\" line (the reader "
       "takes the rest as 0: the file may have been cut short)"},
      {"101 records", whole.substr(0, map) + crlf + whole.substr(map),
       "warning too-many-records: the file holds 101 entity records, more than 98: the reader "
       "stops after the 99th and "
       "never reads the map (saved from the editor, the board would be blank)"},
  };
  for (const Case& c : cases) {
    Put("QUESTS/BENCH.QST", c.file);
    const std::string all = Joined(CheckQuest("BENCH"));
    EXPECT_NE(all.find(std::string(c.finding) + "\n"), std::string::npos)
        << c.what << ": the findings were\n"
        << all;
  }
  Put("QUESTS/BENCH.QST", whole);
  EXPECT_EQ(Joined(CheckQuest("BENCH")), "");
}

TEST_F(CheckerTest, KeysAndTeleportsCountForReach) {
  // The blue key is in a chest in the heroes' room, and a rope leads into a room without a
  // door: playable.
  Quest quest;
  quest.doors = "9 5 east blue\n";
  Record chest = Object("Chest", 31, 1);
  chest.blue = 1;
  Record troll = quest.records[4];
  troll.name = "Troll";
  quest.records.push_back(Object("Rope", 33, 10, 22, 9));  // 6
  quest.records.push_back(troll);                          // 7
  quest.records.push_back(chest);                          // 8
  quest.entities[8] = "..o...................s...";        // the troll in the closed room c
  quest.entities[9] = "....t.....................";
  EXPECT_EQ(Joined(Check(quest)), "");

  // Without the rope (now a plain piece of furniture) the troll's room is closed.
  quest.records[5].kind = 4;
  quest.records[5].effect[0] = 0;
  EXPECT_EQ(Joined(Check(quest)),
            "fault unreachable-monster: entity 7 (Troll) at (22, 8): no hero can reach it, and the "
            "quest is won only when no monster is left\n");

  // A monster holding the key of the door in front of it never comes out, and cannot be struck
  // through the locked door: the door never opens.
  quest = Quest{};
  quest.doors = "9 5 east blue\n";
  quest.records[4].blue = 1;
  EXPECT_EQ(Joined(Check(quest)),
            "fault door-never-opens: the blue door between (9, 5) and (10, 5) never opens: no hero "
            "can reach a blue key (entity 5 (Goblin) at (16, 5))\n"
            "fault unreachable-monster: entity 5 (Goblin) at (16, 5): no hero can reach it, and "
            "the quest is won only when no monster is left\n");
  // The same key given to a hero at the start opens it.
  quest.records[4].blue = 0;
  quest.records[1].blue = 1;
  EXPECT_EQ(Joined(Check(quest)), "");
}

// Effects that put entities on the board: the winch lets down a stair (entity 9, effect 12)
// that wins, and a chest turns into a monster (effect 16) that holds the key of the east room.
TEST_F(CheckerTest, EntitiesPutOnTheBoardCountForReach) {
  Quest quest;
  quest.goal = 0;
  quest.doors = "9 5 east red\n";
  quest.records.push_back(Object("Winch", 33, 12, 15, 8));  // 6
  Record mimic = quest.records[4];
  mimic.name = "Mimic";
  mimic.red = 1;
  quest.records.push_back(mimic);                       // 7
  quest.records.push_back(Object("Chest", 31, 16, 7));  // 8
  quest.records.push_back(Object("Stair", 20, 20));     // 9
  quest.records[4].effect[0] = 0;
  quest.entities[3] = "..t.......................";  // the chest in the heroes' room
  quest.entities[8] = "..............o...........";  // the winch beyond the red door
  EXPECT_EQ(Joined(Check(quest)), "");

  // The stair comes down into a closed room: nothing wins.
  quest.records[5].effect[1] = 23;
  EXPECT_EQ(Joined(Check(quest)),
            "fault cannot-win: the goal is not 1 and no hero can reach what wins the quest: "
            "entity 9 (Stair) at (23, 8)\n");

  // A chest that stays a chest holds no key: the red door never opens, the winch is not
  // reached, and the stair never comes.
  quest.records[5].effect[1] = 15;
  quest.records[7].effect[0] = 1;
  EXPECT_EQ(Joined(Check(quest)),
            "fault door-never-opens: the red door between (9, 5) and (10, 5) never opens: there "
            "is no red key on the board\n"
            "warning unreachable-monster: entity 5 (Goblin) at (16, 5): no hero can reach it\n"
            "fault cannot-win: the goal is not 1 and what wins the quest never comes onto the "
            "board within the heroes' reach\n");
}

// Two chests that turn into each other (effect 16) are each used once by the checker.
TEST_F(CheckerTest, ObjectsThatTurnIntoEachOtherEnd) {
  Quest quest;
  Record a = Object("Chest A", 31, 16, 7), b = Object("Chest B", 31, 16, 6);
  a.effect[3] = b.effect[3] = 1;  // both stay
  quest.records.push_back(a);     // 6
  quest.records.push_back(b);     // 7
  quest.entities[3] = "..o.......................";
  EXPECT_EQ(Joined(Check(quest)), "");
}

TEST_F(CheckerTest, TheCommandPrintsALinePerFindingAndExitsByTheWorst) {
  Quest bad;
  bad.goal = 0;
  bad.records[4].effect[0] = 30;
  Quest warned;
  warned.doors += "3 3 east plain\n";
  std::string error;
  ASSERT_TRUE(MakeQuest(bad.Source(), "BAD", error)) << error;
  ASSERT_TRUE(MakeQuest(Quest{}.Source(), "GOOD", error)) << error;
  ASSERT_TRUE(MakeQuest(warned.Source(), "WARNED", error)) << error;
  const std::string quests = (folder_ / "QUESTS").string();
  auto run = [](const std::string& args) {
    ReplayResult result;
    FILE* pipe = ::popen((ShellQuote(KWQUEST_PATH) + " " + args + " 2>&1").c_str(), "r");
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  };
  const ReplayResult good = run("check " + ShellQuote(quests + "/GOOD.QST"));
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(good.output, quests + "/GOOD.QST: ok\n");
  // A warning is printed, and the quest is still ok.
  const ReplayResult warnedRun = run("check " + ShellQuote(quests + "/WARNED.QST"));
  EXPECT_EQ(warnedRun.status, 0);
  EXPECT_EQ(warnedRun.output, quests +
                                  "/WARNED.QST: warning door-inside-area: the door between (3, 3) "
                                  "and (4, 3) joins one floor area: it does nothing\n" +
                                  quests + "/WARNED.QST: ok\n");
  const ReplayResult both =
      run("check " + ShellQuote(quests + "/BAD.QST") + " " + ShellQuote(quests + "/GOOD.QST"));
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.output, quests +
                             "/BAD.QST: warning effect-code: entity 5 (Goblin) has effect code "
                             "30, not 0 to 21: it acts as 1\n" +
                             quests +
                             "/BAD.QST: fault cannot-win: the goal is not 1 and no monster or "
                             "object has effect 20 or 21: nothing wins the quest\n" +
                             quests + "/GOOD.QST: ok\n");
  // A file that cannot be read at all.
  const ReplayResult none =
      run("check " + ShellQuote(quests + "/NONE.QST") + " " + ShellQuote(quests + "/BAD.QST"));
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.output.rfind(quests + "/NONE.QST: cannot read the file\n", 0), 0u) << none.output;
  // A quest by its name, in the game folder given.
  const ReplayResult named = run("check GOOD --dir " + ShellQuote(folder_.string()));
  EXPECT_EQ(named.status, 0) << named.output;
  EXPECT_EQ(named.output, "GOOD: ok\n");
  // A file beside it whose name differs only in case: one of the two is out of the game's
  // reach, which the checker says on standard error.
  std::filesystem::copy_file(folder_ / "QUESTS" / "GOOD.QST", folder_ / "QUESTS" / "good.qst");
  const ReplayResult twins = run("check " + ShellQuote(quests + "/good.qst"));
  EXPECT_EQ(twins.status, 0);
  EXPECT_EQ(twins.output, "kwquest: " + quests +
                              "/good.qst: GOOD.QST beside it differs only in case; the game sees "
                              "only GOOD.QST\n" +
                              quests + "/good.qst: ok\n");
  EXPECT_EQ(run("list").status, 2);
  EXPECT_EQ(run("check").status, 2);
}

}  // namespace

// The quest checker: small quests made with the quest maker, each with one fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kwquest/questcheck.h"
#include "questmake/questmake.h"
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

  // Takes the quest through the real maker and a file on disk, so the checker sees what the game
  // would load. A quest the maker refuses fails here with its message, before the findings are
  // compared.
  std::vector<std::string> Check(const Quest& quest) {
    std::string error;
    EXPECT_TRUE(MakeQuest(quest.Source(), "BENCH", error)) << error;
    return CheckQuest("BENCH");
  }
};

// Ends each finding with a newline. No findings give the empty string, and a search for a text
// plus newline matches only when the finding ends there, not when it goes on with more words.
std::string Joined(const std::vector<std::string>& findings) {
  std::string all;
  for (const std::string& f : findings) all += f + "\n";
  return all;
}

TEST_F(CheckerTest, APlayableQuestHasNoFindings) {
  EXPECT_EQ(Joined(Check(Quest{})), "");
}

// Each case changes the playable quest in one respect and names the line it must cause. The
// lambdas capture nothing, which lets them be kept as plain function pointers.
TEST_F(CheckerTest, EachFaultIsNamed) {
  struct Case {
    const char* what;
    void (*spoil)(Quest&);
    const char* finding;
  } cases[] = {
      {"version", [](Quest& q) { q.version = "101"; },
       "the reader says: Incompatible mapversion! Map will not load."},
      {"record missing",
       [](Quest& q) {
         // The legend and the row lose Y and m together with records 4 and 5, so the board does
         // not name entities that are gone.
         q.records.resize(3);
         q.legend = "H=1 W=2 D=3";
         q.entities[5] = "..HWD.....................";
       },
       "the record of hero 4 is missing"},
      {"hero off the board", [](Quest& q) { q.entities[5][3] = '.'; },
       "hero 2 is not on the board"},
      {"entity without a record", [](Quest& q) { q.entities[7][4] = 's'; },
       "cell (4, 7) holds entity 7, which has no record"},
      {"effect code", [](Quest& q) { q.records[4].effect[0] = 25; },
       "entity 5 (Goblin) has effect code 25, not 0 to 21"},
      {"effect cell",
       [](Quest& q) {
         // Columns run from 0 to 25, so 30 is off the board although row 5 is on it.
         q.records[4].effect[0] = 10;
         q.records[4].effect[1] = 30;
         q.records[4].effect[2] = 5;
       },
       "entity 5 (Goblin): effect 10 points at (30, 5), off the board"},
      {"picture after use",
       [](Quest& q) {
         q.records[4].effect[0] = 1;
         q.records[4].effect[4] = 50;
       },
       "entity 5 (Goblin): the picture after use, 50, has no picture"},
      {"picture after use, low byte",
       [](Quest& q) {
         // The game keeps the low byte as a signed number, so 200 becomes 200 - 256 = -56, which
         // is no picture; the finding still quotes the value as written.
         q.records[4].effect[0] = 1;
         q.records[4].effect[4] = 200;
       },
       "entity 5 (Goblin): the picture after use, 200, has no picture"},
      {"picture past the last", [](Quest& q) { q.records[4].picture = 43; },
       "entity 5 (Goblin) has picture 43, past the last (42): it is not drawn"},
      {"monster not drawn", [](Quest& q) { q.records[4].picture = 0; },
       "entity 5 (Goblin) at (16, 5) has picture 0: it is not drawn"},
      {"entity 9 for codes 12 and 13",
       [](Quest& q) {
         // The target (3, 0) is a free cell on the board, which leaves the missing record 9 as the
         // thing to report.
         q.records[4].effect[0] = 12;
         q.records[4].effect[1] = 3;
       },
       "entity 5 (Goblin): effect 12 puts entity 9 on the board, which has no record"},
      {"red door without a key", [](Quest& q) { q.doors = "9 5 east red\n"; },
       "a red door between (9, 5) and (10, 5), but no red key anywhere in the quest"},
      {"blue door without a key", [](Quest& q) { q.doors = "9 5 east blue\n"; },
       "a blue door between (9, 5) and (10, 5), but no blue key anywhere in the quest"},
      {"door inside one area", [](Quest& q) { q.doors += "3 3 east plain\n"; },
       "the door between (3, 3) and (4, 3) joins one floor area: it does nothing"},
      {"door on the board's edge", [](Quest& q) { q.doors += "0 3 west plain\n"; },
       "a door on the board's outer edge, west nibble of edge cell (0, 3)"},
      {"monster out of reach",
       [](Quest& q) {
         // Moves the monster from floor b, behind the door, to floor c, which no door opens.
         q.entities[5][16] = '.';
         q.entities[5][22] = 'm';
       },
       "entity 5 (Goblin) at (22, 5): no path from the heroes reaches it"},
      {"no way to win", [](Quest& q) { q.goal = 0; },
       "the quest cannot be won: its goal is not 1 and nothing the heroes reach has effect 20 or "
       "21"},
  };
  // A new Quest for each case keeps one fault from leaking into the next. The finding is searched
  // for rather than compared with the whole, since one fault may bring others: a locked door
  // without a key can also cut off the monster behind it.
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
  // Adding 2 steps over the line break, so map is the place of the # itself: text inserted there
  // follows the last record and comes before the map part.
  const size_t map = whole.find("\r\n#") + 2;
  const size_t doors = whole.find("| mapdor:");
  std::string records;
  // With the five records of the plain quest these 96 make the 101 that the finding counts.
  for (int i = 0; i < 96; ++i) records += Record{"Filler", 1, 4}.Text();
  std::string crlf;
  // The records are inserted into the finished file without passing through the quest maker, so
  // their newlines are turned into the CR LF the file uses.
  for (char c : records) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  struct Case {
    const char* what;
    std::string file;
    const char* finding;
  } cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF" + whole,
       "the file begins with a UTF-8 byte-order mark; the game skips it, but a DOS text file has "
       "none"},
      {"cut inside the doors", whole.substr(0, doors + 40),
       "the map part ends early: 504 of 1528 values and no \"| end of file.\" line (the reader "
       "takes the rest as 0: the file may have been cut short)"},
      {"the last line lost", whole.substr(0, whole.rfind("| end of file.") - 3),
       "the map part ends early: 1527 of 1528 values and no \"| end of file.\" line (the reader "
       "takes the rest as 0: the file may have been cut short)"},
      {"99 records", whole.substr(0, map) + crlf + whole.substr(map),
       "the file holds 101 entity records, more than 98: the reader stops after the 99th and "
       "never reads the map (saved from the editor, the board would be blank)"},
  };
  for (const Case& c : cases) {
    Put("QUESTS/BENCH.QST", c.file);
    const std::string all = Joined(CheckQuest("BENCH"));
    EXPECT_NE(all.find(std::string(c.finding) + "\n"), std::string::npos)
        << c.what << ": the findings were\n"
        << all;
  }
  // The undamaged file gives no findings even after the damaged ones, so the findings above come
  // from the damage and nothing is carried over from an earlier check.
  Put("QUESTS/BENCH.QST", whole);
  EXPECT_EQ(Joined(CheckQuest("BENCH")), "");
}

TEST_F(CheckerTest, KeysAndTeleportsCountForReach) {
  // The blue key is the monster's, and a rope leads into a room without a door: playable.
  Quest quest;
  // A blue door asks that some blue key exists in the quest. Here it is the Goblin's, who stands
  // behind that very door, and this counts.
  quest.doors = "9 5 east blue\n";
  quest.records[4].blue = 1;
  Record teleport;
  teleport.name = "Rope";
  teleport.picture = 33;
  teleport.kind = 3;
  // Effect 10 moves its user to column 22, row 9, inside floor c. The 1 in the stays word keeps
  // the rope usable after its first use.
  teleport.effect[0] = 10;
  teleport.effect[1] = 22;
  teleport.effect[2] = 9;
  teleport.effect[3] = 1;
  // The copy is taken after the Goblin got the key, so the key has to be cleared again for the
  // Goblin's to be the only one.
  Record troll = quest.records[4];
  troll.name = "Troll";
  troll.blue = 0;
  quest.records.push_back(teleport);                 // 6
  quest.records.push_back(troll);                    // 7
  quest.entities[8] = "..o...................s...";  // the troll in the closed room c
  // The rope's target (22, 9) must be free, because a teleport into an occupied cell moves nobody.
  quest.entities[9] = "..........................";
  EXPECT_EQ(Joined(Check(quest)), "");

  // Without the rope (now a plain piece of furniture) the troll's room is closed.
  quest.records[5].kind = 4;
  // The rope was the one way into floor c. The comparison is exact, so the Goblin must still count
  // as reached and the Troll alone is reported.
  quest.records[5].effect[0] = 0;
  EXPECT_EQ(Joined(Check(quest)),
            "entity 7 (Troll) at (22, 8): no path from the heroes reaches it\n");
}

// Runs the built program instead of calling CheckQuest, because the exit status and the exact
// lines are what a script would depend on.
TEST_F(CheckerTest, TheCommandPrintsALinePerFindingAndFailsOnAny) {
  Quest bad;
  bad.goal = 0;
  bad.records[4].effect[0] = 30;
  std::string error;
  ASSERT_TRUE(MakeQuest(bad.Source(), "BAD", error)) << error;
  ASSERT_TRUE(MakeQuest(Quest{}.Source(), "GOOD", error)) << error;
  const std::string quests = (folder_ / "QUESTS").string();
  // The command goes through a shell, so paths must be quoted by the caller. Standard error is
  // joined to standard output, and the pipe is read to its end before pclose collects the status;
  // a program ended by a signal gives -1.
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
  // One bad file makes the status 1, yet the files after it are still checked and get their own
  // lines in the order given.
  const ReplayResult both =
      run("check " + ShellQuote(quests + "/BAD.QST") + " " + ShellQuote(quests + "/GOOD.QST"));
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.output, quests + "/BAD.QST: entity 5 (Goblin) has effect code 30, not 0 to 21\n" +
                             quests + "/BAD.QST: the quest cannot be won: its goal is not 1 and " +
                             "nothing the heroes reach has effect 20 or 21\n" + quests +
                             "/GOOD.QST: ok\n");
  EXPECT_EQ(run("check " + ShellQuote(quests + "/NONE.QST")).status, 1);
  // A file beside it whose name differs only in case: one of the two is out of the game's
  // reach, which the checker says on standard error.
  std::filesystem::copy_file(folder_ / "QUESTS" / "GOOD.QST", folder_ / "QUESTS" / "good.qst");
  // The name clash is a notice and not a finding, so the file still counts as ok and the status
  // stays 0.
  const ReplayResult twins = run("check " + ShellQuote(quests + "/good.qst"));
  EXPECT_EQ(twins.status, 0);
  EXPECT_EQ(twins.output, "kwquest: " + quests +
                              "/good.qst: GOOD.QST beside it differs only in case; the game sees "
                              "only GOOD.QST\n" +
                              quests + "/good.qst: ok\n");
  // Status 2 sets this call apart from 1, which stands for findings or a file that is not there.
  EXPECT_EQ(run("list").status, 2);
}

}  // namespace

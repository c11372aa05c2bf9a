// kwquest add, list, set and remove, as an author runs them on a quest in a game folder of the
// test's own; and a first quest made with nothing but the tools and the editor, then won.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/quest_reader.h"
#include "machine/machine.h"
#include "questmake/questmake.h"
#include "support/dump_reader.h"
#include "support/machine_fixture.h"
#include "support/replay_runner.h"

namespace fs = std::filesystem;

namespace {

// Runs a command line through the shell and gathers what it prints. Stderr is joined to stdout, so
// a test can compare errors and normal output as one string. The pipe is read to its end before
// pclose waits, so a command with much output cannot block on a full pipe.
ReplayResult Shell(const std::string& command) {
  ReplayResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = ::pclose(pipe);
  // An exit code lies between 0 and 255, so -1 can only mean that the shell did not end by an exit
  // of its own.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Splits at the newlines and drops them. The newline that ends a text opens no further line:
// "a\nb\n" gives two lines, so back() is the last line printed and size() the number of lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Takes a snapshot of a folder, path to bytes, so comparing two of them shows a changed, an added
// and a missing file alike. The walk does not enter linked folders, which keeps GRAPHICS and SOUND
// out, and an empty folder leaves no entry.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> all;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) all[entry.path().string()] = ReadWhole(entry.path().string());
  }
  return all;
}

// A record of the quest maker's source.
std::string Record(const std::string& name, int picture, int kind, int effect = 0, int amount = 0) {
  // Only the name, picture, kind, effect and amount vary; the other values are fixed, so two
  // records differ just where a test wants them to. The kinds are 1 hero, 2 monster, 3 object and
  // 4 scenery.
  return "Name:  " + name + "\nPict:  " + std::to_string(picture) +
         "\nKind:  " + std::to_string(kind) +
         "\nWalk:  4\nOff:   3\nDef:   2\nLife:  4\nMind:  3\nGold:  5\nKeys R:0\nKeys B:0\n"
         "Effect:" +
         std::to_string(effect) + "\nAmount:" + std::to_string(amount) +
         "\nRow:   3\nStays: 0\nAfter: 0\nMsg1:  -\nMsg2:  -\nOrient:0\nOffA:  1\nOffB:  1\n"
         "Shadow:2\nBright:0\n";
}

// Gives each test a game folder of its own and three ways to act on it: Kwquest runs the tool,
// Play runs a harness script, and Make writes a quest directly from source when a test needs
// records or a board that the tool's commands would not give.
class RecordsTest : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    for (const char* d : {"GRAPHICS", "SOUND"}) {
      // Links serve for the game's data, which the tests only read. With GRAPHICS present the tool
      // takes this folder for a whole game folder, and not for a player's folder laid over the
      // installed data.
      fs::create_directory_symlink(fs::path(KW_GAME_DIR) / d, folder_ / d);
    }
  }
  // kwquest with these arguments, acting on the test's folder as the player's folder.
  ReplayResult Kwquest(const std::string& args) {
    // The arguments reach the shell as they stand, so a caller quotes whatever holds blanks or
    // special characters, as in --title 'The Goblin Cellar'.
    return Shell(ShellQuote(KWQUEST_PATH) + " " + args + " --dir " + ShellQuote(folder_.string()));
  }
  // The harness on a script of tests/fixtures/first_quest, its dumps and screens in the folder.
  ReplayResult Play(const std::string& script) {
    // The fixture itself stays untouched: its text is changed in memory, and the copy put in the
    // test's folder under the same name is what the harness plays.
    std::string text = ReadWhole(std::string(KW_FIXTURES) + "/first_quest/" + script);
    text = DumpsInto(text, folder_.string());
    const size_t screen = text.find("screen ");
    // "screen " is seven characters long, so the folder goes in right before the file name. Only
    // the first screen command of a script is redirected this way.
    if (screen != std::string::npos) text.insert(screen + 7, folder_.string() + "/");
    Put(script, text);
    return RunReplay({"--dir", folder_.string(), "--script", (folder_ / script).string(), "--clock",
                      "09:30:00.00"});
  }
  // A quest made by the quest maker: the heroes, the records, the board's entity rows.
  void Make(const std::string& name, const std::string& records,
            const std::vector<std::string>& entities) {
    // The four heroes are records 1 to 4, so the first record a caller passes is number 5. A test
    // that names a record in an effect or on the board has to count from there.
    std::string source =
        "Title: Records\nAuthor:Tests\nVersn: 100\nGoal:  0\nTag:   REC\nHeroes:1000\n"
        "Brief: one\nBrief: two\nBrief: three\nBrief: four\n";
    for (const char* hero : {"Hagen", "Wren", "Dorrik", "Ysolde"}) source += Record(hero, 1, 1);
    source += records + "%floors a=2\n";
    for (int y = 0; y < BoardRows; ++y) source += std::string(BoardColumns, 'a') + "\n";
    // The letters a to f stand for records 5 to 10 in the entity rows. The 'a' of the floor rows
    // above is a separate legend, where it means floor 2.
    source += "%doors\n%entities H=1 W=2 D=3 Y=4 a=5 b=6 c=7 d=8 e=9 f=10\n";
    for (int y = 0; y < BoardRows; ++y) {
      // A caller gives only the rows that hold something. The rows missing at the end are filled
      // with empty ones of 26 cells, so the board always has its full height.
      source += (size_t(y) < entities.size() ? entities[size_t(y)] : std::string(26, '.')) + "\n";
    }
    std::string error;
    fs::create_directories(folder_ / "QUESTS");
    // A failed assertion here leaves only Make, not the test that called it; the test goes on and
    // is marked as failed.
    ASSERT_TRUE(MakeQuest(source, name, error)) << error;
  }
};

// The guide's first quest: new, add, the editor's painting through the harness, check, and a
// script that wins it.
TEST_F(RecordsTest, AFirstQuestMadeWithTheToolsAndTheEditorIsWon) {
  ReplayResult run = Kwquest("new FIRST --title 'The Goblin Cellar' --author 'A. Newcomer'");
  ASSERT_EQ(run.status, 0) << run.output;
  run = Kwquest("add FIRST goblin --count 2");
  // A new quest already holds five records, the four heroes and a stair, so the two goblins become
  // 6 and 7 and the chest becomes 8.
  EXPECT_EQ(run.output, "added 6 to 7: Goblin\n");
  run = Kwquest("add FIRST chest");
  EXPECT_EQ(run.output, "added 8: Chest\n");

  run = Play("paint.txt");
  ASSERT_EQ(run.status, 0) << run.output;
  // A BMP file begins with the letters BM, which is enough to show that the script saved a
  // picture.
  EXPECT_EQ(Get("browser.bmp").substr(0, 2), "BM");
  run = Kwquest("list FIRST");
  const std::vector<std::string> list = Lines(run.output);
  ASSERT_EQ(list.size(), 8u) << run.output;
  // The list counts from 0 and the records from 1, so list[5] is record 6. The cells at the ends
  // of these lines come from the painting in paint.txt, since add puts nothing on the board.
  EXPECT_EQ(list[5],
            " 6  Goblin         monster  Life 4 Off 3 Def 2 Mind 3 Walk 5, 10 gold; at (8, 3)");
  EXPECT_EQ(list[6],
            " 7  Goblin         monster  Life 4 Off 3 Def 2 Mind 3 Walk 5, 10 gold; at (9, 5)");
  EXPECT_EQ(list[7], " 8  Chest          object   50 gold; at (12, 1)");
  run = Kwquest("check FIRST");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "FIRST: ok\n");

  run = Play("play.txt");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string victory = Get("victory.json");
  EXPECT_EQ(DumpNumbers(victory, "QuestEndState"), std::vector<long>{QuestWon});
  EXPECT_NE(victory.find("\"QuestAuthor\": \"A. Newcomer\""), std::string::npos);
}

// Follows one quest through add, set and list, comparing the whole text printed, then loads it
// with the game's own reader to see that the file says the same as the tool.
TEST_F(RecordsTest, ListShowsWhatAddAndSetDid) {
  ASSERT_EQ(Kwquest("new MINE").status, 0);
  // Kept before the first add, because the backup must later equal exactly this version.
  const std::string first = Get("QUESTS/MINE.QST");
  EXPECT_EQ(Kwquest("add MINE cultist").output, "added 6: Cultist\n");
  EXPECT_EQ(Get("QUESTS/MINE.BAK"), first) << "the version before is the backup";
  // The quest may be named in small letters and with its extension, and a KeysR argument sets the
  // field that the file writes as "Keys R".
  EXPECT_EQ(Kwquest("add mine.qst chest --name 'Old chest' Gold=80 KeysR=1").output,
            "added 7: Old chest\n");
  EXPECT_EQ(Kwquest("add MINE bookcase").output,
            "added 8: Bookcase (two cells: in the editor, b puts the invisible block into the "
            "cell east of it, or south with Orient=2)\n");
  ReplayResult run = Kwquest("set MINE 6 Name=Shaman Life=7 off=-2 Msg1='The shaman falls.'");
  EXPECT_EQ(run.status, 0) << run.output;
  // Effect 10 takes its target from two fields: Amount is the column and Row the row, so 5 and 6
  // are told as (5, 6). Stays=1 is what adds "again and again".
  run = Kwquest("set MINE 7 Effect=10 Amount=5 Row=6 Stays=1");
  EXPECT_EQ(run.output,
            "record 7, Old chest: 80 gold, 1 red key, moves the taker to (5, 6), "
            "again and again\n");
  run = Kwquest("list MINE");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output,
            " 1  Hagen          hero     Life 10 Off 4 Def 3 Mind 3 Walk 6, 30 gold; at (2, 2)\n"
            " 2  Wren           hero     Life 7 Off 3 Def 2 Mind 4 Walk 7, 30 gold; at (3, 2)\n"
            " 3  Dorrik         hero     Life 9 Off 3 Def 4 Mind 3 Walk 5, 30 gold; at (2, 3)\n"
            " 4  Ysolde         hero     Life 6 Off -4 (magic) Def 1 Mind 8 Walk 5, 30 gold; at "
            "(3, 3)\n"
            " 5  Stair          object   wins the quest; at (11, 7)\n"
            " 6  Shaman         monster  Life 7 Off -2 (magic) Def 2 Mind 6 Walk 4, 30 gold; not "
            "on the board\n"
            " 7  Old chest      object   80 gold, 1 red key, moves the taker to (5, 6), again and "
            "again; not on the board\n"
            " 8  Bookcase       scenery  not on the board\n");
  // The game reads what the tool wrote, field by field.
  machine::SetWorkingFolder(folder_.string());
  LoadQuest("MINE");
  ASSERT_EQ(ReadReport.status, QuestReadReport::Read);
  EXPECT_EQ(ReadReport.fieldErrors, 0);
  EXPECT_EQ(EntityCount, 8);
  // Entities is indexed by record number, counted from 1, so no shift is needed between the tool's
  // numbers and the game's.
  EXPECT_EQ(Entities[6].Message1.str(), "The shaman falls.");
  EXPECT_EQ(Entities[8].OffsetB, 2);
  // A stair is the goal only where the quest's goal is not "no monster left".
  Make("CLEAR", "", {});
  const std::string clear = Get("QUESTS/CLEAR.QST");
  // Make always writes goal 0, so the line is changed in the finished file. "Goal:  0" is eight
  // characters long, and the text after it is joined on again unchanged.
  Put("QUESTS/CLEAR.QST", clear.substr(0, clear.find("Goal:  0")) + "Goal:  1" +
                              clear.substr(clear.find("Goal:  0") + 8));
  EXPECT_EQ(Kwquest("add CLEAR stairs").status, 0);
  EXPECT_EQ(Lines(Kwquest("list CLEAR").output).back(),
            " 5  Stair          scenery  not on the board");
}

// The bestiary's monsters grow stronger with the pictures' ladder; the ghost and the cultist
// strike the mind.
TEST_F(RecordsTest, TheMonstersRiseWithTheirPictures) {
  ASSERT_EQ(Kwquest("new LADDER").status, 0);
  // The order matters: the monsters become records 6 to 18 in this order, and the loop below
  // expects record n to have picture n - 1, from 5 for the rat to 17 for the fiend.
  const char* monsters[] = {"rat",  "bat",   "spider",  "goblin", "skeleton", "zombie", "orc",
                            "ooze", "ghost", "cultist", "troll",  "golem",    "fiend"};
  for (const char* m : monsters) ASSERT_EQ(Kwquest(std::string("add LADDER ") + m).status, 0) << m;
  machine::SetWorkingFolder(folder_.string());
  LoadQuest("LADDER");
  ASSERT_EQ(EntityCount, 5 + 13);
  int before = 0;
  for (int n = 6; n <= EntityCount; ++n) {
    const SpecialEntity& e = Entities[n];
    EXPECT_EQ(e.Picture, n - 1) << e.Name.str();
    EXPECT_EQ(e.Kind, KindMonster);
    // Pictures 13 and 14 are the ghost, record 14, and the cultist, record 15. A negative Off
    // marks an attack by magic.
    EXPECT_EQ(e.Off < 0, e.Picture == 13 || e.Picture == 14) << e.Name.str();
    // The absolute value lets a magic attack count by its size; a plain sum would make the ghost
    // and the cultist look weaker. Equal strength is allowed from one step to the next.
    const int strength = std::abs(e.Off) + e.Def + e.Life + e.Mind;
    EXPECT_GE(strength, before) << e.Name.str();
    before = strength;
  }
}

// Runs many refused commands on one folder and compares the folder only once, after all of them.
// Each must give status 2 and a single line of output.
TEST_F(RecordsTest, BadInputIsOneLineAndLeavesEverythingAsItWas) {
  ASSERT_EQ(Kwquest("new MINE").status, 0);
  ASSERT_EQ(Kwquest("add MINE goblin").status, 0);
  // The lever is record 5 and its effect 12 with Amount 4 puts record 9 on the board. The rats are
  // records 6 to 10, so there is one to remove below record 9 and one above it.
  Make("TWELVE",
       Record("Lever", 25, 3, 12, 4) + Record("Rat", 5, 2) + Record("Rat", 5, 2) +
           Record("Rat", 5, 2) + Record("Rat", 5, 2) + Record("Rat", 5, 2),
       {"HWDY......................"});
  // A good quest under a wrong extension, so that the name alone can be the reason for the
  // refusal.
  Put("QUESTS/NOTAQUEST.TXT", Get("QUESTS/MINE.QST"));
  Put("QUESTS/NOMAP.QST", "Title: No map\r\n");
  const std::string mine = Get("QUESTS/MINE.QST");
  // The extra Name line goes in right before the first line that starts with '#': the + 2 steps
  // over the line break, which stays with the text in front.
  Put("QUESTS/STRAY.QST", mine.substr(0, mine.find("\r\n#") + 2) + "Name:  Stray\r\n" +
                              mine.substr(mine.find("\r\n#") + 2));
  // Taken after every quest of the setup is written, since the comparison below must see only what
  // the refused commands do.
  const auto before = Contents(folder_);
  // The message is only the beginning of what is expected after "kwquest: ", so long lists of
  // kinds or fields need not be repeated here. MINE has six records, which is why 7 is both the
  // next record to add and the first missing one.
  struct Case {
    std::string args, message;
  } cases[] = {
      {"add MINE dragon", "unknown kind 'dragon': the kinds are rat bat spider"},
      {"add MINE goblin Colour=3", "unknown field 'Colour': the fields are Name, Pict, Kind"},
      {"add MINE goblin Walk=200", "Walk=200: Walk holds 0 to 127"},
      {"add MINE goblin Off=x", "Off=x: Off holds -128 to 127"},
      {"add MINE goblin Kind=1", "Kind=1: Kind holds 2 (monster), 3 (object) or 4 (scenery)"},
      {"add MINE goblin Name=", "Name='': Name holds 1 to 13 characters"},
      {"add MINE goblin Name=Bartholomew-the-third", "Name='Bartholomew-the-third'"},
      {"add MINE goblin After=50", "After=50: After holds 0, a picture 1 to 42, or 255"},
      {"add MINE goblin Effect=22", "Effect=22: Effect holds 0 to 21"},
      {"add MINE lever Effect=10 Amount=26", "record 7: effect 10 acts on the cell"},
      {"add MINE chest Effect=16 Amount=2", "record 7: effect 16 puts record Amount = 2"},
      {"add MINE goblin --count 0", "--count 0: a number 1 to 98 is wanted"},
      {"add NOSUCH goblin", "no quest NOSUCH (neither a file nor a quest of the game)"},
      {"add " + ShellQuote((folder_ / "QUESTS/NOTAQUEST.TXT").string()) + " goblin",
       (folder_ / "QUESTS/NOTAQUEST.TXT").string() + " is no DOS quest name"},
      {"add NOMAP goblin", (folder_ / "QUESTS/NOMAP.QST").string() + " cannot be read by the game"},
      {"add STRAY goblin", (folder_ / "QUESTS/STRAY.QST").string() +
                               " holds field lines after its 6 records that make no whole"},
      {"set MINE 7 Life=3", "no record 7 in "},
      {"set MINE 0 Life=3", "no record 0 in "},
      {"set MINE 1 Kind=2", "Kind=2: Kind holds 1: records 1 to 4 are the heroes"},
      {"set MINE 6 Life", "'Life' is no FIELD=VALUE"},
      {"set MINE 6 Msg1=" + ShellQuote("caf\xC3\xA9"), "Msg1='caf\xC3\xA9': Msg1 holds 0 to 80"},
      {"list NOSUCH", "no quest NOSUCH"},
      {"remove MINE 2", "record 2, Wren, is one of the four heroes, who always stay"},
      {"remove MINE 5", "record 5, Stair, stands on the board at (11, 7): clear it there"},
      {"remove MINE 9", "no record 9 in "},
      {"remove TWELVE 6", "record 6, Rat: record 5, Lever, puts record 9 on the board (effect 12)"},
      {"new TOOLONGNAME", "'TOOLONGNAME' is not a quest name"},
  };
  for (const Case& c : cases) {
    const ReplayResult run = Kwquest(c.args);
    EXPECT_EQ(run.status, 2) << c.args << ": " << run.output;
    EXPECT_EQ(run.output.rfind("kwquest: " + c.message, 0), 0u) << c.args << ": " << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << c.args;
  }
  // Over the installed data (a player's folder without GRAPHICS), the shipped quests stay.
  fs::create_directories(folder_ / "player");
  // Calls Shell directly, because Kwquest would add the test's own folder, which has GRAPHICS and
  // so would not lead to the shipped quests.
  const ReplayResult shipped = Shell(ShellQuote(KWQUEST_PATH) + " add 01TUTOR goblin --dir " +
                                     ShellQuote((folder_ / "player").string()));
  EXPECT_EQ(shipped.status, 2);
  EXPECT_NE(shipped.output.find("is a shipped quest, which stays as shipped: make a copy of your "
                                "own with kwquest new NAME --from 01TUTOR\n"),
            std::string::npos)
      << shipped.output;
  // The new player folder does not upset this comparison, as a folder without files has no entry
  // in the snapshot.
  EXPECT_TRUE(Contents(folder_) == before) << "a refused command changed a file";
  // Past record 9, the shift leaves record 9 as it is.
  EXPECT_EQ(Kwquest("remove TWELVE 10").status, 0);
}

// The records after a removed one move down, and with them the board's numbers and the effect
// 16 that names one of them.
TEST_F(RecordsTest, RemoveRenumbersTheRecordsAfterIt) {
  // The records are 5 Spare, 6 Mimic chest, 7 Bat, 8 Mimic and 9 Crate. The chest becomes record 8
  // and the crate record 7, and the board holds 6, 7 and 9 in columns 2, 5 and 8 of row 1.
  Make("SHIFT",
       Record("Spare", 5, 2) + Record("Mimic chest", 18, 3, 16, 8) + Record("Bat", 6, 2) +
           Record("Mimic", 18, 2) + Record("Crate", 35, 3, 16, 7),
       {"HWDY......................", "..b..c..e................."});
  // The mimic does not stand on the board, so the chest's effect is the only thing that can hold
  // it back.
  ReplayResult run = Kwquest("remove SHIFT 8");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output,
            "kwquest: record 8, Mimic, is what record 6, Mimic chest, becomes (effect "
            "16): change that first\n");
  run = Kwquest("remove SHIFT 5");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "removed record 5, Spare; the records after it are one lower\n");
  machine::SetWorkingFolder(folder_.string());
  LoadQuest("SHIFT");
  ASSERT_EQ(ReadReport.status, QuestReadReport::Read);
  ASSERT_EQ(EntityCount, 8);
  EXPECT_EQ(Entities[5].Name.str(), "Mimic chest");
  // Effect counts from 1 here, so Effect[2] is the Amount line: the 8 written for the chest must
  // now read 7.
  EXPECT_EQ(Entities[5].Effect[2], 7) << "it becomes the mimic, now record 7";
  EXPECT_EQ(Entities[8].Effect[2], 6) << "the crate becomes the bat, now record 6";
  // Each number on the board drops by one with its record, 6, 7 and 9 to 5, 6 and 8, while the
  // hero in the corner, below the removed record, keeps number 1.
  EXPECT_EQ(CellOf(SpecialLayer, 2, 1), 5);
  EXPECT_EQ(CellOf(SpecialLayer, 5, 1), 6);
  EXPECT_EQ(CellOf(SpecialLayer, 8, 1), 8);
  EXPECT_EQ(CellOf(SpecialLayer, 0, 0), 1);
}

// Tries both sides of the limit: 5 + 94 makes 99 and is refused, 5 + 93 makes 98 and is taken.
// That the second add starts at 6 shows that the refused one added no part of its 94.
TEST_F(RecordsTest, AFullQuestRefusesThe99thRecord) {
  ASSERT_EQ(Kwquest("new FULL").status, 0);
  ReplayResult run = Kwquest("add FULL rat --count 94");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output, "kwquest: " + (folder_ / "QUESTS/FULL.QST").string() +
                            " holds 5 records; 94 more would make 99, and the game reads at "
                            "most 98\n");
  run = Kwquest("add FULL rat --count 93");
  EXPECT_EQ(run.output, "added 6 to 98: Giant rat\n");
  const std::string full = Get("QUESTS/FULL.QST");
  run = Kwquest("add FULL bat");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output, "kwquest: " + (folder_ / "QUESTS/FULL.QST").string() +
                            " holds 98 records; 1 more would make 99, and the game reads at "
                            "most 98\n");
  EXPECT_EQ(Get("QUESTS/FULL.QST"), full);
  machine::SetWorkingFolder(folder_.string());
  LoadQuest("FULL");
  EXPECT_EQ(ReadReport.status, QuestReadReport::Read);
  EXPECT_EQ(EntityCount, 98);
  EXPECT_EQ(Entities[98].Name.str(), "Giant rat");
  EXPECT_EQ(CellOf(SpecialLayer, 11, 7), 5) << "the board is read after the 98th record";
}

// The write of a changed quest, stopped: a full disk when the new version is written, and a
// kill at every file call from there on (strace's fault injection). The quest is always whole,
// old or new, and the backup the one before or the previous version.
TEST_F(RecordsTest, AStoppedWriteLeavesTheQuestWhole) {
#ifdef KW_SANITIZED
  GTEST_SKIP() << "runs kwquest some twenty times under strace: the plain build runs them";
#endif
  // A trial run on a harmless command tells whether strace is installed and allowed to trace, so a
  // machine without it skips the test and does not fail it.
  if (std::system("strace -o /dev/null true > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  ASSERT_EQ(Kwquest("new MINE").status, 0);
  ASSERT_EQ(Kwquest("add MINE rat").status, 0);
  const std::string quest = (folder_ / "QUESTS/MINE.QST").string();
  const std::string old = Get("QUESTS/MINE.QST"), oldBackup = Get("QUESTS/MINE.BAK");
  const auto before = Contents(folder_);
  // One command serves every run below. The numbers of its file calls, taken from one run, are
  // used to stop the later ones, so each run has to start from the same files.
  const std::string set =
      ShellQuote(KWQUEST_PATH) + " set MINE 6 Life=5 --dir " + ShellQuote(folder_.string());

  // The -P option limits the error to writes on the .SAVING file, so the tool can still print its
  // message. Status 1 sets a failed write apart from the 2 of bad input.
  ReplayResult run = Shell("strace -o /dev/null -P " + ShellQuote(quest + ".SAVING") +
                           " -e trace=write -e inject=write:error=ENOSPC " + set);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "kwquest: cannot write " + quest +
                            " (No space left on device): it is left as it was\n");
  EXPECT_TRUE(Contents(folder_) == before) << "the full disk left something changed";

  // The trace is written beside the test's folder and not inside it, and is removed as soon as it
  // has been read.
  const std::string trace =
      (folder_.parent_path() / (folder_.filename().string() + ".trace")).string();
  // This undisturbed run gives two things at once: the new version of the quest, to compare with
  // later, and the list of file calls at which to kill.
  ASSERT_EQ(Shell("strace -o " + ShellQuote(trace) + " -e trace=%file,%desc,fsync " + set).status,
            0);
  const std::string changed = Get("QUESTS/MINE.QST");
  ASSERT_NE(changed, old);
  // The calls of the write, each with its number among the calls of its name.
  struct Call {
    std::string name, line;
    int number;
  };
  std::vector<Call> calls;
  std::map<std::string, int> counts;
  bool writing = false;
  for (const std::string& line : Lines(ReadWhole(trace))) {
    const size_t paren = line.find('(');
    if (paren == std::string::npos || line.starts_with("+++") || line.starts_with("---")) continue;
    const std::string name = line.substr(0, paren);
    // Counting starts with the first call of the process, even before the write begins, because
    // strace's when= counts so too. If the third openat is the first to name the .SAVING file, it
    // must carry number 3.
    const int number = ++counts[name];
    // Once the .SAVING file has been named, all later calls belong to the list, including those
    // that do not mention it, such as an fsync on a number.
    writing = writing || line.find(".QST.SAVING") != std::string::npos;
    if (writing) calls.push_back({name, line, number});
  }
  fs::remove(trace);
  // With an empty or very short list the loop below would pass without having tried much.
  ASSERT_GE(calls.size(), 10u);
  int olds = 0, news = 0;
  for (const Call& call : calls) {
    // Clearing the whole folder also removes a .SAVING file left by the kill before, so each round
    // starts from the old quest and the old backup alone.
    fs::remove_all(folder_ / "QUESTS");
    Put("QUESTS/MINE.QST", old);
    Put("QUESTS/MINE.BAK", oldBackup);
    run = Shell("strace -o /dev/null -e trace=" + call.name + " -e inject=" + call.name +
                ":signal=KILL:when=" + std::to_string(call.number) + " " + set);
    const std::string found = Get("QUESTS/MINE.QST"), backup = Get("QUESTS/MINE.BAK");
    // The bytes must match one version entirely; an empty, missing or half-written quest equals
    // neither. The backup may be the earlier one, if the kill came before it was replaced, or the
    // old quest, if after.
    EXPECT_TRUE(found == old || found == changed) << "killed at " << call.line;
    EXPECT_TRUE(backup == oldBackup || backup == old) << "killed at " << call.line;
    ++(found == old ? olds : news);
  }
  // Both counts above zero show that the kills fell on both sides of the moment when the new quest
  // takes the old one's place.
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
  std::printf("kills at %zu file calls of kwquest's write: %d left the old quest, %d the new\n",
              calls.size(), olds, news);
}

}  // namespace

/*
 * Writes small quest texts into the test's folder, loads them by name and compares the board's
 * globals, the message lines and ReadReport with what the text should give. The texts are put
 * together from header, records and map part, and a case changes single lines by index before
 * LoadQuest runs; the library tests at the end use ListQuests and ReadQuest instead. The results
 * are globals, and a load can leave old values standing, so several tests plant a value first to
 * tell a written one from a kept one. The indexes rely on a fixed layout: 10 header lines, then 23
 * lines for a whole record, then the map part.
 */
#include "board/quest_reader.h"

#include <cstring>
#include <filesystem>

#include "board/board.h"
#include "board/quest_support.h"
#include "shell/menus.h"

namespace {

// 19 rows of 26 cells make 494 cells, and the doors have one row and one column more, 20 by 27, so
// 540 edges. The line numbers expected further down depend on both counts.
constexpr int Cells = BoardRows * BoardColumns;
constexpr int Edges = DoorRows * DoorColumns;

// The message that begins with prefix, or "" when none does.
std::string MessageStarting(const std::string& prefix) {
  // Searched from the highest index down, so the later line wins when two share the prefix. The
  // second argument of rfind allows a match at position 0 only.
  for (int i = 6; i >= 1; --i) {
    if (MessageLines[i].str().rfind(prefix, 0) == 0) return MessageLines[i].str();
  }
  return "";
}

// Flat copies in the order of the board's own tables, one byte a value, so that they can be
// written out as a map part and later compared as raw memory.
struct Layers {
  uint8_t floors[Cells], doors[Edges], specials[Cells];
};

// Layers with a little of everything: floors 1 to 24, every door byte, entities 0 to 99.
Layers SampleLayers() {
  Layers l;
  // Never 0 and never above 24, because the reader refuses a quest with a floor outside 1 to 24.
  // Cell 23 gets 24 and cell 24 starts again at 1.
  for (int i = 0; i < Cells; ++i) l.floors[i] = uint8_t(1 + i % 24);
  // With 540 edges the 256 byte values go round twice, and the last 28 edges get 0 to 27.
  for (int i = 0; i < Edges; ++i) l.doors[i] = uint8_t(i % 256);
  for (int i = 0; i < Cells; ++i) l.specials[i] = uint8_t(i % 100);
  return l;
}

// Compares whole layers, so a single value that is lost or read twice shows up, as it shifts those
// behind it.
void ExpectLayers(const Layers& l) {
  EXPECT_EQ(std::memcmp(FloorLayer, l.floors, Cells), 0);
  EXPECT_EQ(std::memcmp(DoorLayer, l.doors, Edges), 0);
  EXPECT_EQ(std::memcmp(SpecialLayer, l.specials, Cells), 0);
}

Lines FourHeroes() {
  return Record("Ann") + Record("Bob") + Record("Cid") + Record("Dee");
}

}  // namespace

using ReaderTest = QuestTest;

// One full load, from the header to the last map value. The fifth record carries numbers that need
// different widths, so that each field's storage size shows in the result.
TEST_F(ReaderTest, ReadsHeaderEntitiesAndMap) {
  Layers l = SampleLayers();
  Lines record = Record("Eve", 2);
  record[3] = Field("Walk:", "200");
  record[8] = Field("Gold:", "200");
  record[11] = Field("Eff1:", "-999");
  record[16] = Field("Msg1:", "You feel watched.");
  PutQuest("FOUR", Header() + FourHeroes() + record + MapPart(l.floors, l.doors, l.specials));
  // Slot 6 lies just past the five records and slot 99 is filled by the loader itself. Both get a
  // picture beforehand, or the zeros expected below would prove nothing.
  Entities[6].Picture = 7;
  Entities[99] = SpecialEntity{};
  Entities[99].Picture = 5;

  LoadQuest("FOUR");

  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"@2", "Loading quest FOUR.QST@32", "Quest version 100@2",
                                      "Special entities data loaded (5). 0 errors.@2",
                                      "Map data loaded.@2", "Current map is Tests by Us.@2"}));
  EXPECT_TRUE(QuestLoaded);
  EXPECT_TRUE(MapSectionSeen);
  EXPECT_EQ(QuestFileName.str(), "FOUR");
  EXPECT_EQ(QuestTitle.str(), "Tests");
  EXPECT_EQ(QuestAuthor.str(), "Us");
  EXPECT_EQ(QuestGoal, 1);
  EXPECT_EQ(QuestTag.str(), "T1");
  EXPECT_EQ(Briefing[1].str(), "one");
  EXPECT_EQ(Briefing[4].str(), "four");
  EXPECT_EQ(EntityCount, 5);
  EXPECT_EQ(Entities[1].Name.str(), "Ann");
  EXPECT_EQ(Entities[4].Name.str(), "Dee");
  const SpecialEntity& e = Entities[5];
  EXPECT_EQ(e.Name.str(), "Eve");
  EXPECT_EQ(e.Picture, 3);
  EXPECT_EQ(e.Kind, KindMonster);
  EXPECT_EQ(e.Walk, -56);  // 200 in eight bits
  EXPECT_EQ(e.Gold, 200);  // sixteen bits
  EXPECT_EQ(e.Effect[1], -999);
  EXPECT_EQ(e.Message1.str(), "You feel watched.");
  EXPECT_EQ(e.Message2.str(), "-");
  EXPECT_EQ(e.OffsetB, 3);
  EXPECT_EQ(e.Shadow, 2);
  // The record that met the '#' line: the line became its name, its picture is cleared.
  EXPECT_EQ(Entities[6].Name.str(), std::string(13, '#'));
  EXPECT_EQ(Entities[6].Picture, 0);
  EXPECT_EQ(Entities[99].Name.str(), "invis. block");
  EXPECT_EQ(Entities[99].Picture, 0);
  ExpectLayers(l);
}

// A goal keeps at most three characters, so 1234 gives 123. After a first digit a letter counts as
// the digit 0, so 12x gives 120 and -1x gives -10, while a blank ends the number. Text without a
// digit at its start, or right after the minus, adds one field error and leaves the old goal; the
// load goes on.
TEST_F(ReaderTest, NumberFields) {
  struct Case {
    const char* text;
    int16_t goal;  // 555: no value delivered
    int errors;
  } cases[] = {
      {"-12", -12, 0}, {"7", 7, 0},    {"12x", 120, 0}, {"x", 555, 1},   {"1234", 123, 0},
      {"-", 555, 1},   {" 5", 555, 1}, {"1 2", 1, 0},   {"-1x", -10, 0}, {"", 555, 1},
  };
  for (const Case& c : cases) {
    Lines header = Header();
    header[3] = Field("Goal:", c.text);
    PutQuest("N", header + Record("Ann") + PlainMap());
    // Set anew in each round, since a refused field leaves the goal alone and the previous case's
    // result would otherwise still stand there.
    QuestGoal = 555;
    LoadQuest("N");
    EXPECT_EQ(QuestGoal, c.goal) << '"' << c.text << '"';
    EXPECT_EQ(MessageStarting("Special"),
              "Special entities data loaded (1). " + std::to_string(c.errors) + " errors.")
        << '"' << c.text << '"';
    EXPECT_EQ(ReadReport.fieldErrors, c.errors);
  }
}

// Each character stands for one hero, and anything missing or not a digit gives 0. The second case
// shows that missing digits are written too: hero 3 was 1 after "1010" and must be 0 after "01".
TEST_F(ReaderTest, HeroesInPlayTakeOneDigitEach) {
  struct Case {
    const char* text;
    uint8_t heroes[4];
  } cases[] = {{"1010", {1, 0, 1, 0}}, {"01", {0, 1, 0, 0}}, {"1x11", {1, 0, 1, 1}}};
  for (const Case& c : cases) {
    Lines header = Header();
    header[5] = Field("Heroes:", c.text);
    PutQuest("H", header + Record("Ann"));
    LoadQuest("H");
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(HeroInPlay[j], c.heroes[j - 1]) << c.text << " " << j;
  }
}

// The version is the third header line, so title and author are already taken over when it is
// checked. Records and map come after it and must leave no trace.
TEST_F(ReaderTest, AnIncompatibleVersionLoadsNothingElse) {
  Lines early = Header();
  early[2] = std::string(56, '#');  // the version line is missing: the map starts early
  struct Case {
    Lines header;
    const char* shown;
  } cases[] = {{Header("101"), "Quest version 101"},
               {Header("x"), "Quest version 0"},
               {early, "Quest version 0"}};
  for (const Case& c : cases) {
    // The old name and the floor value 9 must survive the refused load, while the title must
    // change, because it is read before the version.
    Entities[1].Name = "Old";
    std::memset(FloorLayer, 9, sizeof FloorLayer);
    QuestTitle = "Before";
    PutQuest("V", c.header + Record("New") + PlainMap());
    LoadQuest("V");
    EXPECT_EQ(MessageLines[5].str(), c.shown);
    EXPECT_EQ(LastMessage(), "Incompatible mapversion! Map will not load.");
    EXPECT_EQ(ReadReport.status, QuestReadReport::WrongVersion);
    EXPECT_EQ(FailureMessage(ReadReport), LastMessage());
    EXPECT_EQ(QuestTitle.str(), "Tests");
    EXPECT_EQ(Entities[1].Name.str(), "Old");
    EXPECT_EQ(FloorLayer[0], 9);
    EXPECT_FALSE(QuestLoaded);
    EXPECT_FALSE(MapSectionSeen);
  }
}

// A comment line taken for a field would push the later fields out of step, so the checks look at
// the fourth record, where such a shift would have added up.
TEST_F(ReaderTest, CommentsMayStandBetweenAnyFields) {
  Lines plain = Header() + FourHeroes();
  Lines commented = {"| a quest"};
  for (const std::string& line : plain) commented = commented + Lines{line, "|", "| more"};
  PutQuest("C", commented + PlainMap());
  LoadQuest("C");
  EXPECT_EQ(EntityCount, 4);
  EXPECT_EQ(MessageStarting("Special"), "Special entities data loaded (4). 0 errors.");
  EXPECT_EQ(Entities[4].Name.str(), "Dee");
  EXPECT_EQ(Entities[4].Brightness, 0);
  EXPECT_EQ(Entities[4].Shadow, 2);
  EXPECT_EQ(HeroInPlay[3], 1);
  EXPECT_EQ(LastMessage(), "Current map is Tests by Us.");
}

TEST_F(ReaderTest, WithoutAMapPartTheBoardIsTheDefaultPattern) {
  // Filled with 7 so that the zeros expected at the end must come from the load.
  std::memset(DoorLayer, 7, sizeof DoorLayer);
  std::memset(SpecialLayer, 7, sizeof SpecialLayer);
  PutQuest("D", Header() + FourHeroes());
  LoadQuest("D");
  EXPECT_EQ(LastMessage(), "Map data not loaded.");
  EXPECT_TRUE(QuestLoaded);  // the last record, ended by the end of the file, does not count
  EXPECT_EQ(EntityCount, 3);
  EXPECT_EQ(ReadReport.status, QuestReadReport::WithoutMap);
  EXPECT_EQ(ReadReport.entities, 3);
  // A quest without a map part counts as loaded, so there is no failure text although the message
  // line says that the map data is missing.
  EXPECT_EQ(FailureMessage(ReadReport), "");
  EXPECT_FALSE(MapSectionSeen);
  auto floor = [](int x, int y) { return int(CellOf(FloorLayer, x, y)); };
  // The expected floors fit 2 + round(x / 13) + round(y / 9.5). For (20, 14) that is 2 + 2 + 1 =
  // 5, as 14 / 9.5 is 1.47; one row lower 15 / 9.5 is 1.58 and gives 6.
  EXPECT_EQ(floor(0, 0), 2);
  EXPECT_EQ(floor(25, 18), 6);
  EXPECT_EQ(floor(6, 4), 2);  // 6 / 13 and 4 / 9.5 round down
  EXPECT_EQ(floor(7, 5), 4);  // 7 / 13 and 5 / 9.5 round up
  EXPECT_EQ(floor(20, 14), 5);
  EXPECT_EQ(floor(20, 15), 6);
  for (int i = 0; i < Edges; ++i) ASSERT_EQ(DoorLayer[i], 0);
  for (int i = 0; i < Cells; ++i) ASSERT_EQ(SpecialLayer[i], 0);
}

// The '#' line arrives where the eleventh line of the second record should be. It ends that
// record, which is not counted, and still opens the map part, so the map loads as usual.
TEST_F(ReaderTest, MissingFieldsKeepTheirValues) {
  Lines cut = Record("Bob");
  cut.resize(10);  // up to the red keys
  // BlueKeys comes after the cut and must keep its 5. Picture was read before the cut, yet it ends
  // as 0, because a record that is not completed has its picture cleared.
  Entities[2].BlueKeys = 5;
  Entities[2].Picture = 9;
  PutQuest("M", Header() + Record("Ann") + cut + PlainMap());
  LoadQuest("M");
  EXPECT_EQ(EntityCount, 1);
  EXPECT_EQ(Entities[2].Name.str(), "Bob");
  EXPECT_EQ(Entities[2].Walk, 6);
  EXPECT_EQ(Entities[2].BlueKeys, 5);
  EXPECT_EQ(Entities[2].Picture, 0);  // no brightness field
  EXPECT_EQ(LastMessage(), "Current map is Tests by Us.");
}

// The 99th record is read into slot 99, as its Walk shows, but the name and picture there are then
// replaced by the invisible block's. That leaves 98 counted entities, and the 100th record is
// never reached.
TEST_F(ReaderTest, AtMostNinetyNineRecordsAreRead) {
  Lines lines = Header();
  for (int n = 1; n <= 100; ++n) {
    Lines r = Record("E" + std::to_string(n), 2);
    // The number doubles as a label that tells which record ended up in which slot.
    r[3] = Field("Walk:", std::to_string(n));
    lines = lines + r;
  }
  PutQuest("MANY", lines + PlainMap());
  LoadQuest("MANY");
  EXPECT_EQ(EntityCount, 98);
  EXPECT_EQ(Entities[98].Walk, 98);
  EXPECT_EQ(Entities[99].Name.str(), "invis. block");
  EXPECT_EQ(Entities[99].Picture, 0);
  EXPECT_EQ(Entities[99].Walk, 99);
  // The reading stopped before the '#' line.
  EXPECT_FALSE(MapSectionSeen);
  EXPECT_EQ(LastMessage(), "Map data not loaded.");
}

TEST_F(ReaderTest, LowerCaseNamesLfLinesAndLongLines) {
  Lines header = Header();
  // Far longer than the 40 characters a title keeps. The author check below shows that the surplus
  // is dropped and does not run over into the next field.
  header[0] = Field("Title:", std::string(300, 'T'));
  Put("quests/a.qst", Join(header + Record("Ann") + PlainMap(), "\n"));
  LoadQuest("A");
  EXPECT_EQ(QuestTitle.str(), std::string(40, 'T'));
  EXPECT_EQ(QuestAuthor.str(), "Us");
  EXPECT_TRUE(MapSectionSeen);
  EXPECT_EQ(FloorLayer[Cells - 1], 1);
}

// A byte-order mark at the start, as many editors write one, is skipped; elsewhere the same
// bytes are read as they are.
TEST_F(ReaderTest, AByteOrderMarkAtTheStartIsSkipped) {
  Lines header = Header();
  // The mark goes in front of the joined text, so it sits directly before the title line.
  Put("QUESTS/A.QST", "\xEF\xBB\xBF" + Join(header + Record("Ann") + PlainMap()));
  LoadQuest("A");
  EXPECT_EQ(QuestTitle.str(), "Tests");
  EXPECT_EQ(MessageLines[3].str(), "Quest version 100");
  EXPECT_TRUE(MapSectionSeen);
  header[1] = Field("Author:", "\xEF\xBB\xBFUs");
  Put("QUESTS/B.QST", Join(header + Record("Ann") + PlainMap()));
  LoadQuest("B");
  EXPECT_EQ(QuestAuthor.str(), "\xEF\xBB\xBFUs");
}

// Covers what a map value line may look like and still load: other label text, blanks or a tab in
// front, text behind the number, empty lines between values, and door numbers outside a byte.
TEST_F(ReaderTest, MapValueLines) {
  Layers l = SampleLayers();
  Lines map = MapPart(l.floors, l.doors, l.specials);
  map[1] = "| other label";
  map[2] = "   " + map[2];                   // leading blanks
  map[3] = "\t" + map[3] + " rest";          // a tab, and text after the number
  map.insert(map.begin() + 4, {"", "   "});  // blank lines before a value
  // Two lines before the floors, 494 floors, one label and the two inserted lines put the first
  // door at index 499. The insertion has to come first, or this index would be off by two.
  size_t door = 2 + Cells + 1 + 2;           // the first door value, after the inserted lines
  map[door] = "-1";
  map[door + 1] = "256";
  map[door + 2] = "+300";
  // Doors keep the low eight bits: -1 becomes 255, 256 becomes 0 and 300 becomes 300 - 256 = 44.
  l.doors[0] = 255, l.doors[1] = 0, l.doors[2] = 44;
  // The file ends after the first 20 entity values: the rest read as 0.
  map.resize(map.size() - 1 - (Cells - 20));
  for (int i = 20; i < Cells; ++i) l.specials[i] = 0;
  PutQuest("MAP", Header() + Record("Ann") + map);
  LoadQuest("MAP");
  EXPECT_EQ(LastMessage(), "Current map is Tests by Us.");
  ExpectLayers(l);
}

TEST_F(ReaderTest, ValuesPastTheTablesRejectTheQuest) {
  const int floorStart = 10 + 23 + 2;  // lines before the first floor value
  const int doorStart = floorStart + Cells + 1;
  const int specialStart = doorStart + Edges + 1;
  struct Case {
    int line;  // counted from 0
    std::string text;
    std::string message;
  } cases[] = {
      {floorStart, "0", "Quest not loaded, bad value in line 36: 0"},
      {floorStart + 5, " 25", "Quest not loaded, bad value in line 41: 25"},
      {doorStart, "abc", "Quest not loaded, bad value in line 531: abc"},
      {doorStart + 1, "-", "Quest not loaded, bad value in line 532: -"},
      {floorStart + 7, "-1", "Quest not loaded, bad value in line 43: -1"},
      // The message line keeps 80 characters.
      {doorStart + 2, std::string(100, 'z'),
       ("Quest not loaded, bad value in line 533: " + std::string(100, 'z')).substr(0, 80)},
      {specialStart + 3, "100", "Quest not loaded, bad value in line 1075: 100"},
  };
  for (const Case& c : cases) {
    Lines lines = Header() + Record("Ann") + PlainMap();
    lines[size_t(c.line)] = c.text;
    PutQuest("BAD", lines);
    // The 9s must still be there afterwards, even when the bad value is an entity and all floors
    // and doors before it were good: a rejected map changes neither layer.
    std::memset(FloorLayer, 9, sizeof FloorLayer);
    std::memset(DoorLayer, 9, sizeof DoorLayer);
    Entities[1].Picture = 5;
    LoadQuest("BAD");
    EXPECT_EQ(LastMessage(), c.message);
    EXPECT_FALSE(QuestLoaded) << c.message;
    EXPECT_FALSE(MapSectionSeen) << c.message;
    EXPECT_EQ(FloorLayer[0], 9) << c.message;
    EXPECT_EQ(DoorLayer[0], 9) << c.message;
    EXPECT_EQ(ReadReport.status, QuestReadReport::Rejected);
    EXPECT_EQ(ReadReport.line, c.line + 1);
    // The report holds the value without its leading blanks, " 25" as "25", and at full length,
    // unlike the message line: all 100 letters z are in it.
    EXPECT_EQ(ReadReport.value, c.text.substr(c.text.find_first_not_of(' ')));
  }
  // A file that ends among the floors is refused, with the line after its last.
  Lines cut = Header() + Record("Ann") + PlainMap();
  cut.resize(size_t(floorStart + 100));
  PutQuest("CUT", cut);
  LoadQuest("CUT");
  EXPECT_EQ(LastMessage(), "Quest not loaded, bad value in line 136: end of file");
  EXPECT_FALSE(MapSectionSeen);
}

TEST_F(ReaderTest, ValuesAtTheEdgesOfTheTablesLoad) {
  Lines lines = Header() + FourHeroes() + PlainMap();
  // With four records the first floor is at index 10 + 92 + 2 = 104. Pict is the second line of a
  // record, hence 11, 34 and 57 below.
  const int floorStart = 10 + 4 * 23 + 2;
  lines[11] = Field("Pict:", "200");           // -56: not drawn
  lines[11 + 23] = Field("Pict:", "43");       // past the last picture: not drawn either
  lines[11 + 2 * 23] = Field("Pict:", "300");  // 44
  lines[floorStart] = "24";
  // The range is checked after the cut to eight bits, so 280 passes as 24, whereas -1 becomes 255
  // and is refused.
  lines[floorStart + 1] = "280";  // 24 in eight bits
  lines[floorStart + Cells + 1 + Edges + 1] = "99";
  PutQuest("EDGE", lines);
  LoadQuest("EDGE");
  EXPECT_TRUE(MapSectionSeen);
  EXPECT_EQ(ReadReport.status, QuestReadReport::Read);
  EXPECT_EQ(ReadReport.entities, 4);
  EXPECT_EQ(Entities[1].Picture, -56);
  EXPECT_EQ(Entities[2].Picture, 43);
  EXPECT_EQ(Entities[3].Picture, 44);
  EXPECT_EQ(FloorLayer[0], 24);
  EXPECT_EQ(FloorLayer[1], 24);
  EXPECT_EQ(SpecialLayer[0], 99);
}

TEST_F(ReaderTest, TheLibraryListsTheQuestFiles) {
  PutQuest("A", Header() + Record("Ann") + PlainMap());
  PutQuest("LONGNAME", Header() + Record("Lon") + PlainMap());
  // Must not be listed: the pattern asks for qst, in either case of letters, and this name differs
  // only in its extension.
  Put("QUESTS/LONGNAME.BAK", "");
  ListQuests("QUESTS\\*.qst");
  EXPECT_EQ(QuestNames[1].str(), "A.QST");
  EXPECT_EQ(QuestNames[2].str(), "LONGNAME.QST");
  EXPECT_EQ(QuestNames[3].str(), "");

  // Queued before the call, because ReadQuest runs the list itself and takes its keys while it is
  // open. Down moves from A to LONGNAME.
  Keys("Down Enter");
  ReadQuest();
  EXPECT_EQ(QuestNames[1].str(), "A");
  EXPECT_EQ(QuestNames[2].str(), "LONGNAME");
  EXPECT_EQ(QuestFileName.str(), "LONGNAME");
  EXPECT_EQ(Entities[1].Name.str(), "Lon");
  EXPECT_TRUE(MapSectionSeen);

  // Leaving the list drops both flags of the quest loaded before, but its file name stays.
  Keys("Esc");
  ReadQuest();
  EXPECT_FALSE(QuestLoaded);
  EXPECT_FALSE(MapSectionSeen);
  EXPECT_EQ(QuestFileName.str(), "LONGNAME");
}

// A hundred files for slots 1 to 99: Q100 goes into slot 1, Q198 into slot 99, and Q199 finds no
// place. Empty files will do, as only their names are listed.
TEST_F(ReaderTest, TheLibraryHoldsAtMostNinetyNineNames) {
  for (int i = 100; i < 200; ++i) Put("QUESTS/Q" + std::to_string(i) + ".QST", "");
  QuestNames[99] = "";
  ListQuests("QUESTS\\*.qst");
  EXPECT_EQ(QuestNames[1].str(), "Q100.QST");
  EXPECT_EQ(QuestNames[99].str(), "Q198.QST");
}

TEST_F(ReaderTest, AnEmptyOrBrokenLibraryLoadsNothing) {
  // Both start as true, so the false values expected below must have been set by ReadQuest.
  MapSectionSeen = QuestLoaded = true;
  Keys("Enter");
  ReadQuest();  // no QUESTS folder: the message box waits for a key
  EXPECT_FALSE(QuestLoaded);
  EXPECT_FALSE(MapSectionSeen);
  EXPECT_EQ(LastMessage(), "");

  // A folder with a quest's name is listed but does not open.
  std::filesystem::create_directories(folder_ / "QUESTS" / "X.QST");
  // This Enter picks the only name in the list; the earlier one was used up by the message box.
  Keys("Enter");
  ReadQuest();
  EXPECT_EQ(LastMessage(), "Cannot open quest X.QST");
  EXPECT_EQ(ReadReport.status, QuestReadReport::CannotOpen);
  EXPECT_EQ(ReadReport.fileName, "X.QST");
  EXPECT_FALSE(QuestLoaded);
  EXPECT_FALSE(MapSectionSeen);
}

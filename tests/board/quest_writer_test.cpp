#include "board/quest_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "board/board.h"
#include "board/quest_reader.h"
#include "board/quest_support.h"
#include "console/runtime.h"

namespace {

constexpr int Cells = BoardRows * BoardColumns;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

class WriterTest : public QuestTest {
 protected:
  // A quest as the writer would write it, read in and then changed on the board.
  void Edited(const Lines& header) {
    old_ = Join(header + PlainMap());
    Put("QUESTS/Q.QST", old_);
    LoadQuest("Q");
    ASSERT_TRUE(MapSectionSeen);
    DoorLayer[0] = 255;
    SpecialLayer[Cells - 1] = InvisibleBlock;
    FloorLayer[27] = 24;
  }
  std::string Expected(const Lines& header) {
    uint8_t floors[Cells], specials[Cells];
    std::memcpy(floors, FloorLayer, Cells);
    std::memcpy(specials, SpecialLayer, Cells);
    return Join(header + MapPart(floors, DoorLayer, specials));
  }
  void ExpectUntouched() {
    EXPECT_EQ(LastMessage(), "Error writing to files, no changes made!");
    EXPECT_EQ(Get("QUESTS/Q.QST"), old_);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "QUESTS" / "Q.$$$"));
  }

  std::string old_;
};

TEST_F(WriterTest, SavesTheHeaderAndTheBoardAndKeepsTheOldFile) {
  Lines header = Header() + Record("Ann");
  Edited(header);
  WriteQuest();
  EXPECT_EQ(LastMessage(), "File saved as Q.QST");
  EXPECT_EQ(MessageColours[6], 2);
  std::string saved = Get("QUESTS/Q.QST");
  EXPECT_EQ(saved, Expected(header));
  EXPECT_NE(saved.find("\r\n| mapdor:\r\n255\r\n0\r\n"), std::string::npos);
  EXPECT_NE(saved.find("\r\n99\r\n| end of file.\r\n"), std::string::npos);
  EXPECT_EQ(Get("QUESTS/Q.BAK"), old_);

  std::memset(FloorLayer, 0, sizeof FloorLayer);
  LoadQuest("Q");
  EXPECT_EQ(MessageLines[5].str(), "Map data loaded.");
  EXPECT_EQ(DoorLayer[0], 255);
  EXPECT_EQ(SpecialLayer[Cells - 1], InvisibleBlock);
  EXPECT_EQ(FloorLayer[27], 24);
  EXPECT_EQ(FloorLayer[28], 1);
}

TEST_F(WriterTest, SavingTwiceRotatesTheBackup) {
  Lines header = Header() + Record("Ann");
  Edited(header);
  WriteQuest();
  std::string first = Get("QUESTS/Q.QST");
  SpecialLayer[0] = 1;
  WriteQuest();
  std::string second = Get("QUESTS/Q.QST");
  EXPECT_EQ(Get("QUESTS/Q.BAK"), first);
  EXPECT_EQ(second, Expected(header));
  EXPECT_EQ(Count(second, std::string(56, '#')), 1u);
  EXPECT_EQ(Count(second, "| mapflr:"), 1u);
}

TEST_F(WriterTest, TheHeaderIsCopiedUpToTheFirstMapLine) {
  struct Case {
    std::string file;  // the quest file as it was
    Lines header;      // what is copied of it
  } cases[] = {
      // No '#' line: every line is copied, the last one even without its line end.
      {Join(Header()) + "last", Header() + Lines{"last"}},
      // Other labels and comments after the '#' line are dropped.
      {Join(Header() + Lines{"", "#", "| floors", "1", "| what"}), Header() + Lines{""}},
      // Long lines are cut.
      {Join({std::string(300, 'a'), "#"}), Lines{std::string(255, 'a')}},
      // An empty file gives one empty line.
      {"", Lines{""}},
  };
  for (const Case& c : cases) {
    Put("QUESTS/Q.QST", c.file);
    QuestFileName = "Q";
    WriteQuest();
    EXPECT_EQ(LastMessage(), "File saved as Q.QST");
    EXPECT_EQ(Get("QUESTS/Q.QST"), Expected(c.header)) << c.file.substr(0, 20);
  }
}

TEST_F(WriterTest, LowerCaseFilesAreSavedInPlace) {
  Put("quests/q.qst", Join(Header() + Record("Ann") + PlainMap(), "\n"));
  Put("quests/q.bak", "older");
  LoadQuest("Q");
  WriteQuest();
  EXPECT_EQ(LastMessage(), "File saved as Q.QST");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_ / "quests")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Q.BAK", "Q.QST"}));
  EXPECT_EQ(Get("quests/Q.BAK"), Join(Header() + Record("Ann") + PlainMap(), "\n"));
}

TEST_F(WriterTest, AFailureLeavesTheQuestAsItWas) {
  // The backup's name is taken by a folder: the rename fails.
  Edited(Header() + Record("Ann"));
  std::filesystem::create_directories(folder_ / "QUESTS" / "Q.BAK");
  WriteQuest();
  ExpectUntouched();
  std::filesystem::remove(folder_ / "QUESTS" / "Q.BAK");

  // A read-only backup cannot be replaced.
  Put("QUESTS/Q.BAK", "older");
  ::chmod((folder_ / "QUESTS" / "Q.BAK").c_str(), 0444);
  WriteQuest();
  ExpectUntouched();
  EXPECT_EQ(Get("QUESTS/Q.BAK"), "older");
  ::chmod((folder_ / "QUESTS" / "Q.BAK").c_str(), 0644);

  // The disk fills up while the new version is written.
  std::filesystem::create_symlink("/dev/full", folder_ / "QUESTS" / "Q.$$$");
  WriteQuest();
  ExpectUntouched();
  EXPECT_EQ(Get("QUESTS/Q.BAK"), "older");

  // The quest file has vanished.
  std::filesystem::remove(folder_ / "QUESTS" / "Q.QST");
  WriteQuest();
  EXPECT_EQ(LastMessage(), "Error writing to files, no changes made!");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "QUESTS" / "Q.QST"));
  EXPECT_EQ(Get("QUESTS/Q.BAK"), "older");
}

TEST_F(WriterTest, AReadOnlyFolderIsNotChanged) {
  Edited(Header() + Record("Ann"));
  std::filesystem::path quests = folder_ / "QUESTS";
  ::chmod(quests.c_str(), 0555);
  bool writable = ::access(quests.c_str(), W_OK) == 0;  // as root it stays writable
  if (!writable) {
    WriteQuest();
    ExpectUntouched();
    EXPECT_FALSE(std::filesystem::exists(quests / "Q.BAK"));
  }
  ::chmod(quests.c_str(), 0755);
  if (writable) GTEST_SKIP() << "the folder cannot be made read-only for this user";
}

TEST_F(WriterTest, AFailureAfterTheRenameIsTheFatalStop) {
  // A second file whose name differs only in case takes the quest's name once the quest
  // has become the backup, so the new version cannot be moved in place.
  Edited(Header() + Record("Ann"));
  Put("QUESTS/q.qst", "other");
  try {
    WriteQuest();
    FAIL() << "no fatal stop";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, 5);
  }
  EXPECT_EQ(Get("QUESTS/Q.BAK"), old_);
  EXPECT_EQ(Get("QUESTS/q.qst"), "other");
  EXPECT_EQ(Get("QUESTS/Q.$$$"), Expected(Header() + Record("Ann")));
}

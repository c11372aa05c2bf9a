#include "board/quest_writer.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstring>
#include <filesystem>
#include <fstream>

#include "board/board.h"
#include "board/quest_reader.h"
#include "board/quest_support.h"
#include "console/runtime.h"

namespace {

constexpr int Cells = BoardRows * BoardColumns;

// Makes a file read-only for its owner, or writable again (on Windows: its read-only mark).
void ReadOnly(const std::filesystem::path& file, bool readOnly) {
  using std::filesystem::perms;
  std::filesystem::permissions(
      file, readOnly
                ? perms::owner_read | perms::group_read | perms::others_read
                : perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
}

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
    EXPECT_FALSE(std::filesystem::exists(folder_ / "QUESTS" / "Q.QST.SAVING"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "QUESTS" / "Q.BAK.SAVING"));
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

// Storage that refuses what was written (a full browser storage): the writer's own message,
// and the quest as it was.
TEST_F(WriterTest, StorageThatRefusesTheNewVersionLeavesTheQuestAsItWas) {
  Lines header = Header() + Record("Ann");
  Edited(header);
  headless::Options options;
  options.stopAtScriptEnd = false;
  options.onFilesChanged = [](const std::string&) { return false; };
  headless::Start(headless::Script{}, options);
  WriteQuest();
  ExpectUntouched();
  EXPECT_FALSE(std::filesystem::exists(folder_ / "QUESTS" / "Q.BAK"));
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
  // The quest and its backup keep the names they had.
  EXPECT_EQ(names, (std::vector<std::string>{"q.bak", "q.qst"}));
  EXPECT_EQ(Get("quests/q.bak"), Join(Header() + Record("Ann") + PlainMap(), "\n"));
  EXPECT_EQ(Get("quests/q.qst"), Expected(Header() + Record("Ann")));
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
  ReadOnly(folder_ / "QUESTS" / "Q.BAK", true);
  WriteQuest();
  ExpectUntouched();
  EXPECT_EQ(Get("QUESTS/Q.BAK"), "older");
  ReadOnly(folder_ / "QUESTS" / "Q.BAK", false);

  // The new backup cannot be written: the backup before stays as it was.
  std::filesystem::create_directories(folder_ / "QUESTS" / "Q.BAK.SAVING");
  WriteQuest();
  EXPECT_EQ(LastMessage(), "Error writing to files, no changes made!");
  EXPECT_EQ(Get("QUESTS/Q.QST"), old_);
  EXPECT_EQ(Get("QUESTS/Q.BAK"), "older");
  std::filesystem::remove(folder_ / "QUESTS" / "Q.BAK.SAVING");

  // (A disk that fills up while the new version is written: AFileSizeLimitIsAFailedWrite.)

  // The quest file has vanished.
  std::filesystem::remove(folder_ / "QUESTS" / "Q.QST");
  WriteQuest();
  EXPECT_EQ(LastMessage(), "Error writing to files, no changes made!");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "QUESTS" / "Q.QST"));
  EXPECT_EQ(Get("QUESTS/Q.BAK"), "older");

  // A read-only quest file is not replaced (its copy has become the backup).
  Put("QUESTS/Q.QST", old_);
  ReadOnly(folder_ / "QUESTS" / "Q.QST", true);
  WriteQuest();
  ExpectUntouched();
  EXPECT_EQ(Get("QUESTS/Q.BAK"), old_);
  ReadOnly(folder_ / "QUESTS" / "Q.QST", false);
}

#ifndef _WIN32
// (Windows knows no limit on file sizes, nor a folder that its read-only mark keeps unchanged.)

// A limit on file sizes (ulimit -f) makes the write of the new version fail like a full disk,
// instead of ending the program.
TEST_F(WriterTest, AFileSizeLimitIsAFailedWrite) {
  Edited(Header() + Record("Ann"));
  struct rlimit was;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
  struct rlimit small = was;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  WriteQuest();
  ::setrlimit(RLIMIT_FSIZE, &was);
  ExpectUntouched();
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
#endif

// A game folder whose name has letters beyond ASCII (a user's folder such as Zoë's): the save
// lands there, whole, beside its backup.
TEST_F(WriterTest, AFolderNamedBeyondAsciiTakesTheSave) {
  const std::filesystem::path zoe = folder_ / std::filesystem::path(u8"Zo\u00eb");
  std::filesystem::create_directories(zoe / "QUESTS");
  Edited(Header() + Record("Ann"));
  std::filesystem::rename(folder_ / "QUESTS" / "Q.QST", zoe / "QUESTS" / "Q.QST");
  machine::SetWorkingFolder(zoe.string());
  WriteQuest();
  EXPECT_EQ(LastMessage(), "File saved as Q.QST");
  std::ifstream saved(zoe / "QUESTS" / "Q.QST", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}),
            Expected(Header() + Record("Ann")));
  EXPECT_TRUE(std::filesystem::exists(zoe / "QUESTS" / "Q.BAK"));
}

// Two files whose names differ only in case (copied in by hand): DOS sees the first in byte
// order, and the save acts on that file alone.
TEST_F(WriterTest, ANameThatDiffersOnlyInCaseIsLeftAlone) {
#ifdef _WIN32
  GTEST_SKIP() << "names that differ only in case cannot meet on Windows' file systems";
#endif
  Edited(Header() + Record("Ann"));
  Put("QUESTS/q.qst", "other");
  WriteQuest();
  EXPECT_EQ(LastMessage(), "File saved as Q.QST");
  EXPECT_EQ(Get("QUESTS/Q.QST"), Expected(Header() + Record("Ann")));
  EXPECT_EQ(Get("QUESTS/Q.BAK"), old_);
  EXPECT_EQ(Get("QUESTS/q.qst"), "other");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "QUESTS" / "Q.QST.SAVING"));
  // Saved again, it is still the same file that changes.
  SpecialLayer[0] = 1;
  WriteQuest();
  EXPECT_EQ(Get("QUESTS/q.qst"), "other");
  EXPECT_EQ(Get("QUESTS/Q.QST"), Expected(Header() + Record("Ann")));
}

// What a save stopped half-way by an older build left: the new version whole under .$$$ and
// no quest file. The next listing makes it the quest again; anything less is left alone.
TEST_F(WriterTest, AnInterruptedSaveIsRecoveredAtTheNextListing) {
  Lines header = Header() + Record("Ann");
  Edited(header);
  std::string whole = Expected(header);
  std::filesystem::remove(folder_ / "QUESTS" / "Q.QST");
  Put("QUESTS/Q.BAK", old_);
  Put("QUESTS/Q.$$$", whole);
  Put("QUESTS/CUT.$$$", whole.substr(0, whole.size() - 3));  // stopped while writing it
  Put("QUESTS/GONE.BAK", old_);                              // a quest deleted on purpose
  Put("QUESTS/KEPT.QST", old_);
  Put("QUESTS/KEPT.$$$", whole);  // a quest file is there: the stray new version stays aside
  Put("QUESTS/MINE.$$$", whole);  // no backup: a file of the player's, no save of ours
  RecoverInterruptedSaves();
  EXPECT_EQ(Get("QUESTS/Q.QST"), whole);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "QUESTS" / "Q.QST.SAVING"));
  EXPECT_EQ(Get("QUESTS/Q.BAK"), old_);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "QUESTS" / "CUT.QST"));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "QUESTS" / "CUT.$$$"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "QUESTS" / "GONE.QST"));
  EXPECT_EQ(Get("QUESTS/KEPT.QST"), old_);
  EXPECT_EQ(Get("QUESTS/KEPT.$$$"), whole);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "QUESTS" / "MINE.QST"));
  EXPECT_EQ(Get("QUESTS/MINE.$$$"), whole);
}

// The player's own files are never in the save's way: a W.$$$ (even read-only) stays as it
// is; the new version's file, which no quest name can give, is invisible to the library, and
// one that a stopped save left is removed.
TEST_F(WriterTest, ThePlayersFilesAreNotInTheWay) {
  Lines header = Header() + Record("Ann");
  Edited(header);
  Put("QUESTS/Q.$$$", "the player's");
  ReadOnly(folder_ / "QUESTS" / "Q.$$$", true);
  Put("QUESTS/Q.QST.SAVING", "half a save");
  ListQuests("QUESTS\\*.*");
  for (int i = 1; i <= 99 && !QuestNames[i].empty(); ++i) {
    EXPECT_EQ(QuestNames[i].str().find("SAVING"), std::string::npos) << QuestNames[i].str();
  }
  WriteQuest();
  EXPECT_EQ(LastMessage(), "File saved as Q.QST");
  EXPECT_EQ(Get("QUESTS/Q.QST"), Expected(header));
  EXPECT_EQ(Get("QUESTS/Q.BAK"), old_);
  EXPECT_EQ(Get("QUESTS/Q.$$$"), "the player's");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "QUESTS" / "Q.QST.SAVING"));
  ReadOnly(folder_ / "QUESTS" / "Q.$$$", false);  // (Windows removes no read-only file)
}

// What a stopped save or restore left beside a quest goes at the next listing of the library,
// in whatever case it is spelt; beside no quest file it stays (it may be all there is).
TEST_F(WriterTest, LeftoversBesideAWholeQuestGoAtTheNextListing) {
  Put("QUESTS/Q.QST", "| the quest\r\n");
  Put("QUESTS/Q.BAK", "| its backup\r\n");
  for (const char* left : {"Q.QST.SAVING", "Q.BAK.SAVING", "Q.QST.RESTORING", "Q.BAK.RESTORING"}) {
    Put(std::string("QUESTS/") + left, "half");
  }
  Put("QUESTS/low.qst", "| another\r\n");
  Put("QUESTS/low.qst.saving", "half");
  Put("QUESTS/LONE.QST.SAVING", "the only copy");
  RecoverInterruptedSaves();
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_ / "QUESTS")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"LONE.QST.SAVING", "Q.BAK", "Q.QST", "low.qst"}));
  EXPECT_EQ(Get("QUESTS/Q.QST"), "| the quest\r\n");
  EXPECT_EQ(Get("QUESTS/Q.BAK"), "| its backup\r\n");
}

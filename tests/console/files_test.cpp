/*
 * Checks the DOS-style file calls against real files in a scratch folder. The tests lay files down
 * with Put under host paths, call the functions with backslashed names in varying case, and then
 * look at the folder itself for what really happened. Most calls return a DOS error code, with 0
 * for success, so the failures are checked by their exact code. A DosFile is opened or created,
 * used and closed; for text, LoadTextFile comes between opening and the first ReadTextLine. Two
 * tests change the surroundings first: one installs a backend callback, the other lays a player's
 * folder over a data folder.
 */
#include "console/console.h"
#include "console/runtime.h"
#include "support/machine_fixture.h"

#include <vector>

using FilesTest = FolderTest;

TEST_F(FilesTest, FileExistsIsFalseForFoldersAndEmptyNames) {
  Put("QUESTS/a.qst", "x");
  EXPECT_TRUE(FileExists("QUESTS\\A.QST"));
  EXPECT_TRUE(FileExists("quests\\a.qst"));
  EXPECT_FALSE(FileExists("QUESTS"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists("QUESTS\\B.QST"));
  EXPECT_FALSE(FileExists("..\\etc\\passwd"));
}

TEST_F(FilesTest, NamesMatchWhateverTheirCase) {
  Put("graphics/Flr07", "tile");
  DosFile file;
  ASSERT_EQ(OpenForReading(file, "GRAPHICS\\FLR07"), 0);
  char buffer[8];
  uint32_t got;
  // Asking for 8 bytes of a 4-byte file is no error: the result is 0 and got holds 4. The buffer
  // gets no closing zero, so the string is built from got.
  EXPECT_EQ(ReadBytes(file, buffer, 8, got), 0);
  EXPECT_EQ(std::string(buffer, got), "tile");
  EXPECT_EQ(CloseFile(file), 0);
  // Closing a second time is reported as an error and does no more harm than that.
  EXPECT_EQ(CloseFile(file), machine::dos::FileNotOpen);
  // The two codes differ by what is missing: the graphics folder exists but lacks FLR08, while
  // there is no SOUND folder at all.
  EXPECT_EQ(OpenForReading(file, "GRAPHICS\\FLR08"), machine::dos::FileNotFound);
  EXPECT_EQ(OpenForReading(file, "SOUND\\HIT.WAV"), machine::dos::PathNotFound);
  // A new file in an existing folder keeps that folder's spelling.
  ASSERT_EQ(CreateFile(file, "GRAPHICS\\NEW.BMP"), 0);
  EXPECT_EQ(WriteBytes(file, "ab", 2), 0);
  CloseFile(file);
  EXPECT_EQ(Get("graphics/NEW.BMP"), "ab");
}

TEST_F(FilesTest, TextLinesEndAtCrLfOrLfAndAreCut) {
  std::string longLine(300, 'x');
  // The CR after "three" stands alone and still ends its line. Of the 300 x's, 255 are kept and
  // the other 45 are dropped rather than becoming a line of their own, so five lines come out. The
  // last counts without a line end.
  Put("T.TXT", "one\r\ntwo\nthree\r" + longLine + "\nlast");
  DosFile file;
  ASSERT_EQ(OpenForReading(file, "t.txt"), 0);
  ASSERT_EQ(LoadTextFile(file), 0);
  std::vector<std::string> lines;
  std::string line;
  while (ReadTextLine(file, line)) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[1], "two");
  EXPECT_EQ(lines[2], "three");
  EXPECT_EQ(lines[3], std::string(255, 'x'));
  EXPECT_EQ(lines[4], "last");
  CloseFile(file);

  ASSERT_EQ(CreateFile(file, "OUT.TXT"), 0);
  WriteTextLine(file, "a");
  WriteTextLine(file, "");
  CloseFile(file);
  EXPECT_EQ(Get("OUT.TXT"), "a\r\n\r\n");
}

TEST_F(FilesTest, DirectorySearchOffersSortedShortNames) {
  // Only three of these fit a DOS name of at most 8 letters, a dot and at most 3 more.
  // "toolongname" has 11 letters, "qstx" has 4, and the last two begin with a dot or hold two.
  for (const char* name : {"zeta.qst", "Alpha.QST", "b.qst", "toolongname.qst", "c.qstx",
                           ".hidden.qst", "two.dots.qst"}) {
    Put(std::string("QUESTS/") + name, "");
  }
  // Its name fits the pattern, but a search with attribute 0 must leave folders out.
  std::filesystem::create_directories(folder_ / "QUESTS" / "sub.qst");
  DirSearch search;
  std::vector<std::string> names;
  // FindFirst fills search and FindNext goes on from it, so the same object has to be passed
  // along. The first code other than 0 ends the loop.
  for (uint16_t error = FindFirst("QUESTS\\*.QST", 0, search); error == 0;
       error = FindNext(search)) {
    names.push_back(FoundName(search));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"ALPHA.QST", "B.QST", "ZETA.QST"}));
  // With no match, FindFirst itself gives the end code, so a loop like the one above runs not even
  // once.
  EXPECT_EQ(FindFirst("QUESTS\\*.BAK", 0, search), machine::dos::NoMoreFiles);
  // Every name offered opens.
  DosFile file;
  for (const std::string& name : names) {
    EXPECT_EQ(OpenForReading(file, "QUESTS\\" + name), 0) << name;
    CloseFile(file);
  }
}

TEST_F(FilesTest, DeleteAndRenameKeepDosRules) {
  Put("A.QST", "new");
  Put("A.BAK", "old");
  // A rename does not overwrite: it is refused while A.BAK exists, and works once that has been
  // deleted.
  EXPECT_EQ(RenameFile("A.QST", "A.BAK"), machine::dos::AccessDenied);
  EXPECT_EQ(DeleteFile("a.bak"), 0);
  EXPECT_EQ(RenameFile("a.qst", "A.BAK"), 0);
  EXPECT_EQ(Get("A.BAK"), "new");
  EXPECT_EQ(DeleteFile("A.QST"), machine::dos::FileNotFound);
  EXPECT_EQ(DeleteFile("NOWHERE\\A.QST"), machine::dos::PathNotFound);
}

// A backend that keeps the game folder in storage of its own (the web page's) hears of every
// change: a written file closed, a delete, a rename, a replacement; a refusal fails the call.
TEST_F(FilesTest, EveryChangeOfTheFolderReachesTheBackendsStorage) {
  std::vector<std::string> told;
  bool refuse = false;
  headless::Options options;
  options.stopAtScriptEnd = false;
  // Both variables are captured by reference, so setting refuse further down changes the answer of
  // the callback already installed.
  options.onFilesChanged = [&](const std::string& path) {
    told.push_back(std::filesystem::path(path).filename().string());
    return !refuse;
  };
  headless::Start(headless::Script{}, options);
  // Put writes to the folder directly and not through the calls under test, so it is not reported.
  Put("OLD.TXT", "old");

  DosFile file;
  ASSERT_EQ(OpenForReading(file, "OLD.TXT"), 0);
  EXPECT_EQ(CloseFile(file), 0);
  EXPECT_TRUE(told.empty()) << "a file only read changes nothing";
  ASSERT_EQ(CreateFile(file, "NEW.TXT"), 0);
  ASSERT_EQ(WriteBytes(file, "new", 3), 0);
  EXPECT_EQ(CloseFile(file), 0);
  EXPECT_EQ(RenameFile("NEW.TXT", "NEWER.TXT"), 0);
  EXPECT_EQ(ReplaceFile("NEWER.TXT", "OLD.TXT"), 0);
  Put("GONE.TXT", "");
  EXPECT_EQ(DeleteFile("GONE.TXT"), 0);
  // Creating, writing and closing NEW.TXT gives one report, not three. A rename and a replacement
  // are told under the name the file ends up with, a delete under the name that went.
  EXPECT_EQ(told, (std::vector<std::string>{"NEW.TXT", "NEWER.TXT", "OLD.TXT", "GONE.TXT"}));

  refuse = true;
  ASSERT_EQ(CreateFile(file, "FULL.TXT"), 0);
  ASSERT_EQ(WriteBytes(file, "x", 1), 0);
  // Creating and writing still succeed; the refusal shows only here. A caller that ignores the
  // result of CloseFile would take the file for saved.
  EXPECT_EQ(CloseFile(file), machine::dos::DiskWriteError);
}

// Names that differ only in case are one name to DOS: it sees the first in byte order,
// whatever case the program spells it in, and every call on that name acts on that file alone.
TEST_F(FilesTest, OfNamesThatDifferOnlyInCaseDosSeesTheFirst) {
  Put("QUESTS/a.qst", "small");
  Put("QUESTS/A.QST", "capital");
  Put("QUESTS/b.qst", "b");
  DosFile file;
  // Capitals come before small letters in byte order, so A.QST is the one seen, even for the
  // second spelling, which matches the small file's name exactly.
  for (const char* name : {"QUESTS\\A.QST", "quests\\a.qst", "QUESTS\\a.QST"}) {
    ASSERT_EQ(OpenForReading(file, name), 0) << name;
    ASSERT_EQ(LoadTextFile(file), 0);
    std::string line;
    ReadTextLine(file, line);
    EXPECT_EQ(line, "capital") << name;
    CloseFile(file);
  }
  DirSearch search;
  std::vector<std::string> names;
  for (uint16_t error = FindFirst("QUESTS\\*.QST", 0, search); error == 0;
       error = FindNext(search)) {
    names.push_back(FoundName(search));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A.QST", "B.QST"}));
  EXPECT_EQ(machine::CaseClashes("QUESTS"), std::vector<std::string>{"a.qst is hidden by A.QST"});
  EXPECT_TRUE(machine::CaseClashes("").empty());

  // Replacing puts a file in that one's place and leaves the hidden one alone.
  Put("QUESTS/A.NEW", "newer");
  // Unlike RenameFile, ReplaceFile takes the place of an existing file. The target keeps its
  // spelling on disk, and the source name is gone afterwards.
  EXPECT_EQ(ReplaceFile("QUESTS\\A.NEW", "quests\\a.qst"), 0);
  EXPECT_EQ(Get("QUESTS/A.QST"), "newer");
  EXPECT_EQ(Get("QUESTS/a.qst"), "small");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "QUESTS" / "A.NEW"));
  // Into a free name too; not over a folder.
  EXPECT_EQ(ReplaceFile("QUESTS\\B.QST", "QUESTS\\C.QST"), 0);
  EXPECT_EQ(Get("QUESTS/C.QST"), "b");
  std::filesystem::create_directories(folder_ / "QUESTS" / "D.QST");
  EXPECT_EQ(ReplaceFile("QUESTS\\C.QST", "QUESTS\\D.QST"), machine::dos::AccessDenied);
  EXPECT_EQ(ReplaceFile("QUESTS\\NONE.QST", "QUESTS\\C.QST"), machine::dos::FileNotFound);
}

// An installed game: the player's folder over the read-only data. A name is read from the
// player's folder, else from the data; every change lands in the player's folder; the library
// lists both, each name once.
TEST_F(FilesTest, ThePlayersFolderLiesOverTheInstalledData) {
  const std::filesystem::path data = folder_ / "data", player = folder_ / "player";
  std::filesystem::create_directories(data / "QUESTS");
  std::filesystem::create_directories(data / "GRAPHICS");
  std::filesystem::create_directories(player / "QUESTS");
  Put("data/GRAPHICS/GUI1", "skin");
  Put("data/QUESTS/SHIPPED.QST", "shipped");
  Put("data/QUESTS/MINE.QST", "the shipped one");
  Put("player/QUESTS/mine.qst", "edited");
  machine::SetWorkingFolder(player.string());
  machine::SetDataFolder(data.string());

  // Gives the first line of a file, or "(none)" if it cannot be opened, which shows which of the
  // two folders a name was read from.
  auto read = [](const char* name) {
    DosFile file;
    if (OpenForReading(file, name) != 0) return std::string("(none)");
    LoadTextFile(file);
    std::string line;
    ReadTextLine(file, line);
    CloseFile(file);
    return line;
  };
  EXPECT_EQ(read("GRAPHICS\\GUI1"), "skin");
  EXPECT_EQ(read("QUESTS\\SHIPPED.QST"), "shipped");
  EXPECT_EQ(read("QUESTS\\MINE.QST"), "edited") << "the player's own copy wins";
  uint8_t attributes = 0;
  EXPECT_EQ(FileAttributes("QUESTS\\SHIPPED.QST", attributes), 0);
  // Put made this an ordinary file; it is reported as read-only because it lies in the data
  // folder.
  EXPECT_TRUE(attributes & machine::dos::AttrReadOnly);
  EXPECT_EQ(FileAttributes("GRAPHICS\\NOPE", attributes), machine::dos::FileNotFound);

  DirSearch search;
  std::vector<std::string> names;
  for (uint16_t error = FindFirst("QUESTS\\*.QST", 0, search); error == 0;
       error = FindNext(search)) {
    names.push_back(FoundName(search));
  }
  // Three files give two names: the player's mine.qst and the data's MINE.QST are one name to DOS.
  EXPECT_EQ(names, (std::vector<std::string>{"MINE.QST", "SHIPPED.QST"}));

  // The data cannot be changed; what is written goes to the player's folder.
  EXPECT_EQ(DeleteFile("QUESTS\\SHIPPED.QST"), machine::dos::AccessDenied);
  EXPECT_EQ(RenameFile("QUESTS\\SHIPPED.QST", "QUESTS\\OTHER.QST"), machine::dos::AccessDenied);
  // Here the source is the player's own file. The rename is refused because its target name is
  // taken in the data, though the player's folder has no such file.
  EXPECT_EQ(RenameFile("QUESTS\\MINE.QST", "QUESTS\\SHIPPED.QST"), machine::dos::AccessDenied);
  machine::Handle handle;
  EXPECT_EQ(machine::DosOpen("QUESTS\\SHIPPED.QST", machine::OpenMode::ReadWrite, handle),
            machine::dos::AccessDenied);
  DosFile file;
  // Opening the shipped file for writing was just refused, but creating one of that name works: it
  // makes a new file in the player's folder, which from then on hides the shipped one.
  ASSERT_EQ(CreateFile(file, "QUESTS\\SHIPPED.QST"), 0);
  WriteTextLine(file, "changed");
  CloseFile(file);
  EXPECT_EQ(read("QUESTS\\SHIPPED.QST"), "changed");
  EXPECT_EQ(Get("data/QUESTS/SHIPPED.QST"), "shipped");
  EXPECT_EQ(Get("player/QUESTS/SHIPPED.QST"), "changed\r\n");
  ASSERT_EQ(CreateFile(file, "SHOT.BMP"), 0);
  CloseFile(file);
  EXPECT_TRUE(std::filesystem::exists(player / "SHOT.BMP"));
  // GRAPHICS exists only in the data, and creating a file does not make the folder for the player,
  // so the path counts as missing.
  EXPECT_EQ(CreateFile(file, "GRAPHICS\\NEW"), machine::dos::PathNotFound);
  EXPECT_FALSE(std::filesystem::exists(data / "GRAPHICS" / "NEW"));
  // Ends the layering, so that the data folder set above does not outlast this test.
  machine::SetDataFolder("");
}

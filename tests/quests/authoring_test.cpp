// kwquest new, restore and render, as an author runs them, in a player's folder of the test's
// own over the build's game data.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "board/board.h"
#include "board/quest_reader.h"
#include "kwquest/questcheck.h"
#include "kwquest/render.h"
#include "machine/machine.h"
#include "support/machine_fixture.h"
#include "support/replay_runner.h"

namespace fs = std::filesystem;

namespace {

ReplayResult Shell(const std::string& command) {
  ReplayResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Every file under a folder with its content.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> all;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) all[entry.path().string()] = ReadWhole(entry.path().string());
  }
  return all;
}

class AuthoringTest : public FolderTest {
 protected:
  // kwquest with these arguments, acting on the test's folder as the player's folder.
  ReplayResult Kwquest(const std::string& args) {
    return Shell(ShellQuote(KWQUEST_PATH) + " " + args + " --dir " + ShellQuote(folder_.string()));
  }
  std::string Shipped(const std::string& name) {
    return ReadWhole(std::string(KW_GAME_DIR) + "/QUESTS/" + name);
  }
  // The name of one shipped quest, the first by name.
  static std::string AShippedQuest() {
    std::string first;
    for (const auto& entry : fs::directory_iterator(std::string(KW_GAME_DIR) + "/QUESTS")) {
      const std::string name = entry.path().stem().string();
      if (entry.path().extension() == ".QST" && (first.empty() || name < first)) first = name;
    }
    return first;
  }
  const std::string shipped_ = AShippedQuest();
};

TEST_F(AuthoringTest, ANewQuestIsASmallBoardReadyToPlay) {
  // Without --dir the quest goes where the game keeps the player's quests.
  const ReplayResult made =
      Shell("XDG_DATA_HOME=" + ShellQuote(folder_.string()) + " " + ShellQuote(KWQUEST_PATH) +
            " new mine --title 'The Old Well' --author 'Ann Author'");
  ASSERT_EQ(made.status, 0) << made.output;
  const fs::path file = folder_ / "kryptwalk" / "QUESTS" / "MINE.QST";
  EXPECT_EQ(made.output, "wrote " + file.string() +
                             ": \"The Old Well\" by Ann Author; open it with EDIT QUEST\n");

  machine::SetWorkingFolder((folder_ / "kryptwalk").string());
  LoadQuest("MINE");
  EXPECT_EQ(ReadReport.status, QuestReadReport::Read);
  EXPECT_EQ(ReadReport.fieldErrors, 0);
  EXPECT_EQ(QuestTitle.str(), "The Old Well");
  EXPECT_EQ(QuestAuthor.str(), "Ann Author");
  // The four heroes and the stair that wins it, in one room.
  EXPECT_EQ(EntityCount, 5);
  EXPECT_EQ(Entities[5].Effect[1], 20);
  int heroes = 0;
  for (uint8_t n : SpecialLayer) heroes += n >= 1 && n <= 4;
  EXPECT_EQ(heroes, 4);
  for (int line = 1; line <= 4; ++line) {
    EXPECT_LE(Briefing[line].str().size(), 78u);
    EXPECT_NE(Briefing[line].str().find(line == 3 ? "EDIT QUEST" : "MINE"), std::string::npos)
        << Briefing[line].str();
  }
  EXPECT_TRUE(CheckLoadedQuest().empty()) << "a new quest has nothing wrong with it";

  // The author is the user's name from the system when none is given.
  const ReplayResult mine = Kwquest("new OTHER");
  ASSERT_EQ(mine.status, 0) << mine.output;
  const std::string text = Get("QUESTS/OTHER.QST");
  const size_t author = text.find("\r\nAuthor:") + 9;
  const std::string name = text.substr(author, text.find("\r\n", author) - author);
  EXPECT_FALSE(name.empty());
  EXPECT_NE(mine.output.find("\" by " + name + ";"), std::string::npos) << mine.output;
}

TEST_F(AuthoringTest, AnExistingQuestIsNeverOverwritten) {
  Put("QUESTS/mine.qst", "mine");
  struct Case {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"new MINE", 1, "kwquest: a quest MINE exists already"},
      {"new " + shipped_, 1, "kwquest: a quest " + shipped_ + " exists already"},
      {"new TOOLONGNAME", 2, "kwquest: 'TOOLONGNAME' is not a quest name"},
      {"new A.B", 2, "kwquest: 'A.B' is not a quest name"},
      {"new OTHER --title ''", 2, "kwquest: --title wants a title"},
      {"new OTHER --title 0123456789012345678901234567890123456789X", 2, "kwquest: the title"},
      {"new OTHER --author " + ShellQuote("Jos\xC3\xA9"), 2, "kwquest: the author"},
      {"new OTHER --from NOSUCH", 1, "kwquest: no quest NOSUCH to copy"},
      {"new", 2, "kwquest: new wants one NAME"},
  };
  for (const Case& c : cases) {
    const ReplayResult run = Kwquest(c.args);
    EXPECT_EQ(run.status, c.status) << c.args << ": " << run.output;
    EXPECT_EQ(run.output.rfind(c.message, 0), 0u) << c.args << ": " << run.output;
  }
  EXPECT_EQ(Contents(folder_),
            (std::map<std::string, std::string>{{(folder_ / "QUESTS/mine.qst").string(), "mine"}}));
}

TEST_F(AuthoringTest, ACopyDiffersOnlyInItsTitle) {
  const ReplayResult made = Kwquest("new MYCOPY --from " + shipped_ + " --title 'My Copy'");
  ASSERT_EQ(made.status, 0) << made.output;
  std::string expected = Shipped(shipped_ + ".QST");
  const size_t title = expected.rfind("Title: ", 0) == 0 ? 7 : expected.find("\r\nTitle: ") + 9;
  expected.replace(title, expected.find("\r\n", title) - title, "My Copy");
  EXPECT_EQ(Get("QUESTS/MYCOPY.QST"), expected);
  // A copy of a copy, by its file's path.
  EXPECT_EQ(
      Kwquest("new AGAIN --from " + ShellQuote((folder_ / "QUESTS/MYCOPY.QST").string())).status,
      0);
  EXPECT_NE(Get("QUESTS/AGAIN.QST").find("\r\nTitle: AGAIN\r\n"), std::string::npos);
}

TEST_F(AuthoringTest, RestoreKeepsThePlayersVersion) {
  const auto data = Contents(KW_GAME_DIR);
  const std::string& name = shipped_;
  Put("QUESTS/" + name + ".QST", "my version");
  Put("QUESTS/" + name + ".BAK", "an older save");
  std::string lower = name;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  ReplayResult run = Kwquest("restore " + lower);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, name + ": restored, your version kept as " +
                            (folder_ / "QUESTS" / (name + ".BAK")).string() + "\n");
  EXPECT_EQ(Get("QUESTS/" + name + ".QST"), Shipped(name + ".QST"));
  EXPECT_EQ(Get("QUESTS/" + name + ".BAK"), "my version");
  // Once more: the quest is as shipped, and the backup stays.
  run = Kwquest("restore " + name);
  EXPECT_EQ(run.output, name + ": as shipped already\n");
  EXPECT_EQ(Get("QUESTS/" + name + ".BAK"), "my version");
  // Every shipped quest; an unknown one is an error.
  run = Kwquest("restore");
  EXPECT_EQ(run.status, 0) << run.output;
  for (const auto& entry : fs::directory_iterator(std::string(KW_GAME_DIR) + "/QUESTS")) {
    const std::string file = entry.path().filename().string();
    EXPECT_EQ(Get("QUESTS/" + file), ReadWhole(entry.path().string())) << file;
  }
  run = Kwquest("restore NOSUCH");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output.rfind("no shipped quest NOSUCH in ", 0), 0u) << run.output;
  EXPECT_EQ(Contents(KW_GAME_DIR), data) << "the installed data is never written";
}

// The map is the game's drawing of the board: an entity changes its cell (with its shadow)
// and nothing else, and what is not drawn gets the editor's mark.
TEST_F(AuthoringTest, TheMapDrawsEveryCellOfTheBoard) {
  machine::SetDataFolder(KW_GAME_DIR);
  Put("QUESTS/MAP.QST", Shipped(shipped_ + ".QST"));
  picture::Rgba before, after;
  std::string error;
  ASSERT_TRUE(RenderQuest("MAP", before, error)) << error;
  EXPECT_EQ(before.width, 651);
  EXPECT_EQ(before.height, 476);
  auto changed = [&](const picture::Rgba& a, const picture::Rgba& b) {
    int left = a.width, top = a.height, right = -1, bottom = -1;
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        const size_t at = (size_t(y) * size_t(a.width) + size_t(x)) * 4;
        if (std::equal(&a.pixels[at], &a.pixels[at + 4], &b.pixels[at])) continue;
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
      }
    }
    return std::vector<int>{left, top, right, bottom};
  };
  // The cell (x, y) covers map pixels 25x to 25x + 25.
  std::string text = Get("QUESTS/MAP.QST");
  const size_t specials = text.find("| mapspc:\r\n") + 11;
  auto put = [&](int x, int y, int n) {
    size_t at = specials;
    for (int k = 0; k < y * BoardColumns + x; ++k) at = text.find("\r\n", at) + 2;
    text.replace(at, text.find("\r\n", at) - at, std::to_string(n));
    Put("QUESTS/MAP.QST", text);
  };
  for (int y = 0; y < BoardRows; ++y) {
    for (int x = 0; x < BoardColumns; ++x) {
      if (SpecialLayer[y * BoardColumns + x] == 0 && (x + y) % 7 == 3) {
        put(x, y, 1);  // hero 1 once more, drawn with its shadow
        ASSERT_TRUE(RenderQuest("MAP", after, error)) << error;
        const std::vector<int> box = changed(before, after);
        EXPECT_GE(box[0], 25 * x);
        EXPECT_GE(box[1], 25 * y);
        EXPECT_LE(box[2], 25 * x + 25 + 2);
        EXPECT_LE(box[3], 25 * y + 25 + 2);
        EXPECT_LE(box[0], box[2]) << "the hero is drawn";
        put(x, y, InvisibleBlock);
        ASSERT_TRUE(RenderQuest("MAP", after, error)) << error;
        EXPECT_EQ(changed(before, after),
                  (std::vector<int>{25 * x + 10, 25 * y + 10, 25 * x + 14, 25 * y + 14}));
        return;
      }
    }
  }
  FAIL() << "no empty cell";
}

// The command writes PNG and BMP of the same pixels, and says what it cannot do.
TEST_F(AuthoringTest, TheMapIsWrittenAsPngOrBmp) {
  const std::string png = (folder_ / "map.png").string(), bmp = (folder_ / "map.bmp").string();
  ReplayResult run = Kwquest("render " + shipped_ + " " + ShellQuote(png));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "");
  run = Kwquest("render " + shipped_ + " " + ShellQuote(bmp));
  EXPECT_EQ(run.status, 0) << run.output;
  const std::string file = ReadWhole(png);
  ASSERT_GE(file.size(), 24u);
  EXPECT_EQ(file.substr(0, 8), "\x89PNG\r\n\x1A\n");
  // Another reader of PNG files sees the same pixels.
  const ReplayResult compare =
      Shell("compare -metric AE " + ShellQuote(png) + " " + ShellQuote(bmp) + " null:");
  EXPECT_EQ(compare.output, "0") << "ImageMagick's compare: " << compare.output;
  // A write that fails (here its new file's place is taken) leaves the map before whole.
  fs::create_directory(png + ".SAVING");
  run = Kwquest("render " + shipped_ + " " + ShellQuote(png));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "kwquest: cannot write " + png + " (Is a directory)\n");
  EXPECT_EQ(ReadWhole(png), file);
  EXPECT_EQ(Kwquest("render NOSUCH " + ShellQuote(png)).status, 2);
  EXPECT_EQ(Kwquest("render " + shipped_ + " map.gif").status, 2);
  Put("QUESTS/NOMAP.QST", "Title: No map\r\n");
  run = Kwquest("render NOMAP " + ShellQuote(png));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output.rfind("kwquest: NOMAP: the reader says: ", 0), 0u) << run.output;
}

}  // namespace

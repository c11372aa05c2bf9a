// The player's program's host pieces that need no window: where the game's files are found,
// the player's folder, the window's settings and the sharp bilinear arithmetic.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "host/common/folders.h"
#include "host/common/mapping.h"
#include "host/common/settings.h"

namespace {

namespace fs = std::filesystem;
using namespace host;

class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::temp_directory_path() /
            (std::string("kw_host_") + info->name() + "_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }
  void Put(const std::string& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << text;
  }
  std::string Get(const std::string& relative) {
    std::ifstream in(root_ / relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  fs::path root_;
};

std::map<std::string, std::string> g_env;
const char* Env(const char* name) {
  auto it = g_env.find(name);
  return it == g_env.end() ? nullptr : it->second.c_str();
}

TEST_F(HostFilesTest, TheGamesFilesAreFoundWhereverItIsInstalled) {
  Put("dos/graphics/GUI1", "");
  Put("prefix/share/kryptwalk/GRAPHICS/GUI1", "");
  Put("other/GRAPHICS/GUI1", "");
  Put("build/game/GRAPHICS/GUI1", "");
  fs::create_directories(root_ / "prefix/bin");
  fs::create_directories(root_ / "build/src/host");
  fs::create_directories(root_ / "empty");
  const std::string empty = (root_ / "empty").string();
  struct Case {
    const char* what;
    std::string program, current;
    std::map<std::string, std::string> env;
    std::string working, data;  // empty data: a DOS game folder
  } cases[] = {
      {"a DOS game folder",
       (root_ / "prefix/bin/kryptwalk").string(),
       (root_ / "dos").string(),
       {{"HOME", "/home/p"}},
       (root_ / "dos").string(),
       ""},
      {"an install",
       (root_ / "prefix/bin/kryptwalk").string(),
       empty,
       {{"HOME", "/home/p"}},
       "/home/p/.local/share/kryptwalk",
       (root_ / "prefix/share/kryptwalk").string()},
      {"the build tree",
       (root_ / "build/src/host/kryptwalk").string(),
       empty,
       {{"XDG_DATA_HOME", "/data"}},
       "/data/kryptwalk",
       (root_ / "build/game").string()},
      {"KRYPTWALK_DATA",
       (root_ / "prefix/bin/kryptwalk").string(),
       empty,
       {{"KRYPTWALK_DATA", (root_ / "other").string()}, {"HOME", "/h"}},
       "/h/.local/share/kryptwalk",
       (root_ / "other").string()},
  };
  for (const Case& c : cases) {
    g_env = c.env;
    GameFolders folders;
    ASSERT_TRUE(FindGameFolders(c.program, c.current, Env, folders)) << c.what;
    EXPECT_EQ(folders.working, c.working) << c.what;
    EXPECT_EQ(folders.data, c.data) << c.what;
  }
  // Nowhere: the folders tried are named.
  g_env = {{"HOME", "/h"}};
  GameFolders folders;
  EXPECT_FALSE(FindGameFolders((root_ / "empty/kryptwalk").string(), empty, Env, folders));
  ASSERT_EQ(folders.tried.size(), 4u);  // share/kryptwalk, the build tree, its own folder, here
  EXPECT_EQ(folders.tried.back(), empty);
}

TEST_F(HostFilesTest, TheShippedQuestsNeverGoOverThePlayersOwn) {
  Put("data/GRAPHICS/GUI1", "");
  Put("data/QUESTS/A.QST", "shipped a");
  Put("data/QUESTS/B.QST", "shipped b");
  Put("player/quests/a.qst", "the player's a");
  GameFolders folders;
  folders.data = (root_ / "data").string();
  folders.working = (root_ / "player").string();
  EXPECT_TRUE(PreparePlayerFolder(folders).empty());
  EXPECT_EQ(Get("player/quests/a.qst"), "the player's a");
  EXPECT_FALSE(fs::exists(root_ / "player/quests/A.QST"));
  EXPECT_EQ(Get("player/quests/B.QST"), "shipped b");
  // A player's folder that cannot be made: said in one line, nothing else happens.
  Put("blocked", "a file where the folder should be");
  folders.working = (root_ / "blocked" / "kryptwalk").string();
  std::vector<std::string> problems = PreparePlayerFolder(folders);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("quests cannot be saved"), std::string::npos) << problems[0];
}

// What a stopped or failed first copy leaves (nothing, or the shipped quest's beginning) is
// copied anew; every other file of that name is the player's, shorter or not.
TEST_F(HostFilesTest, ABrokenFirstCopyIsReplacedAndNothingElse) {
  Put("data/GRAPHICS/GUI1", "");
  const std::string shipped = "| shipped quest\r\nTitle: A whole one\r\n";
  const struct {
    std::string name, mine;
    bool replaced;
  } cases[] = {
      {"EMPTY.QST", "", true},
      {"CUT.QST", shipped.substr(0, 20), true},
      {"cutlow.qst", shipped.substr(0, 1), true},  // in the case the player's folder has it
      {"MINE.QST", "| mine", false},               // shorter, but no beginning of it
      {"LONGER.QST", shipped + "more", false},
      {"SAME.QST", shipped, false},
  };
  for (const auto& c : cases) {
    std::string upper = c.name;
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    Put("data/QUESTS/" + upper, shipped);
    Put("player/QUESTS/" + c.name, c.mine);
  }
  GameFolders folders;
  folders.data = (root_ / "data").string();
  folders.working = (root_ / "player").string();
  std::vector<std::string> problems = PreparePlayerFolder(folders);
  std::sort(problems.begin(), problems.end());
  const std::string quests = (root_ / "player" / "QUESTS").string();
  EXPECT_EQ(problems,
            (std::vector<std::string>{"the quest " + quests +
                                          "/CUT.QST was a broken copy (20 of 37 bytes): the "
                                          "shipped one took its place",
                                      "the quest " + quests +
                                          "/EMPTY.QST was a broken copy (0 of 37 bytes): the "
                                          "shipped one took its place",
                                      "the quest " + quests +
                                          "/cutlow.qst was a broken copy (1 of 37 bytes): the "
                                          "shipped one took its place"}));
  for (const auto& c : cases) {
    EXPECT_EQ(Get("player/QUESTS/" + c.name), c.replaced ? shipped : c.mine) << c.name;
  }
  // Nothing is left beside them, and the next start finds nothing to do.
  EXPECT_EQ(std::distance(fs::directory_iterator(quests), fs::directory_iterator()), 6);
  EXPECT_TRUE(PreparePlayerFolder(folders).empty());
}

TEST_F(HostFilesTest, WindowSettingsRoundTripAndDamageIsNamed) {
  const std::string path = (root_ / "config/kryptwalk/kryptwalk.ini").string();
  std::string notice;
  WindowSettings none = LoadSettings(path, notice);
  EXPECT_FALSE(none.known);
  EXPECT_EQ(notice.rfind("no window settings in " + path, 0), 0u) << notice;

  WindowSettings s;
  s.x = -40, s.y = 12, s.width = 1600, s.height = 1200, s.fullscreen = true, s.fill = true;
  std::string error;
  ASSERT_TRUE(SaveSettings(path, s, error)) << error;
  WindowSettings back = LoadSettings(path, notice);
  EXPECT_TRUE(back.known);
  EXPECT_EQ(notice, "");
  EXPECT_EQ(back.x, -40);
  EXPECT_EQ(back.y, 12);
  EXPECT_EQ(back.width, 1600);
  EXPECT_EQ(back.height, 1200);
  EXPECT_TRUE(back.fullscreen);
  EXPECT_TRUE(back.fill);

  const std::pair<const char*, const char*> damaged[] = {
      {"[window]\nx=1\ny=2\nwidth=wide\nheight=3\n", "not a size or place: width=wide"},
      {"[window]\nx=1\ny=2\nheight=300\n", "no width"},
      {"[window]\nx=1\ny=2\nwidth=100000\nheight=300\n", "not a size or place: width=100000"},
      {"[window]\nx=1\ny=2\nwidth=800\nheight=600\nscaling=blurry\n", "scaling=blurry"},
      {"\x01\x02\x03", "no '='"},
  };
  for (const auto& [text, why] : damaged) {
    Put("config/kryptwalk/kryptwalk.ini", text);
    WindowSettings d = LoadSettings(path, notice);
    EXPECT_FALSE(d.known) << text;
    EXPECT_EQ(d.width, 800);
    EXPECT_NE(notice.find(why), std::string::npos) << notice;
    EXPECT_NE(notice.find("the window starts as new"), std::string::npos) << notice;
  }
  // A damaged value is echoed cut to a readable length; a file far larger than the window
  // ever writes is not read through.
  const std::pair<std::string, std::string> long_[] = {
      {"[window]\nx=" + std::string(5000, '7') + "\ny=2\nwidth=800\nheight=600\n",
       "not a size or place: x=" + std::string(40, '7') + "... (5000 characters)"},
      {"[window]\nscaling=" + std::string(3000, '\x01') + "\nx=1\ny=2\nwidth=800\nheight=600\n",
       "scaling=" + std::string(40, '?') + "... (3000 characters)"},
      {"[window]\nx=" + std::string(1 << 20, '7') + "\n", "(larger than 64 KB)"},
  };
  for (const auto& [text, why] : long_) {
    Put("config/kryptwalk/kryptwalk.ini", text);
    EXPECT_FALSE(LoadSettings(path, notice).known);
    EXPECT_NE(notice.find(why), std::string::npos) << notice.substr(0, 300);
    EXPECT_LT(notice.size(), path.size() + 200) << notice.substr(0, 300);
  }
  // Other sections and comments are let be.
  Put("config/kryptwalk/kryptwalk.ini",
      "# mine\n[other]\nwidth=no\n[window]\nx=1\ny=2\nwidth=801\nheight=601\n");
  EXPECT_EQ(LoadSettings(path, notice).width, 801);
  EXPECT_EQ(notice, "");

  // Written beside and moved into place: nothing is left beside it, and a file in the way of
  // the temporary name's (a folder) fails the write with the old settings kept.
  Put("config/kryptwalk/kryptwalk.ini", "old");
  fs::create_directory(path + ".SAVING");
  EXPECT_FALSE(SaveSettings(path, s, error));
  EXPECT_EQ(Get("config/kryptwalk/kryptwalk.ini"), "old");
  fs::remove(path + ".SAVING");
  ASSERT_TRUE(SaveSettings(path, s, error)) << error;
  EXPECT_EQ(LoadSettings(path, notice).width, 1600);
  EXPECT_EQ(
      std::distance(fs::directory_iterator(fs::path(path).parent_path()), fs::directory_iterator()),
      1);
  // A settings folder that cannot be written: a reason, no stop.
  Put("notafolder", "x");
  EXPECT_FALSE(SaveSettings((root_ / "notafolder/kryptwalk.ini").string(), s, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(SettingsPath("/x", "/h"), "/x/kryptwalk/kryptwalk.ini");
  EXPECT_EQ(SettingsPath(nullptr, "/h"), "/h/.config/kryptwalk/kryptwalk.ini");
  EXPECT_EQ(SettingsPath("relative", "/h"), "/h/.config/kryptwalk/kryptwalk.ini");
}

TEST(WindowPlacementTest, FirstSizeAndBackOntoTheDesktop) {
  EXPECT_EQ(FirstScale(1920, 1040, 800, 600), 1);  // 90 %: 1728 x 936 holds one 600
  EXPECT_EQ(FirstScale(2560, 1400, 800, 600), 2);
  EXPECT_EQ(FirstScale(3840, 2100, 800, 600), 3);
  EXPECT_EQ(FirstScale(640, 480, 800, 600), 1);
  const Rect desk{0, 30, 1920, 1050};
  Rect inside = OntoDesktop({100, 100, 800, 600}, desk);
  EXPECT_EQ(inside.x, 100);
  EXPECT_EQ(inside.y, 100);
  Rect gone = OntoDesktop({4000, 100, 800, 600}, desk);  // a second screen unplugged
  EXPECT_EQ(gone.x, 560);
  EXPECT_EQ(gone.y, 255);
  Rect huge = OntoDesktop({0, 0, 3200, 2400}, desk);
  EXPECT_EQ(huge.w, 1920);
  EXPECT_EQ(huge.h, 1050);
}

// Sharp bilinear: a screen pixel's inside shows it unmixed; only output pixels on the border
// of two mix them, and every screen pixel shows.
TEST(WindowPlacementTest, SharpBilinearMixesOnlyAtBorders) {
  const Rect fill = FillScreen(1920, 1080, 800, 600);
  EXPECT_EQ(fill.w, 1440);
  EXPECT_EQ(fill.h, 1080);
  EXPECT_EQ(fill.x, 240);
  for (auto [source, out] : {std::pair{600, 1080}, {800, 1440}, {600, 1000}, {800, 2000}}) {
    std::vector<Tap> taps = SharpTaps(source, out);
    ASSERT_EQ(taps.size(), size_t(out));
    int mixed = 0;
    std::vector<bool> seen(size_t(source), false);
    for (int d = 0; d < out; ++d) {
      const Tap& t = taps[size_t(d)];
      ASSERT_GE(t.a, 0);
      ASSERT_LT(t.b, source);
      ASSERT_TRUE(t.b == t.a || t.b == t.a + 1) << d;
      if (t.weight > 0 && t.weight < 256) ++mixed;
      seen[size_t(t.a)] = true;
      // The output pixel's centre in screen pixels: unmixed when it is well inside one.
      double centre = (d + 0.5) * source / out;
      double inside = centre - std::floor(centre);
      if (inside > 0.45 && inside < 0.55) {
        EXPECT_EQ(t.weight == 0 ? t.a : -1, int(centre)) << d;
      }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0);
    EXPECT_LE(mixed, source) << "at most one mixed output pixel per border";
    EXPECT_GT(mixed, 0);
  }
}

}  // namespace

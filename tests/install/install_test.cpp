// The game installed as a player installs it: `cmake --install` into a prefix of its own, the
// installed program started from another folder with a fresh HOME, the desktop's files
// checked by the desktop's own validators, and the Debian package's file list.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/replay_runner.h"

namespace {

namespace fs = std::filesystem;

// What a shell command left behind. The status stays -1 when the command could not be started or
// did not exit by itself, so it never equals a real exit status of 0 or 1.
struct Result {
  int status = -1;
  std::string output;
};

// Runs one command line in a new shell and waits for it. A cd or a variable set in one call is
// gone in the next, so each command line has to carry its own.
Result Shell(const std::string& command) {
  Result r;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
  // The output is read to its end first: closing the pipe on a command that is still writing could
  // kill it and lose its status. pclose then waits for the shell to end.
  int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Under LeakSanitizer, what the system's libraries keep is not the game's.
std::string Leaks() {
  // The result is an assignment, so it has to stand before the program's name, either among env's
  // arguments or straight in front of the command.
  return "LSAN_OPTIONS=suppressions=" + ShellQuote(KW_LSAN_SUPPRESSIONS);
}

// The name goes into the command unquoted, so it must be a plain word. The shell's own command -v
// fails when nothing of that name is found.
bool Have(const char* tool) {
  return Shell(std::string("command -v ") + tool + " > /dev/null").status == 0;
}

// Every file under a folder with its size, for "nothing changed".
std::string Listing(const fs::path& root) {
  // The folder iterator promises no order; the sorted set makes two listings of an unchanged tree
  // equal as text.
  std::set<std::string> lines;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // The write time shows a file rewritten with the same size. A folder has "/" in place of a
    // size, and its time moves when an entry is added to it or removed.
    lines.insert(fs::relative(entry.path(), root).string() + " " +
                 (entry.is_regular_file() ? std::to_string(fs::file_size(entry.path())) : "/") +
                 " " + std::to_string(entry.last_write_time().time_since_epoch().count()));
  }
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// Installs once for all its tests, which share the prefix through the static members. A test must
// therefore leave the prefix as it found it, and each works in folders of its own under root_:
// home, author, browser or package.
class InstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process number keeps two runs at the same time apart; remove_all clears what an earlier
    // process with the same number may have left.
    root_ = fs::temp_directory_path() / ("kw_install_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    installed_ = Shell(ShellQuote(KW_CMAKE) + " --install " + ShellQuote(KW_BUILD_DIR) +
                       " --prefix " + ShellQuote((root_ / "prefix").string()));
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }
  // A fatal failure here keeps the test's body from running, so a failed install is reported with
  // its own output and not as a row of missing files.
  void SetUp() override { ASSERT_EQ(installed_.status, 0) << installed_.output; }

  static fs::path root_;
  static Result installed_;
};
fs::path InstallTest::root_;
Result InstallTest::installed_;

TEST_F(InstallTest, TheInstalledGameRunsFromAnyFolderAndWritesOnlyThePlayersFolder) {
  const fs::path prefix = root_ / "prefix", home = root_ / "home", elsewhere = root_ / "elsewhere";
  fs::create_directories(home);
  fs::create_directories(elsewhere);
  // A quest of the player's own under a shipped quest's name stays the player's, and so does
  // a quest an earlier version shipped under a name no longer shipped.
  fs::create_directories(home / ".local/share/kryptwalk/QUESTS");
  std::ofstream(home / ".local/share/kryptwalk/QUESTS/10FORGE.QST") << "mine";
  std::ofstream(home / ".local/share/kryptwalk/QUESTS/CRYPT.QST") << "the crypt as it was";
  // Taken after the install and before the first start, so that any file the game adds, rewrites
  // or removes under the prefix shows as a difference.
  const std::string before = Listing(prefix);
  // Told to close after a while (SDL makes an interrupt the window's close button).
  Result run = Shell("cd " + ShellQuote(elsewhere.string()) + " && env -u XDG_DATA_HOME -u " +
                     "XDG_CONFIG_HOME -u KRYPTWALK_DATA HOME=" + ShellQuote(home.string()) +
                     " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + Leaks() +
                     " timeout --preserve-status " + "-s INT 4 " +
                     ShellQuote((prefix / "bin" / "kryptwalk").string()));
  // timeout would report 124 after stopping the program; with --preserve-status it hands on the
  // program's own status. So 0 means that the game took the interrupt after 4 seconds and closed
  // in good order.
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Sound 1.01 - Sound Blaster, 4 voices (KW/JB) [Soundcard detected]"),
            std::string::npos)
      << "the installed game has its card: " << run.output;
  EXPECT_NE(run.output.find("Setting video-mode..."), std::string::npos) << run.output;
  // XDG_DATA_HOME and XDG_CONFIG_HOME were taken out of the environment, so both the quests and
  // the settings file are placed by HOME alone. Otherwise the test would depend on, and write to,
  // the folders of whoever runs it.
  const fs::path quests = home / ".local/share/kryptwalk/QUESTS";
  for (const char* quest : {"01TUTOR.QST", "04GREYHO.QST", "09CRYPT.QST"}) {
    EXPECT_TRUE(fs::exists(quests / quest)) << quest;
  }
  EXPECT_EQ(ReadWhole((quests / "10FORGE.QST").string()), "mine");
  EXPECT_EQ(ReadWhole((quests / "CRYPT.QST").string()), "the crypt as it was");
  EXPECT_TRUE(fs::exists(home / ".config/kryptwalk/kryptwalk.ini")) << "the window was kept";
  EXPECT_EQ(Listing(prefix), before) << "nothing under the prefix changed";
  EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing in the folder it was started in";

  // Without any game data: one line naming where it looked, exit status 1.
  fs::create_directories(root_ / "bare/bin");
  // Only the program is copied. With KRYPTWALK_DATA unset and an empty current folder, the data
  // would have to be found from the program's own place, and bare/share/kryptwalk does not exist.
  fs::copy_file(prefix / "bin" / "kryptwalk", root_ / "bare/bin/kryptwalk");
  Result bare = Shell("cd " + ShellQuote(elsewhere.string()) + " && env -u KRYPTWALK_DATA HOME=" +
                      ShellQuote(home.string()) + " SDL_VIDEODRIVER=dummy " + Leaks() + " " +
                      ShellQuote((root_ / "bare/bin/kryptwalk").string()));
  EXPECT_EQ(bare.status, 1);
  // rfind with position 0 can match only at the very beginning, so this asks that the output
  // starts with the message.
  EXPECT_EQ(bare.output.rfind(
                "Kryptwalk: no game data (a folder with GRAPHICS, SOUND and QUESTS) in ", 0),
            0u)
      << bare.output;
  EXPECT_NE(bare.output.find("bare/share/kryptwalk"), std::string::npos) << bare.output;
  EXPECT_EQ(std::count(bare.output.begin(), bare.output.end(), '\n'), 1) << bare.output;
}

// The installed program opens the installed manual in the desktop's browser (here a stand-in
// for xdg-open that notes what it was given), and the desktop entry offers it.
TEST_F(InstallTest, TheInstalledProgramOpensTheInstalledManual) {
  const fs::path prefix = root_ / "prefix", tools = root_ / "browser";
  // The program's output is compared with this path letter by letter, so links in the temporary
  // folder's path are resolved first.
  const fs::path manual = fs::weakly_canonical(prefix / "share/doc/kryptwalk/manual.html");
  EXPECT_NE(ReadWhole(manual.string()).find("<h2 id=\"fighting-the-combat-readout\">"),
            std::string::npos);
  fs::create_directories(tools);
  // The stream is a temporary: it is written out and closed at the end of this statement, before
  // the script is run.
  std::ofstream(tools / "xdg-open")
      << "#!/bin/sh\necho \"$@\" > " << (tools / "opened").string() << "\n";
  // A new file is not executable, and a search along PATH would pass over it.
  fs::permissions(tools / "xdg-open", fs::perms::owner_all);
  const std::string program = ShellQuote((prefix / "bin" / "kryptwalk").string());
  Result run = Shell("PATH=" + ShellQuote(tools.string()) + ":/usr/bin:/bin " + Leaks() + " " +
                     program + " --manual");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "Kryptwalk: the player's manual is " + manual.string() + "\n");
  // The line break is echo's; the rest shows that the manual's path was the only argument.
  EXPECT_EQ(ReadWhole((tools / "opened").string()), manual.string() + "\n");

  // Without a browser to open it, the place is still said, and the failure too.
  fs::remove(tools / "xdg-open");
  // Neither folder in this PATH holds a browser now: one was just emptied and the other does not
  // exist. The program itself is still found, as it is started by its full path.
  Result none = Shell("PATH=" + ShellQuote(tools.string()) + ":/nonexistent " + Leaks() + " " +
                      program + " --manual");
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.output.find(manual.string()), std::string::npos) << none.output;
  EXPECT_NE(none.output.find("could not open it in a browser"), std::string::npos) << none.output;

  const std::string entry =
      ReadWhole((prefix / "share/applications/org.kryptwalk.kryptwalk.desktop").string());
  EXPECT_NE(entry.find("[Desktop Action manual]\nName=Player's Manual\nExec=kryptwalk --manual\n"),
            std::string::npos)
      << entry;
}

// The installed author's tool finds the installed game's data and writes the player's folder
// the installed game reads, never the installed data.
TEST_F(InstallTest, TheInstalledAuthorsToolWritesThePlayersFolder) {
  // A home apart from the first test's, so that quests copied there cannot stand in for those the
  // tool has to write.
  const fs::path prefix = root_ / "prefix", home = root_ / "author", elsewhere = root_ / "desk";
  fs::create_directories(home);
  fs::create_directories(elsewhere);
  const std::string before = Listing(prefix);
  // Each Shell call starts a new shell, so the cd and the environment are repeated in front of
  // every use of the tool.
  const std::string env =
      "cd " + ShellQuote(elsewhere.string()) +
      " && env -u XDG_DATA_HOME -u KRYPTWALK_DATA HOME=" + ShellQuote(home.string()) + " " +
      Leaks() + " " + ShellQuote((prefix / "bin" / "kwquest").string());
  Result made = Shell(env + " new MINE --from 01TUTOR --title Mine");
  EXPECT_EQ(made.status, 0) << made.output;
  const fs::path quests = home / ".local/share/kryptwalk/QUESTS";
  EXPECT_TRUE(fs::exists(quests / "MINE.QST")) << made.output;
  // The player's folder is given the quest under its shipped name, equal byte for byte to the
  // installed one.
  Result restored = Shell(env + " restore 01TUTOR");
  EXPECT_EQ(restored.status, 0) << restored.output;
  EXPECT_EQ(ReadWhole((quests / "01TUTOR.QST").string()),
            ReadWhole((prefix / "share/kryptwalk/QUESTS/01TUTOR.QST").string()));
  // Needs the MINE made above. The picture's name is relative, so it lands in the folder the tool
  // was started in, not among the quests.
  Result drawn = Shell(env + " render MINE map.bmp");
  EXPECT_EQ(drawn.status, 0) << drawn.output;
  EXPECT_TRUE(fs::exists(elsewhere / "map.bmp"));
  EXPECT_EQ(Listing(prefix), before) << "nothing under the prefix changed";
}

TEST_F(InstallTest, TheDesktopsFilesPassItsValidators) {
  const fs::path share = root_ / "prefix" / "share";
  const std::string id = "org.kryptwalk.kryptwalk";
  for (const char* size : {"16x16", "32x32", "48x48", "64x64", "128x128", "256x256"}) {
    const fs::path icon = share / "icons/hicolor" / size / "apps" / (id + ".png");
    std::string png = ReadWhole(icon.string());
    // A PNG begins with 8 bytes of signature, then the header chunk's length and type, 4 bytes
    // each. The width follows at 16 and the height at 20, so 24 bytes must be there before they
    // are read.
    ASSERT_GE(png.size(), 24u) << icon;
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // stoi stops at the first character that is no digit, so "48x48" gives 48.
    const int side = std::stoi(size);
    // Joins four bytes, highest first: 00 00 01 00 is 256. The cast to uint8_t matters where char
    // is signed: the 128 icon's last byte is 0x80, which would otherwise widen to a negative
    // number and spoil the upper bits.
    auto be32 = [&](size_t at) {
      return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
             uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
    };
    EXPECT_EQ(be32(16), uint32_t(side));
    EXPECT_EQ(be32(20), uint32_t(side));
  }
  // Placed after the icon checks, which need no tools, so those still count on a machine without
  // the validators.
  if (!Have("desktop-file-validate") || !Have("appstreamcli") || !Have("man")) {
    GTEST_SKIP() << "desktop-file-utils, appstream or man-db missing";
  }
  Result desktop = Shell("desktop-file-validate " +
                         ShellQuote((share / "applications" / (id + ".desktop")).string()));
  EXPECT_EQ(desktop.status, 0) << desktop.output;
  // Silence is asked for besides status 0, so a remark that does not fail the file still fails the
  // test.
  EXPECT_EQ(desktop.output, "");
  Result meta = Shell("appstreamcli validate --no-net --pedantic " +
                      ShellQuote((share / "metainfo" / (id + ".metainfo.xml")).string()));
  EXPECT_EQ(meta.status, 0) << meta.output;
  EXPECT_NE(meta.output.find("Validation was successful"), std::string::npos) << meta.output;
  // Pedantic remarks need not change the validator's status, so they are looked for in its output.
  EXPECT_EQ(meta.output.find("pedantic:"), std::string::npos) << meta.output;
  for (const char* page : {"kryptwalk.6.gz", "kwquest.6.gz"}) {
    Result man = Shell("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l " +
                       ShellQuote((share / "man/man6" / page).string()) + " 2>&1 > /dev/null");
    EXPECT_EQ(man.status, 0) << page;
    EXPECT_EQ(man.output, "") << page;
  }
}

// The Debian package: what it holds, where Debian keeps it.
TEST_F(InstallTest, ThePackageHoldsTheGame) {
#ifdef KW_SANITIZED
  GTEST_SKIP() << "the package is made from the plain build";
#endif
  if (!Have("dpkg-deb") || !Have("dpkg-shlibdeps")) GTEST_SKIP() << "dpkg-dev missing";
  const fs::path out = root_ / "package";
  Result made = Shell(ShellQuote(KW_CPACK) + " -G DEB --config " +
                      ShellQuote(std::string(KW_BUILD_DIR) + "/CPackConfig.cmake") + " -B " +
                      ShellQuote(out.string()));
  ASSERT_EQ(made.status, 0) << made.output;
  fs::path deb;
  // CPack leaves its working folder beside the package, so the package is picked by its extension.
  // If there is none, deb stays empty and the assertion below stops the test.
  for (const auto& entry : fs::directory_iterator(out)) {
    if (entry.path().extension() == ".deb") deb = entry.path();
  }
  ASSERT_FALSE(deb.empty()) << made.output;
  // KW_VERSION has to be a string literal, as it is joined to its neighbours at compile time. The
  // underscore after it keeps a version 1.2 from matching a package of 1.25.
  EXPECT_EQ(deb.filename().string().rfind("kryptwalk_" KW_VERSION "_", 0), 0u) << deb;
  // The listing has the form of tar's: mode, owner, size, date, time, then the name as the sixth
  // field. For a link, awk drops the arrow and target after it.
  Result listing = Shell("dpkg-deb -c " + ShellQuote(deb.string()) + " | awk '{print $6}'");
  std::set<std::string> files;
  size_t at = 0;
  while (at < listing.output.size()) {
    size_t end = listing.output.find('\n', at);
    // On a last line without a line break, end is npos; substr then takes all that is left, and at
    // is set to the size, which ends the loop.
    std::string f = listing.output.substr(at, end - at);
    // Folders are listed with a slash at the end and are left out, so the counts below are of
    // files alone.
    if (!f.empty() && f.back() != '/') files.insert(f);
    at = end == std::string::npos ? listing.output.size() : end + 1;
  }
  const std::string id = "org.kryptwalk.kryptwalk";
  for (const std::string& f : std::vector<std::string>{
           "./usr/games/kryptwalk", "./usr/games/kwquest", "./usr/share/kryptwalk/GRAPHICS/GUI1",
           "./usr/share/kryptwalk/GRAPHICS/antique.fnt", "./usr/share/kryptwalk/SOUND/click.wav",
           "./usr/share/kryptwalk/QUESTS/01TUTOR.QST",
           "./usr/share/applications/" + id + ".desktop",
           "./usr/share/metainfo/" + id + ".metainfo.xml",
           "./usr/share/icons/hicolor/256x256/apps/" + id + ".png",
           "./usr/share/man/man6/kryptwalk.6.gz", "./usr/share/doc/kryptwalk/copyright",
           "./usr/share/doc/kryptwalk/changelog.gz", "./usr/share/doc/kryptwalk/manual.html"}) {
    EXPECT_TRUE(files.count(f)) << f << " is missing from\n" << listing.output;
  }
  size_t pictures = 0, sounds = 0, quests = 0;
  for (const std::string& f : files) {
    // Each comparison adds 1 or 0. The exact totals also catch a file too many, which the list of
    // names above would let through.
    pictures += f.starts_with("./usr/share/kryptwalk/GRAPHICS/");
    sounds += f.starts_with("./usr/share/kryptwalk/SOUND/");
    quests += f.starts_with("./usr/share/kryptwalk/QUESTS/");
  }
  EXPECT_EQ(pictures, 70u);  // GUI1, two backgrounds, 24 floors, 42 figures and the font
  EXPECT_EQ(sounds, 8u);
  EXPECT_EQ(quests, 10u);
  Result control = Shell("dpkg-deb -f " + ShellQuote(deb.string()) + " Version Section Depends");
  EXPECT_NE(control.output.find("Version: " KW_VERSION), std::string::npos) << control.output;
  EXPECT_NE(control.output.find("Section: games"), std::string::npos) << control.output;
  // Matched as part of a name, so a package such as libsdl2-2.0-0 counts, whatever version is
  // asked for behind it.
  EXPECT_NE(control.output.find("libsdl2"), std::string::npos) << control.output;
  EXPECT_NE(control.output.find("libsamplerate"), std::string::npos) << control.output;
}

}  // namespace

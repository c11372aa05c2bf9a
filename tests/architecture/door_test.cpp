// The machine is the program's only door to the host: the game's own modules reach the PC
// through the drivers (console, graphics, sound), and no module but the machine's backends
// touches the host's files, clock, standard streams or SDL.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Include {
  std::string file;  // relative to src/
  int line;
  std::string header;
};

// Every include of src/, the machine's and the hosts' folders too when withMachine.
std::vector<Include> IncludesOf(bool withMachine) {
  const fs::path src = fs::path(KW_SOURCE_DIR) / "src";
  const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
  std::vector<Include> out;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const fs::path relative = fs::relative(entry.path(), src);
    const fs::path room = *relative.begin();
    if (!withMachine && (room == "machine" || room == "host")) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    std::ifstream in(entry.path());
    std::string text;
    for (int n = 1; std::getline(in, text); ++n) {
      std::smatch m;
      if (std::regex_search(text, m, include)) out.push_back({relative.string(), n, m[1]});
    }
  }
  return out;
}

std::vector<Include> IncludesOfTheGame() {
  return IncludesOf(false);
}

bool IsDriverSource(const std::string& file) {
  const bool driver =
      file.starts_with("console/") || file.starts_with("gfx/") || file.starts_with("sound/");
  return driver && file.ends_with(".cpp");
}

TEST(DoorTest, OnlyTheDriversReachTheMachineAndNothingButTheMachineTheHost) {
  const std::vector<Include> includes = IncludesOfTheGame();
  ASSERT_GT(includes.size(), 100u) << "the sources were not found in " << KW_SOURCE_DIR;
  const std::vector<std::string> hostHeaders = {"fstream", "filesystem", "chrono",
                                                "cstdio",  "stdio.h",    "emscripten.h"};
  for (const Include& i : includes) {
    const std::string where = i.file + ":" + std::to_string(i.line) + " includes " + i.header;
    EXPECT_FALSE(i.header.starts_with("SDL")) << where;
    EXPECT_FALSE(i.header.starts_with("emscripten")) << where;
    for (const std::string& h : hostHeaders) EXPECT_NE(i.header, h) << where;
    // A driver's own source may use the machine; its header may not pass it on.
    if (i.header.starts_with("machine/")) {
      EXPECT_TRUE(IsDriverSource(i.file)) << where;
    }
    EXPECT_FALSE(i.header.starts_with("host/")) << where;
  }
}

// The emulated PC knows no host: its files include neither a host's folder nor a platform
// library (its DOS files reach the disk through host_files.h, whose sides are the hosts').
TEST(DoorTest, TheMachineKnowsNoHost) {
  size_t seen = 0;
  for (const Include& i : IncludesOf(true)) {
    if (!i.file.starts_with("machine/")) continue;
    ++seen;
    const std::string where = i.file + ":" + std::to_string(i.line) + " includes " + i.header;
    EXPECT_FALSE(i.header.starts_with("host/")) << where;
    EXPECT_FALSE(i.header.starts_with("SDL")) << where;
    EXPECT_FALSE(i.header.starts_with("emscripten")) << where;
    for (const char* h : {"windows.h", "unistd.h", "fcntl.h", "dirent.h", "sys/stat.h"}) {
      EXPECT_NE(i.header, h) << where;
    }
  }
  EXPECT_GT(seen, 20u) << "the machine's sources were not found";
}

// The program is built from src/ alone: the tools use the game, never the other way round.
TEST(DoorTest, NothingInTheProgramIncludesATool) {
  std::vector<std::string> tools;
  for (const auto& entry : fs::directory_iterator(fs::path(KW_SOURCE_DIR) / "tools")) {
    if (entry.is_directory()) tools.push_back(entry.path().filename().string() + "/");
  }
  ASSERT_FALSE(tools.empty());
  for (const Include& i : IncludesOf(true)) {
    for (const std::string& t : tools) {
      EXPECT_FALSE(i.header.starts_with(t)) << i.file << ":" << i.line << " includes " << i.header;
    }
  }
}

// The board is the game state and its files: it shows nothing itself (its reports go through
// the sink the shell installs), so it includes only its own headers and the drivers' console.
TEST(DoorTest, TheBoardShowsNothingItself) {
  for (const Include& i : IncludesOfTheGame()) {
    if (!i.file.starts_with("board/") || i.header.find('/') == std::string::npos) continue;
    EXPECT_TRUE(i.header.starts_with("board/") || i.header.starts_with("console/"))
        << i.file << ":" << i.line << " includes " << i.header;
  }
}

}  // namespace

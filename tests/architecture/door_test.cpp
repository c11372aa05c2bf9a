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

// Every include of src/, the machine's own folder too when withMachine.
std::vector<Include> IncludesOf(bool withMachine) {
  const fs::path src = fs::path(KW_SOURCE_DIR) / "src";
  const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
  std::vector<Include> out;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const fs::path relative = fs::relative(entry.path(), src);
    if (!withMachine && (*relative.begin() == "platform" || *relative.begin() == "host")) {
      continue;  // the machine and its backends
    }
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
    if (i.header.starts_with("platform/")) {
      EXPECT_TRUE(IsDriverSource(i.file)) << where;
    }
  }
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

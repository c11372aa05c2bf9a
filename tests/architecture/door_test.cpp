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

std::vector<Include> IncludesOfTheGame() {
  const fs::path src = fs::path(KW_SOURCE_DIR) / "src";
  const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
  std::vector<Include> out;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const fs::path relative = fs::relative(entry.path(), src);
    if (*relative.begin() == "platform") continue;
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

}  // namespace

// The rooms of src/ and their doors. The emulated PC (machine/) knows no host and no platform
// library; the hosts (host/) run it, each backend with its own platform library and the
// common part with none; the game's own modules reach the PC through the drivers (console,
// graphics, sound) and never touch the host's files, clock, standard streams or a host; the
// tools use the game, never the other way round. Each rule is a row of one table, and each row
// is proven to fire on a small tree of files that break it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Include {
  std::string file;  // relative to src/
  int line;
  std::string header;
};

// Every include of a tree of sources.
std::vector<Include> IncludesOf(const fs::path& src) {
  const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
  std::vector<Include> out;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    const std::string relative = fs::relative(entry.path(), src).generic_string();
    std::ifstream in(entry.path());
    std::string text;
    for (int n = 1; std::getline(in, text); ++n) {
      std::smatch m;
      if (std::regex_search(text, m, include)) out.push_back({relative, n, m[1]});
    }
  }
  return out;
}

bool In(const std::string& file, const char* room) {
  return file.starts_with(room);
}

bool IsDriverSource(const std::string& file) {
  return (In(file, "console/") || In(file, "gfx/") || In(file, "sound/")) && file.ends_with(".cpp");
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

bool IsSdl(const std::string& h) {
  return h.starts_with("SDL");
}
bool IsEmscripten(const std::string& h) {
  return h.starts_with("emscripten");
}
bool IsWindows(const std::string& h) {
  return Lower(h) == "windows.h";
}
bool IsPosixOnly(const std::string& h) {
  static const std::set<std::string> posix = {"unistd.h", "fcntl.h", "dirent.h",
                                              "pwd.h",    "dlfcn.h", "poll.h"};
  return posix.contains(h) || h.starts_with("sys/");
}
bool IsPlatformLibrary(const std::string& h) {
  return IsSdl(h) || IsEmscripten(h) || IsWindows(h);
}

// The game's modules above the machine, and the hosts: what the machine must not know.
bool IsAboveTheMachine(const std::string& h) {
  for (const char* room : {"host/", "shell/", "rules/", "board/", "ui/", "view/", "editor/",
                           "console/", "gfx/", "sound/"}) {
    if (h.starts_with(room)) return true;
  }
  return false;
}

// The host's own services the game reaches only through the drivers.
bool IsHostService(const std::string& h) {
  for (const char* service : {"fstream", "filesystem", "chrono", "cstdio", "stdio.h"}) {
    if (h == service) return true;
  }
  return false;
}

struct Rule {
  const char* name;
  bool (*applies)(const std::string& file);    // the including file, relative to src/
  bool (*forbids)(const std::string& header);  // what it may not include
};

const Rule Rules[] = {
    {"the machine knows no host and no module above it",
     [](const std::string& f) { return In(f, "machine/"); }, IsAboveTheMachine},
    {"the machine uses no platform library", [](const std::string& f) { return In(f, "machine/"); },
     [](const std::string& h) { return IsPlatformLibrary(h) || IsPosixOnly(h); }},
    {"the hosts' common part uses no platform library",
     [](const std::string& f) { return In(f, "host/common/"); }, IsPlatformLibrary},
    {"only the SDL host includes SDL", [](const std::string& f) { return !In(f, "host/sdl/"); },
     IsSdl},
    {"only the web host includes emscripten",
     [](const std::string& f) { return !In(f, "host/web/"); }, IsEmscripten},
    {"only the Windows host includes windows.h",
     [](const std::string& f) { return !In(f, "host/windows/"); }, IsWindows},
    {"nothing outside the hosts includes a host",
     [](const std::string& f) { return !In(f, "host/"); },
     [](const std::string& h) { return h.starts_with("host/"); }},
    {"only the drivers' sources and the hosts reach the machine",
     [](const std::string& f) {
       return !In(f, "machine/") && !In(f, "host/") && !IsDriverSource(f);
     },
     [](const std::string& h) { return h.starts_with("machine/"); }},
    {"the game reaches the host's files, clock and streams through the drivers",
     [](const std::string& f) { return !In(f, "machine/") && !In(f, "host/"); }, IsHostService},
    {"the board shows nothing itself: it includes only itself and the console",
     [](const std::string& f) { return In(f, "board/"); },
     [](const std::string& h) {
       return h.find('/') != std::string::npos && !h.starts_with("board/") &&
              !h.starts_with("console/");
     }},
};

// The tools' folders and headers: the program includes none of them.
std::vector<std::string> ToolNames() {
  std::vector<std::string> tools = {"tools/"};
  for (const auto& entry : fs::directory_iterator(fs::path(KW_SOURCE_DIR) / "tools")) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory()) tools.push_back(name + "/");
    if (entry.path().extension() == ".h") tools.push_back(name);
  }
  return tools;
}
constexpr const char* ToolRule = "nothing in the program includes a tool";

// Every include of the tree that crosses a room the wrong way, named with the rule it breaks.
std::vector<std::string> Violations(const std::vector<Include>& includes) {
  static const std::vector<std::string> tools = ToolNames();
  std::vector<std::string> out;
  for (const Include& i : includes) {
    const std::string where = i.file + ":" + std::to_string(i.line) + " includes " + i.header;
    for (const Rule& r : Rules) {
      if (r.applies(i.file) && r.forbids(i.header)) out.push_back(where + ": " + r.name);
    }
    for (const std::string& t : tools) {
      if (i.header.starts_with(t)) out.push_back(where + ": " + ToolRule);
    }
  }
  return out;
}

TEST(DoorTest, EveryIncludeOfTheProgramKeepsToItsRoom) {
  const std::vector<Include> includes = IncludesOf(fs::path(KW_SOURCE_DIR) / "src");
  ASSERT_GT(includes.size(), 100u) << "the sources were not found in " << KW_SOURCE_DIR;
  // The rooms the rules watch are all there.
  for (const char* room : {"machine/", "host/common/", "host/sdl/", "host/web/", "host/windows/",
                           "console/", "board/"}) {
    EXPECT_TRUE(std::any_of(includes.begin(), includes.end(), [&](const Include& i) {
      return In(i.file, room);
    })) << room;
  }
  for (const std::string& v : Violations(includes)) ADD_FAILURE() << v;
}

// A tree of one-line sources, each breaking one rule or keeping to it.
class DoorRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kw_doors_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  void Put(const std::string& file, const std::string& header) {
    fs::create_directories((root_ / file).parent_path());
    std::ofstream(root_ / file, std::ios::app) << "// a fixture\n#include " << header << "\n";
  }

  fs::path root_;
};

TEST_F(DoorRulesTest, EveryRuleNamesTheIncludeThatBreaksIt) {
  struct Case {
    const char* file;
    const char* include;
    const char* rule;  // the rule it breaks
  } cases[] = {
      {"machine/video.cpp", "\"host/common/frames.h\"", Rules[0].name},
      {"machine/files.cpp", "\"board/board.h\"", Rules[0].name},
      {"machine/files.cpp", "<unistd.h>", Rules[1].name},
      {"machine/dma.cpp", "<sys/stat.h>", Rules[1].name},
      {"machine/machine.h", "<emscripten.h>", Rules[1].name},
      {"host/common/clock.cpp", "<SDL.h>", Rules[2].name},
      {"host/common/frames.h", "<Windows.h>", Rules[2].name},
      {"host/web/page.cpp", "<SDL_events.h>", Rules[3].name},
      {"ui/dialogs.cpp", "<SDL.h>", Rules[3].name},
      {"host/sdl/window.cpp", "<emscripten/html5.h>", Rules[4].name},
      {"host/common/folders.cpp", "<windows.h>", Rules[5].name},
      {"shell/shell.cpp", "\"host/common/settings.h\"", Rules[6].name},
      {"console/console.cpp", "\"host/sdl/window.h\"", Rules[6].name},
      {"rules/hero.cpp", "\"machine/machine.h\"", Rules[7].name},
      {"console/console.h", "\"machine/machine.h\"", Rules[7].name},
      {"view/cells.cpp", "<chrono>", Rules[8].name},
      {"editor/editor.cpp", "<fstream>", Rules[8].name},
      {"board/quest_reader.cpp", "\"ui/dialogs.h\"", Rules[9].name},
      {"shell/shell.cpp", "\"kwreplay/dump.h\"", ToolRule},
      {"host/sdl/player.cpp", "\"tools/kwquest/questcheck.h\"", ToolRule},
      {"machine/record.cpp", "\"kwquest/questcheck.h\"", ToolRule},
  };
  for (const Case& c : cases) Put(c.file, c.include);
  const std::vector<std::string> found = Violations(IncludesOf(root_));
  std::set<std::string> rulesSeen;
  for (const Case& c : cases) {
    const std::string include = c.include;
    const std::string tail = " includes " + include.substr(1, include.size() - 2) + ": " + c.rule;
    const bool named = std::any_of(found.begin(), found.end(), [&](const std::string& v) {
      return v.starts_with(std::string(c.file) + ":") && v.ends_with(tail);
    });
    EXPECT_TRUE(named) << c.file << " including " << c.include << " must break \"" << c.rule
                       << "\"";
    rulesSeen.insert(c.rule);
  }
  // Every row of the table is proven here.
  EXPECT_EQ(rulesSeen.size(), std::size(Rules) + 1);
}

TEST_F(DoorRulesTest, WhatEachRoomMayIncludeIsNamedByNoRule) {
  const char* allowed[][2] = {
      {"machine/files.cpp", "\"machine/host_files.h\""},
      {"machine/record.cpp", "<mutex>"},
      {"host/common/host_files_posix.cpp", "<dirent.h>"},
      {"host/common/resume.cpp", "\"board/board.h\""},
      {"host/common/clock.cpp", "<chrono>"},
      {"host/sdl/present.cpp", "<SDL.h>"},
      {"host/sdl/player.cpp", "<sys/wait.h>"},
      {"host/web/page.cpp", "<emscripten.h>"},
      {"host/windows/host_files.cpp", "<windows.h>"},
      {"host/headless/headless.cpp", "\"machine/machine.h\""},
      {"console/console.cpp", "\"machine/machine.h\""},
      {"sound/sound.cpp", "\"machine/machine_audio.h\""},
      {"board/board.cpp", "\"console/runtime.h\""},
      {"board/quest_reader.cpp", "<vector>"},
      {"shell/shell.cpp", "\"board/board.h\""},
  };
  for (const auto& a : allowed) Put(a[0], a[1]);
  for (const std::string& v : Violations(IncludesOf(root_))) ADD_FAILURE() << v;
}

}  // namespace

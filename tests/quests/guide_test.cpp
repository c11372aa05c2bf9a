// The author's guide, docs/quests.md, followed as an author follows it: every command of its
// shell blocks runs, in order, in a folder laid out as the repository's root, with the quests
// and scripts copied in, the build this test belongs to as build/release, and a home of its own
// for the player's folder. A command that fails fails the test, so the guide cannot drift from
// the tools.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/replay_runner.h"

namespace fs = std::filesystem;

namespace {

// The shell blocks of a Markdown text: the lines between a fence "```sh" and the next "```".
std::vector<std::string> ShellBlocks(const std::string& text) {
  std::vector<std::string> blocks;
  std::istringstream in(text);
  std::string line, block;
  bool inside = false, shell = false;
  while (std::getline(in, line)) {
    if (line.rfind("```", 0) == 0) {
      if (inside && shell) blocks.push_back(block);
      shell = !inside && line == "```sh";
      inside = !inside;
      block.clear();
    } else if (inside) {
      block += line + "\n";
    }
  }
  return blocks;
}

ReplayResult RunShell(const std::string& command) {
  ReplayResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class GuideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kw_guide_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "tests" / "quests");
    fs::create_directories(root_ / "build");
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "tmp");
    fs::create_directories(root_ / "docs");
    fs::copy(KW_QUESTS, root_ / "quests", fs::copy_options::recursive);
    for (const auto& entry : fs::directory_iterator(KW_QUEST_SCRIPTS)) {
      if (entry.path().extension() == ".txt") {
        fs::copy_file(entry.path(), root_ / "tests" / "quests" / entry.path().filename());
      }
    }
    fs::create_directories(root_ / "tests" / "fixtures");
    fs::copy(std::string(KW_FIXTURES) + "/first_quest",
             root_ / "tests" / "fixtures" / "first_quest");
    fs::create_directory_symlink(KW_BUILD_DIR, root_ / "build" / "release");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
};

TEST_F(GuideTest, EveryCommandOfTheGuideWorks) {
  const std::string guide = ReadWhole(std::string(KW_DOCS) + "/quests.md");
  const std::vector<std::string> blocks = ShellBlocks(guide);
  ASSERT_GE(blocks.size(), 5u) << "the guide's shell blocks were not found";
  for (size_t i = 0; i < blocks.size(); ++i) {
    const fs::path script = root_ / ("block" + std::to_string(i + 1) + ".sh");
    std::ofstream(script) << blocks[i];
    const ReplayResult run = RunShell(
        "cd " + ShellQuote(root_.string()) + " && env -u XDG_DATA_HOME -u KRYPTWALK_DATA HOME=" +
        ShellQuote((root_ / "home").string()) + " TMPDIR=" + ShellQuote((root_ / "tmp").string()) +
        " sh -e " + ShellQuote(script.string()));
    EXPECT_EQ(run.status, 0) << "the guide's commands\n" << blocks[i] << "fail:\n" << run.output;
  }

  // The maps the guide shows are the maps its command makes of the shipped quests now.
  for (const auto& entry : fs::directory_iterator(KW_QUESTS)) {
    if (entry.path().extension() != ".QST") continue;
    const std::string name = entry.path().stem().string();
    const std::string map = "maps/" + name + ".png";
    EXPECT_NE(guide.find("](" + map + ")"), std::string::npos) << "the guide does not show " << map;
    const std::string made = ReadWhole((root_ / "docs" / map).string());
    EXPECT_FALSE(made.empty()) << "the guide's commands did not make docs/" << map;
    EXPECT_TRUE(made == ReadWhole(std::string(KW_DOCS) + "/" + map))
        << "docs/" << map << " is not the map of quests/" << name
        << ".QST as it is now: run the commands of the guide's 'Maps of the campaign' from the "
           "repository's root";
  }

  // So is the heat map of the playtest it shows.
  const std::string heat = "playtest/10FORGE.png";
  EXPECT_NE(guide.find("](" + heat + ")"), std::string::npos) << "the guide does not show " << heat;
  EXPECT_TRUE(ReadWhole((root_ / "docs" / heat).string()) ==
              ReadWhole(std::string(KW_DOCS) + "/" + heat))
      << "docs/" << heat << " is not what the party's games of quests/10FORGE.QST make now: run "
      << "the command of the guide's 'How hard is a quest' from the repository's root";
}

}  // namespace

// The program from start-up to shutdown through the replay harness: the text phase, the main
// menu, the options and the briefing.
#include <gtest/gtest.h>

#include "rules/game_folder.h"
#include "support/dump_reader.h"
#include "support/machine_fixture.h"
#include "support/replay_runner.h"

namespace {

// Each test plays key scripts against its own copy of the game in the scratch folder, then judges
// the run by three things: the harness's exit status, the text the program printed, and the
// variables in the JSON dumps taken on the way or at the end.
class ShellTest : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    std::string missing = CopyPlayableGame(folder_);
    // A fatal failure here also keeps the test body from running, so no test plays on an
    // incomplete game folder.
    ASSERT_EQ(missing, "");
  }

  // Runs a script (dumps go to the scratch folder); returns the harness's result.
  ReplayResult Run(const std::string& script, std::vector<std::string> extra = {}) {
    const std::string text = DumpsInto(script, folder_.string());
    Put("script.txt", text);
    // Each run dumps its final state to the same end.json, so a test with several runs must read
    // one run's values before it starts the next.
    std::vector<std::string> args = {"--dir",    folder_.string(),
                                     "--script", (folder_ / "script.txt").string(),
                                     "--dump",   (folder_ / "end.json").string()};
    // The extras go last because a "--" among them ends the harness's own options; what follows
    // it, such as "s", is handed to the program.
    args.insert(args.end(), extra.begin(), extra.end());
    return RunReplay(args);
  }
  std::string Dump(const std::string& name) { return Get(name); }
  // Gives the first number stored under the key. A missing key yields -999, so the comparison
  // fails with a readable value instead of indexing an empty vector.
  long Value(const std::string& dump, const std::string& key) {
    auto v = DumpNumbers(dump, key);
    return v.empty() ? -999 : v[0];
  }
};

// The lines of the text phase, in order, each a prefix of its line.
std::vector<std::string> Lines(const std::string& output) {
  // Only text closed by CR LF counts as a line: "a\r\nb\r\nc" gives a and b, and the open rest c
  // is dropped.
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = output.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(output.substr(start, end - start));
  }
  return lines;
}

TEST_F(ShellTest, StartUpReportsEachStepAndEscapeEnds) {
  ReplayResult plain = Run("wait 300 Esc");
  EXPECT_EQ(plain.status, 0) << plain.output;
  std::vector<std::string> lines = Lines(plain.output);
  // The checks below index up to lines[9], so a shorter output has to stop the test here.
  ASSERT_GE(lines.size(), 10u);
  // rfind with position 0 can match only at the very start, which makes it a prefix test; the
  // amount of memory after the prefix is left open.
  EXPECT_EQ(lines[1].rfind("Available base-memory: ", 0), 0u);
  EXPECT_NE(lines[4].find("[Soundcard not detected]"), std::string::npos);
  EXPECT_NE(lines[5].find("[Mouse detected]"), std::string::npos);
  EXPECT_EQ(lines[6], "Loading font...");
  EXPECT_EQ(lines[7], "Loading graphics...");
  // Without a card no sample is loaded: the memory line follows at once.
  EXPECT_EQ(lines[8].rfind("Available base-memory: ", 0), 0u);
  EXPECT_EQ(lines[9], "Setting video-mode...");
  std::string end = Dump("end.json");
  EXPECT_EQ(Value(end, "ExitCode"), 0);
  // Mode 3 is the standard text mode, so the program has left graphics again by the time it ends.
  EXPECT_EQ(Value(end, "VideoMode"), 3);
  EXPECT_EQ(Value(end, "MonsterAiLevel"), 20);
  EXPECT_EQ(Value(end, "SpeakerOn"), 1);

  // With a card "Loading sounds..." takes index 8 and pushes the video line from 9 to 10, hence
  // the minimum of 11 lines.
  ReplayResult card = Run("wait 300 Esc", {"--env", "BLASTER=A220 I5 D1 H5 T6"});
  lines = Lines(card.output);
  ASSERT_GE(lines.size(), 11u);
  EXPECT_NE(lines[4].find("[Soundcard detected]"), std::string::npos);
  EXPECT_EQ(lines[8], "Loading sounds...");
  EXPECT_EQ(lines[10], "Setting video-mode...");
}

TEST_F(ShellTest, TheSkipSwitchWaitsForAKeyBeforeTheGraphics) {
  // The BLASTER value is the one that gets a card detected in the test above, so the absence of
  // "Loading sounds..." is the work of the switch. The first dump comes before any key and must
  // still show text mode; the second follows Space.
  ReplayResult result = Run("wait 500 dump d1.json Space wait 300 dump d2.json Esc",
                            {"--env", "BLASTER=A220 I5 D1 H5 T6", "--", "s"});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("[Soundcard detection skipped]"), std::string::npos);
  EXPECT_EQ(result.output.find("Loading sounds..."), std::string::npos);
  EXPECT_EQ(Value(Dump("d1.json"), "VideoMode"), 3);
  EXPECT_EQ(Value(Dump("d1.json"), "SkipDetection"), 1);
  EXPECT_EQ(Value(Dump("d2.json"), "VideoMode"), 276);
}

TEST_F(ShellTest, TheSoundItemStepsThroughTheModes) {
  // OPTIONS, then the sound item four times, with and without a card.
  const std::string script =
      "wait 300 Down Down Enter Down Enter dump d1.json Enter dump d2.json Enter dump d3.json "
      "Enter dump d4.json";
  // Element i holds the expected flags after press i + 1. With a card the modes form a cycle of
  // three: speaker, silence, card, and the fourth press is back at the speaker. Without one the
  // item only switches the speaker off and on.
  struct Case {
    bool card;
    int blaster[4], speaker[4];
  };
  const Case cases[] = {{true, {0, 0, 1, 0}, {1, 0, 0, 1}}, {false, {0, 0, 0, 0}, {0, 1, 0, 1}}};
  for (const Case& c : cases) {
    std::vector<std::string> extra;
    if (c.card) extra = {"--env", "BLASTER=A220 I5 D1 H5 T6"};
    Run(script, extra);
    for (int i = 0; i < 4; ++i) {
      std::string d = Dump("d" + std::to_string(i + 1) + ".json");
      EXPECT_EQ(Value(d, "BlasterOn"), c.blaster[i]) << c.card << " step " << i + 1;
      EXPECT_EQ(Value(d, "SpeakerOn"), c.speaker[i]) << c.card << " step " << i + 1;
    }
  }
}

TEST_F(ShellTest, TheMonsterAiEntry) {
  // OPTIONS, MONSTER AI, then the text; the entry starts with the current level.
  const std::pair<const char*, int> cases[] = {{"Bksp Bksp 7 Enter", 7},
                                               {"Bksp Bksp A 1 Enter", 1},
                                               {"Bksp Bksp Enter", 0},
                                               {"Bksp 5 Esc", 20}};
  // The level starts at 20, so two Bksp empty the entry. In the second case the letter A is not
  // taken and 1 remains; an empty entry counts as 0. In the last, Esc discards the edited text and
  // the level stays 20.
  for (const auto& [keys, level] : cases) {
    Run(std::string("wait 300 Down Down Enter Enter wait 50 gap 50 ") + keys + " dump d1.json");
    EXPECT_EQ(Value(Dump("d1.json"), "MonsterAiLevel"), level) << keys;
  }
}

// The menu keeps its position between the steps: three Downs reach KEYS, a fourth INFO, and four
// Ups return to the first item, which leads into the quest. There Esc opens the game menu, and its
// fourth item writes the briefing to the message lines.
TEST_F(ShellTest, KeysInfoAndTheBriefingWithoutPrompt) {
  // KEYS, INFO, then a quest's briefing through the game menu.
  Run("wait 300 Down Down Down Enter dump d1.json Down Enter dump d2.json "
      "Up Up Up Up Enter Enter wait 100 Enter wait 300 Space wait 300 Esc Down Down Down "
      "Enter "
      "dump d3.json");
  auto keys = DumpStrings(Dump("d1.json"), "MessageLines");
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(keys[0], "Keyboard layout:");
  EXPECT_EQ(keys[5], " space = armoury/library menu             esc = menu");
  auto info = DumpStrings(Dump("d2.json"), "MessageLines");
  ASSERT_EQ(info.size(), 6u);
  EXPECT_EQ(info[0], "Program information:");
  // Name, version, year and the makers as the title box names them.
  EXPECT_EQ(info[1],
            " Kryptwalk V1.11 (2026) by JB & KW, a dungeon board game with a quest editor.");
  // An empty line of the text is stored as one space, not as an empty string.
  EXPECT_EQ(info[4], " ");
  auto briefing = DumpStrings(Dump("d3.json"), "MessageLines");
  ASSERT_EQ(briefing.size(), 6u);
  EXPECT_EQ(briefing[0], "Briefing: The Mill Cellar");
  EXPECT_EQ(briefing[5], "(By The Kryptwalk team)");
}

}  // namespace

namespace {

// From the main menu the close ends the program without a key.
TEST_F(ShellTest, ClosingTheWindowShutsDownAndTheEditorAsksFirst) {
  ReplayResult menu = Run("wait 300 close");
  EXPECT_EQ(menu.status, 0) << menu.output;
  EXPECT_EQ(Value(Dump("end.json"), "VideoMode"), 3);

  // In the editor the close is a question: n goes back to editing, y ends the program.
  ReplayResult editor =
      Run("wait 300 Down Enter Enter wait 200 close wait 100 n dump d1.json "
          "close wait 100 y");
  EXPECT_EQ(editor.status, 0) << editor.output;
  auto lines = DumpStrings(Dump("d1.json"), "MessageLines");
  // The newest message is at index 5, so the question stands just above the answer to it.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4], "Are you sure, have you saved your work first?... press Y to quit");
  EXPECT_EQ(lines[5], "Cancelled.");
  std::string end = Dump("end.json");
  EXPECT_EQ(Value(end, "ExitCode"), 0);
  EXPECT_EQ(Value(end, "VideoMode"), 3);
}

}  // namespace

namespace {

TEST_F(ShellTest, AMissingOrCutPictureStopsAndAMissingFontDoesNot) {
  std::filesystem::remove(folder_ / "GRAPHICS" / "FLR07");
  ReplayResult picture = Run("wait 300 Esc");
  // A missing picture is reported and the program ends by itself with status 0, unlike the cut
  // picture below, which ends with 100.
  EXPECT_EQ(picture.status, 0);
  EXPECT_NE(
      picture.output.find("Loading graphics...\r\nError: Bitmap-file not found: GRAPHICS\\FLR07"),
      std::string::npos)
      << picture.output;
  EXPECT_EQ(Value(Dump("end.json"), "VideoMode"), 3);

  // Puts the removed picture back, so that the font is the only file missing in the next run.
  CopyPlayableGame(folder_);
  std::filesystem::remove(folder_ / "GRAPHICS" / "antique.fnt");
  ReplayResult font = Run("wait 300 dump d1.json Esc");
  EXPECT_EQ(font.status, 0) << font.output;
  // The welcome line as the newest message shows that the program got through start-up without the
  // font.
  auto lines = DumpStrings(Dump("d1.json"), "MessageLines");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[5], "Welcome to kryptwalk V1.11.");

  // A skin picture cut short is the fatal stop 100, the picture named on standard error.
  CopyPlayableGame(folder_);
  // Keeping the first half leaves the start of the file as it was, so the picture is found and
  // opened but its data run out early.
  const std::string gui = ReadWhole((folder_ / "GRAPHICS" / "GUI1").string());
  std::filesystem::remove(folder_ / "GRAPHICS" / "GUI1");
  Put("GRAPHICS/GUI1", gui.substr(0, gui.size() / 2));
  ReplayResult cut = Run("wait 300 Esc");
  EXPECT_EQ(cut.status, 100) << cut.output;
  EXPECT_NE(cut.output.find("Runtime error 100\r\n"), std::string::npos) << cut.output;
  EXPECT_NE(cut.output.find("Kryptwalk: the picture file GRAPHICS\\GUI1 is shorter than its "
                            "headers say (damaged or cut short)\n"),
            std::string::npos)
      << cut.output;
}

}  // namespace

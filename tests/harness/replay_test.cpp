#include "platform/headless/headless.h"
#include "support/machine_fixture.h"
#include "support/replay_runner.h"

using ReplayTest = FolderTest;

TEST(ScriptTest, ParsesKeysTextMouseAndTiming) {
  headless::Script script;
  std::string error;
  ASSERT_TRUE(headless::ParseScript(
      "Up y \"hi\" # a comment\ngap 10 Enter wait 50 mouse 5 6 1 dump a.json screen b.bmp\n",
      script, error))
      << error;
  ASSERT_EQ(script.events.size(), 8u);
  EXPECT_EQ(script.events[0].key, 0x4800);
  EXPECT_EQ(script.events[0].at, 100u);
  EXPECT_EQ(script.events[1].key, 0x1579);
  EXPECT_EQ(script.events[2].key & 0xFF, 'h');
  EXPECT_EQ(script.events[3].key & 0xFF, 'i');
  EXPECT_EQ(script.events[4].key, 0x1C0D);
  EXPECT_EQ(script.events[4].at, 410u);
  EXPECT_EQ(script.events[5].kind, headless::Event::Kind::Mouse);
  EXPECT_EQ(script.events[5].at, 470u);
  EXPECT_EQ(script.events[6].file, "a.json");
  EXPECT_EQ(script.end, 490u + 1000u);
}

TEST(ScriptTest, ABadTokenIsNamedWithItsLine) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      {"Up\nSideways\n", "line 2: unknown key or command 'Sideways'"},
      {"gap x", "line 1: not a number from 0 to 8640000: 'x'"},
      {"mouse 1 2", "line 1: a number must follow 'mouse'"},
      {"\n\n\"open", "line 3: unterminated text \"open"},
      {"dump", "line 1: a file name must follow 'dump'"},
      // A zero byte (a script saved as UTF-16 is full of them) or any byte that is not text.
      {"Up\nDown\0 Enter"s,
       "line 2: a byte a script cannot hold (00h): a script is plain text "
       "(was it saved as UTF-16?)"},
      {"Up\n\xFF\xFEU\0p",
       "line 2: a byte a script cannot hold (FFh): a script is plain text "
       "(was it saved as UTF-16?)"},
      {"Up # a comment may say caf\xC3\xA9\nDown\x01",
       "line 2: a byte a script cannot hold "
       "(01h): a script is plain text (was it saved "
       "as UTF-16?)"},
  };
  for (const auto& [text, message] : cases) {
    headless::Script script;
    std::string error;
    EXPECT_FALSE(headless::ParseScript(text, script, error)) << text;
    EXPECT_EQ(error, message) << text;
  }
}

TEST_F(ReplayTest, TheRunStopsWhenTheScriptIsUsedUp) {
  headless::Script script;
  std::string error;
  ASSERT_TRUE(headless::ParseScript("a b", script, error));
  headless::Options options;
  headless::Start(script, options);
  std::string typed;
  try {
    for (;;) typed += char(ReadKey());
  } catch (const machine::MachineStop& stop) {
    EXPECT_EQ(stop.status, 3);
  }
  EXPECT_EQ(typed, "ab");
  EXPECT_EQ(headless::Now() / 10000, 1200u);
}

TEST_F(ReplayTest, ABadScriptRunsNothing) {
  Put("bad.txt", "Enter\n  Enter Sideways\n");
  ReplayResult result =
      RunReplay({"--dir", folder_.string(), "--script", (folder_ / "bad.txt").string(), "--dump",
                 (folder_ / "d.json").string()});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.output.find("line 2: unknown key or command 'Sideways'"), std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("Available"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "d.json"));
  EXPECT_EQ(RunReplay({"--clock", "25:00:00.00"}).status, 2);
  EXPECT_EQ(RunReplay({"--frobnicate"}).status, 2);
}

TEST_F(ReplayTest, TheSameScriptGivesTheSameDumpAndScreen) {
  Put("s.txt", "Enter gap 7 \"abc\" dump mid.json screen mid.bmp Esc");
  std::string outputs[2];
  std::string dumps[2], screens[2];
  for (int run = 0; run < 2; ++run) {
    ReplayResult result =
        RunReplay({"--dir", folder_.string(), "--script", (folder_ / "s.txt").string(), "--clock",
                   "08:15:00.00", "--dump", (folder_ / "end.json").string(), "--screen",
                   (folder_ / "end.bmp").string()});
    outputs[run] = result.output;
    dumps[run] = ReadWhole((folder_ / "end.json").string());
    screens[run] = ReadWhole((folder_ / "end.bmp").string());
    EXPECT_EQ(result.status, 0) << result.output;
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_EQ(dumps[0], dumps[1]);
  EXPECT_EQ(screens[0], screens[1]);
  EXPECT_NE(dumps[0].find("\"ExitCode\": 0"), std::string::npos);
  EXPECT_NE(outputs[0].find("Available base-memory: "), std::string::npos);
  EXPECT_EQ(screens[0].substr(0, 2), "BM");
}

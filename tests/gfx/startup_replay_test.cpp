/*
 * Runs the replay harness on a folder without a script and checks, from what it prints and the
 * state it dumps, that graphics start-up comes after the console's and leaves video mode 3 in
 * force.
 */
#include "support/machine_fixture.h"
#include "support/replay_runner.h"

using GraphicsStartUpTest = FolderTest;

// The driver starts after the console services, reports one line and sets no mode.
TEST_F(GraphicsStartUpTest, TheBannerFollowsTheConsoleAndTheScreenStaysInTextMode) {
  ReplayResult result =
      RunReplay({"--dir", folder_.string(), "--dump", (folder_ / "d.json").string()});
  EXPECT_EQ(result.status, 0) << result.output;
  size_t console = result.output.find("Console 1.11");
  size_t graphics = result.output.find("Graphics 2.10");
  // Only this banner needs a guard: a missing console banner gives npos, the largest size_t, which
  // fails the comparison below.
  ASSERT_NE(graphics, std::string::npos) << result.output;
  EXPECT_LT(console, graphics);
  std::string dump = ReadWhole((folder_ / "d.json").string());
  for (const char* field : {"\"VideoMode\": 3", "\"MaxX\": 0", "\"FillColour\": 1",
                            "\"DrawColour\": 15", "\"TransparentKey\": 256", "\"FontHeight\": 8"}) {
    EXPECT_NE(dump.find(field), std::string::npos) << field;
  }
}

// The driver's start-up in the whole program, through the replay harness.
#include "support/machine_fixture.h"
#include "support/replay_runner.h"

namespace {

using SoundReplayTest = FolderTest;

TEST_F(SoundReplayTest, TheStartUpLineNamesTheDetection) {
  struct Case {
    std::vector<std::string> args;
    const char* line;
    const char* flags;  // as the dump shows them
  };
  // Arguments after "--" are the game's own command line; those before it belong to the harness.
  // The second row sets no BLASTER at all.
  const Case cases[] = {
      {{"--env", "BLASTER=A220 I5 D1 H5 P330 T6"},
       "[Soundcard detected]",
       "\"BlasterOn\": 1,\n  \"BlasterFound\": 1,\n  \"SpeakerOn\": 0,\n  \"SkipDetection\": 0"},
      {{}, "[Soundcard not detected]", "\"BlasterOn\": 0,\n  \"BlasterFound\": 0"},
      {{"--env", "BLASTER=A220 I5 D1", "--", "s"},
       "[Soundcard detection skipped]",
       "\"BlasterOn\": 0,\n  \"BlasterFound\": 0,\n  \"SpeakerOn\": 0,\n  \"SkipDetection\": 1"},
  };
  for (const Case& c : cases) {
    std::string dump = (folder_ / "d.json").string();
    std::vector<std::string> args = {"--dir", folder_.string(), "--dump",
                                     dump,    "--max-time",     "100"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ReplayResult result = RunReplay(args);
    // The line end is part of the search, so the message must follow the banner directly and close
    // the line.
    EXPECT_NE(result.output.find("(KW/JB) " + std::string(c.line) + "\r\n"), std::string::npos)
        << result.output;
    // The flags are matched as one piece of text, so their order, line breaks and indentation in
    // the dump matter as well as their values.
    EXPECT_NE(ReadWhole(dump).find(c.flags), std::string::npos) << ReadWhole(dump);
  }
}

}  // namespace

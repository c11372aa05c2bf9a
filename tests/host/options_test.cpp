// The player's program's own options, as the window and the Windows program read them.
#include "host/common/options.h"

#include <gtest/gtest.h>

namespace {

// A word with one dash, such as -x, is passed to the program in its place, while an unknown word
// with two dashes is refused, as the next test shows. --record takes the word after it as its
// file, so only -x and QUEST are left over.
TEST(PlayerOptionsTest, SortsTheWindowsOptionsFromTheProgramsArguments) {
  host::PlayerOptions o;
  std::string error;
  ASSERT_TRUE(host::ParsePlayerOptions({"-x", "--record", "a.rec", "QUEST"}, true, o, error))
      << error;
  EXPECT_EQ(o.recordPath, "a.rec");
  EXPECT_FALSE(o.resume);
  EXPECT_EQ(o.programArgs, (std::vector<std::string>{"-x", "QUEST"}));
  // o still holds a.rec and both arguments from the reading above, so the checks below would fail
  // if parsing only added to what it was given.
  ASSERT_TRUE(host::ParsePlayerOptions({"--resume=b.rec", "QUEST"}, false, o, error)) << error;
  EXPECT_TRUE(o.resume);
  EXPECT_EQ(o.resumePath, "b.rec");
  EXPECT_TRUE(o.recordPath.empty()) << "each reading starts afresh";
  EXPECT_EQ(o.programArgs, (std::vector<std::string>{"QUEST"}));
  // --manual ends the reading: nothing after it counts, not even a bad option.
  ASSERT_TRUE(host::ParsePlayerOptions({"--manual", "--bad"}, true, o, error));
  EXPECT_TRUE(o.manual);
}

TEST(PlayerOptionsTest, ABadOptionOrMixIsOneLine) {
  struct Case {
    std::vector<std::string> words;
    bool offersManual;
    // Compared whole. The options it lists depend on offersManual: --manual is named only where it
    // is offered, and is itself an unknown option elsewhere.
    const char* error;
  } cases[] = {
      {{"--bad"},
       true,
       "Kryptwalk: unknown option --bad (the window's own are --record FILE, --play FILE, "
       "--resume, --resume=FILE, --no-resume and --manual)"},
      {{"--manual"},
       false,
       "Kryptwalk: unknown option --manual (the window's own are --record FILE, --play FILE, "
       "--resume, --resume=FILE and --no-resume)"},
      {{"--resume", "--no-resume"},
       true,
       "Kryptwalk: --resume and --no-resume go with neither each other, --record nor --play"},
      {{"--no-resume", "--play", "a.rec"},
       true,
       "Kryptwalk: --resume and --no-resume go with neither each other, --record nor --play"},
      {{"--resume="},
       true,
       "Kryptwalk: unknown option --resume= (the window's own are --record FILE, --play FILE, "
       "--resume, --resume=FILE, --no-resume and --manual)"},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so a message left by the case before cannot pass for this one's.
    host::PlayerOptions o;
    std::string error;
    EXPECT_FALSE(host::ParsePlayerOptions(c.words, c.offersManual, o, error)) << c.words[0];
    EXPECT_EQ(error, c.error) << c.words[0];
  }
}

}  // namespace

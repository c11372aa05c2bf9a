/*
 * Tests the replay harness from both ends: scripts that are parsed into timed input, and
 * recordings that are written, parsed, cut, played back and turned into scripts again. Parser
 * tests call headless and machine directly, while whole sessions go through RunReplay or a shell
 * command and are judged by exit status, dump, screen and sound. A recorded session has to be
 * finished before its file is played, and whatever it changed in QUESTS is put back first. Exit
 * status 2 means nothing was run, 3 that the script was used up, 0 that the program ended by
 * itself.
 */
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "host/headless/headless.h"
#include "machine/record.h"
#include "support/machine_fixture.h"
#include "support/replay_runner.h"

using ReplayTest = FolderTest;

TEST(ScriptTest, ParsesKeysTextMouseAndTiming) {
  // Times are in hundredths of a second, and an event comes one gap after the one before, the gap
  // being 100 until the script changes it. Quoted text makes one key event per character, so Up,
  // y, h and i take 100 to 400, and the comment after them takes no time.
  headless::Script script;
  std::string error;
  ASSERT_TRUE(headless::ParseScript(
      "Up y \"hi\" # a comment\ngap 10 Enter wait 50 mouse 5 6 1 dump a.json screen b.bmp\n",
      script, error))
      << error;
  ASSERT_EQ(script.events.size(), 8u);
  // A key word holds the scan code in its high byte and the character in its low byte: Up has no
  // character, so its low byte is 0, while y is scan code 15h with 79h.
  EXPECT_EQ(script.events[0].key, 0x4800);
  EXPECT_EQ(script.events[0].at, 100u);
  EXPECT_EQ(script.events[1].key, 0x1579);
  EXPECT_EQ(script.events[2].key & 0xFF, 'h');
  EXPECT_EQ(script.events[3].key & 0xFF, 'i');
  EXPECT_EQ(script.events[4].key, 0x1C0D);
  // The new gap already counts for the Enter right after it: 400 + 10 = 410.
  EXPECT_EQ(script.events[4].at, 410u);
  EXPECT_EQ(script.events[5].kind, headless::Event::Kind::Mouse);
  // A wait adds to the gap and does not replace it: 410 + 50 + 10 = 470.
  EXPECT_EQ(script.events[5].at, 470u);
  EXPECT_EQ(script.events[6].file, "a.json");
  // The dump and the screen take a gap each, 480 and 490, and the script ends 1000 after its last
  // event, which leaves the program time to react to it.
  EXPECT_EQ(script.end, 490u + 1000u);
}

TEST(ScriptTest, ABadTokenIsNamedWithItsLine) {
  using namespace std::string_literals;
  // Each message must match in full, line number included. The limit 8640000 is one day in
  // hundredths. The texts with a zero byte need the s suffix, since a plain literal would be cut
  // off at the zero when it became a std::string. The last case shows that bytes beyond ASCII are
  // accepted inside a comment, while the control byte on the next line is not.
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
  // ReadKey hands out the scripted keys and has no return value for the end of the script. The
  // loop is left only by the MachineStop thrown once the script's end time is reached.
  try {
    for (;;) typed += char(ReadKey());
  } catch (const machine::MachineStop& stop) {
    EXPECT_EQ(stop.status, 3);
  }
  EXPECT_EQ(typed, "ab");
  // Now counts in microseconds, so dividing by 10000 gives hundredths: a at 100, b at 200, and the
  // end 1000 later makes 1200.
  EXPECT_EQ(headless::Now() / 10000, 1200u);
}

TEST_F(ReplayTest, ABadScriptRunsNothing) {
  // The first line and the first word of the second are valid, so this also shows that the whole
  // script is checked before any key of it is played.
  Put("bad.txt", "Enter\n  Enter Sideways\n");
  ReplayResult result =
      RunReplay({"--dir", folder_.string(), "--script", (folder_ / "bad.txt").string(), "--dump",
                 (folder_ / "d.json").string()});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.output.find("line 2: unknown key or command 'Sideways'"), std::string::npos)
      << result.output;
  // A run that starts prints its "Available base-memory" line, as the next test expects, so the
  // missing word shows that the program was never begun.
  EXPECT_EQ(result.output.find("Available"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "d.json"));
  EXPECT_EQ(RunReplay({"--clock", "25:00:00.00"}).status, 2);
  EXPECT_EQ(RunReplay({"--frobnicate"}).status, 2);
}

TEST_F(ReplayTest, TheSameScriptGivesTheSameDumpAndScreen) {
  Put("s.txt", "Enter gap 7 \"abc\" dump mid.json screen mid.bmp Esc");
  std::string outputs[2];
  std::string dumps[2], screens[2];
  // Both runs write to the same file names, so the results are read into strings before the second
  // run overwrites them. The fixed clock keeps the time of day from making the runs differ.
  for (int run = 0; run < 2; ++run) {
    ReplayResult result =
        RunReplay({"--dir", folder_.string(), "--script", (folder_ / "s.txt").string(), "--clock",
                   "08:15:00.00", "--dump", (folder_ / "end.json").string(), "--screen",
                   (folder_ / "end.bmp").string()});
    outputs[run] = result.output;
    dumps[run] = ReadWhole((folder_ / "end.json").string());
    screens[run] = ReadWhole((folder_ / "end.bmp").string());
    // Status 0 and not 3: the program has to end by itself before the script is used up.
    EXPECT_EQ(result.status, 0) << result.output;
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_EQ(dumps[0], dumps[1]);
  EXPECT_EQ(screens[0], screens[1]);
  EXPECT_NE(dumps[0].find("\"ExitCode\": 0"), std::string::npos);
  EXPECT_NE(outputs[0].find("Available base-memory: "), std::string::npos);
  // A BMP file begins with the letters BM, so two equal but empty or foreign files would not pass.
  EXPECT_EQ(screens[0].substr(0, 2), "BM");
}

// Every whole-game script recorded as it runs and the recording played back: the same end,
// dump and screen byte for byte, and the same exit status.
TEST_F(ReplayTest, EveryCampaignRunPlaysBackTheSameFromItsRecording) {
  for (const char* d : {"GRAPHICS", "SOUND"}) {
    std::filesystem::create_directory_symlink(std::filesystem::path(KW_GAME_DIR) / d, folder_ / d);
  }
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KW_QUEST_SCRIPTS)) {
    if (entry.path().extension() != ".txt") continue;
    // The quest is the part of the script's name before the first underscore, so several scripts
    // can share one quest. Without an underscore find gives npos and substr keeps the whole stem,
    // as with 01TUTOR.txt.
    const std::string quest =
        entry.path().stem().string().substr(0, entry.path().stem().string().find('_'));
    // Each script starts from a folder with nothing but its own quest, so saves left by the script
    // before cannot change the run. On the first pass there is no folder yet, which remove_all
    // accepts.
    std::filesystem::remove_all(folder_ / "QUESTS");
    std::filesystem::create_directories(folder_ / "QUESTS");
    std::filesystem::copy_file(std::filesystem::path(KW_QUESTS) / (quest + ".QST"),
                               folder_ / "QUESTS" / (quest + ".QST"));
    // A script played with another clock than the campaign's usual one names it in its header,
    // as "--clock HH:MM:SS.CC": the dice are seeded from it.
    const std::string text = ReadWhole(entry.path().string());
    const size_t named = text.find("--clock ");
    // 8 is the length of "--clock " and 11 that of HH:MM:SS.CC, so the header must have exactly
    // one space and a time written with all its digits.
    const std::string clock =
        named == std::string::npos ? "09:30:00.00" : text.substr(named + 8, 11);
    const std::string rec = (folder_ / "run.rec").string();
    // The script's own dumps land in the scratch folder too.
    Put("script.txt", DumpsInto(text, folder_.string()));
    ReplayResult ran =
        RunReplay({"--dir", folder_.string(), "--script", (folder_ / "script.txt").string(),
                   "--clock", clock, "--max-time", "3000000", "--record", rec, "--dump",
                   (folder_ / "ran.json").string(), "--screen", (folder_ / "ran.bmp").string()});
    // The run's own saves and dumps are put back as they were before it, for the playing.
    std::filesystem::remove_all(folder_ / "QUESTS");
    std::filesystem::create_directories(folder_ / "QUESTS");
    std::filesystem::copy_file(std::filesystem::path(KW_QUESTS) / (quest + ".QST"),
                               folder_ / "QUESTS" / (quest + ".QST"));
    // The playback gets no script, clock or time limit: what it needs of them has to come from the
    // recording.
    ReplayResult played = RunReplay({"--dir", folder_.string(), "--recording", rec, "--dump",
                                     (folder_ / "played.json").string(), "--screen",
                                     (folder_ / "played.bmp").string()});
    // The status is compared with the first run's and not with a fixed number, since a script may
    // end either way.
    EXPECT_EQ(played.status, ran.status) << entry.path() << played.output;
    EXPECT_EQ(Get("played.json"), Get("ran.json")) << entry.path();
    EXPECT_EQ(Get("played.bmp"), Get("ran.bmp")) << entry.path();
    ++compared;
  }
  // Keeps the test from passing when the folder holds no scripts, or too few, and the loop
  // compares next to nothing.
  EXPECT_GE(compared, 10);
}

// The recording is written as the machine's clock goes, not the wall's: the same session
// slowed to a crawl (every write of the process held back 20 ms) makes the same file, and so
// the same file calls, which the kill tests count on.
TEST_F(ReplayTest, ASlowedSessionWritesTheSameRecording) {
#ifdef KW_SANITIZED
  GTEST_SKIP() << "the sanitizers' leak check stops a traced process: the plain build runs it";
#endif
  // Tries strace on a trivial command first, because it may not be installed or the system may
  // forbid tracing; either gives a status other than 0.
  if (std::system("strace -o /dev/null true > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  for (const char* d : {"GRAPHICS", "SOUND"}) {
    std::filesystem::create_directory_symlink(std::filesystem::path(KW_GAME_DIR) / d, folder_ / d);
  }
  std::filesystem::create_directories(folder_ / "QUESTS");
  std::filesystem::copy_file(std::filesystem::path(KW_QUESTS) / "01TUTOR.QST",
                             folder_ / "QUESTS" / "01TUTOR.QST");
  Put("script.txt",
      DumpsInto(ReadWhole(std::string(KW_QUEST_SCRIPTS) + "/01TUTOR.txt"), folder_.string()));
  std::string recordings[2];
  for (int run = 0; run < 2; ++run) {
    const std::string rec = (folder_ / ("run" + std::to_string(run) + ".rec")).string();
    // Run 0 is the plain session and run 1 the slowed one. strace takes the delay in microseconds,
    // so 20000 is 20 ms before each write. The prefix ends in a space because the replay command
    // is appended to it.
    std::string command = run ? "strace -o /dev/null -e trace=write -e "
                                "inject=write:delay_enter=20000 "
                              : "";
    command += ShellQuote(KWREPLAY_PATH) + " --dir " + ShellQuote(folder_.string()) + " --script " +
               ShellQuote((folder_ / "script.txt").string()) +
               " --clock 09:30:00.00 --max-time 3000000 --record " + ShellQuote(rec) +
               " >/dev/null 2>&1";
    // std::system returns a wait status, with the exit code in the bits above the lowest eight.
    // strace passes on the exit code of the program it traces, so both runs are checked alike.
    ASSERT_EQ(std::system(command.c_str()) >> 8, 0) << command;
    recordings[run] = ReadWhole(rec);
  }
  // Two empty recordings would be equal too. The comparison below uses == inside EXPECT_TRUE so
  // that a failure prints the message and not both files.
  ASSERT_FALSE(recordings[0].empty());
  EXPECT_TRUE(recordings[0] == recordings[1]) << "the slowed session's recording differs";
}

// A recording of a session with a Sound Blaster plays back to the same sound, sample for
// sample, in the harness's WAV file.
TEST_F(ReplayTest, ARecordingPlaysBackTheSameSound) {
  for (const char* d : {"GRAPHICS", "SOUND", "QUESTS"}) {
    std::filesystem::create_directory_symlink(std::filesystem::path(KW_GAME_DIR) / d, folder_ / d);
  }
  Put("menu.txt", "wait 100 Down Down Enter wait 100 Esc wait 100 Down Down Down Enter\n");
  const std::string rec = (folder_ / "menu.rec").string();
  ReplayResult ran =
      RunReplay({"--dir", folder_.string(), "--script", (folder_ / "menu.txt").string(), "--env",
                 "BLASTER=A220 I5 D1 H5 P330 T6", "--record", rec, "--audio",
                 (folder_ / "ran.wav").string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  // The BLASTER setting is not given again: the recording carries the environment of the session,
  // and without it the playback would have no card to sound the same.
  ReplayResult played = RunReplay({"--dir", folder_.string(), "--recording", rec, "--audio",
                                   (folder_ / "played.wav").string()});
  ASSERT_EQ(played.status, 0) << played.output;
  const std::string wav = Get("ran.wav");
  // The header of a plain PCM WAV file is 44 bytes long, so a longer file has samples. At least
  // one byte after it must be other than zero, or two silent files would pass as the same sound.
  ASSERT_GT(wav.size(), 44u);
  EXPECT_TRUE(std::any_of(wav.begin() + 44, wav.end(), [](char c) { return c != 0; }))
      << "the click is in the run's sound";
  EXPECT_EQ(Get("played.wav"), wav);
}

// A damaged or foreign recording is named by its line; the harness runs nothing (status 2).
TEST(RecordingTest, ADamagedRecordingIsNamedByItsLine) {
  const std::string head = "kryptwalk recording 1\nversion 1.0\nboot 100\n";
  const std::pair<std::string, std::string> cases[] = {
      {"", "line 1: an empty file, not a Kryptwalk recording"},
      {std::string("kryptwalk recording 1\0x", 23), "line 1: not a Kryptwalk recording"},
      {"Title: a quest\n", "line 1: not a Kryptwalk recording (it begins 'Title: a quest')"},
      {"kryptwalk recording 1\nboot 1\n", "line 2: no version line"},
      {head + "boot 9999999\n", "line 4: not a time of day: '9999999'"},
      {head + "3 t x\n", "line 4: a damaged time"},
      {head + "3 k 12345\n", "line 4: a damaged key"},
      {head + "3 m 1 2\n", "line 4: a damaged mouse state"},
      {head + "3 q\n", "line 4: unknown event 'q'"},
      {head + "env NOEQUALS\n", "line 4: env without '='"},
      {head + "file X 12\n", "line 4: a damaged file line"},
      {head + "end 0 0\n1 c\n", "line 5: a line after the end"},
      {head + "99999999999999999999 c\n", "line 4: unknown line '99999999999999999999 c'"},
  };
  for (const auto& [text, message] : cases) {
    machine::SessionRecording rec;
    std::string error;
    EXPECT_FALSE(machine::ParseRecording(text, rec, error)) << text;
    // Only the beginning of the error is compared, so the parser may add more after the expected
    // words.
    EXPECT_EQ(error.substr(0, message.size()), message) << text;
  }
  machine::SessionRecording rec;
  std::string error;
  ASSERT_TRUE(machine::ParseRecording(
      head + "arg S\nenv BLASTER=A220\\x20I5\n2 t 5000\n0 k 1c0d\n1 m 10 20 1\n4 c\nend 0 3\n", rec,
      error))
      << error;
  EXPECT_EQ(rec.args, std::vector<std::string>{"S"});
  EXPECT_EQ(rec.env, std::vector<std::string>{"BLASTER=A220 I5"});
  ASSERT_EQ(rec.events.size(), 4u);
  // The number that starts an event line counts polls since the line before, and the parser adds
  // them up: 2, 2 + 0 = 2, 2 + 1 = 3, 3 + 4 = 7. The last number of the end line adds 3 more,
  // which gives a lastPoll of 10.
  EXPECT_EQ(rec.events[1].poll, 2u);
  EXPECT_EQ(rec.events[1].word, 0x1C0D);
  EXPECT_EQ(rec.events[3].poll, 7u);
  EXPECT_EQ(rec.lastPoll, 10u);
  EXPECT_TRUE(rec.ended);
  // The recording parses whatever its version; the refusal comes from this separate check.
  EXPECT_FALSE(machine::SameVersion(rec, "1.11", error));
  EXPECT_EQ(error,
            "the recording was made by Kryptwalk 1.0, this is 1.11: it would not play the same");
}

// Where a left session goes on: before the close that ended it (one nobody was asked about),
// else after its last whole line; a torn last line is left out, and a session that ended by
// the program's own end has nothing to continue.
TEST(RecordingTest, ALeftSessionGoesOnFromItsLastWholeEvent) {
  const std::string head = "kryptwalk recording 1\nversion 1.11\nboot 100\n";
  // The start shared by all cases. In the file itself a backslash is doubled and a space within a
  // name is written \x20, since spaces separate the names.
  const std::string play =
      "dir 00 QUESTS\\\\*.QST A.QST B\\x20C.QST\nnofile QUESTS\\\\N.QST\n"
      "2 t 5000\n0 k 1c0d\n";
  // A plain c is a close nobody was asked about, and c g one where the player was. After c g, the
  // key 1579 (y) and an end line, the session is over for good; with no end line it goes on, the
  // question and the answer kept. In "closed in play" the cut falls before the c, so the lines
  // after it go as well.
  const struct {
    const char* what;
    std::string tail;
    std::string kept;  // empty: nothing to continue
  } cases[] = {
      {"killed", "3 k 4800\n", head + play + "3 k 4800\n"},
      {"killed while writing", "3 k 48", head + play},
      {"closed in play", "3 c\n0 k 0000\n9 t 100\nend 0 4\n", head + play},
      {"closed in the editor, asked", "3 c g\n0 k 1579\nend 0 4\n", ""},
      {"asked, not left, killed", "3 c g\n1 k 3100\n", head + play + "3 c g\n1 k 3100\n"},
      {"ended by EXIT", "end 0 3\n", ""},
      {"continued before", "continued\n2 k 4800\n", head + play + "continued\n2 k 4800\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = head + play + c.tail;
    machine::SessionRecording rec;
    std::string error;
    ASSERT_TRUE(machine::ParseRecording(text, rec, error)) << error;
    // ContinuePoint sets this to the number of bytes of the text to keep, so cutting there must
    // leave whole lines.
    size_t keep = 0;
    EXPECT_EQ(machine::ContinuePoint(rec, keep, error), !c.kept.empty()) << error;
    if (c.kept.empty()) {
      EXPECT_NE(error.find("nothing to continue"), std::string::npos);
      continue;
    }
    EXPECT_EQ(text.substr(0, keep), c.kept);
    machine::SessionRecording cut;
    // The kept part has to be a valid recording by itself, though it has no end line. The listing,
    // the missing file and the clock all come from the shared start, and 5000 holds also where a
    // later t line was cut off.
    ASSERT_TRUE(machine::ParseRecording(text.substr(0, keep), cut, error)) << error;
    ASSERT_EQ(cut.listings.size(), 1u);
    EXPECT_EQ(cut.listings[0].names, (std::vector<std::string>{"A.QST", "B C.QST"}));
    EXPECT_EQ(cut.missing, std::vector<std::string>{"QUESTS\\N.QST"});
    EXPECT_EQ(cut.lastClock, 5000u);
  }
}

// What the player does is on the disk as soon as it is recorded: a program stopped dead while
// it waits for the next key leaves a recording that holds every key, click and close so far.
using RecordingFileTest = FolderTest;
TEST_F(RecordingFileTest, ThePlayersInputIsOnTheDiskAtOnce) {
  const std::string path = (folder_ / "session.rec").string();
  std::string error;
  ASSERT_TRUE(machine::StartRecording(path, KW_VERSION, error)) << error;
  machine::PushKey(0x1C0D);
  machine::SetMouseFromHost(5, 6, 1);
  machine::RequestClose();
  const std::string text = ReadWhole(path);  // as the file is while the program runs
  machine::StopRecording(0);
  // The searches begin with a space because a poll count stands before each event and is not fixed
  // here.
  EXPECT_NE(text.find(" k 1c0d\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" m 5 6 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" c\n"), std::string::npos) << text;
  machine::SessionRecording rec;
  EXPECT_TRUE(machine::ParseRecording(text, rec, error)) << error;
  // The text was read before StopRecording, so it has no end line; the parser accepts that and
  // reports the session as not ended.
  EXPECT_FALSE(rec.ended);
}

// A recording becomes a script of the harness: its keys at the hundredths they came.
TEST(RecordingTest, ARecordingBecomesAScript) {
  const std::string dir = std::filesystem::temp_directory_path().string();
  // The process id keeps test processes that run at the same time from using the same file.
  const std::string rec = dir + "/kw_to_script_" + std::to_string(::getpid()) + ".rec";
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before the harness reads it.
  std::ofstream(rec) << "kryptwalk recording 1\nversion " KW_VERSION
                        "\nboot 3420000\nenv BLASTER=\n2 t 1000000\n0 k 1c0d\n3 t 500000\n0 k "
                        "4800\n0 k 0123\n1 m 5 6 1\n2 c\n0 k 0000\nend 0 0\n";
  const std::string script = rec + ".txt";
  EXPECT_EQ(RunReplay({"--recording", rec, "--to-script", script}).status, 0);
  const std::string text = ReadWhole(script);
  EXPECT_NE(text.find("kwreplay --clock 09:30:00.00 --env 'BLASTER=' --script FILE"),
            std::string::npos)
      << text;
  // The t lines are steps in microseconds: 1000000 becomes wait 100 and 500000 becomes wait 50.
  // With gap 0 the waits alone set the times. The boot time 3420000, in hundredths, is the
  // 09:30:00.00 of the command line. A key without a name becomes a comment, so the script can
  // still be parsed.
  EXPECT_NE(text.find("gap 0\nwait 100\nEnter\nwait 50\nUp\n# the key word 0123 has no name in a "
                      "script\nmouse 5 6 1\nclose\n"),
            std::string::npos)
      << text;
  headless::Script parsed;
  std::string error;
  EXPECT_TRUE(headless::ParseScript(text, parsed, error)) << error;
  std::filesystem::remove(rec);
  std::filesystem::remove(script);
}

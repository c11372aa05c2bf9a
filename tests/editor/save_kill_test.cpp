// A save stopped dead: the replay harness is killed at every file-system call of a save in
// turn (strace's fault injection) and at random moments of a run that saves again and again.
// After each kill the next run of the game finds the quest whole, with its old content or with
// the content of one of the saves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/dump_reader.h"
#include "support/machine_fixture.h"
#include "support/replay_runner.h"

namespace {

namespace fs = std::filesystem;

// Opens the editor on the only quest, paints a cell and saves (EDIT QUEST, the first quest;
// PgDn PgDn Enter paints; Esc, SAVE QUEST, Esc), then leaves the editor.
const std::string OpenEditor = "wait 200 Down Enter Enter wait 100\n";
const std::string PaintAndSave = "Right Enter Esc Down Enter wait 20 Esc\n";
const std::string LeaveEditor = "Esc Down Down Down Down Enter y wait 100\n";
// The next run: NEW QUEST, the first quest of the library, loaded.
const std::string NextRun = "wait 200 Enter wait 50 Enter wait 200 dump ";

class SaveKillTest : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
#ifdef KW_SANITIZED
    GTEST_SKIP() << "a hundred runs of the harness: the plain build runs them";
#endif
    if (std::system("strace -o /dev/null true > /dev/null 2>&1") != 0) {
      GTEST_SKIP() << "strace cannot trace here";
    }
    for (const char* d : {"GRAPHICS", "SOUND"}) {
      fs::create_directory_symlink(fs::path(KW_GAME_DIR) / d, folder_ / d);
    }
    old_ = ReadWhole((fs::path(KW_GAME_DIR) / "QUESTS" / "01TUTOR.QST").string());
    ASSERT_FALSE(old_.empty());
  }

  // QUESTS holds the quest as it was and a backup of an older version, and nothing else.
  void Reset() {
    fs::remove_all(folder_ / "QUESTS");
    Put("QUESTS/01TUTOR.QST", old_);
    Put("QUESTS/01TUTOR.BAK", Older);
  }

  // The backup after a stopped save: the one before, or the version the save started from.
  void ExpectAWholeBackup(const std::string& what) {
    const std::string bak = ReadWhole((folder_ / "QUESTS" / "01TUTOR.BAK").string());
    EXPECT_TRUE(bak == Older || bak == old_)
        << what << ": the backup holds " << bak.size() << " bytes";
  }

  static constexpr const char* Older = "| an older version of the quest\r\n";

  std::string Script(const std::string& name, const std::string& text) {
    Put(name, text);
    return (folder_ / name).string();
  }

  std::vector<std::string> ReplayArguments(const std::string& script) {
    return {KWREPLAY_PATH, "--dir", folder_.string(), "--script", script, "--max-time", "20000"};
  }

  // A command line for the shell.
  static std::string Command(const std::vector<std::string>& words) {
    std::string command;
    for (const std::string& w : words) command += (command.empty() ? "" : " ") + ShellQuote(w);
    return command + " > /dev/null 2>&1";
  }

  // The quest as the next run of the game finds it: the library lists it, it loads with its
  // map, and its file is what the run left.
  std::string QuestAfterTheNextRun(const std::string& what) {
    const std::string script =
        Script("next.txt", NextRun + (folder_ / "after.json").string() + "\n");
    fs::remove(folder_ / "after.json");
    RunReplay({"--dir", folder_.string(), "--script", script});
    const std::string dump = ReadWhole((folder_ / "after.json").string());
    const std::vector<std::string> lines = DumpStrings(dump, "MessageLines");
    EXPECT_NE(dump.find("\"QuestFileName\": \"01TUTOR\""), std::string::npos) << what;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Map data loaded."), lines.end()) << what;
    // The listing removed what the stopped save left beside the quest.
    for (const auto& entry : fs::directory_iterator(folder_ / "QUESTS")) {
      EXPECT_FALSE(entry.path().string().ends_with(".SAVING")) << what << ": " << entry.path();
    }
    return ReadWhole((folder_ / "QUESTS" / "01TUTOR.QST").string());
  }

  std::string old_;
};

// The file-system calls of one save, as strace names them, each with its number among the
// calls of its kind: the calls from the first look at the new version's name to the last one
// after it took the quest's place.
struct Call {
  std::string name;
  int number;
  std::string line;
};

std::vector<Call> CallsOfTheSave(const std::string& trace) {
  std::vector<Call> all;
  std::map<std::string, int> counts;
  std::istringstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    size_t paren = line.find('(');
    if (paren == std::string::npos || line.starts_with("+++") || line.starts_with("---")) continue;
    std::string name = line.substr(0, paren);
    all.push_back({name, ++counts[name], line});
  }
  // The listings before the save look for leftovers under the new version's name too: the
  // save's own look is the last one before the new version is made.
  size_t made = all.size();
  for (size_t i = 0; i < all.size() && made == all.size(); ++i) {
    const std::string& l = all[i].line;
    if (l.find(".QST.SAVING") != std::string::npos && l.find("O_CREAT") != std::string::npos)
      made = i;
  }
  size_t first = all.size(), last = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].line.find(".QST.SAVING") == std::string::npos) continue;
    if (i <= made && (first == all.size() || i < made)) first = i;
    last = i;
  }
  if (made == all.size() || first > last) return {};
  // From the save's first look at the new version's name (before it reads the quest file), to
  // the flush of the folder after the new version took the quest's place.
  if (first > 0) --first;
  last = std::min(all.size() - 1, last + 3);
  // The new version is written a line at a time: of a run of writes, the first and last three
  // and every 250th stand for the rest.
  std::vector<Call> calls;
  for (size_t i = first; i <= last; ++i) {
    if (all[i].name == "write") {
      size_t from = i, to = i;
      while (from > first && all[from - 1].name == "write") --from;
      while (to < last && all[to + 1].name == "write") ++to;
      size_t k = i - from;
      if (k >= 3 && to - i >= 3 && k % 250 != 0) continue;
    }
    calls.push_back(all[i]);
  }
  return calls;
}

TEST_F(SaveKillTest, AKillAtAnyFileCallOfASaveLeavesTheQuestWhole) {
  Reset();
  const std::string save = Script("save.txt", OpenEditor + PaintAndSave + LeaveEditor);
  ASSERT_EQ(std::system(Command(ReplayArguments(save)).c_str()) >> 8, 3);
  const std::string saved = ReadWhole((folder_ / "QUESTS" / "01TUTOR.QST").string());
  ASSERT_NE(saved, old_);
  ASSERT_EQ(ReadWhole((folder_ / "QUESTS" / "01TUTOR.BAK").string()), old_);

  Reset();
  const std::string trace = (folder_ / "trace.txt").string();
  std::vector<std::string> traced = {"strace", "-o", trace, "-e",
                                     "trace=%file,%desc,fsync,fdatasync"};
  for (const std::string& a : ReplayArguments(save)) traced.push_back(a);
  ASSERT_EQ(std::system(Command(traced).c_str()) >> 8, 3);
  const std::vector<Call> calls = CallsOfTheSave(ReadWhole(trace));
  ASSERT_GT(calls.size(), 20u);

  std::map<std::string, int> outcomes;
  std::map<std::string, std::map<std::string, int>> byCall;  // call name: outcome: kills
  for (const Call& call : calls) {
    Reset();
    std::vector<std::string> killed = {
        "strace",
        "-o",
        "/dev/null",
        "-e",
        "trace=" + call.name,
        "-e",
        "inject=" + call.name + ":signal=KILL:when=" + std::to_string(call.number)};
    for (const std::string& a : ReplayArguments(save)) killed.push_back(a);
    int status = std::system(Command(killed).c_str());
    ASSERT_EQ(status >> 8, 128 + SIGKILL) << call.line;
    ExpectAWholeBackup("killed at " + call.line);
    const std::string found = QuestAfterTheNextRun(call.line);
    EXPECT_TRUE(found == old_ || found == saved) << "killed at " << call.line;
    ++outcomes[found == old_ ? "old" : "new"];
    ++byCall[call.name][found == old_ ? "old" : "new"];
  }
  // Both outcomes occur: the kills reached into the save from its start to its end.
  EXPECT_GT(outcomes["old"], 0);
  EXPECT_GT(outcomes["new"], 0);
  std::printf("kills at %zu file calls of a save: %d left the old quest, %d the new one\n",
              calls.size(), outcomes["old"], outcomes["new"]);
  for (auto& [name, counts] : byCall) {
    std::printf("  %-11s %3d kills: %d old, %d new\n", name.c_str(), counts["old"] + counts["new"],
                counts["old"], counts["new"]);
  }
}

TEST_F(SaveKillTest, AKillAtARandomMomentLeavesTheQuestWhole) {
  // Twenty saves, each painting one more cell; every state the quest may be found in.
  constexpr int Saves = 20;
  std::set<std::string> versions = {old_};
  std::string body;
  for (int k = 1; k <= Saves; ++k) {
    body += PaintAndSave;
    Reset();
    const std::string script = Script("saves.txt", OpenEditor + body + LeaveEditor);
    ASSERT_EQ(std::system(Command(ReplayArguments(script)).c_str()) >> 8, 3);
    versions.insert(ReadWhole((folder_ / "QUESTS" / "01TUTOR.QST").string()));
  }
  ASSERT_EQ(versions.size(), size_t(Saves + 1));

  // How long a whole run takes here, to spread the kills over it.
  Reset();
  const std::string script = Script("saves.txt", OpenEditor + body + LeaveEditor);
  const std::vector<std::string> args = ReplayArguments(script);
  auto started = std::chrono::steady_clock::now();
  std::system(Command(args).c_str());
  const auto whole = std::chrono::steady_clock::now() - started;

  std::mt19937 random(20261224);
  std::uniform_int_distribution<long> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count());
  int interrupted = 0, changed = 0;
  constexpr int Kills = 40;
  for (int i = 0; i < Kills; ++i) {
    Reset();
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) ++interrupted;
    const std::string bak = ReadWhole((folder_ / "QUESTS" / "01TUTOR.BAK").string());
    EXPECT_TRUE(bak == Older || versions.count(bak)) << "random kill " << i << ": the backup";
    const std::string found = QuestAfterTheNextRun("random kill " + std::to_string(i));
    EXPECT_TRUE(versions.count(found)) << "random kill " << i;
    if (found != old_) ++changed;
  }
  std::printf("%d random kills, %d of them before the run ended; %d found a saved version\n", Kills,
              interrupted, changed);
  EXPECT_GT(interrupted, Kills / 2);
}

// A recorded session keeps the quest's bytes beside its recording before its save replaces
// it. Killed at any file call of that keeping, the kept copy is whole or absent, and once the
// quest has changed the recording names its kept copy: a replay of what was left always finds
// the quest as the session read it.
TEST_F(SaveKillTest, AKillWhileAQuestIsKeptForTheRecordingLeavesAReplayableRecording) {
  Reset();
  const std::string save = Script("save.txt", OpenEditor + PaintAndSave + LeaveEditor);
  const std::string recording = (folder_ / "session.rec").string();
  const std::string kept = (folder_ / "session.rec.kept" / "QUESTS" / "01TUTOR.QST").string();
  std::vector<std::string> recorded = ReplayArguments(save);
  recorded.insert(recorded.end(), {"--record", recording});
  const std::string trace = (folder_ / "trace.txt").string();
  std::vector<std::string> traced = {"strace", "-o", trace, "-e",
                                     "trace=%file,%desc,fsync,fdatasync"};
  traced.insert(traced.end(), recorded.begin(), recorded.end());
  ASSERT_EQ(std::system(Command(traced).c_str()) >> 8, 3);
  ASSERT_EQ(ReadWhole(kept), old_);

  // The calls from the first look at the quest's kept copy to the sync of the recording's line
  // that names it, and twenty more of the save.
  std::vector<Call> all;
  std::map<std::string, int> counts;
  std::istringstream in(ReadWhole(trace));
  size_t first = std::string::npos, last = 0;
  for (std::string line; std::getline(in, line);) {
    size_t paren = line.find('(');
    if (paren == std::string::npos || line.starts_with("+++") || line.starts_with("---")) continue;
    std::string name = line.substr(0, paren);
    all.push_back({name, ++counts[name], line});
    if (line.find(".kept/QUESTS/01TUTOR.QST") != std::string::npos) {
      first = std::min(first, all.size() - 1);
      last = all.size() - 1;
    }
  }
  ASSERT_NE(first, std::string::npos);
  while (last + 1 < all.size() && all[last].name != "fdatasync") ++last;
  // And on into the save that follows, where the quest changes.
  last = std::min(all.size() - 1, last + 20);
  ASSERT_GE(last - first, 25u);

  int replayed = 0;
  for (size_t i = first; i <= last; ++i) {
    const Call& call = all[i];
    Reset();
    fs::remove_all(folder_ / "session.rec.kept");
    std::vector<std::string> killed = {
        "strace",
        "-o",
        "/dev/null",
        "-e",
        "trace=" + call.name,
        "-e",
        "inject=" + call.name + ":signal=KILL:when=" + std::to_string(call.number)};
    killed.insert(killed.end(), recorded.begin(), recorded.end());
    ASSERT_EQ(std::system(Command(killed).c_str()) >> 8, 128 + SIGKILL) << call.line;
    const std::string copy = ReadWhole(kept);
    EXPECT_TRUE(copy.empty() || copy == old_) << "killed at " << call.line;
    const std::string text = ReadWhole(recording);
    const bool named = text.find("\nkept QUESTS\\\\01TUTOR.QST ") != std::string::npos;
    EXPECT_TRUE(!named || copy == old_) << "killed at " << call.line;
    if (ReadWhole((folder_ / "QUESTS" / "01TUTOR.QST").string()) != old_) {
      EXPECT_TRUE(named) << "the quest changed before its kept copy was named: " << call.line;
    }
    if (named) {
      EXPECT_NE(RunReplay({"--recording", recording, "--dir", folder_.string()}).status, 2)
          << "killed at " << call.line;
      ++replayed;
    }
  }
  std::printf("kills at %zu file calls of keeping a quest: %d left a recording that names it\n",
              last - first + 1, replayed);
}

}  // namespace

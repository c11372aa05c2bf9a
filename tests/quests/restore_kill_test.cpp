// kwquest restore stopped dead: killed at every file-system call of a restore in turn
// (strace's fault injection), each kill followed by a start of the game. The player's version
// of the quest is never lost: it is the quest or its backup, whole, and the library lists the
// quest and loads it. On a full disk the restore changes nothing and says where the player's
// version is.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/folders.h"
#include "support/dump_reader.h"
#include "support/machine_fixture.h"
#include "support/replay_runner.h"

namespace {

namespace fs = std::filesystem;

std::string Shell(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

class RestoreKillTest : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
#ifdef KW_SANITIZED
    GTEST_SKIP() << "a hundred runs of kwquest and the harness: the plain build runs them";
#endif
    if (std::system("strace -o /dev/null true > /dev/null 2>&1") != 0) {
      GTEST_SKIP() << "strace cannot trace here";
    }
    shipped_ = ReadWhole((fs::path(KW_GAME_DIR) / "QUESTS" / "01TUTOR.QST").string());
    ASSERT_FALSE(shipped_.empty());
    // The player's version: the quest with a title of the player's.
    mine_ = shipped_;
    const size_t title = mine_.find("Title: ") + 7;
    mine_.replace(title, mine_.find("\r\n", title) - title, "My own tutorial");
    ASSERT_NE(mine_, shipped_);
  }

  void TearDown() override {
    ::umount2((folder_ / "disk").c_str(), MNT_DETACH);  // where a test mounted a small disk
    FolderTest::TearDown();
  }

  void Reset(const fs::path& player) {
    fs::remove_all(player / "QUESTS");
    fs::create_directories(player / "QUESTS");
    std::ofstream(player / "QUESTS" / "01TUTOR.QST", std::ios::binary) << mine_;
    std::ofstream(player / "QUESTS" / "01TUTOR.BAK", std::ios::binary) << Older;
  }

  std::vector<std::string> Restore(const fs::path& player) const {
    return {KWQUEST_PATH, "restore", "01TUTOR", "--dir", player.string()};
  }

  static std::string Command(const std::vector<std::string>& words) {
    std::string command;
    for (const std::string& w : words) command += (command.empty() ? "" : " ") + ShellQuote(w);
    return command;
  }

  // A start of the game after the kill: the player's program copies in the shipped quests
  // where none of that name is (or a broken copy is), then the library is listed and its
  // first quest loaded. The quest file it finds.
  std::string QuestAfterAStart(const std::string& what) {
    host::GameFolders folders;
    folders.working = folder_.string();
    folders.data = KW_GAME_DIR;
    for (const std::string& problem : host::PreparePlayerFolder(folders)) {
      ADD_FAILURE() << what << ": the start said " << problem;
    }
    Put("next.txt",
        "wait 200 Enter wait 50 Enter wait 200 dump " + (folder_ / "after.json").string() + "\n");
    fs::remove(folder_ / "after.json");
    RunReplay({"--dir", folder_.string(), "--data", KW_GAME_DIR, "--script",
               (folder_ / "next.txt").string()});
    const std::string dump = ReadWhole((folder_ / "after.json").string());
    const std::vector<std::string> lines = DumpStrings(dump, "MessageLines");
    EXPECT_NE(dump.find("\"QuestFileName\": \"01TUTOR\""), std::string::npos) << what;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Map data loaded."), lines.end()) << what;
    for (const auto& entry : fs::directory_iterator(folder_ / "QUESTS")) {
      EXPECT_FALSE(entry.path().string().ends_with(".RESTORING")) << what << ": " << entry.path();
    }
    return Get("QUESTS/01TUTOR.QST");
  }

  static constexpr const char* Older = "| an older backup of the quest\r\n";
  std::string shipped_, mine_;
};

struct Call {
  std::string name;
  int number;
  std::string line;
};

// The file-system calls of the restore, as strace names them, each with its number among the
// calls of its kind: from its first look into the player's QUESTS to its end.
std::vector<Call> CallsOfTheRestore(const std::string& trace, const std::string& quests) {
  std::vector<Call> all;
  std::map<std::string, int> counts;
  std::istringstream in(trace);
  std::string line;
  size_t first = std::string::npos;
  while (std::getline(in, line)) {
    size_t paren = line.find('(');
    if (paren == std::string::npos || line.starts_with("+++") || line.starts_with("---")) continue;
    std::string name = line.substr(0, paren);
    all.push_back({name, ++counts[name], line});
    if (first == std::string::npos && line.find(quests) != std::string::npos) {
      first = all.size() - 1;
    }
  }
  if (first == std::string::npos) return {};
  return std::vector<Call>(all.begin() + long(first), all.end());
}

TEST_F(RestoreKillTest, AKillAtAnyFileCallOfARestoreLosesNothing) {
  Reset(folder_);
  const std::string trace = (folder_ / "trace.txt").string();
  std::vector<std::string> traced = {"strace", "-o", trace, "-e",
                                     "trace=%file,%desc,fsync,fdatasync"};
  for (const std::string& a : Restore(folder_)) traced.push_back(a);
  const std::string said = Shell(Command(traced));
  ASSERT_EQ(Get("QUESTS/01TUTOR.QST"), shipped_) << said;
  ASSERT_EQ(Get("QUESTS/01TUTOR.BAK"), mine_) << said;
  const std::vector<Call> calls =
      CallsOfTheRestore(ReadWhole(trace), (folder_ / "QUESTS").string());
  ASSERT_GT(calls.size(), 10u);

  std::map<std::string, int> outcomes;
  for (const Call& call : calls) {
    Reset(folder_);
    std::vector<std::string> killed = {
        "strace",
        "-o",
        "/dev/null",
        "-e",
        "trace=" + call.name,
        "-e",
        "inject=" + call.name + ":signal=KILL:when=" + std::to_string(call.number)};
    for (const std::string& a : Restore(folder_)) killed.push_back(a);
    const int status = std::system((Command(killed) + " > /dev/null 2>&1").c_str());
    const bool stopped = (status >> 8) == 128 + SIGKILL;
    const std::string what = "killed at " + call.line;
    const std::string quest = QuestAfterAStart(what);
    const std::string backup = Get("QUESTS/01TUTOR.BAK");
    // The quest is the player's or the shipped one; the player's version is the quest or the
    // backup; the backup is the older one or the player's version.
    EXPECT_TRUE(quest == mine_ || quest == shipped_)
        << what << ": the quest holds " << quest.size();
    EXPECT_TRUE(quest == mine_ || backup == mine_) << what << ": the player's version is lost";
    EXPECT_TRUE(backup == Older || backup == mine_)
        << what << ": the backup holds " << backup.size();
    ++outcomes[!stopped ? "ran to its end" : quest == mine_ ? "mine" : "restored"];
  }
  EXPECT_GT(outcomes["mine"], 0);
  EXPECT_GT(outcomes["restored"], 0);
  std::printf(
      "kills at %zu file calls of kwquest restore, each followed by a start: %d left the "
      "player's quest, %d the shipped one with the player's as its backup, %d ran to "
      "their end; none lost\n",
      calls.size(), outcomes["mine"], outcomes["restored"], outcomes["ran to its end"]);
}

// A disk too full for the shipped copy, or for the backup after it: nothing changes, and the
// message says where the player's version is. Without a small file system to mount, a file
// size limit stands for the full disk.
TEST_F(RestoreKillTest, AFullDiskChangesNothingAndSaysWhereThePlayersVersionIs) {
  const fs::path disk = folder_ / "disk";
  fs::create_directories(disk);
  const bool mounted = ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") == 0;
  struct Case {
    const char* what;
    uintmax_t room;  // bytes left free
  } cases[] = {{"no room for the shipped copy", 0},
               {"room for the shipped copy, none for the backup", 3 * 4096}};
  for (const Case& c : cases) {
    if (!mounted && c.room > 0) continue;
    Reset(disk);
    std::string limit;
    if (mounted) {
      // Filled up to its last block, then as much room made as the case leaves.
      const fs::path filler = disk / "filler";
      {
        std::ofstream fill(filler, std::ios::binary);
        const std::string block(1024, 'x');
        while (fill.write(block.data(), long(block.size())) && fill.flush()) {
        }
      }
      const uintmax_t full = fs::file_size(filler);
      fs::resize_file(filler, full - std::min(full, c.room));
    } else {
      limit = "trap '' XFSZ; prlimit --fsize=4096 ";  // less than the quest
    }
    const std::string said = Shell(limit + Command(Restore(disk)));
    const std::string quest = ReadWhole((disk / "QUESTS" / "01TUTOR.QST").string());
    const std::string backup = ReadWhole((disk / "QUESTS" / "01TUTOR.BAK").string());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(disk / "QUESTS")) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(quest, mine_) << c.what;
    EXPECT_EQ(backup, Older) << c.what;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"01TUTOR.BAK", "01TUTOR.QST"})) << c.what;
    EXPECT_EQ(said.rfind("01TUTOR: not restored: cannot write ", 0), 0u) << said;
    EXPECT_NE(said.find(mounted ? "(No space left on device)" : "(File too large)"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("; your version is left as it is in " +
                        (disk / "QUESTS" / "01TUTOR.QST").string() + "\n"),
              std::string::npos)
        << said;
  }
}

}  // namespace

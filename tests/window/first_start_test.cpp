// The player's first start, as the installed program makes it: the shipped quests copied into
// the player's folder. Killed at every file-system call of the copying (strace's fault
// injection), and started on a disk too small for them, the next start with room ends with
// the ten shipped quests whole, and nothing else beside them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/folders.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class FirstStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::temp_directory_path() /
              (std::string("kw_first_") + info->name() + "_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "data");
    for (const auto& entry : fs::directory_iterator(fs::path(KW_GAME_DIR) / "QUESTS")) {
      shipped_[entry.path().filename().string()] = Read(entry.path());
    }
    ASSERT_EQ(shipped_.size(), 10u);
  }
  void TearDown() override {
    ::umount2((folder_ / "data").c_str(), MNT_DETACH);
    fs::remove_all(folder_);
  }

  fs::path Quests() const { return folder_ / "data" / "kryptwalk" / "QUESTS"; }

  // The player's program started outside any game folder, as from the desktop's menu, with
  // the player's folder in the test's: `before` goes in front of it (strace), and the window
  // is closed after `seconds`.
  std::string Start(const std::string& before, int seconds, const std::string& limit = "") const {
    return "cd " + Quote(folder_.string()) + " && " + limit +
           "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy" + " KRYPTWALK_DATA=" + Quote(KW_GAME_DIR) +
           " XDG_DATA_HOME=" + Quote((folder_ / "data").string()) +
           " XDG_CONFIG_HOME=" + Quote((folder_ / "config").string()) +
           " timeout --preserve-status -s INT " + std::to_string(seconds) + " " + before + " " +
           Quote(KRYPTWALK_PATH);
  }

  // The player's QUESTS holds the ten shipped quests, whole, and nothing else.
  void ExpectTenWholeQuests(const std::string& what) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(Quests())) {
      found[entry.path().filename().string()] = Read(entry.path());
    }
    EXPECT_EQ(found.size(), 10u) << what;
    for (const auto& [name, text] : shipped_) {
      EXPECT_EQ(found[name] == text, true)
          << what << ": " << name << " holds " << found[name].size() << " bytes";
    }
  }

  fs::path folder_;
  std::map<std::string, std::string> shipped_;
};

struct Call {
  std::string name;
  int number;
  std::string line;
};

// The file-system calls of the copying, as strace names them, each with its number among the
// calls of its kind: from the first look into the player's QUESTS to the flush of its folder
// after the last quest took its place.
std::vector<Call> CallsOfTheCopying(const std::string& trace, const std::string& quests) {
  std::vector<Call> all;
  std::map<std::string, int> counts;
  std::istringstream in(trace);
  std::string line;
  size_t first = std::string::npos, last = 0;
  while (std::getline(in, line)) {
    size_t paren = line.find('(');
    if (paren == std::string::npos || line.starts_with("+++") || line.starts_with("---")) continue;
    std::string name = line.substr(0, paren);
    all.push_back({name, ++counts[name], line});
    if (line.find(quests) == std::string::npos) continue;
    if (first == std::string::npos) first = all.size() - 1;
    if (line.find(".SAVING") != std::string::npos) last = all.size() - 1;
  }
  if (first == std::string::npos || last < first) return {};
  last = std::min(all.size() - 1, last + 3);
  return std::vector<Call>(all.begin() + long(first), all.begin() + long(last) + 1);
}

TEST_F(FirstStartTest, AKillAtAnyFileCallOfTheCopyingIsMendedByTheNextStart) {
#ifdef KW_SANITIZED
  GTEST_SKIP() << "two hundred starts of the program under strace: the plain build runs them";
#endif
  if (std::system("strace -o /dev/null true > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  const std::string trace = (folder_ / "trace.txt").string();
  std::system((Start("strace -o " + Quote(trace) + " -e trace=%file,%desc,fsync,fdatasync", 3) +
               " > /dev/null 2>&1")
                  .c_str());
  ExpectTenWholeQuests("a start");
  const std::vector<Call> calls = CallsOfTheCopying(Read(trace), Quests().string());
  ASSERT_GT(calls.size(), 50u);

  host::GameFolders folders;
  folders.working = (folder_ / "data" / "kryptwalk").string();
  folders.data = KW_GAME_DIR;
  int stopped = 0, partial = 0;
  for (const Call& call : calls) {
    fs::remove_all(folder_ / "data");
    const std::string inject = "strace -o /dev/null -e trace=" + call.name +
                               " -e inject=" + call.name +
                               ":signal=KILL:when=" + std::to_string(call.number);
    const int status = std::system((Start(inject, 5) + " > /dev/null 2>&1").c_str());
    if ((status >> 8) == 128 + SIGKILL) ++stopped;
    std::error_code ec;
    size_t whole = 0;
    for (const auto& entry : fs::directory_iterator(Quests(), ec)) {
      // A quest's name holds the whole quest or nothing: no copy is left broken.
      const std::string name = entry.path().filename().string();
      if (!shipped_.count(name)) continue;
      EXPECT_EQ(Read(entry.path()) == shipped_[name], true) << call.line << ": " << name;
      ++whole;
    }
    partial += whole < 10;
    // The next start: the copying of the player's program, with room.
    std::vector<std::string> problems = host::PreparePlayerFolder(folders);
    EXPECT_TRUE(problems.empty()) << call.line << ": " << problems.front();
    ExpectTenWholeQuests("killed at " + call.line);
  }
  EXPECT_GT(stopped, int(calls.size()) * 9 / 10);
  EXPECT_GT(partial, 0);
  std::printf(
      "kills at %zu file calls of the first start's copying (%d stopped it, %d with "
      "quests still to copy), each followed by a start: ten whole quests every time\n",
      calls.size(), stopped, partial);
}

// The first start on a disk too small for the quests: each is said, none is left broken; the
// next start with room copies the rest. Without a small file system to mount, a file size
// limit stands for the full disk.
TEST_F(FirstStartTest, AFullDiskLeavesNoBrokenQuestAndTheNextStartCopiesTheRest) {
  const bool mounted = ::mount("tmpfs", (folder_ / "data").c_str(), "tmpfs", 0, "size=48k") == 0;
  // 12 KB: the tutorial fits, the other quests do not.
  const std::string limit = mounted ? "" : "trap '' XFSZ; ";
  const std::string limited = mounted ? "" : "prlimit --fsize=12288";
  const std::string reason = mounted ? "(No space left on device)" : "(File too large)";
  const std::string said = [&] {
    std::string out;
    FILE* pipe = ::popen((Start(limited, 3, limit) + " 2>&1").c_str(), "r");
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
  }();
  size_t refused = 0;
  for (size_t at = said.find("cannot copy the quest"); at != std::string::npos;
       at = said.find("cannot copy the quest", at + 1)) {
    ++refused;
  }
  EXPECT_GT(refused, 0u) << said;
  EXPECT_NE(said.find(reason), std::string::npos) << said;
  size_t copied = 0;
  for (const auto& entry : fs::directory_iterator(Quests())) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(shipped_.count(name) && Read(entry.path()) == shipped_[name], true)
        << name << " is no whole shipped quest";
    ++copied;
  }
  EXPECT_EQ(copied + refused, 10u) << said;

  if (mounted) {
    ASSERT_EQ(::mount("tmpfs", (folder_ / "data").c_str(), "tmpfs", MS_REMOUNT, "size=4m"), 0);
  }
  ASSERT_EQ(std::system((Start("", 3) + " > /dev/null 2>&1").c_str()) >> 8, 0);
  ExpectTenWholeQuests("the start with room");
  std::printf(
      "the first start on %s copied %zu quests whole and refused %zu; the next start "
      "with room ended with ten whole quests\n",
      mounted ? "48 KB" : "a 12 KB file size limit", copied, refused);
}

}  // namespace

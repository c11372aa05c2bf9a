// The one way a player's file is replaced: the new content in place and nothing beside it, or
// on any failure the old file as it was and nothing beside it either.
#include "machine/replace.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::temp_directory_path() /
            (std::string("kw_replace_") + info->name() + "_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path root_;
};

TEST_F(ReplaceTest, TheNewContentTakesThePlaceOrTheOldStays) {
  const fs::path file = root_ / "F.QST";
  std::string error;
  // A new file, then one over it.
  ASSERT_TRUE(machine::ReplaceFile(file, "first", error)) << error;
  ASSERT_TRUE(machine::ReplaceFile(file, std::string(100000, 'x'), error)) << error;
  EXPECT_EQ(Read(file), std::string(100000, 'x'));
  EXPECT_EQ(Names(), std::vector<std::string>{"F.QST"});
  // A stopped write's leftover under the temporary name is written over.
  std::ofstream(root_ / "F.QST.SAVING") << "half of an earlier write";
  ASSERT_TRUE(machine::ReplaceFile(file, "third", error)) << error;
  EXPECT_EQ(Read(file), "third");
  EXPECT_EQ(Names(), std::vector<std::string>{"F.QST"});

  // What fails leaves the old file and nothing beside it, and says why.
  struct Case {
    const char* what;
    std::function<void()> before, after;
    std::string reason;
    fs::path target = {};  // the file replaced, when not F.QST
  };
  const fs::path elsewhere = root_ / "elsewhere";
  const Case cases[] = {
      {"a folder where the new file goes", [&] { fs::create_directory(root_ / "F.QST.SAVING"); },
       [&] { fs::remove(root_ / "F.QST.SAVING"); }, "Is a directory"},
      // A link there is never followed: whatever it leads to stays as it was.
      {"a link where the new file goes",
       [&] {
         std::ofstream(elsewhere) << "not ours";
         fs::create_symlink(elsewhere, root_ / "F.QST.SAVING");
       },
       [&] {
         EXPECT_EQ(Read(elsewhere), "not ours");
         fs::remove(root_ / "F.QST.SAVING");
         fs::remove(elsewhere);
       },
       "Too many levels of symbolic links"},
      {"a file size limit below the new content",
       [] {
         std::signal(SIGXFSZ, SIG_IGN);
         rlimit limit{2048, RLIM_INFINITY};
         ::setrlimit(RLIMIT_FSIZE, &limit);
       },
       [] {
         rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
         ::setrlimit(RLIMIT_FSIZE, &limit);
         std::signal(SIGXFSZ, SIG_DFL);
       },
       "File too large"},
      {"a folder in the file's place", [&] { fs::create_directory(root_ / "D"); },
       [&] { fs::remove(root_ / "D"); }, "Is a directory", root_ / "D"},
  };
  for (const Case& c : cases) {
    const fs::path target = c.target.empty() ? file : c.target;
    c.before();
    error.clear();
    EXPECT_FALSE(machine::ReplaceFile(target, std::string(4096, 'n'), error)) << c.what;
    c.after();
    EXPECT_EQ(error, "cannot write " + target.string() + " (" + c.reason + ")") << c.what;
    EXPECT_EQ(Read(file), "third") << c.what;
    EXPECT_EQ(Names(), std::vector<std::string>{"F.QST"}) << c.what;
  }
}

}  // namespace

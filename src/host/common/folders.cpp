#include "host/common/folders.h"

#ifdef _WIN32
#include <io.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "machine/host_files.h"
#include "machine/replace.h"
#include "machine/upper.h"

namespace host {
namespace {

namespace fs = std::filesystem;
// A path of a narrow name, which is UTF-8 on every system (C:\Users\Zoë on Windows too).
using machine::os::PathOf;

using machine::Upper;

// The entry of folder whose name is `name` in any case, or empty.
fs::path Entry(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (Upper(entry.path().filename().string()) == Upper(name)) found.push_back(entry.path());
  }
  if (found.empty()) return {};
  return *std::min_element(found.begin(), found.end());
}

std::string ReadWhole(const fs::path& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ok = bool(in) || in.eof();
  return text;
}

// Whether the player's file of a shipped quest's name is what a stopped or failed copy of it
// leaves: empty, or shorter than the shipped file and its beginning. `what` says how much of
// it there is. Any other file of that name is the player's own.
bool IsBrokenCopy(const fs::path& mine, const fs::path& shipped, std::string& what) {
  std::error_code ec;
  if (!fs::is_regular_file(mine, ec)) return false;
  const uintmax_t size = fs::file_size(mine, ec), whole = fs::file_size(shipped, ec);
  if (ec || size >= whole) return false;
  what = std::to_string(size) + " of " + std::to_string(whole) + " bytes";
  if (size == 0) return true;
  bool readMine = true, readShipped = true;
  const std::string have = ReadWhole(mine, readMine), want = ReadWhole(shipped, readShipped);
  return readMine && readShipped && have.size() == size && want.compare(0, size, have) == 0;
}

bool IsGameFolder(const fs::path& folder) {
  std::error_code ec;
  fs::path graphics = Entry(folder, "GRAPHICS");
  return !graphics.empty() && fs::is_directory(graphics, ec);
}

// Whether the program may write into the folder.
bool Writable(const fs::path& folder) {
#ifdef _WIN32
  return ::_waccess(folder.c_str(), 2) == 0;
#else
  return ::access(folder.c_str(), W_OK) == 0;
#endif
}

std::string PlayerFolder(EnvLookup env) {
#ifdef _WIN32
  // Windows keeps a user's files of a program in the roaming application data.
  const char* appData = env("APPDATA");
  if (appData && *appData) return (PathOf(appData) / "Kryptwalk").string();
  const char* profile = env("USERPROFILE");
  return (PathOf(profile && *profile ? profile : ".") / "Kryptwalk").string();
#endif
  const char* data = env("XDG_DATA_HOME");
  if (data && *data == '/') return (PathOf(data) / "kryptwalk").string();
  const char* home = env("HOME");
  std::string base = home && *home ? home : "";
#ifndef _WIN32
  if (base.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid())) base = pw->pw_dir ? pw->pw_dir : "";
  }
#endif
  if (base.empty()) base = "/tmp";
  return (PathOf(base) / ".local" / "share" / "kryptwalk").string();
}

}  // namespace

bool FindGameFolders(const std::string& program, const std::string& current, EnvLookup env,
                     GameFolders& folders) {
  folders = GameFolders{};
  if (!current.empty() && IsGameFolder(PathOf(current))) {
    folders.working = current;
    return true;
  }
  std::vector<fs::path> candidates;
  if (const char* data = env("KRYPTWALK_DATA"); data && *data) candidates.push_back(PathOf(data));
  fs::path self = PathOf(program).parent_path();
  if (!self.empty()) {
    candidates.push_back(self / ".." / "share" / "kryptwalk");
    candidates.push_back(self / ".." / ".." / "game");
    candidates.push_back(self);
  }
  for (const fs::path& candidate : candidates) {
    std::error_code ec;
    fs::path clean = fs::weakly_canonical(candidate, ec);
    if (ec) clean = candidate.lexically_normal();
    folders.tried.push_back(clean.string());
    if (IsGameFolder(clean)) {
      folders.data = clean.string();
      folders.working = PlayerFolder(env);
      return true;
    }
  }
  folders.tried.push_back(current);
  return false;
}

std::vector<std::string> PreparePlayerFolder(const GameFolders& folders) {
  std::vector<std::string> problems;
  if (folders.data.empty()) return problems;
  std::error_code ec;
  const fs::path player = PathOf(folders.working);
  fs::path quests = Entry(player, "QUESTS");
  if (quests.empty()) quests = player / "QUESTS";
  fs::create_directories(quests, ec);
  if (ec || !fs::is_directory(quests, ec) || !Writable(quests)) {
    problems.push_back("cannot make or write the player's folder " + quests.string() + " (" +
                       (ec ? ec.message() : std::string("not writable")) +
                       "); the game runs, but quests cannot be saved");
    if (!fs::is_directory(quests, ec)) return problems;
  }
  fs::path shipped = Entry(PathOf(folders.data), "QUESTS");
  if (shipped.empty()) return problems;
  for (const auto& entry : fs::directory_iterator(shipped, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const std::string name = entry.path().filename().string();
    const fs::path mine = Entry(quests, name);
    std::string broken;
    if (!mine.empty() && !IsBrokenCopy(mine, entry.path(), broken)) continue;  // the player's
    bool readable = true;
    const std::string original = ReadWhole(entry.path(), readable);
    if (!readable) {
      problems.push_back("cannot read the shipped quest " + entry.path().string());
      continue;
    }
    // Written whole beside its place and moved there in one step: a start stopped half-way or
    // a full disk leaves no quest of that name, or the broken copy as it was, to be copied
    // again at the next start.
    std::string error;
    if (!machine::ReplaceFile(mine.empty() ? quests / PathOf(name) : mine, original, error)) {
      problems.push_back("cannot copy the quest " + name + " into " + quests.string() + " (" +
                         error.substr(error.rfind(" (") + 2));
    } else if (!broken.empty()) {
      problems.push_back("the quest " + mine.string() + " was a broken copy (" + broken +
                         "): the shipped one took its place");
    }
  }
  return problems;
}

}  // namespace host

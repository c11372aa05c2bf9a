/*
 * Settles which folder the game reads from and which it writes to, then fills the writable one.
 * FindGameFolders tests places for GRAPHICS and records its choice in a GameFolders, which
 * PreparePlayerFolder takes, so the search comes first. An empty `data` carries the decision
 * between them: one folder serves for everything and nothing is copied. Names are matched through
 * Entry, because the host may keep apart names that differ only in case.
 */
#include "platform/sdl/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace sdlhost {
namespace {

namespace fs = std::filesystem;

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The entry of folder whose name is `name` in any case, or empty.
fs::path Entry(const fs::path& folder, const std::string& name) {
  // With ec, a folder that is missing or cannot be opened gives an empty range instead of an
  // exception, so it counts as having no such entry.
  std::error_code ec;
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (Upper(entry.path().filename().string()) == Upper(name)) found.push_back(entry.path());
  }
  if (found.empty()) return {};
  // Directory order is unspecified, so the smallest path is taken to get the same answer on every
  // run: of "QUESTS" and "quests" the capitals win.
  return *std::min_element(found.begin(), found.end());
}

bool IsGameFolder(const fs::path& folder) {
  std::error_code ec;
  fs::path graphics = Entry(folder, "GRAPHICS");
  return !graphics.empty() && fs::is_directory(graphics, ec);
}

std::string PlayerFolder(EnvLookup env) {
  const char* data = env("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is passed over and the home folder used instead.
  if (data && *data == '/') return (fs::path(data) / "kryptwalk").string();
  const char* home = env("HOME");
  std::string base = home && *home ? home : "";
  if (base.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid())) base = pw->pw_dir ? pw->pw_dir : "";
  }
  if (base.empty()) base = "/tmp";
  return (fs::path(base) / ".local" / "share" / "kryptwalk").string();
}

}  // namespace

bool FindGameFolders(const std::string& program, const std::string& current, EnvLookup env,
                     GameFolders& folders) {
  folders = GameFolders{};
  if (IsGameFolder(current)) {
    folders.working = current;
    return true;
  }
  std::vector<fs::path> candidates;
  if (const char* data = env("KRYPTWALK_DATA"); data && *data) candidates.emplace_back(data);
  // A bare program name has no parent path; the three places relative to the program are then left
  // out.
  fs::path self = fs::path(program).parent_path();
  if (!self.empty()) {
    candidates.push_back(self / ".." / "share" / "kryptwalk");
    candidates.push_back(self / ".." / ".." / "game");
    candidates.push_back(self);
  }
  for (const fs::path& candidate : candidates) {
    std::error_code ec;
    // Resolves the ".." steps and links, so /usr/bin/../share/kryptwalk is tested and listed as
    // /usr/share/kryptwalk unless links lead elsewhere.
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
  const fs::path player(folders.working);
  fs::path quests = Entry(player, "QUESTS");
  if (quests.empty()) quests = player / "QUESTS";
  fs::create_directories(quests, ec);
  if (ec || !fs::is_directory(quests, ec) || ::access(quests.c_str(), W_OK) != 0) {
    problems.push_back("cannot make or write the player's folder " + quests.string() + " (" +
                       (ec ? ec.message() : std::string("not writable")) +
                       "); the game runs, but quests cannot be saved");
    // Only a missing folder ends the work here. One that exists but cannot be written goes on, and
    // each quest that fails to copy adds its own line.
    if (!fs::is_directory(quests, ec)) return problems;
  }
  fs::path shipped = Entry(folders.data, "QUESTS");
  if (shipped.empty()) return problems;
  for (const auto& entry : fs::directory_iterator(shipped, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const std::string name = entry.path().filename().string();
    // The folder is read afresh for each quest, so of two shipped names differing only in case,
    // the first one copied keeps the second out.
    if (!Entry(quests, name).empty()) continue;  // the player has a quest of that name
    std::error_code copy;
    fs::copy_file(entry.path(), quests / name, copy);
    if (copy) {
      problems.push_back("cannot copy the quest " + name + " into " + quests.string() + " (" +
                         copy.message() + ")");
    } else {
      // The installed file may be read-only; the player's copy is the player's to change.
      fs::permissions(quests / name, fs::perms::owner_write, fs::perm_options::add, copy);
    }
  }
  return problems;
}

}  // namespace sdlhost

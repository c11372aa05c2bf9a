#include "kwquest/authoring.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "board/board.h"
#include "board/quest_reader.h"
#include "platform/machine.h"
#include "platform/replace.h"
#include "platform/sdl/folders.h"
#include "questmake/questmake.h"
#include "shell/shell.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t TitleWidth = 40;

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The entry of a folder whose name is `name` in any case (the first in byte order), or empty.
fs::path Entry(const fs::path& folder, const std::string& name) {
  std::error_code error;
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (Upper(entry.path().filename().string()) == Upper(name)) found.push_back(entry.path());
  }
  if (found.empty()) return {};
  return *std::min_element(found.begin(), found.end());
}

fs::path QuestsOf(const std::string& folder) {
  if (folder.empty()) return {};
  fs::path quests = Entry(folder, "QUESTS");
  return quests.empty() ? fs::path(folder) / "QUESTS" : quests;
}

std::string ReadWhole(const fs::path& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ok = bool(in) || in.eof();
  return text;
}

// A scratch game folder of the machine's own, removed again when it goes out of scope.
struct Scratch {
  fs::path folder;
  Scratch() {
    std::error_code error;
    folder = fs::temp_directory_path(error) / ("kwquest_new_" + std::to_string(::getpid()));
    fs::remove_all(folder, error);
    fs::create_directories(folder / "QUESTS", error);
    machine::SetWorkingFolder(folder.string());
    machine::SetDataFolder("");
  }
  ~Scratch() {
    std::error_code error;
    fs::remove_all(folder, error);
  }
};

// The blank board: one floor everywhere, no doors, the four heroes near the top-left corner.
std::string BlankSource(const std::string& name, const std::string& title) {
  std::string s = "| Kryptwalk quest " + name +
                  ", begun with kwquest new: paint it with EDIT QUEST.\n"
                  "Title: " +
                  title + "\nAuthor:\nVersn: 100\nGoal:  1\nTag:   " + name.substr(0, 4) +
                  "\nHeroes:1111\nBrief: \nBrief: \nBrief: \nBrief: \n";
  struct Hero {
    const char* role;
    const char* name;
    int picture, walk, off, def, life, mind;
  };
  static const Hero heroes[] = {{"the warrior", "Hagen", 1, 6, 4, 3, 10, 3},
                                {"notices traps", "Wren", 2, 7, 3, 2, 7, 4},
                                {"notices secret doors", "Dorrik", 3, 5, 3, 4, 9, 3},
                                {"the mage (magic attack)", "Ysolde", 4, 5, -4, 1, 6, 8}};
  int number = 1;
  for (const Hero& h : heroes) {
    auto field = [&](const char* label, int v) {
      s += std::string(label) + std::to_string(v) + "\n";
    };
    s += "| " + std::to_string(number++) + ": hero, " + h.role + "\nName:  " + h.name + "\n";
    field("Pict:  ", h.picture);
    field("Kind:  ", 1);
    field("Walk:  ", h.walk);
    field("Off:   ", h.off);
    field("Def:   ", h.def);
    field("Life:  ", h.life);
    field("Mind:  ", h.mind);
    field("Gold:  ", 30);
    s += "Keys R:0\nKeys B:0\nEffect:0\nAmount:0\nRow:   0\nStays: 0\nAfter: 0\nMsg1:  -\n"
         "Msg2:  -\nOrient:0\nOffA:  1\nOffB:  1\nShadow:2\nBright:0\n";
  }
  s += "%floors a=1\n";
  for (int y = 0; y < BoardRows; ++y) s += std::string(BoardColumns, 'a') + "\n";
  s += "%doors\n%entities H=1 W=2 D=3 Y=4\n";
  for (int y = 0; y < BoardRows; ++y) {
    s += (y == 1 ? ".HWDY" + std::string(BoardColumns - 5, '.') : std::string(BoardColumns, '.')) +
         "\n";
  }
  return s;
}

// The quest text with its title line (the first field: the first line that is no comment)
// holding the new title after the original label.
bool Retitled(const std::string& text, const std::string& title, std::string& out) {
  size_t at = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  while (at < text.size() && text[at] == '|') {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    at = end + 1;
  }
  if (at >= text.size() || text[at] == '#') return false;
  size_t end = text.find('\n', at);
  if (end == std::string::npos) end = text.size();
  const bool cr = end > at && text[end - 1] == '\r';
  std::string label = text.substr(at, std::min<size_t>(7, end - at - (cr ? 1 : 0)));
  label.resize(7, ' ');
  out = text.substr(0, at) + label + title + (cr ? "\r" : "") + text.substr(end);
  return true;
}

bool GoodTitle(const std::string& title) {
  if (title.empty() || title.size() > TitleWidth) return false;
  return std::all_of(title.begin(), title.end(), [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 32 && u < 127;
  });
}

}  // namespace

std::string DosQuestName(const std::string& name) {
  std::string stem = name;
  if (stem.size() > 4 && Upper(stem.substr(stem.size() - 4)) == ".QST") {
    stem.resize(stem.size() - 4);
  }
  if (stem.empty() || stem.size() > 8) return "";
  for (char& c : stem) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return "";
    c = char(std::toupper(static_cast<unsigned char>(c)));
  }
  return stem;
}

bool FindAuthorFolders(const std::string& toolPath, const std::string& dir, AuthorFolders& folders,
                       std::string& error) {
  // The player's program stands beside the tool once installed, and in src/platform of the
  // build tree; its folder is where the game looks for its data.
  std::error_code ec;
  fs::path self = fs::path(toolPath).parent_path();
  if (self.empty()) self = ".";
  fs::path program = self / "kryptwalk";
  if (fs::is_directory(self / ".." / "src" / "platform", ec)) {
    program = self / ".." / "src" / "platform" / "kryptwalk";
  }
  const std::string current = dir.empty() ? fs::current_path(ec).string() : dir;
  sdlhost::GameFolders found;
  auto env = [](const char* name) -> const char* { return std::getenv(name); };
  if (!sdlhost::FindGameFolders(program.string(), current, env, found)) {
    std::string tried;
    for (const std::string& t : found.tried) tried += (tried.empty() ? "" : ", ") + t;
    error = "no game data (a folder with GRAPHICS and QUESTS) in " + tried;
    return false;
  }
  folders.player = dir.empty() ? found.working : dir;
  folders.data = found.data;
  return true;
}

std::string GraphicsFolder(const AuthorFolders& folders) {
  std::error_code error;
  for (const std::string& folder : {folders.player, folders.data}) {
    if (folder.empty()) continue;
    const fs::path graphics = Entry(folder, "GRAPHICS");
    if (!graphics.empty() && fs::is_directory(graphics, error)) return folder;
  }
  return "";
}

std::string FindQuestFile(const AuthorFolders& folders, const std::string& quest) {
  std::error_code error;
  if (fs::is_regular_file(quest, error)) return quest;
  const std::string name = DosQuestName(quest);
  if (name.empty() || quest.find('/') != std::string::npos) return "";
  for (const std::string& folder : {folders.player, folders.data}) {
    if (folder.empty()) continue;
    const fs::path file = Entry(QuestsOf(folder), name + ".QST");
    if (!file.empty() && fs::is_regular_file(file, error)) return file.string();
  }
  return "";
}

bool NewQuest(const AuthorFolders& folders, const std::string& name, const std::string& from,
              const std::string& title, std::string& message) {
  const std::string dosName = DosQuestName(name);
  if (dosName.empty()) {
    message = "'" + name + "' is not a quest name: at most 8 letters, digits, '_' or '-'";
    return false;
  }
  const std::string newTitle = title.empty() ? dosName : title;
  if (!GoodTitle(newTitle)) {
    message =
        "the title must be 1 to 40 characters of plain ASCII (letters, digits, spaces and "
        "signs); write others into the file in the PC character set";
    return false;
  }
  const fs::path quests = QuestsOf(folders.player);
  for (const std::string& folder : {folders.player, folders.data}) {
    const fs::path existing =
        folder.empty() ? fs::path() : Entry(QuestsOf(folder), dosName + ".QST");
    if (!existing.empty()) {
      message = "a quest " + dosName + " exists already (" + existing.string() +
                "); it is left as it is: choose another name";
      return false;
    }
  }

  Scratch scratch;
  std::string error;
  if (from.empty()) {
    if (!MakeQuest(BlankSource(dosName, newTitle), dosName, error)) {
      message = "cannot make the blank quest: " + error;
      return false;
    }
  } else {
    const std::string source = FindQuestFile(folders, from);
    bool ok = !source.empty();
    const std::string text = ok ? ReadWhole(source, ok) : "";
    std::string copy;
    if (!ok) {
      message = "no quest " + from + " to copy (neither a file nor a quest of the game)";
      return false;
    }
    if (!Retitled(text, newTitle, copy)) {
      message = source + " has no title line: it is no quest file";
      return false;
    }
    std::ofstream(scratch.folder / "QUESTS" / (dosName + ".QST"), std::ios::binary) << copy;
  }
  // What EDIT QUEST will read: the game's own reader must take it with its board.
  ResetGameState();
  InitEntityDefaults();
  LoadQuest(dosName);
  if (ReadReport.status != QuestReadReport::Read) {
    const std::string failure = FailureMessage(ReadReport);
    message = "the copy of " + from + " cannot be edited: " +
              (failure.empty() ? std::string("it has no map part") : failure);
    return false;
  }
  std::error_code ec;
  fs::create_directories(quests, ec);
  const fs::path target = quests / (dosName + ".QST");
  bool readable = true;
  const std::string made = ReadWhole(scratch.folder / "QUESTS" / (dosName + ".QST"), readable);
  // A quest of that name that appeared in the meantime stays as it is.
  if (!readable || !Entry(quests, dosName + ".QST").empty()) {
    message = "cannot write " + target.string() + " (" +
              (readable ? "a quest of that name appeared meanwhile" : "the new quest is lost") +
              ")";
    return false;
  }
  if (!machine::ReplaceFile(target, made, error)) {
    message = error;
    return false;
  }
  message = "wrote " + target.string() + ": \"" + newTitle + "\"; open it with EDIT QUEST";
  return true;
}

bool RestoreQuests(const AuthorFolders& folders, const std::string& name,
                   std::vector<std::string>& lines) {
  if (folders.data.empty()) {
    lines.push_back("the game folder " + folders.player +
                    " holds the game itself: there are no shipped quests apart from it");
    return false;
  }
  const fs::path shipped = QuestsOf(folders.data);
  std::error_code error;
  std::vector<fs::path> chosen;
  if (name.empty()) {
    for (const auto& entry : fs::directory_iterator(shipped, error)) {
      if (entry.is_regular_file(error) && !DosQuestName(entry.path().filename().string()).empty()) {
        chosen.push_back(entry.path());
      }
    }
    std::sort(chosen.begin(), chosen.end());
  } else {
    const std::string dosName = DosQuestName(name);
    const fs::path file = dosName.empty() ? fs::path() : Entry(shipped, dosName + ".QST");
    if (file.empty()) {
      lines.push_back("no shipped quest " + name + " in " + shipped.string());
      return false;
    }
    chosen.push_back(file);
  }
  const fs::path quests = QuestsOf(folders.player);
  fs::create_directories(quests, error);
  bool ok = true;
  for (const fs::path& file : chosen) {
    const std::string dosName = DosQuestName(file.filename().string());
    const fs::path mine = Entry(quests, dosName + ".QST");
    const fs::path target = mine.empty() ? quests / (dosName + ".QST") : mine;
    bool readable = true;
    const std::string original = ReadWhole(file, readable);
    if (!readable) {
      lines.push_back("cannot read " + file.string());
      ok = false;
      continue;
    }
    std::string why;
    if (mine.empty()) {
      if (!machine::ReplaceFile(target, original, why, ".RESTORING")) {
        lines.push_back(dosName + ": not restored: " + why);
        ok = false;
        continue;
      }
      lines.push_back(dosName + ": restored");
      continue;
    }
    const std::string yours = ReadWhole(mine, readable);
    if (!readable) {
      lines.push_back(dosName + ": not restored: cannot read your version " + mine.string() +
                      ": left as it is");
      ok = false;
      continue;
    }
    if (yours == original) {
      lines.push_back(dosName + ": as shipped already");
      continue;
    }
    // The player's version becomes the backup, as a save in the editor keeps the last one.
    // Both new files are written whole beside their places before either name changes; the
    // backup takes the player's version first, so that the quest file holds it until the
    // shipped copy takes its place. A stop at any moment leaves the player's version as the
    // quest or as the backup, and a full disk leaves everything as it was.
    const fs::path backup = [&] {
      const fs::path old = Entry(quests, dosName + ".BAK");
      return old.empty() ? quests / (dosName + ".BAK") : old;
    }();
    const fs::path freshQuest = machine::BesideName(target, ".RESTORING");
    const fs::path freshBackup = machine::BesideName(backup, ".RESTORING");
    const std::string kept = "; your version is left as it is in " + mine.string();
    if (!machine::WriteBeside(freshQuest, original, why)) {
      lines.push_back(dosName + ": not restored: " + why + kept);
      ok = false;
      continue;
    }
    if (!machine::WriteBeside(freshBackup, yours, why) ||
        !machine::MoveIntoPlace(freshBackup, backup, why)) {
      std::error_code ec;
      fs::remove(freshQuest, ec);
      lines.push_back(dosName + ": not restored: " + why + kept);
      ok = false;
      continue;
    }
    if (!machine::MoveIntoPlace(freshQuest, target, why)) {
      lines.push_back(dosName + ": not restored: " + why + kept + ", and a copy of it in " +
                      backup.string());
      ok = false;
      continue;
    }
    lines.push_back(dosName + ": restored, your version kept as " + backup.string());
  }
  return ok;
}

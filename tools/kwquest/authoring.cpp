/*
 * Finds the game's folders and works on the quest files in them: starts a quest from a blank board
 * or a copy, replaces a player's quest with a backup kept, and puts shipped quests back. Entry
 * looks names up in any case, and DosQuestName decides what counts as a quest name. NewQuest makes
 * its quest in a scratch folder, has the game's reader load it, and only then writes to the
 * player's QUESTS. The machine's folders and the game state are global, so NewQuest leaves both
 * changed.
 */
#include "kwquest/authoring.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "board/board.h"
#include "board/quest_reader.h"
#include "host/common/folders.h"
#include "machine/machine.h"
#include "machine/replace.h"
#include "machine/upper.h"
#include "questmake/questmake.h"
#include "shell/shell.h"

namespace fs = std::filesystem;

namespace {

// Also the limit for authors and system user names. NewQuest's messages spell the 40 out, so they
// must change with it.
constexpr size_t TitleWidth = 40;

using machine::Upper;

// The entry of a folder whose name is `name` in any case (the first in byte order), or empty.
fs::path Entry(const fs::path& folder, const std::string& name) {
  std::error_code error;
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (Upper(entry.path().filename().string()) == Upper(name)) found.push_back(entry.path());
  }
  if (found.empty()) return {};
  // A case-sensitive disk can hold both quests and QUESTS, and directory order is unspecified.
  // Taking the smallest path gives the same answer on each run: QUESTS, as capitals sort before
  // small letters.
  return *std::min_element(found.begin(), found.end());
}

// A missing QUESTS still gives a path, which NewQuest and RestoreQuests then create. An empty
// folder name gives an empty path, not a QUESTS in the current folder.
fs::path QuestsOf(const std::string& folder) {
  if (folder.empty()) return {};
  fs::path quests = Entry(folder, "QUESTS");
  return quests.empty() ? fs::path(folder) / "QUESTS" : quests;
}

// A file that cannot be opened gives ok = false and empty text, an empty file empty text with ok =
// true, so callers have to look at ok and not at the text.
std::string ReadWhole(const fs::path& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ok = bool(in) || in.eof();
  return text;
}

// Whether the program may write the file; errno says why not.
bool Writable(const fs::path& file) {
#ifdef _WIN32
  return ::_waccess(file.c_str(), 2) == 0;
#else
  return ::access(file.c_str(), W_OK) == 0;
#endif
}

// A scratch game folder of the machine's own, removed again when it goes out of scope.
struct Scratch {
  // The machine stays pointed at this folder: the destructor removes it but does not set the
  // machine's folders back, so later work on the machine has to set its own.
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

// The first board: one room in the rock, the four heroes at its west end and the stair that
// wins the quest at its east end; the briefing tells the author what to do next.
std::string BlankSource(const std::string& name, const std::string& title,
                        const std::string& author) {
  // Labels fill seven columns, as in "Goal:  0" or "Heroes:1111", and the value starts in the
  // eighth. Retitled and the record commands rely on that width when they replace a value.
  std::string s = "| Kryptwalk quest " + name +
                  ", begun with kwquest new: add records with kwquest add, paint them with EDIT "
                  "QUEST.\n"
                  "Title: " +
                  title + "\nAuthor:" + author +
                  "\nVersn: 100\nGoal:  0\nTag:   " + name.substr(0, 4) + "\nHeroes:1111\n";
  // The six fields above and these four briefing lines make the ten fields that stand before the
  // first record. The record commands find a record's lines by that count, so one more or less
  // here would shift them.
  for (const std::string& line :
       {"Edit these four lines of the briefing in QUESTS\\" + name + ".QST by hand.",
        "kwquest add " + name + " goblin adds a monster; kwquest list " + name + " shows all.",
        std::string("Paint them with EDIT QUEST: Page Down browses to the records, Enter paints."),
        "The heroes win on the stair. kwquest check " + name + " tells what is amiss."}) {
    s += "Brief: " + line + "\n";
  }
  struct Record {
    const char* note;
    const char* name;
    int picture, kind, walk, off, def, life, mind, gold, effect, stays;
    const char* message;
    int offset, shadow;
  };
  static const Record records[] = {
      {"hero, the warrior", "Hagen", 1, 1, 6, 4, 3, 10, 3, 30, 0, 0, "-", 1, 2},
      {"hero, notices traps", "Wren", 2, 1, 7, 3, 2, 7, 4, 30, 0, 0, "-", 1, 2},
      {"hero, notices secret doors", "Dorrik", 3, 1, 5, 3, 4, 9, 3, 30, 0, 0, "-", 1, 2},
      {"hero, the mage (magic attack)", "Ysolde", 4, 1, 5, -4, 1, 6, 8, 30, 0, 0, "-", 1, 2},
      {"the stair: the goal", "Stair", 32, 3, 0, 0, 0, 0, 0, 0, 20, 1,
       "The heroes climb the stair into the daylight.", 2, 0},
  };
  // Records are numbered in table order: the heroes are 1 to 4, the stair 5. The letters on the
  // %entities line below use these numbers, so moving a record in the table means changing its
  // letter too.
  int number = 1;
  for (const Record& r : records) {
    auto field = [&](const char* label, int v) {
      s += std::string(label) + std::to_string(v) + "\n";
    };
    s += "| " + std::to_string(number++) + ": " + r.note + "\nName:  " + r.name + "\n";
    field("Pict:  ", r.picture);
    field("Kind:  ", r.kind);
    field("Walk:  ", r.walk);
    field("Off:   ", r.off);
    field("Def:   ", r.def);
    field("Life:  ", r.life);
    field("Mind:  ", r.mind);
    field("Gold:  ", r.gold);
    s += "Keys R:0\nKeys B:0\n";
    field("Effect:", r.effect);
    s += "Amount:0\nRow:   0\n";
    field("Stays: ", r.stays);
    s += "After: 0\nMsg1:  " + std::string(r.message) + "\nMsg2:  -\nOrient:0\n";
    field("OffA:  ", r.offset);
    field("OffB:  ", r.offset);
    field("Shadow:", r.shadow);
    s += "Bright:0\n";
  }
  // Cave rock around a room of flagstones, columns 1 to 12 of rows 1 to 8.
  s += "%floors r=20 a=2\n";
  for (int y = 0; y < BoardRows; ++y) {
    const bool room = y >= 1 && y <= 8;
    s += room ? "r" + std::string(12, 'a') + std::string(BoardColumns - 13, 'r') + "\n"
              : std::string(BoardColumns, 'r') + "\n";
  }
  s += "%doors\n%entities H=1 W=2 D=3 Y=4 S=5\n";
  for (int y = 0; y < BoardRows; ++y) {
    std::string row(BoardColumns, '.');
    // Columns count from 0: H and D stand in column 2, W and Y in column 3. These cells and the
    // stair's have to lie within columns 1 to 12 and rows 1 to 8, or they would be in the rock.
    if (y == 2) row.replace(2, 2, "HW");
    if (y == 3) row.replace(2, 2, "DY");
    if (y == 7) row[11] = 'S';
    s += row + "\n";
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
  // The old line's first seven characters are its label: "Title: Old" with the new title Cave
  // becomes "Title: Cave". A shorter line is padded, so that the title still begins in the eighth
  // column.
  std::string label = text.substr(at, std::min<size_t>(7, end - at - (cr ? 1 : 0)));
  label.resize(7, ' ');
  out = text.substr(0, at) + label + title + (cr ? "\r" : "") + text.substr(end);
  return true;
}

// Holds for titles, authors and system user names alike. Bytes 32 to 126 pass, so an accented
// letter in UTF-8 is refused, and so is a line end, which would split the field into two lines.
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
  // The ending goes only when something stands before it: "crypt.qst" gives CRYPT, while ".QST"
  // alone keeps its dot and is refused below, as "crypt.bak" is.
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
  // The player's program stands beside the tool once installed, and in src/host of the
  // build tree; its folder is where the game looks for its data.
  std::error_code ec;
  fs::path self = fs::path(toolPath).parent_path();
  if (self.empty()) self = ".";
  fs::path program = self / "kryptwalk";
  if (fs::is_directory(self / ".." / "src" / "host", ec)) {
    program = self / ".." / "src" / "host" / "kryptwalk";
  }
  const std::string current = dir.empty() ? fs::current_path(ec).string() : dir;
  host::GameFolders found;
  auto env = [](const char* name) -> const char* { return std::getenv(name); };
  if (!host::FindGameFolders(program.string(), current, env, found)) {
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
  // An existing file wins over a quest's name: where the current folder has a file called CRYPT,
  // CRYPT means that file.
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

std::string SystemUserName() {
  std::vector<std::string> names;
#ifdef _WIN32
  if (const char* login = std::getenv("USERNAME")) names.emplace_back(login);
#else
  const passwd* user = ::getpwuid(::geteuid());
  if (user && user->pw_gecos) {
    const std::string gecos = user->pw_gecos;
    names.push_back(gecos.substr(0, gecos.find(',')));
  }
  if (user && user->pw_name) names.emplace_back(user->pw_name);
  if (const char* login = std::getenv("USER")) names.emplace_back(login);
#endif
  // The candidates stand in order of preference. One that is empty, too long or not plain ASCII is
  // passed over, so an accented full name falls back to the login name.
  for (const std::string& name : names) {
    if (GoodTitle(name)) return name;
  }
  return "";
}

bool NewQuest(const AuthorFolders& folders, const std::string& name, const std::string& from,
              const std::string& title, const std::string& author, std::string& message,
              bool* unusable) {
  // Set before the first check and cleared after the last check of what the user typed, so the
  // returns in between report bad input and those further down a failure of the work.
  if (unusable) *unusable = true;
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
  std::string newAuthor = author.empty() ? SystemUserName() : author;
  if (newAuthor.empty()) newAuthor = "Anonymous";
  if (!GoodTitle(newAuthor)) {
    message =
        "the author must be 1 to 40 characters of plain ASCII (letters, digits, spaces "
        "and signs)";
    return false;
  }
  if (unusable) *unusable = false;
  const fs::path quests = QuestsOf(folders.player);
  // Shipped quests count too: a player's file of the same name would hide the shipped one in
  // FindQuestFile.
  for (const std::string& folder : {folders.player, folders.data}) {
    const fs::path existing =
        folder.empty() ? fs::path() : Entry(QuestsOf(folder), dosName + ".QST");
    if (!existing.empty()) {
      message = "a quest " + dosName + " exists already (" + existing.string() +
                "); it is left as it is: choose another name";
      return false;
    }
  }

  // Has to live to the end of the function: the finished quest is read back from this folder
  // before it goes to the player's.
  Scratch scratch;
  std::string error;
  if (from.empty()) {
    if (!MakeQuest(BlankSource(dosName, newTitle, newAuthor), dosName, error)) {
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
    // The unnamed stream is closed at the end of this statement, so the file is complete when
    // LoadQuest opens it.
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
  // The player's folder is touched only now, so a quest the reader refused does not leave an empty
  // QUESTS behind.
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
  message = "wrote " + target.string() + ": \"" + newTitle + "\"" +
            (from.empty() ? " by " + newAuthor : std::string()) + "; open it with EDIT QUEST";
  return true;
}

bool ReplacePlayerFile(const fs::path& target, std::string_view bytes, std::string& error) {
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  // The backup takes the DOS name in capitals: crypt.qst gives CRYPT.BAK. Another kind of name
  // keeps its stem as it is. An existing backup is found in any case and reused, so no second one
  // appears beside it.
  std::string stem = DosQuestName(target.filename().string());
  if (stem.empty()) stem = target.stem().string();
  fs::path backup = Entry(folder, stem + ".BAK");
  if (backup.empty()) backup = folder / (stem + ".BAK");
  // The new version and the previous one are both written whole beside their places before
  // either moves: the backup first, then the quest, each in one step.
  const fs::path fresh = machine::BesideName(target);
  const fs::path freshBackup = machine::BesideName(backup);
  bool readable = true;
  const std::string previous = ReadWhole(target, readable);
  std::string reason;
  if (!readable) {
    reason = "cannot read it";
  } else if (!Writable(target)) {
    // errno has to be read here, before another call can change it.
    reason = std::strerror(errno);
  } else if (machine::WriteBeside(fresh, bytes, reason) &&
             machine::WriteBeside(freshBackup, previous, reason) &&
             machine::MoveIntoPlace(freshBackup, backup, reason) &&
             machine::MoveIntoPlace(fresh, target, reason)) {
    return true;
  }
  // The quest is the last to move, so a failure in an earlier step finds it untouched. A temporary
  // file that was not written, or has already moved, is not there, and removing it is then no
  // error.
  std::error_code ec;
  fs::remove(fresh, ec);
  fs::remove(freshBackup, ec);
  // The shared writer names its temporary file; the author is told of the quest and why.
  const size_t open = reason.rfind(" (");
  // Keeps what stands in the last brackets. For "cannot write A.QST (disk full)" open is 18 and
  // the size 30, so the 9 characters from position 20 remain: "disk full".
  if (open != std::string::npos && reason.back() == ')') {
    reason = reason.substr(open + 2, reason.size() - open - 3);
  }
  error = "cannot write " + target.string() + " (" + reason + "): it is left as it was";
  return false;
}

bool RestoreQuests(const AuthorFolders& folders, const std::string& name,
                   std::vector<std::string>& lines) {
  // Without a separate data folder the player's quests and the shipped ones are the same files, so
  // there is nothing to restore from.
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
    // Going on with equal files would overwrite the backup with the shipped text and lose an older
    // version the player may have there.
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
    // The quest file has not changed yet, so on failure it is enough to drop the shipped copy
    // waiting beside it.
    if (!machine::WriteBeside(freshBackup, yours, why) ||
        !machine::MoveIntoPlace(freshBackup, backup, why)) {
      std::error_code ec;
      fs::remove(freshQuest, ec);
      lines.push_back(dosName + ": not restored: " + why + kept);
      ok = false;
      continue;
    }
    // The backup already holds the player's version here, so the message names both places where
    // it can be found.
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

// kwquest: the quest author's tool.
//   kwquest check QUEST...               the findings of the quest checker, one line each
//   kwquest new NAME [--from QUEST] [--title TITLE] [--author NAME]   a quest of one's own
//   kwquest add QUEST KIND [--count N] [--name TEXT] [FIELD=VALUE]...   ready records
//   kwquest list QUEST                   its records, one line each
//   kwquest set QUEST N FIELD=VALUE...   changes a record
//   kwquest remove QUEST N               takes a record out
//   kwquest render QUEST OUT.png|OUT.bmp  the map of a quest
//   kwquest restore [NAME]               the shipped quests back in the player's folder
//   kwquest playtest QUEST [OPTIONS]     the quest played many times by a built-in party
// Each takes --dir DIR for a game folder to act on in place of the player's folder.
#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "command_line.h"
#include "host/headless/headless.h"
#include "kwquest/authoring.h"
#include "kwquest/bestiary.h"
#include "kwquest/playtest.h"
#include "kwquest/questcheck.h"
#include "kwquest/render.h"
#include "machine/host_files.h"
#include "machine/machine.h"
#include "machine/replace.h"
#include "machine/upper.h"

namespace fs = std::filesystem;

namespace {

// Exit statuses.
constexpr int Clean = 0;
constexpr int Faulty = 1;    // a fault in a quest, or a command that could not be done
constexpr int Unusable = 2;  // a wrong command line, or a file that cannot be read at all

const char* const Usage =
    "usage: kwquest check QUEST...\n"
    "       kwquest new NAME [--from QUEST] [--title TITLE] [--author NAME]\n"
    "       kwquest add QUEST KIND [--count N] [--name TEXT] [FIELD=VALUE]...\n"
    "       kwquest list QUEST\n"
    "       kwquest set QUEST N FIELD=VALUE...\n"
    "       kwquest remove QUEST N\n"
    "       kwquest render QUEST OUT.png|OUT.bmp\n"
    "       kwquest restore [NAME]\n"
    "       kwquest playtest QUEST [--games N] [--heroes LIST] [--seed S] [--jobs J]\n"
    "                              [--map FILE.png] [--winning-script FILE]\n"
    "QUEST is a quest file, or the name of a quest in the player's folder or of a shipped one;\n"
    "every command takes --dir DIR, a game folder to use in place of the player's folder.\n";

int Wrong(const std::string& why) {
  std::fprintf(stderr, "kwquest: %s\n%s", why.c_str(), Usage);
  return Unusable;
}

using machine::Upper;

// Files beside this one whose names differ from its name only in case: in the game's folder
// DOS sees only the first of them in byte order, so one of the two quests cannot be reached.
void WarnAboutCaseTwins(const fs::path& file) {
  std::error_code error;
  fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  const std::string name = file.filename().string();
  std::vector<std::string> twins;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string other = entry.path().filename().string();
    if (other != name && Upper(other) == Upper(name)) twins.push_back(other);
  }
  for (const std::string& twin : twins) {
    const std::string& seen = std::min(twin, name);
    std::fprintf(stderr, "kwquest: %s: %s beside it differs only in case; the game sees only %s\n",
                 file.string().c_str(), twin.c_str(), seen.c_str());
  }
}

// A scratch game folder for the machine, holding one quest copied in.
struct Scratch {
  fs::path folder = fs::temp_directory_path() / ("kwquest_" + std::to_string(::getpid()));
  ~Scratch() {
    std::error_code error;
    fs::remove_all(folder, error);
  }
  // Copies the file in as QUESTS/<name>.QST; false when it cannot be read.
  bool Take(const std::string& file, const std::string& name) {
    std::error_code error;
    fs::remove_all(folder, error);
    fs::create_directories(folder / "QUESTS", error);
    std::ifstream in(machine::os::PathOf(file), std::ios::binary);
    if (!in) return false;
    std::ofstream out(folder / "QUESTS" / (name + ".QST"), std::ios::binary);
    out << in.rdbuf();
    out.close();
    if (!out) return false;
    machine::SetWorkingFolder(folder.string());
    machine::SetDataFolder("");
    return true;
  }
};

// Checks one quest; its exit status.
int CheckOne(const std::string& argument, const AuthorFolders* folders, Scratch& scratch) {
  std::error_code error;
  std::string file = argument;
  if (!fs::is_regular_file(file, error) && folders) {
    const std::string found = FindQuestFile(*folders, argument);
    if (!found.empty()) file = found;
  }
  if (!fs::is_regular_file(file, error) || !scratch.Take(file, "QUEST")) {
    std::printf("%s: cannot read the file\n", argument.c_str());
    return Unusable;
  }
  std::vector<Finding> findings;
  const std::string name = DosQuestName(fs::path(file).filename().string());
  if (name.empty() || Upper(fs::path(file).extension().string()) != ".QST") {
    findings.push_back({Finding::Warning, "not-dos-name",
                        "the name is not a DOS name of up to 8 characters + .QST: the game "
                        "does not list it"});
  }
  for (Finding& finding : CheckQuest("QUEST")) findings.push_back(finding);
  WarnAboutCaseTwins(file);
  for (const Finding& finding : findings) {
    std::printf("%s: %s\n", argument.c_str(), FindingLine(finding).c_str());
  }
  if (HasFault(findings)) return Faulty;
  std::printf("%s: ok\n", argument.c_str());
  return Clean;
}

// Written whole beside the file and moved into its place: a map there before stays whole.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  return machine::ReplaceFile(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

int Render(const AuthorFolders& folders, const std::string& quest, const std::string& out,
           Scratch& scratch) {
  const std::string extension = Upper(fs::path(out).extension().string());
  if (extension != ".PNG" && extension != ".BMP") {
    return Wrong("the map is written as .png or .bmp, not '" + out + "'");
  }
  const std::string file = FindQuestFile(folders, quest);
  if (file.empty() || !scratch.Take(file, "QUEST")) {
    std::fprintf(stderr, "kwquest: %s: cannot read the quest\n", quest.c_str());
    return Unusable;
  }
  const std::string graphics = GraphicsFolder(folders);
  if (graphics.empty()) {
    std::fprintf(stderr, "kwquest: no GRAPHICS in %s or %s\n", folders.player.c_str(),
                 folders.data.c_str());
    return Unusable;
  }
  machine::SetDataFolder(graphics);
  picture::Rgba map;
  std::string error;
  // The graphics driver greets on the machine's standard output, which is not the tool's.
  std::fflush(stdout);
  const int standardOutput = ::dup(1);
  const int nowhere = ::open(NullDevice, O_WRONLY);
  if (nowhere >= 0) ::dup2(nowhere, 1);
  const bool drawn = RenderQuest("QUEST", map, error);
  std::fflush(stdout);
  if (standardOutput >= 0) ::dup2(standardOutput, 1);
  for (int fd : {nowhere, standardOutput}) {
    if (fd >= 0) ::close(fd);
  }
  if (!drawn) {
    std::fprintf(stderr, "kwquest: %s: %s\n", quest.c_str(), error.c_str());
    return Faulty;
  }
  if (!WriteFile(out, extension == ".PNG" ? picture::PngFile(map) : picture::BmpFile(map), error)) {
    std::fprintf(stderr, "kwquest: %s\n", error.c_str());
    return Faulty;
  }
  return Clean;
}

}  // namespace

static int KwquestMain(int argc, char** argv) {
  if (argc < 2) return Wrong("a command is wanted");
  const std::string command = argv[1];
  std::vector<std::string> words;
  std::string dir, from, title, author, count, name;
  bool hasTitle = false, hasAuthor = false, hasName = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& into, bool* seen = nullptr) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      if (seen) *seen = true;
      return true;
    };
    if (a == "--dir") {
      if (!value(dir)) return Wrong("--dir wants a folder");
    } else if (a == "--from" && command == "new") {
      if (!value(from)) return Wrong("--from wants a quest");
    } else if (a == "--title" && command == "new") {
      if (!value(title, &hasTitle)) return Wrong("--title wants a title");
    } else if (a == "--author" && command == "new") {
      if (!value(author, &hasAuthor)) return Wrong("--author wants a name");
    } else if (a == "--count" && command == "add") {
      if (!value(count)) return Wrong("--count wants a number");
    } else if (a == "--name" && command == "add") {
      if (!value(name, &hasName)) return Wrong("--name wants a name");
    } else if (command == "playtest") {
      words.push_back(a);  // its own options
    } else if (a.rfind("--", 0) == 0) {
      return Wrong("unknown option " + a);
    } else {
      words.push_back(a);
    }
  }
  if (command == "check" && words.empty()) return Wrong("check wants at least one quest");
  if (command == "new" && words.size() != 1) return Wrong("new wants one NAME");
  if (command == "render" && words.size() != 2) return Wrong("render wants QUEST and OUT");
  if (command == "restore" && words.size() > 1) return Wrong("restore wants one NAME or none");
  if (command == "add" && words.size() < 2) {
    std::string kinds;
    for (const std::string& kind : BestiaryKinds()) kinds += " " + kind;
    return Wrong("add wants QUEST and KIND, one of" + kinds);
  }
  if (command == "list" && words.size() != 1) return Wrong("list wants one QUEST");
  if (command == "set" && words.size() < 3) return Wrong("set wants QUEST, N and FIELD=VALUE");
  if (command == "remove" && words.size() != 2) return Wrong("remove wants QUEST and N");
  const bool records =
      command == "add" || command == "list" || command == "set" || command == "remove";
  if (command != "check" && command != "new" && command != "render" && command != "restore" &&
      command != "playtest" && !records) {
    return Wrong("unknown command " + command);
  }
  if (hasTitle && title.empty()) return Wrong("--title wants a title");
  if (hasAuthor && author.empty()) return Wrong("--author wants a name");
  if (hasName && name.empty()) return Wrong("--name wants a name");

  machine::PowerOn();
  headless::Options options;
  options.stopAtScriptEnd = false;
  headless::Start(headless::Script{}, options);

  // The game's folders: wanted by everything but a check of files alone.
  AuthorFolders folders;
  std::string error;
  const bool found = FindAuthorFolders(argv[0], dir, folders, error);
  if (!found && command != "check") {
    std::fprintf(stderr, "kwquest: %s\n", error.c_str());
    return Unusable;
  }
  if (!dir.empty() && !fs::is_directory(dir)) {
    std::fprintf(stderr, "kwquest: %s is no folder\n", dir.c_str());
    return Unusable;
  }

  Scratch scratch;
  int status = Clean;
  if (command == "check") {
    for (const std::string& quest : words) {
      status = std::max(status, CheckOne(quest, found ? &folders : nullptr, scratch));
    }
  } else if (command == "new") {
    std::string message;
    bool unusable = false;
    const bool made = NewQuest(folders, words[0], from, title, author, message, &unusable);
    std::fprintf(made ? stdout : stderr, "%s%s\n", made ? "" : "kwquest: ", message.c_str());
    status = made ? Clean : unusable ? Unusable : Faulty;
  } else if (command == "render") {
    status = Render(folders, words[0], words[1], scratch);
  } else if (records) {
    const std::vector<std::string> rest(words.begin() + (command == "list" ? 1 : 2), words.end());
    const RecordsResult result = command == "add"
                                     ? AddRecords(folders, words[0], words[1], count, name, rest)
                                 : command == "list" ? ListRecords(folders, words[0])
                                 : command == "set"  ? SetRecord(folders, words[0], words[1], rest)
                                                     : RemoveRecord(folders, words[0], words[1]);
    for (const std::string& line : result.lines) {
      std::fprintf(result.status == Clean ? stdout : stderr, "%s%s\n",
                   result.status == Clean ? "" : "kwquest: ", line.c_str());
    }
    status = result.status;
  } else if (command == "playtest") {
    status = Playtest(folders, words);
  } else {
    std::vector<std::string> lines;
    const bool restored = RestoreQuests(folders, words.empty() ? "" : words[0], lines);
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    status = restored ? Clean : Faulty;
  }
  std::fflush(stdout);
  return status;
}

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> words = CommandLineWords(argc, argv);
  std::vector<char*> narrow;
  for (std::string& word : words) narrow.push_back(word.data());
  narrow.push_back(nullptr);
  return KwquestMain(argc, narrow.data());
}
#else
int main(int argc, char** argv) {
  return KwquestMain(argc, argv);
}
#endif

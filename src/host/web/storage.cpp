// The player's folder in the browser's storage (IndexedDB, through Emscripten's IDBFS): read
// in before the program starts, saved after every change the program makes to it, and the
// quests that the player brings in or takes out through the page.
#include <emscripten.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "host/web/page.h"
#include "machine/replace.h"
#include "machine/upper.h"

extern "C" {
int kw_js_mount(const char* folder);
int kw_js_save();
void kw_js_offer_download(const char* path);
void kw_js_storage_changed();
void kw_js_session_sync(int restarted);
}

namespace webhost {
namespace {

namespace fs = std::filesystem;

using machine::Upper;

// A screenshot: a BMP file the program wrote straight into the game folder.
bool IsScreenshot(const fs::path& path) {
  return path.parent_path() == fs::path(PlayerFolder) && Upper(path.extension().string()) == ".BMP";
}

// The DOS name a quest file brought in gets: its name in capitals, of the characters a DOS
// name may hold, cut to eight. Empty when nothing is left or it is no .QST file.
std::string QuestNameOf(const std::string& fileName) {
  std::string name = fileName.substr(fileName.find_last_of("/\\") + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || Upper(name.substr(dot + 1)) != "QST") return {};
  std::string base;
  static const char* allowed = "!#$%&'()-@^_`{}~";
  for (char c : name.substr(0, dot)) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 128 && (std::isalnum(u) || std::strchr(allowed, c))) base += char(std::toupper(u));
  }
  return base.substr(0, 8);
}

// Whether the bytes are a quest the game's reader takes: a text whose header, after its
// comment lines, gives the quest version 100 as its third field, with a map part after a
// line of '#'.
bool LooksLikeQuest(const uint8_t* data, int size) {
  if (size <= 0 || size > (1 << 20)) return false;
  std::string text(reinterpret_cast<const char*>(data), size_t(size));
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 && c != '\r' && c != '\n' && c != '\t' && c != 0x1A) return false;
  }
  int field = 0;
  bool version = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (!line.empty() && line[0] == '#') return version;
    if (!line.empty() && line[0] == '|') continue;
    if (++field == 3)
      version = line.size() >= 10 && line.compare(7, 3, "100") == 0 &&
                (line.size() == 10 || !std::isdigit(static_cast<unsigned char>(line[10])));
  }
  return false;
}

std::string g_answer;

}  // namespace

bool MountStorage() {
  return kw_js_mount(PlayerFolder) != 0;
}

bool SaveStorage() {
  bool saved = kw_js_save() != 0;
  kw_js_storage_changed();
  return saved;
}

void SyncSession(bool restarted) {
  kw_js_session_sync(restarted ? 1 : 0);
}

bool FilesChanged(const std::string& hostPath) {
  const fs::path path = fs::path(hostPath).lexically_normal();
  std::error_code ec;
  if (IsScreenshot(path) && fs::is_regular_file(path, ec)) kw_js_offer_download(path.c_str());
  return SaveStorage();
}

}  // namespace webhost

using namespace webhost;

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* kw_import_quest(const char* fileName, const uint8_t* data,
                                                 int size) {
  const std::string shown = fileName ? fileName : "";
  const std::string name = QuestNameOf(shown);
  if (name.empty()) {
    g_answer = shown + " was not taken: only quest files (NAME.QST) go into the quest library.";
    return g_answer.c_str();
  }
  if (!LooksLikeQuest(data, size)) {
    g_answer = shown + " was not taken: it is not a quest this game can read.";
    return g_answer.c_str();
  }
  const fs::path quests = fs::path(PlayerFolder) / "QUESTS";
  std::error_code ec;
  fs::create_directories(quests, ec);
  // The quest of that name (in any case) stays as its backup, as the editor keeps one.
  fs::path existing, backup;
  for (const auto& entry : fs::directory_iterator(quests, ec)) {
    const std::string upper = Upper(entry.path().filename().string());
    if (upper == name + ".QST") existing = entry.path();
    if (upper == name + ".BAK") backup = entry.path();
  }
  const fs::path target = existing.empty() ? quests / (name + ".QST") : existing;
  if (backup.empty()) backup = quests / (name + ".BAK");
  // Both files are written whole beside their places before either name changes, the backup
  // moved in first: whenever the page is closed, the quest before is the quest or the backup.
  const std::string bytes(reinterpret_cast<const char*>(data), size_t(size));
  const fs::path fresh = machine::BesideName(target), freshBackup = machine::BesideName(backup);
  std::string error;
  bool written = machine::WriteBeside(fresh, bytes, error);
  if (written && !existing.empty()) {
    std::ifstream in(existing, std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    written = (in || in.eof()) && machine::WriteBeside(freshBackup, before, error) &&
              machine::MoveIntoPlace(freshBackup, backup, error);
    if (!written) fs::remove(fresh, ec);
  }
  if (!written || !machine::MoveIntoPlace(fresh, target, error)) {
    g_answer = shown + " was not taken: the quest library cannot be written.";
    return g_answer.c_str();
  }
  g_answer = name + ".QST is in the quest library" +
             (existing.empty() ? std::string(".")
                               : ", the one before it kept as " + backup.filename().string() + ".");
  return g_answer.c_str();
}

}  // extern "C"

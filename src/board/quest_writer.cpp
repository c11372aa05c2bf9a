#include "board/quest_writer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/report.h"
#include "console/console.h"
#include "console/runtime.h"

namespace {

void Failed() {
  Report("Error writing to files, no changes made!", MessagePlain);
}

uint16_t WriteLayer(DosFile& out, const char* label, const uint8_t* layer, int count) {
  uint16_t error = WriteTextLine(out, label);
  for (int i = 0; i < count && !error; ++i) error = WriteTextLine(out, std::to_string(layer[i]));
  return error;
}

// The new file: the header lines of the current one, then the map part.
uint16_t WriteNewFile(DosFile& old, DosFile& out) {
  uint16_t error = 0;
  std::string line;
  bool mapLine;
  do {
    ReadTextLine(old, line);
    mapLine = !line.empty() && line[0] == '#';
    if (!mapLine) error = WriteTextLine(out, line);
  } while (!error && !mapLine && !EndOfText(old));
  if (!error) error = WriteTextLine(out, std::string(56, '#'));
  if (!error) error = WriteLayer(out, "| mapflr:", FloorLayer, BoardRows * BoardColumns);
  if (!error) error = WriteLayer(out, "| mapdor:", DoorLayer, DoorRows * DoorColumns);
  if (!error) error = WriteLayer(out, "| mapspc:", SpecialLayer, BoardRows * BoardColumns);
  if (!error) error = WriteTextLine(out, "| end of file.");
  return error;
}

// The backup: the previous version, byte for byte.
bool WriteBackup(const std::string& bak, const std::vector<uint8_t>& previous) {
  DosFile out;
  if (CreateFile(out, bak) != 0) return false;
  uint16_t error =
      previous.empty() ? 0 : WriteBytes(out, previous.data(), uint32_t(previous.size()));
  if (!error) error = CommitFile(out);
  uint16_t closed = CloseFile(out);
  if (error || closed) {
    DeleteFile(bak);
    return false;
  }
  return FileExists(bak);
}

// Whether a file is a whole new version as the writer leaves it: its last line is the map
// part's closing line.
bool Complete(const std::vector<uint8_t>& text) {
  static const std::string end = "| end of file.\r\n";
  return text.size() >= end.size() &&
         std::equal(end.begin(), end.end(), text.end() - long(end.size()));
}

// What a stopped save (.SAVING) or a stopped kwquest restore (.RESTORING) left beside a quest
// and its backup. Both write the new files in full beside their places and move them there
// in one step, never taking the quest file away: while the quest file is there and reads to
// its end, the leftovers hold nothing that the quest or its backup lacks.
void RemoveLeftovers() {
  DirSearch search;
  std::vector<std::string> names;
  for (uint16_t result = FindFirst("QUESTS\\*.QST", 0x27, search); result == 0;
       result = FindNext(search)) {
    names.push_back(FoundName(search));
  }
  for (const std::string& name : names) {
    const std::string base = "QUESTS\\" + name.substr(0, name.size() - 4);
    std::vector<std::string> leftovers;
    for (const char* file : {".QST.SAVING", ".BAK.SAVING", ".QST.RESTORING", ".BAK.RESTORING"}) {
      if (FileExists(base + file)) leftovers.push_back(base + file);
    }
    if (leftovers.empty()) continue;
    DosFile quest;
    if (OpenForReading(quest, base + ".QST") != 0) continue;
    const bool whole = LoadTextFile(quest) == 0;
    CloseFile(quest);
    if (!whole) continue;
    for (const std::string& leftover : leftovers) DeleteFile(leftover);
  }
}

}  // namespace

void RecoverInterruptedSaves() {
  DirSearch search;
  std::vector<std::string> names;
  for (uint16_t result = FindFirst("QUESTS\\*.$$$", 0x27, search); result == 0;
       result = FindNext(search)) {
    names.push_back(FoundName(search));
  }
  for (const std::string& name : names) {
    const std::string base = "QUESTS\\" + name.substr(0, name.size() - 4);
    // That save had made the backup first; without one the file is no save of ours.
    if (FileExists(base + ".QST") || !FileExists(base + ".BAK")) continue;
    DosFile fresh;
    if (OpenForReading(fresh, base + ".$$$") != 0) continue;
    bool complete = LoadTextFile(fresh) == 0 && Complete(fresh.readBuffer);
    CloseFile(fresh);
    if (complete) RenameFile(base + ".$$$", base + ".QST");
  }
  RemoveLeftovers();
}

void WriteQuest() {
  const std::string base = "QUESTS\\" + QuestFileName.str();
  const std::string bak = base + ".BAK", qst = base + ".QST";
  // The new version is written in full under this name, and flushed to the disk, before the
  // old one is touched; so is the new backup. No DOS name has two dots, so no file of the
  // player's can be in the way, and the library never lists them; ones left by a stopped save
  // are removed first.
  const std::string fresh = base + ".QST.SAVING", freshBak = base + ".BAK.SAVING";
  RecoverInterruptedSaves();
  if (FileExists(fresh)) DeleteFile(fresh);
  if (FileExists(freshBak)) DeleteFile(freshBak);

  DosFile old, out;
  if (OpenForReading(old, qst) != 0) return Failed();
  if (LoadTextFile(old) != 0) {
    CloseFile(old);
    return Failed();
  }
  const std::vector<uint8_t> previous = old.readBuffer;
  if (CreateFile(out, fresh) != 0) {
    CloseFile(old);
    return Failed();
  }
  uint16_t error = WriteNewFile(old, out);
  if (!error) error = CommitFile(out);
  CloseFile(old);
  uint16_t closed = CloseFile(out);
  if (error || closed) {
    DeleteFile(fresh);
    return Failed();
  }

  // The previous version becomes the backup as a copy, written in full beside the old backup
  // and put in its place in one step; then the new version takes the quest file's place the
  // same way. Whenever the program is stopped, the quest file and the backup are each whole:
  // the quest old or new, the backup the one before or the previous version.
  if (!WriteBackup(freshBak, previous) || ReplaceFile(freshBak, bak) != 0 ||
      ReplaceFile(fresh, qst) != 0) {
    if (FileExists(freshBak)) DeleteFile(freshBak);
    DeleteFile(fresh);
    return Failed();
  }
  Report("File saved as " + QuestFileName.str() + ".QST", MessagePlain);
}

#include "board/quest_writer.h"

#include <string>

#include "board/board.h"
#include "console/console.h"
#include "console/runtime.h"
#include "view/status.h"

namespace {

void Failed() {
  ShowMessage("Error writing to files, no changes made!", 2);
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

}  // namespace

void WriteQuest() {
  const std::string base = "QUESTS\\" + QuestFileName.str();
  const std::string bak = base + ".BAK", qst = base + ".QST";
  // The new version is written in full under this name before the old one is touched.
  const std::string fresh = base + ".$$$";

  DosFile old, out;
  if (OpenForReading(old, qst) != 0) return Failed();
  if (LoadTextFile(old) != 0) {
    CloseFile(old);
    return Failed();
  }
  if (CreateFile(out, fresh) != 0) {
    CloseFile(old);
    return Failed();
  }
  uint16_t error = WriteNewFile(old, out);
  CloseFile(old);
  uint16_t closed = CloseFile(out);
  if (error || closed) {
    DeleteFile(fresh);
    return Failed();
  }

  if (FileExists(bak)) DeleteFile(bak);
  if (RenameFile(qst, bak) != 0 || !FileExists(bak)) {
    DeleteFile(fresh);
    return Failed();
  }
  if (uint16_t moved = RenameFile(fresh, qst)) {
    // Put the previous version back before stopping.
    RenameFile(bak, qst);
    RunError(moved);
  }
  ShowMessage("File saved as " + QuestFileName.str() + ".QST", 2);
}

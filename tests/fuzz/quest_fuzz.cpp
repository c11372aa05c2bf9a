// Fuzzing the quest reader: any file is read without a crash or an access outside a table,
// leaves only values the tables can hold, and a quest with a map part saves and reads back
// to the same board.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "board/board.h"
#include "board/quest_reader.h"
#include "board/quest_writer.h"
#include "host/headless/headless.h"
#include "machine/machine.h"

namespace {

constexpr int Cells = BoardRows * BoardColumns;
constexpr int Edges = DoorRows * DoorColumns;

std::string g_folder;
std::string g_questFile;

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(g_folder, ignored);
}

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

void CheckTables() {
  for (int i = 0; i < Cells; ++i) {
    Require(FloorLayer[i] >= 1 && FloorLayer[i] <= 24, "floor number");
    Require(SpecialLayer[i] <= InvisibleBlock, "entity number");
  }
  // A picture number is any byte: drawing shows none outside the pictures there are.
  Require(EntityCount <= 98, "entity count");
  Require(!MapSectionSeen || EntityCount == 0 || QuestLoaded, "flags");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  machine::PowerOn();
  headless::Options options;
  options.stopAtScriptEnd = false;
  headless::Start(headless::Script{}, options);
  char folder[] = "/tmp/kw_fuzz_XXXXXX";
  Require(::mkdtemp(folder) != nullptr, "scratch folder");
  g_folder = folder;
  std::atexit(RemoveFolder);
  std::string quests = g_folder + "/QUESTS";
  ::mkdir(quests.c_str(), 0755);
  g_questFile = quests + "/FUZZ.QST";
  machine::SetWorkingFolder(folder);
  InitEntityDefaults();
  std::memset(FloorLayer, 1, sizeof FloorLayer);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(g_questFile.c_str(), "wb");
  Require(file != nullptr, "quest file");
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  LoadQuest("FUZZ");
  CheckTables();
  if (!MapSectionSeen) return 0;

  static uint8_t floors[Cells], doors[Edges], specials[Cells];
  std::memcpy(floors, FloorLayer, Cells);
  std::memcpy(doors, DoorLayer, Edges);
  std::memcpy(specials, SpecialLayer, Cells);
  uint8_t count = EntityCount;
  WriteQuest();
  std::memset(FloorLayer, 1, sizeof FloorLayer);
  std::memset(DoorLayer, 0, sizeof DoorLayer);
  std::memset(SpecialLayer, 0, sizeof SpecialLayer);
  LoadQuest("FUZZ");
  CheckTables();
  Require(MapSectionSeen, "saved map read back");
  Require(EntityCount == count, "saved entities read back");
  Require(std::memcmp(FloorLayer, floors, Cells) == 0, "saved floors");
  Require(std::memcmp(DoorLayer, doors, Edges) == 0, "saved doors");
  Require(std::memcmp(SpecialLayer, specials, Cells) == 0, "saved entities");
  return 0;
}

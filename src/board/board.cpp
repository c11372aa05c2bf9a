/*
 * Holds the board state as plain globals that other code reads and writes directly, with the few
 * routines that fill or clear them. ResetBoardState runs once during static initialization and
 * leaves the geometry tables zeroed and every entity kind 0. BuildGeometryTables and
 * InitEntityDefaults must therefore follow it, at start-up and after any later reset, before code
 * relies on positions or kinds.
 */
#include "board/board.h"

#include <cmath>
#include <cstring>

uint8_t FloorLayer[BoardRows * BoardColumns];
uint8_t DoorLayer[DoorRows * DoorColumns];
uint8_t SpecialLayer[BoardRows * BoardColumns];
uint8_t WorkLayer[BoardRows * BoardColumns];
uint8_t SeenLayer[BoardRows * BoardColumns];

SpecialEntity Entities[EntitySlots + 1];

PString<40> QuestTitle;
PString<40> QuestAuthor;
int16_t QuestGoal = 0;
PString<8> QuestTag;
uint8_t HeroInPlay[5];
PString<80> Briefing[5];
PString<8> QuestFileName;
uint8_t EntityCount = 0;
bool QuestLoaded = false;
bool MapSectionSeen = false;
PString<12> QuestNames[100];

uint8_t CurrentEntity = 0;
uint8_t QuestEndState = QuestRunning;
uint8_t MonsterAiLevel;
uint8_t MenuSavesBackground = 0;
bool RedrawTitle = false;
uint8_t DoorBits[9];
uint8_t DoorLowBitCount = 0;
uint8_t DoorHighBitCount = 0;
PString<15> MenuItems[8];

PictureSlot GuiPicture;
PictureSlot Pictures[PictureSlots + 1];

int16_t ColumnX[27];
int16_t RowY[20];
int8_t SineTable[181];

bool OnBoard(int16_t x, int16_t y) {
  // Column 26 and row 19 fail here although the door layer has them for the outer edges.
  return x >= 0 && x < BoardColumns && y >= 0 && y < BoardRows;
}

// The result stays in shared globals until the next call overwrites it. A byte of 0x21 sets
// DoorBits[1] and DoorBits[6], so both counts become 1.
void DecodeDoorCell(uint8_t x, uint8_t y) {
  // Taking 128, 64, ..., 1 away in turn leaves bit i - 1 of the byte in DoorBits[i].
  const unsigned v = DoorOf(x, y);
  DoorBits[0] = 0;
  for (int i = 1; i <= 8; ++i) DoorBits[i] = uint8_t((v >> (i - 1)) & 1);
  DoorLowBitCount = uint8_t(DoorBits[1] + DoorBits[2] + DoorBits[3] + DoorBits[4]);
  DoorHighBitCount = uint8_t(DoorBits[5] + DoorBits[6] + DoorBits[7] + DoorBits[8]);
}

void InitEntityDefaults() {
  // Other fields, such as Name and Life, keep their values.
  for (int n = 1; n <= EntitySlots; ++n) {
    Entities[n].Kind = KindScenery;
    Entities[n].Picture = 0;
    Entities[n].Shadow = 0;
  }
}

void BuildGeometryTables() {
  // Cells are 25 pixels apart: column 0 starts at 11, column 25 at 636, and the extra entry 661
  // closes the last column.
  for (int i = 0; i <= 26; ++i) ColumnX[i] = int16_t(25 * i + 11);
  for (int j = 0; j <= 19; ++j) RowY[j] = int16_t(25 * j + 11);
  const double pi = std::acos(-1.0);
  for (int i = 0; i <= 180; ++i) {
    // Each index is 2 degrees, so entry 180 repeats entry 0; the peak of 125 fits int8_t.
    SineTable[i] = int8_t(std::lround(125.0 * std::sin(i * pi * 2.0 / 180.0)));
  }
  // Four entries lie at +-62.5 and are fixed.
  SineTable[15] = 62;
  SineTable[75] = 63;
  SineTable[105] = -63;
  SineTable[165] = -63;
}

void ResetBoardState() {
  std::memset(FloorLayer, 0, sizeof FloorLayer);
  std::memset(DoorLayer, 0, sizeof DoorLayer);
  std::memset(SpecialLayer, 0, sizeof SpecialLayer);
  std::memset(WorkLayer, 0, sizeof WorkLayer);
  std::memset(SeenLayer, 0, sizeof SeenLayer);
  for (SpecialEntity& e : Entities) e = SpecialEntity{};
  QuestTitle = "";
  QuestAuthor = "";
  QuestGoal = 0;
  QuestTag = "";
  std::memset(HeroInPlay, 0, sizeof HeroInPlay);
  for (auto& line : Briefing) line = "";
  QuestFileName = "";
  EntityCount = 0;
  QuestLoaded = false;
  MapSectionSeen = false;
  for (auto& name : QuestNames) name = "";
  CurrentEntity = 0;
  QuestEndState = QuestRunning;
  MonsterAiLevel = 20;
  MenuSavesBackground = 0;
  RedrawTitle = false;
  std::memset(DoorBits, 0, sizeof DoorBits);
  DoorLowBitCount = DoorHighBitCount = 0;
  for (auto& item : MenuItems) item = "";
  // Only the pointers are dropped; the picture memory is not freed here.
  GuiPicture = PictureSlot{};
  for (PictureSlot& slot : Pictures) slot = PictureSlot{};
  std::memset(ColumnX, 0, sizeof ColumnX);
  std::memset(RowY, 0, sizeof RowY);
  std::memset(SineTable, 0, sizeof SineTable);
}

// The tables hold their start-up values from the beginning, as after a reset.
namespace {
// Defined last so that the PString globals above are constructed before the reset assigns to them.
const bool g_started = (ResetBoardState(), true);
}

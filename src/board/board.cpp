#include "board/board.h"

#include <cmath>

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
uint8_t QuestEndState = 0;
uint8_t MonsterAiLevel = 20;
uint8_t MenuSavesBackground = 0;
bool RedrawTitle = false;
uint8_t DoorBits[9];
uint8_t DoorLowBitCount = 0;
uint8_t DoorHighBitCount = 0;
PString<15> MenuItems[8];

PictureSlot GuiPicture;
PictureSlot Pictures[69];

int16_t ColumnX[27];
int16_t RowY[20];
int8_t SineTable[181];

bool OnBoard(int16_t x, int16_t y) {
  return x >= 0 && x < BoardColumns && y >= 0 && y < BoardRows;
}

void DecodeDoorCell(uint8_t x, uint8_t y) {
  for (uint8_t& bit : DoorBits) bit = 0;
  int v = DoorLayer[y * DoorColumns + x];
  for (int i = 8; i >= 1; --i) {
    int weight = 1 << (i - 1);
    if (v >= weight) {
      v -= weight;
      DoorBits[i] = 1;
    }
  }
  DoorLowBitCount = uint8_t(DoorBits[1] + DoorBits[2] + DoorBits[3] + DoorBits[4]);
  DoorHighBitCount = uint8_t(DoorBits[5] + DoorBits[6] + DoorBits[7] + DoorBits[8]);
}

void InitEntityDefaults() {
  for (int n = 1; n <= EntitySlots; ++n) {
    Entities[n].Kind = 4;
    Entities[n].Picture = 0;
    Entities[n].Shadow = 0;
  }
}

void BuildGeometryTables() {
  for (int i = 0; i <= 26; ++i) ColumnX[i] = int16_t(25 * i + 11);
  for (int j = 0; j <= 19; ++j) RowY[j] = int16_t(25 * j + 11);
  const double pi = std::acos(-1.0);
  for (int i = 0; i <= 180; ++i) {
    SineTable[i] = int8_t(std::lround(125.0 * std::sin(i * pi * 2.0 / 180.0)));
  }
  // Four entries lie at +-62.5 and are fixed.
  SineTable[15] = 62;
  SineTable[75] = 63;
  SineTable[105] = -63;
  SineTable[165] = -63;
}

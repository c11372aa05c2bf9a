// The game state shared by every subsystem: the board's layers, the entity table, the quest
// header, settings and counters, the loaded pictures and the geometry tables.
#pragma once

#include <cstdint>

#include "console/pstring.h"

constexpr int BoardColumns = 26;
constexpr int BoardRows = 19;
constexpr int DoorColumns = 27;
constexpr int DoorRows = 20;
constexpr int EntitySlots = 99;
constexpr int InvisibleBlock = 99;

// The QuestMap: the five layers of the board. A cell (x, y) is element CellIndex(x, y); the
// door layer holds cell edges, element DoorIndex(x, y): the low nibble is the west edge of the
// cell, the high nibble its north edge. The door layer has a column and a row more than the
// board, for the east edges of the last column and the south edges of the last row.
extern uint8_t FloorLayer[BoardRows * BoardColumns];
extern uint8_t DoorLayer[DoorRows * DoorColumns];
extern uint8_t SpecialLayer[BoardRows * BoardColumns];
extern uint8_t WorkLayer[BoardRows * BoardColumns];
extern uint8_t SeenLayer[BoardRows * BoardColumns];

constexpr int CellIndex(int x, int y) {
  return y * BoardColumns + x;
}
constexpr int DoorIndex(int x, int y) {
  return y * DoorColumns + x;
}
// The byte of cell (x, y) of a board layer; the caller keeps (x, y) on the board.
inline uint8_t& CellOf(uint8_t* layer, int x, int y) {
  return layer[CellIndex(x, y)];
}
// The door byte of cell (x, y): its west and north edges.
inline uint8_t& DoorOf(int x, int y) {
  return DoorLayer[DoorIndex(x, y)];
}

// Door bits of one nibble.
constexpr uint8_t DoorOpen = 1;
constexpr uint8_t DoorRed = 2;
constexpr uint8_t DoorBlue = 4;
constexpr uint8_t DoorSecret = 8;

// The kinds of entity: a hero, a monster, an object that can be used (also what a fallen
// figure leaves), and scenery, which is never a target (also a used-up object).
constexpr int8_t KindHero = 1;
constexpr int8_t KindMonster = 2;
constexpr int8_t KindObject = 3;
constexpr int8_t KindScenery = 4;

// Entity pictures are numbered 1 to HighestPicture; any other number shows none.
constexpr int HighestPicture = 42;
// Floors are numbered 1 to FloorKinds (a cell of floor 0 was never painted).
constexpr int FloorKinds = 24;

struct SpecialEntity {
  PString<13> Name;
  int8_t Picture = 0;
  int8_t Kind = 0;
  int8_t Walk = 0;
  int8_t Off = 0;
  int8_t Def = 0;
  int8_t Life = 0;
  int8_t Mind = 0;
  int16_t Gold = 0;
  int8_t RedKeys = 0;
  int8_t BlueKeys = 0;
  int16_t Effect[6] = {};  // 1 to 5 are used
  PString<80> Message1;
  PString<80> Message2;
  int8_t Orientation = 0;
  int8_t OffsetA = 0;
  int8_t OffsetB = 0;
  int8_t Shadow = 0;
  int8_t Brightness = 0;
};

// Entries 1 to 99; entry 0 is never used (0 is an empty cell).
extern SpecialEntity Entities[EntitySlots + 1];

// The kind of the entity standing in (x, y); 0 for an empty cell.
inline int8_t KindAt(int x, int y) {
  uint8_t e = CellOf(SpecialLayer, x, y);
  return e == 0 ? int8_t(0) : Entities[e].Kind;
}

// The quest header.
extern PString<40> QuestTitle;
extern PString<40> QuestAuthor;
extern int16_t QuestGoal;
extern PString<8> QuestTag;
extern uint8_t HeroInPlay[5];    // 1 to 4
extern PString<80> Briefing[5];  // 1 to 4
extern PString<8> QuestFileName;
extern uint8_t EntityCount;
extern bool QuestLoaded;
extern bool MapSectionSeen;
extern PString<12> QuestNames[100];  // 1 to 99

// Game state and settings.
extern uint8_t CurrentEntity;
// The heroes' talents, by the entity number of the hero who has them: the one who spots the
// trap mechanism on a target, and the one who notices the grooves of secret doors in walls.
constexpr uint8_t TrapSpotter = 2;
constexpr uint8_t GrooveSpotter = 3;
extern uint8_t QuestEndState;
// The values of QuestEndState: the quest goes on, was left from a menu (or the editor was
// left), was lost, was won.
constexpr uint8_t QuestRunning = 0;
constexpr uint8_t QuestLeft = 1;
constexpr uint8_t QuestLost = 2;
constexpr uint8_t QuestWon = 3;
extern uint8_t MonsterAiLevel;
extern uint8_t MenuSavesBackground;
extern bool RedrawTitle;
extern uint8_t DoorBits[9];  // 1 to 8
extern uint8_t DoorLowBitCount;
extern uint8_t DoorHighBitCount;
extern PString<15> MenuItems[8];  // 1 to 7

// A loaded picture.
struct PictureSlot {
  uint8_t* image = nullptr;    // 16-bit width - 1, 16-bit height - 1, then the indexes
  uint8_t* palette = nullptr;  // 768 bytes
  uint32_t Size = 0;           // width * height + 14
  uint32_t Width = 0;
  uint32_t Height = 0;
};
extern PictureSlot GuiPicture;
// Pictures 1 and 2 are the backgrounds, then come floor v in FloorPictureSlot + v and entity
// picture n in EntityPictureSlot + n.
constexpr int FloorPictureSlot = 2;
constexpr int EntityPictureSlot = FloorPictureSlot + FloorKinds;
constexpr int PictureSlots = EntityPictureSlot + HighestPicture;
extern PictureSlot Pictures[PictureSlots + 1];  // 1 to PictureSlots

// Geometry, built once at start-up.
extern int16_t ColumnX[27];
extern int16_t RowY[20];
extern int8_t SineTable[181];

bool OnBoard(int16_t x, int16_t y);
void DecodeDoorCell(uint8_t x, uint8_t y);

// Every table and setting above back to its value when the program starts: empty layers,
// entities, header and pictures, monster AI level 20.
void ResetBoardState();

// Start-up values of the entity table, the settings and the geometry tables.
void InitEntityDefaults();
void BuildGeometryTables();

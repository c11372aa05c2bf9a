#include "rules/doors.h"

#include "board/board.h"
#include "sound/effects.h"
#include "view/status.h"

bool PassDoorEdge(DoorSide side, int16_t fromX, int16_t fromY, int16_t act) {
  const SpecialEntity& mover = Entities[CellOf(SpecialLayer, fromX, fromY)];
  const bool hasRed = mover.RedKeys > 0;
  const bool hasBlue = mover.BlueKeys > 0;

  // West and east read the low nibble (bits 1 to 4), north and south the high one (5 to 8).
  const bool sideways = side == DoorSide::West || side == DoorSide::East;
  const int bit = sideways ? 1 : 5;
  bool result = DoorBits[bit] == 1 || DoorBits[bit + 3] == 1;
  if (act <= 0) return result;

  // The door byte of the decoded cell: the own cell, or the east or south neighbour.
  const int doorX = fromX + (side == DoorSide::East ? 1 : 0);
  const int doorY = fromY + (side == DoorSide::South ? 1 : 0);
  uint8_t& door = DoorOf(doorX, doorY);

  if (DoorBits[bit + 1] == 1) {
    if (hasRed) {
      result = true;
      ShowMessage("Red door unlocked", 16);
      SoundDoor();
      door = uint8_t(door - (sideways ? 1 : 16));
    } else {
      ShowMessage("The door is locked, you need the red key", 2);
      SoundFail();
    }
  }
  if (DoorBits[bit + 2] == 1) {
    if (hasBlue) {
      result = true;
      ShowMessage("Blue door unlocked", 16);
      SoundDoor();
      door = uint8_t(door - (sideways ? 3 : 48));
    } else {
      ShowMessage("The door is locked, you need the blue key", 2);
      SoundFail();
    }
  }
  return result;
}

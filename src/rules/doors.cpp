#include "rules/doors.h"

#include "board/board.h"
#include "sound/effects.h"
#include "view/status.h"

namespace {

bool Sideways(DoorSide side) {
  return side == DoorSide::West || side == DoorSide::East;
}

// West and east read the low nibble (bits 1 to 4: plain, red, blue, secret), north and south
// the high one (5 to 8).
int FirstBit(DoorSide side) {
  return Sideways(side) ? 1 : 5;
}

}  // namespace

bool DoorEdgeOpens(DoorSide side, DoorKeys keys) {
  const int bit = FirstBit(side);
  return DoorBits[bit] == 1 || DoorBits[bit + 3] == 1 || (keys.red && DoorBits[bit + 1] == 1) ||
         (keys.blue && DoorBits[bit + 2] == 1);
}

bool PassDoorEdge(DoorSide side, int16_t fromX, int16_t fromY, bool unlock) {
  if (!unlock) return DoorEdgeOpens(side, {});
  const SpecialEntity& mover = Entities[CellOf(SpecialLayer, fromX, fromY)];
  const bool hasRed = mover.RedKeys > 0;
  const bool hasBlue = mover.BlueKeys > 0;
  const bool result = DoorEdgeOpens(side, {hasRed, hasBlue});

  const bool sideways = Sideways(side);
  const int bit = FirstBit(side);

  // The door byte of the decoded cell: the own cell, or the east or south neighbour.
  const int doorX = fromX + (side == DoorSide::East ? 1 : 0);
  const int doorY = fromY + (side == DoorSide::South ? 1 : 0);
  uint8_t& door = DoorOf(doorX, doorY);

  if (DoorBits[bit + 1] == 1) {
    if (hasRed) {
      ShowMessage("Red door unlocked", MessageNews);
      SoundDoor();
      door = uint8_t(door - (sideways ? 1 : 16));
    } else {
      ShowMessage("The door is locked, you need the red key", MessagePlain);
      SoundFail();
    }
  }
  if (DoorBits[bit + 2] == 1) {
    if (hasBlue) {
      ShowMessage("Blue door unlocked", MessageNews);
      SoundDoor();
      door = uint8_t(door - (sideways ? 3 : 48));
    } else {
      ShowMessage("The door is locked, you need the blue key", MessagePlain);
      SoundFail();
    }
  }
  return result;
}

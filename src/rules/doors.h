// Crossing a door on the border between two floor areas: plain and secret doors are open,
// red and blue doors open for a hero who carries the matching key.
#pragma once

#include <cstdint>

enum class DoorSide : uint8_t { West, North, East, South };

// The keys a mover holds, as the doors ask about them.
struct DoorKeys {
  bool red = false;
  bool blue = false;
};

// Whether the edge of the cell just decoded (DecodeDoorCell) opens to a mover with these keys:
// a plain or a secret door to everybody, a red or a blue one to its key. Changes nothing.
bool DoorEdgeOpens(DoorSide side, DoorKeys keys);

// Called by CanStep right after it decoded the cell that owns the crossed edge (the mover's
// own cell for west and north, its east or south neighbour for east and south). The mover is
// the entity in (fromX, fromY). With unlock a locked door opens to the mover's key, for good
// (it becomes a plain door), and the door messages and sounds are given; without it a locked
// door is closed whatever keys the mover carries. True when the mover may cross.
bool PassDoorEdge(DoorSide side, int16_t fromX, int16_t fromY, bool unlock);

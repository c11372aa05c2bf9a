// Crossing a door on the border between two floor areas: plain and secret doors are open,
// red and blue doors open for a hero who carries the matching key.
#pragma once

#include <cstdint>

enum class DoorSide : uint8_t { West, North, East, South };

// Called by CanStep right after it decoded the cell that owns the crossed edge (the mover's
// own cell for west and north, its east or south neighbour for east and south). The mover is
// the entity in (fromX, fromY). With act > 0 a locked door is unlocked with the mover's key,
// for good, and the door messages and sounds are given; with act <= 0 a locked door is closed
// whatever keys the mover carries. True when the mover may cross.
bool PassDoorEdge(DoorSide side, int16_t fromX, int16_t fromY, int16_t act);

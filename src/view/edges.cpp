#include "view/edges.h"

#include "board/board.h"
#include "view/cells.h"
#include "view/status.h"

namespace {

constexpr uint8_t WallColour = 1;
// Mark colours of a nibble's bits: plain, red, blue, secret.
constexpr uint8_t MarkColours[4] = {41, 20, 36, 40};

uint8_t Floor(int x, int y) {
  return CellOf(FloorLayer, x, y);
}

}  // namespace

void DrawCellEdges(int16_t x, int16_t y, int16_t walls) {
  if (!OnBoard(x, y)) return;
  int count = 0;
  const bool searching = CurrentEntity == GrooveSpotter;

  if (walls >= 1) {
    const uint8_t v = Floor(x, y);
    if (x >= 1 && Floor(x - 1, y) != v) DrawLeftEdge(x, y, WallColour);
    if (y >= 1 && Floor(x, y - 1) != v) DrawTopEdge(x, y, WallColour);
    if (x < BoardColumns - 1 && Floor(x + 1, y) != v) DrawLeftEdge(int16_t(x + 1), y, WallColour);
    if (y < BoardRows - 1 && Floor(x, y + 1) != v) DrawTopEdge(x, int16_t(y + 1), WallColour);
  }

  // The cell's own west and north edges, colour by colour, west before north.
  DecodeDoorCell(uint8_t(x), uint8_t(y));
  for (int k = 0; k < 4; ++k) {
    if (DoorBits[1 + k]) DrawLeftDoorMark(x, y, MarkColours[k]);
    if (DoorBits[5 + k]) DrawTopDoorMark(x, y, MarkColours[k]);
  }
  if (searching) count += DoorBits[4] + DoorBits[8];

  // The east edge is the west edge of the next cell.
  DecodeDoorCell(uint8_t(x + 1), uint8_t(y));
  for (int k = 0; k < 4; ++k) {
    if (DoorBits[1 + k]) DrawLeftDoorMark(int16_t(x + 1), y, MarkColours[k]);
  }
  if (searching) count += DoorBits[4];

  // The south edge is the north edge of the cell below.
  DecodeDoorCell(uint8_t(x), uint8_t(y + 1));
  for (int k = 0; k < 4; ++k) {
    if (DoorBits[5 + k]) DrawTopDoorMark(x, int16_t(y + 1), MarkColours[k]);
  }
  if (searching) count += DoorBits[8];

  if (count > 0) ShowMessage("You notice suspicious grooves in a wall.", MessagePlain);
}

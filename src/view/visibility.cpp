// What the heroes see: straight rays from a hero's cell through its own area.
#include "view/visibility.h"

#include "board/board.h"
#include "view/cells.h"

namespace {

// Round(n / 125) to the nearest whole number; 125 is odd, so no halves occur.
int Round125(int n) {
  return n >= 0 ? (2 * n + 125) / 250 : -((-2 * n + 125) / 250);
}

constexpr uint8_t Unseen = 0;
constexpr uint8_t Seen = 1;
constexpr uint8_t NewlySeen = 2;

// Neighbours in the order the invisible blocks are looked for: west, south, east, north,
// south-west, south-east, north-west, north-east.
constexpr int Around[8][2] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};

}  // namespace

void RevealFrom(int16_t x, int16_t y) {
  if (!OnBoard(x, y)) return;
  CellOf(SeenLayer, x, y) = Seen;
  const uint8_t f = CellOf(FloorLayer, x, y);

  // Ray a runs at 2a degrees; b is the same direction turned back by 90 degrees, so the
  // sine at b is the cosine at a. Ray 0 runs west, 45 south, 90 east, 135 north.
  for (int a = 0; a <= 180; ++a) {
    int b = a - 45;
    if (b < 0) b += 180;
    for (int r = 1;; ++r) {
      const int ty = y + Round125(r * SineTable[a]);
      const int tx = x + Round125(r * SineTable[b]);
      if (!OnBoard(int16_t(tx), int16_t(ty)) || CellOf(FloorLayer, tx, ty) != f) break;
      if (CellOf(SeenLayer, tx, ty) == Unseen) CellOf(SeenLayer, tx, ty) = NewlySeen;
    }
  }

  // A newly seen figure shows the invisible blocks standing beside it in its own area.
  for (int cx = 0; cx < BoardColumns; ++cx) {
    for (int cy = 0; cy < BoardRows; ++cy) {
      const uint8_t e = CellOf(SpecialLayer, cx, cy);
      if (e < 1 || e > 98 || CellOf(SeenLayer, cx, cy) != NewlySeen) continue;
      const uint8_t g = CellOf(FloorLayer, cx, cy);
      for (const auto& d : Around) {
        const int nx = cx + d[0];
        const int ny = cy + d[1];
        if (!OnBoard(int16_t(nx), int16_t(ny))) continue;
        const int n = CellIndex(nx, ny);
        if (SpecialLayer[n] == InvisibleBlock && FloorLayer[n] == g && SeenLayer[n] == Unseen) {
          SeenLayer[n] = NewlySeen;
        }
      }
    }
  }

  // Every new floor first, then the figures on them.
  for (int cx = 0; cx < BoardColumns; ++cx) {
    for (int cy = 0; cy < BoardRows; ++cy) {
      if (CellOf(SeenLayer, cx, cy) == NewlySeen) DrawFloorCell(int16_t(cx), int16_t(cy), 1);
    }
  }
  for (int cx = 0; cx < BoardColumns; ++cx) {
    for (int cy = 0; cy < BoardRows; ++cy) {
      if (CellOf(SeenLayer, cx, cy) != NewlySeen) continue;
      CellOf(SeenLayer, cx, cy) = Seen;
      if (CellOf(SpecialLayer, cx, cy) != 0) DrawCell(int16_t(cx), int16_t(cy), 1);
    }
  }
}

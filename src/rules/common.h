// Small helpers the rules share: cell access on the board layers and the interface palette.
#pragma once

#include <cstdint>
#include <cstring>

#include "board/board.h"
#include "gfx/video.h"

// The byte of cell (x, y) of a board layer; the caller keeps (x, y) on the board.
inline uint8_t& CellOf(uint8_t* layer, int x, int y) {
  return layer[y * BoardColumns + x];
}

// The kind of the entity standing in (x, y); 0 for an empty cell.
inline int8_t KindAt(int x, int y) {
  uint8_t e = CellOf(SpecialLayer, x, y);
  return e == 0 ? int8_t(0) : Entities[e].Kind;
}

// Copies the palette of the skin picture into the drawing palette, as every drawing of lines,
// frames and texts starts.
inline void UseInterfacePalette() {
  if (GuiPicture.palette) std::memcpy(DrawingPalette, GuiPicture.palette, PaletteBytes);
}

// A small helper the rules share: the interface palette.
#pragma once

#include <cstdint>
#include <cstring>

#include "board/board.h"
#include "gfx/video.h"

// Copies the palette of the skin picture into the drawing palette, as every drawing of lines,
// frames and texts starts.
inline void UseInterfacePalette() {
  if (GuiPicture.palette) std::memcpy(DrawingPalette, GuiPicture.palette, PaletteBytes);
}

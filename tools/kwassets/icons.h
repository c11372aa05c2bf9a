// The program's icon for the desktop, made from the game's own pictures: a hero on a floor
// tile in a dark frame, at the sizes desktops ask for, as PNG files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "picture/png.h"
#include "sheet.h"

namespace kwassets {

using picture::Rgba;

// The icon at size x size pixels: 16, 32, 48, 64, 128 or 256.
Rgba MakeIcon(const GameData& d, int size);

}  // namespace kwassets

// The program's icon for the desktop, made from the game's own pictures: a hero on a floor
// tile in a dark frame, at the sizes desktops ask for, as PNG files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "sheet.h"

namespace kwassets {

// 8-bit red, green, blue and alpha, rows top-down.
struct Rgba {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // 4 bytes a pixel
};

// The icon at size x size pixels: 16, 32, 48, 64, 128 or 256.
Rgba MakeIcon(const GameData& d, int size);
// An uncompressed PNG file (stored deflate blocks): every viewer reads it, and the same
// picture always gives the same bytes.
std::vector<uint8_t> PngFile(const Rgba& picture);

}  // namespace kwassets

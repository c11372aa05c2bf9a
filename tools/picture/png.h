// Pictures the tools write for people to look at: PNG files (the desktop's icons, the quest
// maps of the guide) and 24-bit BMP files, from plain pixel rows.
#pragma once

#include <cstdint>
#include <vector>

namespace picture {

// 8-bit red, green, blue and alpha, rows top-down.
struct Rgba {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // 4 bytes a pixel
};

// A PNG file: with a palette when the picture has at most 256 colours and no transparency,
// otherwise red, green and blue, with alpha where any pixel is not opaque; compressed with deflate.
// Every viewer reads it, and the same picture always gives the same bytes.
std::vector<uint8_t> PngFile(const Rgba& picture);

// A 24-bit bottom-up BMP file of the picture (alpha left out).
std::vector<uint8_t> BmpFile(const Rgba& picture);

// The zlib stream of the data: deflate with fixed codes after a search for repeats.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data);

}  // namespace picture

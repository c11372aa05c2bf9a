// The game folder's files read straight from their formats, with small readers of their own
// (not the game's loaders): the pictures as 8-bit BMP files with their palettes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace game_files {

inline const std::filesystem::path kGame = KW_GAME_DIR;

inline std::vector<uint8_t> Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}
inline uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return uint16_t(b[at] | b[at + 1] << 8);
}

// A colour on the palette's 6-bit scale.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// An 8-bit BMP as the game reads it: palette at 54 (6-bit components), rows top-down.
struct Bitmap {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::array<Rgb, 256> palette{};
  uint8_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
  Rgb colour(int x, int y) const { return palette[at(x, y)]; }
};

// Checks the header fields the loader does not examine but assumes, then decodes.
inline ::testing::AssertionResult ReadBitmap(const std::filesystem::path& path, Bitmap& out) {
  std::vector<uint8_t> b = Slurp(path);
  if (b.size() < 54 + 1024) return ::testing::AssertionFailure() << path << " is too short";
  if (b[0] != 'B' || b[1] != 'M') return ::testing::AssertionFailure() << path << ": no BM";
  if (U32(b, 14) != 40) return ::testing::AssertionFailure() << path << ": header size";
  if (U16(b, 26) != 1 || U16(b, 28) != 8)
    return ::testing::AssertionFailure() << path << ": not 8-bit";
  if (U32(b, 30) != 0) return ::testing::AssertionFailure() << path << ": compressed";
  const int32_t w = int32_t(U32(b, 18)), h = int32_t(U32(b, 22));
  if (w <= 0 || h <= 0) return ::testing::AssertionFailure() << path << ": not bottom-up";
  const uint32_t used = U32(b, 46), offset = U32(b, 10);
  const uint32_t entries = (used < 10 || used > 255) ? 255 : used;
  if (offset < 54 + 4 * entries)
    return ::testing::AssertionFailure() << path << ": data in palette";
  const uint32_t row = (uint32_t(w) + 3) & ~3u;
  if (b.size() < offset + row * uint32_t(h))
    return ::testing::AssertionFailure() << path << ": shorter than its rows";
  if (U32(b, 2) != b.size()) return ::testing::AssertionFailure() << path << ": file size field";
  out.width = w;
  out.height = h;
  out.pixels.assign(size_t(w) * size_t(h), 0);
  for (int r = 0; r < h; ++r)
    std::copy_n(b.begin() + offset + r * row, w, out.pixels.begin() + size_t(h - 1 - r) * w);
  for (int i = 0; i < 256; ++i)
    out.palette[size_t(i)] = {b[56 + 4 * i] >> 2, b[55 + 4 * i] >> 2, b[54 + 4 * i] >> 2};
  return ::testing::AssertionSuccess();
}

inline std::string Two(int n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

// The skin layout: headers of width and height in binary, key pixel (0, 0) = 0 bit.
struct SkinElement {
  int width = 0, height = 0, top = 0;  // top: picture row of the element's row 0
};

inline std::vector<SkinElement> Elements(const Bitmap& skin) {
  std::vector<SkinElement> list;
  const uint8_t key = skin.at(0, 0);
  int y = 1;
  while (y < skin.height) {
    int w = 0, h = 0;
    for (int b = 0; b < 8; ++b) {
      w = w * 2 + (skin.at(b, y) != key);
      h = h * 2 + (skin.at(8 + b, y) != key);
    }
    if (w == 0) break;
    list.push_back({w, h, y + 1});
    y += 1 + h;
  }
  return list;
}

inline Bitmap Load(const std::string& name) {
  Bitmap bmp;
  EXPECT_TRUE(ReadBitmap(kGame / "GRAPHICS" / name, bmp));
  return bmp;
}

}  // namespace game_files

/*
 * Turns a text description of a character set into a flat bitmap font, one byte per pixel row with
 * the leftmost pixel in the top bit. Each directive builds a glyph or an accent and stores it
 * under its code or name, so a later line for the same key replaces the earlier one. Composing
 * reads what has been stored so far, so base glyphs and accents must come before the lines that
 * combine them. Codes that no line defines stay blank.
 */
#include "font.h"

#include <array>
#include <map>
#include <string>

#include "common.h"

namespace kwassets {
namespace {

constexpr int kRows = 16;
using Glyph = std::array<uint8_t, kRows>;

// Column c sets bit 0x80 >> c, so "..##...." gives 0x20 | 0x10 = 0x30.
uint8_t RowBits(const Source& src, const Line& line) {
  if (line.raw.size() != 8) src.Error(line, "a glyph row has 8 characters");
  uint8_t bits = 0;
  for (int c = 0; c < 8; ++c) {
    char ch = line.raw[size_t(c)];
    if (ch == '#')
      bits |= uint8_t(0x80 >> c);
    else if (ch != '.')
      src.Error(line, "glyph rows hold only '#' and '.'");
  }
  return bits;
}

// A one-character word is its own code, so "7" gives 55 and only longer words are parsed as
// numbers. The unsigned cast keeps bytes above 127 from turning into negative indexes.
int CodeOf(const Source& src, const Line& line, const std::string& word) {
  if (word.size() == 1) return static_cast<unsigned char>(word[0]);
  int code = ToInt(src, line, word);
  if (code < 0 || code > 255) src.Error(line, "character codes run from 0 to 255");
  return code;
}

// Both ends are inclusive, and pixels are ORed in so that crossing lines join.
void HLine(Glyph& g, int y, int x0, int x1) {
  for (int x = x0; x <= x1; ++x) g[size_t(y)] |= uint8_t(0x80 >> x);
}
void VLine(Glyph& g, int x, int y0, int y1) {
  for (int y = y0; y <= y1; ++y) g[size_t(y)] |= uint8_t(0x80 >> x);
}

// Box drawing: single lines on column 3 and row 7, double lines on columns 2 and 5 and rows
// 6 and 9; each arm runs from the cell's edge to the middle.
Glyph Box(int up, int down, int left, int right) {
  Glyph g{};
  const int cx = 3, cy = 7;
  auto vert = [&](int kind, int y0, int y1) {
    if (kind == 1) VLine(g, cx, y0, y1);
    if (kind == 2) {
      VLine(g, 2, y0, y1);
      VLine(g, 5, y0, y1);
    }
  };
  auto horiz = [&](int kind, int x0, int x1) {
    if (kind == 1) HLine(g, cy, x0, x1);
    if (kind == 2) {
      HLine(g, 6, x0, x1);
      HLine(g, 9, x0, x1);
    }
  };
  // Arms run across the full width of the lines they meet, so no gap is left at the junction. With
  // down = 1 and right = 2, hy0 is 6 and the stem on column 3 starts at the upper of the two
  // horizontal lines.
  const int hy1 = (left == 2 || right == 2) ? 9 : cy, hy0 = (left == 2 || right == 2) ? 6 : cy;
  const int vx1 = (up == 2 || down == 2) ? 5 : cx, vx0 = (up == 2 || down == 2) ? 2 : cx;
  vert(up, 0, hy1);
  vert(down, hy0, kRows - 1);
  horiz(left, 0, vx1);
  horiz(right, vx0, 7);
  return g;
}

}  // namespace

std::vector<uint8_t> MakeFont(const std::filesystem::path& path) {
  Source src(path);
  std::array<Glyph, 256> glyphs{};
  std::map<std::string, std::array<uint8_t, 2>> accents;
  while (const Line* line = src.NextWords()) {
    const auto& w = line->words;
    if (w[0] == "glyph" && w.size() == 2) {
      Glyph g{};
      for (int r = 1; r <= 13; ++r) {
        // Raw reading is needed because '#' is a pixel here, not a comment.
        const Line* row = src.NextRaw();
        if (!row) src.Error(*line, "a glyph has 13 rows");
        g[size_t(r)] = RowBits(src, *row);
      }
      glyphs[size_t(CodeOf(src, *line, w[1]))] = g;
    } else if (w[0] == "accent" && w.size() == 2) {
      std::array<uint8_t, 2> a{};
      for (int r = 0; r < 2; ++r) {
        const Line* row = src.NextRaw();
        if (!row) src.Error(*line, "an accent has 2 rows");
        a[size_t(r)] = RowBits(src, *row);
      }
      accents[w[1]] = a;
    } else if (w[0] == "compose" && w.size() == 4) {
      // Works on a copy, so the base glyph keeps its own shape.
      Glyph g = glyphs[size_t(CodeOf(src, *line, w[2]))];
      if (w[3] == "cedilla") {
        // The cedilla is ORed in below the letter, while other accents overwrite rows 1 and 2.
        g[11] |= 0x10;
        g[12] |= 0x30;
      } else {
        auto a = accents.find(w[3]);
        if (a == accents.end()) src.Error(*line, "no accent named " + w[3]);
        g[1] = a->second[0];  // replaces the dot of i and j
        g[2] = a->second[1];
      }
      glyphs[size_t(CodeOf(src, *line, w[1]))] = g;
    } else if (w[0] == "box" && w.size() == 6) {
      glyphs[size_t(CodeOf(src, *line, w[1]))] =
          Box(ToInt(src, *line, w[2]), ToInt(src, *line, w[3]), ToInt(src, *line, w[4]),
              ToInt(src, *line, w[5]));
    } else if (w[0] == "shade" && w.size() == 3) {
      int n = ToInt(src, *line, w[2]);
      Glyph g{};
      for (int r = 0; r < kRows; ++r) {
        static const uint8_t light[2] = {0x88, 0x22}, medium[2] = {0xAA, 0x55},
                             dark[2] = {0x77, 0xDD};
        const uint8_t* p = n == 1 ? light : n == 2 ? medium : dark;
        // The row count is even, so the two-row pattern continues unbroken between stacked cells.
        g[size_t(r)] = p[r % 2];
      }
      glyphs[size_t(CodeOf(src, *line, w[1]))] = g;
    } else if (w[0] == "block" && w.size() == 3) {
      Glyph g{};
      for (int r = 0; r < kRows; ++r) {
        const std::string& k = w[2];
        g[size_t(r)] = k == "full"    ? 0xFF
                       : k == "lower" ? (r >= 8 ? 0xFF : 0)
                       : k == "upper" ? (r < 8 ? 0xFF : 0)
                       : k == "left"  ? 0xF0
                                      : 0x0F;
      }
      glyphs[size_t(CodeOf(src, *line, w[1]))] = g;
    } else {
      src.Error(*line, "expected glyph, accent, compose, box, shade or block");
    }
  }
  // Code c starts at byte c * 16, so 'A' (65) starts at 1040.
  std::vector<uint8_t> bytes;
  for (const auto& g : glyphs) bytes.insert(bytes.end(), g.begin(), g.end());
  return bytes;
}

}  // namespace kwassets

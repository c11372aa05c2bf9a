#include "sheet.h"

#include <algorithm>
#include <cmath>

namespace kwassets {
namespace {

const Rgb kGrid = {11, 11, 7};  // the dark of unseen cells, which shows between tiles
const Rgb8 kPaper = {40, 36, 32};

}  // namespace

// The text drawing's per-character advance adjustment.
int AdvanceAdjust(uint8_t c) {
  switch (c) {
    case 'i': case 'l': case 'I': case '(': case ')': return -3;
    case '.': case '\'': case ',': case ':': case ';': case 179: return -4;
    case 's': case '-': case '*': return -2;
    case 'e': case 'o': case 'r': case 'a': case 't': case 'c': case 'f': case 'j':
    case '/': case '\\': case ' ': return -1;
    case 'H': case 'm': return 1;
    default: return 0;
  }
}

// Draws text the way the game does: glyph top at y - 3, advance 8 plus the adjustment.
int OutText(Screen& s, const std::vector<uint8_t>& font, int x, int y, const std::string& text,
            Rgb colour) {
  if (font.size() != 4096) return x;
  uint16_t p = Pixel565(colour);
  for (unsigned char c : text) {
    for (int r = 0; r < 16; ++r) {
      uint8_t bits = font[size_t(c) * 16 + size_t(r)];
      for (int b = 7; b >= 0; --b)
        if (bits & (1 << b)) s.Put(x + 7 - b, y - 3 + r, p);
    }
    x += 8 + AdvanceAdjust(c);
  }
  return x;
}

namespace {

void Label(Canvas& c, const GameData& d, int x, int y, const std::string& text, int scale = 1) {
  Screen s(int(text.size()) * 9 + 2, 14, Pixel565({10, 9, 8}));
  for (auto& p : s.pixels) p = 0xFFFF;  // marks background
  OutText(s, d.font, 1, 3, text, {6, 5, 4});
  for (int j = 0; j < s.height * scale; ++j)
    for (int i = 0; i < s.width * scale; ++i) {
      uint16_t p = s.Get(i / scale, j / scale);
      if (p != 0xFFFF) c.Put(x + i, y + j, Show565(p));
    }
}

// A block of cols x rows cells of one floor as the board draws it: grid lines between the
// cells, every other cell transposed (but never floors 3 and 4).
Screen FloorBlock(const GameData& d, int floor, int cols, int rows) {
  Screen s(cols * 25 + 1, rows * 25 + 1, Pixel565(kGrid));
  const Picture& f = d.floors.at(floor);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      int o = (floor == 3 || floor == 4 || (x + y) % 2 == 0) ? 0 : 2;
      DrawTile(s, x * 25 + 1, y * 25 + 1, f, f.palette, 256, 0, o);
    }
  return s;
}

}  // namespace

Canvas FloorSheet(const GameData& d) {
  const int scale = 2, block = (4 * 25 + 1) * scale, gap = 24;
  Canvas c(6 * (block + gap) + gap, 4 * (block + gap + 14) + gap, kPaper);
  for (int n = 1; n <= 24; ++n) {
    int col = (n - 1) % 6, row = (n - 1) / 6;
    int x = gap + col * (block + gap), y = gap + row * (block + gap + 14);
    Label(c, d, x, y - 16, "FLR" + std::string(n < 10 ? "0" : "") + std::to_string(n));
    Blit(c, x, y, FloorBlock(d, n, 4, 4), scale);
  }
  return c;
}

Canvas EntitySheet(const GameData& d) {
  // each picture in its cells on floor 2, drawn with the catalogue's placement, 4x
  const int scale = 4, gap = 16;
  int x = gap, y = gap + 16, rowHeight = 0;
  const int width = 8 * (25 * scale + gap) + gap;
  std::vector<std::tuple<int, int, int>> places;  // picture, x, y
  for (auto& [n, pic] : d.entities) {
    int cells = (pic.width + 4) / 25 + 1;
    int cellsDown = (pic.height + 4) / 25 + 1;
    int w = (cells * 25 + 1) * scale;
    if (x + w > width) {
      x = gap;
      y += rowHeight + gap + 16;
      rowHeight = 0;
    }
    places.emplace_back(n, x, y);
    x += w + gap;
    rowHeight = std::max(rowHeight, (cellsDown * 25 + 1) * scale);
  }
  Canvas c(width, y + rowHeight + gap, kPaper);
  for (auto& [n, px, py] : places) {
    const Picture& pic = d.entities.at(n);
    int cells = (pic.width + 4) / 25 + 1, cellsDown = (pic.height + 4) / 25 + 1;
    Screen s = FloorBlock(d, 2, cells, cellsDown);
    bool flat = pic.width <= 20 && (n == 20 || n == 21 || n == 22 || n == 24 || n == 29 ||
                                    n == 30 || n == 31 || n == 32);
    int ox = pic.width > 20 ? 1 : (flat ? 2 : 1), oy = pic.width > 20 && pic.height <= 20 ? 2 : ox;
    int shadow = (n >= 29 && n <= 32) ? 0 : (flat ? 1 : 2);
    DrawTile(s, 1 + ox, 1 + oy, pic, pic.palette, 255, shadow, 0);
    Label(c, d, px, py - 16, "SPC" + std::string(n < 10 ? "0" : "") + std::to_string(n));
    Blit(c, px, py, s, scale);
  }
  return c;
}

Canvas FontSheet(const GameData& d) {
  // the 256 glyphs in a 16 x 16 grid, 3x, then text as the game sets it, at 1x and 2x
  const int scale = 3, cw = 8 * scale + 6, ch = 16 * scale + 6;
  Canvas c(16 * cw + 40, 16 * ch + 40 + 260, kPaper);
  for (int code = 0; code < 256; ++code) {
    int gx = 20 + (code % 16) * cw, gy = 20 + (code / 16) * ch;
    for (int y = 0; y < 16 * scale; ++y)
      for (int x = 0; x < 8 * scale; ++x) {
        bool row = (y / scale) == 0 || (y / scale) >= 14;  // rows the text never uses
        c.Put(gx + x, gy + y, row ? Rgb8{70, 60, 50} : Rgb8{200, 184, 150});
      }
    if (d.font.size() != 4096) continue;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x)
        if (d.font[size_t(code) * 16 + size_t(y)] & (0x80 >> x))
          for (int j = 0; j < scale; ++j)
            for (int i = 0; i < scale; ++i) c.Put(gx + x * scale + i, gy + y * scale + j, {20, 14, 8});
  }
  Screen s(660, 124, Pixel565({48, 44, 34}));
  const std::string lines[] = {
      "Welcome to kryptwalk V1.11.   Red door unlocked",
      "The door is locked, you need the blue key",
      "You notice suspicious grooves in a wall.",
      "Physical attack  | off | def | life   Hagen gained 100 gold.",
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 !?.,:;'\"()-+*/",
      "abcdefghijklmnopqrstuvwxyz  illicit mimimum Hamm",
      "Walk \xB3\xB3\xB3\xB3\xB3  Keys \xA8 \xA8   Life \xB3\xB3\xB3\xB3\xB3\xB3\xB3\xB3\xB3\xB3\xB3\xB3",
      "\x82t\x82 gar\x87on na\xA8ve \x84\x94\x81 \x8E\x99\x9A \xA4 \x86 \x90 caf\x82",
  };
  const Rgb colours[] = {{10, 7, 4}, {20, 12, 6}, {38, 8, 6}, {10, 7, 4}, {10, 7, 4}, {10, 7, 4}, {20, 12, 6}, {10, 7, 4}};
  for (int i = 0; i < 8; ++i) OutText(s, d.font, 6, 6 + 14 * i, lines[i], colours[i]);
  Blit(c, 20, 16 * ch + 30, s, 1);
  Screen big(330, 62, Pixel565({48, 44, 34}));
  for (int y = 0; y < big.height; ++y)
    for (int x = 0; x < big.width; ++x) big.Put(x, y, s.Get(x, y));
  Blit(c, 700, 16 * ch + 30, big, 2);
  return c;
}

Canvas Stack(const std::vector<Canvas>& parts) {
  int w = 0, h = 0;
  for (const auto& p : parts) {
    w = std::max(w, p.width);
    h += p.height;
  }
  Canvas c(w, h, kPaper);
  int y = 0;
  for (const auto& p : parts) {
    for (int j = 0; j < p.height; ++j)
      for (int i = 0; i < p.width; ++i) c.Put(i, y + j, p.Get(i, j));
    y += p.height;
  }
  return c;
}

}  // namespace kwassets

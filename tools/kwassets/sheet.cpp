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
    case 'i':
    case 'l':
    case 'I':
    case '(':
    case ')':
      return -3;
    case '.':
    case '\'':
    case ',':
    case ':':
    case ';':
    case 179:
      return -4;
    case 's':
    case '-':
    case '*':
      return -2;
    case 'e':
    case 'o':
    case 'r':
    case 'a':
    case 't':
    case 'c':
    case 'f':
    case 'j':
    case '/':
    case '\\':
    case ' ':
      return -1;
    case 'H':
    case 'm':
      return 1;
    default:
      return 0;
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
  OutText(s, d.font, 1, 3, text, {58, 54, 46});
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
    int cells = (pic.width + 27) / 25;
    int cellsDown = (pic.height + 27) / 25;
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
    int cells = (pic.width + 27) / 25, cellsDown = (pic.height + 27) / 25;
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
  Canvas c(700, 16 * ch + 40 + 280, kPaper);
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
            for (int i = 0; i < scale; ++i)
              c.Put(gx + x * scale + i, gy + y * scale + j, {20, 14, 8});
  }
  Screen s(660, 124, Pixel565({48, 44, 34}));
  const std::string lines[] = {
      "Welcome to kryptwalk V1.11.   Red door unlocked",
      "The door is locked, you need the blue key",
      "You notice suspicious grooves in a wall.",
      "Physical attack  | off | def | life   Hagen gained 100 gold.",
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 !?.,:;'\"()-+*/",
      "abcdefghijklmnopqrstuvwxyz  illicit mimimum Hamm",
      "Walk \xB3\xB3\xB3\xB3\xB3  Keys \xA8 \xA8   Life "
      "\xB3\xB3\xB3\xB3\xB3\xB3\xB3\xB3\xB3\xB3\xB3\xB3",
      "\x82t\x82 gar\x87on na\x8Bve \x84\x94\x81 \x8E\x99\x9A \xA4 \x86 \x90 caf\x82",
  };
  const Rgb colours[] = {{10, 7, 4}, {20, 12, 6}, {38, 8, 6},  {10, 7, 4},
                         {10, 7, 4}, {10, 7, 4},  {20, 12, 6}, {10, 7, 4}};
  for (int i = 0; i < 8; ++i) OutText(s, d.font, 6, 6 + 14 * i, lines[i], colours[i]);
  Blit(c, 20, 16 * ch + 30, s, 1);
  Screen big(330, 62, Pixel565({48, 44, 34}));
  for (int y = 0; y < big.height; ++y)
    for (int x = 0; x < big.width; ++x) big.Put(x, y, s.Get(x, y));
  Blit(c, 20, 16 * ch + 160, big, 2);
  return c;
}

Canvas SoundSheet(const GameData& d) {
  // one strip per sample: its waveform (min and max per column) squeezed into 1000 columns,
  // with a tick every 0.05 s; the label gives the length
  const int strip = 110;
  Canvas c(1140, int(d.sounds.size()) * strip + 20, {24, 22, 20});
  int row = 0;
  for (auto& [name, s] : d.sounds) {
    const int spp = std::max(1, int((s.size() + 999) / 1000));
    int top = 10 + row * strip, mid = top + 50;
    Label(c, d, 10, mid - 20, name);
    Label(c, d, 10, mid + 2, std::to_string(s.size() * 1000 / 11025) + " ms");
    for (int x = 0; x * spp < int(s.size()); ++x) {
      if ((x * spp) / 551 != ((x + 1) * spp) / 551)
        for (int y = top; y < top + 100; ++y) c.Put(120 + x, y, {60, 56, 50});
      c.Put(120 + x, mid, {80, 76, 70});
      int lo = 255, hi = 0;
      for (int k = 0; k < spp && size_t(x * spp + k) < s.size(); ++k) {
        lo = std::min(lo, int(s[size_t(x * spp + k)]));
        hi = std::max(hi, int(s[size_t(x * spp + k)]));
      }
      for (int v = lo; v <= hi; ++v) c.Put(120 + x, mid - (v - 128) * 48 / 128, {220, 200, 120});
    }
    ++row;
  }
  return c;
}

namespace {

// A few areas of cells drawn as the board draws them: floor tiles transposed on alternate
// cells (never floors 3 and 4), a cell beside another floor a shade darker, wall lines between
// floors, door marks inset on the cell edges, figures with their placement and shadow. The
// area's own border and its dark cells count as the inside of a room; without walls, cells of
// different floors meet as if they were one room.
struct Area {
  int cols = 0, rows = 0;
  bool walls = true;
  std::vector<int> floors;  // row by row; 0 leaves the cell dark
  struct Door {
    int x, y;
    bool west;  // on the cell's west edge, else its north edge
    int colour;
  };
  std::vector<Door> doors;
  struct Figure {
    int x, y, picture;
  };
  std::vector<Figure> figures;
  int floor(int x, int y) const {
    if (x < 0 || y < 0 || x >= cols || y >= rows) return -1;
    return floors[size_t(y * cols + x)];
  }
};

Screen DrawArea(const GameData& d, const Area& a, int top) {
  Screen s(a.cols * 25 + 1, top + a.rows * 25 + 1, Pixel565(kGrid));
  auto shadeAt = [&](int x, int y) {
    const int v = a.floor(x, y);
    auto other = [&](int nx, int ny) {
      return a.walls && a.floor(nx, ny) > 0 && a.floor(nx, ny) != v;
    };
    int shade = 0;
    if (other(x - 1, y)) shade -= 8;
    if (other(x, y - 1)) shade -= 8;
    if (shade == 0 && other(x - 1, y - 1)) shade -= 8;
    return std::max(shade, -12);
  };
  for (int y = 0; y < a.rows; ++y)
    for (int x = 0; x < a.cols; ++x) {
      const int v = a.floor(x, y);
      if (v <= 0) continue;
      const int o = (v == 3 || v == 4 || (x + y) % 2 == 0) ? 0 : 2;
      const Picture& f = d.floors.at(v);
      DrawTile(s, 25 * x + 1, top + 25 * y + 1, f,
               Shaded(f.palette, shadeAt(x, y) + (x * 7 + y * 3) % 4), 256, 0, o);
    }
  const Rgb wall = d.gui.palette[1];
  for (int y = 0; y < a.rows; ++y)
    for (int x = 0; x < a.cols; ++x) {
      const int v = a.floor(x, y), X = 25 * x, Y = top + 25 * y;
      if (!a.walls || v <= 0) continue;
      if (a.floor(x - 1, y) > 0 && a.floor(x - 1, y) != v) FillRect(s, X, Y, X, Y + 25, wall);
      if (a.floor(x, y - 1) > 0 && a.floor(x, y - 1) != v) FillRect(s, X, Y, X + 25, Y, wall);
    }
  for (const auto& door : a.doors) {
    const int X = 25 * door.x, Y = top + 25 * door.y;
    if (door.west) {
      FillRect(s, X, Y + 1, X, Y + 24, d.gui.palette[size_t(door.colour)]);
    } else {
      FillRect(s, X + 1, Y, X + 24, Y, d.gui.palette[size_t(door.colour)]);
    }
  }
  for (const auto& f : a.figures) {
    auto it = d.entities.find(f.picture);
    if (it == d.entities.end()) continue;
    DrawTile(s, 25 * f.x + 2, top + 25 * f.y + 2, it->second,
             Shaded(it->second.palette, shadeAt(f.x, f.y)), 255, 2, 0);
  }
  return s;
}

// A caption in the interface's light text colour, drawn into the screen itself so that it
// is enlarged with it.
void Caption(Screen& s, const GameData& d, int x, int y, const std::string& text) {
  OutText(s, d.font, x, y + 3, text, {58, 54, 46});
}

Canvas Framed(const Screen& s, int scale) {
  const int gap = 8 * scale;
  Canvas c(s.width * scale + 2 * gap, s.height * scale + 2 * gap, kPaper);
  Blit(c, gap, gap, s, scale);
  return c;
}

}  // namespace

Canvas HeroesOnFloorsSheet(const GameData& d, int scale) {
  // 24 columns, one floor each, and a row per hero
  // every column is its own floor: the sheet shows rooms' insides, not their walls
  Area a;
  a.cols = 24;
  a.rows = 4;
  a.walls = false;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 24; ++x) {
      a.floors.push_back(x + 1);
      a.figures.push_back({x, y, y + 1});
    }
  Screen s = DrawArea(d, a, 16);
  for (int x = 0; x < 24; ++x) {
    const int n = x + 1;
    Caption(s, d, 25 * x + 5, 0, std::string(n < 10 ? "0" : "") + std::to_string(n));
  }
  return Framed(s, scale);
}

Canvas MonstersByHeroesSheet(const GameData& d, int scale) {
  // every monster, then the four heroes beside it, on the cave rock and on the flagstones
  const int floors[2] = {20, 2};
  Area a;
  a.cols = 11;
  a.rows = 13;
  a.floors.assign(size_t(a.cols * a.rows), 0);
  for (int y = 0; y < 13; ++y)
    for (int b = 0; b < 2; ++b)
      for (int k = 0; k < 5; ++k) {
        const int x = b * 6 + k;
        a.floors[size_t(y * a.cols + x)] = floors[b];
        a.figures.push_back({x, y, k == 0 ? 5 + y : k});
      }
  Screen s = DrawArea(d, a, 16);
  Caption(s, d, 5, 0, "on FLR20");
  Caption(s, d, 6 * 25 + 5, 0, "on FLR02");
  return Framed(s, scale);
}

Canvas MonsterLadderSheet(const GameData& d, int scale) {
  // the thirteen monsters from the weakest to the strongest, left to right, on a light floor
  // (the gravel) above a dark one (the slate): lighter and smaller on the left, darker and
  // larger on the right
  const int floors[2] = {13, 24};
  Area a;
  a.cols = 13;
  a.rows = 2;
  a.walls = false;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 13; ++x) {
      a.floors.push_back(floors[y]);
      a.figures.push_back({x, y, 5 + x});
    }
  Screen s = DrawArea(d, a, 16);
  Caption(s, d, 5, 0, "weakest to strongest, on FLR13 and FLR24");
  return Framed(s, scale);
}

Canvas DoorsSheet(const GameData& d, int scale) {
  // Pairs of floors, light and dark, each a block of two rooms side by side above a third:
  // the wall between the two rooms holds a plain, a red, a blue and a secret door from the
  // top down and a bare stretch of wall, the wall above the third room the same from left to
  // right. A hero stands by the doors, a monster beyond them.
  const int pairs[4][2] = {{9, 11}, {19, 13}, {20, 22}, {18, 14}};
  const int marks[4] = {41, 20, 36, 40};
  Area a;
  a.cols = 2 * 11 - 1;
  a.rows = 2 * 7 - 1;
  a.floors.assign(size_t(a.cols * a.rows), 0);
  for (int p = 0; p < 4; ++p) {
    const int x0 = (p % 2) * 11, y0 = (p / 2) * 7;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 10; ++x)
        a.floors[size_t((y0 + y) * a.cols + x0 + x)] = (y < 5 && x < 5) ? pairs[p][0] : pairs[p][1];
    for (int k = 0; k < 4; ++k) {
      a.doors.push_back({x0 + 5, y0 + k, true, marks[k]});
      a.doors.push_back({x0 + k, y0 + 5, false, marks[k]});
    }
    a.figures.push_back({x0 + 4, y0 + 1, 1});
    a.figures.push_back({x0 + 6, y0 + 2, 11});
  }
  Screen s = DrawArea(d, a, 0);
  return Framed(s, scale);
}

Canvas PortraitSheet(const GameData& d) {
  // every entity picture as the status panel shows it: sepia, four times enlarged when it is
  // narrower than 21 pixels, else at its own size
  const int cell = 96, gap = 12, perRow = 9;
  const int rows = (int(d.entities.size()) + perRow - 1) / perRow;
  Canvas c(perRow * (cell + gap) + gap, rows * (cell + gap + 16) + gap, kPaper);
  int i = 0;
  for (auto& [n, pic] : d.entities) {
    int x = gap + (i % perRow) * (cell + gap), y = gap + 16 + (i / perRow) * (cell + gap + 16);
    Screen s(cell, cell, Pixel565(d.gui.palette[3]));
    if (pic.width < 21) {
      DrawScaled(s, 8, 8, pic, Sepia(pic.palette), 4);
    } else {
      DrawTile(s, 2, 2, pic, Sepia(pic.palette), 255, 0, 0);
    }
    Label(c, d, x, y - 16, "SPC" + std::string(n < 10 ? "0" : "") + std::to_string(n));
    Blit(c, x, y, s, 1);
    ++i;
  }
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

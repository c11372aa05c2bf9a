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

namespace kwassets {
namespace {

// The window toolkit's panel drawing, for the mock screens.
struct Elem {
  int w = 0, h = 0, top = 0;  // top: the picture row of the element's first row
};

bool FindElement(const Picture& skin, int k, Elem& e) {
  const int key = skin.at(0, 0);
  int y = 1;
  for (int n = 1; n <= k; ++n) {
    if (y >= skin.height) return false;
    int w = 0, h = 0;
    for (int b = 0; b < 8; ++b) {
      w = w * 2 + (skin.at(b, y) != key);
      h = h * 2 + (skin.at(8 + b, y) != key);
    }
    if (w == 0) return false;
    if (n == k) {
      e = {w, h, y + 1};
      return true;
    }
    y += 1 + h;
  }
  return false;
}

int Round(double v) {
  return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

void DrawPanel(Screen& s, int x1, int y1, int x2, int y2, const Picture& skin, const Palette& pal,
               int k, int style) {
  Elem e;
  if (!FindElement(skin, k, e)) return;
  auto px = [&](int c, int r) {
    return pal[skin.at(std::min(c, e.w - 1), e.top + std::min(r, e.h - 1))];
  };
  if (style == 3) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        s.Put(x1 + c, y1 + r, Pixel565(px(c, r)));
        s.Put(x2 - 3 + c, y1 + r, Pixel565(px(8 + c, r)));
        s.Put(x1 + c, y2 - 3 + r, Pixel565(px(16 + c, r)));
        s.Put(x2 - 3 + c, y2 - 3 + r, Pixel565(px(24 + c, r)));
      }
    for (int i = 0; i < 4; ++i) {
      FillRect(s, x1 + i, y1 + 4, x1 + i, y2 - 4, px(i, 4));
      FillRect(s, x2 - 3 + i, y1 + 4, x2 - 3 + i, y2 - 4, px(8 + i, 4));
      FillRect(s, x1 + 4, y1 + i, x2 - 4, y1 + i, px(16 + i, 4));
      FillRect(s, x1 + 4, y2 - 3 + i, x2 - 4, y2 - 3 + i, px(24 + i, 4));
    }
    return;
  }
  double sx, sy;
  int inset, nEnd, mEnd;
  if (style == 4) {
    sx = 792.0 / e.w;
    sy = 592.0 / e.h;
    inset = 4;
    nEnd = x2 - x1 - 4;
    mEnd = y2 - y1 - 4;
  } else {
    sx = double(x2 - x1 + 1) / e.w;
    sy = double(y2 - y1 + 1) / e.h;
    inset = 0;
    nEnd = x2 - x1;
    mEnd = y2 - y1;
  }
  int n = int((x2 - x1 - 2 * inset) / sx), m = int((y2 - y1 - 2 * inset) / sy);
  std::vector<int> X(size_t(n + 2)), Y(size_t(m + 2));
  for (int i = 0; i <= n; ++i) X[size_t(i)] = i == 0 ? inset : Round(i * sx) + inset;
  for (int j = 0; j <= m; ++j) Y[size_t(j)] = j == 0 ? inset : Round(j * sy) + inset;
  X[size_t(n + 1)] = nEnd;
  Y[size_t(m + 1)] = mEnd;
  for (int j = 0; j <= m; ++j)
    for (int i = 0; i <= n; ++i)
      FillRect(s, x1 + X[size_t(i)], y1 + Y[size_t(j)], x1 + X[size_t(i + 1)],
               y1 + Y[size_t(j + 1)], px(i, j));
}

// The interface palette after the game's start-up (colours 6 to 15 are in the file already).
const Palette& Gui(const GameData& d) {
  return d.gui.palette;
}

void Text(Screen& s, const GameData& d, int x, int y, const std::string& t, int colour) {
  OutText(s, d.font, x, y, t, Gui(d)[size_t(colour)]);
}

std::string Tally(int n) {
  if (n == 0) return "-";
  return std::string(size_t(std::min(std::abs(n), 17)), char(179));
}

// A small quest board for the mock screen: rooms of several floors, doors, figures.
struct Placed {
  int x, y, picture, a, b, orientation, shadow;
};

void DrawBoard(Screen& s, const GameData& d) {
  static const char* rows[19] = {
      "22222222333333335555555555", "22222222333333335555555555", "22222222333333335555555555",
      "22222222333333335555555555", "22222222333333335555555555", "44444444444444444444444444",
      "77777766666666669999999999", "77777766666666669999999999", "77777766666666669999999999",
      "77777766666666669999999999", "77777766666666669999999999", "44444444444444444444444444",
      "11111111222222222111111111", "11111111222222222111111111", "10101010222222222111111111",
      "10101010222222222111111111", "12121212222222222111111111", "13131313222222222111111111",
      "11111111222222222111111111"};
  auto floorAt = [&](int x, int y) {
    char c = rows[y][x];
    int v = c - '0';
    if (y >= 12 && x < 8 && c == '0') return 22;
    if (y >= 12 && x < 8 && c == '2') return 13;
    if (y >= 12 && x < 8 && c == '3') return 17;
    if (y >= 12 && x >= 17) return 24;
    if (y >= 12) return 20;
    if (c == '1') return 12;
    return v;
  };
  const Rgb wall = Gui(d)[1];
  for (int y = 0; y < 19; ++y)
    for (int x = 0; x < 26; ++x) {
      int v = floorAt(x, y);
      int shade = 0;
      if ((x >= 1 && floorAt(x - 1, y) != v) || (x == 0 && v >= 2)) shade -= 8;
      if ((y >= 1 && floorAt(x, y - 1) != v) || (y == 0 && v >= 2)) shade -= 8;
      if (shade == 0 && x >= 1 && y >= 1 && floorAt(x - 1, y - 1) != v) shade -= 8;
      shade = std::max(shade, -12) + (x * 7 + y * 3) % 4;
      int o = (v == 3 || v == 4 || (x + y) % 2 == 0) ? 0 : 2;
      const Picture& f = d.floors.at(v);
      DrawTile(s, 11 + 25 * x + 1, 11 + 25 * y + 1, f, Shaded(f.palette, shade), 256, 0, o);
    }
  for (int y = 0; y < 19; ++y)
    for (int x = 0; x < 26; ++x) {
      int v = floorAt(x, y), X = 11 + 25 * x, Y = 11 + 25 * y;
      if (x >= 1 && floorAt(x - 1, y) != v) FillRect(s, X, Y, X, Y + 25, wall);
      if (y >= 1 && floorAt(x, y - 1) != v) FillRect(s, X, Y, X + 25, Y, wall);
    }
  // doors: plain, red, blue, secret
  auto doorTop = [&](int x, int y, int c) {
    FillRect(s, 11 + 25 * x + 1, 11 + 25 * y, 11 + 25 * x + 24, 11 + 25 * y, Gui(d)[size_t(c)]);
  };
  auto doorLeft = [&](int x, int y, int c) {
    FillRect(s, 11 + 25 * x, 11 + 25 * y + 1, 11 + 25 * x, 11 + 25 * y + 24, Gui(d)[size_t(c)]);
  };
  doorLeft(8, 2, 41);
  doorLeft(16, 3, 20);
  doorTop(4, 5, 41);
  doorTop(4, 6, 41);
  doorTop(12, 11, 36);
  doorTop(12, 12, 41);
  doorLeft(6, 8, 40);
  doorLeft(16, 8, 41);
  doorTop(20, 11, 41);
  doorTop(20, 12, 41);
  doorLeft(8, 15, 41);
  doorLeft(17, 15, 20);
  std::vector<Placed> figures = {
      {2, 2, 1, 1, 1, 0, 2},    {3, 3, 2, 1, 1, 0, 2},    {4, 2, 3, 1, 1, 0, 2},
      {3, 1, 4, 1, 1, 0, 2},    {6, 1, 18, 1, 1, 0, 2},   {0, 4, 34, 1, 1, 0, 2},
      {1, 4, 35, 1, 1, 0, 2},   {10, 1, 39, 1, 2, 0, 2},  {12, 3, 5, 1, 1, 0, 2},
      {14, 2, 6, 1, 1, 0, 2},   {19, 1, 9, 1, 1, 0, 2},   {22, 3, 11, 1, 1, 0, 2},
      {24, 0, 25, 1, 1, 0, 2},  {20, 4, 20, 2, 2, 0, 1},  {1, 7, 27, 1, 1, 0, 2},
      {3, 8, 42, 1, 1, 0, 2},   {9, 7, 8, 1, 1, 0, 2},    {12, 9, 10, 1, 1, 0, 2},
      {8, 9, 7, 1, 1, 0, 2},    {14, 7, 41, 1, 2, 2, 2},  {18, 7, 36, 1, 1, 0, 2},
      {21, 8, 28, 1, 1, 0, 2},  {24, 9, 33, 1, 1, 0, 2},  {18, 10, 37, 1, 1, 0, 2},
      {24, 7, 37, 1, 1, 0, 2},  {1, 13, 40, 1, 2, 0, 2},  {5, 17, 31, 2, 2, 0, 0},
      {2, 16, 12, 1, 1, 0, 2},  {10, 13, 13, 1, 1, 0, 2}, {13, 15, 15, 1, 1, 0, 2},
      {11, 17, 38, 1, 1, 0, 2}, {14, 13, 29, 2, 2, 0, 0}, {19, 13, 14, 1, 1, 0, 2},
      {22, 15, 16, 1, 1, 0, 2}, {24, 17, 17, 1, 1, 0, 2}, {20, 17, 30, 2, 2, 0, 0},
      {23, 13, 21, 2, 2, 0, 1}, {19, 16, 22, 2, 2, 0, 1}, {15, 17, 23, 1, 1, 0, 2},
      {6, 13, 24, 2, 2, 0, 1},  {7, 18, 19, 1, 1, 0, 2},  {3, 18, 26, 1, 1, 0, 2},
      {6, 15, 32, 2, 2, 0, 0}};
  for (const auto& f : figures) {
    auto it = d.entities.find(f.picture);
    if (it == d.entities.end()) continue;
    int v = floorAt(f.x, f.y), shade = 0;
    if (f.x == 0 || floorAt(f.x - 1, f.y) != v) shade -= 8;
    if (f.y == 0 || floorAt(f.x, f.y - 1) != v) shade -= 8;
    if (shade == 0 && f.x >= 1 && f.y >= 1 && floorAt(f.x - 1, f.y - 1) != v) shade -= 8;
    shade = std::max(shade, -12);
    int X = 11 + 25 * f.x + 1, Y = 11 + 25 * f.y + 1;
    int px = f.orientation < 2 ? X + f.a : X + f.b, py = f.orientation < 2 ? Y + f.b : Y + f.a;
    DrawTile(s, px, py, it->second, Shaded(it->second.palette, shade), 255, f.shadow,
             f.orientation);
  }
}

}  // namespace

Canvas ScreenSheet(const GameData& d, int title) {
  Screen s(800, 600);
  const Picture& skin = d.gui;
  DrawPanel(s, 0, 0, 799, 599, skin, Gui(d), 6, 5);
  DrawPanel(s, 8, 8, 664, 489, skin, Gui(d), 2, 3);
  DrawPanel(s, 8, 499, 664, 591, skin, Gui(d), 2, 3);
  DrawPanel(s, 8, 499, 664, 591, skin, Gui(d), 7, 4);
  DrawPanel(s, 674, 8, 791, 53, skin, Gui(d), 1, 3);
  DrawPanel(s, 674, 60, 791, 282, skin, Gui(d), 2, 3);
  const std::string name = "   KRYPTWALK   ", by = " Ours, 2024";
  Text(s, d, 670, 16, name, 11);
  Text(s, d, 672, 18, name, 8);
  Text(s, d, 671, 17, name, 0);
  Text(s, d, 670, 35, by, 11);
  Text(s, d, 672, 37, by, 8);
  Text(s, d, 671, 36, by, 0);

  if (title) {
    const Picture& bkg = d.backgrounds[size_t(title)];
    DrawPanel(s, 12, 12, 660, 485, bkg, Sepia(bkg.palette), 1, 5);
  } else {
    FillRect(s, 12, 12, 660, 485, Gui(d)[15]);
    DrawBoard(s, d);
  }
  // messages
  const std::pair<std::string, int> lines[6] = {
      {"Welcome to kryptwalk V1.11.", 2},          {"Physical attack  | off | def | life ", 16},
      {"         Power***|  3  |  2  |  4", 2},    {"The goblin attacks Hagen.", 5},
      {"Magical attack  | off | def | mind ", 32}, {"You notice suspicious grooves in a wall.", 2}};
  for (int k = 1; k <= 6; ++k) {
    FillRect(s, 14, 504 + 14 * (k - 1), 654, 516 + 14 * (k - 1), Gui(d)[3]);
    Text(s, d, 14, 506 + 14 * (k - 1), lines[k - 1].first, lines[k - 1].second);
  }
  // status panel of the warrior
  DrawPanel(s, 674, 60, 791, 282, skin, Gui(d), 7, 4);
  const int px = 682, py = 68, vx = px + 36;
  Text(s, d, px, py, "Hagen", 32);
  FillRect(s, px, py + 14, px + 101, py + 14, Gui(d)[5]);
  FillRect(s, px, py + 106, px + 101, py + 106, Gui(d)[5]);
  Text(s, d, vx, py + 156, Tally(8), 16);
  Text(s, d, vx, py + 142, Tally(3), 16);
  Text(s, d, vx, py + 128, Tally(4), 16);
  Text(s, d, vx, py + 170, Tally(2), 32);
  Text(s, d, px, py + 114, "Walk", 2);
  Text(s, d, vx, py + 114, Tally(6), 2);
  Text(s, d, px, py + 128, "Off", 2);
  Text(s, d, px, py + 142, "Def", 2);
  Text(s, d, px, py + 156, "Life", 2);
  Text(s, d, px, py + 170, "Mind", 2);
  Text(s, d, px, py + 184, "Gold", 2);
  Text(s, d, vx, py + 184, "120", 2);
  Text(s, d, px, py + 198, "Keys", 2);
  Text(s, d, px + 36, py + 198, std::string(1, char(168)), 16);
  Text(s, d, px + 46, py + 198, std::string(1, char(168)), 4);
  if (d.entities.count(1)) {
    const Picture& hero = d.entities.at(1);
    DrawScaled(s, px + 10, py + 20, hero, Sepia(hero.palette), 4);
  }
  // a menu with a plain, a highlighted and a pressed item
  const int mx = 18, my = 290, mx2 = 183, lh = 9;
  const std::string items[] = {"NEW QUEST   ", "EDIT QUEST  ", "OPTIONS     ",
                               "KEYS        ", "INFO        ", "EXIT        "};
  const int my2 = my + 9 + 6 * (lh + 17) + 16 + 2;
  DrawPanel(s, mx, my, mx2, my2, skin, Gui(d), 1, 3);
  DrawPanel(s, mx, my, mx2, my2, skin, Gui(d), 6, 4);
  Text(s, d, mx + 17, my + 7, "- MAINMENU -", 11);
  Text(s, d, mx + 16, my + 7, "- MAINMENU -", 0);
  for (int i = 1; i <= 6; ++i) {
    int yi = my + 9 + (i - 1) * (lh + 17) + 16;
    int frame = i == 2 ? 4 : i == 4 ? 5 : 3;
    DrawPanel(s, mx + 10, yi, mx2 - 10, yi + lh + 12, skin, Gui(d), frame, 3);
    DrawPanel(s, mx + 10, yi, mx2 - 10, yi + lh + 12, skin, Gui(d), 6, 4);
    Text(s, d, mx + 19, yi + 7, items[i - 1], 10);
    Text(s, d, mx + 18, yi + 7, items[i - 1], 0);
  }
  // a list window with a highlighted row, to the right of the menu
  const int lx = 200, ly = 340, lx2 = 420, ly2 = 440;
  DrawPanel(s, lx, ly, lx2, ly2, skin, Gui(d), 1, 3);
  DrawPanel(s, lx, ly, lx2, ly2, skin, Gui(d), 6, 4);
  Text(s, d, lx + 17, ly + 7, "QUEST LIBRARY:", 11);
  Text(s, d, lx + 16, ly + 7, "QUEST LIBRARY:", 0);
  DrawPanel(s, lx + 10, ly + 24, lx2 - 10, ly2 - 10, skin, Gui(d), 2, 3);
  DrawPanel(s, lx + 10, ly + 24, lx2 - 10, ly2 - 10, skin, Gui(d), 7, 4);
  const char* names[] = {"CRYPT", "TOWER", "SEWERS", "KEEP", "ISLAND"};
  for (int i = 0; i < 5; ++i) {
    int y = ly + 31 + i * 13;
    if (i == 1) FillRect(s, lx + 15, y - 1, lx2 - 15, y + 10, Gui(d)[0]);
    Text(s, d, lx + 18, y, names[i], i == 1 ? 3 : (i == 4 ? 4 : 0));
  }
  Canvas c(800, 600, kPaper);
  Blit(c, 0, 0, s, 1);
  return c;
}

}  // namespace kwassets

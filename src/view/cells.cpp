// Cells of the board drawn one by one, straight onto the screen through the drawing palette.
#include "view/cells.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "board/board.h"
#include "console/console.h"
#include "gfx/video.h"
#include "view/edges.h"

namespace {

constexpr int FloorPictures = 24;

uint8_t Floor(int x, int y) {
  return CellOf(FloorLayer, x, y);
}

// Screen x of the left edge of column i and y of the top edge of row j; the outer edge lines
// may ask one past the tables.
int Left(int i) {
  return i >= 0 && i <= BoardColumns ? ColumnX[i] : 25 * i + 11;
}
int Top(int j) {
  return j >= 0 && j <= BoardRows ? RowY[j] : 25 * j + 11;
}

bool OnScreen(int x, int y) {
  return x >= 0 && y >= 0 && x <= MaxX && y <= MaxY;
}

// Fill colour and interface palette for the edge lines, marks and fills.
void UseInterfaceColour(uint8_t colour) {
  UseInterfacePalette();
  SetFillColour(colour);
}

int Word(const uint8_t* p) {
  return p[0] | p[1] << 8;
}

// A loaded picture of that slot whose image lies inside the block reserved for it, or null.
const PictureSlot* Loaded(int slot) {
  const PictureSlot& p = Pictures[slot];
  if (!p.image || !p.palette || p.Size < 4) return nullptr;
  const uint64_t bytes = uint64_t(Word(p.image) + 1) * uint64_t(Word(p.image + 2) + 1) + 4;
  return bytes <= p.Size ? &p : nullptr;
}
const PictureSlot* FloorPicture(int v) {
  return v >= 1 && v <= FloorPictures ? Loaded(v + 2) : nullptr;
}
const PictureSlot* EntityPicture(int n) {
  return n >= 1 && n <= HighestPicture ? Loaded(n + 26) : nullptr;
}

// The darkening of a cell next to another area; at the board's top and left border a floor
// darkens only from number 2 on, an entity always.
int EdgeShade(int x, int y, int16_t shaded, bool entity) {
  if (shaded < 1) return 0;
  const uint8_t v = Floor(x, y);
  int s = 0;
  if (x >= 1 ? Floor(x - 1, y) != v : entity || v >= 2) s -= 8;
  if (y >= 1 ? Floor(x, y - 1) != v : entity || v >= 2) s -= 8;
  if (x >= 1 && y >= 1 && s == 0 && Floor(x - 1, y - 1) != v) s -= 8;
  return s < -12 ? -12 : s;
}

void Shade(const PictureSlot& picture, int s) {
  if (picture.palette) UsePalette(picture.palette);
  BrightenPalette(DrawingPalette, int16_t(s));
}

// Pictures drawn before, as the screen got them: the image's pixels through its palette
// brightened by `shade`, in the drawn orientation, with the opaque pixels of each drawn row. A
// tile is found again by its image, palette, shade, orientation and transparent key, and the
// image's and the palette's bytes are compared each time, so a picture that changed is
// converted anew. Only the 16-bit mode, and tiles of up to 64 by 64 pixels, are kept.
struct ConvertedTile {
  const uint8_t* image = nullptr;
  const uint8_t* palette = nullptr;
  int shade = 0;
  int orientation = 0;
  int key = -1;
  int shadow = 0;
  int maxColour = -1;
  std::vector<uint8_t> imageBytes;
  uint8_t paletteBytes[PaletteBytes];
  uint8_t shaded[PaletteBytes];
  int width = 0, height = 0;
  std::vector<uint16_t> pixels;  // width x height, row by row
  std::vector<uint16_t> masks;   // the same: all ones where the pixel is drawn, else 0
  std::vector<uint16_t> casts;   // the same: all ones where the pixel casts its shadow
};
constexpr size_t ConvertedTileSlots = 1024;
ConvertedTile g_tiles[ConvertedTileSlots];

size_t TileSlot(const uint8_t* image, const uint8_t* palette, int shade, int orientation, int key,
                int shadow) {
  uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(image)) * 0x9E3779B97F4A7C15ull;
  h ^= uint64_t(reinterpret_cast<uintptr_t>(palette)) * 0xC2B2AE3D27D4EB4Full;
  h ^= uint64_t(uint32_t(shade) * 131u + uint32_t(orientation) * 7u + uint32_t(key) +
                uint32_t(shadow) * 1031u);
  h *= 0x9E3779B97F4A7C15ull;
  return size_t(h >> 52) % ConvertedTileSlots;
}

// Copies n bytes, 16 at a time where it can: the rows and palettes copied here are short, where
// a call of memcpy costs more than the copy.
// The blocks are loaded and stored through memcpy of 16 bytes, which compilers make one
// unaligned move: rows and palettes lie anywhere.
using Bytes16 = uint8_t __attribute__((vector_size(16)));
inline Bytes16 Load16(const void* from) {
  Bytes16 v;
  std::memcpy(&v, from, sizeof v);
  return v;
}
inline void Store16(void* to, Bytes16 v) {
  std::memcpy(to, &v, sizeof v);
}
inline void CopyShort(void* to, const void* from, size_t n) {
  auto* d = static_cast<uint8_t*>(to);
  const auto* s = static_cast<const uint8_t*>(from);
  for (; n >= 16; n -= 16, d += 16, s += 16) Store16(d, Load16(s));
  for (; n > 0; --n) *d++ = *s++;
}

bool SameTile(const ConvertedTile& t, const PictureSlot& picture, size_t imageSize, int shade,
              int orientation, int key, int shadow) {
  return t.image == picture.image && t.palette == picture.palette && t.shade == shade &&
         t.orientation == orientation && t.key == key && t.shadow == shadow &&
         t.maxColour == MaxColour && t.imageBytes.size() == imageSize &&
         std::memcmp(t.imageBytes.data(), picture.image, imageSize) == 0;
}

// Whether the picture's palette is still the one the tile was converted from; meanwhile the
// drawing palette becomes the tile's, in one pass over the three. Left half-written when it
// is not: the caller then sets it anew.
bool UseTilePalette(const ConvertedTile& t, const uint8_t* palette) {
  static_assert(PaletteBytes % 64 == 0);
  Bytes16 differs[4] = {};
  for (size_t k = 0; k < PaletteBytes; k += 64) {
    // Four blocks at a time, each into a difference of its own.
    for (size_t b = 0; b < 4; ++b) {
      const size_t at = k + 16 * b;
      differs[b] |= Load16(palette + at) ^ Load16(t.paletteBytes + at);
      Store16(DrawingPalette + at, Load16(t.shaded + at));
    }
  }
  const Bytes16 all = differs[0] | differs[1] | differs[2] | differs[3];
  uint64_t words[2];
  std::memcpy(words, &all, sizeof words);
  return (words[0] | words[1]) == 0;
}

// Converts the picture through the drawing palette as it stands (the picture's own,
// brightened) into the slot.
void ConvertTile(ConvertedTile& t, const PictureSlot& picture, size_t imageSize, int shade,
                 int orientation, int key, int shadow, int w, int h) {
  const bool transposed = orientation != 0 && orientation != 1;
  t.image = picture.image;
  t.palette = picture.palette;
  t.shade = shade;
  t.orientation = orientation;
  t.key = key;
  t.shadow = shadow;
  t.maxColour = MaxColour;
  t.imageBytes.assign(picture.image, picture.image + imageSize);
  std::memcpy(t.paletteBytes, picture.palette, PaletteBytes);
  std::memcpy(t.shaded, DrawingPalette, PaletteBytes);
  t.width = transposed ? h + 1 : w + 1;
  t.height = transposed ? w + 1 : h + 1;
  t.pixels.resize(size_t(t.width) * size_t(t.height));
  // Tiles without a key need no masks, those without a shadow no casts: the fewer bytes the
  // tiles take, the more of them stay in the cache beside the frame.
  t.masks.assign(key > 255 ? 0 : t.pixels.size(), 0);
  t.casts.assign(shadow == 0 ? 0 : t.pixels.size(), 0);
  uint64_t opaque[64];
  const uint16_t* colours = PalettePixels16();
  const uint8_t* pixels = picture.image + 4;
  const int stride = w + 1;
  for (int v = 0; v < t.height; ++v) {
    uint64_t bits = 0;
    for (int u = 0; u < t.width; ++u) {
      const int at = transposed ? v + u * stride : v * stride + (orientation == 1 ? w - u : u);
      const uint8_t index = pixels[at];
      const bool drawn = key > 255 || index != key;
      t.pixels[size_t(v) * size_t(t.width) + size_t(u)] = drawn ? colours[index] : 0;
      if (key <= 255) t.masks[size_t(v) * size_t(t.width) + size_t(u)] = drawn ? 0xFFFF : 0;
      bits |= uint64_t(drawn) << u;
    }
    opaque[v] = bits;
  }
  // Each opaque pixel darkens the point shadow pixels down and right of it, unless the image
  // covers that point itself.
  if (shadow == 0) return;
  for (int v = 0; v < t.height; ++v) {
    const int sv = v + shadow;
    uint64_t covered = 0;
    if (sv >= 0 && sv < t.height && shadow > -64 && shadow < 64) {
      covered = shadow > 0 ? opaque[sv] >> shadow : opaque[sv] << -shadow;
    }
    const uint64_t cast = opaque[v] & ~covered;
    for (int u = 0; u < t.width; ++u) {
      t.casts[size_t(v) * size_t(t.width) + size_t(u)] = (cast >> u) & 1 ? 0xFFFF : 0;
    }
  }
}

// A screen pixel darkened as ShadePixel darkens it in the 16-bit mode: each field less a
// little, then halved into the 5-6-5 pixel. In 16-bit arithmetic, so that rows of them run
// many at once.
inline uint16_t Darkened(uint16_t p) {
  uint16_t r = uint16_t(p >> 11);
  uint16_t g = uint16_t((p >> 5) & 63);
  uint16_t b = uint16_t(p & 31);
  r = r > 2 ? uint16_t(r - 3) : uint16_t(0);
  g = g > 5 ? uint16_t(g - 6) : uint16_t(0);
  b = b > 2 ? uint16_t(b - 3) : uint16_t(0);
  return uint16_t((r >> 1) << 11 | (g >> 1) << 5 | (b >> 1));
}

// The converted tile drawn as DrawTileRows draws the picture; false when it does not lie on
// the screen with its shadow.
bool DrawConvertedTile(const ConvertedTile& t, int px, int py, int shadow) {
  const int left = px + (shadow < 0 ? shadow : 0);
  const int top = py + (shadow < 0 ? shadow : 0);
  const int right = px + t.width - 1 + (shadow > 0 ? shadow : 0);
  const int bottom = py + t.height - 1 + (shadow > 0 ? shadow : 0);
  if (!OnScreen(left, top) || !OnScreen(right, bottom)) return false;
  size_t pitch = 0;
  ScreenPixel* screen =
      ScreenRect16(uint16_t(left), uint16_t(top), uint16_t(right), uint16_t(bottom), pitch);
  if (screen == nullptr) return false;
  ScreenPixel* origin = screen + size_t(py - top) * pitch + size_t(px - left);
  const uint16_t* in = t.pixels.data();
  const int width = t.width, height = t.height;
  if (t.key > 255 && width == 24) {
    // A floor's rows: three copies of 16 bytes each.
    for (int v = 0; v < height; ++v, in += width) {
      auto* to = reinterpret_cast<uint8_t*>(origin + size_t(v) * pitch);
      const auto* from = reinterpret_cast<const uint8_t*>(in);
      Store16(to, Load16(from));
      Store16(to + 16, Load16(from + 16));
      Store16(to + 32, Load16(from + 32));
    }
  } else if (t.key > 255) {
    for (int v = 0; v < height; ++v, in += width) {
      CopyShort(origin + size_t(v) * pitch, in, 2 * size_t(width));
    }
  } else {
    // A skipped pixel keeps what the screen holds there.
    const uint16_t* mask = t.masks.data();
    for (int v = 0; v < height; ++v, in += width, mask += width) {
      uint16_t* __restrict row = origin + size_t(v) * pitch;
      for (int u = 0; u < width; ++u) row[u] = uint16_t(in[u] | (row[u] & ~mask[u]));
    }
  }
  if (shadow == 0) return true;
  // The shadow falls on what the screen holds (never on the image itself): each point once.
  const uint16_t* cast = t.casts.data();
  for (int v = 0; v < height; ++v, cast += width) {
    uint16_t* __restrict row = origin + ptrdiff_t(v + shadow) * ptrdiff_t(pitch) + shadow;
    for (int u = 0; u < width; ++u) {
      const uint16_t p = row[u];
      row[u] = uint16_t((Darkened(p) & cast[u]) | (p & ~cast[u]));
    }
  }
  return true;
}

// Shade(picture, shade), the transparent key set, then DrawTile: the same palette, key and
// screen, from the converted tile when this picture was drawn so before.
void DrawShadedPicture(const PictureSlot& picture, int shade, uint16_t key, int px, int py,
                       int8_t shadow, int8_t orientation) {
  const int w = Word(picture.image);
  const int h = Word(picture.image + 2);
  const size_t imageSize = size_t(w + 1) * size_t(h + 1) + 4;
  const int drawnKey = key <= 255 ? key : 256;
  const bool keep = BitsPerPixel == 16 && w < 64 && h < 64;
  if (keep) {
    ConvertedTile& t =
        g_tiles[TileSlot(picture.image, picture.palette, shade, orientation, drawnKey, shadow)];
    if (!SameTile(t, picture, imageSize, shade, orientation, drawnKey, shadow) ||
        !UseTilePalette(t, picture.palette)) {
      Shade(picture, shade);
      ConvertTile(t, picture, imageSize, shade, orientation, drawnKey, shadow, w, h);
    }
    SetTransparentKey(key);
    if (DrawConvertedTile(t, px, py, shadow)) return;
  } else {
    Shade(picture, shade);
    SetTransparentKey(key);
  }
  DrawTile(int16_t(px), int16_t(py), picture.image, int8_t(shadow), int8_t(orientation));
}

}  // namespace

void UseInterfacePalette() {
  if (GuiPicture.palette) UsePalette(GuiPicture.palette);
}

void DrawFloorCell(int16_t x, int16_t y, int16_t shaded) {
  if (!OnBoard(x, y)) return;
  const uint8_t v = Floor(x, y);
  DrawCellEdges(x, y, shaded);
  const int s = EdgeShade(x, y, shaded, false) + Random(3);
  const PictureSlot* picture = FloorPicture(v);
  if (!picture) return;
  // Every other cell transposed breaks the repetition of the pattern.
  const int8_t orientation = (v == 3 || v == 4 || (x + y) % 2 == 0) ? 0 : 2;
  DrawShadedPicture(*picture, s, 256, ColumnX[x] + 1, RowY[y] + 1, 0, orientation);
  SetTransparentKey(255);
}

void DrawCell(int16_t x, int16_t y, int16_t shaded) {
  if (!OnBoard(x, y)) return;
  const int e = CellOf(SpecialLayer, x, y);
  if (e == 0 || e > EntitySlots) return;
  const SpecialEntity& entity = Entities[e];
  if (entity.Picture <= 0) return;
  DrawFloorCell(x, y, shaded);
  const PictureSlot* picture = EntityPicture(entity.Picture);
  if (!picture) return;
  const int shade = EdgeShade(x, y, shaded, true) + entity.Brightness;
  const int px = ColumnX[x] + 1;
  const int py = RowY[y] + 1;
  if (entity.Orientation < 2) {
    DrawShadedPicture(*picture, shade, 255, int16_t(px + entity.OffsetA),
                      int16_t(py + entity.OffsetB), entity.Shadow, entity.Orientation);
  } else {
    DrawShadedPicture(*picture, shade, 255, int16_t(px + entity.OffsetB),
                      int16_t(py + entity.OffsetA), entity.Shadow, entity.Orientation);
  }
}

namespace {

// DrawTile in the 16-bit mode when the drawn image and its shadow lie on the screen: each drawn
// row at once through the palette converted once, then the shadow. No pixel is drawn twice and
// no shadow falls on the image, so the screen ends as pixel by pixel. False when it cannot.
bool DrawTileRows(int px, int py, const uint8_t* pixels, int w, int h, int key, int shadow,
                  int orientation) {
  if (BitsPerPixel != 16) return false;
  const bool transposed = orientation != 0 && orientation != 1;
  const int drawnWidth = transposed ? h + 1 : w + 1;
  const int drawnHeight = transposed ? w + 1 : h + 1;
  // The rectangle of the image and of its shadow together.
  const int left = px + (shadow < 0 ? shadow : 0);
  const int top = py + (shadow < 0 ? shadow : 0);
  const int right = px + drawnWidth - 1 + (shadow > 0 ? shadow : 0);
  const int bottom = py + drawnHeight - 1 + (shadow > 0 ? shadow : 0);
  if (!OnScreen(left, top) || !OnScreen(right, bottom)) return false;
  size_t pitch = 0;
  ScreenPixel* screen =
      ScreenRect16(uint16_t(left), uint16_t(top), uint16_t(right), uint16_t(bottom), pitch);
  if (screen == nullptr) return false;
  ScreenPixel* origin = screen + size_t(py - top) * pitch + size_t(px - left);

  const uint16_t* colours = PalettePixels16();
  // Drawn row v is read from its first source pixel on in steps of `step`.
  const ptrdiff_t stride = ptrdiff_t(w) + 1;
  const ptrdiff_t step = transposed ? stride : orientation == 1 ? -1 : 1;
  auto source = [&](int v) {
    if (transposed) return pixels + v;
    return pixels + v * stride + (orientation == 1 ? w : 0);
  };
  // Which pixels of each drawn row are opaque, bit u for column u: kept for tiles of up to 64
  // by 64 pixels, whose shadow then needs no second look at the image.
  const bool masked = drawnWidth <= 64 && drawnHeight <= 64;
  uint64_t opaque[64];
  for (int v = 0; v < drawnHeight; ++v) {
    ScreenPixel* row = origin + size_t(v) * pitch;
    const uint8_t* in = source(v);
    if (key > 255) {
      // Four pixels to a store.
      int u = 0;
      for (; u + 4 <= drawnWidth; u += 4, in += 4 * step) {
        const uint64_t four = uint64_t(colours[in[0]]) | uint64_t(colours[in[step]]) << 16 |
                              uint64_t(colours[in[2 * step]]) << 32 |
                              uint64_t(colours[in[3 * step]]) << 48;
        std::memcpy(row + u, &four, sizeof four);
      }
      for (; u < drawnWidth; ++u, in += step) row[u] = colours[*in];
      if (masked) opaque[v] = drawnWidth == 64 ? ~uint64_t(0) : (uint64_t(1) << drawnWidth) - 1;
    } else if (masked) {
      // A skipped pixel keeps what the screen holds there.
      uint64_t bits = 0;
      for (int u = 0; u < drawnWidth; ++u, in += step) {
        const bool drawn = *in != key;
        row[u] = drawn ? colours[*in] : row[u];
        bits |= uint64_t(drawn) << u;
      }
      opaque[v] = bits;
    } else {
      for (int u = 0; u < drawnWidth; ++u, in += step) {
        if (*in != key) row[u] = colours[*in];
      }
    }
  }
  if (shadow == 0) return true;
  // Each opaque pixel darkens the point shadow pixels down and right of it, unless the image
  // covers that point itself.
  for (int v = 0; v < drawnHeight; ++v) {
    const int sv = v + shadow;
    const bool rowInside = sv >= 0 && sv < drawnHeight;
    ScreenPixel* row = origin + ptrdiff_t(sv) * ptrdiff_t(pitch) + shadow;
    if (masked) {
      // Bit u of `covered`: the image is opaque at (u + shadow, sv).
      uint64_t covered = 0;
      if (rowInside && shadow > -64 && shadow < 64) {
        covered = shadow > 0 ? opaque[sv] >> shadow : opaque[sv] << -shadow;
      }
      for (uint64_t cast = opaque[v] & ~covered; cast != 0; cast &= cast - 1) {
        const int u = std::countr_zero(cast);
        row[u] = Darkened(row[u]);
      }
      continue;
    }
    const uint8_t* in = source(v);
    const uint8_t* below = rowInside ? source(sv) : nullptr;
    for (int u = 0; u < drawnWidth; ++u) {
      if (in[u * step] == key) continue;
      const int su = u + shadow;
      if (below && su >= 0 && su < drawnWidth && below[su * step] != key) continue;
      row[u] = Darkened(row[u]);
    }
  }
  return true;
}

}  // namespace

void DrawTile(int16_t px, int16_t py, const uint8_t* image, int8_t shadow, int8_t orientation) {
  const int w = Word(image);
  const int h = Word(image + 2);
  const uint8_t* pixels = image + 4;
  const int key = TransparentKey;
  const bool transposed = orientation != 0 && orientation != 1;
  const int drawnWidth = transposed ? h + 1 : w + 1;
  const int drawnHeight = transposed ? w + 1 : h + 1;
  if (DrawTileRows(px, py, pixels, w, h, key, shadow, orientation)) return;

  // Whether the drawn image puts an opaque pixel at (u, v) relative to its top-left.
  auto covered = [&](int u, int v) {
    if (u < 0 || v < 0 || u >= drawnWidth || v >= drawnHeight) return false;
    int r = v, c = u;
    if (orientation == 1) c = w - u;
    if (transposed) r = u, c = v;
    return pixels[r * (w + 1) + c] != key;
  };

  for (int r = 0; r <= h; ++r) {
    for (int c = 0; c <= w; ++c) {
      const uint8_t index = pixels[r * (w + 1) + c];
      if (index == key) continue;
      int u = c, v = r;
      if (orientation == 1) u = w - c;
      if (transposed) u = r, v = c;
      const int a = px + u;
      const int b = py + v;
      if (OnScreen(a, b)) PutPixel(uint16_t(a), uint16_t(b), index);
      if (shadow != 0 && !covered(u + shadow, v + shadow) && OnScreen(a + shadow, b + shadow)) {
        ShadePixel(int16_t(a + shadow), int16_t(b + shadow));
      }
    }
  }
}

void ShadePixel(int16_t px, int16_t py) {
  if (!OnScreen(px, py)) return;
  const uint16_t p = GetPixelRaw(uint16_t(px), uint16_t(py));
  int r = p >> 11;
  int g = (p >> 5) & 63;
  int b = p & 31;
  r = r > 2 ? r - 3 : 0;
  g = g > 5 ? g - 6 : 0;
  b = b > 2 ? b - 3 : 0;
  PutPixelDirect(uint16_t(px), uint16_t(py), uint8_t(r), uint8_t(g), uint8_t(b));
}

void DrawTopEdge(int16_t x, int16_t y, uint8_t colour) {
  UseInterfaceColour(colour);
  Bar(Left(x), Top(y), Left(x + 1), Top(y));
}

void DrawLeftEdge(int16_t x, int16_t y, uint8_t colour) {
  UseInterfaceColour(colour);
  Bar(Left(x), Top(y), Left(x), Top(y + 1));
}

void DrawTopDoorMark(int16_t x, int16_t y, uint8_t colour) {
  UseInterfaceColour(colour);
  Bar(Left(x) + 1, Top(y), Left(x + 1) - 1, Top(y));
}

void DrawLeftDoorMark(int16_t x, int16_t y, uint8_t colour) {
  UseInterfaceColour(colour);
  Bar(Left(x), Top(y) + 1, Left(x), Top(y + 1) - 1);
}

void FrameCell(int16_t x, int16_t y, uint8_t colour) {
  UseInterfaceColour(colour);
  const int l = Left(x), t = Top(y);
  Bar(l + 2, t + 2, l + 23, t + 2);
  Bar(l + 2, t + 23, l + 23, t + 23);
  Bar(l + 2, t + 2, l + 2, t + 23);
  Bar(l + 23, t + 2, l + 23, t + 23);
}

void MarkCell(int16_t x, int16_t y, uint8_t colour) {
  UseInterfaceColour(colour);
  Bar(Left(x) + 2, Top(y) + 2, Left(x) + 23, Top(y) + 23);
}

void FillCell(int16_t x, int16_t y, uint8_t colour) {
  UseInterfaceColour(colour);
  Bar(Left(x) + 1, Top(y) + 1, Left(x) + 25, Top(y) + 25);
}

void SaveScreenRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, ScreenRectBuffer& buffer) {
  const int w = x2 - x1;
  const int h = y2 - y1;
  const size_t pixels = w >= 0 && h >= 0 ? size_t(w + 1) * size_t(h + 1) : 0;
  buffer.assign(4 + 2 * pixels, 0);
  buffer[0] = uint8_t(w);
  buffer[1] = uint8_t(w >> 8);
  buffer[2] = uint8_t(h);
  buffer[3] = uint8_t(h >> 8);
  size_t at = 4;
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      const uint16_t p = OnScreen(x, y) ? GetPixelRaw(uint16_t(x), uint16_t(y)) : 0;
      buffer[at++] = uint8_t(p);
      buffer[at++] = uint8_t(p >> 8);
    }
  }
}

void RestoreScreenRect(int16_t x, int16_t y, const ScreenRectBuffer& buffer) {
  if (buffer.size() < 4) return;
  const int w = Word(buffer.data());
  const int h = Word(buffer.data() + 2);
  // A buffer that does not hold the rectangle it names is left alone.
  if (buffer.size() < 4 + 2 * size_t(w + 1) * size_t(h + 1)) return;
  size_t at = 4;
  for (int row = y; row <= y + h; ++row) {
    for (int col = x; col <= x + w; ++col) {
      const uint16_t p = uint16_t(buffer[at] | buffer[at + 1] << 8);
      at += 2;
      if (OnScreen(col, row)) PutPixelRaw(uint16_t(col), uint16_t(row), p);
    }
  }
}

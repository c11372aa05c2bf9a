/*
 * Draws palette-indexed pictures onto a 16-bit screen, then enlarges that screen into a 24-bit
 * canvas. Shading and sepia return changed palette copies, and colours are packed to 5-6-5 as
 * pixels are drawn. Shadows darken what the screen already holds, so the background has to be
 * drawn before the pictures standing on it.
 */
#include "board.h"

#include <algorithm>
#include <cmath>

namespace kwassets {

// Components must be within 0..63, or they spill into neighbouring fields; red and blue drop their
// lowest bit to fit five bits.
uint16_t Pixel565(Rgb c) {
  return uint16_t(((c.r >> 1) << 11) | (c.g << 5) | (c.b >> 1));
}

Rgb8 Show565(uint16_t p) {
  int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
  return {uint8_t(r * 255 / 31), uint8_t(g * 255 / 63), uint8_t(b * 255 / 31)};
}

Palette Shaded(const Palette& p, int shade) {
  Palette out = p;
  for (auto& c : out) {
    c.r = std::clamp(c.r + shade, 0, 63);
    c.g = std::clamp(c.g + shade, 0, 63);
    c.b = std::clamp(c.b + shade, 0, 63);
  }
  return out;
}

// Moves each colour four fifths of the way to a tinted grey: (60,30,0) averages 30, aims at
// (30,28,18) and becomes (36,28,14).
Palette Sepia(const Palette& p) {
  Palette out = p;
  for (auto& c : out) {
    int a = int(std::lround((c.r + c.g + c.b) / 3.0));
    int t[3] = {a, a > 2 ? a - 2 : 0, a > 12 ? a - 12 : 0};
    c.r = int(std::lround((c.r + 4 * t[0]) / 5.0));
    c.g = int(std::lround((c.g + 4 * t[1]) / 5.0));
    c.b = int(std::lround((c.b + 4 * t[2]) / 5.0));
  }
  return out;
}

namespace {
void ShadePixel(Screen& s, int x, int y) {
  uint16_t p = s.Get(x, y);
  int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
  // Darkens before halving, with a floor of zero: red 31 drops to 28, then 14.
  r = r > 2 ? r - 3 : 0;
  g = g > 5 ? g - 6 : 0;
  b = b > 2 ? b - 3 : 0;
  s.Put(x, y, uint16_t(((r >> 1) << 11) | ((g >> 1) << 5) | (b >> 1)));
}
}  // namespace

void DrawTile(Screen& s, int px, int py, const Picture& pic, const Palette& pal, int key,
              int shadow, int orientation) {
  const int W = pic.width - 1, H = pic.height - 1;
  const bool transposed = orientation != 0 && orientation != 1;
  const int dw = transposed ? H + 1 : W + 1, dh = transposed ? W + 1 : H + 1;
  // Inverts the mapping in the loop below, so both must change together.
  auto covered = [&](int a, int b) {  // is the drawn image opaque at screen point (a, b)?
    int dx = a - px, dy = b - py;
    if (dx < 0 || dy < 0 || dx >= dw || dy >= dh) return false;
    int c, r;
    if (transposed) {
      c = dy;
      r = dx;
    } else if (orientation == 1) {
      c = W - dx;
      r = dy;
    } else {
      c = dx;
      r = dy;
    }
    return int(pic.at(c, r)) != key;
  };
  for (int r = 0; r <= H; ++r)
    for (int c = 0; c <= W; ++c) {
      int i = pic.at(c, r);
      if (i == key) continue;
      int a, b;
      if (orientation == 0) {
        a = px + c;
        b = py + r;
      } else if (orientation == 1) {
        a = px + W - c;
        b = py + r;
      } else {
        a = px + r;
        b = py + c;
      }
      s.Put(a, b, Pixel565(pal[size_t(i)]));
      // Points under the picture's own opaque pixels are skipped, otherwise the shadow would
      // darken pixels already drawn.
      if (shadow != 0 && !covered(a + shadow, b + shadow)) ShadePixel(s, a + shadow, b + shadow);
    }
}

void DrawScaled(Screen& s, int px, int py, const Picture& pic, const Palette& pal, int k) {
  for (int r = 0; r < pic.height; ++r)
    for (int c = 0; c < pic.width; ++c) {
      int i = pic.at(c, r);
      if (i == 255) continue;
      // FillRect includes both corners, hence the -1.
      FillRect(s, px + k * c, py + k * r, px + k * c + k - 1, py + k * r + k - 1, pal[size_t(i)]);
    }
}

void FillRect(Screen& s, int x1, int y1, int x2, int y2, Rgb c) {
  uint16_t p = Pixel565(c);
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) s.Put(x, y, p);
}

void Blit(Canvas& c, int x, int y, const Screen& s, int k) {
  for (int j = 0; j < s.height * k; ++j)
    for (int i = 0; i < s.width * k; ++i) c.Put(x + i, y + j, Show565(s.Get(i / k, j / k)));
}

}  // namespace kwassets

#include "icons.h"

namespace kwassets {
namespace {

// The figure and the floor the icon shows.
constexpr int IconHero = 4;
constexpr int IconFloor = 6;

void Set(Rgba& p, int x, int y, Rgb8 c, uint8_t alpha = 255) {
  uint8_t* q = &p.pixels[(size_t(y) * p.width + x) * 4];
  q[0] = c.r;
  q[1] = c.g;
  q[2] = c.b;
  q[3] = alpha;
}

// Whether (x, y) lies inside a square of side n with corners rounded by radius r.
bool InRounded(int x, int y, int n, int r) {
  auto outside = [&](int cx, int cy) {
    int dx = 2 * x + 1 - 2 * cx, dy = 2 * y + 1 - 2 * cy;
    return dx * dx + dy * dy > 4 * r * r;
  };
  if (x < r && y < r) return !outside(r, r);
  if (x >= n - r && y < r) return !outside(n - r, r);
  if (x < r && y >= n - r) return !outside(r, n - r);
  if (x >= n - r && y >= n - r) return !outside(n - r, n - r);
  return true;
}

// The icon drawn at `scale` pixels per picture pixel: a square of `base` pixels, the floor
// tile repeated under the figure in its middle, a frame of the floor's darkest shade.
Rgba Compose(const GameData& d, int base, int scale) {
  const Picture& hero = d.entities.at(IconHero);
  const Picture& floor = d.floors.at(IconFloor);
  const int n = base * scale;
  Rgba p;
  p.width = p.height = n;
  p.pixels.assign(size_t(n) * n * 4, 0);
  // The darkest colour of the floor's picture frames the tile.
  Rgb dark = floor.palette[floor.at(0, 0)];
  int darkness = 1 << 30;
  for (uint8_t index : floor.pixels) {
    Rgb c = floor.palette[index];
    int l = c.r * 3 + c.g * 6 + c.b;
    if (l < darkness) {
      darkness = l;
      dark = c;
    }
  }
  const int margin = (base - 24) / 2;  // the floor tile's place
  const int left = (base - hero.width) / 2, top = (base - hero.height) / 2;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      if (!InRounded(x, y, n, 3 * scale)) continue;
      int px = x / scale, py = y / scale;
      bool frame = px < 1 || py < 1 || px >= base - 1 || py >= base - 1;
      Rgb c =
          frame ? dark : floor.palette[floor.at((px + 24 - margin) % 24, (py + 24 - margin) % 24)];
      int hx = px - left, hy = py - top;
      if (!frame && hx >= 0 && hy >= 0 && hx < hero.width && hy < hero.height &&
          hero.at(hx, hy) != kKey) {
        c = hero.palette[hero.at(hx, hy)];
      }
      Set(p, x, y, To8(c));
    }
  }
  return p;
}

// Averages blocks of k x k pixels (weighted by their alpha).
Rgba Shrink(const Rgba& big, int k) {
  Rgba p;
  p.width = big.width / k;
  p.height = big.height / k;
  p.pixels.assign(size_t(p.width) * p.height * 4, 0);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      int sum[4] = {0, 0, 0, 0};
      for (int j = 0; j < k; ++j) {
        for (int i = 0; i < k; ++i) {
          const uint8_t* q = &big.pixels[(size_t(y * k + j) * big.width + x * k + i) * 4];
          for (int c = 0; c < 3; ++c) sum[c] += q[c] * q[3];
          sum[3] += q[3];
        }
      }
      uint8_t* out = &p.pixels[(size_t(y) * p.width + x) * 4];
      if (sum[3] > 0) {
        for (int c = 0; c < 3; ++c) out[c] = uint8_t((sum[c] + sum[3] / 2) / sum[3]);
      }
      out[3] = uint8_t((sum[3] + k * k / 2) / (k * k));
    }
  }
  return p;
}

}  // namespace

Rgba MakeIcon(const GameData& d, int size) {
  switch (size) {
    case 16:
      return Shrink(Compose(d, 24, 2), 3);  // the 48 pixels' icon averaged down
    case 48:
      return Compose(d, 24, 2);
    default:
      return Compose(d, 32, size / 32);
  }
}

}  // namespace kwassets

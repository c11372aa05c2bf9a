// The old-photograph tint of palettes and the enlarged drawing of small pictures.
#include "view/sepia.h"

#include "gfx/video.h"
#include "view/cells.h"

namespace {

// Round(n / d) for n >= 0, d > 0, halves up.
int RoundDiv(int n, int d) {
  return (2 * n + d) / (2 * d);
}

}  // namespace

void SepiaPalette(uint8_t* palette) {
  for (int i = 0; i < 256; ++i) {
    uint8_t* c = palette + 3 * i;
    const int a = RoundDiv(c[0] + c[1] + c[2], 3);
    const int target[3] = {a, a > 2 ? a - 2 : 0, a > 12 ? a - 12 : 0};
    for (int k = 0; k < 3; ++k) c[k] = uint8_t(RoundDiv(c[k] + 4 * target[k], 5));
  }
}

void DrawScaledImage(int16_t px, int16_t py, const uint8_t* image, uint8_t scale) {
  const int w = image[0] | image[1] << 8;
  const int h = image[2] | image[3] << 8;
  const uint8_t* pixels = image + 4;
  const int k = scale;
  for (int r = 0; r <= h; ++r) {
    for (int c = 0; c <= w; ++c) {
      const uint8_t index = pixels[r * (w + 1) + c];
      SetFillColour(index);
      // 255 is always transparent here.
      if (index == 255) continue;
      const int x = px + k * c;
      const int y = py + k * r;
      Bar(x, y, x + k - 1, y + k - 1);
    }
  }
}

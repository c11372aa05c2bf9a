// The old-photograph tint of palettes and the enlarged drawing of small pictures.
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

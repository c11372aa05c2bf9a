/*
 * Places the machine's screen in the output and converts points between output, screen pixels and
 * mouse units. FitScreen or FillScreen gives the rectangle that OutputToScreen and ScreenToOutput
 * measure against, and PixelToMouse and MouseToPixel lead from there to the program's mouse range
 * and back. SharpTaps stands apart and works out the pixel mixing for one axis. Nothing is kept
 * between calls.
 */
#include "host/common/mapping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace host {
namespace {

constexpr int BoardLeft = 11;  // first pixel of the board's cells, both axes
constexpr int EditorUnitsX = 2500;
constexpr int EditorUnitsY = 1800;

bool IsEditorRange(int minX, int maxX, int minY, int maxY) {
  return minX == 0 && maxX == EditorUnitsX && minY == 0 && maxY == EditorUnitsY;
}

int Linear(int p, int size, int lo, int hi) {
  // A single pixel would divide by zero, and an empty or reversed range has only its low end to
  // give. Otherwise pixel 100 of 320 over 0 to 639 gives 200.31, rounded to 200.
  if (size <= 1 || hi <= lo) return lo;
  return lo + int(std::lround(double(p) * (hi - lo) / (size - 1)));
}

int LinearInverse(int u, int size, int lo, int hi) {
  if (size <= 1 || hi <= lo) return 0;
  return std::clamp(int(std::lround(double(u - lo) * (size - 1) / (hi - lo))), 0, size - 1);
}

}  // namespace

Rect FitScreen(int outW, int outH, int width, int height) {
  Rect r;
  if (width <= 0 || height <= 0 || outW <= 0 || outH <= 0) return r;
  int factor = std::min(outW / width, outH / height);
  if (factor >= 1) {
    r.w = width * factor;
    r.h = height * factor;
  } else if (int64_t(outW) * height <= int64_t(outH) * width) {
    // Cross products compare the shapes without rounding, in 64 bits against overflow. A 640 x 480
    // screen in 500 x 400 has 240000 against 256000, so the width decides and gives 500 x 375.
    r.w = outW;
    r.h = std::max(1, int(int64_t(outW) * height / width));
  } else {
    r.h = outH;
    r.w = std::max(1, int(int64_t(outH) * width / height));
  }
  r.x = (outW - r.w) / 2;
  r.y = (outH - r.h) / 2;
  return r;
}

Rect FillScreen(int outW, int outH, int width, int height) {
  Rect r;
  if (width <= 0 || height <= 0 || outW <= 0 || outH <= 0) return r;
  if (int64_t(outW) * height <= int64_t(outH) * width) {
    r.w = outW;
    r.h = std::max(1, int(int64_t(outW) * height / width));
  } else {
    r.h = outH;
    r.w = std::max(1, int(int64_t(outH) * width / height));
  }
  r.x = (outW - r.w) / 2;
  r.y = (outH - r.h) / 2;
  return r;
}

std::vector<Tap> SharpTaps(int source, int out) {
  std::vector<Tap> taps(size_t(std::max(0, out)));
  if (source <= 0 || out <= 0) return taps;
  // From 2 pixels to 3, k is 2 and step 4/3: the centres fall at 0.17, 1.5 and 2.83, so the outer
  // pixels stay pure and the middle one mixes both with weight 128.
  const int k = std::max(1, (out + source - 1) / source);  // the whole factor at or above
  const double step = double(k) * source / out;            // enlarged pixels per output pixel
  for (int d = 0; d < out; ++d) {
    // The output pixel's centre in the enlarged picture, and the two enlarged pixels around it.
    double p = (d + 0.5) * step - 0.5;
    double low = std::floor(p);
    int i = int(low);
    Tap& t = taps[size_t(d)];
    t.a = std::clamp(i < 0 ? 0 : i / k, 0, source - 1);
    // At the far edge i + 1 can pass the last source pixel; the clamp then makes b equal a, and
    // the weight is 0.
    t.b = std::clamp((i + 1) / k, 0, source - 1);
    t.weight = t.a == t.b ? 0 : int(std::lround((p - low) * 256));
  }
  return taps;
}

void OutputToScreen(const Rect& placed, int width, int height, double ox, double oy, int& px,
                    int& py) {
  if (placed.w <= 0 || placed.h <= 0) {
    px = py = 0;
    return;
  }
  px = int(std::floor((ox - placed.x) * width / placed.w));
  py = int(std::floor((oy - placed.y) * height / placed.h));
  // Points in the border beside the picture go to the nearest edge pixel. Width and height must be
  // at least 1, or the clamp's bounds cross.
  px = std::clamp(px, 0, width - 1);
  py = std::clamp(py, 0, height - 1);
}

void ScreenToOutput(const Rect& placed, int width, int height, int px, int py, double& ox,
                    double& oy) {
  ox = placed.x + (px + 0.5) * placed.w / std::max(1, width);
  oy = placed.y + (py + 0.5) * placed.h / std::max(1, height);
}

void PixelToMouse(int px, int py, int width, int height, int minX, int maxX, int minY, int maxY,
                  int& ux, int& uy) {
  if (IsEditorRange(minX, maxX, minY, maxY)) {
    ux = 4 * (px - BoardLeft) - 50;
    uy = 4 * (py - BoardLeft) - 50;
  } else {
    ux = Linear(px, width, minX, maxX);
    uy = Linear(py, height, minY, maxY);
  }
  // The bounds are put in order first because std::clamp needs the lower one first, and a program
  // may set them reversed.
  ux = std::clamp(ux, std::min(minX, maxX), std::max(minX, maxX));
  uy = std::clamp(uy, std::min(minY, maxY), std::max(minY, maxY));
}

void MouseToPixel(int ux, int uy, int width, int height, int minX, int maxX, int minY, int maxY,
                  int& px, int& py) {
  if (IsEditorRange(minX, maxX, minY, maxY)) {
    // The middle of the cursor cell's pixels for a whole cell position.
    px = std::clamp(BoardLeft + (ux + 50) / 4, 0, std::max(0, width - 1));
    py = std::clamp(BoardLeft + (uy + 50) / 4, 0, std::max(0, height - 1));
  } else {
    px = LinearInverse(ux, width, minX, maxX);
    py = LinearInverse(uy, height, minY, maxY);
  }
}

}  // namespace host

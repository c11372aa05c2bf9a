// The arithmetic between the window and the machine's screen and mouse driver, free of SDL
// so that it can be tested on its own.
#pragma once

#include <vector>

namespace host {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// Where a screen of width x height pixels goes in an output of outW x outH pixels: scaled
// by the largest whole factor that fits and centred. An output smaller than the screen
// gets the screen shrunk to fit, its shape kept.
Rect FitScreen(int outW, int outH, int width, int height);

// The same with the screen filling the output as far as its shape allows (for the sharp
// bilinear scaling): the largest rectangle of the screen's shape that fits, centred.
Rect FillScreen(int outW, int outH, int width, int height);

// Sharp bilinear scaling along one axis, from `source` pixels to `out` pixels: the screen is
// first enlarged by the next whole factor with each pixel repeated, then brought to the output
// size with linear filtering. Each output pixel mixes source pixel `a` with `b` by `weight`
// (0 to 256, b's share): inside a source pixel it is that pixel alone; only where the output
// pixel straddles the border of two does it mix them.
struct Tap {
  int a = 0, b = 0, weight = 0;
};
std::vector<Tap> SharpTaps(int source, int out);

// The screen pixel under output position (ox, oy), clamped to the screen.
void OutputToScreen(const Rect& placed, int width, int height, double ox, double oy, int& px,
                    int& py);
// The output position of the centre of screen pixel (px, py).
void ScreenToOutput(const Rect& placed, int width, int height, int px, int py, double& ox,
                    double& oy);

// The mouse driver's position for screen pixel (px, py), given the range the program set.
//
// The quest editor's range (0-2500 x 0-1800, one board cell = 100 units, the cursor cell =
// units / 100 rounded) is laid over the board so that the cell under the pointer is the
// cursor cell: the board's cells are 25 pixels from pixel 11 on both axes, so
//   units = 4 x (pixel - 11) - 50, clamped to the range,
// puts the first pixel of cell c at 100c - 50 and its last at 100c + 46, both rounding to c.
// Any other range is laid linearly over the whole screen: the first pixel gives the low end,
// the last pixel the high end.
void PixelToMouse(int px, int py, int width, int height, int minX, int maxX, int minY, int maxY,
                  int& ux, int& uy);
// The inverse: the screen pixel that shows a position the program set.
void MouseToPixel(int ux, int uy, int width, int height, int minX, int maxX, int minY, int maxY,
                  int& px, int& py);

}  // namespace host

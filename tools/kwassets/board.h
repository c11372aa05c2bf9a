// A small stand-in for the game's cell drawing, for the contact sheets: floors with their
// edge shade and checkerboard transposition, entity pictures with offsets, orientation,
// brightness and the drop shadow, on a 16-bit screen shown as 24-bit colours.
#pragma once

#include "common.h"

namespace kwassets {

struct Screen {
  int width, height;
  std::vector<uint16_t> pixels;  // 5-6-5 like the game's video mode
  Screen(int w, int h, uint16_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  void Put(int x, int y, uint16_t p) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * width + x] = p;
  }
  uint16_t Get(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height ? pixels[size_t(y) * width + x] : 0;
  }
};

uint16_t Pixel565(Rgb c);
Rgb8 Show565(uint16_t p);
Palette Shaded(const Palette& p, int shade);
Palette Sepia(const Palette& p);

// Draws a picture with the transparent key (256 = none), orientation 0/1/2 and shadow.
void DrawTile(Screen& s, int px, int py, const Picture& pic, const Palette& pal, int key,
              int shadow, int orientation);
// Every pixel a k x k square; index 255 stays transparent.
void DrawScaled(Screen& s, int px, int py, const Picture& pic, const Palette& pal, int k);
void FillRect(Screen& s, int x1, int y1, int x2, int y2, Rgb c);

// Blits a screen into a canvas, every pixel a k x k square.
void Blit(Canvas& c, int x, int y, const Screen& s, int k);

}  // namespace kwassets

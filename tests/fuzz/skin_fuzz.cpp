// A damaged skin picture GRAPHICS\GUI1, loaded and set up as start-up does, drawn through
// DrawPanel: the game screen's frames and textures, the status panel's, and every element
// the settings name (and the one after them) in every style over rectangles of the dialogs'
// kind, from a single pixel to beyond the screen's edge. Nothing reads outside the picture's
// block, nothing hangs, and the frames, textures and overlays stay inside their rectangles.
#include <cstdint>
#include <cstring>

#include "board/board.h"
#include "fuzz_machine.h"
#include "gfx/video.h"
#include "shell/shell.h"
#include "ui/toolkit.h"

namespace {

struct Rect {
  int16_t x1, y1, x2, y2;
};

// A window of the dialogs' size, then an item, the smallest full frame, a single pixel, a
// rectangle given right to left, and one that reaches past the screen's corner.
constexpr Rect Window = {200, 150, 463, 301};
constexpr Rect Rects[] = {{230, 270, 330, 292},
                          {100, 100, 107, 107},
                          {400, 400, 400, 400},
                          {500, 40, 499, 60},
                          {760, 560, 830, 640}};

// The game screen as start-up draws it, and the title screen's and the status panel's parts.
void DrawGameScreen() {
  DrawPanel(0, 0, 799, 599, SkinImage, WindowBackground, 5);
  DrawPanel(8, 8, 664, 489, SkinImage, ListFrame, 3);
  DrawPanel(8, 499, 664, 591, SkinImage, ListFrame, 3);
  DrawPanel(8, 499, 664, 591, SkinImage, ListBackground, 4);
  DrawPanel(674, 8, 791, 53, SkinImage, WindowFrame, 3);
  DrawPanel(674, 60, 791, 282, SkinImage, ListFrame, 3);
  DrawPanel(674, 60, 791, 282, SkinImage, ListBackground, 4);
}

// Styles 3 to 6 leave everything outside a rectangle of at least 8 x 8 pixels as it was.
void DrawInside(const Rect& r, uint8_t k, uint8_t s) {
  const bool watched = s >= 3 && r.x2 - r.x1 >= 7 && r.y2 - r.y1 >= 7 && r.x2 <= MaxX - 1 &&
                       r.y2 <= MaxY - 1 && r.x1 >= 1 && r.y1 >= 1;
  constexpr uint16_t Marker = 0x1234;
  if (watched) {
    for (int x = r.x1 - 1; x <= r.x2 + 1; ++x) {
      PutPixelRaw(uint16_t(x), uint16_t(r.y1 - 1), Marker);
      PutPixelRaw(uint16_t(x), uint16_t(r.y2 + 1), Marker);
    }
    for (int y = r.y1; y <= r.y2; ++y) {
      PutPixelRaw(uint16_t(r.x1 - 1), uint16_t(y), Marker);
      PutPixelRaw(uint16_t(r.x2 + 1), uint16_t(y), Marker);
    }
  }
  DrawPanel(r.x1, r.y1, r.x2, r.y2, SkinImage, k, s);
  if (!watched) return;
  for (int x = r.x1 - 1; x <= r.x2 + 1; ++x) {
    fuzz::Require(GetPixelRaw(uint16_t(x), uint16_t(r.y1 - 1)) == Marker, "above the panel");
    fuzz::Require(GetPixelRaw(uint16_t(x), uint16_t(r.y2 + 1)) == Marker, "below the panel");
  }
  for (int y = r.y1; y <= r.y2; ++y) {
    fuzz::Require(GetPixelRaw(uint16_t(r.x1 - 1), uint16_t(y)) == Marker, "left of the panel");
    fuzz::Require(GetPixelRaw(uint16_t(r.x2 + 1), uint16_t(y)) == Marker, "right of the panel");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool booted = [] {
    fuzz::Boot("kw_fuzz_skin");
    fuzz::Stop(StartGraphics);
    fuzz::Stop(InitToolkit);
    // What the game's start-up sets.
    WindowFont = 6;
    LineHeight = 9;
    ListTextColour = 0;
    ListBackColour = 3;
    return true;
  }();
  (void)booted;
  machine::ReleaseProgram();
  SetSkin(nullptr);
  GuiPicture = PictureSlot{};
  fuzz::WriteFile("GRAPHICS/GUI1", data, size);

  const int stop = fuzz::Stop([] { LoadPicture("GRAPHICS\\GUI1", GuiPicture); });
  if (stop >= 0) {
    fuzz::Require(stop == 1 || stop == 100 || stop == 203, "stop code");
    return 0;
  }
  if (MaxX != 799) SetGraphMode(276);  // a refused picture left the screen in text mode
  SetSkin(GuiPicture.image);
  SetupShades(GuiPicture.palette, 29, 29, 19);
  std::memcpy(DrawingPalette, GuiPicture.palette, PaletteBytes);
  DrawGameScreen();
  // The dialogs' windows: each frame the settings name with each fill.
  for (uint8_t frame : {WindowFrame, ListFrame, ItemFrame, ItemSelectedFrame, ItemPressedFrame}) {
    DrawInside(Window, frame, 3);
  }
  for (uint8_t fill : {WindowBackground, ItemBackground, ListBackground}) {
    DrawInside(Window, fill, 4);
  }
  // Every element the settings name, and the one after the last, in every style. A copy does
  // not look at the rectangle's far corner: it is drawn inside and over the screen's edge; a
  // stretched element draws every one of its pixels however small the rectangle, so the
  // smallest frame is left out there.
  uint8_t last = 0;
  for (uint8_t k : {WindowFrame, ListFrame, ItemFrame, ItemSelectedFrame, ItemPressedFrame,
                    ItemBackground, ListBackground, WindowBackground}) {
    last = k > last ? k : last;
  }
  for (uint8_t k = 1; k <= last + 1; ++k) {
    for (uint8_t s = 1; s <= 6; ++s) {
      for (const Rect& r : Rects) {
        if (s <= 2 && r.x1 != 100 && r.x1 != 760) continue;
        if (s >= 5 && r.x1 == 100) continue;
        DrawInside(r, k, s);
      }
    }
  }
  return 0;
}

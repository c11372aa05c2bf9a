// The board view on a freshly started machine in the game's 800 x 600 16-bit mode, with small
// pictures made in the test.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "board/board.h"
#include "console/console.h"
#include "gfx/video.h"
#include "support/machine_fixture.h"
#include "view/cells.h"

// The palette of every test picture: colour i is (i / 4, i mod 64, 63 - i / 4), so each index
// has its own screen pixel and its green component is exact.
inline std::vector<uint8_t> TestPalette() {
  std::vector<uint8_t> p(PaletteBytes);
  for (int i = 0; i < 256; ++i) {
    p[3 * i] = uint8_t(i / 4);
    p[3 * i + 1] = uint8_t(i % 64);
    p[3 * i + 2] = uint8_t(63 - i / 4);
  }
  return p;
}

// The 5-6-5 pixel of 6-bit components.
inline uint16_t Pixel565(int r, int g, int b) {
  return uint16_t((r >> 1) << 11 | g << 5 | b >> 1);
}
inline int Clamp63(int v) {
  return v < 0 ? 0 : v > 63 ? 63 : v;
}
// The screen pixel of test colour i drawn with shade s.
inline uint16_t TestPixel(int i, int s = 0) {
  return Pixel565(Clamp63(i / 4 + s), Clamp63(i % 64 + s), Clamp63(63 - i / 4 + s));
}

class ViewTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    StartGraphics();
    SetGraphMode(276);
    BuildGeometryTables();
    for (SpecialEntity& e : Entities) e = SpecialEntity{};
    InitEntityDefaults();
    std::memset(FloorLayer, 1, sizeof FloorLayer);
    std::memset(DoorLayer, 0, sizeof DoorLayer);
    std::memset(SpecialLayer, 0, sizeof SpecialLayer);
    std::memset(SeenLayer, 0, sizeof SeenLayer);
    CurrentEntity = 1;
    guiPalette_ = TestPalette();
    GuiPicture.palette = guiPalette_.data();
    for (PictureSlot& slot : Pictures) slot = PictureSlot{};
  }
  void TearDown() override {
    GuiPicture = PictureSlot{};
    for (PictureSlot& slot : Pictures) slot = PictureSlot{};
  }

  // An image block of w x h pixels whose colour indexes come from index(column, row).
  static std::vector<uint8_t> Image(int w, int h, const std::function<uint8_t(int, int)>& index) {
    std::vector<uint8_t> block(4 + size_t(w) * size_t(h));
    block[0] = uint8_t(w - 1);
    block[1] = uint8_t((w - 1) >> 8);
    block[2] = uint8_t(h - 1);
    block[3] = uint8_t((h - 1) >> 8);
    for (int r = 0; r < h; ++r) {
      for (int c = 0; c < w; ++c) block[4 + size_t(r) * w + c] = index(c, r);
    }
    return block;
  }
  static std::vector<uint8_t> Solid(int w, int h, uint8_t index) {
    return Image(w, h, [=](int, int) { return index; });
  }

  // Puts an image into picture slot n (floor v is slot v + 2, entity picture p slot p + 26).
  void LoadPicture(int slot, std::vector<uint8_t> image) {
    Stored& s = stored_[slot];
    s.image = std::move(image);
    s.palette = TestPalette();
    Pictures[slot].image = s.image.data();
    Pictures[slot].palette = s.palette.data();
    Pictures[slot].Width = uint32_t((s.image[0] | s.image[1] << 8) + 1);
    Pictures[slot].Height = uint32_t((s.image[2] | s.image[3] << 8) + 1);
    Pictures[slot].Size = Pictures[slot].Width * Pictures[slot].Height + 14;
  }
  void LoadFloor(int v, std::vector<uint8_t> image) { LoadPicture(v + 2, std::move(image)); }
  void LoadEntityPicture(int p, std::vector<uint8_t> image) {
    LoadPicture(p + 26, std::move(image));
  }

  static uint8_t& Floor(int x, int y) { return CellOf(FloorLayer, x, y); }
  static uint8_t& Special(int x, int y) { return CellOf(SpecialLayer, x, y); }
  static uint8_t& Seen(int x, int y) { return CellOf(SeenLayer, x, y); }
  static uint8_t& Door(int x, int y) { return DoorOf(x, y); }

  // The random term the next floor draw will add, without using it up.
  static int NextRandomTerm() {
    const uint32_t seed = RandomSeed;
    const int term = Random(3);
    RandomSeed = seed;
    return term;
  }

  static uint16_t At(int x, int y) { return GetPixelRaw(uint16_t(x), uint16_t(y)); }
  static std::vector<uint16_t> Screen() {
    std::vector<uint16_t> pixels;
    pixels.reserve(800 * 600);
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 800; ++x) pixels.push_back(At(x, y));
    }
    return pixels;
  }
  static void ClearScreen(uint16_t value = 0) {
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 800; ++x) PutPixelRaw(uint16_t(x), uint16_t(y), value);
    }
  }

  struct Stored {
    std::vector<uint8_t> image, palette;
  };
  std::map<int, Stored> stored_;
  std::vector<uint8_t> guiPalette_;
};

// The catalogue's placements (docs/pictures.md) drawn by the game's own cell drawing: every
// entity picture, with its offsets, orientation and shadow, stays inside the cells it is
// meant to cover, so neighbouring cells drawn later never cut it and it never marks them.
// With KW_LOOK_DIR set, the board is written there as placement.bmp to be looked at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "board/board.h"
#include "gfx/bitmap.h"
#include "gfx/video.h"
#include "host/headless/headless.h"
#include "machine/machine.h"
#include "support/machine_fixture.h"
#include "view/cells.h"

namespace {

struct Placement {
  int first, last;
  int a, b, orientation, shadow;
  int cellsAcross, cellsDown;  // as drawn, after the orientation
};

// The "Placement" columns of the catalogue.
const Placement kCatalogue[] = {
    {1, 19, 1, 1, 0, 2, 1, 1},  {20, 22, 2, 2, 0, 1, 1, 1}, {23, 23, 1, 1, 0, 2, 1, 1},
    {24, 24, 2, 2, 0, 1, 1, 1}, {25, 28, 1, 1, 0, 2, 1, 1}, {29, 32, 2, 2, 0, 0, 1, 1},
    {33, 38, 1, 1, 0, 2, 1, 1}, {39, 41, 1, 2, 0, 2, 2, 1}, {39, 41, 1, 2, 2, 2, 1, 2},
    {42, 42, 1, 1, 0, 2, 2, 2}, {42, 42, 1, 1, 2, 2, 2, 2},
};

class PlacementTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    machine::SetWorkingFolder(KW_GAME_DIR);
    StartGraphics();
    SetGraphMode(276);
    BuildGeometryTables();
    InitEntityDefaults();
    Load("GRAPHICS\\GUI1", GuiPicture);
    for (int n = 1; n <= FloorKinds; ++n)
      Load("GRAPHICS\\FLR" + Two(n), Pictures[FloorPictureSlot + n]);
    for (int n = 1; n <= HighestPicture; ++n)
      Load("GRAPHICS\\SPC" + Two(n), Pictures[EntityPictureSlot + n]);
    for (auto& row : FloorLayer) row = 2;
    for (auto& cell : DoorLayer) cell = 0;
    for (auto& cell : SpecialLayer) cell = 0;
    CurrentEntity = 1;
  }
  void TearDown() override {
    GuiPicture = PictureSlot{};
    for (PictureSlot& slot : Pictures) slot = PictureSlot{};
  }
  static std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
  void Load(const std::string& name, PictureSlot& slot) {
    ReadBitmapInfo(name, slot);
    blocks_.emplace_back(slot.Size);
    palettes_.emplace_back(PaletteBytes);
    slot.image = blocks_.back().data();
    slot.palette = palettes_.back().data();
    LoadBitmap(name, slot.image, slot.palette);
  }
  std::vector<std::vector<uint8_t>> blocks_, palettes_;
};

}  // namespace

TEST_F(PlacementTest, EveryPictureStaysInTheCellsItCovers) {
  // every piece in turn on a plain board, anchored at (x, y), compared with the bare floor
  for (int y = 0; y < 19; ++y)
    for (int x = 0; x < 26; ++x) DrawFloorCell(int16_t(x), int16_t(y), 1);
  std::vector<uint16_t> bare(800 * 600);
  for (int py = 0; py < 600; ++py)
    for (int px = 0; px < 800; ++px)
      bare[size_t(py * 800 + px)] = GetPixelRaw(uint16_t(px), uint16_t(py));

  int slotX = 1, slotY = 1;
  for (const Placement& p : kCatalogue)
    for (int n = p.first; n <= p.last; ++n) {
      SCOPED_TRACE("SPC" + Two(n) + " orientation " + std::to_string(p.orientation));
      if (slotX + p.cellsAcross > 25) {
        slotX = 1;
        slotY += 3;
      }
      ASSERT_LT(slotY + p.cellsDown, 19);
      SpecialEntity& e = Entities[n];
      e.Picture = int8_t(n);
      e.OffsetA = int8_t(p.a);
      e.OffsetB = int8_t(p.b);
      e.Orientation = int8_t(p.orientation);
      e.Shadow = int8_t(p.shadow);
      e.Brightness = 0;
      CellOf(SpecialLayer, slotX, slotY) = uint8_t(n);
      DrawCell(int16_t(slotX), int16_t(slotY), 1);

      // the covered cells with their inner lines: from the first cell's top-left line to
      // the last cell's bottom-right line, exclusive of those outer lines
      const int x1 = ColumnX[slotX] + 1, y1 = RowY[slotY] + 1;
      const int x2 = ColumnX[slotX + p.cellsAcross] - 1, y2 = RowY[slotY + p.cellsDown] - 1;
      int outside = 0;
      for (int py = RowY[slotY] - 2; py <= y2 + 3; ++py)
        for (int px = ColumnX[slotX] - 2; px <= x2 + 3; ++px) {
          if (px >= x1 && px <= x2 && py >= y1 && py <= y2) continue;
          outside += GetPixelRaw(uint16_t(px), uint16_t(py)) != bare[size_t(py * 800 + px)];
        }
      EXPECT_EQ(outside, 0) << "pixels drawn outside the piece's cells";
      slotX += p.cellsAcross + 1;
    }
  if (const char* dir = std::getenv("KW_LOOK_DIR"))
    headless::WriteScreenBmp(std::string(dir) + "/placement.bmp");
}

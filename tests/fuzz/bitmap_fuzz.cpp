// A picture file of any bytes, loaded as start-up loads the game's pictures and drawn as the
// game draws pictures: as the title screen's background, as a floor tile and an entity on the
// board (every orientation, shadows, offsets), in the status panel and in the editor's
// preview. The picture is loaded or refused with one of the game's stops; it never reads
// outside the file's data or a block, never hangs, and keeps no memory but its two blocks.
#include <cstdint>
#include <cstring>

#include "board/board.h"
#include "fuzz_machine.h"
#include "gfx/bitmap.h"
#include "gfx/video.h"
#include "shell/shell.h"
#include "ui/toolkit.h"
#include "view/cells.h"
#include "view/sepia.h"
#include "view/status.h"

namespace {

// Where the board's entities stand: three corners, and the middle beside the second area.
struct Placed {
  int x, y;
  int8_t orientation, offsetA, offsetB, shadow, brightness;
};
constexpr Placed Figures[] = {{0, 0, 0, 0, 0, 0, 0},
                              {25, 18, 1, 3, -2, 127, 5},
                              {12, 9, 2, -4, 6, -3, -8},
                              {0, 18, 3, -12, 12, -128, -20}};
constexpr int FigureCount = int(sizeof Figures / sizeof Figures[0]);

void SetUpBoard() {
  InitEntityDefaults();
  BuildGeometryTables();
  std::memset(FloorLayer, 1, sizeof FloorLayer);
  std::memset(DoorLayer, 0, sizeof DoorLayer);
  std::memset(SpecialLayer, 0, sizeof SpecialLayer);
  // A second area, whose floor has no picture, so that cells along its border are shaded.
  for (int x = 10; x < 16; ++x) FloorLayer[8 * BoardColumns + x] = 2;
  for (int n = 0; n < FigureCount; ++n) {
    const Placed& p = Figures[n];
    SpecialEntity& e = Entities[n + 1];
    e.Name = "Figure";
    e.Picture = 1;
    e.Kind = 2;
    e.Orientation = p.orientation;
    e.OffsetA = p.offsetA;
    e.OffsetB = p.offsetB;
    e.Shadow = p.shadow;
    e.Brightness = p.brightness;
    SpecialLayer[p.y * BoardColumns + p.x] = uint8_t(n + 1);
  }
  EntityCount = uint8_t(FigureCount);
}

void Draw(const PictureSlot& picture) {
  if (MaxX != 799) SetGraphMode(276);  // a refused picture left the screen in text mode
  // The title screen's background, in the sepia start-up gives the backgrounds' palettes.
  std::memcpy(DrawingPalette, picture.palette, PaletteBytes);
  SepiaPalette(DrawingPalette);
  DrawPanel(12, 12, 660, 485, picture.image, 1, 5);
  // Floor 1 and entity picture 1 on the board.
  Pictures[3] = picture;
  Pictures[27] = picture;
  for (const Placed& p : Figures) DrawCell(int16_t(p.x), int16_t(p.y), 1);
  DrawFloorCell(11, 9, 1);
  DrawFloorCell(11, 7, 0);
  // The status panel's portrait: enlarged when narrow, else as it is.
  DrawStatusPanel(1, 32, 682, 68);
  // The editor's preview of a floor and of an entity.
  std::memcpy(DrawingPalette, picture.palette, PaletteBytes);
  PutImage(682, 86, picture.image, 1);
  for (int n = 1; n <= 2; ++n) {
    DrawTile(682, 102, picture.image, Figures[n].shadow, Figures[n].orientation);
  }
  Pictures[3] = PictureSlot{};
  Pictures[27] = PictureSlot{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool booted = [] {
    fuzz::Boot("kw_fuzz_bitmap");
    fuzz::Stop(StartGraphics);
    SetGraphMode(276);
    SetUpBoard();
    return true;
  }();
  (void)booted;
  machine::ReleaseProgram();
  fuzz::WriteFile("GRAPHICS/SPC01", data, size);

  const uint32_t avail = MemAvail();
  PictureSlot slot;
  const int stop = fuzz::Stop([&] { LoadPicture("GRAPHICS\\SPC01", slot); });
  if (stop >= 0) {
    // Refused by name (1), shorter than its header promises (100), or too large for the
    // memory (203); the file is there, so never "not found".
    fuzz::Require(stop == 1 || stop == 100 || stop == 203, "stop code");
    fuzz::Require(stop != 203 || uint64_t(slot.Size) + PaletteBytes > avail, "room refused");
    return 0;
  }
  fuzz::Require(MemAvail() == avail - slot.Size - PaletteBytes, "only the two blocks kept");
  const uint32_t w = uint32_t(slot.image[0] | slot.image[1] << 8) + 1;
  const uint32_t h = uint32_t(slot.image[2] | slot.image[3] << 8) + 1;
  fuzz::Require(w == slot.Width && h == slot.Height, "image size as the header says");
  fuzz::Require(uint64_t(w) * h + 4 <= slot.Size, "image inside its block");
  for (int i = 0; i < PaletteBytes; ++i) fuzz::Require(slot.palette[i] <= 63, "6-bit colours");
  Draw(slot);
  return 0;
}

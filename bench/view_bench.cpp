// Speed of the board view: a whole board drawn cell by cell and a whole-board reveal, each
// given as a multiple of a memset of the whole frame buffer, the bound of any drawing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "board/board.h"
#include "console/console.h"
#include "gfx/video.h"
#include "host/headless/headless.h"
#include "machine/machine.h"
#include "view/cells.h"
#include "view/visibility.h"
#include "vs_memset.h"

namespace {

std::vector<uint8_t> Block(int w, int h, int seed) {
  std::vector<uint8_t> b(4 + size_t(w) * h);
  b[0] = uint8_t(w - 1);
  b[2] = uint8_t(h - 1);
  for (size_t i = 4; i < b.size(); ++i) b[i] = uint8_t((i * 7 + seed) % 250);
  // A transparent rim, as entity pictures have.
  for (int r = 0; r < h; ++r) b[4 + size_t(r) * w] = b[4 + size_t(r) * w + w - 1] = 255;
  return b;
}

std::vector<uint8_t> g_images[69];
std::vector<uint8_t> g_palettes[69];

// A board of four rooms with doors, every third cell holding a figure with a shadow.
void SetUpBoard() {
  machine::PowerOn();
  headless::Options options;
  options.stopAtScriptEnd = false;
  headless::Start(headless::Script{}, options);
  StartGraphics();
  SetGraphMode(276);
  BuildGeometryTables();
  InitEntityDefaults();
  for (int slot = 3; slot <= 68; ++slot) {
    g_images[slot] = slot <= 26 ? Block(24, 24, slot) : Block(20, 20, slot);
    g_palettes[slot].assign(PaletteBytes, 0);
    for (int i = 0; i < PaletteBytes; ++i) g_palettes[slot][i] = uint8_t((i * 5 + slot) % 64);
    Pictures[slot].image = g_images[slot].data();
    Pictures[slot].palette = g_palettes[slot].data();
    Pictures[slot].Size = uint32_t(g_images[slot].size());
  }
  GuiPicture.palette = g_palettes[3].data();
  for (int y = 0; y < BoardRows; ++y) {
    for (int x = 0; x < BoardColumns; ++x) {
      CellOf(FloorLayer, x, y) = uint8_t(1 + (x >= 13) + 2 * (y >= 9));
      CellOf(SpecialLayer, x, y) = uint8_t((x + y) % 3 == 0 ? 5 + (x % 10) : 0);
    }
  }
  DoorOf(13, 4) = 0x01;
  DoorOf(4, 9) = 0x20;
  DoorOf(20, 9) = 0x40;
  DoorOf(13, 14) = 0x08;
  for (int e = 5; e <= 14; ++e) {
    Entities[e].Picture = int8_t(e);
    Entities[e].OffsetA = 1;
    Entities[e].OffsetB = 1;
    Entities[e].Shadow = 2;
    Entities[e].Orientation = int8_t(e % 3);
  }
}

// The middle pixel of every cell: whether all of them were drawn since the frame was filled
// with white, a colour no tile of this board gives.
constexpr uint16_t White = 0xFFFF;
void FillWhite() {
  SetFillColour(0);
  DrawingPalette[0] = DrawingPalette[1] = DrawingPalette[2] = 63;
  Bar(0, 0, 799, 599);
}
// The cell (skipX, skipY) is not asked for.
bool EveryCellDrawn(int skipX = -1, int skipY = -1) {
  for (int y = 0; y < BoardRows; ++y) {
    for (int x = 0; x < BoardColumns; ++x) {
      if (x == skipX && y == skipY) continue;
      if (GetPixelRaw(uint16_t(ColumnX[x] + 12), uint16_t(RowY[y] + 12)) == White) return false;
    }
  }
  return true;
}

void BM_MemsetScreen(benchmark::State& state) {
  SetUpBoard();
  const VsMemset bound;
  for (auto _ : state) {
    std::memset(machine::VideoMemory(), 0x5A, FrameBytes);
    benchmark::ClobberMemory();
  }
  bound.Report(state);
}
BENCHMARK(BM_MemsetScreen)->Unit(benchmark::kMicrosecond);

// All 494 floors, then every figure, shaded as in play.
void BM_DrawWholeBoard(benchmark::State& state) {
  SetUpBoard();
  int figures = 0;
  for (uint8_t e : SpecialLayer) figures += e != 0 && Entities[e].Picture > 0;
  if (figures != 165) return state.SkipWithError("the board does not hold 165 figures");
  const VsMemset bound;
  FillWhite();
  for (auto _ : state) {
    for (int x = 0; x < BoardColumns; ++x) {
      for (int y = 0; y < BoardRows; ++y) DrawFloorCell(int16_t(x), int16_t(y), 1);
    }
    for (int x = 0; x < BoardColumns; ++x) {
      for (int y = 0; y < BoardRows; ++y) DrawCell(int16_t(x), int16_t(y), 1);
    }
    benchmark::ClobberMemory();
  }
  if (!EveryCellDrawn()) return state.SkipWithError("not every floor was drawn");
  bound.Report(state);
}
BENCHMARK(BM_DrawWholeBoard)->Unit(benchmark::kMicrosecond);

// A reveal from the middle of one area that covers the whole board.
void BM_RevealWholeBoard(benchmark::State& state) {
  SetUpBoard();
  std::memset(FloorLayer, 1, sizeof FloorLayer);
  const VsMemset bound;
  FillWhite();
  for (auto _ : state) {
    std::memset(SeenLayer, 0, sizeof SeenLayer);
    RevealFrom(12, 9);
    benchmark::ClobberMemory();
  }
  for (uint8_t seen : SeenLayer) {
    if (!seen) return state.SkipWithError("the reveal left a cell unseen");
  }
  // The reveal draws every cell but the one it is made from.
  if (!EveryCellDrawn(12, 9)) return state.SkipWithError("the reveal left a floor undrawn");
  bound.Report(state);
}
BENCHMARK(BM_RevealWholeBoard)->Unit(benchmark::kMicrosecond);

}  // namespace

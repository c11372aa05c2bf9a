// Speed of the graphics driver's primitives in the game's 800 x 600 16-bit mode, each also
// given as a multiple of one memset of the whole frame buffer (the bound of any full-screen
// drawing).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/font.h"
#include "gfx/video.h"
#include "host/headless/headless.h"
#include "machine/machine.h"
#include "vs_memset.h"

namespace {

void StartGameMode() {
  machine::PowerOn();
  headless::Options options;
  options.stopAtScriptEnd = false;
  headless::Start(headless::Script{}, options);
  InitFonts();
  SetGraphMode(276);
}

void BM_FrameMemset(benchmark::State& state) {
  StartGameMode();
  const VsMemset bound;
  for (auto _ : state) {
    std::memset(machine::VideoMemory(), 0x5A, FrameBytes);
    benchmark::ClobberMemory();
  }
  bound.Report(state);
}
BENCHMARK(BM_FrameMemset);

void BM_BarWholeScreen(benchmark::State& state) {
  StartGameMode();
  uint8_t colour = 0;
  const VsMemset bound;
  for (auto _ : state) {
    SetFillColour(++colour);
    Bar(0, 0, 799, 599);
    benchmark::ClobberMemory();
  }
  bound.Report(state);
}
BENCHMARK(BM_BarWholeScreen);

// A 24 x 24 entity picture with a quarter of its pixels in the key colour.
void BM_PutImage24WithKey(benchmark::State& state) {
  StartGameMode();
  std::vector<uint8_t> image(4 + 24 * 24);
  image[0] = image[2] = 23;
  for (int i = 0; i < 24 * 24; ++i) image[4 + i] = uint8_t(i % 4 == 0 ? 255 : i % 200);
  SetTransparentKey(255);
  uint16_t x = 0;
  const VsMemset bound;
  for (auto _ : state) {
    PutImage(x, 100, image.data(), 1);
    x = uint16_t((x + 25) % 775);
    benchmark::ClobberMemory();
  }
  bound.Report(state);
}
BENCHMARK(BM_PutImage24WithKey);

// A line of 80 characters in a 16-row font whose glyphs have about half their bits set.
void BM_OutTextXY80(benchmark::State& state) {
  StartGameMode();
  static uint8_t glyphs[256 * 16];
  for (int i = 0; i < 256 * 16; ++i) glyphs[i] = uint8_t(i * 37 % 256);
  FontTable[6] = FontSlot{glyphs, 8, 16, -3};
  SetFont(6);
  SetColour(15);
  std::string line;
  for (int i = 0; i < 80; ++i) line += char('A' + i % 58);
  const VsMemset bound;
  std::memset(machine::VideoMemory(), 0, FrameBytes);
  for (auto _ : state) {
    OutTextXY(0, 300, line);
    benchmark::ClobberMemory();
  }
  // The line ends past the middle of the screen and sits in rows 297 to 312 only.
  const uint8_t* frame = machine::VideoMemory();
  auto drawn = [&](size_t at) { return frame[at] != 0 || frame[at + 1] != 0; };
  bool farRight = false, outside = false;
  for (size_t y = 0; y < 600; ++y) {
    for (size_t x = 0; x < 800; ++x) {
      if (!drawn(2 * (y * 800 + x))) continue;
      if (y < 297 || y > 312) outside = true;
      if (x >= 400) farRight = true;
    }
  }
  if (!farRight || outside) return state.SkipWithError("the line is not where it should be");
  bound.Report(state);
}
BENCHMARK(BM_OutTextXY80);

}  // namespace

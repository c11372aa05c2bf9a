// Speed of the graphics driver's primitives in the game's 800 x 600 16-bit mode, each also
// given as a multiple of one memset of the whole frame buffer (the bound of any full-screen
// drawing): "vs_memset" 2 means the operation costs two full-screen memsets.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/font.h"
#include "gfx/video.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"

namespace {

void StartGameMode() {
  machine::PowerOn();
  headless::Options options;
  options.stopAtScriptEnd = false;
  headless::Start(headless::Script{}, options);
  InitFonts();
  SetGraphMode(276);
}

// Seconds of one memset of the 800 x 600 x 2-byte frame buffer, measured once.
double MemsetSeconds() {
  static const double seconds = [] {
    uint8_t* frame = machine::VideoMemory();
    auto start = std::chrono::steady_clock::now();
    constexpr int Rounds = 2000;
    for (int i = 0; i < Rounds; ++i) {
      std::memset(frame, i, 800 * 600 * 2);
      benchmark::DoNotOptimize(frame);
      benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / Rounds;
  }();
  return seconds;
}

using Clock = std::chrono::steady_clock;

void CompareToMemset(benchmark::State& state, Clock::time_point start) {
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  double perIteration =
      seconds / double(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["vs_memset"] = perIteration / MemsetSeconds();
}

void BM_FrameMemset(benchmark::State& state) {
  StartGameMode();
  Clock::time_point start = Clock::now();
  for (auto _ : state) {
    std::memset(machine::VideoMemory(), 0x5A, 800 * 600 * 2);
    benchmark::ClobberMemory();
  }
  CompareToMemset(state, start);
}
BENCHMARK(BM_FrameMemset);

void BM_BarWholeScreen(benchmark::State& state) {
  StartGameMode();
  uint8_t colour = 0;
  Clock::time_point start = Clock::now();
  for (auto _ : state) {
    SetFillColour(++colour);
    Bar(0, 0, 799, 599);
    benchmark::ClobberMemory();
  }
  CompareToMemset(state, start);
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
  Clock::time_point start = Clock::now();
  for (auto _ : state) {
    PutImage(x, 100, image.data(), 1);
    x = uint16_t((x + 25) % 775);
    benchmark::ClobberMemory();
  }
  CompareToMemset(state, start);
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
  Clock::time_point start = Clock::now();
  for (auto _ : state) {
    OutTextXY(0, 300, line);
    benchmark::ClobberMemory();
  }
  CompareToMemset(state, start);
}
BENCHMARK(BM_OutTextXY80);

}  // namespace

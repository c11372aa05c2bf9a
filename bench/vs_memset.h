// Every speed figure as a multiple of the physical bound: one memset of the whole 800 x 600 x
// 2-byte frame buffer, timed in the same process right before and right after the benchmark's
// own loop, so that a busy or a slow machine moves both alike. "vs_memset" 2 means one
// iteration costs two full-screen memsets.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "machine/machine.h"

constexpr size_t FrameBytes = 800 * 600 * 2;

// Seconds of one memset of the frame, as it stands right now: the median of 15 batches of 20.
inline double MemsetSecondsNow() {
  using Clock = std::chrono::steady_clock;
  uint8_t* frame = machine::VideoMemory();
  std::array<double, 15> batches{};
  for (double& seconds : batches) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < 20; ++i) {
      std::memset(frame, 0x5A ^ i, FrameBytes);
      benchmark::DoNotOptimize(frame);
      benchmark::ClobberMemory();
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count() / 20;
  }
  std::nth_element(batches.begin(), batches.begin() + 7, batches.end());
  return batches[7];
}

// Times the benchmark's loop against the memsets beside it: make one before the loop (it times
// the first memsets) and call Report after it. The bound is the faster of the two memset
// times, so a memset slowed by a passing load never flatters the ratio.
struct VsMemset {
  using Clock = std::chrono::steady_clock;
  double before = MemsetSecondsNow();
  Clock::time_point start = Clock::now();

  void Report(benchmark::State& state) const {
    const double loop = std::chrono::duration<double>(Clock::now() - start).count();
    const double memset = std::min(before, MemsetSecondsNow());
    const double iterations = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["vs_memset"] = loop / iterations / memset;
  }
};

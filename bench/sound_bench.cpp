// Speed of the sound path: one refill of the buffer from four voices (the interrupt's work),
// an hour of virtual time with the card running, and the player's rendering of 10 ms of
// sound and of silence.
#include <benchmark/benchmark.h>

#include <memory>

#include "console/console.h"
#include "console/runtime.h"
#include "host/headless/headless.h"
#include "machine/machine.h"
#include "sound/sound.h"
#include "vs_memset.h"

namespace {

void Boot() {
  machine::PowerOn();
  headless::Options options;
  options.stopAtScriptEnd = false;
  options.maxTime = 8000000;
  headless::Start(headless::Script{}, options);
}

uint8_t* Sample(uint32_t size) {
  auto* data = static_cast<uint8_t*>(GetMem(size));
  for (uint32_t i = 0; i < size; ++i) data[i] = uint8_t(i * 7);
  return data;
}

}  // namespace

static void BM_FillHalfWithFourVoices(benchmark::State& state) {
  Boot();
  AllocDmaBuffer(8192);
  SetupPlayback(11025, 8, 2, 4);
  uint8_t* data = Sample(60000);
  const VsMemset bound;
  for (auto _ : state) {
    for (int v = 1; v <= 4; ++v) Voices[v] = Voice{};
    for (int v = 1; v <= 4; ++v) StartVoice(data, 60000, 0);
    FillHalf();
    benchmark::DoNotOptimize(DmaBuffer[100]);
  }
  bound.Report(state);
}
BENCHMARK(BM_FillHalfWithFourVoices);

static void BM_VirtualHourWithTheCardRunning(benchmark::State& state) {
  const VsMemset bound;
  for (auto _ : state) {
    Boot();
    machine::SetEnvironment({"BLASTER=A220 I5 D1"});
    StartSound();
    SetupPlayback(11025, 8, 2, 4);
    StartPlayback();
    Samples[0].data = Sample(20000);
    Samples[0].size = 20000;
    PlaySample(0, 1000000);  // sound all the time
    Delay(360000);
    benchmark::DoNotOptimize(machine::PlayedBlockCount());
  }
  bound.Report(state);
}
BENCHMARK(BM_VirtualHourWithTheCardRunning)->Unit(benchmark::kMillisecond);

static void BM_Render10MsAt48k(benchmark::State& state) {
  auto renderer = std::make_unique<machine::AudioRenderer>();
  machine::AudioBlock block;
  block.bytes = machine::AudioBlockBytes;
  for (int i = 0; i < block.bytes; ++i) block.data[i] = uint8_t(i * 3);
  int16_t out[2 * 480];
  double t = 0;
  const VsMemset bound;
  for (auto _ : state) {
    if (renderer->blockCount < 2) {
      block.time = uint64_t(t);
      renderer->AddBlock(block);
      renderer->AddSpeaker(uint64_t(t), 716);
    }
    renderer->Render(out, 480, t);
    t += 10000;
    benchmark::DoNotOptimize(out[5]);
  }
  bound.Report(state);
}
BENCHMARK(BM_Render10MsAt48k);

// The card running silent, as it does whenever no effect plays: the player's thread's cost
// while the game waits.
static void BM_Render10MsOfSilenceAt48k(benchmark::State& state) {
  auto renderer = std::make_unique<machine::AudioRenderer>();
  machine::AudioBlock block;
  block.bytes = machine::AudioBlockBytes;
  for (int i = 0; i < block.bytes; ++i) block.data[i] = 0x80;
  int16_t out[2 * 480];
  double t = 0;
  const VsMemset bound;
  for (auto _ : state) {
    if (renderer->blockCount < 2) {
      block.time = uint64_t(t);
      renderer->AddBlock(block);
    }
    renderer->Render(out, 480, t);
    t += 10000;
    benchmark::DoNotOptimize(out[5]);
  }
  bound.Report(state);
}
BENCHMARK(BM_Render10MsOfSilenceAt48k);

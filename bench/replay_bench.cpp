// Speed of the headless machine: how long an hour of virtual time takes to replay.
#include <benchmark/benchmark.h>

#include "console/console.h"
#include "host/headless/headless.h"
#include "machine/machine.h"
#include "vs_memset.h"

// A program that spends an hour polling the clock, as the game's waits and cursors do.
static void BM_VirtualHourOfPolling(benchmark::State& state) {
  const VsMemset bound;
  for (auto _ : state) {
    machine::PowerOn();
    headless::Options options;
    options.stopAtScriptEnd = false;
    options.maxTime = 360000 + 100;
    headless::Start(headless::Script{}, options);
    Delay(360000);
    benchmark::DoNotOptimize(RandomSeed);
  }
  bound.Report(state);
}
BENCHMARK(BM_VirtualHourOfPolling)->Unit(benchmark::kMillisecond);

// An hour of typing: a key every half second, each read with the keyboard polled in between.
static void BM_VirtualHourOfKeys(benchmark::State& state) {
  headless::Script script;
  std::string text;
  for (int i = 0; i < 7200; ++i) text += i % 2 ? "Up " : "Down ";
  std::string error;
  headless::ParseScript("gap 50 " + text, script, error);
  const VsMemset bound;
  for (auto _ : state) {
    machine::PowerOn();
    headless::Start(script, headless::Options{});
    try {
      for (;;) {
        while (!KeyPressed()) {
        }
        ReadKey();
      }
    } catch (const machine::MachineStop&) {
    }
  }
  bound.Report(state);
}
BENCHMARK(BM_VirtualHourOfKeys)->Unit(benchmark::kMillisecond);

// The machine's host in the window: the machine's clock, the poll points (the window's events,
// a present when one is due, a sleep when the program only waits), the boot, and the figures
// of the run.

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "host/common/clock.h"
#include "host/sdl/window.h"
#include "host/sdl/window_internal.h"
#include "machine/machine.h"

namespace sdlhost {
namespace win {

namespace {

// Events are pumped at most this often while the program polls without waiting.
constexpr uint64_t PumpInterval = 1000;  // microseconds

}  // namespace

const Clock::time_point g_processStart = Clock::now();
Clock::time_point g_boot = g_processStart;
void (*g_pollHook)(machine::PollKind) = nullptr;
uint64_t g_nextPump = 0;
// The machine's time moves at its poll points only, as the headless machine's does: what the
// program reads between two of them is the same instant (and a recording can hold it).
uint64_t g_machineNow = 0;
uint64_t (*g_testClock)(machine::PollKind, uint64_t) = nullptr;
uint32_t g_testBoot = 0;
Stats g_stats;
KeyWatch g_keyWatch;

uint64_t Micros() {
  return uint64_t(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - g_boot).count());
}

namespace {

void WatchKey(machine::PollKind kind) {
  KeyWatch& w = g_keyWatch;
  const machine::KeyboardBuffer& keys = machine::Keyboard();
  if (w.state == KeyWatch::State::Waiting && keys.head == keys.tail) {
    w.state = KeyWatch::State::Taken;
    w.marks = w.pollMarks;
  }
  const bool looksForKey =
      kind == machine::PollKind::KeyCheck || kind == machine::PollKind::KeyWait;
  if (w.state == KeyWatch::State::Taken && looksForKey) {
    w.state = machine::FrameMarks != w.marks ? KeyWatch::State::Drawn : KeyWatch::State::None;
  }
  w.pollMarks = machine::FrameMarks;
}

}  // namespace

uint64_t Elapsed() {
  return g_machineNow;
}

namespace {

host::Spins g_spins;

void PollHost(machine::PollKind kind) {
  if (g_pollHook) g_pollHook(kind);
  ++g_stats.polls;
  uint64_t now = Micros();
  if (kind == machine::PollKind::KeyWait) {
    // The program can do nothing until a key arrives: draw what it left, then sleep until
    // the next event (or until a present held back by the refresh rate is due).
    bool held = PresentIfChanged(now);
    int timeout = held ? int((g_nextPresent - now + 999) / 1000) : 500;
    // The sound card needs its next block by its deadline; wake up for it.
    uint64_t deadline = machine::NextAudioDeadline();
    if (g_heldWord) deadline = std::min(deadline, g_nextRepeat);  // a held direction repeats
    if (deadline != UINT64_MAX) {
      timeout = deadline <= now ? 0 : std::min<int64_t>(timeout, int64_t((deadline - now) / 1000));
    }
    WaitForEvent(timeout);
    RepeatHeld(Micros());
    PresentIfChanged(Micros());
    g_spins.count = 0;
    return;
  }
  if (now >= g_nextPump) {
    Drain();
    RepeatHeld(now);
    g_nextPump = now + PumpInterval;
  }
  if (now >= g_nextPresent) PresentIfChanged(now);

  // A program that polls again and again within one tick without drawing is waiting for
  // the clock or for input: let the processor rest until either comes.
  if (!g_spins.Spun(host::TickAt(now))) return;
  if (TakeChanges()) {
    g_forcePresent = true;  // still drawing: show it at the next refresh, no sleep
    return;
  }
  now = Micros();
  int timeout = host::MillisToNextTick(now);
  if (g_forcePresent && g_nextPresent > now) {
    timeout = std::min(timeout, int((g_nextPresent - now + 999) / 1000));
  }
  WaitForEvent(timeout);
}

}  // namespace

void Poll(machine::PollKind kind) {
  WatchKey(kind);
  if (g_testClock) {
    // The test's time, and the window's events at every poll point, without waiting.
    g_machineNow = g_testClock(kind, g_machineNow);
    if (g_pollHook) g_pollHook(kind);
    ++g_stats.polls;
    Drain();
    PresentIfChanged(Micros());
    return;
  }
  PollHost(kind);
  g_machineNow = Micros();
}

void ResetWindowTimes() {
  g_nextPresent = g_nextPump = g_nextRepeat = 0;
  g_spins.Reset();
}

}  // namespace win

using namespace win;

uint64_t MachineMicros() {
  return Micros();
}

void BootMachine() {
  ResetWindowTimes();
  g_boot = Clock::now();
  g_machineNow = 0;
  g_keyWatch = KeyWatch{};
  machine::Host host;
  host.Elapsed = Elapsed;
  host.Poll = Poll;
  host.MouseWarped = MouseWarped;
  machine::Boot(host, g_testClock ? g_testBoot : host::TimeOfDayHundredths());
}

void PrintStats() {
  uint64_t ms = Micros() / 1000;
  std::fprintf(stderr,
               "kryptwalk: %llu ms, first frame after %.1f ms, %llu polls, %llu presents, "
               "%llu sleeps, %llu keys, key to present (%llu keys that changed the screen): "
               "mean %.2f ms, worst %.2f ms\n",
               (unsigned long long)ms, g_stats.firstFrameMillis, (unsigned long long)g_stats.polls,
               (unsigned long long)g_stats.presents, (unsigned long long)g_stats.sleeps,
               (unsigned long long)g_stats.keys, (unsigned long long)g_stats.keyPresents,
               g_stats.keyPresents ? g_stats.totalKeyToPresent / 1000.0 / g_stats.keyPresents : 0.0,
               g_stats.worstKeyToPresent / 1000.0);
}

}  // namespace sdlhost

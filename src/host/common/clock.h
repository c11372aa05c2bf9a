// The host clock's arithmetic: the machine's timer ticks on a host's microseconds, the count
// of polls that tells a waiting program from a busy one, and the time of day at boot.
#pragma once

#include <cstdint>

namespace host {

// The timer tick (65536 / 1193180 s) that `micros` of the machine's clock fall in.
uint32_t TickAt(uint64_t micros);
// Milliseconds from `micros` to the next timer tick, rounded up.
int MillisToNextTick(uint64_t micros);

// Polls within one timer tick after which a program that draws nothing is taken to be
// waiting: the host then sleeps until the next tick or the next event.
constexpr int SpinLimit = 48;

// The polls counted within one tick.
struct Spins {
  uint32_t tick = 0;
  int count = 0;

  // Counts a poll in `now` (a tick); true at the SpinLimit-th poll in one tick, when the
  // count starts afresh. A new tick starts the count and is never a spin.
  bool Spun(uint32_t now) {
    if (now != tick) {
      tick = now;
      count = 0;
      return false;
    }
    if (++count < SpinLimit) return false;
    count = 0;
    return true;
  }
  void Reset() { *this = Spins{}; }
};

// The local time of day in hundredths of a second since midnight: the DOS clock at boot.
uint32_t TimeOfDayHundredths();

}  // namespace host

/*
 * Stateless integer conversions: elapsed microseconds to timer ticks and waits, and the host's
 * local clock to hundredths.
 */
#include "host/common/clock.h"

#include <chrono>
#include <ctime>

namespace host {

uint32_t TickAt(uint64_t micros) {
  return uint32_t(micros * 1193180 / (65536ull * 1000000ull));
}

int MillisToNextTick(uint64_t micros) {
  uint64_t ticks = micros * 1193180 / (65536ull * 1000000ull);
  // Rounded up to the first microsecond inside the next tick, so the wait never ends short of it:
  // from 0, 54926, hence 55 ms.
  uint64_t next = ((ticks + 1) * 65536ull * 1000000ull + 1193179) / 1193180;
  return int((next - micros + 999) / 1000);
}

uint32_t TimeOfDayHundredths() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  // std::tm stops at whole seconds; this supplies the fraction.
  auto sinceSecond = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count() %
                     1000;
  return uint32_t(local.tm_hour * 360000 + local.tm_min * 6000 + local.tm_sec * 100 +
                  sinceSecond / 10);
}

}  // namespace host

#include "view/pulse.h"

#include "console/console.h"
#include "view/cells.h"

namespace {

constexpr uint32_t HalfADay = 12 * 360000;

bool Moved(uint32_t now, uint32_t last) {
  return now != last;
}

bool Later(uint32_t now, uint32_t last) {
  return now > last || (last != NeverPulse && last - now > HalfADay);
}

// Turns the colour at the limits, then steps it and draws the frame when the clock is due.
void Step(Pulse& pulse, bool (*due)(uint32_t now, uint32_t last), int16_t x, int16_t y) {
  if (pulse.colour > pulse.high) pulse.step = -1;
  if (pulse.colour < pulse.low) pulse.step = 1;
  const uint32_t now = GetTime();
  if (due(now, pulse.lastTime)) {
    pulse.colour = uint8_t(pulse.colour + pulse.step);
    pulse.lastTime = now;
    FrameCell(x, y, pulse.colour);
  }
}

}  // namespace

void PulseWhenMoved(Pulse& pulse, int16_t x, int16_t y) {
  Step(pulse, Moved, x, y);
}

void PulseWhenLater(Pulse& pulse, int16_t x, int16_t y) {
  Step(pulse, Later, x, y);
}

// The pulsing cell frame: its colour runs up and down between two limits, one step each time
// the clock has moved on. The editor's cursor and, in play, the hero and his target pulse.
#pragma once

#include <cstdint>
#include <limits>

struct Pulse {
  uint8_t colour;  // the colour of the last step
  uint8_t low;     // below low the colour turns up, above high down
  uint8_t high;
  int8_t step = 0;
  uint32_t lastTime = 0;  // the clock at the last step
};

// The frames on the red ramp of the interface palette (16 to 23) and on the blue one (32 to
// 39); each starts above its range and turns down at its first step.
constexpr Pulse RedPulse{23, 17, 22};
constexpr Pulse BluePulse{39, 33, 38};

// A last frame time that no clock is later than: under PulseWhenLater the frame never pulses.
constexpr uint32_t NeverPulse = std::numeric_limits<uint32_t>::max();

// One pulse of the frame on cell (x, y) under the editor's rule: the frame steps whenever the
// clock differs from the last frame time, also when it went back to 0 at midnight.
void PulseWhenMoved(Pulse& pulse, int16_t x, int16_t y);
// The same under the rule of a hero's turn: the frame steps when the clock is later than the
// last frame time, or went back to 0 at midnight (it is then far below the last frame time).
void PulseWhenLater(Pulse& pulse, int16_t x, int16_t y);

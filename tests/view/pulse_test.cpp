// The pulsing frame: the editor's and the turn's clock rules, and the run of its colours.
// Both rules across midnight are played in tests/harness/midnight_test.cpp.
#include "view/pulse.h"

#include <vector>

#include "support/case_names.h"
#include "view/view_fixture.h"

namespace {

// The frame's top-left corner on cell (3, 4).
uint16_t Corner() {
  return GetPixelRaw(uint16_t(ColumnX[3] + 2), uint16_t(RowY[4] + 2));
}

struct ClockCase {
  const char* what;
  void (*pulse)(Pulse&, int16_t, int16_t);
  int32_t lastFromNow;  // the last frame time, in hundredths from the clock now
  bool never;           // the last frame time is NeverPulse
  bool steps;
};

void PrintTo(const ClockCase& c, std::ostream* out) {
  *out << c.what;
}

class PulseTest : public ViewTest {};

class PulseClockTest : public ViewTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(PulseClockTest, StepsAndDrawsOnlyWhenItsRuleSaysTheClockMovedOn) {
  const ClockCase& c = GetParam();
  ClearScreen();
  const uint32_t now = GetTime();
  Pulse pulse = BluePulse;
  pulse.lastTime = c.never ? NeverPulse : uint32_t(int64_t(now) + c.lastFromNow);
  const uint32_t last = pulse.lastTime;
  c.pulse(pulse, 3, 4);
  EXPECT_EQ(pulse.colour, c.steps ? 38 : 39);
  EXPECT_EQ(pulse.lastTime, c.steps ? now : last);
  EXPECT_EQ(Corner(), c.steps ? TestPixel(38) : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PulseClockTest,
    ::testing::Values(ClockCase{"editor same clock", PulseWhenMoved, 0, false, false},
                      ClockCase{"editor later clock", PulseWhenMoved, -1, false, true},
                      ClockCase{"editor clock set back", PulseWhenMoved, 100, false, true},
                      ClockCase{"turn same clock", PulseWhenLater, 0, false, false},
                      ClockCase{"turn later clock", PulseWhenLater, -1, false, true},
                      ClockCase{"turn clock set back", PulseWhenLater, 100, false, false},
                      ClockCase{"turn never", PulseWhenLater, 0, true, false}),
    NamedByWhat());

TEST_F(PulseTest, APulseRunsOneColourPastEachLimitAndBack) {
  Pulse pulse = RedPulse;
  std::vector<int> colours;
  for (int k = 0; k < 16; ++k) {
    pulse.lastTime = GetTime() - 1;
    PulseWhenLater(pulse, 3, 4);
    colours.push_back(pulse.colour);
    ASSERT_EQ(Corner(), TestPixel(pulse.colour)) << k;
  }
  EXPECT_EQ(colours,
            (std::vector<int>{22, 21, 20, 19, 18, 17, 16, 17, 18, 19, 20, 21, 22, 23, 22, 21}));
}

}  // namespace

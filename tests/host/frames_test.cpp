#include "host/common/frames.h"

#include <gtest/gtest.h>

#include "host/common/clock.h"
#include "machine/machine_video.h"
#include "support/machine_fixture.h"

namespace {

using host::Taken;
using host::Track;

class FramesTest : public MachineTest {
 protected:
  // What the host sent on: nothing is left to send.
  static void Sent(host::Frames& f) {
    f.top = f.left = 1 << 30;
    f.bottom = f.right = -1;
  }
};

// A 16-bit screen: a marked store is seen at once, in its row and (where the host tracks them)
// its columns; an unmarked one only at the next whole compare, a second on.
TEST_F(FramesTest, AStoreIsSeenInItsRowsAndColumns) {
  for (Track track : {Track::Rows, Track::RowsAndColumns}) {
    const bool columns = track == Track::RowsAndColumns;
    ASSERT_EQ(machine::VbeSetMode(0x114), machine::VbeOk);
    host::Frames f;
    EXPECT_EQ(host::TakeChanges(f, 0, track), Taken::NewScreen);
    EXPECT_EQ(f.shown.width, 800);
    EXPECT_EQ(f.shadow.size(), 800u * 600 * 2);
    EXPECT_EQ(host::TakeChanges(f, 1000, track), Taken::Nothing);

    Sent(f);
    const size_t pitch = size_t(f.shown.pitch);
    machine::VideoMemory()[100 * pitch + 2 * 30] = 0xFF;      // row 100, pixel 30
    machine::VideoMemory()[102 * pitch + 2 * 40 + 1] = 0xFF;  // row 102, pixel 40
    machine::MarkRows(100, 102);
    EXPECT_EQ(host::TakeChanges(f, 2000, track), Taken::Changed);
    EXPECT_EQ(f.top, 100);
    EXPECT_EQ(f.bottom, 102);
    if (columns) {
      EXPECT_EQ(f.left, 30);
      EXPECT_EQ(f.right, 40);
    }
    EXPECT_EQ(f.shadow[100 * pitch + 2 * 30], 0xFF);

    Sent(f);
    machine::VideoMemory()[500 * pitch] = 0x12;  // unmarked
    EXPECT_EQ(host::TakeChanges(f, 3000, track), Taken::Nothing);
    EXPECT_EQ(host::TakeChanges(f, 1000000, track), Taken::Changed);
    // The window sends the rows compared, the page only the changed span.
    EXPECT_EQ(f.top, columns ? 500 : 0);
    EXPECT_EQ(f.bottom, columns ? 500 : 599);
    EXPECT_EQ(f.shadow[500 * pitch], 0x12);
  }
}

// Text mode: a change of the text screen is a change of the picture; the host that tracks
// columns is told to send it all.
TEST_F(FramesTest, TheTextScreenIsTheExtraRegion) {
  for (Track track : {Track::Rows, Track::RowsAndColumns}) {
    machine::BiosSetMode(3);
    host::Frames f;
    EXPECT_EQ(host::TakeChanges(f, 0, track), Taken::NewScreen);
    EXPECT_FALSE(f.sawGraphics);
    Sent(f);
    machine::TextMemory()[2 * 81] = 'K';
    EXPECT_EQ(host::TakeChanges(f, 1000, track), Taken::Changed);
    EXPECT_EQ(f.top, track == Track::RowsAndColumns ? 0 : 1 << 30);
    EXPECT_EQ(host::TakeChanges(f, 2000, track), Taken::Nothing);
  }
}

TEST(HostClockTest, TicksAndSpins) {
  // A tick is 65536 / 1193180 s, 54925.4 microseconds.
  EXPECT_EQ(host::TickAt(0), 0u);
  EXPECT_EQ(host::TickAt(54925), 0u);
  EXPECT_EQ(host::TickAt(54926), 1u);
  EXPECT_EQ(host::TickAt(3600000000ull), 65543u);
  EXPECT_EQ(host::MillisToNextTick(0), 55);
  EXPECT_EQ(host::MillisToNextTick(54000), 1);
  EXPECT_EQ(host::MillisToNextTick(54926), 55);

  host::Spins spins;
  EXPECT_FALSE(spins.Spun(7));  // a new tick
  for (int i = 1; i < host::SpinLimit; ++i) EXPECT_FALSE(spins.Spun(7)) << i;
  EXPECT_TRUE(spins.Spun(7));
  EXPECT_FALSE(spins.Spun(7));  // counted afresh
  EXPECT_FALSE(spins.Spun(8));
  EXPECT_EQ(spins.count, 0);
}

}  // namespace

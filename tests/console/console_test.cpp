#include "console/console.h"

#include "console/runtime.h"
#include "support/machine_fixture.h"

using ConsoleTest = MachineTest;

TEST_F(ConsoleTest, RandomFollowsTheLinearCongruence) {
  // From seed 0 the first number sets the seed to 1 and gives 0.
  EXPECT_EQ(Random(1), 0);
  EXPECT_EQ(RandomSeed, 1u);
  RandomSeed = 0;
  const uint16_t expected[] = {0, 3, 86, 20, 27, 67};
  for (uint16_t value : expected) EXPECT_EQ(Random(99), value);
  // The range is inclusive and Random(0) is always 0.
  for (int i = 0; i < 1000; ++i) {
    EXPECT_LE(Random(3), 3);
    EXPECT_EQ(Random(0), 0);
  }
}

TEST_F(ConsoleTest, RandomizeSeedsFromTheTimeOfDay) {
  Boot(12 * 360000 + 34 * 6000 + 56 * 100 + 78);
  Randomize();
  // The clock starts on the first tick at or after 12:34:56.78, which DOS reads as .83.
  EXPECT_EQ(RandomSeed, (56u * 256 + 83) * 65536 + (12u * 256 + 34));
}

TEST_F(ConsoleTest, DigitsValueCountsEveryPosition) {
  const std::pair<const char*, int32_t> cases[] = {
      {"123", 123}, {"1x3", 103}, {"-5", 5}, {"", 0}, {"0000000009", 9}, {"2147483647", 2147483647},
      {"12 ", 120}, {"x", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(DigitsValue(text), value) << text;
}

TEST_F(ConsoleTest, IntToStrWritesPlainDecimal) {
  EXPECT_EQ(IntToStr(-12), "-12");
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-2147483647 - 1), "-2147483648");
}

TEST_F(ConsoleTest, SoundProgramsTheTimerWithALimitedDivisor) {
  const std::pair<uint16_t, uint16_t> cases[] = {{1200, 1667}, {100, 20000}, {10, 30000},
                                                 {10000, 300}, {1, 30000},   {65535, 300}};
  for (const auto& [value, divisor] : cases) {
    Sound(value);
    EXPECT_EQ(machine::Speaker().divisor, divisor) << value;
    EXPECT_TRUE(machine::SpeakerSounding());
  }
  Sound(1200);
  EXPECT_NEAR(machine::SpeakerLog().back().hertz, 715.8, 0.05);
  NoSound();
  EXPECT_FALSE(machine::SpeakerSounding());
  EXPECT_EQ(machine::SpeakerLog().back().hertz, 0);
}

TEST_F(ConsoleTest, ExtendedKeysArriveAsZeroThenTheScanCode) {
  machine::PushKey(0x4800);  // up arrow
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(PendingKey, 9999);
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 72);
  EXPECT_FALSE(KeyPressed());
  machine::PushKey(0x1C0D);
  EXPECT_EQ(ReadKey(), 13);
  EXPECT_EQ(PendingKey, 13);
  // A scan code of 0 is still the second half: nothing stays pending after it.
  machine::PushKey(0x0000);
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_FALSE(KeyPressed());
}

TEST_F(ConsoleTest, TheKeyboardBufferHoldsFifteenKeys) {
  for (int i = 0; i < 20; ++i) machine::PushKey(uint16_t(0x1E00 | ('a' + i)));
  std::string typed;
  while (KeyPressed()) typed += char(ReadKey());
  EXPECT_EQ(typed, "abcdefghijklmno");
  machine::PushKey(0x1E61);
  FlushKeys();
  EXPECT_FALSE(KeyPressed());
}

TEST_F(ConsoleTest, DelayWaitsOnTheDosClock) {
  for (int n : {0, 1}) {
    uint64_t before = headless::Now();
    Delay(n);
    // The target lies in the past: the first reading after it ends the wait.
    EXPECT_EQ(headless::Now() - before, 2000u) << n;
  }
  uint32_t start = GetTime();
  Delay(40);
  uint32_t end = GetTime();
  EXPECT_GE(end - start, 39u);
  EXPECT_LE(end - start, 46u);
}

TEST_F(ConsoleTest, TheClockMovesInTicks) {
  uint32_t last = GetTime(), steps = 0;
  while (steps < 50) {
    uint32_t now = GetTime();
    if (now != last) {
      EXPECT_TRUE(now - last == 5 || now - last == 6) << now - last;
      last = now;
      ++steps;
    }
  }
}

TEST_F(ConsoleTest, DelayEndsAtMidnight) {
  Boot(8640000 - 20);  // 23:59:59.80
  Delay(100);
  EXPECT_LT(GetTime(), 50u);
}

TEST_F(ConsoleTest, StartUpMarksTheFirstRowAndReportsMemory) {
  ::testing::internal::CaptureStdout();
  StartConsole();
  std::string out = ::testing::internal::GetCapturedStdout();
  const uint8_t* text = machine::TextMemory();
  for (int column = 0; column < 80; ++column) EXPECT_EQ(text[2 * column + 1], 0x4F);
  EXPECT_EQ(text[80 * 2 + 1], 7);
  std::string memory = "Available base-memory: " + IntToStr(int32_t(MemAvail())) +
                       " Bytes. Largest block: " + IntToStr(int32_t(MaxAvail())) + " Bytes.\r\n";
  EXPECT_NE(out.find(memory), std::string::npos) << out;
  // The second text row shows the memory line.
  std::string row;
  for (int column = 0; column < 23; ++column) row += char(text[2 * (80 + column)]);
  EXPECT_EQ(row, "Available base-memory: ");
}

TEST_F(ConsoleTest, AFailedStartUpLineIsTheFatalStop) {
  machine::SetStdOutFailing(true);
  ::testing::internal::CaptureStdout();
  try {
    StartConsole();
    FAIL() << "no stop";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, 101);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Runtime error 101\r\n");
}

TEST_F(ConsoleTest, MouseRangeAndPosition) {
  EXPECT_EQ(MouseReset(), 0xFFFF);
  SetMouseRange(0, 0, 799, 599);
  SetMousePos(900, -5);
  int16_t x, y;
  uint16_t buttons;
  GetMouseState(x, y, buttons);
  EXPECT_EQ(x, 799);
  EXPECT_EQ(y, 0);
  machine::SetMouseFromHost(100, 200, 1);
  GetMouseState(x, y, buttons);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 200);
  EXPECT_EQ(buttons, 1);
}

// The window may hand over a press and its release, or a whole double click, between two
// reads of the mouse: every change still reaches the program, one per read, where it happened.
TEST_F(ConsoleTest, EveryPressAndReleaseReachesTheProgramInTurn) {
  MouseReset();
  SetMouseRange(0, 0, 799, 599);
  machine::SetMouseFromHost(100, 200, 1);
  machine::SetMouseFromHost(100, 200, 0);
  machine::SetMouseFromHost(300, 400, 2);
  machine::SetMouseFromHost(310, 410, 0);
  machine::SetMouseFromHost(500, 500, 0);  // a move without a change of the buttons
  struct Read {
    int16_t x, y;
    uint16_t buttons;
  } expected[] = {{100, 200, 1}, {100, 200, 0}, {300, 400, 2}, {310, 410, 0}, {500, 500, 0}};
  for (const Read& e : expected) {
    int16_t x, y;
    uint16_t buttons;
    GetMouseState(x, y, buttons);
    EXPECT_EQ(buttons, e.buttons);
    EXPECT_EQ(x, e.x);
    EXPECT_EQ(y, e.y);
  }
  // Functions 5 and 6 count the presses and releases of each button and tell the last place.
  machine::MouseButtonInfo left = machine::MouseGetPressInfo(0);
  EXPECT_EQ(left.count, 1);
  EXPECT_EQ(left.x, 100);
  machine::MouseButtonInfo right = machine::MouseGetReleaseInfo(1);
  EXPECT_EQ(right.count, 1);
  EXPECT_EQ(right.x, 310);
  EXPECT_EQ(right.y, 410);
  EXPECT_EQ(machine::MouseGetPressInfo(0).count, 0) << "asking starts the count again";
}

/*
 * Draws through the graphics unit and checks the result in the emulated adapter's video memory,
 * mode number and colour table. The fixture starts graphics before each test, leaving text mode,
 * and a test then picks its mode with SetGraphMode. The unit's state is global: DrawingPalette,
 * the fill and drawing colours and the screen limits carry over from one call to the next. A mode
 * set reloads DrawingPalette from the adapter, so a test has to write its own entries after the
 * mode set and before it draws.
 */
#include "gfx/video.h"

#include <algorithm>
#include <cstring>

#include "gfx/font.h"
#include "support/machine_fixture.h"

namespace {

class VideoTest : public MachineTest {
 protected:
  // The base fixture is set up first, then graphics. The start-up banner is captured and dropped;
  // the capture has to end here because googletest allows one stdout capture at a time and some
  // tests start their own.
  void SetUp() override {
    MachineTest::SetUp();
    ::testing::internal::CaptureStdout();
    StartGraphics();
    ::testing::internal::GetCapturedStdout();
  }

  static const uint8_t* At(size_t offset) { return machine::VideoMemory() + offset; }
  // The low byte comes first, so the bytes 04 82 read as 0x8204.
  static uint16_t Word(size_t offset) { return uint16_t(At(offset)[0] | At(offset)[1] << 8); }
  // Counts bytes over the whole of video memory, not pixels: a 16-bit 0xFFFF adds 2, while 0x0020
  // would add only 1. Tests that count pixels this way therefore use colours with no zero byte.
  static size_t NonZeroBytes() {
    const uint8_t* m = machine::VideoMemory();
    return size_t(std::count_if(m, m + machine::VideoMemorySize(), [](uint8_t b) { return b; }));
  }
  // An entry takes three bytes, so colour 5 starts at 3 * 5 = 15. This changes the unit's copy and
  // not the adapter's table.
  static void SetColour5(uint8_t r, uint8_t g, uint8_t b) {
    DrawingPalette[15] = r;
    DrawingPalette[16] = g;
    DrawingPalette[17] = b;
  }
};

TEST_F(VideoTest, StartUpPrintsTheBannerAndSetsNoMode) {
  ::testing::internal::CaptureStdout();
  StartGraphics();
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("2.10"), std::string::npos);
  EXPECT_EQ(out.back(), '\n');
  EXPECT_EQ(machine::CurrentMode(), 3);
  EXPECT_EQ(MaxX, 0);
  EXPECT_EQ(MaxY, 0);
  EXPECT_EQ(FillColour, 1);
  // The pattern is the fill colour 1 repeated in each of its four bytes.
  EXPECT_EQ(FillPattern, 0x01010101u);
  EXPECT_EQ(DrawColour, 15);
  EXPECT_EQ(TransparentKey, 256);
  EXPECT_EQ(CurrentFont.glyphs, machine::RomFont8x8());
  // Nothing draws before a mode is set.
  PutPixel(0, 0, 15);
  Bar(0, 0, 10, 10);
  EXPECT_EQ(NonZeroBytes(), 0u);
}

TEST_F(VideoTest, TheGameModeIs800x600WithSixteenBits) {
  // 276 is 0x114 in decimal, the number the adapter reports below.
  SetGraphMode(276);
  EXPECT_EQ(machine::CurrentMode(), 0x114);
  EXPECT_EQ(MaxX, 799);
  EXPECT_EQ(MaxY, 599);
  EXPECT_EQ(BitsPerPixel, 16);
  // Colours stay palette indices from 0 to 255 even though a pixel has 16 bits.
  EXPECT_EQ(MaxColour, 255);
  EXPECT_EQ(FillPattern, 0x0F0F0F0Fu);
  EXPECT_EQ(std::memcmp(DrawingPalette, machine::DacTable(), PaletteBytes), 0);
  EXPECT_EQ(DrawingPalette[3 * 15], 63);  // the default table: colour 15 is white
  PutPixel(5, 5, 15);
  // At this depth GetPixel gives 1 for the drawn pixel and for the untouched one beside it, so it
  // cannot tell them apart. The tests that need the stored value read it with GetPixelRaw.
  EXPECT_EQ(GetPixel(5, 5), 1);
  EXPECT_EQ(GetPixel(6, 5), 1);
  // Text mode keeps the size and the slots of the last graphics mode.
  SetGraphMode(3);
  EXPECT_EQ(machine::CurrentMode(), 3);
  EXPECT_EQ(MaxX, 799);
  EXPECT_EQ(BitsPerPixel, 16);
}

// One colour (r, g, b) in palette entry 5 drawn with PutPixel at (3, 2), and the same
// components handed to PutPixelDirect at (4, 2), as they land in video memory.
struct PixelCase {
  uint16_t mode;
  uint8_t r, g, b;
  // With six bits of green, red and blue lose their lowest bit: (32, 16, 8) becomes 16 << 11 | 16
  // << 5 | 4 = 0x8204. With 32 bits each component is multiplied by 4, so 63, 32, 1 become FC 80
  // 04.
  uint32_t fromPalette;  // stored value (the three low bytes for 32 bits)
  // With 32 bits the components are stored unscaled: 63, 32, 1 stay 3F 20 01. In mode 0x110 green
  // has five bits and is halved either way, so both columns hold 0x4104.
  uint32_t direct;
};

TEST_F(VideoTest, PixelFormulasPerDepth) {
  const PixelCase cases[] = {
      {0x114, 63, 63, 63, 0xFFFF, 0xFBFF},  // direct green is a 7-bit value: halved
      {0x114, 32, 16, 8, 0x8204, 0x8104},      {0x114, 1, 1, 1, 0x0020, 0x0000},
      {0x111, 0, 63, 0, 0x07E0, 0x03E0},       {0x113, 63, 63, 63, 0x7FFF, 0x7FFF},
      {0x110, 32, 16, 8, 0x4104, 0x4104},      {0x115, 63, 32, 1, 0xFC8004, 0x3F2001},
      {0x112, 10, 20, 30, 0x285078, 0x0A141E},
  };
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(c.mode);
    SetGraphMode(c.mode);
    // Offsets are worked out from the adapter's row length, which differs between these modes.
    const size_t pitch = machine::CurrentModeInfo().bytesPerScanLine;
    DrawingPalette[15] = c.r;
    DrawingPalette[16] = c.g;
    DrawingPalette[17] = c.b;
    if (BitsPerPixel == 32) {
      // Row 2 is filled with a known value first, so that a write to a pixel's fourth byte would
      // show. Pixel 3 starts at byte 3 * 4 = 12.
      std::memset(machine::VideoMemory() + 2 * pitch, 0xAA, pitch);
      PutPixel(3, 2, 5);
      PutPixelDirect(4, 2, c.r, c.g, c.b);
      const uint8_t* p = At(2 * pitch + 12);
      EXPECT_EQ(uint32_t(p[0] | p[1] << 8 | p[2] << 16), c.fromPalette);
      EXPECT_EQ(p[3], 0xAA);  // the fourth byte is not written
      p = At(2 * pitch + 16);
      EXPECT_EQ(uint32_t(p[0] | p[1] << 8 | p[2] << 16), c.direct);
    } else {
      PutPixel(3, 2, 5);
      PutPixelDirect(4, 2, c.r, c.g, c.b);
      // Two bytes a pixel: column 3 is at byte 6 and column 4 at byte 8.
      EXPECT_EQ(Word(2 * pitch + 6), c.fromPalette);
      EXPECT_EQ(Word(2 * pitch + 8), c.direct);
      EXPECT_EQ(GetPixelRaw(3, 2), c.fromPalette);
    }
    EXPECT_EQ(GetPixel(3, 2), 1);
  }
}

TEST_F(VideoTest, EightBitModesStoreTheIndexAndFillWithThePattern) {
  for (uint16_t mode : {uint16_t(0x13), uint16_t(0x103)}) {
    SCOPED_TRACE(mode);
    SetGraphMode(mode);
    EXPECT_EQ(BitsPerPixel, 8);
    const size_t pitch = machine::CurrentModeInfo().bytesPerScanLine;
    PutPixel(7, 3, 200);
    EXPECT_EQ(*At(3 * pitch + 7), 200);
    EXPECT_EQ(GetPixel(7, 3), 200);
    PutPixelDirect(8, 3, 63, 63, 63);  // nothing in these modes
    EXPECT_EQ(*At(3 * pitch + 8), 0);
    // A mode set leaves the fill pattern at 15 whatever FillColour says.
    Bar(1, 1, 6, 1);
    EXPECT_EQ(*At(pitch + 1), 15);
    EXPECT_EQ(*At(pitch + 6), 15);
    EXPECT_EQ(*At(pitch + 7), 0);
    SetFillColour(4);
    Bar(1, 1, 2, 1);
    EXPECT_EQ(*At(pitch + 2), 4);
    // The second bar ends at column 2, so column 3 still has the 15 of the first.
    EXPECT_EQ(*At(pitch + 3), 15);
  }
  // The loop ends in mode 0x103, so this is the width of that mode less one.
  EXPECT_EQ(MaxX, 799);
}

TEST_F(VideoTest, SixteenColourModeWritesFourPlanes) {
  SetGraphMode(0x12);
  EXPECT_EQ(MaxX, 639);
  EXPECT_EQ(MaxY, 479);
  EXPECT_EQ(BitsPerPixel, 4);
  EXPECT_EQ(MaxColour, 15);
  PutPixel(9, 2, 0x1A);  // only the low four bits count
  EXPECT_EQ(GetPixel(9, 2), 0x0A);
  EXPECT_EQ(GetPixel(8, 2), 0);
  // A row takes 640 / 8 = 80 bytes in each plane. Column 9 is in byte 1 of its row, and as the
  // leftmost pixel is the top bit it is 0x80 >> 1 = 0x40. The planes lie 80 * 480 = 38400 bytes
  // apart. Colour 0x0A is binary 1010, so the bit is set in planes 1 and 3 and clear in 0 and 2.
  const size_t byte = 2 * 80 + 1, bit = 0x40;
  EXPECT_EQ(*At(byte) & bit, 0);
  EXPECT_EQ(*At(38400 + byte) & bit, bit);
  EXPECT_EQ(*At(2 * 38400 + byte) & bit, 0);
  EXPECT_EQ(*At(3 * 38400 + byte) & bit, bit);
  SetFillColour(3);
  Bar(0, 0, 639, 479);
  EXPECT_EQ(GetPixel(639, 479), 3);
  EXPECT_EQ(GetPixel(9, 2), 3);
}

TEST_F(VideoTest, SixteenBitBarUsesTheFillColourThroughThePalette) {
  SetGraphMode(276);
  SetColour5(32, 16, 8);
  SetFillColour(5);
  Bar(10, 20, 12, 21);
  EXPECT_EQ(GetPixelRaw(10, 20), 0x8204);
  EXPECT_EQ(GetPixelRaw(12, 21), 0x8204);
  // Both corners belong to the bar: 3 columns by 2 rows by 2 bytes. Neither byte of 0x8204 is
  // zero, so each one counts.
  EXPECT_EQ(NonZeroBytes(), 12u);
  // The same index after another palette is copied in gives another pixel.
  SetColour5(63, 63, 63);
  Bar(10, 20, 10, 20);
  EXPECT_EQ(GetPixelRaw(10, 20), 0xFFFF);
}

TEST_F(VideoTest, BarDrawsNothingWhenReversedAndClipsAtTheEdges) {
  SetGraphMode(276);
  SetFillColour(15);
  Bar(10, 10, 9, 20);
  Bar(10, 21, 20, 20);
  EXPECT_EQ(NonZeroBytes(), 0u);
  // Equal corners are not reversed: they make a bar of one pixel.
  Bar(10, 10, 10, 10);
  EXPECT_EQ(NonZeroBytes(), 2u);
  EXPECT_EQ(GetPixelRaw(10, 10), 0xFFFF);
  // Past the right and bottom edges: the visible part only, nothing beyond the screen.
  Bar(798, 598, 2000, 2000);
  Bar(800, 0, 900, 10);
  Bar(0, 600, 10, 700);
  // The single pixel has 2 bytes and the visible corner, columns 798 and 799 of rows 598 and 599,
  // has 4 pixels of 2 bytes.
  EXPECT_EQ(NonZeroBytes(), 2u + 8u);
  EXPECT_EQ(GetPixelRaw(799, 599), 0xFFFF);
  // Row 598 running on past its right edge would have landed here.
  EXPECT_EQ(GetPixelRaw(0, 599), 0);
}

TEST_F(VideoTest, PixelsOffTheScreenAreIgnoredInEveryDepth) {
  for (uint16_t mode : {uint16_t(0x114), uint16_t(0x113), uint16_t(0x115), uint16_t(0x103),
                        uint16_t(0x13), uint16_t(0x12)}) {
    SCOPED_TRACE(mode);
    SetGraphMode(mode);
    SetFillColour(15);
    // The limits are read after the mode set, so the points fit the current mode. MaxX + 1 is an
    // int; the cast of MaxY gives the last pair the same type as the others, which the braced list
    // needs.
    for (auto [x, y] : {std::pair{MaxX + 1, 0}, std::pair{0, MaxY + 1}, std::pair{65535, 65535},
                        std::pair{MaxX + 1, int(MaxY)}}) {
      PutPixel(uint16_t(x), uint16_t(y), 15);
      PutPixelDirect(uint16_t(x), uint16_t(y), 63, 63, 63);
      PutPixelRaw(uint16_t(x), uint16_t(y), 0xFFFF);
      Bar(uint16_t(x), uint16_t(y), 65535, 65535);
      EXPECT_EQ(GetPixelRaw(uint16_t(x), uint16_t(y)), 0);
    }
    EXPECT_EQ(NonZeroBytes(), 0u);
  }
}

TEST_F(VideoTest, LineIncludesBothEndsAndIsClippedOnlyInX) {
  SetGraphMode(276);
  SetColour(15);
  Line(5, 5, 5, 5);
  EXPECT_EQ(NonZeroBytes(), 2u);
  // Without the column test x = 800 of row 10 would land on row 11.
  Line(795, 10, 805, 10);
  EXPECT_EQ(GetPixelRaw(799, 10), 0xFFFF);
  EXPECT_EQ(GetPixelRaw(0, 11), 0);
  // Columns 795 to 799 add five pixels to the single one before.
  EXPECT_EQ(NonZeroBytes(), 2u * (1 + 5));
  // Walking on past MaxX: a 45-degree line draws its first two pixels only.
  Line(798, 20, 802, 24);
  EXPECT_EQ(GetPixelRaw(798, 20), 0xFFFF);
  EXPECT_EQ(GetPixelRaw(799, 21), 0xFFFF);
  EXPECT_EQ(NonZeroBytes(), 2u * (1 + 5 + 2));
  // From a negative column: skipped until x wraps back onto the screen.
  Line(65534, 30, 2, 30);
  // The 16-bit column runs 65534, 65535, 0, 1, 2: two steps are off the screen and three are
  // drawn.
  for (uint16_t x : {0, 1, 2}) EXPECT_EQ(GetPixelRaw(x, 30), 0xFFFF) << x;
  EXPECT_EQ(NonZeroBytes(), 2u * (1 + 5 + 2 + 3));
}

TEST_F(VideoTest, LineStepsLikeTheIntegerWalk) {
  SetGraphMode(276);
  SetColour(15);
  Line(0, 0, 6, 2);  // m = 6, n = 2, s starts at 3
  std::string drawn;
  for (uint16_t y = 0; y <= 2; ++y) {
    for (uint16_t x = 0; x <= 6; ++x) drawn += GetPixelRaw(x, y) ? '#' : '.';
    drawn += '/';
  }
  // The picture agrees with s growing by n at each column and, on reaching m, dropping by m with a
  // step down: 3, 5, 7 - 6 = 1, 3, 5, 1, 3. The row therefore changes at columns 2 and 5.
  EXPECT_EQ(drawn, "##...../..###../.....##/");
  Line(20, 9, 20, 0);  // vertical, upwards
  for (uint16_t y = 0; y <= 9; ++y) EXPECT_EQ(GetPixelRaw(20, y), 0xFFFF) << y;
}

TEST_F(VideoTest, PaletteGoesThroughTheDacPorts) {
  SetGraphMode(276);
  SetDacColour(7, 1, 2, 3);
  EXPECT_EQ(machine::DacTable()[7][0], 1);
  EXPECT_EQ(machine::DacTable()[7][2], 3);
  uint8_t r, g, b;
  GetDacColour(7, r, g, b);
  // One number holds three components, two decimal digits each: 1, 2, 3 give 30201.
  EXPECT_EQ(r + g * 100 + b * 10000, 1 + 200 + 30000);
  uint8_t palette[PaletteBytes];
  // 99 is above the largest component, 63, so an entry that ReadPalette left alone would fail the
  // comparison.
  std::memset(palette, 99, sizeof palette);
  ReadPalette(palette);
  EXPECT_EQ(std::memcmp(palette, machine::DacTable(), PaletteBytes), 0);
  // A mode set reads the adapter's table (the standard one again) into DrawingPalette.
  SetGraphMode(276);
  // Colour 7 starts at byte 3 * 7 = 21.
  EXPECT_EQ(DrawingPalette[21], machine::DacTable()[7][0]);
  EXPECT_NE(DrawingPalette[21], 1);
}

TEST_F(VideoTest, BrightenPaletteClampsAndStopsAtMaxColour) {
  SetGraphMode(276);
  uint8_t palette[PaletteBytes];
  // The bytes count 0 to 63 over and over; the last one, 767, holds 63.
  for (int i = 0; i < PaletteBytes; ++i) palette[i] = uint8_t(i % 64);
  BrightenPalette(palette, -12);
  EXPECT_EQ(palette[5], 0);
  EXPECT_EQ(palette[20], 8);
  EXPECT_EQ(palette[767], 63 - 12);
  BrightenPalette(palette, 70);
  // Byte 0 was held at 0 by the first call, so 70 takes it to the upper limit. The clamped 12
  // steps are not remembered.
  EXPECT_EQ(palette[0], 63);
  EXPECT_EQ(palette[767], 63);
  // The 16-colour mode adjusts colours 0 to 15 only.
  SetGraphMode(0x12);
  std::memset(palette, 10, sizeof palette);
  BrightenPalette(palette, 1);
  // Byte 47 is the last component of colour 15, byte 48 the first of colour 16.
  EXPECT_EQ(palette[47], 11);
  EXPECT_EQ(palette[48], 10);
}

TEST_F(VideoTest, SettersKeepTheirLimits) {
  SetTransparentKey(1256);
  EXPECT_EQ(TransparentKey, 256);
  SetTransparentKey(255);
  EXPECT_EQ(TransparentKey, 255);
  SetTransparentKey(256);
  EXPECT_EQ(TransparentKey, 256);
  SetFillColour(0xA5);
  EXPECT_EQ(FillPattern, 0xA5A5A5A5u);
}

TEST_F(VideoTest, AModeTheAdapterDoesNotOfferRingsTheBellAndKeepsTheState) {
  SetGraphMode(276);
  PutPixelRaw(1, 1, 0x1234);
  // A value unlike the adapter's own, so that reading the palette back is seen to replace it.
  DrawingPalette[0] = 40;
  ::testing::internal::CaptureStdout();
  SetGraphMode(0x117);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "\a");
  EXPECT_EQ(machine::CurrentMode(), 0x114);
  EXPECT_EQ(MaxX, 799);
  EXPECT_EQ(MaxY, 599);
  EXPECT_EQ(BitsPerPixel, 16);
  EXPECT_EQ(GetPixelRaw(1, 1), 0x1234);
  // The palette is still read back from the adapter.
  EXPECT_EQ(DrawingPalette[0], 0);
}

TEST_F(VideoTest, ScreenOffBlanksTheDisplayAndDrawingGoesOn) {
  SetGraphMode(276);
  ScreenOff();
  EXPECT_TRUE(machine::DisplayBlanked());
  PutPixelRaw(0, 0, 0xFFFF);
  std::vector<uint8_t> rgb;
  int width, height;
  machine::RenderScreen(rgb, width, height);
  // The white pixel is in video memory already but the picture is black; the same pixel shows once
  // the screen is on, without being drawn again.
  EXPECT_EQ(rgb[0], 0);
  ScreenOn();
  EXPECT_FALSE(machine::DisplayBlanked());
  machine::RenderScreen(rgb, width, height);
  EXPECT_EQ(rgb[0], 255);
}

}  // namespace

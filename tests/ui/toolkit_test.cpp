#include "ui/toolkit.h"

#include <array>
#include <string>

#include "gfx/video.h"
#include "machine/machine.h"
#include "ui/ui_fixture.h"

namespace {

class PanelTest : public UiTest {
 protected:
  // Every pixel of (x1, y1)-(x2, y2) against expected(x, y): a colour index, or -1 for the
  // backdrop left as it was.
  static void ExpectArea(int x1, int y1, int x2, int y2,
                         const std::function<int(int, int)>& expected) {
    int wrong = 0;
    for (int y = y1; y <= y2; ++y) {
      for (int x = x1; x <= x2; ++x) {
        const int want = expected(x, y);
        const uint16_t pixel = want < 0 ? Backdrop : TestPixel(want);
        if (At(x, y) != pixel && ++wrong <= 5) {
          ADD_FAILURE() << "at (" << x << ", " << y << ") expected " << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  void Draw(const std::vector<uint8_t>& skin, int x1, int y1, int x2, int y2, int k, int s) {
    skin_ = skin;
    DrawPanel(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), skin_.data(), uint8_t(k),
              uint8_t(s));
  }
};

TEST_F(PanelTest, HeaderBitsGiveTheElementsSizeAndCopiesSkipTheKeyOnlyWithStyle2) {
  // Width bits 0000 1100 and height bits 0001 0000: 12 x 16. Pixels on the diagonal are key.
  auto pixel = [](int c, int r) { return c == r ? SkinBuilder::Key : uint8_t(30 + c); };
  const auto skin = SkinBuilder(20).Element(12, 16, pixel).End().Block();
  for (int style : {1, 2}) {
    ClearScreen(Backdrop);
    Draw(skin, 50, 60, 0, 0, 1, style);
    ExpectArea(48, 58, 65, 79, [&](int x, int y) {
      const int c = x - 50, r = y - 60;
      if (c < 0 || c >= 12 || r < 0 || r >= 16) return -1;
      if (c == r) return style == 1 ? int(SkinBuilder::Key) : -1;
      return 30 + c;
    });
  }
}

TEST_F(PanelTest, ElementsTheSkinDoesNotHoldDrawNothing) {
  const auto twoThenEnd = SkinBuilder(32).Solid(28, 5, 30).End().Solid(28, 5, 31).End().Block();
  // An element whose rows would run past the end of the picture.
  auto truncated = SkinBuilder(32).Solid(4, 4, 30).Block();
  truncated[2] = uint8_t(truncated[2] - 2);  // the picture loses its last two rows
  struct Case {
    const char* what;
    std::vector<uint8_t> skin;
    int k, s;
  };
  const Case cases[] = {
      {"element 3 after a zero-width second header", twoThenEnd, 3, 4},
      {"element 2 is the zero-width header itself", twoThenEnd, 2, 3},
      {"element 0", twoThenEnd, 0, 4},
      {"style 0", twoThenEnd, 1, 0},
      {"style 7", twoThenEnd, 1, 7},
      {"element cut off by the end of the picture", truncated, 1, 1},
  };
  for (const Case& c : cases) {
    ClearScreen(Backdrop);
    Draw(c.skin, 100, 100, 199, 149, c.k, c.s);
    ExpectArea(95, 95, 205, 155, [](int, int) { return -1; });
    if (HasFailure()) FAIL() << c.what;
  }
}

TEST_F(PanelTest, FrameStyleCopiesCornersAndDrawsFourLinesPerBorder) {
  // Corner q (0 TL, 1 TR, 2 BL, 3 BR) at columns 8q to 8q + 3 of rows 0 to 3; row 4 holds
  // the line colours. The unused columns carry 250 so that a wrong column shows.
  auto pixel = [](int c, int r) -> uint8_t {
    if (c % 8 >= 4 || c >= 28) return 250;
    if (r < 4) return uint8_t(1 + (c / 8) * 16 + r * 4 + c % 8);
    return uint8_t(70 + c);
  };
  const auto skin = SkinBuilder(32).Element(28, 5, pixel).End().Block();
  Draw(skin, 100, 100, 199, 149, 1, 3);
  ExpectArea(98, 98, 201, 151, [&](int x, int y) {
    if (x < 100 || x > 199 || y < 100 || y > 149) return -1;
    const bool left = x <= 103, right = x >= 196, top = y <= 103, bottom = y >= 146;
    if ((left || right) && (top || bottom)) {
      const int q = (right ? 1 : 0) + (bottom ? 2 : 0);
      const int c = x - (right ? 196 : 100), r = y - (bottom ? 146 : 100);
      return int(pixel(8 * q + c, r));
    }
    if (left) return 70 + (x - 100);       // outermost line first
    if (right) return 70 + 8 + (x - 196);  // from the inner line outwards
    if (top) return 70 + 16 + (y - 100);   // from the top down
    if (bottom) return 70 + 24 + (y - 146);
    return -1;  // the inside is not touched
  });
}

TEST_F(PanelTest, TextureStyleKeepsTheScreenWideGrain) {
  // 99 columns on an 800-pixel screen: 8 pixels per column, neighbours sharing their edge.
  auto wide = SkinBuilder(100).Element(99, 1, [](int c, int) { return uint8_t(c + 1); });
  Draw(wide.End().Block(), 10, 20, 500, 40, 1, 4);
  ExpectArea(8, 18, 502, 42, [](int x, int y) {
    if (x < 14 || x > 496 || y < 24 || y > 36) return -1;  // 4 pixels in from every side
    return 1 + std::min((x - 14) / 8, 60);                 // the last column ends at x2 - 4
  });

  // 16 columns: 49.5 pixels each, so the edges fall on halves and round away from zero
  // (54, 103, 153, ...). A span of exactly two columns (99 pixels) gives the last block.
  auto halves = SkinBuilder(16).Element(16, 1, [](int c, int) { return uint8_t(c + 1); });
  ClearScreen(Backdrop);
  Draw(halves.End().Block(), 0, 100, 107, 110, 1, 4);
  ExpectArea(0, 104, 107, 106, [](int x, int) {
    if (x < 4 || x > 103) return -1;
    return x < 54 ? 1 : x < 103 ? 2 : 3;  // column 2 covers only its shared edge x = 103
  });
}

TEST_F(PanelTest, StretchedStyleFillsTheRectangleAndDottedStyleOnlyItsEvenPoints) {
  const auto square = SkinBuilder(16)
                          .Element(2, 2, [](int c, int r) { return uint8_t(40 + 2 * r + c); })
                          .End()
                          .Block();
  Draw(square, 0, 0, 9, 9, 1, 5);
  // (0, 0)-(5, 5), (5, 0)-(9, 5), (0, 5)-(5, 9), (5, 5)-(9, 9); later blocks win the edges.
  ExpectArea(0, 0, 11, 11, [](int x, int y) {
    if (x > 9 || y > 9) return -1;
    return 40 + 2 * (y >= 5) + (x >= 5);
  });
  EXPECT_EQ(FillColour, 43) << "the fill colour of the last block stays set";

  const auto dot = SkinBuilder(16).Solid(1, 1, 33).End().Block();
  ClearScreen(Backdrop);
  Draw(dot, 1, 1, 4, 4, 1, 6);
  ExpectArea(0, 0, 6, 6, [](int x, int y) {
    const bool touched = (x == 2 || x == 4) && (y == 2 || y == 4);
    return touched ? 33 : -1;
  });
}

TEST(SetupShadesTest, GreysAndDarkeningStepsOfTheBaseColour) {
  struct Case {
    std::array<uint8_t, 3> base;
    std::array<std::array<uint8_t, 3>, 10> colours;  // 6 to 15
  };
  const Case cases[] = {
      {{29, 29, 19},
       {{{32, 32, 32},
         {31, 31, 31},
         {29, 29, 19},
         {25, 25, 17},
         {23, 23, 15},
         {21, 21, 14},
         {19, 19, 12},
         {17, 17, 11},
         {13, 13, 9},
         {11, 11, 7}}}},
      // Clamped to 50; 50 x 1.25 = 62.5 rounds up.
      {{63, 63, 63},
       {{{63, 63, 63},
         {60, 60, 60},
         {50, 50, 50},
         {44, 44, 44},
         {39, 39, 39},
         {36, 36, 36},
         {32, 32, 32},
         {29, 29, 29},
         {23, 23, 23},
         {20, 20, 20}}}},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, PaletteBytes> palette;
    palette.fill(5);
    SetupShades(palette.data(), c.base[0], c.base[1], c.base[2]);
    for (int i = 0; i < 256; ++i) {
      for (int j = 0; j < 3; ++j) {
        const int want = i >= 6 && i <= 15 ? c.colours[i - 6][j] : 5;
        EXPECT_EQ(palette[3 * i + j], want) << "colour " << i << " base " << int(c.base[0]);
      }
    }
  }
}

TEST_F(UiTest, StartUpReportsTheMouseAndSetsTheStartValues) {
  for (bool mouse : {true, false}) {
    machine::Mouse().present = mouse;
    SpeakerOn = 1;
    WindowFont = CharWidth = LineHeight = ListTextColour = ItemFrame = 77;
    ::testing::internal::CaptureStdout();
    InitToolkit();
    const std::string out = ::testing::internal::GetCapturedStdout();
    // One line: the banner, then the mouse.
    ASSERT_EQ(out.find('\n'), out.size() - 1) << out;
    EXPECT_EQ(out.find("[Mouse detected]") != std::string::npos, mouse) << out;
    if (mouse) {
      EXPECT_EQ(out.substr(out.size() - 18), "[Mouse detected]\r\n");
    }
    EXPECT_EQ(MousePresent, mouse ? 1 : 0);
    EXPECT_EQ(SpeakerOn, 0);
  }
  const uint8_t settings[] = {ItemTextColour,   ItemShadowColour, ItemFrame,      ItemSelectedFrame,
                              ItemPressedFrame, ItemBackground,   ListTextColour, ListBackColour,
                              ListFrame,        ListBackground,   TitleColour,    TitleShadowColour,
                              WindowFrame,      WindowBackground, WindowFont,     CharWidth,
                              LineHeight};
  const uint8_t start[] = {0, 10, 3, 4, 5, 6, 2, 0, 2, 7, 0, 11, 1, 6, 0, 8, 8};
  for (size_t i = 0; i < sizeof start; ++i) EXPECT_EQ(settings[i], start[i]) << "setting " << i;
}

}  // namespace

#include "view/status.h"

#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "gfx/font.h"
#include "gfx/video.h"
#include "ui/ui_fixture.h"
#include "view/sepia.h"

namespace {

const std::string Mark(1, char(179));

TEST(TallyTest, OneMarkPerPointUpTo17AndADashForNone) {
  struct Case {
    int16_t n;
    std::string text;
  } const cases[] = {
      {0, "-"},
      {3, std::string(3, char(179))},
      {17, std::string(17, char(179))},
      {25, std::string(17, char(179))},
      {-5, std::string(5, char(179))},
      {-30, std::string(30, char(179))},  // negative values are not limited
  };
  for (const Case& c : cases) EXPECT_EQ(Tally(c.n), c.text) << c.n;
}

// The game font replaced by solid 8 x 16 glyphs: a text drawn at (x, y) covers x to x + 7 and
// y - 3 to y + 12 with its colour, so one pixel tells the colour a row was written in.
class StatusTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    font_.assign(256 * 16, 0xFF);
    FontTable[6] = FontSlot{font_.data(), 8, 16, -3};
    SetFont(6);
    EntityCount = 3;
    Entities[1].Name = "Aldric";
    Entities[1].Walk = 4;
    Entities[1].Off = -2;
    Entities[1].Def = 3;
    Entities[1].Life = 5;
    Entities[1].Mind = 2;
    Entities[1].Gold = 120;
    Entities[1].RedKeys = 0;
    Entities[1].BlueKeys = 1;
    Entities[2] = Entities[1];
    Entities[2].Name = "Orc";
    Entities[2].Off = 3;
  }
  void TearDown() override {
    FontTable[6] = FontTable[0];
    UiTest::TearDown();
  }
  // The colour of the text written at (x, y), looked at in the middle of its rows.
  static bool TextIs(int x, int y, uint8_t colour) { return Is(x + 1, y + 5, colour); }

  std::vector<uint8_t> font_;
};

constexpr int Px = 682, Py = 68, Vx = Px + 36;

TEST_F(StatusTest, NoPanelForANumberOutsideTheEntityTable) {
  const auto before = Screen();
  for (int16_t e : {0, 4, -1, 99}) DrawStatusPanel(e, 32, Px, Py);
  EXPECT_TRUE(Screen() == before);
}

TEST_F(StatusTest, HeroPanelRows) {
  DrawStatusPanel(1, 32, Px, Py);
  // The texture fills the panel 4 pixels inside its fixed area; the frame stays.
  EXPECT_TRUE(Is(678, 64, ListTextureColour));
  EXPECT_TRUE(Is(787, 278, ListTextureColour));
  EXPECT_EQ(At(677, 63), Backdrop);
  EXPECT_TRUE(TextIs(Px, Py, 32));  // the name
  for (int x : {Px, Px + 101}) {
    EXPECT_TRUE(Is(x, Py + 14, 5));
    EXPECT_TRUE(Is(x, Py + 106, 5));
  }
  EXPECT_FALSE(Is(Px + 102, Py + 14, 5));
  struct Row {
    int dy;
    uint8_t value;  // colour of the value at vx
  } const rows[] = {
      {114, 2},   // Walk
      {128, 32},  // Off -2: a magic attacker's marks
      {142, 16},  // Def
      {156, 16},  // Life
      {170, 32},  // Mind
      {184, 2},   // Gold
  };
  for (const Row& row : rows) {
    EXPECT_TRUE(TextIs(Px, Py + row.dy, 2)) << "label at " << row.dy;
    EXPECT_TRUE(TextIs(Vx, Py + row.dy, row.value)) << "value at " << row.dy;
  }
  // Keys: a blue key but no red one.
  EXPECT_TRUE(TextIs(Px, Py + 198, 2));
  EXPECT_TRUE(TextIs(Px + 36, Py + 198, 4));
  EXPECT_TRUE(TextIs(Px + 46, Py + 198, 32));
}

TEST_F(StatusTest, WeaponStrengthShowsInColour16AndNoneOrMagicIn32) {
  for (auto [off, colour] : {std::pair{-2, 32}, {0, 32}, {3, 16}}) {
    Entities[1].Off = int8_t(off);
    DrawStatusPanel(1, 32, Px, Py);
    EXPECT_TRUE(TextIs(Vx, Py + 128, uint8_t(colour))) << off;
  }
}

TEST_F(StatusTest, MonsterPanelLeavesTheGoldAndKeyRowsBlank) {
  Entities[1].RedKeys = 1;
  DrawStatusPanel(1, 32, Px, Py);
  DrawStatusPanel(2, 16, Px, Py);
  EXPECT_TRUE(TextIs(Px, Py, 16));
  EXPECT_TRUE(TextIs(Vx, Py + 128, 16));
  for (int x : {Px, Vx, Px + 46}) {
    EXPECT_TRUE(TextIs(x, Py + 184, ListTextureColour)) << x;
    EXPECT_TRUE(TextIs(x, Py + 198, ListTextureColour)) << x;
  }
}

TEST_F(StatusTest, PortraitInSepiaEnlargedFourTimesBelow21Pixels) {
  std::vector<uint8_t> sepia = TestPalette();
  SepiaPalette(sepia.data());
  auto sepiaPixel = [&](int i) {
    return Pixel565(sepia[3 * i], sepia[3 * i + 1], sepia[3 * i + 2]);
  };
  // Picture 1 is 20 pixels wide: 80 x 80 from (px + 10, py + 20); index 255 shows nothing.
  LoadEntityPicture(1, Image(20, 20, [](int c, int r) {
                      return c == 0 && r == 0 ? uint8_t(255) : uint8_t(100 + c);
                    }));
  Entities[1].Picture = 1;
  DrawStatusPanel(1, 32, Px, Py);
  const int x0 = Px + 10, y0 = Py + 20;
  EXPECT_TRUE(Is(x0, y0, ListTextureColour));  // the transparent corner
  EXPECT_TRUE(Is(x0 + 3, y0 + 3, ListTextureColour));
  EXPECT_EQ(At(x0 + 4, y0), sepiaPixel(101));
  EXPECT_EQ(At(x0 + 79, y0 + 79), sepiaPixel(119));
  EXPECT_TRUE(Is(x0 + 80, y0 + 79, ListTextureColour));
  EXPECT_TRUE(Is(x0 + 79, y0 + 80, ListTextureColour));

  // Picture 2 is 21 pixels wide: natural size, with the transparent key in force.
  LoadEntityPicture(2, Image(21, 21, [](int c, int r) {
                      return c == 1 && r == 0 ? uint8_t(255) : uint8_t(100 + c);
                    }));
  Entities[1].Picture = 2;
  SetTransparentKey(255);
  DrawStatusPanel(1, 32, Px, Py);
  EXPECT_EQ(At(x0, y0), sepiaPixel(100));
  EXPECT_TRUE(Is(x0 + 1, y0, ListTextureColour));
  EXPECT_EQ(At(x0 + 20, y0 + 20), sepiaPixel(120));
  EXPECT_TRUE(Is(x0 + 21, y0 + 20, ListTextureColour));

  // A picture number outside 1 to 42 shows no portrait.
  for (int8_t picture : {0, 43, -5}) {
    Entities[1].Picture = picture;
    DrawStatusPanel(1, 32, Px, Py);
    EXPECT_TRUE(Is(x0 + 4, y0 + 4, ListTextureColour)) << int(picture);
  }
}

TEST_F(StatusTest, MessagesScrollUpAndTheSeventhPushesTheFirstOut) {
  for (int i = 1; i <= 7; ++i) {
    std::string text = "message " + std::to_string(i);
    if (i == 7) text += std::string(100, '!');
    ShowMessage(text, uint8_t(10 + i));
  }
  for (int k = 1; k <= 6; ++k) {
    const std::string expected = "message " + std::to_string(k + 1);
    EXPECT_EQ(MessageLines[k].str().substr(0, expected.size()), expected);
    EXPECT_EQ(MessageColours[k], 10 + k + 1);
    const int y = 506 + 14 * (k - 1);
    EXPECT_TRUE(TextIs(14, y, uint8_t(10 + k + 1))) << k;
    // The rest of the line's 13-pixel band is cleared in the message area's colour.
    if (k < 6) {
      EXPECT_TRUE(Is(654, y - 2, ListBackColour)) << k;
      EXPECT_TRUE(Is(654, y + 10, ListBackColour)) << k;
    }
  }
  EXPECT_EQ(MessageLines[6].size(), 80u);  // cut to its first 80 characters
  EXPECT_TRUE(MessageLines[7] == MessageLines[6].str());
  EXPECT_EQ(At(655, 510), Backdrop);
  EXPECT_EQ(At(13, 510), Backdrop);
}

TEST_F(StatusTest, MessagesLeaveTheGameFontAndTheInterfacePaletteSelected) {
  SetFont(0);
  std::memset(DrawingPalette, 9, sizeof DrawingPalette);
  ShowMessage("The door is locked.", 2);
  EXPECT_EQ(CurrentFont.glyphs, font_.data());
  EXPECT_EQ(std::memcmp(DrawingPalette, GuiPicture.palette, PaletteBytes), 0);
}

}  // namespace

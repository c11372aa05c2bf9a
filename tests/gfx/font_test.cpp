#include "gfx/font.h"

#include <string>
#include <vector>

#include "console/runtime.h"
#include "gfx/video.h"
#include "support/machine_fixture.h"

namespace {

class FontTest : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    ::testing::internal::CaptureStdout();
    StartGraphics();
    ::testing::internal::GetCapturedStdout();
    SetGraphMode(276);
    SetColour(15);
  }

  // A 16-row font file where every glyph is empty except those given.
  static std::string FontFile(std::initializer_list<std::pair<unsigned char, std::string>> glyphs) {
    std::string file(4096, '\0');
    for (const auto& [c, rows] : glyphs) file.replace(size_t(c) * 16, rows.size(), rows);
    return file;
  }

  // The drawn pixels of a row as a picture, '#' set and '.' clear.
  static std::string Row(uint16_t y, uint16_t x1, uint16_t x2) {
    std::string s;
    for (uint32_t x = x1; x <= x2; ++x) s += GetPixelRaw(uint16_t(x), y) ? '#' : '.';
    return s;
  }

  static int Drawn() {
    int n = 0;
    for (uint16_t y = 0; y <= MaxY; ++y) {
      for (uint16_t x = 0; x <= MaxX; ++x) n += GetPixelRaw(x, y) != 0;
    }
    return n;
  }
};

TEST_F(FontTest, TheGameFontIsPlacedByItsOffsetAndAdvance) {
  // H is a full 8 x 16 block, i its leftmost column.
  Put("GRAPHICS/antique.fnt",
      FontFile({{'H', std::string(16, char(0xFF))}, {'i', std::string(16, char(0x80))}}));
  LoadFont("GRAPHICS\\antique.fnt", 6, 8, 16, -3);
  SetFont(6);
  OutTextXY(100, 50, "Hi");
  EXPECT_EQ(Row(47, 98, 110), "..########.#.");
  EXPECT_EQ(Row(62, 98, 110), "..########.#.");
  EXPECT_EQ(Row(46, 98, 110), ".............");
  EXPECT_EQ(Row(63, 98, 110), ".............");
  EXPECT_EQ(Drawn(), 8 * 16 + 16);
  EXPECT_EQ(TextWidth(" "), 8);
}

// Glyphs wholly on the screen are drawn row by row, those over the right or the bottom edge
// pixel by pixel; what lands on the screen is the same, and clear bits keep the background.
TEST_F(FontTest, TextOverTheScreenEdgeIsDrawnAsInside) {
  static uint8_t glyphs[256 * 16];
  for (int i = 0; i < 256 * 16; ++i) glyphs[i] = uint8_t(i * 151 % 256);
  FontTable[7] = FontSlot{glyphs, 8, 16, -3};
  SetFont(7);
  const std::string text = "Hi, mostly; text";
  struct Case {
    uint16_t x, y;
  };
  for (const Case c : {Case{700, 200}, Case{300, 590}, Case{770, 595}}) {
    std::vector<uint16_t> drawn[2];
    for (int pass = 0; pass < 2; ++pass) {
      const uint16_t x = pass == 0 ? 100 : c.x, y = pass == 0 ? 100 : c.y;
      for (int r = -3; r < 13; ++r) {
        for (int col = 0; col < 140; ++col) {
          if (x + col < 800 && y + r < 600) {
            PutPixelRaw(uint16_t(x + col), uint16_t(y + r), uint16_t(col + 3 * r + 9));
          }
        }
      }
      OutTextXY(x, y, text);
      for (int r = -3; r < 13; ++r) {
        for (int col = 0; col < 140; ++col) {
          const bool on = c.x + col < 800 && c.y + r < 600;
          drawn[pass].push_back(on ? GetPixelRaw(uint16_t(x + col), uint16_t(y + r)) : 0);
        }
      }
    }
    EXPECT_EQ(drawn[0], drawn[1]) << c.x << "," << c.y;
  }
}

TEST_F(FontTest, AdvanceAdjustNarrowsAndWidensButTextWidthIgnoresIt) {
  // The marker | is one pixel at the left of its first row.
  Put("F", FontFile({{'|', std::string(1, char(0x80))}}));
  LoadFont("F", 3, 8, 16, 0);
  SetFont(3);
  const std::pair<const char*, int> cases[] = {
      {"il", 10},  {"mm", 18}, {"H", 9},   {"s-*", 18}, {".',:;", 20},
      {"\xB3", 4}, {"eo", 14}, {"/ ", 14}, {"xy", 16},  {"", 0},
  };
  uint16_t y = 0;
  for (const auto& [text, advance] : cases) {
    OutTextXY(20, y, std::string(text) + "|");
    EXPECT_EQ(GetPixelRaw(uint16_t(20 + advance), y), 0xFFFF) << text;
    EXPECT_EQ(size_t(TextWidth(text)), 8 * std::string(text).size()) << text;
    y = uint16_t(y + 2);
  }
  EXPECT_EQ(Drawn(), int(std::size(cases)));
}

TEST_F(FontTest, GlyphBitsRunFromTheLeft) {
  Put("F", FontFile({{'A', std::string("\x81\x40", 2)}}));
  LoadFont("F", 1, 8, 16, 0);
  SetFont(1);
  OutTextXY(0, 0, "A");
  EXPECT_EQ(Row(0, 0, 8), "#......#.");
  EXPECT_EQ(Row(1, 0, 8), ".#.......");
  EXPECT_EQ(Drawn(), 3);
  // Clear bits leave the background.
  PutPixelRaw(3, 0, 0x1234);
  OutTextXY(0, 0, "A");
  EXPECT_EQ(GetPixelRaw(3, 0), 0x1234);
}

TEST_F(FontTest, LoadFontFillsAllGlyphsAndClearsWhatAShortFileLacks) {
  std::string full = FontFile({{255, std::string(16, char(0x18))}});
  Put("FULL", full);
  LoadFont("FULL", 24, 8, 16, 0);
  EXPECT_EQ(FontTable[24].glyphs[255 * 16 + 15], 0x18);
  EXPECT_EQ(FontTable[24].height, 16);
  // 100 bytes: glyphs 0 to 5 and 4 rows of glyph 6; the rest clear.
  Put("SHORT", std::string(100, char(0xFF)));
  LoadFont("SHORT", 2, 7, 16, 0);
  const uint8_t* glyphs = FontTable[2].glyphs;
  EXPECT_EQ(glyphs[99], 0xFF);
  EXPECT_EQ(glyphs[100], 0);
  EXPECT_EQ(glyphs[4095], 0);
  EXPECT_EQ(FontTable[2].advance, 7);
}

TEST_F(FontTest, AMissingFileOrABadSlotChangesNothing) {
  const FontSlot builtIn = FontTable[6];
  EXPECT_EQ(builtIn.glyphs, machine::RomFont8x8());
  EXPECT_EQ(builtIn.height, 8);
  LoadFont("GRAPHICS\\antique.fnt", 6, 8, 16, -3);
  LoadFont("", 6, 8, 16, -3);
  EXPECT_EQ(FontTable[6].glyphs, builtIn.glyphs);
  EXPECT_EQ(FontTable[6].height, 8);
  EXPECT_EQ(FontTable[6].yoffset, 0);
  uint32_t before = MemAvail();
  Put("F", FontFile({}));
  LoadFont("F", 25, 8, 16, 0);
  EXPECT_EQ(MemAvail(), before);
  SetFont(1);
  SetFont(25);
  EXPECT_EQ(CurrentFont.glyphs, FontTable[1].glyphs);
  // The current font is a copy: loading into its slot takes effect at the next SetFont.
  LoadFont("F", 1, 8, 16, 0);
  EXPECT_EQ(CurrentFont.height, 8);
  SetFont(1);
  EXPECT_EQ(CurrentFont.height, 16);
}

TEST_F(FontTest, TheBuiltInFontShowsThePrintableCharacters) {
  SetFont(0);
  for (int c = 33; c <= 126; ++c) {
    int bits = 0;
    for (int r = 0; r < 8; ++r) bits += machine::RomFont8x8()[c * 8 + r] != 0;
    EXPECT_GT(bits, 0) << char(c);
  }
  OutTextXY(10, 10, "Kryptwalk");
  EXPECT_GT(Drawn(), 40);
  EXPECT_EQ(TextWidth("Kryptwalk"), 72);
}

}  // namespace

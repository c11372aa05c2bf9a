// A font file of any bytes, loaded as start-up loads the game's font (slot 6, advance 8,
// height 16, offset -3) and, for the other shapes LoadFont takes, once more with the advance,
// height and offset its first three bytes give; then text drawn with it: every character,
// the game's texts where the game draws them, and lines over every edge of the screen. The
// glyphs hold the file's bytes and zero after them, the loader keeps one block of 256 glyphs,
// nothing reads outside it, and every glyph draws exactly its set bits.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_machine.h"
#include "gfx/font.h"
#include "gfx/video.h"

namespace {

// Each character alone in a cell of 10 x 20 pixels, 32 to a row, on a cleared area: the
// pixels lit are the glyph's set bits (rows past 20 run into the next cell row, so only fonts
// of up to 20 rows are counted).
void DrawEveryCharacter(const FontSlot& font) {
  constexpr int Left = 40, Top = 100;
  SetFillColour(0);
  Bar(Left, Top, Left + 319, Top + 8 * 20 - 1);
  std::memset(DrawingPalette, 0, PaletteBytes);
  DrawingPalette[3 * 15] = 63;
  SetColour(15);
  int expected = 0;
  for (int c = 0; c < 256; ++c) {
    const char text[1] = {char(c)};
    OutTextXY(uint16_t(Left + 10 * (c % 32)), uint16_t(Top - font.yoffset + 20 * (c / 32)),
              std::string_view(text, 1));
    for (int r = 0; r < font.height; ++r)
      expected += std::popcount(font.glyphs[c * font.height + r]);
  }
  if (font.height > 20) return;
  int lit = 0;
  size_t pitch = 0;
  const ScreenPixel* row = ScreenRect16(Left, Top, Left + 319, Top + 8 * 20 - 1, pitch);
  for (int y = 0; y < 8 * 20; ++y, row += pitch) {
    for (int x = 0; x < 320; ++x) lit += row[x] != 0;
  }
  fuzz::Require(lit == expected, "every set bit of every glyph drawn once");
}

void DrawTexts() {
  std::string all(255, ' ');
  for (int i = 0; i < 255; ++i) all[size_t(i)] = char(i + 1);
  // The title, a message line, a menu item, a status value.
  SetColour(0);
  OutTextXY(671, 17, "   KRYPTWALK   ");
  OutTextXY(16, 505, "Welcome to kryptwalk V1.11.");
  OutTextXY(230, 190, "NEW QUEST");
  OutTextXY(718, 196, std::string(17, char(179)));
  // Every character in one line, from places where it crosses each edge of the screen.
  const uint16_t places[][2] = {{0, 0},     {0, 592},     {700, 300},    {796, 596},
                                {65530, 4}, {400, 65533}, {65535, 65535}};
  for (const auto& p : places) OutTextXY(p[0], p[1], all);
  OutTextXY(10, 10, "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool booted = [] {
    fuzz::Boot("kw_fuzz_font");
    fuzz::Stop(StartGraphics);
    SetGraphMode(276);
    return true;
  }();
  (void)booted;
  machine::ReleaseProgram();
  InitFonts();  // the glyph blocks went with the memory
  fuzz::WriteFile("GRAPHICS/antique.fnt", data, size);

  const uint32_t avail = MemAvail();
  const int stop = fuzz::Stop([] { LoadFont("GRAPHICS\\antique.fnt", 6, 8, 16, -3); });
  fuzz::Require(stop < 0, "a font file that is there is read");
  fuzz::Require(MemAvail() == avail - 4096, "one block of 256 glyphs");
  const FontSlot& font = FontTable[6];
  fuzz::Require(font.height == 16 && font.advance == 8 && font.yoffset == -3, "the slot's shape");
  const size_t read = size < 4096 ? size : 4096;
  fuzz::Require(std::memcmp(font.glyphs, data, read) == 0, "the file's bytes");
  for (size_t i = read; i < 4096; ++i) fuzz::Require(font.glyphs[i] == 0, "clear past the end");
  SetFont(6);
  DrawEveryCharacter(CurrentFont);
  DrawTexts();

  // The same file in another shape.
  const uint8_t advance = size > 0 ? data[0] : 8;
  const uint8_t height = size > 1 ? data[1] : 8;
  const int16_t yoffset = size > 2 ? int16_t(int8_t(data[2])) : 0;
  const uint32_t before = MemAvail();
  fuzz::Stop([&] { LoadFont("GRAPHICS\\antique.fnt", 7, advance, height, yoffset); });
  fuzz::Require(MemAvail() == before - 256u * height, "one block of 256 glyphs");
  SetFont(7);
  DrawEveryCharacter(CurrentFont);
  DrawTexts();
  return 0;
}

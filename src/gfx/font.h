// Bitmap fonts of 8-pixel-wide glyphs and text drawing on the graphics screen.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

constexpr int FontSlots = 25;

// A font: 256 glyphs of `height` bytes each, one byte per row from the top, bit 7 the
// leftmost of the 8 pixels.
struct FontSlot {
  const uint8_t* glyphs = nullptr;
  uint8_t advance = 8;  // pixels from one character's left edge to the next one's
  uint8_t height = 8;   // rows per glyph
  int16_t yoffset = 0;  // added to the y of OutTextXY: the row of the glyphs' top rows
};

extern FontSlot FontTable[FontSlots];
// Every slot empty again (the program's memory the glyphs were in is gone with a new run).
void ResetFontState();
// A copy of the selected slot; changing the slot later does not change it.
extern FontSlot CurrentFont;
// Added to the advance after each character.
extern const std::array<int8_t, 256> AdvanceAdjust;

// Every slot gets the machine's built-in 8 x 8 glyphs (advance 8, height 8, yoffset 0).
void InitFonts();
// Loads a headerless font file into the slot. A missing file or a slot of 25 or more
// leaves everything as it was; a file shorter than 256 glyphs leaves the rest clear.
void LoadFont(std::string_view name, uint8_t slot, uint8_t advance, uint8_t height,
              int16_t yoffset);
void SetFont(uint8_t slot);
// Draws the text in DrawColour with the current font; set bits are drawn, clear ones
// leave the screen as it was.
void OutTextXY(uint16_t x, uint16_t y, std::string_view text);
// Length x advance: the width without the per-character adjustments.
uint16_t TextWidth(std::string_view text);

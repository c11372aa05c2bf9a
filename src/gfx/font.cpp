#include "gfx/font.h"

#include <cstring>

#include "console/runtime.h"
#include "gfx/video.h"
#include "machine/machine.h"

FontSlot FontTable[FontSlots];
FontSlot CurrentFont;

namespace {

constexpr std::array<int8_t, 256> MakeAdvanceAdjust() {
  std::array<int8_t, 256> table{};
  for (unsigned char c : std::string_view("ilI()")) table[c] = -3;
  for (unsigned char c : std::string_view(".',:;")) table[c] = -4;
  table[0xB3] = -4;  // the vertical bar of the PC character set
  for (unsigned char c : std::string_view("s-*")) table[c] = -2;
  for (unsigned char c : std::string_view("eoratcfj/\\ ")) table[c] = -1;
  table['H'] = 1;
  table['m'] = 1;
  return table;
}

}  // namespace

const std::array<int8_t, 256> AdvanceAdjust = MakeAdvanceAdjust();

void InitFonts() {
  for (FontSlot& slot : FontTable) slot = FontSlot{machine::RomFont8x8(), 8, 8, 0};
  CurrentFont = FontTable[0];
}

void LoadFont(std::string_view name, uint8_t slot, uint8_t advance, uint8_t height,
              int16_t yoffset) {
  DosFile file;
  if (name.empty() || OpenForReading(file, name) != 0) return;
  if (slot >= FontSlots) {
    CloseFile(file);
    return;
  }
  uint32_t size = 256u * height;
  auto* block = static_cast<uint8_t*>(GetMem(size));
  if (block == nullptr) {
    // No room for the glyphs: the slot keeps what it held.
    CloseFile(file);
    return;
  }
  std::memset(block, 0, size);
  FontTable[slot] = FontSlot{block, advance, height, yoffset};
  // A short file fills as many glyphs as it holds; the rest stay clear.
  uint32_t got = 0;
  uint16_t error = ReadBytes(file, block, size, got);
  if (error) RunError(error);
  CloseFile(file);
}

void SetFont(uint8_t slot) {
  if (slot >= FontSlots) return;
  CurrentFont = FontTable[slot];
}

namespace {

// For every glyph row byte, which of its 8 pixels are drawn: all bits of a word for a set bit,
// bit 7 the leftmost.
struct RowMasks {
  uint16_t of[256][8];
};
constexpr RowMasks MakeRowMasks() {
  RowMasks masks{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int i = 0; i < 8; ++i) masks.of[bits][i] = (bits >> (7 - i) & 1) ? 0xFFFF : 0;
  }
  return masks;
}
constexpr RowMasks GlyphRowMasks = MakeRowMasks();

// The glyph's 8 x height pixels when they all lie on the screen in a 15- or 16-bit mode: each
// row is blended in one pass; false when it must be drawn pixel by pixel.
bool DrawGlyphRows(uint16_t x, uint16_t top, const uint8_t* glyph, uint8_t height,
                   uint16_t colour) {
  if (height == 0 || uint32_t(x) + 7 > 65535 || uint32_t(top) + height - 1 > 65535) return false;
  size_t pitch = 0;
  ScreenPixel* row = ScreenRect16(x, top, uint16_t(x + 7), uint16_t(top + height - 1), pitch);
  if (row == nullptr) return false;
  for (int r = 0; r < height; ++r, row += pitch) {
    if (glyph[r] == 0) continue;
    const uint16_t* mask = GlyphRowMasks.of[glyph[r]];
    for (int i = 0; i < 8; ++i) row[i] = uint16_t((row[i] & ~mask[i]) | (colour & mask[i]));
  }
  return true;
}

}  // namespace

void OutTextXY(uint16_t x, uint16_t y, std::string_view text) {
  const FontSlot font = CurrentFont;
  if (font.glyphs == nullptr) return;  // the driver has not started
  uint16_t top = uint16_t(y + font.yoffset);
  // Every pixel of the text has the one colour; the 8-bit and planar modes draw by pixel.
  const bool direct = BitsPerPixel == 15 || BitsPerPixel == 16;
  const uint16_t colour = direct ? PalettePixel16(DrawColour) : 0;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    const uint8_t* glyph = font.glyphs + size_t(c) * font.height;
    if (direct && DrawGlyphRows(x, top, glyph, font.height, colour)) {
      x = uint16_t(x + font.advance + AdvanceAdjust[c]);
      continue;
    }
    for (int r = 0; r < font.height; ++r) {
      uint8_t bits = glyph[r];
      if (bits == 0) continue;
      for (int b = 7; b >= 0; --b) {
        if (bits >> b & 1) PutPixel(uint16_t(x + (7 - b)), uint16_t(top + r), DrawColour);
      }
    }
    x = uint16_t(x + font.advance + AdvanceAdjust[c]);
  }
}

uint16_t TextWidth(std::string_view text) {
  return uint16_t(text.size() * CurrentFont.advance);
}

void ResetFontState() {
  for (FontSlot& slot : FontTable) slot = FontSlot{};
  CurrentFont = FontSlot{};
}

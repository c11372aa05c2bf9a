#include "gfx/video.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "console/runtime.h"
#include "gfx/font.h"
#include "machine/machine.h"

uint16_t MaxX;
uint16_t MaxY;
uint8_t BitsPerPixel;
uint8_t MaxColour;
uint8_t DrawingPalette[PaletteBytes];
uint8_t FillColour;
uint32_t FillPattern;
uint8_t DrawColour;
uint16_t TransparentKey;

namespace {

static_assert(std::endian::native == std::endian::little,
              "video memory is addressed as little-endian 16-bit pixels");

// Video memory as the current mode addresses it. The adapter offers every mode as one
// linear frame buffer, so the window arithmetic of a banked card reduces to
// row x bytes per line + byte position.
uint8_t* g_frame = nullptr;
size_t g_frameSize = 0;
size_t g_pitch = 0;

// Mode 12h keeps its four planes one after another.
constexpr size_t PlaneBytes = 38400;

// The `bytes` bytes at byte position b of row y; null when any of them lies outside video
// memory, so a stray coordinate never writes past the buffer.
inline uint8_t* PixelAddress(size_t b, uint16_t y, size_t bytes) {
  size_t offset = size_t(y) * g_pitch + b;
  if (g_frame == nullptr || offset + bytes > g_frameSize) return nullptr;
  return g_frame + offset;
}

// The same for a store: the row is marked as changed for the window.
inline uint8_t* WriteAddress(size_t b, uint16_t y, size_t bytes) {
  machine::MarkRows(y, y);
  return PixelAddress(b, y, bytes);
}

inline bool OnScreen(uint16_t x, uint16_t y) {
  return x <= MaxX && y <= MaxY;
}

inline void Store16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v & 0xFF);
  p[1] = uint8_t(v >> 8);
}

inline uint16_t Load16(const uint8_t* p) {
  return uint16_t(p[0] | p[1] << 8);
}

// Red and blue are read as 6-bit values, green as a 7-bit one: PutPixel doubles green
// first, so a palette colour keeps all six of its green bits.
inline uint16_t Pack565(uint8_t r, uint8_t g, uint8_t b) {
  return uint16_t(((r >> 1) & 31) << 11 | ((g >> 1) & 63) << 5 | ((b >> 1) & 31));
}

inline uint16_t Pack555(uint8_t r, uint8_t g, uint8_t b) {
  return uint16_t(((r >> 1) & 31) << 10 | ((g >> 1) & 31) << 5 | ((b >> 1) & 31));
}

inline uint16_t PaletteTo565(uint8_t index) {
  const uint8_t* c = &DrawingPalette[3 * index];
  return Pack565(c[0], uint8_t(c[1] * 2), c[2]);
}

inline uint16_t PaletteTo555(uint8_t index) {
  const uint8_t* c = &DrawingPalette[3 * index];
  return Pack555(c[0], c[1], c[2]);
}

// Clips the rectangle to the screen; false when nothing of it is left.
bool ClipBar(uint16_t x1, uint16_t y1, uint16_t& x2, uint16_t& y2) {
  if (x1 > x2 || y1 > y2 || x1 > MaxX || y1 > MaxY) return false;
  x2 = std::min(x2, MaxX);
  y2 = std::min(y2, MaxY);
  return true;
}

// Fills the clipped rectangle with one 16-bit value, row by row.
void Fill16(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t value) {
  if (!ClipBar(x1, y1, x2, y2)) return;
  size_t pitch = 0;
  ScreenPixel* row = ScreenRect16(x1, y1, x2, y2, pitch);
  if (row == nullptr) return;
  const size_t count = size_t(x2 - x1) + 1;
  ScreenPixel* first = row;
  for (size_t i = 0; i < count; ++i) first[i] = value;
  // Long rows as copies of the first, short ones (edge lines, cell fills) by the plain loop.
  const bool copyRows = count >= 64;
  for (uint32_t y = y1 + 1; y <= y2; ++y) {
    row += pitch;
    if (copyRows) {
      std::memcpy(row, first, 2 * count);
    } else {
      for (size_t i = 0; i < count; ++i) row[i] = value;
    }
  }
}

// --- nothing set yet: no graphics mode has been set -------------------------------------

void PutPixelNone(uint16_t, uint16_t, uint8_t) {}
uint8_t GetPixelNone(uint16_t, uint16_t) {
  return 0;
}
void PutPixelDirectNone(uint16_t, uint16_t, uint8_t, uint8_t, uint8_t) {}
void BarNone(uint16_t, uint16_t, uint16_t, uint16_t) {}

// --- 16 bits: 5-6-5 ---------------------------------------------------------------------

void PutPixelDirect16(uint16_t x, uint16_t y, uint8_t r, uint8_t g, uint8_t b) {
  if (!OnScreen(x, y)) return;
  if (uint8_t* p = WriteAddress(2 * size_t(x), y, 2)) Store16(p, Pack565(r, g, b));
}

void PutPixel16(uint16_t x, uint16_t y, uint8_t index) {
  if (!OnScreen(x, y)) return;
  if (uint8_t* p = WriteAddress(2 * size_t(x), y, 2)) Store16(p, PaletteTo565(index));
}

void Bar16(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  Fill16(x1, y1, x2, y2, PaletteTo565(FillColour));
}

// --- 15 bits: 5-5-5 ---------------------------------------------------------------------

void PutPixelDirect15(uint16_t x, uint16_t y, uint8_t r, uint8_t g, uint8_t b) {
  if (!OnScreen(x, y)) return;
  if (uint8_t* p = WriteAddress(2 * size_t(x), y, 2)) Store16(p, Pack555(r, g, b));
}

void PutPixel15(uint16_t x, uint16_t y, uint8_t index) {
  if (!OnScreen(x, y)) return;
  if (uint8_t* p = WriteAddress(2 * size_t(x), y, 2)) Store16(p, PaletteTo555(index));
}

void Bar15(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  Fill16(x1, y1, x2, y2, PaletteTo555(FillColour));
}

// --- 32 bits: blue, green, red and a fourth byte that is left alone ---------------------

void PutPixelDirect32(uint16_t x, uint16_t y, uint8_t r, uint8_t g, uint8_t b) {
  if (!OnScreen(x, y)) return;
  if (uint8_t* p = WriteAddress(4 * size_t(x), y, 3)) {
    p[0] = b;
    p[1] = g;
    p[2] = r;
  }
}

void PutPixel32(uint16_t x, uint16_t y, uint8_t index) {
  const uint8_t* c = &DrawingPalette[3 * index];
  PutPixelDirect32(x, y, uint8_t(c[0] * 4), uint8_t(c[1] * 4), uint8_t(c[2] * 4));
}

void Bar32(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  if (!ClipBar(x1, y1, x2, y2)) return;
  const uint8_t* c = &DrawingPalette[3 * FillColour];
  uint8_t r = uint8_t(c[0] * 4), g = uint8_t(c[1] * 4), b = uint8_t(c[2] * 4);
  machine::MarkRows(y1, y2);
  size_t count = size_t(x2 - x1) + 1;
  for (uint32_t y = y1; y <= y2; ++y) {
    uint8_t* row = PixelAddress(4 * size_t(x1), uint16_t(y), 4 * count - 1);
    if (row == nullptr) return;
    for (size_t i = 0; i < count; ++i) {
      row[4 * i] = b;
      row[4 * i + 1] = g;
      row[4 * i + 2] = r;
    }
  }
}

// --- 8 bits: the index itself -----------------------------------------------------------

void PutPixel8(uint16_t x, uint16_t y, uint8_t index) {
  if (!OnScreen(x, y)) return;
  if (uint8_t* p = WriteAddress(x, y, 1)) *p = index;
}

uint8_t GetPixel8(uint16_t x, uint16_t y) {
  if (!OnScreen(x, y)) return 0;
  const uint8_t* p = PixelAddress(x, y, 1);
  return p ? *p : 0;
}

void Bar8(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  if (!ClipBar(x1, y1, x2, y2)) return;
  size_t count = size_t(x2 - x1) + 1;
  uint8_t byte = uint8_t(FillPattern & 0xFF);
  machine::MarkRows(y1, y2);
  for (uint32_t y = y1; y <= y2; ++y) {
    uint8_t* row = PixelAddress(x1, uint16_t(y), count);
    if (row == nullptr) return;
    std::memset(row, byte, count);
  }
}

// --- 4 bits: mode 12h, four planes of 80 bytes per row, bit 7 the leftmost pixel -------

void PutPixel4(uint16_t x, uint16_t y, uint8_t index) {
  if (!OnScreen(x, y)) return;
  uint8_t* p = WriteAddress(x / 8, y, 3 * PlaneBytes + 1);
  if (p == nullptr) return;
  uint8_t bit = uint8_t(0x80 >> (x % 8));
  for (int plane = 0; plane < 4; ++plane) {
    uint8_t& byte = p[plane * PlaneBytes];
    byte = (index >> plane & 1) ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
  }
}

uint8_t GetPixel4(uint16_t x, uint16_t y) {
  if (!OnScreen(x, y)) return 0;
  const uint8_t* p = PixelAddress(x / 8, y, 3 * PlaneBytes + 1);
  if (p == nullptr) return 0;
  uint8_t bit = uint8_t(0x80 >> (x % 8));
  uint8_t index = 0;
  for (int plane = 0; plane < 4; ++plane) {
    if (p[plane * PlaneBytes] & bit) index = uint8_t(index | 1 << plane);
  }
  return index;
}

void Bar4(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  if (!ClipBar(x1, y1, x2, y2)) return;
  for (uint32_t y = y1; y <= y2; ++y) {
    for (uint32_t x = x1; x <= x2; ++x) PutPixel4(uint16_t(x), uint16_t(y), FillColour);
  }
}

// --- the colour table -------------------------------------------------------------------

// The DAC ports. The adapter's 16-colour mode shows colours 0 to 15 of the same table (its
// attribute controller passes the index through), so every depth uses the ports.
void SetDacColourPorts(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  machine::OutPort(0x3C8, index);
  machine::OutPort(0x3C9, r);
  machine::OutPort(0x3C9, g);
  machine::OutPort(0x3C9, b);
}

void GetDacColourPorts(uint8_t index, uint8_t& r, uint8_t& g, uint8_t& b) {
  machine::OutPort(0x3C7, index);
  r = machine::InPort(0x3C9);
  g = machine::InPort(0x3C9);
  b = machine::InPort(0x3C9);
}

uint8_t GetPixelOne(uint16_t, uint16_t) {
  return 1;
}

void FillSlots() {
  SetDacColour = SetDacColourPorts;
  GetDacColour = GetDacColourPorts;
  MaxColour = BitsPerPixel == 4 ? 15 : 255;
  switch (BitsPerPixel) {
    case 0:
      PutPixel = PutPixelNone;
      GetPixel = GetPixelNone;
      PutPixelDirect = PutPixelDirectNone;
      Bar = BarNone;
      return;
    case 4:
      PutPixel = PutPixel4;
      GetPixel = GetPixel4;
      PutPixelDirect = PutPixelDirectNone;
      Bar = Bar4;
      return;
    case 15:
      PutPixel = PutPixel15;
      GetPixel = GetPixelOne;
      PutPixelDirect = PutPixelDirect15;
      Bar = Bar15;
      return;
    case 16:
      PutPixel = PutPixel16;
      GetPixel = GetPixelOne;
      PutPixelDirect = PutPixelDirect16;
      Bar = Bar16;
      return;
    case 8:
      PutPixel = PutPixel8;
      GetPixel = GetPixel8;
      PutPixelDirect = PutPixelDirectNone;
      Bar = Bar8;
      return;
    default:
      // 24 and 32 bits.
      PutPixel = PutPixel32;
      GetPixel = GetPixelOne;
      PutPixelDirect = PutPixelDirect32;
      Bar = Bar32;
      return;
  }
}

void UseFrameBuffer(size_t pitch) {
  g_frame = machine::VideoMemory();
  g_frameSize = machine::VideoMemorySize();
  g_pitch = pitch;
}

bool SetVesaMode(uint16_t mode) {
  machine::ModeInfo info;
  if (machine::VbeModeInfo(mode, info) != machine::VbeOk) return false;
  if ((info.modeAttributes & 1) == 0) return false;
  if (machine::VbeSetMode(mode) != machine::VbeOk) return false;
  MaxX = uint16_t(info.xResolution - 1);
  MaxY = uint16_t(info.yResolution - 1);
  BitsPerPixel = info.bitsPerPixel;
  FillPattern = 0x0F0F0F0F;
  UseFrameBuffer(info.bytesPerScanLine);
  return true;
}

}  // namespace

void (*PutPixel)(uint16_t x, uint16_t y, uint8_t index);
uint8_t (*GetPixel)(uint16_t x, uint16_t y);
void (*PutPixelDirect)(uint16_t x, uint16_t y, uint8_t red, uint8_t green, uint8_t blue);
void (*Bar)(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
void (*SetDacColour)(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void (*GetDacColour)(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue);

void SetGraphMode(uint16_t mode) {
  if (mode == 3) {
    machine::BiosSetMode(3);
  } else if (mode == 0x12) {
    machine::BiosSetMode(0x12);
    machine::OutPort(0x3CE, 5);  // graphics controller: write mode 2
    machine::OutPort(0x3CF, 2);
    MaxX = 639;
    MaxY = 479;
    BitsPerPixel = 4;
    UseFrameBuffer(80);
  } else if (mode == 0x13) {
    machine::BiosSetMode(0x13);
    MaxX = 319;
    MaxY = 199;
    BitsPerPixel = 8;
    FillPattern = 0x0F0F0F0F;
    UseFrameBuffer(320);
  } else if (mode > 255) {
    // The controller's answer is asked for but does not decide anything.
    uint8_t controller[256];
    machine::VbeControllerInfo(controller);
    if (!SetVesaMode(mode)) WriteText("\a");
  }
  FillSlots();
  ReadPalette(DrawingPalette);
}

void UsePalette(const uint8_t* palette) {
  std::memcpy(DrawingPalette, palette, PaletteBytes);
}

void SetFillColour(uint8_t index) {
  FillColour = index;
  FillPattern = uint32_t(index) * 0x01010101u;
}

void SetColour(uint8_t index) {
  DrawColour = index;
}

void SetTransparentKey(uint16_t n) {
  TransparentKey = n <= 255 ? n : 256;
}

ScreenPixel* ScreenRect16(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, size_t& pitch) {
  if ((BitsPerPixel != 15 && BitsPerPixel != 16) || x1 > x2 || y1 > y2) return nullptr;
  if (!OnScreen(x2, y2) || g_pitch % 2 != 0) return nullptr;
  // The last pixel of the last row: everything before it lies inside video memory too.
  if (PixelAddress(2 * size_t(x2), y2, 2) == nullptr) return nullptr;
  machine::MarkRows(y1, y2);
  pitch = g_pitch / 2;
  return reinterpret_cast<ScreenPixel*>(g_frame + size_t(y1) * g_pitch + 2 * size_t(x1));
}

namespace {

// Palettes converted to pixels, each in the slot its contents hash to.
struct ConvertedPalette {
  uint8_t palette[PaletteBytes];
  uint16_t pixels[256];
  uint8_t bits = 0;  // the depth converted for; 0 for an empty slot
};
constexpr size_t ConvertedSlots = 128;
ConvertedPalette g_converted[ConvertedSlots];

size_t SlotOfPalette(const uint8_t* palette) {
  uint64_t sum = 0;
  for (size_t k = 0; k < PaletteBytes; k += 8) {
    uint64_t word;
    std::memcpy(&word, palette + k, 8);
    sum += word;
  }
  return size_t((sum * 0x9E3779B97F4A7C15ull) >> 57) % ConvertedSlots;
}

}  // namespace

const uint16_t* PalettePixels16() {
  ConvertedPalette& slot = g_converted[SlotOfPalette(DrawingPalette)];
  if (slot.bits == BitsPerPixel && std::memcmp(slot.palette, DrawingPalette, PaletteBytes) == 0) {
    return slot.pixels;
  }
  std::memcpy(slot.palette, DrawingPalette, PaletteBytes);
  slot.bits = BitsPerPixel;
  const uint8_t* c = DrawingPalette;
  if (BitsPerPixel == 15) {
    for (int i = 0; i < 256; ++i, c += 3) slot.pixels[i] = Pack555(c[0], c[1], c[2]);
  } else {
    for (int i = 0; i < 256; ++i, c += 3) slot.pixels[i] = Pack565(c[0], uint8_t(c[1] * 2), c[2]);
  }
  return slot.pixels;
}

uint16_t PalettePixel16(uint8_t index) {
  return BitsPerPixel == 15 ? PaletteTo555(index) : PaletteTo565(index);
}

void PutPixelRaw(uint16_t x, uint16_t y, uint16_t value) {
  if (!OnScreen(x, y)) return;
  if (uint8_t* p = WriteAddress(2 * size_t(x), y, 2)) Store16(p, value);
}

uint16_t GetPixelRaw(uint16_t x, uint16_t y) {
  if (!OnScreen(x, y)) return 0;
  const uint8_t* p = PixelAddress(2 * size_t(x), y, 2);
  return p ? Load16(p) : 0;
}

void Line(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  int16_t dx = int16_t(x2 - x1), dy = int16_t(y2 - y1);
  int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
  int straightX = sx, straightY = 0;
  uint32_t m = uint32_t(dx < 0 ? -dx : dx), n = uint32_t(dy < 0 ? -dy : dy);
  if (m <= n) {
    straightX = 0;
    straightY = sy;
    std::swap(m, n);
  }
  uint32_t s = m / 2;
  uint16_t x = x1, y = y1;
  for (uint32_t step = 0; step <= m; ++step) {
    // Only the columns are tested: a negative x wraps above MaxX and is skipped too.
    if (uint32_t(x) < uint32_t(MaxX) + 1) PutPixel(x, y, DrawColour);
    s += n;
    if (s >= m) {
      s -= m;
      x = uint16_t(x + sx);
      y = uint16_t(y + sy);
    } else {
      x = uint16_t(x + straightX);
      y = uint16_t(y + straightY);
    }
  }
}

void ReadPalette(uint8_t* palette) {
  for (int i = 0; i <= MaxColour; ++i) {
    GetDacColour(uint8_t(i), palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);
  }
}

void BrightenPalette(uint8_t* palette, int16_t amount) {
  // The count is taken first: the palette's bytes might be MaxColour itself as far as the
  // compiler knows, and a loop that rereads it cannot run many components at once.
  const int count = 3 * (MaxColour + 1);
  const uint16_t add = uint16_t(amount);
  for (int k = 0; k < count; ++k) {
    const int16_t v = int16_t(uint16_t(palette[k] + add));
    palette[k] = uint8_t(v < 0 ? 0 : v > 63 ? 63 : v);
  }
}

void ScreenOff() {
  machine::OutPort(0x3C4, 1);
  machine::OutPort(0x3C5, uint8_t(machine::InPort(0x3C5) | 0x20));
}

void ScreenOn() {
  machine::OutPort(0x3C4, 1);
  machine::OutPort(0x3C5, uint8_t(machine::InPort(0x3C5) & ~0x20));
}

uint16_t AdapterMode() {
  return machine::CurrentMode();
}

bool ScreenIsOff() {
  return machine::DisplayBlanked();
}

void StartGraphics() {
  WriteLine("Graphics 2.10 - VESA 800x600 high colour, bitmaps, fonts (KW/JB)");
  InitFonts();
  SetFillColour(1);
  SetFont(0);
  SetColour(15);
  SetTransparentKey(256);
}

void ResetVideoState() {
  MaxX = MaxY = 0;
  BitsPerPixel = 0;
  MaxColour = 255;
  std::memset(DrawingPalette, 0, sizeof DrawingPalette);
  FillColour = 1;
  FillPattern = 0x01010101;
  DrawColour = 15;
  TransparentKey = 256;
  PutPixel = PutPixelNone;
  GetPixel = GetPixelNone;
  PutPixelDirect = PutPixelDirectNone;
  Bar = BarNone;
  SetDacColour = SetDacColourPorts;
  GetDacColour = GetDacColourPorts;
  g_frame = nullptr;
  g_frameSize = g_pitch = 0;
  for (ConvertedPalette& slot : g_converted) slot.bits = 0;
}

namespace {
const bool g_started = (ResetVideoState(), true);
}

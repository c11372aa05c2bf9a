// The video adapter: text mode 3, the VGA modes 12h and 13h, and VESA modes offered as
// linear frame buffers; the colour table and sequencer ports; what the monitor shows.
#include <algorithm>
#include <cstring>

#include "machine/machine.h"

namespace machine {
namespace {

// Each entry is matched by its low nine bits only, so a caller may pass the number with flag bits
// above them still set.
struct OfferedMode {
  uint16_t number;
  uint16_t width, height;
  uint8_t bits;
};

// The VESA modes this adapter offers.
constexpr OfferedMode VesaModes[] = {
    {0x101, 640, 480, 8},  {0x103, 800, 600, 8},  {0x110, 640, 480, 15}, {0x111, 640, 480, 16},
    {0x113, 800, 600, 15}, {0x114, 800, 600, 16}, {0x112, 640, 480, 32}, {0x115, 800, 600, 32},
};

// This holds the largest frame the table offers, 800 x 600 at four bytes a pixel, or 1,920,000
// bytes. RenderScreen does no bounds check, so a bigger mode needs a bigger value here.
constexpr size_t VideoMemoryBytes = 800 * 600 * 4;

// The value 3 stands for text and makes RenderScreen ignore g_modeInfo; with other values it
// relies on g_modeInfo, so the two must change together.
uint16_t g_mode = 3;
ModeInfo g_modeInfo;
std::vector<uint8_t> g_videoMemory(VideoMemoryBytes);
// Components are red, green and blue in 0 to 63; Dac8 widens them for display.
uint8_t g_dac[256][3];
// The part counters run 0 to 2 and choose the component. The index counters are bytes, so they
// wrap from 255 to 0 and stay inside the table.
uint8_t g_dacWriteIndex = 0, g_dacReadIndex = 0, g_dacWritePart = 0, g_dacReadPart = 0;
uint8_t g_sequencerIndex = 0;
// Within the adapter only bit 20h of register 1 has an effect, through DisplayBlanked; the other
// registers are just stored and read back.
uint8_t g_sequencer[8] = {3, 0, 0x0F, 0, 0x0E, 0, 0, 0};

uint8_t Six(int v) {
  return uint8_t(std::clamp(v, 0, 63));
}

// The standard VGA colour table: the 16 text colours, a grey ramp, then 24 hues in three
// brightnesses and three saturations, and eight black entries.
void LoadDefaultDac() {
  static const uint8_t text[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                      {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                      {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) std::memcpy(g_dac[i], text[i], 3);
  static const uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) g_dac[16 + i][0] = g_dac[16 + i][1] = g_dac[16 + i][2] = greys[i];
  // Each block of 72: full, medium and low brightness; each brightness has three saturations
  // of 24 hues going round the colour wheel blue, magenta, red, yellow, green, cyan.
  static const int top[3] = {63, 28, 16};
  int index = 32;
  for (int brightness = 0; brightness < 3; ++brightness) {
    int hi = top[brightness];
    for (int saturation = 0; saturation < 3; ++saturation) {
      // A higher floor under the same peak gives a paler colour. With hi at 63 the three floors
      // are 0, 14 and 35 (28 + 7).
      int lo = hi * saturation * 2 / 9 + (saturation == 2 ? hi / 9 : 0);
      if (saturation == 0) lo = 0;
      int span = hi - lo;
      for (int hue = 0; hue < 24; ++hue) {
        // Four steps up or down per sixth of the wheel.
        auto ramp = [&](int h) {
          // Callers pass offsets from -4 to 35; adding 24 after the first remainder turns a
          // negative one into a valid place, so -4 becomes 20.
          h = ((h % 24) + 24) % 24;
          // With lo 0 and hi 63 the rise goes 0, 15, 31, 47, and the fall below goes 63, 48, 32,
          // 16.
          if (h < 4) return lo + span * h / 4;
          if (h < 12) return hi;
          if (h < 16) return hi - span * (h - 12) / 4;
          return lo;
        };
        int r = ramp(hue + 4);
        int g = ramp(hue - 4);
        int b = ramp(hue + 12);
        g_dac[index][0] = Six(r);
        g_dac[index][1] = Six(g);
        g_dac[index][2] = Six(b);
        ++index;
      }
    }
  }
  // The loops above stop at 32 + 3 * 3 * 24 = 248, which leaves entries 248 to 255.
  for (; index < 256; ++index) g_dac[index][0] = g_dac[index][1] = g_dac[index][2] = 0;
}

// Width, height and depth must fit in VideoMemoryBytes. The picture, the colour table and the
// blanking bit are all reset, so a program has to load its own colours after setting the mode, not
// before.
void EnterMode(uint16_t number, uint16_t width, uint16_t height, uint8_t bits) {
  g_mode = number;
  g_modeInfo = ModeInfo{};
  g_modeInfo.modeAttributes = 0x9B;  // supported, colour, graphics, linear frame buffer
  g_modeInfo.winAAttributes = 7;
  g_modeInfo.winGranularity = 64;
  g_modeInfo.winSize = 64;
  g_modeInfo.winASegment = 0xA000;
  g_modeInfo.xResolution = width;
  g_modeInfo.yResolution = height;
  g_modeInfo.bitsPerPixel = bits;
  // Rounding up gives 15-bit pixels two bytes. Four-bit mode is planar, so its scan line counts
  // one plane only: 640 / 8 = 80 bytes.
  int bytes = bits == 4 ? 1 : (bits + 7) / 8;
  g_modeInfo.bytesPerScanLine = uint16_t(bits == 4 ? width / 8 : width * bytes);
  std::fill(g_videoMemory.begin(), g_videoMemory.end(), 0);
  MarkRows(0, height - 1);
  LoadDefaultDac();
  // Only the blanking bit is cleared, so a screen switched off earlier shows the new mode.
  g_sequencer[1] &= uint8_t(~0x20);
}

// The result points to one static buffer that the next call overwrites, so copy it before asking
// for a second colour.
const uint8_t* Dac8(int index) {
  static uint8_t rgb[3];
  for (int c = 0; c < 3; ++c) {
    int v = g_dac[index][c] & 63;
    // Repeating the top bits at the bottom stretches the range fully: 63 becomes 255 and 42
    // becomes 168 + 2 = 170.
    rgb[c] = uint8_t(v << 2 | v >> 4);
  }
  return rgb;
}

}  // namespace

void VideoPowerOn() {
  g_mode = 3;
  g_modeInfo = ModeInfo{};
  std::fill(g_videoMemory.begin(), g_videoMemory.end(), 0);
  LoadDefaultDac();
  g_dacWriteIndex = g_dacReadIndex = g_dacWritePart = g_dacReadPart = 0;
  g_sequencerIndex = 0;
  g_sequencer[1] = 0;
}

void BiosSetMode(uint8_t mode) {
  switch (mode) {
    case 0x12:
      EnterMode(0x12, 640, 480, 4);
      return;
    case 0x13:
      EnterMode(0x13, 320, 200, 8);
      return;
    default:
      // Every other number gives the colour text mode, cleared.
      g_mode = 3;
      // Text has no linear frame, so the details of the previous graphics mode must not linger in
      // CurrentModeInfo.
      g_modeInfo = ModeInfo{};
      LoadDefaultDac();
      g_sequencer[1] &= uint8_t(~0x20);
      for (int i = 0; i < TextColumns * TextRows; ++i) {
        TextMemory()[2 * i] = ' ';
        TextMemory()[2 * i + 1] = 7;
      }
      SetCursor(0, 0);
      return;
  }
}

// The caller must supply 256 writable bytes; fields not set below read as zero.
uint16_t VbeControllerInfo(uint8_t block[256]) {
  std::memset(block, 0, 256);
  std::memcpy(block, "VESA", 4);
  block[4] = 0x00;  // version 2.0
  block[5] = 0x02;
  // 1,920,000 / 65536 is 29, and one more covers the part block, giving 30.
  block[18] = uint8_t((VideoMemoryBytes / 65536 + 1) & 0xFF);  // memory in 64 KB blocks
  return VbeOk;
}

// This only describes a mode and does not enter it. For a number outside the table, info is left
// untouched.
uint16_t VbeModeInfo(uint16_t mode, ModeInfo& info) {
  for (const OfferedMode& m : VesaModes) {
    if (m.number != (mode & 0x1FF)) continue;
    info = ModeInfo{};
    info.modeAttributes = 0x9B;
    info.winAAttributes = 7;
    info.winGranularity = 64;
    info.winSize = 64;
    info.winASegment = 0xA000;
    info.xResolution = m.width;
    info.yResolution = m.height;
    info.bitsPerPixel = m.bits;
    info.bytesPerScanLine = uint16_t(m.width * ((m.bits + 7) / 8));
    return VbeOk;
  }
  return VbeFailed;
}

uint16_t VbeSetMode(uint16_t mode) {
  // Bits above the ninth are request flags and not part of the number: 4101h selects 101h.
  uint16_t number = mode & 0x1FF;
  if (number < 0x100) {
    BiosSetMode(uint8_t(number));
    return VbeOk;
  }
  // An unknown number falls out of the loop with the current mode still in force.
  for (const OfferedMode& m : VesaModes) {
    if (m.number == number) {
      EnterMode(m.number, m.width, m.height, m.bits);
      return VbeOk;
    }
  }
  return VbeFailed;
}

uint16_t VbeGetMode(uint16_t& mode) {
  mode = g_mode;
  return VbeOk;
}

uint16_t CurrentMode() {
  return g_mode;
}
const ModeInfo& CurrentModeInfo() {
  return g_modeInfo;
}
// The vector is never resized, so this pointer stays valid across mode changes, though setting a
// graphics mode clears what it points to.
uint8_t* VideoMemory() {
  return g_videoMemory.data();
}
size_t VideoMemorySize() {
  return g_videoMemory.size();
}
// This is the live table, not a copy: changes show at the next RenderScreen. Dac8 keeps only the
// low six bits of each component.
uint8_t (&DacTable())[256][3] {
  return g_dac;
}
bool DisplayBlanked() {
  return (g_sequencer[1] & 0x20) != 0;
}

bool VideoOutPort(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C4:
      // The mask keeps the index within the eight registers, so the data port needs no check.
      g_sequencerIndex = value & 7;
      return true;
    case 0x3C5:
      g_sequencer[g_sequencerIndex] = value;
      return true;
    case 0x3C7:
      g_dacReadIndex = value;
      g_dacReadPart = 0;
      return true;
    case 0x3C8:
      // Choosing an entry also restarts at red, dropping a half-written triple. After 16 is
      // written here, six bytes to 3C9h fill entries 16 and 17.
      g_dacWriteIndex = value;
      g_dacWritePart = 0;
      return true;
    case 0x3C9:
      g_dac[g_dacWriteIndex][g_dacWritePart] = value & 63;
      if (++g_dacWritePart == 3) {
        g_dacWritePart = 0;
        ++g_dacWriteIndex;
      }
      return true;
    default:
      return false;
  }
}

bool VideoInPort(uint16_t port, uint8_t& value) {
  switch (port) {
    case 0x3C5:
      value = g_sequencer[g_sequencerIndex];
      return true;
    case 0x3C9:
      // Reading has its own index and part, so it does not disturb a write sequence in progress.
      value = g_dac[g_dacReadIndex][g_dacReadPart];
      if (++g_dacReadPart == 3) {
        g_dacReadPart = 0;
        ++g_dacReadIndex;
      }
      return true;
    case 0x3DA:
      value = 0x09;  // always in retrace
      return true;
    default:
      return false;
  }
}

// The buffer is sized and blackened before the blanking test, so a blanked screen still yields a
// full black picture of the right size.
void RenderScreen(std::vector<uint8_t>& rgb, int& width, int& height) {
  if (g_mode == 3) {
    // 80 x 25 cells of 8 x 16 pixels in the sixteen text colours.
    width = TextColumns * 8;
    height = TextRows * 16;
    rgb.assign(size_t(width) * height * 3, 0);
    if (DisplayBlanked()) return;
    const uint8_t* font = RomFont8x16();
    const uint8_t* text = TextMemory();
    for (int row = 0; row < TextRows; ++row) {
      for (int column = 0; column < TextColumns; ++column) {
        uint8_t character = text[2 * (row * TextColumns + column)];
        uint8_t attribute = text[2 * (row * TextColumns + column) + 1];
        uint8_t fore[3], back[3];
        // Both colours are copied out because the second Dac8 call reuses the first one's buffer.
        // Attribute 1Fh gives colour 15 on colour 1; bit 7 is ignored.
        std::memcpy(fore, Dac8(attribute & 15), 3);
        std::memcpy(back, Dac8(attribute >> 4 & 7), 3);
        for (int line = 0; line < 16; ++line) {
          // The font holds 16 bytes per character, one per line, with the leftmost pixel in bit 7.
          uint8_t bits = font[character * 16 + line];
          for (int px = 0; px < 8; ++px) {
            const uint8_t* colour = (bits & (0x80 >> px)) ? fore : back;
            uint8_t* out = &rgb[(size_t(row * 16 + line) * width + column * 8 + px) * 3];
            std::memcpy(out, colour, 3);
          }
        }
      }
    }
    return;
  }
  width = g_modeInfo.xResolution;
  height = g_modeInfo.yResolution;
  rgb.assign(size_t(width) * height * 3, 0);
  if (DisplayBlanked()) return;
  const uint8_t* memory = g_videoMemory.data();
  int pitch = g_modeInfo.bytesPerScanLine;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* out = &rgb[(size_t(y) * width + x) * 3];
      switch (g_modeInfo.bitsPerPixel) {
        case 4: {
          // Four planes one after another, bit 7 the leftmost pixel.
          int index = 0;
          for (int plane = 0; plane < 4; ++plane) {
            // A plane takes 80 * 480 = 38400 bytes, which ties this case to mode 12h. Pixel x = 10
            // is bit 20h of byte 1 in its row, and plane 0 supplies the lowest bit of the colour
            // index.
            uint8_t byte = memory[plane * 38400 + y * pitch + x / 8];
            if (byte & (0x80 >> (x % 8))) index |= 1 << plane;
          }
          std::memcpy(out, Dac8(index), 3);
          break;
        }
        case 8:
          std::memcpy(out, Dac8(memory[y * pitch + x]), 3);
          break;
        case 15: {
          // Pixels are stored low byte first, with five bits per colour and the top bit unused.
          uint16_t p = uint16_t(memory[y * pitch + 2 * x] | memory[y * pitch + 2 * x + 1] << 8);
          int r = p >> 10 & 31, g = p >> 5 & 31, b = p & 31;
          // The top bits are repeated below, so 31 becomes 255 and 16 becomes 132.
          out[0] = uint8_t(r << 3 | r >> 2);
          out[1] = uint8_t(g << 3 | g >> 2);
          out[2] = uint8_t(b << 3 | b >> 2);
          break;
        }
        case 16: {
          uint16_t p = uint16_t(memory[y * pitch + 2 * x] | memory[y * pitch + 2 * x + 1] << 8);
          int r = p >> 11 & 31, g = p >> 5 & 63, b = p & 31;
          out[0] = uint8_t(r << 3 | r >> 2);
          // Green has six bits here, hence other shifts than red and blue: 63 becomes 255 and 32
          // becomes 130.
          out[1] = uint8_t(g << 2 | g >> 4);
          out[2] = uint8_t(b << 3 | b >> 2);
          break;
        }
        default: {
          // Memory holds blue, green, red and an unused byte, so the order is reversed for the
          // output.
          const uint8_t* p = &memory[y * pitch + 4 * x];
          out[0] = p[2];
          out[1] = p[1];
          out[2] = p[0];
          break;
        }
      }
    }
  }
}

}  // namespace machine

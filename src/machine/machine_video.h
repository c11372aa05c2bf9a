// The video adapter of the machine: BIOS modes, the VESA BIOS Extension, video memory as a
// linear frame buffer, the VGA sequencer and colour table (DAC) ports, and the ROM glyphs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace machine {

// The fields of a VESA ModeInfoBlock that the graphics driver reads.
struct ModeInfo {
  uint16_t modeAttributes = 0;  // bit 0: supported
  uint8_t winAAttributes = 0;   // bit 0 exists, bit 1 readable, bit 2 writable
  uint8_t winBAttributes = 0;
  uint16_t winGranularity = 0;  // KB
  uint16_t winSize = 0;         // KB
  uint16_t winASegment = 0;
  uint16_t winBSegment = 0;
  uint16_t bytesPerScanLine = 0;
  uint16_t xResolution = 0;
  uint16_t yResolution = 0;
  uint8_t bitsPerPixel = 0;
};

constexpr uint16_t VbeOk = 0x004F;
constexpr uint16_t VbeFailed = 0x014F;

// INT 10h AH=0: a standard mode (3 text, 0x12, 0x13).
void BiosSetMode(uint8_t mode);
// VBE 4F00h: fills the 256-byte controller information block ("VESA" first).
uint16_t VbeControllerInfo(uint8_t block[256]);
// VBE 4F01h, 4F02h, 4F03h.
uint16_t VbeModeInfo(uint16_t mode, ModeInfo& info);
uint16_t VbeSetMode(uint16_t mode);
uint16_t VbeGetMode(uint16_t& mode);
// The mode the adapter is in (3 after power-on).
uint16_t CurrentMode();
const ModeInfo& CurrentModeInfo();

// Video memory of the current graphics mode as one linear buffer of
// bytesPerScanLine x yResolution bytes. Mode 0x12 keeps four planes of 38400 bytes each.
uint8_t* VideoMemory();
size_t VideoMemorySize();

// The colour table (DAC), 256 entries of 6-bit red, green, blue; reached through ports
// 3C7h, 3C8h and 3C9h (OutPort / InPort) as on the VGA.
uint8_t (&DacTable())[256][3];
// Sequencer register 1 bit 5 (ports 3C4h / 3C5h): the display is blanked.
bool DisplayBlanked();

// Rows of video memory written since the backend last looked: the graphics driver marks
// what it draws, so that a window compares and shows only those rows. Empty while
// top > bottom.
struct DirtyRows {
  int top = 1 << 30;
  int bottom = -1;
};
inline DirtyRows FrameDirty;
// Counts the marks: a backend tells by it whether anything was drawn between two moments.
inline uint32_t FrameMarks = 0;
inline void MarkRows(int top, int bottom) {
  ++FrameMarks;
  if (top < FrameDirty.top) FrameDirty.top = top;
  if (bottom > FrameDirty.bottom) FrameDirty.bottom = bottom;
}

// The ROM glyphs: 256 characters of 8 rows (8 x 8) and of 16 rows (8 x 16), one byte per
// row, bit 7 the leftmost pixel.
const uint8_t* RomFont8x8();
const uint8_t* RomFont8x16();

// What the monitor shows right now as 24-bit RGB rows, top row first: the frame buffer in a
// graphics mode, the text screen drawn with its 8 x 16 glyphs in text mode, black while the
// display is blanked.
void RenderScreen(std::vector<uint8_t>& rgb, int& width, int& height);

// Handlers of the VGA ports, called by OutPort / InPort.
bool VideoOutPort(uint16_t port, uint8_t value);
bool VideoInPort(uint16_t port, uint8_t& value);
void VideoPowerOn();

}  // namespace machine

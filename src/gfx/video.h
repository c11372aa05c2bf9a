// The graphics driver: video modes, the drawing palette through which every colour index
// becomes a screen pixel, and the drawing primitives the rest of the program draws with.
//
// Coordinates are 16-bit unsigned pixels of the current mode. Pixels outside the screen
// (x > MaxX or y > MaxY) are ignored. Palette components are 6-bit values (0 to 63).
#pragma once

#include <cstddef>
#include <cstdint>

// A palette: 256 colours of red, green and blue, 3 bytes each.
constexpr int PaletteBytes = 768;

// Mode state.
extern uint16_t MaxX;  // last column of the current mode; 0 until a mode is set
extern uint16_t MaxY;  // last row
extern uint8_t BitsPerPixel;
extern uint8_t MaxColour;  // highest colour index read or adjusted: 15 in 4-bit modes, else 255
extern uint8_t DrawingPalette[PaletteBytes];
extern uint8_t FillColour;       // colour index of Bar
extern uint32_t FillPattern;     // the byte the 8-bit Bar stores, in all four bytes
extern uint8_t DrawColour;       // colour index of text and Line
extern uint16_t TransparentKey;  // colour index image drawing skips; 256 for none
// The driver back to its state when the program starts: no mode, the default colours.
void ResetVideoState();

// The operations that depend on the pixel depth; SetGraphMode fills them.
extern void (*PutPixel)(uint16_t x, uint16_t y, uint8_t index);
extern uint8_t (*GetPixel)(uint16_t x, uint16_t y);
extern void (*PutPixelDirect)(uint16_t x, uint16_t y, uint8_t red, uint8_t green, uint8_t blue);
extern void (*Bar)(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
extern void (*SetDacColour)(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
extern void (*GetDacColour)(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue);

// Sets mode 3 (text), 0x12, 0x13 or a VESA mode (above 255; the game uses 276 = 0x114,
// 800 x 600 with 16 bits per pixel). A VESA mode the adapter does not offer rings the bell
// and keeps the previous mode's size. Every call refills the operation slots and reads the
// adapter's colour table into DrawingPalette.
void SetGraphMode(uint16_t mode);

// Copies a palette of PaletteBytes, a picture's, into DrawingPalette.
void UsePalette(const uint8_t* palette);

void SetFillColour(uint8_t index);
void SetColour(uint8_t index);
void SetTransparentKey(uint16_t n);  // 256 for anything above 255

// The stored 16-bit value of a pixel (the 16-bit modes).
void PutPixelRaw(uint16_t x, uint16_t y, uint16_t value);
uint16_t GetPixelRaw(uint16_t x, uint16_t y);

// A straight line in DrawColour, both end points included; columns past MaxX are skipped.
void Line(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);

// Colours 0 to MaxColour of the adapter's colour table.
void ReadPalette(uint8_t* palette);
// Adds amount to every component of colours 0 to MaxColour, clamped to 0 to 63.
void BrightenPalette(uint8_t* palette, int16_t amount);

// Whole images at once in the 15- and 16-bit modes. A pixel of video memory, stored
// little-endian as on the adapter; it may alias the bytes of video memory.
using ScreenPixel = uint16_t __attribute__((may_alias));
// Where the screen rectangle (x1, y1)-(x2, y2), both corners included, lies in video memory,
// its rows marked as changed: pixel (x, y) is at first[(y - y1) * pitch + (x - x1)]. Null, and
// nothing marked, when the mode has another depth or any part of the rectangle lies off the
// screen; the caller then draws pixel by pixel.
ScreenPixel* ScreenRect16(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, size_t& pitch);
// What PutPixel stores for each colour index in the 15- and 16-bit modes, through
// DrawingPalette as it stands now: 256 entries, valid until the next call. The last palettes
// converted are kept and found again by their contents, so drawing with a palette used before
// converts nothing.
const uint16_t* PalettePixels16();
uint16_t PalettePixel16(uint8_t index);

// Blanks the display and shows it again; drawing goes on while it is blank.
void ScreenOff();
void ScreenOn();
// The adapter's mode and whether its display is blank, read without drawing (for the state
// dump).
uint16_t AdapterMode();
bool ScreenIsOff();

// The driver's start-up: banner, font table, start values. Sets no mode.
void StartGraphics();

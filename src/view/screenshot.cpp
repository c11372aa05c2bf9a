// The screen saved as a 24-bit BMP file, bottom row first, named from the time of day.
#include "view/screenshot.h"

#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/runtime.h"
#include "gfx/video.h"

namespace {

// Writes the header field by field, then converts the screen line by line through one row buffer.
// Both parts seek to a computed offset before each write. A nonzero result passed to Check ends in
// RunError.
constexpr int Width = 800;
constexpr int Height = 600;
// 2400 is a multiple of 4, as BMP rows must be, so no padding is written; a width of 801 would
// need some.
constexpr uint32_t RowBytes = Width * 3;
constexpr uint32_t HeaderBytes = 54;

std::string TwoDigits(uint16_t n) {
  return (n < 10 ? "0" : "") + IntToStr(n);
}

// Every file step is checked; the first failure is the fatal I/O stop.
void Check(uint16_t result) {
  if (result != 0) RunError(result);
}

// Stores the low byte first, as BMP requires; size must not exceed the 4 bytes held here.
void WriteField(DosFile& file, uint32_t offset, uint32_t value, uint32_t size) {
  uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                      uint8_t(value >> 24)};
  Check(SeekFile(file, offset));
  Check(WriteBytes(file, bytes, size));
}

}  // namespace

void TakeScreenshot() {
  uint16_t hour, minute, second, hundredths;
  GetTimeParts(hour, minute, second, hundredths);
  // 14:05:09 gives kw140509.bmp; two shots within one second share a name.
  const std::string name = "kw" + TwoDigits(hour) + TwoDigits(minute) + TwoDigits(second) + ".bmp";

  DosFile file;
  Check(CreateFile(file, name));
  struct Field {
    uint32_t offset, size, value;
  };
  const Field header[] = {
      {0, 2, 'B' | 'M' << 8},
      {2, 4, HeaderBytes + RowBytes * Height},
      {6, 4, 0},
      {10, 4, HeaderBytes},
      {14, 4, 40},
      {18, 4, Width},
      {22, 4, Height},
      {26, 2, 1},
      {28, 2, 24},
      {30, 4, 0},
      {34, 4, RowBytes * Height},
      {38, 4, 4730},
      {42, 4, 4730},
      {46, 4, 0},
      {50, 4, 0},
  };
  for (const Field& f : header) WriteField(file, f.offset, f.value, f.size);

  uint8_t row[RowBytes];
  for (int j = 0; j < Height; ++j) {
    for (int x = 0; x < Width; ++x) {
      const uint16_t v = GetPixelRaw(uint16_t(x), uint16_t(Height - 1 - j));
      // BMP order is blue, green, red. Scaling 5-6-5 fields by 8, 4 and 8 turns full white into
      // 248, 252, 248.
      row[3 * x] = uint8_t((v & 31) * 8);
      row[3 * x + 1] = uint8_t(((v >> 5) & 63) * 4);
      row[3 * x + 2] = uint8_t((v >> 11) * 8);
    }
    Check(SeekFile(file, HeaderBytes + uint32_t(j) * RowBytes));
    Check(WriteBytes(file, row, RowBytes));
  }
  CloseFile(file);
}

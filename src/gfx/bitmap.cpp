#include "gfx/bitmap.h"

#include <cstring>
#include <string>

#include "console/runtime.h"
#include "gfx/video.h"
#include "machine/machine.h"

namespace {

// Offsets in the file.
constexpr uint32_t DataOffsetAt = 10;
constexpr uint32_t WidthAt = 18;
constexpr uint32_t HeightAt = 22;
constexpr uint32_t BitCountAt = 28;
constexpr uint32_t CompressionAt = 30;
constexpr uint32_t ColourCountAt = 46;
constexpr uint32_t PaletteAt = 54;

uint16_t Word(const uint8_t* p) {
  return uint16_t(p[0] | p[1] << 8);
}

uint32_t Long(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

[[noreturn]] void StopInTextMode(const std::string& message, int code) {
  uint16_t mode = 3;
  machine::VbeGetMode(mode);
  if (mode != 3) SetGraphMode(3);
  WriteLine(message);
  Halt(code);
}

void OpenBitmap(DosFile& file, std::string_view name) {
  if (name.empty() || OpenForReading(file, name) != 0) {
    StopInTextMode("Error: Bitmap-file not found: " + std::string(name), 0);
  }
}

// The fatal I/O stop for a picture file, which also names the file and the reason on the
// host's standard error, so that the player can mend the installation.
[[noreturn]] void PictureFileStop(std::string_view name, uint16_t code) {
  std::string reason = code == machine::dos::DiskReadError
                           ? "is shorter than its headers say (damaged or cut short)"
                           : "cannot be read (DOS error " + std::to_string(code) + ")";
  machine::HostNotice("the picture file " + std::string(name) + " " + reason);
  RunError(code);
}

// Reads count bytes at position; a file that ends before them is the fatal stop 100.
void ReadAt(DosFile& file, uint64_t position, void* buffer, uint32_t count) {
  if (position > UINT32_MAX) PictureFileStop(file.name, machine::dos::DiskReadError);
  uint16_t error = SeekFile(file, uint32_t(position));
  if (error) PictureFileStop(file.name, error);
  uint32_t got = 0;
  error = ReadBytes(file, buffer, count, got);
  if (error) PictureFileStop(file.name, error);
  if (got < count) PictureFileStop(file.name, machine::dos::DiskReadError);
}

struct Header {
  uint32_t dataOffset = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t colours = 0;
};

// Reads the header up to and including the field at `through` and refuses what the loader
// cannot take, naming the file and the reason.
Header ReadHeader(DosFile& file, std::string_view name, uint32_t through) {
  uint8_t bytes[ColourCountAt + 4] = {};
  ReadAt(file, 0, bytes, through + 4);
  Header header;
  header.dataOffset = Long(bytes + DataOffsetAt);
  header.width = int32_t(Long(bytes + WidthAt));
  header.height = int32_t(Long(bytes + HeightAt));
  if (through >= ColourCountAt) header.colours = Long(bytes + ColourCountAt);
  const char* reason = nullptr;
  if (Word(bytes + BitCountAt) != 8) {
    reason = "not 8 bits per pixel";
  } else if (Long(bytes + CompressionAt) != 0) {
    reason = "compressed";
  } else if (header.height < 0) {
    reason = "rows stored top-down";
  } else if (header.width <= 0 || header.height == 0) {
    reason = "no pixels";
  } else if (header.width > 65536 || header.height > 65536 ||
             uint64_t(header.width) * uint64_t(header.height) + 14 > UINT32_MAX) {
    reason = "too large";
  }
  if (reason) {
    CloseFile(file);
    StopInTextMode("Error: Bitmap-file not supported: " + std::string(name) + " (" + reason + ")",
                   1);
  }
  return header;
}

}  // namespace

void ReadBitmapInfo(std::string_view name, PictureSlot& slot) {
  DosFile file;
  OpenBitmap(file, name);
  Header header = ReadHeader(file, name, CompressionAt);
  CloseFile(file);
  slot.Width = uint32_t(header.width);
  slot.Height = uint32_t(header.height);
  // 4 bytes of header and 10 more than the image needs.
  slot.Size = slot.Width * slot.Height + 14;
}

void LoadBitmap(std::string_view name, uint8_t* image, uint8_t* palette) {
  DosFile file;
  OpenBitmap(file, name);
  Header header = ReadHeader(file, name, ColourCountAt);
  uint32_t w = uint32_t(header.width), h = uint32_t(header.height);

  // A count below 10 or above 255 reads 255 entries; the entries not read stay black.
  uint32_t n = header.colours;
  if (n < 10 || n > 255) n = 255;
  uint8_t entries[256 * 4] = {};
  ReadAt(file, PaletteAt, entries, 4 * n);

  // The file's rows are padded to a multiple of 4 bytes and stored bottom row first.
  uint32_t stride = (w % 4 == 0) ? w : (w / 4) * 4 + 4;
  for (uint32_t r = 0; r < h; ++r) {
    ReadAt(file, uint64_t(r) * stride + header.dataOffset, image + 4 + size_t(h - 1 - r) * w, w);
  }
  CloseFile(file);
  image[0] = uint8_t((w - 1) & 0xFF);
  image[1] = uint8_t((w - 1) >> 8 & 0xFF);
  image[2] = uint8_t((h - 1) & 0xFF);
  image[3] = uint8_t((h - 1) >> 8 & 0xFF);

  // Entries are blue, green, red, reserved with 8 bits each; the palette keeps 6.
  for (int i = 0; i < 256; ++i) {
    palette[3 * i] = uint8_t(entries[4 * i + 2] >> 2);
    palette[3 * i + 1] = uint8_t(entries[4 * i + 1] >> 2);
    palette[3 * i + 2] = uint8_t(entries[4 * i] >> 2);
  }
}

void PutImage(uint16_t x, uint16_t y, const uint8_t* block, uint32_t v) {
  const uint8_t* start = block + (v >= 3 ? v : 0);
  uint16_t lastColumn = Word(start), lastRow = Word(start + 2);
  const uint8_t* index = start + 4;
  if (uint32_t(x) + lastColumn > 65535 || uint32_t(y) + lastRow > 65535) return;
  // Only v = 2 draws every pixel whatever the key (in the 8-bit modes that is the opaque
  // row copy: a pixel is its index there).
  uint16_t key = v == 2 ? 256 : TransparentKey;
  size_t pitch = 0;
  if (ScreenPixel* row =
          ScreenRect16(x, y, uint16_t(x + lastColumn), uint16_t(y + lastRow), pitch)) {
    // The image lies on the screen: whole rows through the palette converted once.
    const uint16_t* pixels = PalettePixels16();
    const size_t width = size_t(lastColumn) + 1;
    for (uint32_t r = 0; r <= lastRow; ++r, row += pitch, index += width) {
      if (key > 255) {
        for (size_t c = 0; c < width; ++c) row[c] = pixels[index[c]];
      } else {
        for (size_t c = 0; c < width; ++c) {
          if (index[c] != key) row[c] = pixels[index[c]];
        }
      }
    }
    return;
  }
  for (uint32_t r = 0; r <= lastRow; ++r) {
    uint16_t py = uint16_t(y + r);
    for (uint32_t c = 0; c <= lastColumn; ++c, ++index) {
      if (*index != key) PutPixel(uint16_t(x + c), py, *index);
    }
  }
}

void GetImage(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t* block) {
  uint16_t lastColumn = uint16_t(x2 - x1), lastRow = uint16_t(y2 - y1);
  block[0] = uint8_t(lastColumn & 0xFF);
  block[1] = uint8_t(lastColumn >> 8);
  block[2] = uint8_t(lastRow & 0xFF);
  block[3] = uint8_t(lastRow >> 8);
  uint8_t* out = block + 4;
  for (uint32_t y = y1; y <= y2; ++y) {
    for (uint32_t x = x1; x <= x2; ++x) *out++ = GetPixel(uint16_t(x), uint16_t(y));
  }
}

uint32_t ImageSize(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  return uint32_t((int32_t(x2) - x1 + 1) * (int32_t(y2) - y1 + 1) + 4);
}

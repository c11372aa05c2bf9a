// The screen as a 24-bit bottom-up BMP file.
#include <cstdio>

#include "host/headless/headless.h"
#include "machine/bytes.h"
#include "machine/host_files.h"
#include "machine/machine.h"

namespace headless {
namespace {

using machine::PutLe16;
using machine::PutLe32;

}  // namespace

std::vector<uint8_t> ScreenBmp() {
  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
  machine::RenderScreen(rgb, width, height);
  // BMP rows are padded to a multiple of four bytes: a width of 321 needs 963 bytes and takes 964.
  uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
  uint32_t imageBytes = rowBytes * uint32_t(height);
  std::vector<uint8_t> out;
  // 54 is the 14-byte file header plus the 40-byte info header; it is also the offset of the
  // pixels written below.
  out.reserve(54 + imageBytes);
  out.push_back('B');
  out.push_back('M');
  PutLe32(out, 54 + imageBytes);
  PutLe32(out, 0);
  PutLe32(out, 54);
  PutLe32(out, 40);
  PutLe32(out, uint32_t(width));
  // A positive height declares the rows bottom-up, which the loop below must match.
  PutLe32(out, uint32_t(height));
  PutLe16(out, 1);
  PutLe16(out, 24);
  PutLe32(out, 0);
  PutLe32(out, imageBytes);
  PutLe32(out, 2835);
  PutLe32(out, 2835);
  PutLe32(out, 0);
  PutLe32(out, 0);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
      // RenderScreen's three bytes go out in reverse, since BMP stores blue first.
      out.push_back(p[2]);
      out.push_back(p[1]);
      out.push_back(p[0]);
    }
    for (uint32_t pad = uint32_t(width) * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  return out;
}

bool WriteScreenBmp(const std::string& hostPath) {
  std::vector<uint8_t> data = ScreenBmp();
  FILE* file = machine::os::OpenStream(hostPath, "wb");
  if (!file) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
  // fclose stands first so that the file is closed even after a short write, and a failure while
  // flushing counts too.
  return std::fclose(file) == 0 && ok;
}

}  // namespace headless

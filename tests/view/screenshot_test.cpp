/*
 * Takes screenshots in the 800 x 600 16-bit mode and checks the 24-bit BMP files they leave in the
 * test's folder. Each test first sets the clock through StartAt, because the clock decides the
 * file name it then looks for. Pixels are written straight to the screen, and the stored bytes are
 * compared with values worked out by hand or read back through ImageMagick. The last test expects
 * failures to surface as a ProgramExit carrying a DOS error code.
 */
#include "view/screenshot.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "console/runtime.h"
#include "gfx/video.h"
#include "support/machine_fixture.h"

namespace {

// Hundredths of a second since midnight: At(9, 5, 7) is 32707 seconds, so 3270700.
constexpr uint32_t At(int hour, int minute, int second) {
  return uint32_t(((hour * 60 + minute) * 60 + second) * 100);
}

// The casts to uint8_t keep bytes of 0x80 and above from being sign-extended. The bytes 36 f9 15
// 00 give 0x15f936, which is 1440054.
uint32_t Le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 |
                  uint8_t(s[at + 3]) << 24);
}

}  // namespace

class ScreenshotTest : public FolderTest {
 protected:
  void StartAt(uint32_t clock) {
    Boot(clock);
    machine::SetWorkingFolder(folder_.string());
    StartGraphics();
    SetGraphMode(276);
  }
  // A pixel of the file's stored rows: (blue, green, red) of screen point (x, y).
  static std::string FilePixel(const std::string& file, int x, int y) {
    // Rows are stored bottom up after the 54-byte header, 800 * 3 = 2400 bytes each, a multiple of
    // four and so without padding. Point (799, 599) is at 54 + 2397, point (0, 0) at 54 + 599 *
    // 2400.
    return file.substr(54 + size_t(599 - y) * 2400 + size_t(x) * 3, 3);
  }
};

TEST_F(ScreenshotTest, TheNameComesFromTheTimeOfDay) {
  struct Case {
    uint32_t clock;
    const char* name;
  };
  // The extra 50 hundredths in the second case must be dropped, not rounded up to the next second.
  const Case cases[] = {{At(9, 5, 7), "kw090507.bmp"},
                        {At(23, 59, 59) + 50, "kw235959.bmp"},
                        {At(0, 0, 0), "kw000000.bmp"}};
  for (const Case& c : cases) {
    StartAt(c.clock);
    TakeScreenshot();
    EXPECT_TRUE(std::filesystem::exists(folder_ / c.name)) << c.name;
  }
  // All three shots share one folder, so the count also shows that no stray file was left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 3);
}

TEST_F(ScreenshotTest, HeaderRowsAndColours) {
  StartAt(At(9, 5, 7));
  PutPixelRaw(0, 0, 0x1234);      // the top-left corner
  PutPixelRaw(10, 20, 0xFFFF);    // white
  PutPixelRaw(799, 599, 0xF800);  // pure red, bottom-right
  PutPixelRaw(400, 300, 0x07E0);  // pure green
  TakeScreenshot();
  const std::string file = Get("kw090507.bmp");
  ASSERT_EQ(file.size(), 1440054u);
  // The length is given because the header holds zero bytes, at which a plain C string would end.
  const std::string expectedHeader(
      "BM\x36\xf9\x15\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x20\x03\x00\x00"
      "\x58\x02\x00\x00\x01\x00\x18\x00\x00\x00\x00\x00\x00\xf9\x15\x00\x7a\x12\x00\x00"
      "\x7a\x12\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00",
      54);
  EXPECT_EQ(file.substr(0, 54), expectedHeader);
  EXPECT_EQ(Le32(file, 2), 1440054u);
  EXPECT_EQ(Le32(file, 34), 1440000u);
  EXPECT_EQ(Le32(file, 38), 4730u);

  // Components are shifted up with their low bits left zero: 31 * 8 is 0xf8 and 63 * 4 is 0xfc, so
  // white is not 0xff.
  EXPECT_EQ(FilePixel(file, 10, 20), "\xf8\xfc\xf8");
  EXPECT_EQ(FilePixel(file, 799, 599), std::string("\x00\x00\xf8", 3));
  EXPECT_EQ(FilePixel(file, 400, 300), std::string("\x00\xfc\x00", 3));
  // 0x1234: red 2, green 17, blue 20; the first pixel of the last row.
  EXPECT_EQ(file.substr(54 + 599 * 2400, 3), std::string("\xa0\x44\x10", 3));
  // The bottom-right pixel is the last of the first row.
  EXPECT_EQ(file.substr(54 + 2397, 3), std::string("\x00\x00\xf8", 3));
  EXPECT_EQ(FilePixel(file, 1, 1), std::string(3, '\0'));
  EXPECT_EQ(GetPixelRaw(0, 0), 0x1234);  // the screen is left as it was
}

TEST_F(ScreenshotTest, AnIndependentReaderSeesTheScreen) {
  // ./kw test installs ImageMagick, so the check always runs.
  ASSERT_EQ(std::system("convert -version 2>/dev/null | grep -q ImageMagick"), 0)
      << "ImageMagick's convert is needed (Debian's package imagemagick)";
  StartAt(At(9, 5, 7));
  for (int y = 0; y < 600; ++y) {
    // The largest value, 799 * 37 + 599 * 11 = 36152, fits 16 bits, so nothing wraps.
    for (int x = 0; x < 800; ++x) PutPixelRaw(uint16_t(x), uint16_t(y), uint16_t(x * 37 + y * 11));
  }
  TakeScreenshot();
  const std::string bmp = (folder_ / "kw090507.bmp").string();
  const std::string rgb = (folder_ / "out.rgb").string();
  ASSERT_EQ(std::system(("convert " + bmp + " -depth 8 rgb:" + rgb).c_str()), 0);
  const std::string pixels = Get("out.rgb");
  ASSERT_EQ(pixels.size(), 800u * 600u * 3u);
  for (int y = 0; y < 600; y += 7) {
    for (int x = 0; x < 800; x += 13) {
      const uint16_t v = uint16_t(x * 37 + y * 11);
      // The raw output runs from the top row down in red, green, blue order, so y is not flipped
      // here. Point (13, 7) holds 558: red 0, green 17 * 4 = 68, blue 14 * 8 = 112.
      const size_t at = (size_t(y) * 800 + x) * 3;
      ASSERT_EQ(uint8_t(pixels[at]), (v >> 11) * 8) << x << "," << y;
      ASSERT_EQ(uint8_t(pixels[at + 1]), ((v >> 5) & 63) * 4) << x << "," << y;
      ASSERT_EQ(uint8_t(pixels[at + 2]), (v & 31) * 8) << x << "," << y;
    }
  }
}

TEST_F(ScreenshotTest, TwoShotsInOneSecondLeaveTheLaterOne) {
  StartAt(At(9, 5, 7));
  TakeScreenshot();
  PutPixelRaw(10, 20, 0xFFFF);
  TakeScreenshot();
  const std::string file = Get("kw090507.bmp");
  // An unchanged size shows that the second shot replaced the first and was not appended to it.
  ASSERT_EQ(file.size(), 1440054u);
  EXPECT_EQ(FilePixel(file, 10, 20), "\xf8\xfc\xf8");
}

TEST_F(ScreenshotTest, AFailedCreateOrWriteIsTheFatalStop) {
  StartAt(At(9, 5, 7));
  // A read-only file of that name cannot be replaced.
  Put("kw090507.bmp", "old");
  ::chmod((folder_ / "kw090507.bmp").c_str(), 0444);
  try {
    TakeScreenshot();
    FAIL() << "no stop";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, machine::dos::AccessDenied);
  }
  EXPECT_EQ(Get("kw090507.bmp"), "old");

  // A full disk: the first write fails.
  std::filesystem::remove(folder_ / "kw090507.bmp");
  // Opening /dev/full succeeds and writing to it fails, so this stop comes from the write, not
  // from the create.
  std::filesystem::create_symlink("/dev/full", folder_ / "kw090507.bmp");
  try {
    TakeScreenshot();
    FAIL() << "no stop";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, machine::dos::DiskWriteError);
  }
}

/*
 * Checks how pictures are loaded into memory blocks and how those blocks are drawn, mostly with
 * BMP files built in memory. Bmp makes the bytes, a test alters them and puts them in the working
 * folder, and Load reads them with ReadBitmapInfo, whose size the block needs, before LoadBitmap
 * fills block and palette. Failures arrive as ProgramExit, which Stop turns into an exit code and
 * the printed text: 0 for a missing file, 1 for a refused one, 100 for one cut short. The drawing
 * tests set a graphics mode first, then read pixels back and compare them.
 */
#include "gfx/bitmap.h"

#include <cstring>
#include <functional>
#include <vector>

#include "console/runtime.h"
#include "gfx/video.h"
#include "support/machine_fixture.h"

namespace {

std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(KW_FIXTURES) + "/gfx/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Low byte first, as BMP stores its numbers. It overwrites in place, so s must already reach past
// at + 1.
void Put16(std::string& s, size_t at, uint16_t v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char(v >> 8);
}
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i) & 0xFF);
}

// A BMP file: 256 palette entries (entry i is blue i, green 255 - i, red i / 2) whatever
// the colour count says, then rows bottom first, padded with 0xEE.
struct Bmp {
  // A negative height is how BMP marks rows stored top-down; Bytes passes the sign into the header
  // but still writes the rows bottom first.
  int32_t width = 4, height = 2;
  uint32_t colours = 256;
  uint16_t bits = 8;
  uint32_t compression = 0;
  // y counts from the top row. The largest picture drawn with this default, 24 x 24, ends at 10 *
  // 23 + 23 = 253, so no value wraps in the byte.
  std::function<uint8_t(int x, int y)> pixel = [](int x, int y) { return uint8_t(10 * y + x); };

  std::string Bytes() const {
    // 14 bytes of file header and 40 of info header make 54; the palette adds 256 entries of 4
    // bytes, so the pixels start at 1078.
    const uint32_t dataOffset = 54 + 1024;
    std::string s(dataOffset, '\0');
    s[0] = 'B';
    s[1] = 'M';
    Put32(s, 10, dataOffset);
    Put32(s, 14, 40);
    Put32(s, 18, uint32_t(width));
    Put32(s, 22, uint32_t(height));
    Put16(s, 26, 1);
    Put16(s, 28, bits);
    Put32(s, 30, compression);
    Put32(s, 46, colours);
    for (int i = 0; i < 256; ++i) {
      s[54 + 4 * i] = char(i);
      s[54 + 4 * i + 1] = char(255 - i);
      s[54 + 4 * i + 2] = char(i / 2);
    }
    // Rows are padded to a multiple of four bytes: a width of 21 gives 24, a width of 4 stays 4.
    int stride = (width + 3) / 4 * 4;
    // The bounds on the width leave out the rows for the refused sizes: a width of 0, -4 or 65536
    // gives only headers and palette, where the last would otherwise ask for gigabytes.
    for (int r = 0; r < std::abs(height) && width > 0 && width < 100; ++r) {
      std::string row(size_t(stride), char(0xEE));
      // The first row written is the bottom one: with height 2, r = 0 asks pixel for y = 1.
      for (int x = 0; x < width; ++x) row[size_t(x)] = char(pixel(x, std::abs(height) - 1 - r));
      s += row;
    }
    return s;
  }
};

// The 16-bit pixel of palette colour i.
uint16_t Pixel565(uint8_t i) {
  // Palette components have six bits; red and blue lose their lowest to fit five, green keeps all
  // six. So (63, 32, 0) gives 31 << 11 | 32 << 5 = 0xFC00. The palette is read at the time of the
  // call, so call this while the palette used for drawing is still in place.
  const uint8_t* c = &DrawingPalette[3 * i];
  return uint16_t((c[0] >> 1) << 11 | c[1] << 5 | c[2] >> 1);
}

class BitmapTest : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    ::testing::internal::CaptureStdout();
    // What start-up prints is captured and dropped. The capture has to end here because googletest
    // allows one capture of standard output at a time, and Stop opens its own.
    StartGraphics();
    ::testing::internal::GetCapturedStdout();
  }

  // Loads a picture the way start-up does; the slot owns the blocks.
  std::vector<uint8_t> Load(const std::string& name, PictureSlot& slot,
                            std::vector<uint8_t>& palette) {
    ReadBitmapInfo(name, slot);
    // Block and palette start as 0xCC, so a test can tell bytes the loader wrote from bytes it
    // left alone.
    std::vector<uint8_t> image(slot.Size, 0xCC);
    palette.assign(PaletteBytes, 0xCC);
    LoadBitmap(name, image.data(), palette.data());
    return image;
  }

  // Runs f and returns the exit code it ends the program with (-1 when it returns), with
  // what it printed.
  int Stop(const std::function<void()>& f, std::string& out) {
    ::testing::internal::CaptureStdout();
    int code = -1;
    try {
      f();
    } catch (const ProgramExit& exit) {
      code = exit.code;
    }
    // Taken after the try block, so the capture is closed both when f returns and when it ends the
    // program.
    out = ::testing::internal::GetCapturedStdout();
    return code;
  }

  static uint16_t Word(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
  }
};

TEST_F(BitmapTest, A24By24PictureFillsTheSlotAndTheBlockTopRowFirst) {
  Bmp bmp;
  bmp.width = bmp.height = 24;
  Put("GRAPHICS/SPC01", bmp.Bytes());
  PictureSlot slot;
  std::vector<uint8_t> palette;
  std::vector<uint8_t> image = Load("GRAPHICS\\SPC01", slot, palette);
  EXPECT_EQ(slot.Width, 24u);
  EXPECT_EQ(slot.Height, 24u);
  // 24 * 24 = 576 pixels, 4 bytes for the two size words and ten spare bytes. The size words hold
  // width and height less one, hence 23 below.
  EXPECT_EQ(slot.Size, 590u);
  EXPECT_EQ(Word(image, 0), 23);
  EXPECT_EQ(Word(image, 2), 23);
  for (int y : {0, 5, 23}) {
    for (int x : {0, 17, 23})
      EXPECT_EQ(image[4 + 24 * y + x], uint8_t(10 * y + x)) << x << "," << y;
  }
  EXPECT_EQ(image[4 + 576], 0xCC);  // the ten spare bytes are not touched
}

TEST_F(BitmapTest, RowPaddingIsSkipped) {
  Bmp bmp;
  // 21 pixels take 24 bytes in the file, so three bytes of 0xEE follow each row. In the block the
  // rows are packed, 21 bytes apart; a loader that kept the padding would shift the second row by
  // three.
  bmp.width = 21;
  bmp.height = 3;
  Put("P", bmp.Bytes());
  PictureSlot slot;
  std::vector<uint8_t> palette;
  std::vector<uint8_t> image = Load("P", slot, palette);
  EXPECT_EQ(slot.Size, 21u * 3 + 14);
  EXPECT_EQ(Word(image, 0), 20);
  EXPECT_EQ(Word(image, 2), 2);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 21; ++x) ASSERT_EQ(image[4 + 21 * y + x], 10 * y + x) << x << "," << y;
  }
}

TEST_F(BitmapTest, TheColourCountDecidesHowManyEntriesAreRead) {
  // Pairs of the header's count and the entries expected from the file. Counts from 10 to 255 are
  // taken as they are; the smaller and larger ones tried here all give 255.
  const std::pair<uint32_t, int> cases[] = {{0, 255}, {256, 255}, {9, 255},      {10, 10},
                                            {16, 16}, {255, 255}, {100000, 255}, {254, 254}};
  for (const auto& [count, read] : cases) {
    SCOPED_TRACE(count);
    Bmp bmp;
    bmp.colours = count;
    Put("P", bmp.Bytes());
    PictureSlot slot;
    std::vector<uint8_t> palette;
    Load("P", slot, palette);
    // Entry i of the file is (i / 2, 255 - i, i) as red, green, blue; the rest stay black.
    EXPECT_EQ(palette[3 * (read - 1) + 1], (255 - (read - 1)) >> 2);
    // For a count of 16, entry 15 has green 240 >> 2 = 60, while entry 16 must be 0 although the
    // file holds 239 there. As the palette came in filled with 0xCC, the loader itself must have
    // written the black.
    EXPECT_EQ(palette[3 * read + 1], 0);
    EXPECT_EQ(palette[3 * 255 + 1], 0);
  }
}

TEST_F(BitmapTest, PaletteComponentsKeepTheirTopSixBits) {
  Bmp bmp;
  std::string bytes = bmp.Bytes();
  bytes[54 + 4 * 7] = 3;              // blue
  bytes[54 + 4 * 7 + 1] = char(128);  // green
  bytes[54 + 4 * 7 + 2] = char(255);  // red
  Put("P", bytes);
  PictureSlot slot;
  std::vector<uint8_t> palette;
  Load("P", slot, palette);
  // Entry 7 starts at 3 * 7 = 21. The file's blue, green, red order is turned round, and each
  // value is shifted right by two: 255 gives 63, 128 gives 32, 3 gives 0.
  EXPECT_EQ(palette[21], 63);
  EXPECT_EQ(palette[22], 32);
  EXPECT_EQ(palette[23], 0);
}

// Written by ImageMagick: 21 x 5 pixels, each column of the upper four rows its own colour
// (12x, 128, 252 - 12x), the bottom row white.
TEST_F(BitmapTest, ReadsAFileOfAnotherTool) {
  Put("GRAPHICS/IM", ReadFixture("im21x5.bmp"));
  PictureSlot slot;
  std::vector<uint8_t> palette;
  std::vector<uint8_t> image = Load("GRAPHICS\\IM", slot, palette);
  ASSERT_EQ(slot.Width, 21u);
  ASSERT_EQ(slot.Height, 5u);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 21; ++x) {
      // Colours are compared through the palette, since another tool may number its entries in any
      // order. 12x becomes 3x in six bits, and 252 - 12x becomes 63 - 3x.
      const uint8_t* c = &palette[3 * image[4 + 21 * y + x]];
      std::vector<int> want =
          y == 4 ? std::vector<int>{63, 63, 63} : std::vector<int>{3 * x, 32, 63 - 3 * x};
      ASSERT_EQ(std::vector<int>(c, c + 3), want) << x << "," << y;
    }
  }
}

// Written by ImageMagick: 24 x 24 pixels, a 3-pixel magenta frame round a checker board.
TEST_F(BitmapTest, TheKeyColourLeavesTheFrameOfAPictureUnchanged) {
  Put("GRAPHICS/SPC02", ReadFixture("im24x24.bmp"));
  PictureSlot slot;
  std::vector<uint8_t> palette;
  std::vector<uint8_t> image = Load("GRAPHICS\\SPC02", slot, palette);
  ASSERT_EQ(slot.Size, 590u);
  // 256 stands for not found: no image byte can equal it, so the check of the corner pixel fails
  // if the palette has no magenta.
  uint16_t key = 256;
  for (int i = 0; i < 256; ++i) {
    if (palette[3 * i] == 63 && palette[3 * i + 1] == 0 && palette[3 * i + 2] == 63) key = i;
  }
  ASSERT_EQ(image[4], key);
  SetGraphMode(276);
  UsePalette(palette.data());
  SetTransparentKey(key);
  PutImage(100, 200, image.data(), 1);
  for (uint16_t d = 0; d < 24; ++d) {
    EXPECT_EQ(GetPixelRaw(100 + d, 200), 0) << d;
    EXPECT_EQ(GetPixelRaw(102, 200 + d), 0) << d;
    EXPECT_EQ(GetPixelRaw(123, 200 + d), 0) << d;
  }
  // (3, 3) is the first pixel inside the frame, at 4 + 3 * 24 + 3 in the block; (120, 220) below
  // is the last corner inside it.
  EXPECT_EQ(GetPixelRaw(103, 203), Pixel565(image[4 + 3 * 24 + 3]));
  EXPECT_NE(GetPixelRaw(103, 203), 0);
  EXPECT_NE(GetPixelRaw(120, 220), 0);
}

TEST_F(BitmapTest, AMissingFileStopsInTextModeWithExitCodeZero) {
  // This plain file takes the place of a folder in the last name tried.
  Put("GRAPHICS/THERE", Bmp{}.Bytes());
  for (const char* name : {"GRAPHICS\\FLR07", "", "GRAPHICS\\THERE\\X"}) {
    for (bool info : {true, false}) {
      SCOPED_TRACE(std::string(name) + (info ? " info" : " load"));
      // Set again on each round, because the stop leaves mode 3 behind and the mode check would
      // otherwise pass on the round before.
      SetGraphMode(276);
      std::string out;
      int code = Stop(
          [&] {
            PictureSlot slot;
            uint8_t block[64], palette[PaletteBytes];
            if (info)
              ReadBitmapInfo(name, slot);
            else
              LoadBitmap(name, block, palette);
          },
          out);
      EXPECT_EQ(code, 0);
      EXPECT_EQ(out, "Error: Bitmap-file not found: " + std::string(name) + "\r\n");
      EXPECT_EQ(machine::CurrentMode(), 3);
    }
  }
}

TEST_F(BitmapTest, AFileShorterThanItsHeaderIsTheFatalStop) {
  std::string whole = Bmp{}.Bytes();
  // Each length with whether ReadBitmapInfo or LoadBitmap is to hit the end. The top row is stored
  // last, so dropping the final byte shortens that row.
  const std::pair<size_t, bool> cases[] = {
      {20, true},                 // no height for the slot
      {50, false},                // no palette
      {whole.size() - 1, false},  // the top row is one byte short
  };
  for (const auto& [length, infoOnly] : cases) {
    SCOPED_TRACE(length);
    Put("P", whole.substr(0, length));
    std::string out;
    const bool info = infoOnly;  // a lambda takes no structured binding in C++20
    ::testing::internal::CaptureStderr();
    int code = Stop(
        [&] {
          PictureSlot slot;
          uint8_t block[64], palette[PaletteBytes];
          if (info)
            ReadBitmapInfo("P", slot);
          else
            LoadBitmap("P", block, palette);
        },
        out);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 100);
    EXPECT_EQ(out, "Runtime error 100\r\n");
    // The host's standard error names the file, so that the player can mend it.
    EXPECT_EQ(errors,
              "Kryptwalk: the picture file P is shorter than its headers say (damaged or "
              "cut short)\n");
  }
}

TEST_F(BitmapTest, PicturesTheLoaderCannotTakeAreRefusedByName) {
  struct Case {
    const char* reason;
    std::function<void(Bmp&)> change;
  };
  // The two large sizes overflow a 32-bit product: 65537 * 65537 leaves 131073 and 65536 * 65536
  // leaves 0, so a check made on the wrapped product would take them for small pictures.
  const Case cases[] = {
      {"not 8 bits per pixel", [](Bmp& b) { b.bits = 24; }},
      {"compressed", [](Bmp& b) { b.compression = 1; }},
      {"rows stored top-down", [](Bmp& b) { b.height = -2; }},
      {"no pixels", [](Bmp& b) { b.width = 0; }},
      {"no pixels", [](Bmp& b) { b.width = -4; }},
      {"no pixels", [](Bmp& b) { b.height = 0; }},
      {"too large", [](Bmp& b) { b.width = b.height = 65537; }},
      {"too large", [](Bmp& b) { b.width = 65536, b.height = 65536; }},
  };
  for (const Case& c : cases) {
    for (bool info : {true, false}) {
      SCOPED_TRACE(std::string(c.reason) + (info ? " info" : " load"));
      Bmp bmp;
      c.change(bmp);
      Put("GRAPHICS/BAD", bmp.Bytes());
      SetGraphMode(276);
      std::string out;
      uint8_t block[64], palette[PaletteBytes];
      std::memset(block, 0xCC, sizeof block);
      int code = Stop(
          [&] {
            PictureSlot slot;
            if (info)
              ReadBitmapInfo("GRAPHICS\\BAD", slot);
            else
              LoadBitmap("GRAPHICS\\BAD", block, palette);
          },
          out);
      EXPECT_EQ(code, 1);
      EXPECT_EQ(out, "Error: Bitmap-file not supported: GRAPHICS\\BAD (" + std::string(c.reason) +
                         ")\r\n");
      EXPECT_EQ(machine::CurrentMode(), 3);
      // The marker is intact, so the refusal came before anything was written to the start of the
      // block.
      EXPECT_EQ(block[0], 0xCC);
    }
  }
}

TEST_F(BitmapTest, PutImageSkipsTheTransparentKey) {
  SetGraphMode(276);
  // 3 x 2: indexes 255, 1, 2 / 3, 255, 4.
  const uint8_t image[] = {2, 0, 1, 0, 255, 1, 2, 3, 255, 4};
  SetTransparentKey(255);
  PutImage(10, 20, image, 1);
  EXPECT_EQ(GetPixelRaw(10, 20), 0);
  EXPECT_EQ(GetPixelRaw(11, 20), Pixel565(1));
  EXPECT_EQ(GetPixelRaw(12, 21), Pixel565(4));
  EXPECT_EQ(GetPixelRaw(11, 21), 0);
  EXPECT_EQ(GetPixelRaw(13, 20), 0);
  // No byte equals 256, so this key turns transparency off and index 255 is drawn.
  SetTransparentKey(256);
  PutImage(10, 20, image, 0);
  EXPECT_EQ(GetPixelRaw(10, 20), Pixel565(255));
  EXPECT_EQ(GetPixelRaw(11, 21), Pixel565(255));
}

// An image wholly on the screen is drawn row by row, one past the right or the bottom edge
// pixel by pixel; the pixels on the screen are the same, with the key and without.
TEST_F(BitmapTest, AnImageOverTheScreenEdgeIsDrawnAsOneInside) {
  SetGraphMode(276);
  for (int i = 0; i < PaletteBytes; ++i) DrawingPalette[i] = uint8_t(i * 7 % 64);
  std::vector<uint8_t> image(4 + 20 * 13);
  image[0] = 19;
  image[2] = 12;
  // Each index divisible by five holds 255, the key in three of the cases, so transparent pixels
  // are spread over the image and its clipped parts.
  for (size_t i = 4; i < image.size(); ++i) image[i] = uint8_t(i % 5 == 0 ? 255 : i * 37);
  struct Case {
    uint16_t x, y;
    uint16_t key;
    uint32_t v;
  };
  // On an 800 x 600 screen the 20 x 13 image loses eight columns at x = 788 and six rows at y =
  // 593; the third case crosses both edges, and the last one copies the key as well.
  const Case cases[] = {
      {788, 100, 255, 1}, {300, 593, 255, 1}, {790, 594, 256, 1}, {785, 50, 255, 2}};
  for (const Case& c : cases) {
    SetTransparentKey(c.key);
    std::vector<uint16_t> drawn[2];
    for (int pass = 0; pass < 2; ++pass) {
      const uint16_t x = pass == 0 ? 100 : c.x, y = pass == 0 ? 100 : c.y;
      for (int r = 0; r < 13; ++r) {
        for (int col = 0; col < 20; ++col) {
          if (x + col < 800 && y + r < 600) {
            // Both passes get the same background, a different value for each pixel of the image,
            // so pixels the key leaves alone are compared too.
            PutPixelRaw(uint16_t(x + col), uint16_t(y + r), uint16_t(col * 31 + r));
          }
        }
      }
      PutImage(x, y, image.data(), c.v);
      for (int r = 0; r < 13; ++r) {
        for (int col = 0; col < 20; ++col) {
          // Uses the case's position in both passes, so the inside copy is masked to the same part
          // of the image as the one over the edge.
          const bool on = c.x + col < 800 && c.y + r < 600;
          drawn[pass].push_back(on ? GetPixelRaw(uint16_t(x + col), uint16_t(y + r)) : 0);
        }
      }
    }
    EXPECT_EQ(drawn[0], drawn[1]) << c.x << "," << c.y << " key " << c.key << " v " << c.v;
  }
}

TEST_F(BitmapTest, PutImageArgumentPicksTheStartAndTheOpaqueCopy) {
  SetGraphMode(0x13);
  SetTransparentKey(9);
  // Two images in one block: the second starts at offset 7.
  const uint8_t block[] = {0, 0, 0, 0, 9, 0xAA, 0xAA, 1, 0, 0, 0, 9, 5};
  // 2 is not an offset here: the image at the start of the block is drawn with its key pixel. With
  // 7 the drawing starts at that offset, skips the 9 and puts the 5 at x = 1.
  PutImage(0, 0, block, 2);
  EXPECT_EQ(GetPixel(0, 0), 9);  // v = 2 copies every byte
  PutImage(0, 1, block, 7);
  EXPECT_EQ(GetPixel(0, 1), 0);
  EXPECT_EQ(GetPixel(1, 1), 5);
  // Past the 16-bit end nothing is drawn.
  PutImage(65535, 3, block, 7);
  // The second pixel would fall at 65536, which wraps to 0 in 16 bits and would leave a 5 here.
  EXPECT_EQ(GetPixel(0, 3), 0);
}

TEST_F(BitmapTest, GetImageThenPutImageRestoresAnEightBitRectangle) {
  SetGraphMode(0x13);
  for (uint16_t y = 0; y < 20; ++y) {
    for (uint16_t x = 0; x < 30; ++x) PutPixel(x, y, uint8_t(x * 7 + y));
  }
  // Both corners count: columns 3 to 12 are 10, rows 4 to 9 are 6. Unlike a slot's size, this one
  // has no spare bytes.
  ASSERT_EQ(ImageSize(3, 4, 12, 9), 10u * 6 + 4);
  std::vector<uint8_t> saved(ImageSize(3, 4, 12, 9), 0xCC);
  GetImage(3, 4, 12, 9, saved.data());
  EXPECT_EQ(Word(saved, 0), 9);
  EXPECT_EQ(Word(saved, 2), 5);
  // The first 20 screen lines whole, so a stray write beside the rectangle shows as well. The bar
  // then wipes the rectangle, so only PutImage can bring it back.
  std::vector<uint8_t> before(machine::VideoMemory(), machine::VideoMemory() + 320 * 20);
  SetFillColour(0);
  Bar(3, 4, 12, 9);
  PutImage(3, 4, saved.data(), 1);
  EXPECT_EQ(std::vector<uint8_t>(machine::VideoMemory(), machine::VideoMemory() + 320 * 20),
            before);
  // In the direct-colour modes GetPixel gives 1 everywhere.
  SetGraphMode(276);
  GetImage(0, 0, 1, 1, saved.data());
  EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 4, saved.begin() + 8), std::vector<uint8_t>(4, 1));
  // 165 columns by 188 rows are 31020 pixels, plus the 4 bytes of size words.
  EXPECT_EQ(ImageSize(18, 294, 182, 481), 31024u);
}

}  // namespace

// The game's own data through the game's own loaders: every picture, the font and every
// sample load as the start-up loads them, and agree with what the files hold.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/board.h"
#include "gfx/bitmap.h"
#include "gfx/font.h"
#include "gfx/video.h"
#include "machine/machine.h"
#include "sound/effects.h"
#include "sound/sound.h"
#include "support/machine_fixture.h"

namespace {

std::vector<uint8_t> HostFile(const std::string& dosName) {
  std::ifstream in(machine::HostPath(dosName), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class GameDataLoadTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    machine::SetWorkingFolder(KW_GAME_DIR);
  }
};

std::string Two(int n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

}  // namespace

TEST_F(GameDataLoadTest, EveryPictureLoadsWithItsOwnPalette) {
  std::vector<std::string> names = {"GUI1", "BKG1", "BKG2"};
  for (int n = 1; n <= 24; ++n) names.push_back("FLR" + Two(n));
  for (int n = 1; n <= HighestPicture; ++n) names.push_back("SPC" + Two(n));
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const std::string file = "GRAPHICS\\" + name;
    PictureSlot slot;
    ReadBitmapInfo(file, slot);
    ASSERT_GT(slot.Width, 0u);
    ASSERT_GT(slot.Height, 0u);
    EXPECT_EQ(slot.Size, slot.Width * slot.Height + 14);
    std::vector<uint8_t> image(slot.Size, 0xEE), palette(PaletteBytes, 0xEE);
    LoadBitmap(file, image.data(), palette.data());
    EXPECT_EQ(image[0] | image[1] << 8, int(slot.Width - 1));
    EXPECT_EQ(image[2] | image[3] << 8, int(slot.Height - 1));

    // the top row of the block is the file's last stored row; the palette, shifted to
    // 6 bits, is the file's for every entry the loader reads (255 is the unread key)
    const std::vector<uint8_t> bmp = HostFile(file);
    const uint32_t offset = bmp[10] | bmp[11] << 8 | bmp[12] << 16 | uint32_t(bmp[13]) << 24;
    const uint32_t row = (slot.Width + 3) & ~3u;
    EXPECT_EQ(0, std::memcmp(&image[4], &bmp[offset + (slot.Height - 1) * row], slot.Width));
    for (int i = 0; i < 255; ++i) {
      ASSERT_EQ(palette[size_t(3 * i)], bmp[size_t(56 + 4 * i)] >> 2) << "red " << i;
      ASSERT_EQ(palette[size_t(3 * i + 1)], bmp[size_t(55 + 4 * i)] >> 2) << "green " << i;
      ASSERT_EQ(palette[size_t(3 * i + 2)], bmp[size_t(54 + 4 * i)] >> 2) << "blue " << i;
    }
  }
}

TEST_F(GameDataLoadTest, FontFillsAllGlyphsOfTheGameSlot) {
  InitFonts();
  LoadFont("GRAPHICS\\antique.fnt", 6, 8, 16, -3);
  const std::vector<uint8_t> file = HostFile("GRAPHICS\\antique.fnt");
  ASSERT_EQ(file.size(), 4096u);
  ASSERT_EQ(FontTable[6].height, 16);
  EXPECT_EQ(0, std::memcmp(FontTable[6].glyphs, file.data(), 4096));
  SetFont(6);
  EXPECT_EQ(TextWidth(" "), 8);  // the toolkit's character width
}

TEST_F(GameDataLoadTest, EverySampleFillsItsSlot) {
  for (int n = 0; n < GameSamples; ++n) {
    SCOPED_TRACE(SampleNames[n]);
    // LoadSample keeps only 8-bit mono 11025 Hz samples, so a filled slot is a fit one
    LoadSample(std::string("SOUND\\") + SampleNames[n] + ".wav", n);
    EXPECT_GT(Samples[n].size, 0u);
    EXPECT_EQ(Samples[n].rate, 11025);
    EXPECT_EQ(Samples[n].bits, 8);
    EXPECT_EQ(Samples[n].channels, 1);
    ASSERT_NE(Samples[n].data, nullptr);
    EXPECT_EQ(Samples[n].data[0], 128);
    EXPECT_EQ(Samples[n].data[Samples[n].size - 1], 128);
  }
  FreeSamples();
}

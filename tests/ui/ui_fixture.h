// The window toolkit on the game's 800 x 600 16-bit screen: skins made in the test, the
// settings as the game's start-up leaves them, and scripted keys.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gfx/video.h"
#include "host/headless/headless.h"
#include "sound/sound.h"
#include "ui/toolkit.h"
#include "view/view_fixture.h"

// A skin picture: row 0 holds the key colour, then one header row and the rows of each
// element. A header's first 8 pixels spell the width, the next 8 the height, most
// significant bit first: the key colour is a 0 bit, colour 1 a 1 bit.
class SkinBuilder {
 public:
  static constexpr uint8_t Key = 255;

  explicit SkinBuilder(int width) : width_(width) { rows_.emplace_back(width, Key); }

  // A header row whose 16 bits are written as given (pixels past the header stay key).
  SkinBuilder& Header(int w, int h) {
    std::vector<uint8_t> row(width_, Key);
    for (int bit = 0; bit < 8; ++bit) {
      if (w >> (7 - bit) & 1) row[bit] = 1;
      if (h >> (7 - bit) & 1) row[8 + bit] = 1;
    }
    rows_.push_back(row);
    return *this;
  }
  // An element: its header, then h rows of pixel(c, r) over the picture's whole width.
  SkinBuilder& Element(int w, int h, const std::function<uint8_t(int, int)>& pixel) {
    Header(w, h);
    for (int r = 0; r < h; ++r) {
      std::vector<uint8_t> row(width_);
      for (int c = 0; c < width_; ++c) row[c] = pixel(c, r);
      rows_.push_back(row);
    }
    return *this;
  }
  SkinBuilder& Solid(int w, int h, uint8_t colour) {
    return Element(w, h, [=](int, int) { return colour; });
  }
  SkinBuilder& End() { return Header(0, 0); }

  std::vector<uint8_t> Block() const {
    std::vector<uint8_t> block(4);
    block[0] = uint8_t(width_ - 1);
    block[1] = uint8_t((width_ - 1) >> 8);
    block[2] = uint8_t(rows_.size() - 1);
    block[3] = uint8_t((rows_.size() - 1) >> 8);
    for (const auto& row : rows_) block.insert(block.end(), row.begin(), row.end());
    return block;
  }

 private:
  int width_;
  std::vector<std::vector<uint8_t>> rows_;
};

// Colours of the dialog skin: each frame element is one solid colour, so a look at one pixel
// tells which frame an item wears.
constexpr uint8_t WindowFrameColour = 21;
constexpr uint8_t ListFrameColour = 22;
constexpr uint8_t ItemFrameColour = 23;
constexpr uint8_t SelectedFrameColour = 24;
constexpr uint8_t PressedFrameColour = 25;
constexpr uint8_t WindowTextureColour = 46;
constexpr uint8_t ListTextureColour = 57;
// What the screen holds before a window opens.
constexpr uint16_t Backdrop = 0x0841;

class UiTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    ::testing::internal::CaptureStdout();
    InitToolkit();
    ::testing::internal::GetCapturedStdout();
    // What the game's start-up sets.
    WindowFont = 6;
    CharWidth = 8;
    LineHeight = 9;
    ListTextColour = 0;
    ListBackColour = 3;
    SpeakerOn = 1;
    BlasterOn = 0;
    skin_ = SkinBuilder(32)
                .Solid(28, 5, WindowFrameColour)
                .Solid(28, 5, ListFrameColour)
                .Solid(28, 5, ItemFrameColour)
                .Solid(28, 5, SelectedFrameColour)
                .Solid(28, 5, PressedFrameColour)
                .Solid(1, 1, WindowTextureColour)
                .Solid(1, 1, ListTextureColour)
                .End()
                .Block();
    SetSkin(skin_.data());
    UsePalette(GuiPicture.palette);
    ClearScreen(Backdrop);
  }

  // Keys of the script language, given from now on at intervals of `gap` hundredths.
  static void Keys(const std::string& keys, int gap = 20) {
    headless::Script script;
    std::string error;
    ASSERT_TRUE(headless::ParseScript("gap " + std::to_string(gap) + " " + keys, script, error))
        << error;
    headless::Options options;
    options.stopAtScriptEnd = false;
    headless::Start(script, options);
  }

  static bool Is(int x, int y, uint8_t colour) { return At(x, y) == TestPixel(colour); }

  // The speaker's tones from now on (frequencies in Hz, rounded; 0 for silence).
  static size_t ToneMark() { return machine::SpeakerLog().size(); }
  static std::vector<int> TonesSince(size_t mark) {
    std::vector<int> tones;
    const auto& log = machine::SpeakerLog();
    for (size_t i = mark; i < log.size(); ++i) tones.push_back(int(log[i].hertz + 0.5));
    return tones;
  }

  std::vector<uint8_t> skin_;
};

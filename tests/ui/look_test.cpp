// The toolkit with the game's own skin and font: the start-up layout with every kind of
// window over it. With KW_LOOK_DIR set, the screens are written there as BMP files to be
// looked at.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board/board.h"
#include "gfx/bitmap.h"
#include "gfx/font.h"
#include "gfx/video.h"
#include "host/headless/headless.h"
#include "shell/shell.h"
#include "sound/sound.h"
#include "support/machine_fixture.h"
#include "ui/dialogs.h"
#include "ui/toolkit.h"
#include "view/cells.h"
#include "view/status.h"

namespace {

// Runs on the game's own data folder rather than a scratch one, so it derives from MachineTest,
// whose teardown deletes nothing.
class LookTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    const std::filesystem::path game(KW_GAME_DIR);
    if (!std::filesystem::exists(game / "GRAPHICS" / "GUI1")) {
      // GTEST_SKIP returns from SetUp at once, and gtest then leaves out the test body, so without
      // game data nothing below runs.
      GTEST_SKIP() << "no game data in " << game;
    }
    machine::SetWorkingFolder(game.string());
    if (const char* dir = std::getenv("KW_LOOK_DIR")) lookDir_ = dir;

    StartGraphics();
    ::testing::internal::CaptureStdout();
    // Whatever the toolkit prints while starting is captured and thrown away, keeping it out of
    // the test log.
    InitToolkit();
    ::testing::internal::GetCapturedStdout();
    LoadFont("GRAPHICS\\antique.fnt", 6, 8, 16, -3);
    SetFont(6);
    WindowFont = 6;
    // Measured with the font just selected, so it has to follow LoadFont and SetFont.
    CharWidth = uint8_t(TextWidth(" "));
    LineHeight = 9;
    LoadPicture("GRAPHICS\\GUI1", GuiPicture);
    for (int k = 1; k <= HighestPicture; ++k) {
      // Numbers below 10 get a leading zero: 1 gives SPC01, 15 gives SPC15. Gaps in the numbering
      // are skipped and their slots stay unloaded.
      const std::string name = "GRAPHICS\\SPC" + std::string(k < 10 ? "0" : "") + std::to_string(k);
      if (std::filesystem::exists(machine::HostPath(name)))
        LoadPicture(name, Pictures[EntityPictureSlot + k]);
    }
    SetGraphMode(276);
    // The skin and the shades below come out of GuiPicture, so it must be loaded by now.
    SetSkin(GuiPicture.image);
    ListTextColour = 0;
    ListBackColour = 3;
    SetupShades(GuiPicture.palette, 29, 29, 19);
    UsePalette(GuiPicture.palette);
    SpeakerOn = 1;
    BlasterOn = 0;
  }

  // Keys, with screens taken at the marks "screen NAME" as the windows wait.
  void Script(const std::string& keys) {
    // Call this before opening a window: the window call returns only once the keys have closed
    // it, so they must be queued first.
    headless::Script script;
    std::string error;
    // A failed ASSERT leaves only this method; the calling test carries on and opens its window
    // without the new keys.
    ASSERT_TRUE(headless::ParseScript("gap 30 " + keys, script, error)) << error;
    headless::Options options;
    // The machine keeps running after the last key, so the test can go on to check the screen and
    // start another script.
    options.stopAtScriptEnd = false;
    options.onScreen = [this](const std::string& name) { Shot(name); };
    headless::Start(script, options);
  }
  // Does nothing without a folder, so scripts can keep their screen marks in ordinary runs.
  void Shot(const std::string& name) {
    if (!lookDir_.empty()) headless::WriteScreenBmp(lookDir_ + "/" + name);
  }
  // All 800 x 600 raw pixels row by row, so comparing two results with == covers the whole screen.
  static std::vector<uint16_t> Screen() {
    std::vector<uint16_t> pixels;
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 800; ++x) pixels.push_back(GetPixelRaw(uint16_t(x), uint16_t(y)));
    }
    return pixels;
  }

  std::string lookDir_;
};

TEST_F(LookTest, TheGamesSkinHoldsEveryElementTheToolkitDraws) {
  // Each element, drawn in its style over a blank screen, leaves some pixels.
  const struct {
    uint8_t element, style;
  } uses[] = {{WindowFrame, 3},       {ListFrame, 3},        {ItemFrame, 3},
              {ItemSelectedFrame, 3}, {ItemPressedFrame, 3}, {ItemBackground, 4},
              {ListBackground, 4},    {WindowBackground, 5}};
  for (const auto& use : uses) {
    // Colour 0 is zeroed in the drawing palette before the bar blanks the screen; UsePalette then
    // restores the skin's colours for the panel. Both are repeated on every pass because the
    // restore undoes the zeroing.
    SetFillColour(0);
    std::memset(DrawingPalette, 0, 3);
    Bar(0, 0, 799, 599);
    UsePalette(GuiPicture.palette);
    const auto blank = Screen();
    DrawPanel(100, 100, 300, 200, SkinImage, use.element, use.style);
    EXPECT_FALSE(Screen() == blank) << "element " << int(use.element);
  }
}

TEST_F(LookTest, StartUpLayoutWithEveryWindow) {
  EntityCount = 2;
  Entities[1].Name = "Hagen";
  Entities[1].Picture = 1;
  Entities[1].Walk = 6;
  Entities[1].Off = 4;
  Entities[1].Def = 3;
  Entities[1].Life = 8;
  Entities[1].Mind = 2;
  Entities[1].Gold = 135;
  Entities[1].BlueKeys = 1;
  Entities[2].Name = "Cave troll";
  Entities[2].Picture = 15;
  Entities[2].Walk = 3;
  Entities[2].Off = 6;
  Entities[2].Def = 4;
  Entities[2].Life = 12;
  Entities[2].Mind = -1;

  DrawMainScreen();
  Shot("layout.bmp");
  const char* messages[] = {"Welcome to Kryptwalk.",
                            "Hagen opens the red door.",
                            "The Cave troll attacks Hagen: 2 points of damage.",
                            "You notice suspicious grooves in a wall.",
                            "Hagen finds 35 gold pieces.",
                            "It is Hagen's turn: 6 moves left."};
  const uint8_t colours[] = {0, 2, 16, 2, 32, 0};
  for (int i = 0; i < 6; ++i) ShowMessage(messages[i], colours[i]);
  DrawStatusPanel(1, 32, 682, 68);
  SetTransparentKey(255);
  // Every window saves what lies under it and puts it back when it closes.
  const auto heroScreen = Screen();

  const char* mainMenu[] = {"NEW QUEST", "EDIT QUEST", "OPTIONS", "HELP", "CREDITS", "EXIT"};
  // The items count from 1 and the array from 0: item 1 takes mainMenu[0], and item 7 is blanked.
  for (int i = 1; i <= 7; ++i) MenuItems[i] = i <= 6 ? mainMenu[i - 1] : "";
  // The portrait left its own palette in the drawing palette: callers of the windows put the
  // interface palette back first.
  UsePalette(GuiPicture.palette);
  Script("Down screen menu.bmp Enter");
  uint8_t sel = 1;
  Menu(18, 290, "- MAINMENU -", MenuItems, sel, 1);
  EXPECT_EQ(sel, 2);

  const char* quests[] = {"TUTORIAL", "GREYHOLD", "THECRYPT", "BARROWS",
                          "ICEHALLS", "MINES",    "TOWER",    "DRAGON"};
  for (int i = 1; i <= 99; ++i) QuestNames[i] = i <= 8 ? quests[i - 1] : "";
  // The picker starts at entry 1 whatever sel holds (here 2, from the menu). With five rows, four
  // downs reach the last row and two more scroll the page to entries 3 to 7, so Enter gives 7.
  Script("Down Down Down Down Down Down screen picker.bmp Enter");
  Picker(40, 340, 5, "QUEST LIBRARY:", QuestNames, sel, 1);
  EXPECT_EQ(sel, 7);

  // One comparison for both windows: the menu and the picker must each have put back what they
  // covered.
  EXPECT_TRUE(Screen() == heroScreen);

  // This changes the screen, so heroScreen no longer serves and a new reference is taken for the
  // next two windows.
  DrawStatusPanel(2, 16, 682, 68);
  const auto monsterScreen = Screen();
  // Drawing the panel again calls for the interface palette to be put back again.
  UsePalette(GuiPicture.palette);
  // The field is full at two characters, so Backspace has to come first: "20" becomes "2", then
  // "25". Without it the 5 would be refused.
  Script("Bksp 5 wait 80 screen entry.bmp wait 40 screen entry2.bmp Enter");
  std::string level;
  TextEntry(20, 360, 2, "Set Monster AI", "20", level, 1);
  EXPECT_EQ(level, "25");

  Script("screen message.bmp Space");
  MessageBox(340, 250, "", "   Defeat...", "        ", "", "", 1);
  EXPECT_TRUE(Screen() == monsterScreen);
}

}  // namespace

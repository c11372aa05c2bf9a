#include "ui/dialogs.h"

#include <functional>
#include <string>
#include <vector>

#include "gfx/video.h"
#include "machine/machine.h"
#include "sound/effects.h"
#include "ui/ui_fixture.h"

namespace {

class DialogTest : public UiTest {
 protected:
  void SetItems(std::initializer_list<const char*> texts) {
    for (auto& item : items_) item = "";
    int i = 1;
    for (const char* t : texts) items_[i++] = t;
  }
  void SetEntries(int first, int last) {
    for (auto& entry : entries_) entry = "";
    for (int i = first; i <= last; ++i) entries_[i - first + 1] = "QUEST" + std::to_string(i);
  }
  uint8_t RunMenu(uint8_t sel, const std::string& keys, uint8_t save = 0) {
    Keys(keys);
    Menu(18, 290, "- MENU -", items_, sel, save);
    return sel;
  }
  uint8_t RunPicker(const std::string& keys, uint8_t save = 0) {
    Keys(keys);
    uint8_t sel = 77;
    Picker(40, 340, 5, "QUEST LIBRARY:", entries_, sel, save);
    return sel;
  }
  std::string RunEntry(std::string_view initial, uint8_t maxLen, const std::string& keys,
                       uint8_t save = 0) {
    // The entry empties the type-ahead buffer after each character, a key click and a
    // caret blink after it arrives: keys come a little slower than a fast typist's.
    Keys(keys, 50);
    std::string result = "unset";
    TextEntry(20, 360, maxLen, "Set Monster AI", initial, result, save);
    return result;
  }
  // The speaker tones one effect makes on its own.
  static std::vector<int> TonesOf(void (*effect)()) {
    const size_t mark = ToneMark();
    effect();
    return TonesSince(mark);
  }
  static std::vector<int> Repeat(std::vector<int> tones, int times) {
    std::vector<int> all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), tones.begin(), tones.end());
    return all;
  }

  PString<15> items_[8];
  PString<12> entries_[100];
};

TEST_F(DialogTest, MainMenuSpansItsItemsAndCastsAShadow) {
  SetItems({"NEW QUEST   ", "EDIT QUEST  ", "OPTIONS     ", "HELP        ", "CREDITS     ",
            "EXIT        "});
  Keys("Esc");
  uint8_t sel = 1;
  Menu(18, 290, "- MAINMENU -", items_, sel, 0);
  // The window (18, 290)-(148, 469), its frame at the corners.
  EXPECT_TRUE(Is(18, 290, WindowFrameColour));
  EXPECT_TRUE(Is(148, 469, WindowFrameColour));
  // The shadow: (149, 298)-(156, 477) and (26, 470)-(156, 477) in colour 0.
  for (auto [x, y] : {std::pair{149, 298}, {156, 477}, {26, 470}, {156, 470}}) {
    EXPECT_TRUE(Is(x, y, 0)) << x << "," << y;
  }
  for (auto [x, y] : {std::pair{149, 297}, {157, 477}, {156, 478}, {25, 470}}) {
    EXPECT_EQ(At(x, y), Backdrop) << x << "," << y;
  }
  // Item 6's box ends 10 pixels inside the window: (28, 438)-(138, 459).
  EXPECT_TRUE(Is(28, 438, ItemFrameColour));
  EXPECT_TRUE(Is(138, 459, ItemFrameColour));
  EXPECT_TRUE(Is(139, 459, WindowTextureColour));
}

TEST_F(DialogTest, MenuKeys) {
  SetItems({"ONE", "TWO", "THREE", "FOUR", "FIVE"});
  struct Case {
    uint8_t sel;
    const char* keys;
    uint8_t result;
  } const cases[] = {
      {9, "Enter", 1},          // out of range: item 1
      {0, "Down Enter", 2},     //
      {1, "Up Enter", 1},       // no wrap-around at the top
      {5, "Down Enter", 5},     // nor at the bottom
      {2, "Down Down Esc", 0},  // Escape after moving
      {3, "H Enter", 2},        // a letter with the code of an arrow acts like it
      {1, "P P Enter", 3},      //
      {4, "x Left Right Enter", 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunMenu(c.sel, c.keys), c.result) << int(c.sel) << " " << c.keys;
  }
  // Closed, every item wears its plain frame again.
  for (int i = 1; i <= 5; ++i) EXPECT_TRUE(Is(28, 290 + 9 + (i - 1) * 26 + 9, ItemFrameColour));
}

TEST_F(DialogTest, MenuAndPickerToggleTheSpeakerWithS) {
  SetItems({"ONE", "TWO"});
  SetEntries(1, 3);
  const auto confirm = TonesOf(ClickConfirm);
  SpeakerOn = 1;
  // The menu's confirm click is silent; the picker's sounds again.
  const size_t mark = ToneMark();
  RunMenu(1, "s Enter");
  EXPECT_EQ(SpeakerOn, 0);
  RunPicker("s s s Enter");
  EXPECT_EQ(SpeakerOn, 1);
  EXPECT_EQ(TonesSince(mark), confirm);
  SpeakerOn = 7;
  RunMenu(1, "s Esc");
  EXPECT_EQ(SpeakerOn, 0);
}

TEST_F(DialogTest, PickerScrollsThePageWhenTheHighlightReachesItsEnd) {
  // Eight entries in five rows: seven downs move the highlight four times and scroll three
  // times; the eighth does nothing and makes no sound.
  SetEntries(1, 8);
  std::vector<int> expected = Repeat(TonesOf(ClickMove), 7);
  const auto confirm = TonesOf(ClickConfirm);
  expected.insert(expected.end(), confirm.begin(), confirm.end());
  const size_t mark = ToneMark();
  EXPECT_EQ(RunPicker("Down Down Down Down Down Down Down Down Enter"), 8);
  EXPECT_EQ(TonesSince(mark), expected);
  const auto scrolled = Screen();

  // The same page as a list of entries 4 to 8 with the highlight moved to its end.
  ClearScreen(Backdrop);
  SetEntries(4, 8);
  EXPECT_EQ(RunPicker("Down Down Down Down Enter"), 5);
  EXPECT_TRUE(Screen() == scrolled);

  // Up from the top of a scrolled page (entries 3 to 7) scrolls back by one entry: the page
  // of entries 2 to 6 with the first highlighted.
  ClearScreen(Backdrop);
  SetEntries(1, 8);
  EXPECT_EQ(RunPicker("Down Down Down Down Down Down Up Up Up Up Up Enter"), 2);
  const auto back = Screen();
  ClearScreen(Backdrop);
  SetEntries(2, 8);
  EXPECT_EQ(RunPicker("Enter"), 1);
  EXPECT_TRUE(Screen() == back);
}

TEST_F(DialogTest, PickerButtons) {
  SetEntries(1, 8);
  struct Case {
    const char* keys;
    uint8_t result;
  } const cases[] = {
      {"Enter", 1},                                          // OK takes the highlighted entry
      {"Right Enter", 0},                                    // BACK
      {"Down Esc", 0},                                       // Escape
      {"Left Enter Enter Right Enter", 3},                   // DOWN twice, then OK
      {"Down Down Left Left Enter Right Right Enter", 2},    // UP once
      {"Left Left Left Left Enter Right Right Enter", 1},    // UP at the top does nothing
      {"Right Right Right Left Left Enter Right Enter", 2},  // no wrap-around past BACK
  };
  for (const Case& c : cases) EXPECT_EQ(RunPicker(c.keys), c.result) << c.keys;

  // DOWN moves like the down key, with the confirm click instead of the move click.
  const auto twoConfirms = Repeat(TonesOf(ClickConfirm), 2);
  const size_t mark = ToneMark();
  EXPECT_EQ(RunPicker("Left Enter Right Enter"), 2);
  EXPECT_EQ(TonesSince(mark), twoConfirms);

  // OK on an empty list gives 1.
  SetEntries(1, 0);
  EXPECT_EQ(RunPicker("Down Enter"), 1);
}

TEST_F(DialogTest, PickerListTurnsToColour4WhenItCloses) {
  SetEntries(1, 3);
  RunPicker("Down Enter");
  // Row 2 holds the highlight bar: (54, yr - 2)-(x2 - 14, yr + 9) with yr = 340 + 16 + 13 + 8.
  const int yr = 340 + 16 + 13 + 8;
  EXPECT_TRUE(Is(54, yr - 2, 4));
  EXPECT_TRUE(Is(40 + 238 - 14, yr + 9, 4));
  EXPECT_TRUE(Is(54, yr - 3, ListTextureColour));
}

TEST_F(DialogTest, TextEntryEditing) {
  struct Case {
    const char* initial;
    uint8_t maxLen;
    const char* keys;
    const char* result;
  } const cases[] = {
      {"20", 2, "3 Enter", "20"},                  // full: a third digit is refused
      {"20", 2, "Bksp 5 Enter", "25"},             // Backspace, then the digit replaces it
      {"20", 2, "Esc", "*"},                       //
      {"12345", 2, "Enter", "12"},                 // cut to maxLen
      {"", 8, "a z Q Enter", "AZQ"},               // small letters become capitals
      {"", 8, "\"\\&_~:.\" Enter", "\\&_~:."},     // the other characters accepted
      {"", 8, "! $ , ' Enter", ""},                // and some that are not
      {"AB", 5, "Left Left Del Enter", "B"},       //
      {"AC", 5, "Left B Enter", "ABC"},            // inserted at the caret
      {"AB", 5, "Right X Enter", "ABX"},           // right stops at the end
      {"AB", 5, "Left Left Left X Enter", "XAB"},  // left at the start
      {"AB", 5, "Left Left Bksp Del Del Del Enter", ""},
      {"A", 5, "Space Space Enter", "A  "},  // trailing blanks kept
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunEntry(c.initial, c.maxLen, c.keys), c.result) << c.initial << " / " << c.keys;
  }
}

TEST_F(DialogTest, TextEntryDropsTypeAheadAndClicksForEachCharacter) {
  // A key waiting before the entry opens is dropped; so is one typed together with another.
  std::vector<int> expected = TonesOf(ClickKey);
  const auto confirm = TonesOf(ClickConfirm);
  expected.insert(expected.end(), confirm.begin(), confirm.end());
  Keys("A gap 0 B gap 60 Enter");
  machine::PushKey(0x2C7A);  // 'z' waiting already
  std::string result;
  const size_t mark = ToneMark();
  TextEntry(20, 360, 2, "", "", result, 0);
  EXPECT_EQ(result, "A");
  EXPECT_EQ(TonesSince(mark), expected);
}

TEST_F(DialogTest, DefeatMessageBoxIsSizedForItsLongestLine) {
  // Three lines, the first empty; the second has 12 characters: (340, 250)-(466, 337).
  Keys("Space");
  MessageBox(340, 250, "", "   Defeat...", "        ", "", "", 0);
  EXPECT_TRUE(Is(340, 250, WindowFrameColour));
  EXPECT_TRUE(Is(466, 337, WindowFrameColour));
  EXPECT_TRUE(Is(474, 345, 0));
  EXPECT_EQ(At(475, 345), Backdrop);
  // The text area (350, 260)-(456, 306); the OK button (381, 309)-(426, 329), centred with
  // the half rounded up, plain again after the key.
  EXPECT_TRUE(Is(350, 260, ListFrameColour));
  EXPECT_TRUE(Is(456, 306, ListFrameColour));
  EXPECT_TRUE(Is(381, 309, ItemFrameColour));
  EXPECT_TRUE(Is(426, 329, ItemFrameColour));
  EXPECT_TRUE(Is(380, 309, WindowTextureColour));
  EXPECT_TRUE(Is(427, 329, WindowTextureColour));
}

TEST_F(DialogTest, WindowsWithTheSaveFlagLeaveTheScreenAsTheyFoundIt) {
  SetItems({"ONE", "TWO", "THREE"});
  SetEntries(1, 8);
  const std::function<void()> windows[] = {
      [&] { RunMenu(1, "Down Enter", 1); },
      [&] { RunPicker("Down Down Down Down Down Enter", 1); },
      [&] { RunEntry("7", 2, "Bksp 9 Enter", 1); },
      [&] {
        Keys("Enter");
        MessageBox(340, 250, "Victory!", "", "", "", "All monsters are gone.", 1);
      },
  };
  for (size_t i = 0; i < std::size(windows); ++i) {
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 800; ++x) PutPixelRaw(uint16_t(x), uint16_t(y), uint16_t(x * 7 + y * 13));
    }
    const auto before = Screen();
    windows[i]();
    EXPECT_TRUE(Screen() == before) << "window " << i;
  }
}

}  // namespace

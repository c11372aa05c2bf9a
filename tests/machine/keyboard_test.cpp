// The PC keyboard's table that every player's backend shares: the BIOS word of a key place.
#include <gtest/gtest.h>

#include "machine/machine_keyboard.h"

namespace {

using namespace machine;

// Each row feeds one key place and its modifiers to TranslateKey and checks four results, so a
// zero in the table asserts that the key leaves that result empty; it does not mean unchecked.
TEST(KeyboardTableTest, KeysGiveTheirBiosWords) {
  struct Case {
    uint16_t place;
    bool shift, ctrl;
    char letter;
    // These words hold the scan code in the high byte and the character in the low one: keypad 8
    // as a digit is 0x4838, scan code 0x48 with '8' (0x38), and as a move 0x4800, with no
    // character.
    uint16_t word, keypadDigit, keypadMove;
    // Set in the rows where the character is left to the text, so word stays 0 there; with Control
    // the letter A row's counterpart has a full word and scan is 0.
    uint8_t scan;
    const char* what;
  };
  const Case cases[] = {
      {keyplace::Up, false, false, 0, 0x4800, 0, 0, 0, "an arrow: scan code alone"},
      {keyplace::PageDown, false, false, 0, 0x5100, 0, 0, 0, "Page Down"},
      {keyplace::Return, false, false, 0, 0x1C0D, 0, 0, 0, "Enter"},
      {keyplace::KpEnter, false, true, 0, 0x1C0A, 0, 0, 0, "Control and the keypad's Enter"},
      {keyplace::Backspace, false, true, 0, 0x0E7F, 0, 0, 0, "Control and Backspace"},
      {keyplace::Tab, true, false, 0, 0x0F00, 0, 0, 0, "Shift and Tab"},
      {keyplace::F1, false, false, 0, 0x3B00, 0, 0, 0, "F1"},
      {keyplace::F10, false, false, 0, 0x4400, 0, 0, 0, "F10"},
      {keyplace::F11, false, false, 0, 0, 0, 0, 0, "F11: the window's, no word"},
      {keyplace::Kp8, false, false, 0, 0, 0x4838, 0x4800, 0, "keypad 8: the digit or the move"},
      {keyplace::Kp5, false, false, 0, 0, 0x4C35, 0, 0, "keypad 5: the digit or nothing"},
      {keyplace::KpMinus, false, false, 0, 0x4A2D, 0, 0, 0, "the keypad's minus"},
      {keyplace::A, false, false, 'a', 0, 0, 0, 0x1E, "a letter: its character from the text"},
      {uint16_t(keyplace::A + 16), false, true, 'a', 0x1001, 0, 0, 0,
       "Control and the layout's a on the key of Q (AZERTY): ^A with Q's scan code"},
      {keyplace::Digit0, true, false, 0, 0, 0, 0, 0x0B, "Shift and 0: the text says which"},
      {keyplace::NonUsBackslash, false, false, 0, 0, 0, 0, 0x56, "the key left of Z"},
      {3, false, false, 0, 0, 0, 0, 0, "a place the keyboard does not have"},
  };
  for (const Case& c : cases) {
    const KeyPress p = TranslateKey(c.place, c.shift, c.ctrl, c.letter);
    EXPECT_EQ(p.word, c.word) << c.what;
    EXPECT_EQ(p.keypadDigit, c.keypadDigit) << c.what;
    EXPECT_EQ(p.keypadMove, c.keypadMove) << c.what;
    EXPECT_EQ(p.scan, c.scan) << c.what;
  }
  // The loop above does not compare echoedText, so it is checked here.
  EXPECT_EQ(TranslateKey(keyplace::KpPlus, false, false, 0).echoedText, '+');
}

TEST(KeyboardTableTest, TextBecomesThePcCharacterSet) {
  // The expected value is an int so that -1, outside the byte range, can stand for a code point
  // that is refused, as the control code 9 is.
  const std::pair<uint32_t, int> cases[] = {{'A', 'A'},     {0x00E9, 0x82}, {0x00DF, 0xE1},
                                            {0x00A0, 0xFF}, {0x20AC, -1},   {9, -1}};
  for (const auto& [codePoint, expected] : cases) {
    uint8_t c = 0;
    const bool known = Cp437OfCodePoint(codePoint, c);
    EXPECT_EQ(known ? int(c) : -1, expected) << codePoint;
  }
}

}  // namespace

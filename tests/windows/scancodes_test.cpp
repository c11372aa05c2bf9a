// The Windows window's keys: scan codes (set 1, E0 as the extended bit) to the key table's
// places, and through the table to the BIOS words the game reads.
#include "host/windows/scancodes.h"

#include <gtest/gtest.h>

#include <set>

#include "machine/machine_keyboard.h"

namespace {

using winhost::KeyPlaceOfScanCode;
namespace k = machine::keyplace;

TEST(WindowsScanCodes, KeysOfTheGameReachTheirPlaces) {
  struct Case {
    uint8_t scan;
    bool extended;
    uint16_t place;
  } cases[] = {
      {0x01, false, k::Escape},
      {0x0E, false, k::Backspace},
      {0x0F, false, k::Tab},
      {0x1C, false, k::Return},
      {0x39, false, k::Space},
      {0x1C, true, k::KpEnter},
      {0x02, false, k::Digit1},
      {0x0B, false, k::Digit0},
      {0x3B, false, k::F1},
      {0x44, false, k::F10},
      {0x57, false, k::F11},
      {0x58, false, k::F12},
      {0x48, true, k::Up},
      {0x50, true, k::Down},
      {0x4B, true, k::Left},
      {0x4D, true, k::Right},
      {0x49, true, k::PageUp},
      {0x51, true, k::PageDown},
      {0x47, true, k::Home},
      {0x4F, true, k::End},
      {0x52, true, k::Insert},
      {0x53, true, k::Delete},
      {0x48, false, k::Kp8},
      {0x50, false, k::Kp2},
      {0x4B, false, k::Kp4},
      {0x4D, false, k::Kp6},
      {0x52, false, k::Kp0},
      {0x53, false, k::KpPeriod},
      {0x35, true, k::KpDivide},
      {0x37, false, k::KpMultiply},
      {0x4A, false, k::KpMinus},
      {0x4E, false, k::KpPlus},
      {0x56, false, k::NonUsBackslash},
      {0x29, false, k::Grave},
      {0x2B, false, k::Backslash},
      {0x35, false, k::Slash},
      {0x59, false, 0},
      {0x2A, true, 0},
      {0xFF, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyPlaceOfScanCode(c.scan, c.extended), c.place)
        << std::hex << "scan " << int(c.scan) << (c.extended ? " E0" : "");
  }
}

TEST(WindowsScanCodes, TheLettersRowsGiveEachLetterOnce) {
  std::set<uint16_t> letters;
  for (uint8_t first : {0x10, 0x1E, 0x2C}) {
    const int count = first == 0x10 ? 10 : first == 0x1E ? 9 : 7;  // QWERTYUIOP ASDFGHJKL ZXCVBNM
    for (int i = 0; i < count; ++i) letters.insert(KeyPlaceOfScanCode(uint8_t(first + i), false));
  }
  ASSERT_EQ(letters.size(), 26u);
  EXPECT_EQ(*letters.begin(), k::A);
  EXPECT_EQ(*letters.rbegin(), k::Z);
  // The places are the layout's: Q, A and M where a PC keyboard has them.
  EXPECT_EQ(KeyPlaceOfScanCode(0x10, false), k::A + ('q' - 'a'));
  EXPECT_EQ(KeyPlaceOfScanCode(0x1E, false), k::A);
  EXPECT_EQ(KeyPlaceOfScanCode(0x32, false), k::A + ('m' - 'a'));
}

TEST(WindowsScanCodes, ArrowsAndTheKeypadGiveTheGamesWords) {
  // The grey arrow is a move whatever NumLock says; the keypad's 8 leaves it to the system's
  // character (the digit with NumLock on, the move without).
  EXPECT_EQ(machine::TranslateKey(KeyPlaceOfScanCode(0x48, true), false, false, 0).word, 0x4800);
  const machine::KeyPress keypad =
      machine::TranslateKey(KeyPlaceOfScanCode(0x48, false), false, false, 0);
  EXPECT_EQ(keypad.word, 0);
  EXPECT_EQ(keypad.keypadMove, 0x4800);
  EXPECT_EQ(keypad.keypadDigit & 0xFF, '8');
  EXPECT_EQ(machine::TranslateKey(KeyPlaceOfScanCode(0x1C, false), false, false, 0).word, 0x1C0D);
}

}  // namespace

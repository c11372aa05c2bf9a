// The PC keyboard as a player's backend feeds it: the BIOS word (scan code << 8 | character)
// that a key gives, found by the key's place on the keyboard. Places are numbered as the USB
// keyboard numbers them (HID usage page 7), as SDL's scancodes and the web's
// KeyboardEvent.code names both do, so every backend shares this one table.
#pragma once

#include <cstdint>

namespace machine {

// Key places (USB HID usages) the table knows by name.
namespace keyplace {
constexpr uint16_t A = 4, Z = 29;
constexpr uint16_t Digit1 = 30, Digit0 = 39;
constexpr uint16_t Return = 40, Escape = 41, Backspace = 42, Tab = 43, Space = 44;
constexpr uint16_t Minus = 45, Equals = 46, LeftBracket = 47, RightBracket = 48;
constexpr uint16_t Backslash = 49, NonUsHash = 50, Semicolon = 51, Apostrophe = 52;
constexpr uint16_t Grave = 53, Comma = 54, Period = 55, Slash = 56;
constexpr uint16_t F1 = 58, F10 = 67, F11 = 68, F12 = 69;
constexpr uint16_t Insert = 73, Home = 74, PageUp = 75, Delete = 76, End = 77, PageDown = 78;
constexpr uint16_t Right = 79, Left = 80, Down = 81, Up = 82;
constexpr uint16_t KpDivide = 84, KpMultiply = 85, KpMinus = 86, KpPlus = 87, KpEnter = 88;
constexpr uint16_t Kp1 = 89, Kp2 = 90, Kp3 = 91, Kp4 = 92, Kp5 = 93, Kp6 = 94, Kp7 = 95, Kp8 = 96;
constexpr uint16_t Kp9 = 97, Kp0 = 98, KpPeriod = 99;
constexpr uint16_t NonUsBackslash = 100;
}  // namespace keyplace

// What a key press gives the keyboard buffer.
struct KeyPress {
  uint16_t word = 0;    // the BIOS word to store now; 0 for none
  uint8_t scan = 0;     // for a key whose character comes from the system's text: its scan code
  char echoedText = 0;  // a character the system will also send as text for this key
  // A keypad digit key: NumLock decides between the digit and the move, and the system's
  // text tells which it chose (the digit comes as text, a move sends none).
  uint16_t keypadDigit = 0;  // the word with the digit
  uint16_t keypadMove = 0;   // the word without it; 0 for the middle key
};

// The key at `place` pressed with these modifiers. `letter` is the letter a to z the
// keyboard's layout puts on that key (for Control and a letter), 0 for none.
KeyPress TranslateKey(uint16_t place, bool shift, bool ctrl, char letter);

// The PC character set's code of a character of the system's text; false when it has none.
bool Cp437OfCodePoint(uint32_t codePoint, uint8_t& character);

}  // namespace machine

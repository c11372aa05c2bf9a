// SDL key events as the PC keyboard's BIOS words (scan code << 8 | character).
#pragma once

#include <SDL.h>

#include <cstdint>

namespace sdlhost {

// What a key press gives the keyboard buffer.
struct KeyPress {
  uint16_t word = 0;    // the BIOS word to store now; 0 for none
  uint8_t scan = 0;     // for a key whose character comes from text input: its scan code
  char echoedText = 0;  // a character the system will also send as text for this key
  // A keypad digit key: NumLock decides between the digit and the move, and the system's
  // text input tells which it chose (the digit comes as text, a move sends none).
  uint16_t keypadDigit = 0;  // the word with the digit
  uint16_t keypadMove = 0;   // the word without it; 0 for the middle key
};

KeyPress TranslateKey(const SDL_Keysym& key);

// The PC character set's code of a character of text input; false when it has none.
bool Cp437OfCodePoint(uint32_t codePoint, uint8_t& character);

}  // namespace sdlhost

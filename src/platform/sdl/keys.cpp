/*
 * Turns SDL key presses and typed characters into what a PC keyboard and its character set give:
 * words with the scan code in the high byte and the character in the low one. TranslateKey
 * completes the word itself where the character does not depend on the keyboard layout. For a
 * keypad digit it returns both readings, and for an ordinary character key only the scan code.
 * That key's character arrives separately as text input, which Cp437OfCodePoint can map to a byte.
 */
#include "platform/sdl/keys.h"

namespace sdlhost {
namespace {

// Scan codes of the PC keyboard for the keys that type characters, by key position.
uint8_t PcScanOfPosition(SDL_Scancode code) {
  // Indexed from A to Z. The PC codes follow the rows of the keyboard, not the alphabet, so they
  // need a table.
  static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                      0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                      0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return letters[code - SDL_SCANCODE_A];
  // SDL puts 0 after 9, as the PC does, so one offset serves all ten: 1 gives 02h, 9 gives 0Ah and
  // 0 gives 0Bh.
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0) {
    return uint8_t(0x02 + (code - SDL_SCANCODE_1));  // 1 to 9, then 0
  }
  switch (code) {
    case SDL_SCANCODE_SPACE:
      return 0x39;
    case SDL_SCANCODE_MINUS:
      return 0x0C;
    case SDL_SCANCODE_EQUALS:
      return 0x0D;
    case SDL_SCANCODE_LEFTBRACKET:
      return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET:
      return 0x1B;
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH:
      return 0x2B;
    case SDL_SCANCODE_SEMICOLON:
      return 0x27;
    case SDL_SCANCODE_APOSTROPHE:
      return 0x28;
    case SDL_SCANCODE_GRAVE:
      return 0x29;
    case SDL_SCANCODE_COMMA:
      return 0x33;
    case SDL_SCANCODE_PERIOD:
      return 0x34;
    case SDL_SCANCODE_SLASH:
      return 0x35;
    case SDL_SCANCODE_NONUSBACKSLASH:
      return 0x56;
    default:
      // 0 stands for no PC key here; TranslateKey tests for it.
      return 0;
  }
}

struct KeypadKey {
  SDL_Scancode code;
  uint8_t scan;
  char digit;  // with NumLock on; 0 for the keys that are the same either way
};

// The numeric keypad: digits with NumLock, the grey keys' moves without.
constexpr KeypadKey Keypad[] = {
    {SDL_SCANCODE_KP_7, 0x47, '7'},      {SDL_SCANCODE_KP_8, 0x48, '8'},
    {SDL_SCANCODE_KP_9, 0x49, '9'},      {SDL_SCANCODE_KP_4, 0x4B, '4'},
    {SDL_SCANCODE_KP_5, 0x4C, '5'},      {SDL_SCANCODE_KP_6, 0x4D, '6'},
    {SDL_SCANCODE_KP_1, 0x4F, '1'},      {SDL_SCANCODE_KP_2, 0x50, '2'},
    {SDL_SCANCODE_KP_3, 0x51, '3'},      {SDL_SCANCODE_KP_0, 0x52, '0'},
    {SDL_SCANCODE_KP_PERIOD, 0x53, '.'},
};

}  // namespace

// The order of the checks matters: keys with a fixed word come first, then the function keys, the
// keypad digits and last the character keys. A key found in none of them, such as F11, comes back
// with no field filled in.
KeyPress TranslateKey(const SDL_Keysym& key) {
  KeyPress press;
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  auto word = [&](uint8_t scan, uint8_t character) {
    press.word = uint16_t(scan << 8 | character);
    return press;
  };

  switch (key.scancode) {
    case SDL_SCANCODE_UP:
      // Character 0 marks a key that types nothing; the program tells such keys apart by the scan
      // code alone.
      return word(0x48, 0);
    case SDL_SCANCODE_DOWN:
      return word(0x50, 0);
    case SDL_SCANCODE_LEFT:
      return word(0x4B, 0);
    case SDL_SCANCODE_RIGHT:
      return word(0x4D, 0);
    case SDL_SCANCODE_PAGEUP:
      return word(0x49, 0);
    case SDL_SCANCODE_PAGEDOWN:
      return word(0x51, 0);
    case SDL_SCANCODE_HOME:
      return word(0x47, 0);
    case SDL_SCANCODE_END:
      return word(0x4F, 0);
    case SDL_SCANCODE_INSERT:
      return word(0x52, 0);
    case SDL_SCANCODE_DELETE:
      return word(0x53, 0);
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      // Control changes the character but not the scan code: Enter gives 1C0Dh, with Control
      // 1C0Ah.
      return word(0x1C, ctrl ? 10 : 13);
    case SDL_SCANCODE_ESCAPE:
      return word(0x01, 27);
    case SDL_SCANCODE_BACKSPACE:
      return word(0x0E, ctrl ? 127 : 8);
    case SDL_SCANCODE_TAB:
      return word(0x0F, shift ? 0 : 9);
    case SDL_SCANCODE_KP_PLUS:
      // This key also produces text input, so the character is named here as well; handling both
      // without regard to that would enter it twice.
      press.echoedText = '+';
      return word(0x4E, '+');
    case SDL_SCANCODE_KP_MINUS:
      press.echoedText = '-';
      return word(0x4A, '-');
    case SDL_SCANCODE_KP_MULTIPLY:
      press.echoedText = '*';
      return word(0x37, '*');
    case SDL_SCANCODE_KP_DIVIDE:
      press.echoedText = '/';
      return word(0x35, '/');
    default:
      break;
  }
  if (key.scancode >= SDL_SCANCODE_F1 && key.scancode <= SDL_SCANCODE_F10) {
    // F1 to F10 have consecutive codes in both sets: F1 gives 3B00h, F10 gives 4400h.
    return word(uint8_t(0x3B + (key.scancode - SDL_SCANCODE_F1)), 0);
  }
  for (const KeypadKey& k : Keypad) {
    if (k.code != key.scancode) continue;
    // NumLock is not looked at here, so the choice between the two is left to the caller: key 7
    // offers 4737h as a digit and 4700h as Home. The middle key has no move, hence 0.
    press.keypadDigit = uint16_t(k.scan << 8 | uint8_t(k.digit));
    press.keypadMove = k.code == SDL_SCANCODE_KP_5 ? 0 : uint16_t(k.scan << 8);
    return press;
  }

  uint8_t scan = PcScanOfPosition(key.scancode);
  if (scan == 0) return press;
  // The letter is taken from the layout, the scan code from the position: Control and C on a US
  // keyboard give 2E03h, as 'c' - 'a' + 1 is 3.
  if (ctrl && key.sym >= SDLK_a && key.sym <= SDLK_z) {
    // Control and a letter: the control character; the system sends no text for it.
    return word(scan, uint8_t(key.sym - SDLK_a + 1));
  }
  press.scan = scan;  // the character follows as text input
  return press;
}

// Returns false and leaves `character` alone for what cannot be typed into the program: control
// codes, 127, the line-drawing characters at 176 to 223 and anything outside the set.
bool Cp437OfCodePoint(uint32_t codePoint, uint8_t& character) {
  if (codePoint >= 32 && codePoint < 127) {
    character = uint8_t(codePoint);
    return true;
  }
  // The typeable part of the PC character set's upper half: 128 to 175 and 224 to 255.
  static const uint16_t upper[] = {0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
                                   0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
                                   0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
                                   0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
                                   0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
                                   0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB};
  static const uint16_t greek[] = {0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
                                   0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
                                   0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
                                   0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
  // The place in the table gives the code: U+00E9 stands at index 2 and becomes 130. An entry
  // moved or left out would shift those after it.
  for (unsigned i = 0; i < sizeof upper / sizeof upper[0]; ++i) {
    if (upper[i] == codePoint) {
      character = uint8_t(128 + i);
      return true;
    }
  }
  // The second table starts at 224: U+03C0 at index 3 becomes 227. Matching is exact, so the micro
  // sign U+00B5 gives 230 but the Greek letter mu, U+03BC, is not found.
  for (unsigned i = 0; i < sizeof greek / sizeof greek[0]; ++i) {
    if (greek[i] == codePoint) {
      character = uint8_t(224 + i);
      return true;
    }
  }
  return false;
}

}  // namespace sdlhost

// The PC keyboard's table: the BIOS word of every key place.
#include "machine/machine_keyboard.h"

namespace machine {
namespace {

// Scan codes of the PC keyboard for the keys that type characters, by key position.
uint8_t PcScanOfPosition(uint16_t code) {
  // Indexed by distance from keyplace::A, so the places A to Z must be consecutive and in
  // alphabetical order; the scan codes themselves follow the rows of the PC keyboard and have no
  // such order.
  static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                      0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                      0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (code >= keyplace::A && code <= keyplace::Z) return letters[code - keyplace::A];
  if (code >= keyplace::Digit1 && code <= keyplace::Digit0) {
    // Relies on Digit0 coming right after Digit9: Digit1 gives 0x02, Digit9 gives 0x0A and Digit0
    // gives 0x0B.
    return uint8_t(0x02 + (code - keyplace::Digit1));  // 1 to 9, then 0
  }
  switch (code) {
    case keyplace::Space:
      return 0x39;
    case keyplace::Minus:
      return 0x0C;
    case keyplace::Equals:
      return 0x0D;
    case keyplace::LeftBracket:
      return 0x1A;
    case keyplace::RightBracket:
      return 0x1B;
    case keyplace::Backslash:
    case keyplace::NonUsHash:
      return 0x2B;
    case keyplace::Semicolon:
      return 0x27;
    case keyplace::Apostrophe:
      return 0x28;
    case keyplace::Grave:
      return 0x29;
    case keyplace::Comma:
      return 0x33;
    case keyplace::Period:
      return 0x34;
    case keyplace::Slash:
      return 0x35;
    case keyplace::NonUsBackslash:
      return 0x56;
    default:
      // Zero is no scan code in this table; TranslateKey reads it as "this place types nothing".
      return 0;
  }
}

struct KeypadKey {
  uint16_t place;
  uint8_t scan;
  char digit;  // with NumLock on; 0 for the keys that are the same either way
};

// The numeric keypad: digits with NumLock, the grey keys' moves without.
constexpr KeypadKey Keypad[] = {
    {keyplace::Kp7, 0x47, '7'}, {keyplace::Kp8, 0x48, '8'},      {keyplace::Kp9, 0x49, '9'},
    {keyplace::Kp4, 0x4B, '4'}, {keyplace::Kp5, 0x4C, '5'},      {keyplace::Kp6, 0x4D, '6'},
    {keyplace::Kp1, 0x4F, '1'}, {keyplace::Kp2, 0x50, '2'},      {keyplace::Kp3, 0x51, '3'},
    {keyplace::Kp0, 0x52, '0'}, {keyplace::KpPeriod, 0x53, '.'},
};

}  // namespace

// Fills one of three parts of the result: `word` for keys whose BIOS word is known at once, the
// keypadDigit and keypadMove pair for keypad keys that depend on NumLock, or `scan` alone for keys
// whose character the layout decides. A place that fits none of them returns a KeyPress with
// nothing filled in.
KeyPress TranslateKey(uint16_t place, bool shift, bool ctrl, char letter) {
  KeyPress press;
  // Packs the scan code into the high byte and the character into the low one, so Up becomes
  // 0x4800 and Escape 0x011B. It returns a copy of `press`, so other fields, such as echoedText,
  // must be set before the call.
  auto word = [&](uint8_t scan, uint8_t character) {
    press.word = uint16_t(scan << 8 | character);
    return press;
  };

  switch (place) {
    case keyplace::Up:
      return word(0x48, 0);
    case keyplace::Down:
      return word(0x50, 0);
    case keyplace::Left:
      return word(0x4B, 0);
    case keyplace::Right:
      return word(0x4D, 0);
    case keyplace::PageUp:
      return word(0x49, 0);
    case keyplace::PageDown:
      return word(0x51, 0);
    case keyplace::Home:
      return word(0x47, 0);
    case keyplace::End:
      return word(0x4F, 0);
    case keyplace::Insert:
      return word(0x52, 0);
    case keyplace::Delete:
      return word(0x53, 0);
    case keyplace::Return:
    case keyplace::KpEnter:
      return word(0x1C, ctrl ? 10 : 13);
    case keyplace::Escape:
      return word(0x01, 27);
    case keyplace::Backspace:
      return word(0x0E, ctrl ? 127 : 8);
    case keyplace::Tab:
      // Shift+Tab has no character of its own: the word is 0x0F00, which DosReadChar hands out as
      // 0 and then 0x0F.
      return word(0x0F, shift ? 0 : 9);
    case keyplace::KpPlus:
      press.echoedText = '+';
      return word(0x4E, '+');
    case keyplace::KpMinus:
      press.echoedText = '-';
      return word(0x4A, '-');
    case keyplace::KpMultiply:
      press.echoedText = '*';
      return word(0x37, '*');
    case keyplace::KpDivide:
      press.echoedText = '/';
      return word(0x35, '/');
    default:
      break;
  }
  if (place >= keyplace::F1 && place <= keyplace::F10) {
    // F1 to F10 must be consecutive places; F10 gives 0x3B + 9 = 0x44, hence the word 0x4400.
    return word(uint8_t(0x3B + (place - keyplace::F1)), 0);
  }
  for (const KeypadKey& k : Keypad) {
    if (k.place != place) continue;
    // NumLock is not known here, so both words are given and the choice is left to the caller: Kp8
    // yields 0x4838 as a digit and 0x4800 as a move. Kp5 moves nothing, so its move is 0.
    press.keypadDigit = uint16_t(k.scan << 8 | uint8_t(k.digit));
    press.keypadMove = k.place == keyplace::Kp5 ? 0 : uint16_t(k.scan << 8);
    return press;
  }

  uint8_t scan = PcScanOfPosition(place);
  if (scan == 0) return press;
  // The character comes from `letter`, the scan code from the place, so the two may differ on
  // other layouts. 'c' on the place C gives 0x2E03. Control with anything but a small letter falls
  // through to the text input path.
  if (ctrl && letter >= 'a' && letter <= 'z') {
    // Control and a letter: the control character; the system sends no text for it.
    return word(scan, uint8_t(letter - 'a' + 1));
  }
  press.scan = scan;  // the character follows as text input
  return press;
}

// Maps a Unicode code point to its byte in code page 437. Printable ASCII is the same in both; the
// rest is looked up in two tables whose order is the byte order, so an entry must never be
// inserted, moved or removed alone. `character` is left untouched when the result is false.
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
  for (unsigned i = 0; i < sizeof upper / sizeof upper[0]; ++i) {
    if (upper[i] == codePoint) {
      // The index is the distance from byte 128: é (0x00E9) stands at index 2 and gives 130.
      character = uint8_t(128 + i);
      return true;
    }
  }
  for (unsigned i = 0; i < sizeof greek / sizeof greek[0]; ++i) {
    if (greek[i] == codePoint) {
      character = uint8_t(224 + i);
      return true;
    }
  }
  // Control characters and 127 end here as well, since neither the range above nor a table holds
  // them.
  return false;
}

}  // namespace machine

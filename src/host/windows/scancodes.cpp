#include "host/windows/scancodes.h"

#include "machine/machine_keyboard.h"

namespace winhost {
namespace {

// Set 1 scan codes 00h to 58h without E0, by place. The letters follow the keyboard's rows
// (Q W E R T Y U I O P, A S D F G H J K L, Z X C V B N M) as USB numbers them alphabetically.
constexpr uint16_t Plain[0x59] = {
    0,  41,  30, 31, 32,  33, 34,  35, 36,
    37, 38,  39, 45, 46,  42, 43,  // 00-0F: Esc, 1-0, - =, Bksp, Tab
    20, 26,  8,  21, 23,  28, 24,  12, 18,
    19, 47,  48, 40, 224, 4,  22,  // 10-1F: Q-P [ ] Enter LCtrl A S
    7,  9,   10, 11, 13,  14, 15,  51, 52,
    53, 225, 49, 29, 27,  6,  25,  // 20-2F: D-L ; ' ` LShift \ Z X C V
    5,  17,  16, 54, 55,  56, 229, 85, 226,
    44, 57,  58, 59, 60,  61, 62,  // 30-3F: B N M , . / RShift KP* LAlt Space Caps F1-F4
    63, 64,  65, 66, 67,  83, 71,  95, 96,
    97, 86,  92, 93, 94,  87, 89,           // 40-4F: F5-F10 Num Scroll KP7 8 9 - 4 5 6 + 1
    90, 91,  98, 99, 0,   0,  100, 68, 69,  // 50-58: KP2 3 0 . - - NonUS\ F11 F12
};

}  // namespace

uint16_t KeyPlaceOfScanCode(uint8_t scan, bool extended) {
  namespace k = machine::keyplace;
  if (!extended) return scan < sizeof Plain / sizeof Plain[0] ? Plain[scan] : 0;
  // The keys that send E0 first: the grey block, the keypad's Enter and /, the right-hand
  // modifiers.
  switch (scan) {
    case 0x1C:
      return k::KpEnter;
    case 0x1D:
      return 228;  // right Ctrl
    case 0x35:
      return k::KpDivide;
    case 0x38:
      return 230;  // right Alt
    case 0x47:
      return k::Home;
    case 0x48:
      return k::Up;
    case 0x49:
      return k::PageUp;
    case 0x4B:
      return k::Left;
    case 0x4D:
      return k::Right;
    case 0x4F:
      return k::End;
    case 0x50:
      return k::Down;
    case 0x51:
      return k::PageDown;
    case 0x52:
      return k::Insert;
    case 0x53:
      return k::Delete;
    default:
      return 0;
  }
}

}  // namespace winhost

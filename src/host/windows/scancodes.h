// The keyboard's scan codes as Windows gives them (set 1, with the extended bit of the keys
// that send E0 first) turned into the key places of the machine's key table (USB usages), so
// that the Windows window shares the one table every backend uses. Free of windows.h.
#pragma once

#include <cstdint>

namespace winhost {

// The key place of scan code `scan` (lParam bits 16-23 of a key message), `extended` when bit
// 24 is set; 0 for a key the table does not know.
uint16_t KeyPlaceOfScanCode(uint8_t scan, bool extended);

}  // namespace winhost

// PLACEHOLDER until the window toolkit lands: no windows are drawn, only the keys are read.
// The toolkit replaces this whole file.
#include "ui/dialogs.h"

#include "console/console.h"

void Picker(int16_t x, int16_t y, int16_t rows, std::string_view title,
            const PString<12> entries[100], uint8_t& sel, uint8_t save) {
  int count = 0;
  while (count < 99 && !entries[count + 1].empty()) ++count;
  int cursor = 1;
  for (;;) {
    uint8_t key = ReadKey();
    if (key == 72 && cursor > 1) --cursor;
    if (key == 80 && cursor < count) ++cursor;
    if (key == 13) {
      sel = uint8_t(cursor);
      return;
    }
    if (key == 27) {
      sel = 0;
      return;
    }
  }
}

void MessageBox(int16_t x, int16_t y, std::string_view l1, std::string_view l2, std::string_view l3,
                std::string_view l4, std::string_view l5, uint8_t save) {
  WaitKey();
}

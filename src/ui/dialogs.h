// The modal windows: menus, the picker, text entry and message boxes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/pstring.h"

// sel in: the item highlighted first; out: the chosen item, 0 after Escape.
void Menu(int16_t x, int16_t y, std::string_view title, const PString<15> items[8], uint8_t& sel,
          uint8_t save);
// entries 1 to 99; sel out: the chosen entry, 0 after BACK or Escape.
void Picker(int16_t x, int16_t y, int16_t rows, std::string_view title,
            const PString<12> entries[100], uint8_t& sel, uint8_t save);
// result: the edited text after Enter, "*" after Escape.
void TextEntry(int16_t x, int16_t y, uint8_t maxLen, std::string_view title,
               std::string_view initial, std::string& result, uint8_t save);
void MessageBox(int16_t x, int16_t y, std::string_view line1, std::string_view line2,
                std::string_view line3, std::string_view line4, std::string_view line5,
                uint8_t save);

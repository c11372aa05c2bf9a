// The modal dialogs: each draws its window, runs its own keyboard loop and returns when the
// player confirms or cancels.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/pstring.h"

// A scrolling list of up to 99 entries (the count is the number before the first empty one)
// with rows visible rows. sel: the chosen entry, 0 after BACK or Escape.
void Picker(int16_t x, int16_t y, int16_t rows, std::string_view title,
            const PString<12> (&entries)[100], uint8_t& sel, uint8_t save);

// Up to five lines and an OK button; any key closes it.
void MessageBox(int16_t x, int16_t y, std::string_view l1, std::string_view l2, std::string_view l3,
                std::string_view l4, std::string_view l5, uint8_t save);

// The status panel beside the board and the message area below it.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/pstring.h"

// Lines 1 to 6 are shown, 1 the oldest; 7 takes each new message before the area scrolls.
extern PString<80> MessageLines[8];
extern uint8_t MessageColours[8];

// Adds a line to the message area (only its first 80 characters are kept); the area scrolls
// up by one line.
void ShowMessage(std::string_view text, uint8_t colour);

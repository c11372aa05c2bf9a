// The status panel beside the board and the message area below it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "board/report.h"
#include "console/pstring.h"

// Lines 1 to 6 are shown, 1 the oldest; 7 takes each new message before the area scrolls.
extern PString<80> MessageLines[8];
extern uint8_t MessageColours[8];
// An empty message area, as at the start.
void ResetStatusState();

// One mark per point, at most 17; "-" for none.
std::string Tally(int16_t n);
// The values of entity e with its top-left text at (px, py).
void DrawStatusPanel(int16_t e, uint8_t nameColour, int16_t px, int16_t py);
// Adds a line to the message area (its first 80 characters).
void ShowMessage(std::string_view text, uint8_t colour);

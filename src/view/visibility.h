// What the heroes can see: rays cast from a hero's cell reveal and draw the board.
#pragma once

#include <cstdint>

// Casts the rays from (x, y), marks what they reach seen and draws what became visible.
// The hero's own cell is not drawn.
void RevealFrom(int16_t x, int16_t y);

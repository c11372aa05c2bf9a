// Walls and door marks of one cell; where the third hero notices secret doors.
#pragma once

#include <cstdint>

// Draws the door marks on the four edges of (x, y), and with walls >= 1 also the wall lines
// towards neighbours of another area.
void DrawCellEdges(int16_t x, int16_t y, int16_t walls);

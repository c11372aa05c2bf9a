// A monster's turn: it picks the hero it can reach by the shortest path through seen cells,
// walks along that path up to its Walk value, and attacks when it ends next to that hero.
#pragma once

#include <cstdint>

// Fills WorkLayer with the number of steps from the hero's cell (sx, sy) to every cell, up to
// the monster's cell (dx, dy), where the search stops; 255 where it did not reach. needEmpty
// 1: paths do not pass through cells holding an entity. True when (dx, dy) was reached.
bool BuildDistanceField(int16_t sx, int16_t sy, int16_t dx, int16_t dy, int16_t needEmpty);

// The turn of monster CurrentEntity, which stands in (x, y).
void MonsterTurn(int16_t x, int16_t y);

// The three shops that turn a hero's gold into better values: the armoury for weapon
// fighters, the library for magic users, and the bargains shop an object may open.
#pragma once

#include <cstdint>

void ArmouryShop(uint8_t hero);
void LibraryShop(uint8_t hero);
void BargainsShop(uint8_t hero);

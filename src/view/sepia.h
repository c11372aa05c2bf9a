// The old-photograph tint the title backgrounds and the fallen figures' portraits are shown in.
#pragma once

#include <cstdint>

// Tints a palette (PaletteBytes) in place.
void SepiaPalette(uint8_t* palette);

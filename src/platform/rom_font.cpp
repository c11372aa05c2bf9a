/*
 * Holds glyph tables of 256 x 8 and 256 x 16 bytes.
 */
#include "platform/machine_video.h"
namespace machine {
static uint8_t f8[2048], f16[4096];
const uint8_t* RomFont8x8() { return f8; }
const uint8_t* RomFont8x16() { return f16; }
}

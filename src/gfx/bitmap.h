// Picture files (uncompressed 8-bit BMP, bottom row first) and images in memory.
//
// An image block is 16-bit width - 1, 16-bit height - 1, then the colour indexes row by
// row from the top, each row from the left.
#pragma once

#include <cstdint>
#include <string_view>

#include "board/board.h"

// Width, Height and Size (bytes to reserve for the image) of the slot from the file's
// header. A missing file ends the program with "Error: Bitmap-file not found: " + name.
void ReadBitmapInfo(std::string_view name, PictureSlot& slot);
// Fills the image block (Size bytes, reserved by the caller) and the 768-byte palette
// (6-bit components) from the file.
void LoadBitmap(std::string_view name, uint8_t* image, uint8_t* palette);
// Draws the image with its top-left pixel at (x, y), skipping TransparentKey. v of 3 or
// more is the offset in the block at which the image starts; 2 draws every pixel.
void PutImage(uint16_t x, uint16_t y, const uint8_t* block, uint32_t v);
// Copies the screen rectangle, both corners included, into an image block.
void GetImage(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t* block);
// The bytes GetImage writes for that rectangle.
uint32_t ImageSize(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);

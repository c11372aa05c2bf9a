// Drawing the board cell by cell: floors with their shading, entity pictures with offsets,
// orientation, shadow and brightness, edges, door marks, frames and marks; the sepia tint,
// enlarged images, and saving and restoring a rectangle of the screen.
#pragma once

#include <cstdint>
#include <vector>

// Edges and doors of the cell, then its floor tile; shaded >= 1 in play, 0 in the editor.
void DrawFloorCell(int16_t x, int16_t y, int16_t shaded);
// The cell's floor and then its entity, when it holds one that is drawn; otherwise nothing.
void DrawCell(int16_t x, int16_t y, int16_t shaded);
// An image block with its top-left at (px, py); shadow in pixels (0 none), orientation 0
// normal, 1 mirrored, anything else transposed.
void DrawTile(int16_t px, int16_t py, const uint8_t* image, int8_t shadow, int8_t orientation);
void ShadePixel(int16_t px, int16_t py);

void DrawTopEdge(int16_t x, int16_t y, uint8_t colour);
void DrawLeftEdge(int16_t x, int16_t y, uint8_t colour);
void DrawTopDoorMark(int16_t x, int16_t y, uint8_t colour);
void DrawLeftDoorMark(int16_t x, int16_t y, uint8_t colour);
void FrameCell(int16_t x, int16_t y, uint8_t colour);
void MarkCell(int16_t x, int16_t y, uint8_t colour);
void FillCell(int16_t x, int16_t y, uint8_t colour);

// Copies the palette of the skin picture into the drawing palette, as every drawing of lines,
// frames and texts starts; nothing before the skin is loaded.
void UseInterfacePalette();
// Every pixel of the image becomes a scale x scale square.
void DrawScaledImage(int16_t px, int16_t py, const uint8_t* image, uint8_t scale);

// 16-bit W, 16-bit H, then (W + 1) x (H + 1) raw 16-bit screen pixels row by row.
using ScreenRectBuffer = std::vector<uint8_t>;
void SaveScreenRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, ScreenRectBuffer& buffer);
void RestoreScreenRect(int16_t x, int16_t y, const ScreenRectBuffer& buffer);

// The key codes ReadKey delivers that the game compares. An extended key arrives as 0 and
// then its scan code, and only the scan code is compared, so the letters with the same codes
// ('G', 'H', 'I', 'K', 'M', 'O', 'P', 'Q', 'S') act the same.
#pragma once

#include <cstdint>

constexpr uint8_t KeyBackspace = 8;
constexpr uint8_t KeyEnter = 13;
constexpr uint8_t KeyEscape = 27;
constexpr uint8_t KeySpace = 32;
constexpr uint8_t KeyHome = 71;
constexpr uint8_t KeyUp = 72;
constexpr uint8_t KeyPageUp = 73;
constexpr uint8_t KeyLeft = 75;
constexpr uint8_t KeyRight = 77;
constexpr uint8_t KeyEnd = 79;
constexpr uint8_t KeyDown = 80;
constexpr uint8_t KeyPageDown = 81;
constexpr uint8_t KeyDelete = 83;

// Character keys: the screenshot, in play and in the editor, and the editor's own.
constexpr uint8_t KeyScreenshot = 's';
constexpr uint8_t KeyEyedropper = 'e';  // the item under the cursor becomes the selected one
constexpr uint8_t KeyBlock = 'b';       // an invisible block
constexpr uint8_t KeyDeleteAll = 'd';   // every entity, then every door, each when confirmed
constexpr uint8_t KeyRedraw = 'r';
constexpr uint8_t KeyMarkBlocked = 'm';  // marks the cells that hold an entity
// The door edge keys of the numeric keypad cycle the door on one edge of the cursor's cell.
constexpr uint8_t KeyDoorWest = '4';
constexpr uint8_t KeyDoorNorth = '8';
constexpr uint8_t KeyDoorEast = '6';
constexpr uint8_t KeyDoorSouth = '2';

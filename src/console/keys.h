// The key codes ReadKey delivers that the game compares. An extended key arrives as 0 and
// then its scan code, and only the scan code is compared, so the letters with the same codes
// ('H', 'K', 'M', 'P', 'I', 'Q', 'S') act the same.
#pragma once

#include <cstdint>

constexpr uint8_t KeyBackspace = 8;
constexpr uint8_t KeyEnter = 13;
constexpr uint8_t KeyEscape = 27;
constexpr uint8_t KeySpace = 32;
constexpr uint8_t KeyUp = 72;
constexpr uint8_t KeyPageUp = 73;
constexpr uint8_t KeyLeft = 75;
constexpr uint8_t KeyRight = 77;
constexpr uint8_t KeyDown = 80;
constexpr uint8_t KeyPageDown = 81;
constexpr uint8_t KeyDelete = 83;

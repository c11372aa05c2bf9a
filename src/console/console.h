// Console services: keyboard, clock and delays, mouse, speaker tones, the random generator
// and small text helpers. Every other module reaches the hardware through these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Last character ReadKey returned; 9999 while an extended key's scan code waits.
extern uint16_t PendingKey;
// State of the random generator.
extern uint32_t RandomSeed;
// Text screen cells cleared by ClearTextScreen.
extern uint16_t TextCellCount;
// The three back to their start-up values (0, 0, 2000).
void ResetConsoleState();

// Time
uint32_t GetTime();  // hundredths since midnight
// The clock right now, read without a poll point (a state dump must not move time).
uint32_t ClockNow();
void GetTimeParts(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths);
void Delay(int32_t hundredths);

// Keyboard
void WaitKey();
uint8_t ReadKey();
bool KeyPressed();
// Empties the BIOS type-ahead buffer.
void FlushKeys();

// Speaker
void Sound(uint16_t v);
void NoSound();
// The timer divisor Sound uses for v.
uint16_t SoundDivisor(uint16_t v);

// Random numbers
void Randomize();
uint16_t Random(uint16_t n);

// Mouse
uint16_t MouseReset();
void SetMouseRange(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void SetMouseSensitivity(int16_t h, int16_t v, int16_t threshold);
void GetMouseState(int16_t& x, int16_t& y, uint16_t& buttons);
void SetMousePos(int16_t x, int16_t y);
// The clicks the driver kept for the next reads (quicker than the reading loop) are dropped: the
// next GetMouseState gives the present position and buttons.
void ForgetMouseClicks();

// Text screen
void ClearTextScreen();
void MarkTextCell(int column, int row);

// Helpers
std::string IntToStr(int32_t n);
int32_t DigitsValue(std::string_view s);
bool FileExists(std::string_view name);

// The module's start-up.
void StartConsole();

/*
 * Puts the keyboard, clock, speaker, mouse and text screen behind small functions that call the
 * machine layer. Three globals carry state between calls: PendingKey links ReadKey to KeyPressed,
 * RandomSeed links Randomize to Random, and TextCellCount bounds ClearTextScreen. Reads of the
 * time of day, the keys and the mouse state also call CheckClose, which ClockNow leaves out.
 */
#include "console/console.h"

#include <cmath>

#include "console/runtime.h"
#include "machine/machine.h"

uint16_t PendingKey;
uint32_t RandomSeed;
uint16_t TextCellCount;

void ResetConsoleState() {
  PendingKey = 0;
  RandomSeed = 0;
  TextCellCount = 2000;
}

namespace {
// Runs the reset during static initialization, so TextCellCount is 2000 even before StartConsole
// is called.
const bool g_started = (ResetConsoleState(), true);
}

uint32_t GetTime() {
  machine::TimeOfDay t = machine::DosGetTime();
  CheckClose();
  return uint32_t(t.hour) * 360000 + uint32_t(t.minute) * 6000 + uint32_t(t.second) * 100 +
         t.hundredths;
}

uint32_t ClockNow() {
  return machine::ClockHundredths();
}

void GetTimeParts(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths) {
  machine::TimeOfDay t = machine::DosGetTime();
  CheckClose();
  hour = t.hour;
  minute = t.minute;
  second = t.second;
  hundredths = t.hundredths;
}

void Delay(int32_t hundredths) {
  // With a start at 1000 and a delay of 10 the target is 1008, so the wait ends at 1009. The sum
  // is signed and 64 bits wide because it can fall below zero just after midnight.
  int64_t target = int64_t(GetTime()) + hundredths - 2;
  for (;;) {
    uint32_t now = GetTime();
    if (int64_t(now) > target || now == 0) return;
  }
}

void WaitKey() {
  CheckClose();
  machine::BiosReadKey();
  CheckClose();
}

uint8_t ReadKey() {
  CheckClose();
  // Must be taken before PendingKey is overwritten below. The Up key gives 0 and sets 9999, then
  // the next call gives 72 and stores 72.
  bool scanCode = PendingKey == 9999;
  uint8_t c = machine::DosReadChar();
  CheckClose();
  // The second half of an extended key is its scan code, whatever its value.
  PendingKey = c == 0 && !scanCode ? 9999 : c;
  return c;
}

bool KeyPressed() {
  bool waiting = machine::BiosKeyAvailable();
  CheckClose();
  // The scan code of a half-read extended key has already left the BIOS buffer, so only PendingKey
  // still tells of it.
  return waiting || PendingKey == 9999;
}

void FlushKeys() {
  machine::BiosFlushKeys();
}

uint16_t SoundDivisor(uint16_t v) {
  // Zero is caught before the division; other results are held within 300 to 30000, so 440 gives
  // 4545 and 50 gives 30000.
  if (v == 0) return 30000;
  long divisor = std::lround(2000000.0 / v);
  if (divisor > 30000) divisor = 30000;
  if (divisor < 300) divisor = 300;
  return uint16_t(divisor);
}

void Sound(uint16_t v) {
  uint16_t divisor = SoundDivisor(v);
  machine::OutPort(0x61, machine::InPort(0x61) & 0xF8);
  // Sets timer channel 2 to take its divisor as low byte, then high byte, so the next two writes
  // must keep that order.
  machine::OutPort(0x43, 0xB6);
  machine::OutPort(0x42, uint8_t(divisor & 0xFF));
  machine::OutPort(0x42, uint8_t(divisor >> 8));
  machine::OutPort(0x61, machine::InPort(0x61) | 3);
}

void NoSound() {
  machine::OutPort(0x61, machine::InPort(0x61) & 0xF8);
}

void Randomize() {
  machine::TimeOfDay t = machine::DosGetTime();
  RandomSeed =
      (uint32_t(t.second) * 256 + t.hundredths) * 65536u + (uint32_t(t.hour) * 256 + t.minute);
}

uint16_t Random(uint16_t n) {
  RandomSeed = RandomSeed * 134775813u + 1u;
  // The high half of the product scales the seed to 0 through n, both included: seed 0x80000000
  // with n = 5 gives 3.
  return uint16_t((uint64_t(RandomSeed) * (uint64_t(n) + 1)) >> 32);
}

uint16_t MouseReset() {
  uint16_t status = machine::MouseResetDriver();
  // Comes after the reset, which would put the driver's own default range back.
  SetMouseRange(0, 0, 320, 200);
  return status;
}

void SetMouseRange(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  machine::MouseSetRangeX(x1, x2);
  machine::MouseSetRangeY(y1, y2);
}

void SetMouseSensitivity(int16_t h, int16_t v, int16_t threshold) {
  machine::MouseSetSensitivity(h, v, threshold);
}

void GetMouseState(int16_t& x, int16_t& y, uint16_t& buttons) {
  machine::MouseState state = machine::MouseGetState();
  CheckClose();
  x = state.x;
  y = state.y;
  buttons = state.buttons;
}

void SetMousePos(int16_t x, int16_t y) {
  machine::MouseSetPosition(x, y);
}

void ForgetMouseClicks() {
  machine::MouseDropChanges();
}

void ClearTextScreen() {
  uint8_t* text = machine::TextMemory();
  // The limit keeps a larger TextCellCount from writing past text memory.
  int cells = std::min<int>(TextCellCount, machine::TextColumns * machine::TextRows);
  for (int i = 0; i < cells; ++i) {
    text[2 * i] = ' ';
    text[2 * i + 1] = 7;
  }
  machine::SetCursor(0, 0);
}

void MarkTextCell(int column, int row) {
  if (column < 1 || column > machine::TextColumns || row < 1 || row > machine::TextRows) return;
  machine::TextMemory()[2 * ((row - 1) * machine::TextColumns + (column - 1)) + 1] = 0x4F;
}

std::string IntToStr(int32_t n) {
  return std::to_string(n);
}

int32_t DigitsValue(std::string_view s) {
  int32_t value = 0;
  size_t length = s.size();
  for (size_t i = 1; i <= length; ++i) {
    char c = s[i - 1];
    // A skipped character still holds its decimal place: "1x3" gives 103, and "-5" gives 5.
    if (c < '0' || c > '9') continue;
    // The power of ten through the logarithm, rounded: exact up to 10^9.
    int k = int(length - i);
    int64_t power = std::llround(std::exp(k * std::log(10.0)));
    value = int32_t(uint32_t(value) + uint32_t(int64_t(c - '0') * power));
  }
  return value;
}

bool FileExists(std::string_view name) {
  if (name.empty()) return false;
  uint8_t attributes = 0;
  if (FileAttributes(name, attributes) != 0) return false;
  return (attributes & (machine::dos::AttrDirectory | machine::dos::AttrVolume)) == 0;
}

void StartConsole() {
  PendingKey = 0;
  TextCellCount = 2000;
  ClearTextScreen();
  WriteLine("Kryptwalk console services");
  WriteLine("Available base-memory: " + IntToStr(int32_t(MemAvail())) +
            " Bytes. Largest block: " + IntToStr(int32_t(MaxAvail())) + " Bytes.");
  WriteLine("Console 1.11 - keyboard, clock, mouse, speaker (KW/JB)");
  for (int column = 1; column <= 80; ++column) MarkTextCell(column, 1);
}

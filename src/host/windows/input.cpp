// The Windows window's input: keys and characters, the mouse, and controllers through XInput
// where the system has it.
#include <windows.h>
#include <xinput.h>

#include <algorithm>
#include <cstdint>

#include "host/windows/scancodes.h"
#include "host/windows/window_internal.h"
#include "machine/machine.h"
#include "machine/machine_keyboard.h"

namespace winhost {

// --- input -------------------------------------------------------------------------------

Stats g_stats;

machine::KeyPress g_lastKey;  // the last key pressed, for the character it sends
uint16_t g_buttons = 0;
int g_pointerX = 0, g_pointerY = 0;  // the screen pixel under the pointer
bool g_warped = false;               // the program set the position; the pointer has not moved
int g_warpX = -1, g_warpY = -1;
wchar_t g_highSurrogate = 0;

void PushKey(uint16_t word) {
  if (machine::PushKey(word)) ++g_stats.keys;
}

// A keypad key becomes its digit when the system sends the digit as a character right after
// it, otherwise its move (NumLock off).
void FlushKeypad() {
  if (g_lastKey.keypadMove) PushKey(g_lastKey.keypadMove);
  g_lastKey.keypadMove = 0;
  g_lastKey.keypadDigit = 0;
}

void HandleCharacter(uint32_t cp) {
  if (g_lastKey.echoedText && cp == uint8_t(g_lastKey.echoedText)) {
    g_lastKey.echoedText = 0;  // already stored with its key
    return;
  }
  if (g_lastKey.keypadDigit && cp == (g_lastKey.keypadDigit & 0xFFu)) {
    PushKey(g_lastKey.keypadDigit);
    g_lastKey.keypadDigit = 0;
    g_lastKey.keypadMove = 0;
    return;
  }
  FlushKeypad();
  // Control characters come with their keys (Enter, Backspace, Tab, Esc, Ctrl and a letter).
  if (cp < 32 || cp == 127) return;
  uint8_t character;
  if (!machine::Cp437OfCodePoint(cp, character)) return;
  PushKey(uint16_t(g_lastKey.scan << 8 | character));
  g_lastKey.scan = 0;
}

void UpdateMouse() {
  machine::MouseState& m = machine::Mouse();
  if (g_warped) {
    machine::SetMouseFromHost(m.x, m.y, g_buttons);
    return;
  }
  int ux, uy;
  host::PixelToMouse(g_pointerX, g_pointerY, std::max(1, g_shown.width),
                     std::max(1, g_shown.height), m.minX, m.maxX, m.minY, m.maxY, ux, uy);
  machine::SetMouseFromHost(ux, uy, g_buttons);
}

void PointerAt(int x, int y) {
  int px, py;
  host::OutputToScreen(Placement(), std::max(1, g_shown.width), std::max(1, g_shown.height), x, y,
                       px, py);
  if (g_warped && px == g_warpX && py == g_warpY) return;  // the echo of our own warp
  g_warped = false;
  g_pointerX = px;
  g_pointerY = py;
}

// --- controllers, through XInput where the system has it ----------------------------------

namespace {

constexpr uint64_t RepeatDelay = 400000, RepeatRate = 100000;  // microseconds
constexpr int StickPress = 16000, StickRelease = 8000;
WORD g_padButtons[4] = {};
int g_stickX = 0, g_stickY = 0;

}  // namespace

GetStateFunction g_xinputGetState = nullptr;
uint64_t g_nextPadPoll = 0;
uint16_t g_heldWord = 0;
uint64_t g_nextRepeat = 0;

void LoadXInput() {
  for (const wchar_t* name : {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll"}) {
    if (HMODULE xinput = LoadLibraryW(name)) {
      g_xinputGetState = Lookup<GetStateFunction>(xinput, "XInputGetState");
      if (g_xinputGetState) return;
      FreeLibrary(xinput);
    }
  }
}

void HoldDirection(uint16_t word) {
  if (word == g_heldWord) return;
  g_heldWord = word;
  if (word) {
    PushKey(word);
    g_nextRepeat = Micros() + RepeatDelay;
  }
}

// The pad and the left stick are the arrows, A Enter, B Backspace, X Space, Start Esc, Back
// 's'; a direction held repeats as a key does.
void PollPads(uint64_t now) {
  if (!g_xinputGetState || now < g_nextPadPoll) return;
  g_nextPadPoll = now + 16000;
  uint16_t direction = 0;
  int stickX = 0, stickY = 0;
  for (DWORD pad = 0; pad < 4; ++pad) {
    XINPUT_STATE state{};
    if (g_xinputGetState(pad, &state) != ERROR_SUCCESS) {
      g_padButtons[pad] = 0;
      continue;
    }
    const WORD b = state.Gamepad.wButtons, pressed = WORD(b & ~g_padButtons[pad]);
    g_padButtons[pad] = b;
    if (pressed & XINPUT_GAMEPAD_A) PushKey(0x1C0D);
    if (pressed & XINPUT_GAMEPAD_B) PushKey(0x0E08);
    if (pressed & XINPUT_GAMEPAD_X) PushKey(0x3920);
    if (pressed & XINPUT_GAMEPAD_START) PushKey(0x011B);
    if (pressed & XINPUT_GAMEPAD_BACK) PushKey(0x1F73);
    if (b & XINPUT_GAMEPAD_DPAD_UP) direction = 0x4800;
    if (b & XINPUT_GAMEPAD_DPAD_DOWN) direction = 0x5000;
    if (b & XINPUT_GAMEPAD_DPAD_LEFT) direction = 0x4B00;
    if (b & XINPUT_GAMEPAD_DPAD_RIGHT) direction = 0x4D00;
    auto axis = [](int value, int held) {
      const int pushed = value >= StickPress ? 1 : value <= -StickPress ? -1 : held;
      return std::abs(value) < StickRelease ? 0 : pushed;
    };
    // XInput's stick counts up as it is pushed up; the screen's rows count down.
    stickX = axis(state.Gamepad.sThumbLX, g_stickX);
    stickY = axis(-int(state.Gamepad.sThumbLY), g_stickY);
  }
  g_stickX = stickX;
  g_stickY = stickY;
  if (!direction) {
    direction = g_stickY < 0   ? 0x4800
                : g_stickY > 0 ? 0x5000
                : g_stickX < 0 ? 0x4B00
                : g_stickX > 0 ? 0x4D00
                               : 0;
  }
  HoldDirection(direction);
  if (g_heldWord && now >= g_nextRepeat) {
    PushKey(g_heldWord);
    g_nextRepeat = std::max(g_nextRepeat + RepeatRate, now);
  }
}

}  // namespace winhost

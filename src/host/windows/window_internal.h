// What the Windows window's parts share: the window itself, its presenting, its input and its
// poll, each in a file of its own (window.cpp, present.cpp, input.cpp).
#pragma once

#include <windows.h>
#include <xinput.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "host/common/frames.h"
#include "host/common/mapping.h"
#include "machine/machine_keyboard.h"

namespace winhost {

using Clock = std::chrono::steady_clock;
using host::Rect;

// Messages are pumped at most this often while the program polls without waiting.
constexpr uint64_t PumpInterval = 1000;  // microseconds
// The screen's size the window is made for on the first start.
constexpr int BaseWidth = 800, BaseHeight = 600;
constexpr DWORD WindowedStyle = WS_OVERLAPPEDWINDOW;

// A function of a library looked up at run time (null when the library lacks it).
template <typename Function>
Function Lookup(HMODULE library, const char* name) {
  return library
             ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)))
             : nullptr;
}

// --- the window (window.cpp) --------------------------------------------------------------
extern HWND g_window;
extern const Clock::time_point g_processStart;
extern Clock::time_point g_boot;
extern uint64_t g_frameInterval;  // microseconds per display refresh
extern uint64_t g_nextPresent, g_nextPump;
extern bool g_forcePresent;
extern bool g_fill;
extern bool g_fullscreen;
extern RECT g_windowed;  // the client area when not fullscreen
extern double g_firstFrameMillis;

// --- what the window shows (present.cpp) ------------------------------------------------
extern host::Frames g_frames;
extern const host::Shown& g_shown;
// Microseconds since the machine booted, by the real clock.
uint64_t Micros();
// Whether the screen changed since it was last taken.
bool TakeChanges();
int ClientWidth();
int ClientHeight();
// Where the screen lies in the window's client area.
Rect Placement();
// Draws what was last taken from the machine into the window, black around it.
void Present(uint64_t now);
// Presents when the screen changed and a refresh has passed since the last present. Returns
// whether changes wait for their refresh.
bool PresentIfChanged(uint64_t now);

// --- input (input.cpp) ------------------------------------------------------------------
struct Stats {
  uint64_t polls = 0, sleeps = 0, keys = 0;
};
extern Stats g_stats;
extern machine::KeyPress g_lastKey;  // the last key pressed, for the character it sends
extern uint16_t g_buttons;
extern int g_pointerX, g_pointerY;  // the screen pixel under the pointer
extern bool g_warped;               // the program set the position; the pointer has not moved
extern int g_warpX, g_warpY;
extern wchar_t g_highSurrogate;
void PushKey(uint16_t word);
void FlushKeypad();
void HandleCharacter(uint32_t cp);
void UpdateMouse();
void PointerAt(int x, int y);
// Controllers, through XInput where the system has it.
using GetStateFunction = DWORD(WINAPI*)(DWORD, XINPUT_STATE*);
extern GetStateFunction g_xinputGetState;  // null without XInput
extern uint64_t g_nextPadPoll;
extern uint16_t g_heldWord;  // the direction a controller holds, repeated as a key is
extern uint64_t g_nextRepeat;
void LoadXInput();
void HoldDirection(uint16_t word);
void PollPads(uint64_t now);

}  // namespace winhost

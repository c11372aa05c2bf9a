// What the window's own tests use to play the real program as a person would: events put
// into SDL's queue exactly as the system puts them there, and a look at each poll point.
#pragma once

#include <cstdint>

#include "host/common/mapping.h"
#include "machine/machine.h"

namespace sdlhost {

// Called at the start of every poll point of the program, on its thread; null for none. It
// may read the machine and the game, inject events, or throw machine::MachineStop.
void SetPollHook(void (*hook)(machine::PollKind kind));
// A clock of the test's in place of the real one (null: the real one), set before the run:
// the machine's time at each poll point is what `clock` gives from the time at the poll point
// before, the time of day at boot is `bootHundredths`, and the window never waits (it still
// handles its events at every poll point, after the hook).
void UseTestClock(uint64_t (*clock)(machine::PollKind kind, uint64_t before),
                  uint32_t bootHundredths);

// A key pressed and released, named as SDL names keys ("Return", "Escape", "Down", "y");
// a key that types a character also sends it as text, as the system does.
void InjectKey(const char* name);
// The pointer moved over screen pixel (x, y).
void InjectPointer(int x, int y);
// A click of zero length over screen pixel (x, y): the pointer moves there and the button
// (1 left, 2 middle, 3 right, as SDL numbers them) goes down and up at once, as a touchpad's
// tap arrives.
void InjectClick(int x, int y, int button);
// The window's close button.
void InjectQuit();
// The window's new size in points.
void InjectResize(int width, int height);
// Where the screen lies in the window's pixels now, and the colour of a window pixel
// (0xRRGGBB), as the window last drew them.
host::Rect ScreenPlacement();
uint32_t WindowPixelAt(int x, int y);

// The keys of the run so far, those counted from their arrival to the present of what the
// program drew for them, and their times (KRYPTWALK_STATS's key figures).
struct KeyFigures {
  uint64_t keys = 0, counted = 0;
  double meanMillis = 0, worstMillis = 0;
};
KeyFigures CurrentKeyFigures();
// Starts the key figures afresh: a test that reads the worst time reads its own run's.
void ResetKeyFigures();

// A game controller plugged in (a virtual one), its buttons and its left stick, named by
// SDL's game-controller numbers.
void AttachController();
void PressControllerButton(int button, bool down);
void MoveControllerAxis(int axis, int value);

}  // namespace sdlhost

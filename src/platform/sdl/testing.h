// What the window's own tests use to play the real program as a person would: events put
// into SDL's queue exactly as the system puts them there, and a look at each poll point.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace sdlhost {

// Called at the start of every poll point of the program, on its thread; null for none. It
// may read the machine and the game, inject events, or throw machine::MachineStop.
void SetPollHook(void (*hook)(machine::PollKind kind));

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

}  // namespace sdlhost

// The game window: one SDL window that shows the machine's screen and feeds the machine
// with the player's keys and mouse. It is the machine's Host while the program runs.
//
// The program draws straight into video memory; the window presents what is there from the
// program's poll points, at most once per display refresh and only when something changed.
// A program that polls again and again without drawing is waiting, and the window sleeps
// until the next timer tick or event. With a graphics processor the screen goes through a
// streaming texture; without one (KRYPTWALK_PRESENT=surface forces it, =texture the other
// way) the changed rows are scaled into the window's own pixels.
#pragma once

#include <cstdint>
#include <string>

#include "host/common/settings.h"

struct SDL_Window;

namespace machine {
struct SessionRecording;
}

namespace sdlhost {

// The machine's clock: microseconds since the machine booted. Callable from any thread.
uint64_t MachineMicros();

// Opens the window where the settings say (or, the first time, as large as fits); false with
// a one-line reason when there is no display.
bool OpenWindow(const host::WindowSettings& settings, std::string& error);
// The window, for a message box over it (null before it opens).
SDL_Window* GameWindow();
// The window's settings as they stand, to keep for the next run.
host::WindowSettings CurrentWindowSettings();
// Boots the machine on this window as its host.
void BootMachine();
// Boots the machine to play a recorded session in this window (the recording must outlive
// the run); the clock the sound is to follow.
uint64_t (*BootPlayback(const machine::SessionRecording& recording))();
// Boots the machine to continue a recorded session (the recording must outlive the run): it
// plays at full speed, unseen and unheard, to its last poll point, where `caughtUp` is called
// (it may throw to give the continue up) and the session goes on live in this window, its
// clock on from the recording's.
void BootContinue(const machine::SessionRecording& recording, void (*caughtUp)());
// Whether a continue is still catching up.
bool CatchingUp();
// Shows the text screen until the player presses a key or closes the window.
void HoldTextScreen();
void CloseWindow();

// Whether the program ever left text mode while it ran.
bool SawGraphicsMode();

// Figures of the run, printed on standard error when KRYPTWALK_STATS is set.
void PrintStats();

}  // namespace sdlhost

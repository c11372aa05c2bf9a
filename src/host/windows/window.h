// The game window on Windows: one Win32 window that shows the machine's screen through GDI
// and feeds the machine with the player's keys, mouse and controller. It is the machine's Host
// while the program runs, as the SDL window is on Linux: the program draws into video memory,
// the window presents what changed from the program's poll points at most once a refresh,
// and a program that polls without drawing is waiting, so the window sleeps until the next
// timer tick or message.
#pragma once

#include <cstdint>
#include <string>

#include "host/common/settings.h"

namespace machine {
struct SessionRecording;
}

namespace winhost {

// The machine's clock: microseconds since the machine booted. Callable from any thread.
uint64_t MachineMicros();

// Opens the window where the settings say (or, the first time, as large as fits); false with
// a one-line reason.
bool OpenWindow(const host::WindowSettings& settings, std::string& error);
// The window's handle, for a message box over it (null before it opens).
void* GameWindow();
// The window's settings as they stand, to keep for the next run.
host::WindowSettings CurrentWindowSettings();
// Boots the machine on this window as its host.
void BootMachine();
// Boots the machine to play a recorded session in this window (the recording must outlive
// the run); the clock the sound is to follow.
uint64_t (*BootPlayback(const machine::SessionRecording& recording))();
// Boots the machine to continue a recorded session (the recording must outlive the run): it
// plays at full speed, nothing shown and nothing heard, to its last poll point, where
// `caughtUp` is called (it may throw to start afresh) and the session goes on live.
void BootContinue(const machine::SessionRecording& recording, void (*caughtUp)());
// Whether a continue is still catching up.
bool CatchingUp();
// Drops the keys waiting in the window's queue (what a message box's keys left there).
void ForgetKeys();
// Shows the text screen until the player presses a key or closes the window.
void HoldTextScreen();
void CloseWindow();

// Whether the program ever left text mode while it ran.
bool SawGraphicsMode();
// Milliseconds from the process's start to the first picture in the window (-1 before it).
double FirstFrameMillis();

}  // namespace winhost

// The game window: one SDL window that shows the machine's screen and feeds the machine
// with the player's keys and mouse. It is the machine's Host while the program runs.
#pragma once

#include <string>

namespace sdlhost {

// Opens the window; false with a one-line reason when there is no display.
bool OpenWindow(std::string& error);
// Boots the machine on this window as its host.
void BootMachine();
// Shows the text screen until the player presses a key or closes the window.
void HoldTextScreen();
void CloseWindow();

// Whether the program ever left text mode while it ran.
bool SawGraphicsMode();

// Figures of the run, printed on standard error when KRYPTWALK_STATS is set.
void PrintStats();

}  // namespace sdlhost

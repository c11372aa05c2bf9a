// The player's program as a function, so that the window's own tests run exactly what a
// player runs.
#pragma once

namespace sdlhost {

// Opens the window and the sound, runs the game in the folder of its files and closes
// everything again; returns the program's exit status.
int RunPlayer(int argc, char** argv);

}  // namespace sdlhost

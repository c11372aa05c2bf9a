// The program: module start-ups, resources, the menus, shutdown.
#pragma once

// Puts every module's tables back as they are when the program is loaded, so that a second
// run in the same process starts where the first did.
void ResetGameState();

// Runs the whole program on the machine as it is booted; returns the exit code.
int RunProgram();

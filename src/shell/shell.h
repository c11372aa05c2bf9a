// The program: module start-ups, resources, the menus, shutdown.
#pragma once

// Puts every module's tables back as they are when the program is loaded, so that a second
// run in the same process starts where the first did.
void ResetGameState();

// Loads the interface picture, the backgrounds, the floors and the entity pictures from the
// game folder's GRAPHICS; a missing or damaged file stops the program as at start-up.
void LoadGamePictures();
// Gives their memory back.
void ReleaseGamePictures();

// The frame of the whole screen, drawn once at start-up: the background, the board's and the
// message lines' frames, the title box with the name and the makers, the status panel's box.
void DrawMainScreen();

// Runs the whole program on the machine as it is booted; returns the exit code.
int RunProgram();

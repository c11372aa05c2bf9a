// The program: module start-ups, resources, the menus, shutdown.
#pragma once

#include <string>

#include "board/board.h"

// Puts every module's tables back as they are when the program is loaded, so that a second
// run in the same process starts where the first did.
void ResetGameState();

// The frame of the whole screen, drawn once at start-up: the background, the board's and the
// message lines' frames, the title box with the name and the makers, the status panel's box.
void DrawMainScreen();

// Loads a picture as start-up does: its size from the file's header, its image and palette
// blocks reserved, then both read in. No room for the blocks is the heap overflow stop 203.
void LoadPicture(const std::string& name, PictureSlot& slot);

// Runs the whole program on the machine as it is booted; returns the exit code.
int RunProgram();

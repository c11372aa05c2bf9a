// The program: module start-ups, resources, the menus, shutdown.
#pragma once

#include <string>

#include "board/board.h"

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

// Loads a picture as start-up does: its size from the file's header, its image and palette
// blocks reserved, then both read in. No room for the blocks is the heap overflow stop 203.
void LoadPicture(const std::string& name, PictureSlot& slot);

// Runs the whole program on the machine as it is booted; returns the exit code.
int RunProgram();

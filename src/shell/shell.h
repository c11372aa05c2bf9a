// The program: module start-ups, resources, the menus, shutdown.
#pragma once

#include <string>

#include "board/board.h"

// Runs the whole program on the machine as it is booted; returns the exit code.
int RunProgram();
// Loads a picture as start-up does: its size from the file's header, its image and palette
// blocks reserved, then both read in. No room for the blocks is the heap overflow stop 203.
void LoadPicture(const std::string& name, PictureSlot& slot);

// The map of a quest: the whole board as play shows it once every cell is seen, drawn by the
// game's own cell drawing with every entity, wall and door mark, for an author to look at.
#pragma once

#include <string>

#include "picture/png.h"

// Reads QUESTS\<name>.QST of the machine's working folder with the game's reader and draws
// its board from the game folder's pictures. The picture is the board's area of the screen,
// 651 x 476 pixels. False with a message when the quest cannot be read.
bool RenderQuest(const std::string& name, picture::Rgba& map, std::string& error);

// Where the player's program finds the game: a DOS game folder it was started in, or an
// installed game's read-only data with the player's own folder over it. Free of SDL.
#pragma once

#include <string>
#include <vector>

namespace host {

struct GameFolders {
  std::string working;             // the game folder DOS paths lead to; everything is written here
  std::string data;                // read-only data beneath it; empty for a DOS game folder
  std::vector<std::string> tried;  // the data folders looked for, in order
};

// What the environment says, by name (null when unset).
using EnvLookup = const char* (*)(const char*);

// A folder that holds GRAPHICS (in any case) is a DOS game folder: the current folder is one
// when it holds it, and is used alone. Otherwise the data is the first of $KRYPTWALK_DATA,
// <program>/../share/kryptwalk (an install in any prefix), <program>/../../game (the build
// tree) and the program's own folder that holds GRAPHICS, and the player's folder is
// ${XDG_DATA_HOME:-$HOME/.local/share}/kryptwalk. False when no data was found (`tried`
// says where it was looked for).
bool FindGameFolders(const std::string& program, const std::string& current, EnvLookup env,
                     GameFolders& folders);

// Makes the player's folder and its QUESTS, and copies each quest of the data's QUESTS into
// it where no quest of that name (in any case) exists, never over a quest of the player's.
// The lines for standard error of what failed.
std::vector<std::string> PreparePlayerFolder(const GameFolders& folders);

}  // namespace host

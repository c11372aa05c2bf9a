// The quest checker: reads a quest through the game's own reader and names, one finding a
// line, what would make it unplayable or surprising in play.
#pragma once

#include <string>
#include <vector>

// Reads QUESTS\<name>.QST of the machine's working folder and checks it. An empty result
// means the quest is fine.
std::vector<std::string> CheckQuest(const std::string& name);

// Checks the quest now in the game state (as the reader left it); the reader's own verdict is
// not part of this.
std::vector<std::string> CheckLoadedQuest();

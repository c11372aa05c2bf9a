// The quest checker: reads a quest through the game's own reader and names, one finding a
// line, what would make it unplayable or surprising in play.
#pragma once

#include <string>
#include <vector>

// One finding. A fault loses the quest or a part of it (a goal out of reach, a door that never
// opens, a file the game cannot load); a warning is surprising but leaves the quest playable.
// The name is short and stays the same from version to version; the text says what and where.
struct Finding {
  enum Severity { Warning, Fault };
  Severity severity = Warning;
  std::string name;
  std::string text;
};

// Reads QUESTS\<name>.QST of the machine's working folder and checks it. An empty result
// means the quest is fine.
std::vector<Finding> CheckQuest(const std::string& name);

// Checks the quest now in the game state (as the reader left it); the reader's own verdict is
// not part of this.
std::vector<Finding> CheckLoadedQuest();

// Whether any of the findings is a fault.
bool HasFault(const std::vector<Finding>& findings);

// "fault NAME: TEXT" or "warning NAME: TEXT".
std::string FindingLine(const Finding& finding);

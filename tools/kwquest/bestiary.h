// The quest author's records: a bestiary of ready monsters, objects, traps and furniture made
// to match the pictures, and the commands that add, list, change and remove the entity records
// of a quest in the player's folder. Every change is read back through the game's own reader
// before it replaces the quest, the previous version kept as NAME.BAK.
#pragma once

#include <string>
#include <vector>

#include "kwquest/authoring.h"

// What a command prints: its lines, for standard output when the status is 0, otherwise for
// standard error. The status is 0 when done, 1 when the quest could not be written, 2 for bad
// input (an unknown kind or field, a value out of range, a record that does not exist, a quest
// that cannot be read or is no DOS name); on 1 and 2 the quest file is unchanged.
struct RecordsResult {
  int status = 0;
  std::vector<std::string> lines;
};

// The kinds `add` knows, in the order of the picture catalogue.
std::vector<std::string> BestiaryKinds();

// kwquest add QUEST KIND [--count N] [--name TEXT] [FIELD=VALUE]...: `count` as given on the
// command line ("" for one), `name` empty for the kind's own.
RecordsResult AddRecords(const AuthorFolders& folders, const std::string& quest,
                         const std::string& kind, const std::string& count, const std::string& name,
                         const std::vector<std::string>& assignments);

// kwquest list QUEST: one line per record.
RecordsResult ListRecords(const AuthorFolders& folders, const std::string& quest);

// kwquest set QUEST N FIELD=VALUE...
RecordsResult SetRecord(const AuthorFolders& folders, const std::string& quest,
                        const std::string& number, const std::vector<std::string>& assignments);

// kwquest remove QUEST N
RecordsResult RemoveRecord(const AuthorFolders& folders, const std::string& quest,
                           const std::string& number);

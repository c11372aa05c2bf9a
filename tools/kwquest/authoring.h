// What a quest author does around the game: finds the game's folders as the player's program
// finds them, starts a quest of one's own in the player's folder, and gets the shipped quests
// back. Everything here acts on host folders; the quest files themselves are made and read by
// the game's own writer and reader on the headless machine.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The player's game folder (quests are written there) and the installed game's read-only data
// (its pictures and shipped quests; empty when the game folder holds everything itself).
struct AuthorFolders {
  std::string player;
  std::string data;
};

// Finds the folders the player's program would use when started from the current folder:
// that folder when it is a DOS game folder, otherwise the installed data (beside the tool, or
// the build tree's game folder) under the player's folder in $XDG_DATA_HOME. With `dir` the
// player's folder is that folder instead. False with a message when no game data is found.
bool FindAuthorFolders(const std::string& toolPath, const std::string& dir, AuthorFolders& folders,
                       std::string& error);

// The folder holding the game's pictures (GRAPHICS): the player's folder or the data.
std::string GraphicsFolder(const AuthorFolders& folders);

// A quest named on the command line: an existing file as it is, or else the name (8.3, with or
// without .QST) of a quest in the player's QUESTS, then in the shipped ones. Empty when none.
std::string FindQuestFile(const AuthorFolders& folders, const std::string& quest);

// The quest's DOS name of up to 8 letters, digits, '_' or '-' (".QST" may follow), upper
// case; empty when the name is not one.
std::string DosQuestName(const std::string& name);

// kwquest new: writes <player>/QUESTS/<NAME>.QST, a small playable board (one room, the four
// heroes, the stair that wins the quest) by the author, or a copy of the quest file `from`,
// under the title. Never over an existing quest. The machine must be started. False with a
// message; `unusable` tells a bad name or title from a failure.
bool NewQuest(const AuthorFolders& folders, const std::string& name, const std::string& from,
              const std::string& title, const std::string& author, std::string& message,
              bool* unusable = nullptr);

// The user's name as the system knows it (the account's full name, else its login name), or
// empty when it is no plain text of up to 40 characters.
std::string SystemUserName();

// Puts `bytes` in the place of the quest file `target` as a save does: written in full beside
// it and flushed, the previous version kept as NAME.BAK (written beside the old backup and put
// in its place in one step), then moved into place in one step. Whenever it is stopped, the
// quest file is the old version or the new one. False with a message, the file unchanged.
bool ReplacePlayerFile(const std::filesystem::path& target, std::string_view bytes,
                       std::string& error);

// kwquest restore: copies the shipped quest NAME (every shipped quest when empty) into the
// player's QUESTS, keeping a different version of the player's as NAME.BAK. One line for each
// quest in `lines`; false when anything failed.
bool RestoreQuests(const AuthorFolders& folders, const std::string& name,
                   std::vector<std::string>& lines);

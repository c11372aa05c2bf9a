// The one way a file of the player's is replaced outside the game's own DOS calls: the new
// content is written in full beside the file under a temporary name, flushed to the disk, and
// moved into the file's place in one step; the folder is flushed after. Whenever the program
// is stopped, the file's name holds the old content or the new, whole; a failed write removes
// what it wrote and leaves the old file as it was.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace machine {

// The temporary name beside `path`: its name with `suffix` added. No DOS name has two dots,
// so no quest or picture of the player's can be in its way.
std::filesystem::path BesideName(const std::filesystem::path& path,
                                 std::string_view suffix = ".SAVING");

// Writes `bytes` as the file `temp` (made anew, or emptied when a stopped write left it) and
// flushes it to the disk. On failure removes it and says why in `error`.
bool WriteBeside(const std::filesystem::path& temp, std::string_view bytes, std::string& error);

// Moves `temp` onto `path` in one step and flushes the folder. On failure removes `temp`.
bool MoveIntoPlace(const std::filesystem::path& temp, const std::filesystem::path& path,
                   std::string& error);

// WriteBeside under BesideName(path, suffix), then MoveIntoPlace. `error` names the file and
// the reason: "cannot write PATH (No space left on device)".
bool ReplaceFile(const std::filesystem::path& path, std::string_view bytes, std::string& error,
                 std::string_view suffix = ".SAVING");

}  // namespace machine

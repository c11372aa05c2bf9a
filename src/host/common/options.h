// The player's program's own options, the same in the window and on Windows: those beginning
// with "--" are the window's, every other argument is the program's.
#pragma once

#include <string>
#include <vector>

namespace host {

struct PlayerOptions {
  std::string recordPath, playPath, resumePath;
  bool resume = false, noResume = false;
  bool manual = false;  // --manual: open the player's manual, and nothing else
  std::vector<std::string> programArgs;
};

// Sorts the arguments after the program's name. `offersManual`: whether --manual is one of
// the options. False for a bad argument or a bad mix, with `error` the line that says so.
bool ParsePlayerOptions(const std::vector<std::string>& words, bool offersManual,
                        PlayerOptions& options, std::string& error);

}  // namespace host

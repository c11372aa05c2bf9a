// kwquest playtest: the quest played many times by a built-in party on the headless machine,
// with the real rules and dice, and what came of it in figures, a verdict, a heat map of the
// fights and falls, and the key script of the shortest game won.
#pragma once

#include <string>
#include <vector>

#include "kwquest/authoring.h"

// The host's device that swallows what is written to it (the game greets on the machine's
// standard output, which is not the tool's).
#ifdef _WIN32
inline constexpr const char* NullDevice = "NUL";
#else
inline constexpr const char* NullDevice = "/dev/null";
#endif

// Runs `kwquest playtest` with the words after the command (the quest and the options other
// than --dir); its exit status: 0 played, 1 the quest cannot be won (the checker's finding)
// or a file could not be written, 2 a wrong command line or a quest that cannot be read.
int Playtest(const AuthorFolders& folders, const std::vector<std::string>& words);

// The words of the verdict on a win rate from 0 to 1, on a scale of five.
std::string Verdict(double winRate);

// The 95 % interval of a rate of `won` in `games` (Wilson's score interval), from 0 to 1.
void WinInterval(int won, int games, double& low, double& high);

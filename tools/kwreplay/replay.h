// The replay harness: runs the program on the headless machine from a script.
#pragma once

#include <string>
#include <vector>

// The state of the game as one JSON object; exitCode < 0 while the program runs.
std::string DumpState(int exitCode);

// Runs kwreplay with these arguments (without the program name); returns its exit status.
int ReplayMain(const std::vector<std::string>& args);

// The replay harness: runs the program on the headless machine from a script.
#pragma once

#include <string>
#include <vector>

#include "shell/state_dump.h"

// Runs kwreplay with these arguments (without the program name); returns its exit status.
int ReplayMain(const std::vector<std::string>& args);

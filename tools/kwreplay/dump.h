// The state of the game as one JSON object, as `kwreplay --dump` writes it.
#pragma once

#include <string>

// exitCode < 0 while the program runs.
std::string DumpState(int exitCode);

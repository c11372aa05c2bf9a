// The state of the game as one JSON object: what `kwreplay --dump` writes, and what the
// player's program writes beside a recording, so that a replay of it can be compared.
#pragma once

#include <string>

// exitCode < 0 while the program runs.
std::string DumpState(int exitCode);

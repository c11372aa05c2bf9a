// Pieces of the machine shared between its own source files.
#pragma once

#include <cstdint>

namespace machine {
void TeletypeOut(uint8_t c);
void CloseAllFiles();
}  // namespace machine

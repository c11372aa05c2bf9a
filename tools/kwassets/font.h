// The game font (assets/font/antique.txt): 256 glyphs of 8 x 16, 4096 bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kwassets {

std::vector<uint8_t> MakeFont(const std::filesystem::path& source);

}  // namespace kwassets

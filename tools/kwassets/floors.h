// Floor tiles made from recipes (assets/floors.txt): 24 x 24, seamless, without index 255.
#pragma once

#include <filesystem>
#include <map>

#include "common.h"

namespace kwassets {

constexpr int kTile = 24;

// Keyed by floor number 1 to 24.
std::map<int, Picture> MakeFloors(const std::filesystem::path& recipes, const Ramps& ramps);

}  // namespace kwassets

// Entity pictures drawn as character maps (assets/sprites/*.txt).
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "common.h"

namespace kwassets {

// Reads every sprite file of the folder; the result is keyed by picture name ("SPC07").
std::map<std::string, Picture> ReadSprites(const std::filesystem::path& folder, const Ramps& ramps);

}  // namespace kwassets

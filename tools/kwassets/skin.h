// The skin picture GUI1 (assets/skin.txt) and the title backgrounds BKG1, BKG2
// (assets/backgrounds/*.txt), all in the skin layout the window toolkit reads: pixel (0, 0)
// the key colour, then per element a header row (width and height, 8 bits each, most
// significant first, key = 0) and its rows; a header of width 0 ends the list.
#pragma once

#include <filesystem>
#include <vector>

#include "common.h"

namespace kwassets {

struct Element {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // row by row
};

// Stacks the elements into one picture in the skin layout; `key` is the key colour's index.
Picture SkinLayout(const std::vector<Element>& elements, const Palette& palette, int key);

Picture MakeSkin(const std::filesystem::path& source, const Ramps& ramps);
Picture MakeBackground(const std::filesystem::path& source, const Ramps& ramps);

}  // namespace kwassets

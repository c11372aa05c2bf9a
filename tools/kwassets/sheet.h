// The contact sheets: every picture enlarged, on the board as the game draws it, and the font.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "board.h"
#include "common.h"

namespace kwassets {

struct GameData {
  Picture gui;
  std::array<Picture, 3> backgrounds;                  // 1 and 2 used
  std::map<int, Picture> floors;                       // 1..24
  std::map<int, Picture> entities;                     // 1..42
  std::vector<uint8_t> font;                           // 4096 bytes, empty until made
  std::map<std::string, std::vector<uint8_t>> sounds;  // name -> 8-bit samples
};

int AdvanceAdjust(uint8_t c);
// Draws text the way the game does: glyph top at y - 3, advance 8 plus the adjustment.
int OutText(Screen& s, const std::vector<uint8_t>& font, int x, int y, const std::string& text,
            Rgb colour);

Canvas FloorSheet(const GameData& d);
Canvas EntitySheet(const GameData& d);
Canvas PortraitSheet(const GameData& d);
Canvas FontSheet(const GameData& d);
Canvas SoundSheet(const GameData& d);
// How figures and doors read on the board, at scale 1 (as the player sees them) or larger:
// the four heroes on every floor; every monster beside the four heroes on the cave floor and
// on the flagstones; the monsters in the order of their strength on a light floor and a dark
// one; doors of every kind in walls between light floors and between dark ones.
Canvas HeroesOnFloorsSheet(const GameData& d, int scale);
Canvas MonstersByHeroesSheet(const GameData& d, int scale);
Canvas MonsterLadderSheet(const GameData& d, int scale);
Canvas DoorsSheet(const GameData& d, int scale);
Canvas Stack(const std::vector<Canvas>& parts);

}  // namespace kwassets

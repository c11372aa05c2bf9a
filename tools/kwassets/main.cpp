// kwassets: makes the game's own data from the text sources in assets/.
//
//   kwassets ASSETS GAME SHEETS
//
// writes GAME/GRAPHICS (GUI1, BKG1, BKG2, FLR01..FLR24, SPC01..SPC42, antique.fnt) and
// GAME/SOUND (the eight samples), and the contact sheets into SHEETS. The same sources always
// give the same bytes.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "common.h"
#include "floors.h"
#include "font.h"
#include "icons.h"
#include "sheet.h"
#include "skin.h"
#include "sounds.h"
#include "sprites.h"

namespace fs = std::filesystem;
using namespace kwassets;

namespace {

// Pads to at least two digits, so 7 gives "07" and 42 stays "42". The picture names read and the
// file names written both depend on this form.
std::string Two(int n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

// Works in two phases: it first builds the whole of GameData in memory, then writes the game
// files, sheets and icons from it.
void Run(const fs::path& assets, const fs::path& game, const fs::path& sheets) {
  const Ramps ramps = ReadRamps(assets / "palettes.txt");
  GameData d;
  d.gui = MakeSkin(assets / "skin.txt", ramps);
  d.backgrounds[1] = MakeBackground(assets / "backgrounds" / "bkg1.txt", ramps);
  d.backgrounds[2] = MakeBackground(assets / "backgrounds" / "bkg2.txt", ramps);
  // The sheets' captions are drawn with this font, and OutText draws nothing unless it holds
  // exactly 4096 bytes.
  d.font = MakeFont(assets / "font" / "antique.txt");
  d.sounds = MakeSounds(assets / "sounds.txt");
  // Only absence is an error here: a sound under another name passes and is written out with the
  // rest.
  for (const char* name : {"hit", "kill", "use", "fail", "click", "win", "walk", "door"})
    if (!d.sounds.count(name)) Fail(std::string("sounds.txt: no sound ") + name);
  d.floors = MakeFloors(assets / "floors.txt", ramps);
  for (auto& [name, pic] : ReadSprites(assets / "sprites", ramps)) {
    if (name.size() != 5 || name.compare(0, 3, "SPC") != 0) Fail("unknown picture " + name);
    int n = std::stoi(name.substr(3));
    // Comparing with Two(n) rejects names that stoi accepts only in part: "SPC7x" parses as 7, but
    // "07" differs from "7x".
    if (n < 1 || n > 42 || Two(n) != name.substr(3)) Fail("unknown picture " + name);
    d.entities[n] = std::move(pic);
  }
  // DrawArea skips a figure whose picture is absent, so without this check a gap would go
  // unreported on the board sheets.
  for (int n = 1; n <= 42; ++n)
    if (!d.entities.count(n)) Fail("sprites: no picture SPC" + Two(n));

  // Nothing is written before this point, so an error in the sources up to here leaves earlier
  // output untouched.
  fs::create_directories(game / "GRAPHICS");
  fs::create_directories(game / "SOUND");
  fs::create_directories(sheets);
  WriteBytes(game / "GRAPHICS" / "antique.fnt", d.font);
  WriteBitmap(game / "GRAPHICS" / "GUI1", d.gui);
  for (auto& [name, samples] : d.sounds)
    WriteBytes(game / "SOUND" / (name + ".wav"), WavFile(samples));
  WriteBitmap(game / "GRAPHICS" / "BKG1", d.backgrounds[1]);
  WriteBitmap(game / "GRAPHICS" / "BKG2", d.backgrounds[2]);
  for (auto& [n, pic] : d.floors) WriteBitmap(game / "GRAPHICS" / ("FLR" + Two(n)), pic);
  for (auto& [n, pic] : d.entities) WriteBitmap(game / "GRAPHICS" / ("SPC" + Two(n)), pic);

  Canvas floors = FloorSheet(d);
  Canvas entities = EntitySheet(d);
  WriteCanvas(sheets / "floors.bmp", floors);
  WriteCanvas(sheets / "entities.bmp", entities);
  Canvas font = FontSheet(d);
  Canvas portraits = PortraitSheet(d);
  WriteCanvas(sheets / "portraits.bmp", portraits);
  WriteCanvas(sheets / "sounds.bmp", SoundSheet(d));
  WriteCanvas(sheets / "font.bmp", font);
  for (int scale : {1, 4}) {
    // Gives doors.bmp at scale 1 and doors_4x.bmp at scale 4, so the two passes don't overwrite
    // each other.
    const std::string suffix = scale == 1 ? ".bmp" : "_4x.bmp";
    WriteCanvas(sheets / ("heroes_on_floors" + suffix), HeroesOnFloorsSheet(d, scale));
    WriteCanvas(sheets / ("monsters_by_heroes" + suffix), MonstersByHeroesSheet(d, scale));
    WriteCanvas(sheets / ("monster_ladder" + suffix), MonsterLadderSheet(d, scale));
    WriteCanvas(sheets / ("doors" + suffix), DoorsSheet(d, scale));
  }
  // Stack is as wide as its widest part and as high as all four together; narrower parts leave
  // paper colour on their right.
  WriteCanvas(sheets / "sheet.bmp", Stack({floors, entities, portraits, font}));

  // The desktop's icons (and the web app's), beside the game folder.
  for (int size : {16, 32, 48, 64, 128, 192, 256, 512}) {
    // For out/game this is out/icons/16x16. A trailing slash changes the result, as the parent of
    // out/game/ is out/game itself.
    fs::path folder =
        game.parent_path() / "icons" / (std::to_string(size) + "x" + std::to_string(size));
    fs::create_directories(folder);
    WriteBytes(folder / "kryptwalk.png", picture::PngFile(MakeIcon(d, size)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Exit status 2 means a wrong argument count, 1 a failure while running.
  if (argc != 4) {
    std::fprintf(stderr, "usage: kwassets ASSETS GAME SHEETS\n");
    return 2;
  }
  try {
    Run(argv[1], argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kwassets: %s\n", e.what());
    return 1;
  }
  return 0;
}

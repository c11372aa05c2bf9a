#include "kwquest/render.h"

#include <cstring>

#include "board/board.h"
#include "board/quest_reader.h"
#include "console/console.h"
#include "console/runtime.h"
#include "editor/editor.h"
#include "gfx/video.h"
#include "machine/machine_video.h"
#include "shell/shell.h"
#include "view/cells.h"

namespace {

// The board's area of the screen, its frame lines included.
constexpr int MapLeft = 11, MapTop = 11, MapRight = 661, MapBottom = 486;
// The graphics mode the game plays in: 800 x 600 in 16-bit colour.
constexpr uint16_t GameMode = 276;
// The floor shading draws a small random number for each cell: a start of the generator fixed
// for each cell makes the same quest give the same picture, and a change on the board changes
// the picture only where it stands.
constexpr uint32_t MapSeed = 1;

// An entity the cell drawing leaves out: the invisible block, a number without a record, a
// picture that is none.
bool Hidden(int n) {
  if (n == 0) return false;
  if (n == InvisibleBlock || n > EntityCount) return true;
  return Entities[n].Picture <= 0 || Entities[n].Picture > HighestPicture;
}

}  // namespace

bool RenderQuest(const std::string& name, picture::Rgba& map, std::string& error) {
  ResetGameState();
  InitEntityDefaults();
  LoadQuest(name);
  if (ReadReport.status != QuestReadReport::Read) {
    const std::string failure = FailureMessage(ReadReport);
    error = failure.empty() ? "the quest has no map part" : "the reader says: " + failure;
    return false;
  }
  try {
    StartGraphics();
    SetGraphMode(GameMode);
    LoadGamePictures();
  } catch (const ProgramExit&) {
    ReleaseGamePictures();
    error = "the game's pictures cannot be loaded (GRAPHICS of the game folder)";
    return false;
  }
  BuildGeometryTables();
  CurrentEntity = 0;  // nobody notices secret doors while the map is drawn
  // As the editor draws the board, the background, every floor and then every entity, but
  // shaded as in play, where the walls between the areas are drawn too.
  std::memcpy(DrawingPalette, GuiPicture.palette, PaletteBytes);
  SetFillColour(15);
  Bar(MapLeft, MapTop, MapRight, MapBottom);
  for (int16_t y = 0; y < BoardRows; ++y) {
    for (int16_t x = 0; x < BoardColumns; ++x) {
      RandomSeed = MapSeed + uint32_t(CellIndex(x, y));
      DrawFloorCell(x, y, 1);
    }
  }
  for (int16_t y = 0; y < BoardRows; ++y) {
    for (int16_t x = 0; x < BoardColumns; ++x) {
      RandomSeed = MapSeed + uint32_t(CellIndex(x, y));
      DrawCell(x, y, 1);
    }
  }
  // What stands in a cell without being drawn gets the editor's mark of a filled cell.
  for (int16_t y = 0; y < BoardRows; ++y) {
    for (int16_t x = 0; x < BoardColumns; ++x) {
      if (Hidden(CellOf(SpecialLayer, x, y))) MarkBlockedCell(x, y);
    }
  }

  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
  machine::RenderScreen(rgb, width, height);
  ReleaseGamePictures();
  map.width = MapRight - MapLeft + 1;
  map.height = MapBottom - MapTop + 1;
  map.pixels.assign(size_t(map.width) * size_t(map.height) * 4, 255);
  for (int y = 0; y < map.height; ++y) {
    for (int x = 0; x < map.width; ++x) {
      const uint8_t* from = &rgb[(size_t(y + MapTop) * size_t(width) + size_t(x + MapLeft)) * 3];
      uint8_t* to = &map.pixels[(size_t(y) * size_t(map.width) + size_t(x)) * 4];
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
  }
  return true;
}

#include "rules/monster.h"

#include <cstring>

#include "board/board.h"
#include "console/console.h"
#include "rules/combat.h"
#include "rules/common.h"
#include "rules/hero.h"
#include "sound/effects.h"
#include "view/cells.h"
#include "view/status.h"

namespace {

constexpr uint8_t Unreached = 255;

// Neighbours in the order the search and the walk prefer them: east, west, south, north.
constexpr int16_t StepX[4] = {1, -1, 0, 0};
constexpr int16_t StepY[4] = {0, 0, 1, -1};

uint8_t Distance(int x, int y) {
  return CellOf(WorkLayer, x, y);
}

// Looks for the nearest hero over all heroes on the board, keeping the one found first among
// equals (top row first, then left). best and the hero's cell carry over between calls.
void FindNearestHero(int16_t x, int16_t y, int16_t needEmpty, int16_t& best, int16_t& heroX,
                     int16_t& heroY) {
  for (int16_t r = 0; r < BoardRows; ++r) {
    for (int16_t c = 0; c < BoardColumns; ++c) {
      if (KindAt(c, r) == 1 && BuildDistanceField(c, r, x, y, needEmpty) && Distance(x, y) < best) {
        best = Distance(x, y);
        heroX = c;
        heroY = r;
      }
    }
  }
}

}  // namespace

bool BuildDistanceField(int16_t sx, int16_t sy, int16_t dx, int16_t dy, int16_t needEmpty) {
  // The goal is entered by the search, so it is emptied for the time of the search.
  const uint8_t goal = CellOf(SpecialLayer, dx, dy);
  CellOf(SpecialLayer, dx, dy) = 0;
  std::memset(WorkLayer, Unreached, sizeof WorkLayer);
  CellOf(WorkLayer, sx, sy) = 0;

  int step = 1;
  do {
    for (int16_t x = 0; x < BoardColumns; ++x) {
      for (int16_t y = 0; y < BoardRows; ++y) {
        if (Distance(x, y) != step - 1) continue;
        for (int k = 0; k < 4; ++k) {
          const int16_t nx = int16_t(x + StepX[k]);
          const int16_t ny = int16_t(y + StepY[k]);
          if (CanStep(x, y, nx, ny, 1, needEmpty, 0) && Distance(nx, ny) == Unreached) {
            CellOf(WorkLayer, nx, ny) = uint8_t(step);
          }
        }
      }
    }
    ++step;
  } while (!(step == 255 || Distance(dx, dy) < Unreached));

  const bool reached = Distance(dx, dy) < Unreached;
  CellOf(SpecialLayer, dx, dy) = goal;
  return reached;
}

void MonsterTurn(int16_t x, int16_t y) {
  SpecialEntity& monster = Entities[CurrentEntity];
  int16_t budget = int16_t(monster.Walk + 1);
  int16_t best = Unreached;
  int16_t heroX = 0;
  int16_t heroY = 0;

  // First along free paths; the last search may have been for another hero.
  FindNearestHero(x, y, 1, best, heroX, heroY);
  if (best < Unreached) BuildDistanceField(heroX, heroY, x, y, 1);
  // No hero within reach along free paths: the second search walks through other figures.
  if (MonsterAiLevel < best) {
    FindNearestHero(x, y, 0, best, heroX, heroY);
    if (best < Unreached) BuildDistanceField(heroX, heroY, x, y, 0);
  }

  // A best distance of 255 means no path at all, whatever the level.
  if (MonsterAiLevel >= best && best > 0 && best < Unreached) {
    DrawStatusPanel(CurrentEntity, 16, 682, 68);
    int16_t remaining = Distance(x, y);
    ShowMessage(monster.Name.str() + " is making his move.", 5);
    do {
      const int16_t oldX = x;
      const int16_t oldY = y;
      for (int k = 0; k < 4; ++k) {
        const int16_t nx = int16_t(x + StepX[k]);
        const int16_t ny = int16_t(y + StepY[k]);
        if (CanStep(x, y, nx, ny, 1, 1, 0) && Distance(nx, ny) == remaining) {
          x = nx;
          y = ny;
        }
      }
      if (x != oldX || y != oldY) {
        SoundWalk();
        CellOf(SpecialLayer, oldX, oldY) = 0;
        CellOf(SpecialLayer, x, y) = CurrentEntity;
        DrawFloorCell(oldX, oldY, 1);
        DrawCell(x, y, 1);
        Delay(13);
      }
      --remaining;
      --budget;
      if (remaining == 0) {
        // Only the chosen hero's cell has distance 0.
        for (int k = 0; k < 4; ++k) {
          int16_t nx = int16_t(x + StepX[k]);
          int16_t ny = int16_t(y + StepY[k]);
          if (CanStep(x, y, nx, ny, 1, 0, 1) && Distance(nx, ny) == 0) {
            ResolveAttack(x, y, nx, ny);
          }
        }
      }
    } while (!(budget == 0 || remaining < 1));
  }
  DrawCell(x, y, 1);
}

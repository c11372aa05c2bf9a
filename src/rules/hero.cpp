#include "rules/hero.h"

#include <cstring>
#include <optional>
#include <string>

#include "board/board.h"
#include "console/console.h"
#include "console/keys.h"
#include "gfx/font.h"
#include "gfx/video.h"
#include "rules/combat.h"
#include "rules/doors.h"
#include "rules/shops.h"
#include "shell/menus.h"
#include "sound/effects.h"
#include "view/cells.h"
#include "view/edges.h"
#include "view/pulse.h"
#include "view/screenshot.h"
#include "view/status.h"
#include "view/visibility.h"

uint8_t LastKey;

namespace {

constexpr int16_t PanelX = 682;
constexpr int16_t PanelY = 68;
constexpr int16_t NoTarget = 255;

// The neighbour of (x, y) in the direction of an arrow key code.
bool Direction(uint8_t key, int16_t& dx, int16_t& dy) {
  dx = dy = 0;
  switch (key) {
    case KeyLeft:
      dx = -1;
      return true;
    case KeyRight:
      dx = 1;
      return true;
    case KeyDown:
      dy = 1;
      return true;
    case KeyUp:
      dy = -1;
      return true;
    default:
      return false;
  }
}

void Screenshot() {
  TakeScreenshot();
  ShowMessage("Screenshot saved to file.", MessagePlain);
}

// Weapon heroes shop in the armoury, magic users in the library.
void OpenShop() {
  if (Entities[CurrentEntity].Off < 0) {
    LibraryShop(CurrentEntity);
  } else {
    ArmouryShop(CurrentEntity);
  }
}

// The keys a hero's turn and the target choice share: the floor plan, the edges, the
// screenshot, the shop and the game menu.
void BoardKey(uint8_t key) {
  if (key == KeyPageUp) {
    if (MonsterAiLevel == 21) RevealBoard(false);
  } else if (key == KeyPageDown) {
    RefreshEdges();
  } else if (key == KeyScreenshot) {
    Screenshot();
  } else if (key == KeySpace) {
    OpenShop();
  } else if (key == KeyEscape) {
    GameMenu();
  }
}

// The selected target of the running target choice and whether the last try found an enemy.
int16_t g_targetX;
int16_t g_targetY;
bool g_found;

void TryTarget(int16_t fromX, int16_t fromY, int16_t toX, int16_t toY) {
  g_found = false;
  if (IsTarget(fromX, fromY, toX, toY)) {
    g_targetX = toX;
    g_targetY = toY;
    if (IsEnemy(fromX, fromY, toX, toY)) g_found = true;
  }
}

uint8_t TargetEntity() {
  return CellOf(SpecialLayer, g_targetX, g_targetY);
}

void NoticeTrap() {
  if (CurrentEntity == TrapSpotter && Entities[TargetEntity()].Effect[1] == EffectTrap) {
    ShowMessage("You notice a trap mechanism on the target.", MessagePlain);
  }
}

}  // namespace

namespace {

// Across an area border only through a door. The three decodes run in this order whatever the
// direction; each door test reads the bits of the decode just before it.
template <typename Pass>
bool CrossesBorder(int16_t fromX, int16_t fromY, int16_t toX, int16_t toY, Pass pass) {
  DecodeDoorCell(uint8_t(fromX), uint8_t(fromY));
  if (toX < fromX && DoorLowBitCount > 0 && pass(DoorSide::West)) return true;
  if (toY < fromY && DoorHighBitCount > 0 && pass(DoorSide::North)) return true;
  DecodeDoorCell(uint8_t(fromX + 1), uint8_t(fromY));
  if (toX > fromX && DoorLowBitCount > 0 && pass(DoorSide::East)) return true;
  DecodeDoorCell(uint8_t(fromX), uint8_t(fromY + 1));
  if (toY > fromY && DoorHighBitCount > 0 && pass(DoorSide::South)) return true;
  return false;
}

// The tests of the destination and of the floor: false when the step is refused, true when it
// stays inside one area; otherwise the doors decide.
std::optional<bool> DestinationDecides(int16_t fromX, int16_t fromY, int16_t toX, int16_t toY,
                                       StepRule rule) {
  if (!OnBoard(toX, toY)) return false;
  if (rule.seen && CellOf(SeenLayer, toX, toY) == 0) return false;
  if (rule.empty && CellOf(SpecialLayer, toX, toY) != 0) return false;
  if (CellOf(FloorLayer, fromX, fromY) == CellOf(FloorLayer, toX, toY)) return true;
  return std::nullopt;
}

}  // namespace

bool CanStep(int16_t fromX, int16_t fromY, int16_t toX, int16_t toY, StepRule rule) {
  if (const std::optional<bool> decided = DestinationDecides(fromX, fromY, toX, toY, rule)) {
    return *decided;
  }
  return CrossesBorder(fromX, fromY, toX, toY, [&](DoorSide side) {
    return PassDoorEdge(side, fromX, fromY, rule.unlock);
  });
}

bool CouldStep(int16_t fromX, int16_t fromY, int16_t toX, int16_t toY, StepRule rule,
               DoorKeys keys) {
  if (const std::optional<bool> decided = DestinationDecides(fromX, fromY, toX, toY, rule)) {
    return *decided;
  }
  uint8_t bits[9];
  std::memcpy(bits, DoorBits, sizeof bits);
  const uint8_t low = DoorLowBitCount, high = DoorHighBitCount;
  const bool can = CrossesBorder(fromX, fromY, toX, toY,
                                 [&](DoorSide side) { return DoorEdgeOpens(side, keys); });
  std::memcpy(DoorBits, bits, sizeof bits);
  DoorLowBitCount = low;
  DoorHighBitCount = high;
  return can;
}

bool IsTarget(int16_t fromX, int16_t fromY, int16_t toX, int16_t toY) {
  if (!CanStep(fromX, fromY, toX, toY, {.seen = true})) return false;
  uint8_t e = CellOf(SpecialLayer, toX, toY);
  return e != 0 && Entities[e].Kind < KindScenery;
}

bool IsEnemy(int16_t fromX, int16_t fromY, int16_t toX, int16_t toY) {
  if (!CanStep(fromX, fromY, toX, toY, {.seen = true})) return false;
  uint8_t e = CellOf(SpecialLayer, toX, toY);
  return e != 0 && Entities[e].Kind != KindAt(fromX, fromY);
}

void ChooseTarget(int16_t& x, int16_t& y, int16_t& mode) {
  g_targetX = NoTarget;
  mode = 0;
  Pulse pulse = RedPulse;

  // The first enemy west, east, south or north; otherwise the last valid target in that order.
  TryTarget(x, y, int16_t(x - 1), y);
  if (!g_found) TryTarget(x, y, int16_t(x + 1), y);
  if (!g_found) TryTarget(x, y, x, int16_t(y + 1));
  if (!g_found) TryTarget(x, y, x, int16_t(y - 1));

  if (g_targetX == NoTarget) {
    LastKey = KeyBackspace;
    ShowMessage("No targets...", MessageNote);
    pulse.lastTime = NeverPulse;
  } else {
    FrameCell(g_targetX, g_targetY, 23);
    DrawStatusPanel(TargetEntity(), 16, PanelX, PanelY);
    ShowMessage("Choose your target...", MessagePlain);
    NoticeTrap();
  }

  do {
    PulseWhenLater(pulse, g_targetX, g_targetY);
    if (!KeyPressed()) continue;
    if (LastKey != KeyBackspace) LastKey = ReadKey();
    const int16_t previousX = g_targetX;
    const int16_t previousY = g_targetY;
    int16_t dx, dy;
    if (Direction(LastKey, dx, dy)) {
      TryTarget(x, y, int16_t(x + dx), int16_t(y + dy));
    } else if (LastKey == KeyEnter) {
      ResolveAttack(x, y, g_targetX, g_targetY);
      mode = 2;
    } else {
      BoardKey(LastKey);
    }
    if (g_targetX != previousX || g_targetY != previousY) {
      NoticeTrap();
      DrawCell(previousX, previousY, 1);
      DrawStatusPanel(TargetEntity(), 16, PanelX, PanelY);
    }
  } while (!(LastKey == KeyBackspace || QuestEndState != QuestRunning || mode == 2));

  if (g_targetX != NoTarget) {
    DrawStatusPanel(CellOf(SpecialLayer, x, y), 32, PanelX, PanelY);
    DrawCell(g_targetX, g_targetY, 1);
  }
  LastKey = 0;
}

void HeroTurn(int16_t x, int16_t y) {
  // Settle pause: keys still arriving from the last turn are thrown away.
  for (int i = 0; i < 7; ++i) {
    Delay(10);
    while (KeyPressed()) LastKey = ReadKey();
  }
  DrawStatusPanel(CurrentEntity, 32, PanelX, PanelY);
  SpecialEntity& hero = Entities[CurrentEntity];
  int16_t movesLeft = hero.Walk;
  ShowMessage(hero.Name.str() + " make your move...", MessagePlain);
  LastKey = 0;
  int16_t attackMode = 0;
  Pulse pulse = BluePulse;

  do {
    PulseWhenLater(pulse, x, y);
    if (!KeyPressed()) continue;
    const int16_t oldX = x;
    const int16_t oldY = y;
    LastKey = ReadKey();
    int16_t dx, dy;
    if (Direction(LastKey, dx, dy)) {
      const int16_t nx = int16_t(x + dx), ny = int16_t(y + dy);
      const int16_t jx = int16_t(nx + dx), jy = int16_t(ny + dy);
      if (CanStep(x, y, nx, ny, {.empty = true, .unlock = true}) && movesLeft > 0) {
        x = nx;
        y = ny;
      } else if (CanStep(x, y, nx, ny, {.unlock = true}) &&
                 CanStep(nx, ny, jx, jy, {.empty = true, .unlock = true}) &&
                 KindAt(nx, ny) == KindHero && movesLeft > 1) {
        // The jump over a fellow hero; the step below takes the second move.
        x = jx;
        y = jy;
        --movesLeft;
      }
    } else if (LastKey == KeyEnter) {
      if (attackMode == 0) attackMode = 1;
    } else {
      BoardKey(LastKey);
    }

    if (x != oldX || y != oldY) {
      SoundWalk();
      --movesLeft;
      ShowMovesLeft(uint8_t(movesLeft), attackMode == 0 ? 2 : 16);
      CellOf(SpecialLayer, oldX, oldY) = 0;
      CellOf(SpecialLayer, x, y) = CurrentEntity;
      DrawFloorCell(oldX, oldY, 1);
      DrawCell(x, y, 1);
      RevealFrom(x, y);
    }
    if (attackMode == 1) ChooseTarget(x, y, attackMode);
    // After the last move the target choice opens by itself, unless an attack was made.
    if (attackMode == 0 && movesLeft == 0) ChooseTarget(x, y, attackMode);
    if (CellOf(SpecialLayer, x, y) == 0) LastKey = KeyBackspace;
  } while (!(LastKey == KeyBackspace || QuestEndState != QuestRunning || movesLeft == 0));

  DrawCell(x, y, 1);
}

void ShowMovesLeft(uint8_t n, uint8_t colour) {
  UseInterfacePalette();
  SetColour(colour);
  SetFillColour(3);
  Bar(718, 181, 784, 191);
  OutTextXY(718, 182, Tally(n));
}

void RevealBoard(bool all) {
  for (int16_t x = 0; x < BoardColumns; ++x) {
    for (int16_t y = 0; y < BoardRows; ++y) {
      if (CellOf(SeenLayer, x, y) == 0) DrawFloorCell(x, y, 1);
    }
  }
  if (!all) return;
  for (int16_t x = 0; x < BoardColumns; ++x) {
    for (int16_t y = 0; y < BoardRows; ++y) {
      if (CellOf(SeenLayer, x, y) == 0) DrawCell(x, y, 1);
    }
  }
  for (uint8_t& seen : SeenLayer) seen = 1;
}

void RefreshEdges() {
  for (int16_t x = 0; x < BoardColumns; ++x) {
    for (int16_t y = 0; y < BoardRows; ++y) {
      if (CellOf(SeenLayer, x, y) != 0) {
        DrawCellEdges(x, y, 1);
      } else {
        FillCell(x, y, 15);
      }
    }
  }
}

void ResetHeroState() {
  LastKey = 0;
  g_targetX = NoTarget;
  g_targetY = 0;
  g_found = false;
}

// The turn starts from the values a reset gives.
namespace {
const bool g_started = (ResetHeroState(), true);
}

#include "rules/monster.h"

#include <bit>
#include <cstring>

#include "board/board.h"
#include "console/console.h"
#include "rules/combat.h"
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

constexpr int BoardCells = BoardRows * BoardColumns;
// How far cell numbers move with each step of the search.
constexpr int StepOffset[4] = {1, -1, BoardColumns, -BoardColumns};
// A set of cells, one bit each, cell i in bit i % 64 of word i / 64.
constexpr int SetWords = (BoardCells + 63) / 64;
struct CellSet {
  uint64_t word[SetWords] = {};
};

inline void Add(CellSet& set, int i) {
  set.word[i / 64] |= uint64_t(1) << (i % 64);
}
inline bool Holds(const CellSet& set, int i) {
  return (set.word[i / 64] >> (i % 64) & 1) != 0;
}

// The steps a search may take: cell (x, y) is in may[k] when CanStep((x, y) -> neighbour k,
// needSeen 1, needEmpty, act 0) holds, k in the order east, west, south, north. Built once for
// a board as it stands, they serve every search of a turn: only the goal cell is emptied for
// the searches, and it is the same for all of them.
struct StepMasks {
  CellSet may[4];
};

// The masks with the goal (dx, dy) emptied, as the searches see the board: CanStep with
// needSeen 1 and act 0, inlined. A step may go to a neighbour on the board that is seen and
// (when asked) empty, in the same area or across a plain or secret door on that edge; the door
// of a west or north step is the cell's own edge, that of an east or south step the next
// cell's. Unlike CanStep it leaves DoorBits as they were: whoever reads them decodes the cell
// it looks at first.
void BuildStepMasks(int16_t dx, int16_t dy, int16_t needEmpty, StepMasks& masks) {
  // Floors and open cells with a row of margin above and below, so that every neighbour may be
  // read; the margin is never open.
  constexpr int Margin = BoardColumns;
  uint8_t floors[Margin + BoardCells + Margin] = {};
  bool openCells[Margin + BoardCells + Margin] = {};
  const uint8_t goal = CellOf(SpecialLayer, dx, dy);
  CellOf(SpecialLayer, dx, dy) = 0;
  for (int n = 0; n < BoardCells; ++n) {
    openCells[Margin + n] = (SeenLayer[n] != 0) & (needEmpty != 1 || SpecialLayer[n] == 0);
  }
  CellOf(SpecialLayer, dx, dy) = goal;
  std::memcpy(floors + Margin, FloorLayer, BoardCells);
  const uint8_t* floor = floors + Margin;
  const bool* open = openCells + Margin;

  masks = StepMasks{};
  constexpr uint8_t SidewaysPass = 0x09;  // plain or secret on the west edge (low nibble)
  constexpr uint8_t UpDownPass = 0x90;    // the same on the north edge (high nibble)
  for (int y = 0; y < BoardRows; ++y) {
    const uint8_t* doors = DoorLayer + DoorIndex(0, y);
    const uint8_t* below = doors + DoorColumns;
    for (int x = 0; x < BoardColumns; ++x) {
      const int i = CellIndex(x, y);
      const bool east = (x + 1 < BoardColumns) & open[i + 1] &
                        ((floor[i] == floor[i + 1]) | ((doors[x + 1] & SidewaysPass) != 0));
      const bool west =
          (x > 0) & open[i - 1] & ((floor[i] == floor[i - 1]) | ((doors[x] & SidewaysPass) != 0));
      const bool south = open[i + BoardColumns] &
                         ((floor[i] == floor[i + BoardColumns]) | ((below[x] & UpDownPass) != 0));
      const bool north = open[i - BoardColumns] &
                         ((floor[i] == floor[i - BoardColumns]) | ((doors[x] & UpDownPass) != 0));
      const uint64_t bit = uint64_t(1) << (i % 64);
      masks.may[0].word[i / 64] |= east ? bit : 0;
      masks.may[1].word[i / 64] |= west ? bit : 0;
      masks.may[2].word[i / 64] |= south ? bit : 0;
      masks.may[3].word[i / 64] |= north ? bit : 0;
    }
  }
}

// The cells of `from` moved n cells on (n > 0) or back (n < 0) in cell order, 0 < |n| < 64.
inline void AddMoved(CellSet& to, const CellSet& from, int n) {
  if (n > 0) {
    for (int w = SetWords - 1; w > 0; --w) {
      to.word[w] |= from.word[w] << n | from.word[w - 1] >> (64 - n);
    }
    to.word[0] |= from.word[0] << n;
  } else {
    for (int w = 0; w < SetWords - 1; ++w) {
      to.word[w] |= from.word[w] >> -n | from.word[w + 1] << (64 + n);
    }
    to.word[SetWords - 1] |= from.word[SetWords - 1] >> -n;
  }
}

// The sweeps of the search from (sx, sy) to the goal over the masks. Sweep `step` gives every
// cell still at 255 next to a cell at step - 1 the distance step, all cells of the board at
// once: the cells at step - 1 are exactly those the sweep before reached. A sweep that reaches
// no new cell leaves no cell at `step` to spread from, so every later sweep would change
// nothing either: the search stops there with the same WorkLayer and the same answer as when
// its sweeps run to the end.
bool SweepDistances(int16_t sx, int16_t sy, int16_t dx, int16_t dy, const StepMasks& masks) {
  std::memset(WorkLayer, Unreached, sizeof WorkLayer);
  const int source = CellIndex(sx, sy);
  const int goal = CellIndex(dx, dy);
  WorkLayer[source] = 0;
  CellSet reached, last;
  Add(reached, source);
  Add(last, source);
  for (int step = 1; step < 255; ++step) {
    CellSet next;
    for (int k = 0; k < 4; ++k) {
      CellSet movers;
      for (int w = 0; w < SetWords; ++w) movers.word[w] = last.word[w] & masks.may[k].word[w];
      AddMoved(next, movers, StepOffset[k]);
    }
    uint64_t any = 0;
    for (int w = 0; w < SetWords; ++w) {
      next.word[w] &= ~reached.word[w];
      reached.word[w] |= next.word[w];
      any |= next.word[w];
      for (uint64_t cells = next.word[w]; cells != 0; cells &= cells - 1) {
        WorkLayer[w * 64 + std::countr_zero(cells)] = uint8_t(step);
      }
    }
    if (any == 0 || Holds(next, goal)) break;
    last = next;
  }
  return WorkLayer[goal] < Unreached;
}

// The searches of one turn for monster (x, y): the masks are built once for each needEmpty.
struct TurnSearch {
  int16_t x = 0, y = 0;
  StepMasks masks[2] = {};
  bool built[2] = {false, false};
  // The hero cell and needEmpty of the field WorkLayer holds; -1 for none.
  int16_t heldX = -1, heldY = -1, heldNeedEmpty = -1;

  bool Build(int16_t hx, int16_t hy, int16_t needEmpty) {
    const int m = needEmpty == 1 ? 1 : 0;
    if (!built[m]) BuildStepMasks(x, y, needEmpty, masks[m]);
    built[m] = true;
    heldX = hx;
    heldY = hy;
    heldNeedEmpty = needEmpty;
    return SweepDistances(hx, hy, x, y, masks[m]);
  }
  // The field of that hero in WorkLayer, built again only when another one is there.
  void Hold(int16_t hx, int16_t hy, int16_t needEmpty) {
    if (hx != heldX || hy != heldY || needEmpty != heldNeedEmpty) Build(hx, hy, needEmpty);
  }
};

// Looks for the nearest hero over all heroes on the board, keeping the one found first among
// equals (top row first, then left). best and the hero's cell carry over between calls.
void FindNearestHero(TurnSearch& search, int16_t needEmpty, int16_t& best, int16_t& heroX,
                     int16_t& heroY) {
  const int16_t x = search.x, y = search.y;
  for (int16_t r = 0; r < BoardRows; ++r) {
    for (int16_t c = 0; c < BoardColumns; ++c) {
      if (KindAt(c, r) == KindHero && search.Build(c, r, needEmpty) && Distance(x, y) < best) {
        best = Distance(x, y);
        heroX = c;
        heroY = r;
      }
    }
  }
}

}  // namespace

bool BuildDistanceField(int16_t sx, int16_t sy, int16_t dx, int16_t dy, int16_t needEmpty) {
  StepMasks masks;
  BuildStepMasks(dx, dy, needEmpty, masks);
  return SweepDistances(sx, sy, dx, dy, masks);
}

void MonsterTurn(int16_t x, int16_t y) {
  SpecialEntity& monster = Entities[CurrentEntity];
  int16_t budget = int16_t(monster.Walk + 1);
  int16_t best = Unreached;
  int16_t heroX = 0;
  int16_t heroY = 0;

  // First along free paths; the last search may have been for another hero.
  TurnSearch search;
  search.x = x;
  search.y = y;
  FindNearestHero(search, 1, best, heroX, heroY);
  if (best < Unreached) search.Hold(heroX, heroY, 1);
  // No hero within reach along free paths: the second search walks through other figures.
  if (MonsterAiLevel < best) {
    FindNearestHero(search, 0, best, heroX, heroY);
    if (best < Unreached) search.Hold(heroX, heroY, 0);
  }

  // A best distance of 255 means no path at all, whatever the level.
  if (MonsterAiLevel >= best && best > 0 && best < Unreached) {
    DrawStatusPanel(CurrentEntity, 16, 682, 68);
    int16_t remaining = Distance(x, y);
    ShowMessage(monster.Name.str() + " is making his move.", MessageNote);
    do {
      const int16_t oldX = x;
      const int16_t oldY = y;
      for (int k = 0; k < 4; ++k) {
        const int16_t nx = int16_t(x + StepX[k]);
        const int16_t ny = int16_t(y + StepY[k]);
        if (CanStep(x, y, nx, ny, {.seen = true, .empty = true}) && Distance(nx, ny) == remaining) {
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
          if (CanStep(x, y, nx, ny, {.seen = true, .unlock = true}) && Distance(nx, ny) == 0) {
            ResolveAttack(x, y, nx, ny);
          }
        }
      }
    } while (!(budget == 0 || remaining < 1));
  }
  DrawCell(x, y, 1);
}

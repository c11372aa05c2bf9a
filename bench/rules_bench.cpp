// Speed of the monsters' path search in the case that costs most, no path: the sweeps over the
// whole board alone, a whole monster turn with four heroes on the board (a first and a second
// search for each), and a round of 48 monsters as the turn loop gives it. Then the real worst
// case: a serpentine corridor the searches follow for all their sweeps, with pictures drawn and
// the turn loop's defeat and victory checks after every turn.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "board/board.h"
#include "gfx/video.h"
#include "host/headless/headless.h"
#include "machine/machine.h"
#include "rules/monster.h"
#include "rules/turn.h"
#include "vs_memset.h"

namespace {

constexpr int16_t LoneX = 20, LoneY = 9;
// The crowd's block of its own floor: columns 9 to 16, rows 6 to 11.
constexpr int16_t CrowdLeft = 9, CrowdTop = 6, CrowdWidth = 8, CrowdHeight = 6;
constexpr uint8_t FirstMonster = 30;
constexpr int CrowdSize = CrowdWidth * CrowdHeight;

// Four heroes in the corners of one seen area without doors; nothing else on the board.
void SetUpHeroes() {
  machine::PowerOn();
  headless::Options options;
  options.stopAtScriptEnd = false;
  headless::Start(headless::Script{}, options);
  InitEntityDefaults();
  std::memset(FloorLayer, 1, sizeof FloorLayer);
  std::memset(DoorLayer, 0, sizeof DoorLayer);
  std::memset(SpecialLayer, 0, sizeof SpecialLayer);
  std::memset(SeenLayer, 1, sizeof SeenLayer);
  for (uint8_t hero = 1; hero <= 4; ++hero) {
    Entities[hero].Kind = KindHero;
    CellOf(SpecialLayer, (hero / 3) * 25, (hero % 2) * 18) = hero;
  }
  MonsterAiLevel = 20;
}

void PutMonster(uint8_t e, int16_t x, int16_t y) {
  Entities[e].Kind = KindMonster;
  Entities[e].Walk = 4;
  CellOf(FloorLayer, x, y) = 2;
  CellOf(SpecialLayer, x, y) = e;
}

// The monster in (20, 9) stands in an area of its own.
void SetUpLoneMonster() {
  SetUpHeroes();
  PutMonster(FirstMonster, LoneX, LoneY);
  CurrentEntity = FirstMonster;
}

// 48 monsters fill an area of their own in the middle of the board.
void SetUpCrowd() {
  SetUpHeroes();
  for (int i = 0; i < CrowdSize; ++i) {
    PutMonster(uint8_t(FirstMonster + i), int16_t(CrowdLeft + i % CrowdWidth),
               int16_t(CrowdTop + i / CrowdWidth));
  }
}

// Whether no hero can be reached from (x, y), with and without passing through figures.
bool NoPathFrom(int16_t x, int16_t y) {
  for (int16_t r = 0; r < BoardRows; ++r) {
    for (int16_t c = 0; c < BoardColumns; ++c) {
      if (CellOf(SpecialLayer, c, r) > 4 || CellOf(SpecialLayer, c, r) == 0) {
        continue;
      }
      if (BuildDistanceField(c, r, x, y, 1) || BuildDistanceField(c, r, x, y, 0)) return false;
    }
  }
  return true;
}

bool BoardUnchanged(const uint8_t (&before)[BoardRows * BoardColumns]) {
  return std::memcmp(before, SpecialLayer, sizeof before) == 0;
}

void BM_DistanceFieldWithoutPath(benchmark::State& state) {
  SetUpLoneMonster();
  if (!NoPathFrom(LoneX, LoneY)) return state.SkipWithError("the monster has a path");
  const VsMemset bound;
  for (auto _ : state) benchmark::DoNotOptimize(BuildDistanceField(0, 0, LoneX, LoneY, 1));
  bound.Report(state);
}
BENCHMARK(BM_DistanceFieldWithoutPath);

void BM_MonsterTurnFourHeroesWithoutPath(benchmark::State& state) {
  SetUpLoneMonster();
  if (!NoPathFrom(LoneX, LoneY)) return state.SkipWithError("the monster has a path");
  uint8_t before[BoardRows * BoardColumns];
  std::memcpy(before, SpecialLayer, sizeof before);
  const VsMemset bound;
  for (auto _ : state) MonsterTurn(LoneX, LoneY);
  if (!BoardUnchanged(before)) return state.SkipWithError("the monster moved");
  bound.Report(state);
}
BENCHMARK(BM_MonsterTurnFourHeroesWithoutPath);

// The monsters' share of one round of the turn loop: each number in turn is looked for on the
// board (the last cell in row order counts) and, standing in a seen cell, takes its turn.
void BM_MonsterRoundCrowd48(benchmark::State& state) {
  SetUpCrowd();
  for (int i = 0; i < CrowdSize; ++i) {
    if (!NoPathFrom(int16_t(CrowdLeft + i % CrowdWidth), int16_t(CrowdTop + i / CrowdWidth))) {
      return state.SkipWithError("a monster of the crowd has a path");
    }
  }
  uint8_t before[BoardRows * BoardColumns];
  std::memcpy(before, SpecialLayer, sizeof before);
  int turns = 0;
  const VsMemset bound;
  for (auto _ : state) {
    for (int e = FirstMonster; e < FirstMonster + CrowdSize; ++e) {
      int16_t foundX = -1, foundY = 0;
      for (int16_t y = 0; y < BoardRows; ++y) {
        for (int16_t x = 0; x < BoardColumns; ++x) {
          if (CellOf(SpecialLayer, x, y) == e) {
            foundX = x;
            foundY = y;
          }
        }
      }
      if (foundX < 0 || Entities[e].Kind != KindMonster || CellOf(SeenLayer, foundX, foundY) == 0) {
        continue;
      }
      CurrentEntity = uint8_t(e);
      MonsterTurn(foundX, foundY);
      ++turns;
    }
  }
  if (turns != CrowdSize * int(state.iterations())) {
    return state.SkipWithError("not every monster had its turn");
  }
  if (!BoardUnchanged(before)) return state.SkipWithError("a monster moved");
  bound.Report(state);
}
BENCHMARK(BM_MonsterRoundCrowd48)->Unit(benchmark::kMicrosecond);

// The serpentine: floor 1 runs along every even row and turns through one cell of each odd row,
// at its east end and its west end by turns: 10 x 26 + 9 = 269 cells from (0, 0) to (0, 18),
// longer than the 254 sweeps of a search. The rest of the odd rows is floor 2, walls without
// doors. Heroes 1 and 2 stand at the two ends, so that every search from a hero runs all its
// sweeps; the monsters stand in the odd rows, where no path leads.
constexpr int SerpentineCells = 269;
constexpr int SerpentineMonsters = 48;

std::vector<uint8_t> g_pictureBlocks[69];
std::vector<uint8_t> g_pictureColours[69];

// Pictures as the game's: floors of 24 x 24, figures of 20 x 20 with a transparent rim.
void LoadBenchPictures() {
  StartGraphics();
  SetGraphMode(276);
  BuildGeometryTables();
  for (int slot = 3; slot <= 68; ++slot) {
    const int side = slot <= 26 ? 24 : 20;
    std::vector<uint8_t>& b = g_pictureBlocks[slot];
    b.assign(4 + size_t(side) * side, 0);
    b[0] = uint8_t(side - 1);
    b[2] = uint8_t(side - 1);
    for (size_t i = 4; i < b.size(); ++i) b[i] = uint8_t((i * 7 + slot) % 250);
    if (slot > 26) {
      for (int r = 0; r < side; ++r)
        b[4 + size_t(r) * side] = b[4 + size_t(r) * side + side - 1] = 255;
    }
    g_pictureColours[slot].assign(PaletteBytes, 0);
    for (int i = 0; i < PaletteBytes; ++i) g_pictureColours[slot][i] = uint8_t((i * 5 + slot) % 64);
    Pictures[slot].image = b.data();
    Pictures[slot].palette = g_pictureColours[slot].data();
    Pictures[slot].Size = uint32_t(b.size());
  }
  GuiPicture.palette = g_pictureColours[3].data();
}

bool InCorridor(int x, int y) {
  if (y % 2 == 0) return true;
  return x == (y % 4 == 1 ? BoardColumns - 1 : 0);
}

void SetUpSerpentine() {
  SetUpHeroes();
  LoadBenchPictures();
  std::memset(SpecialLayer, 0, sizeof SpecialLayer);
  for (int y = 0; y < BoardRows; ++y) {
    for (int x = 0; x < BoardColumns; ++x) CellOf(FloorLayer, x, y) = InCorridor(x, y) ? 1 : 2;
  }
  CellOf(SpecialLayer, 0, 0) = 1;
  CellOf(SpecialLayer, 0, BoardRows - 1) = 2;
  for (uint8_t hero = 1; hero <= 4; ++hero) {
    Entities[hero].Picture = int8_t(hero);
    Entities[hero].Shadow = 2;
  }
  // Monsters in rows 1 and 3, columns 1 to 24.
  for (int i = 0; i < SerpentineMonsters; ++i) {
    const uint8_t e = uint8_t(FirstMonster + i);
    const int16_t x = int16_t(1 + i % 24), y = int16_t(1 + 2 * (i / 24));
    Entities[e].Kind = KindMonster;
    Entities[e].Walk = 4;
    Entities[e].Picture = int8_t(5 + i % 10);
    Entities[e].OffsetA = 1;
    Entities[e].OffsetB = 1;
    Entities[e].Shadow = 2;
    Entities[e].Orientation = int8_t(i % 3);
    CellOf(SpecialLayer, x, y) = e;
  }
  QuestGoal = 1;
  QuestEndState = QuestRunning;
}

// Whether the searches from the heroes run all 254 sweeps: the corridor holds 269 cells, and
// the field from hero 1 stops at distance 254 without reaching the monster.
bool SerpentineIsTheWorstCase(int16_t x, int16_t y) {
  int corridor = 0;
  for (int r = 0; r < BoardRows; ++r) {
    for (int c = 0; c < BoardColumns; ++c) corridor += InCorridor(c, r);
  }
  if (corridor != SerpentineCells || !NoPathFrom(x, y)) return false;
  BuildDistanceField(0, 0, x, y, 1);
  int farthest = 0;
  for (uint8_t d : WorkLayer) farthest = d < 255 && d > farthest ? d : farthest;
  return farthest == 254;
}

// One monster's whole turn as the turn loop gives it: the search for each hero, the picture
// drawn again at the end, then the checks for defeat and victory.
void WholeMonsterTurn(uint8_t e, int16_t x, int16_t y) {
  CurrentEntity = e;
  MonsterTurn(x, y);
  CheckDefeat();
  if (QuestGoal == 1) CheckVictory();
}

void BM_MonsterTurnSerpentine(benchmark::State& state) {
  SetUpSerpentine();
  const int16_t x = 12, y = 1;
  if (!SerpentineIsTheWorstCase(x, y))
    return state.SkipWithError("not the serpentine's worst case");
  uint8_t before[BoardRows * BoardColumns];
  std::memcpy(before, SpecialLayer, sizeof before);
  const uint8_t e = CellOf(SpecialLayer, x, y);
  const VsMemset bound;
  for (auto _ : state) WholeMonsterTurn(e, x, y);
  if (!BoardUnchanged(before) || QuestEndState != QuestRunning) {
    return state.SkipWithError("the turn changed the board or ended the quest");
  }
  bound.Report(state);
  state.counters["goal"] = 8;
}
BENCHMARK(BM_MonsterTurnSerpentine)->Unit(benchmark::kMicrosecond);

// The monsters' share of a round in the serpentine, the board scanned for each number in turn.
void BM_MonsterRoundSerpentine48(benchmark::State& state) {
  SetUpSerpentine();
  if (!SerpentineIsTheWorstCase(12, 1))
    return state.SkipWithError("not the serpentine's worst case");
  uint8_t before[BoardRows * BoardColumns];
  std::memcpy(before, SpecialLayer, sizeof before);
  int turns = 0;
  const VsMemset bound;
  for (auto _ : state) {
    for (int e = FirstMonster; e < FirstMonster + SerpentineMonsters; ++e) {
      int16_t foundX = -1, foundY = 0;
      for (int16_t y = 0; y < BoardRows; ++y) {
        for (int16_t x = 0; x < BoardColumns; ++x) {
          if (CellOf(SpecialLayer, x, y) == e) {
            foundX = x;
            foundY = y;
          }
        }
      }
      if (foundX < 0 || Entities[e].Kind != KindMonster || CellOf(SeenLayer, foundX, foundY) == 0) {
        continue;
      }
      WholeMonsterTurn(uint8_t(e), foundX, foundY);
      ++turns;
    }
  }
  if (turns != SerpentineMonsters * int(state.iterations())) {
    return state.SkipWithError("not every monster had its turn");
  }
  if (!BoardUnchanged(before) || QuestEndState != QuestRunning) {
    return state.SkipWithError("a monster moved or the quest ended");
  }
  bound.Report(state);
  state.counters["goal"] = 400;
}
BENCHMARK(BM_MonsterRoundSerpentine48)->Unit(benchmark::kMicrosecond);

}  // namespace

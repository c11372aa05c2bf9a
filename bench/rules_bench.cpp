// Speed of the monsters' path search in the case that costs most, no path: the sweeps over the
// whole board alone, a whole monster turn with four heroes on the board (a first and a second
// search for each), and a round of 48 monsters as the turn loop gives it.
#include <benchmark/benchmark.h>

#include <cstring>

#include "board/board.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "rules/monster.h"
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

}  // namespace

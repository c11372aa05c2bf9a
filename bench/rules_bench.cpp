// Speed of the monsters' path search: the breadth-first sweeps over the whole board, in the
// case that costs most (no path: all 254 sweeps), alone and as a whole monster turn with four
// heroes on the board (a first and a second search for each).
#include <benchmark/benchmark.h>

#include <cstring>

#include "board/board.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "rules/monster.h"

namespace {

// The monster in (20, 9) stands in an area of its own; the heroes fill the rest of the board.
void SetUpBoard() {
  machine::PowerOn();
  headless::Options options;
  options.stopAtScriptEnd = false;
  headless::Start(headless::Script{}, options);
  InitEntityDefaults();
  std::memset(FloorLayer, 1, sizeof FloorLayer);
  std::memset(DoorLayer, 0, sizeof DoorLayer);
  std::memset(SpecialLayer, 0, sizeof SpecialLayer);
  std::memset(SeenLayer, 1, sizeof SeenLayer);
  FloorLayer[9 * BoardColumns + 20] = 2;
  for (uint8_t hero = 1; hero <= 4; ++hero) {
    Entities[hero].Kind = 1;
    SpecialLayer[(hero % 2) * 18 * BoardColumns + (hero / 3) * 25] = hero;
  }
  Entities[30].Kind = 2;
  Entities[30].Walk = 4;
  SpecialLayer[9 * BoardColumns + 20] = 30;
  CurrentEntity = 30;
  MonsterAiLevel = 20;
}

void BM_DistanceFieldWithoutPath(benchmark::State& state) {
  SetUpBoard();
  for (auto _ : state) benchmark::DoNotOptimize(BuildDistanceField(0, 0, 20, 9, 1));
}
BENCHMARK(BM_DistanceFieldWithoutPath);

void BM_MonsterTurnFourHeroesWithoutPath(benchmark::State& state) {
  SetUpBoard();
  for (auto _ : state) MonsterTurn(20, 9);
}
BENCHMARK(BM_MonsterTurnFourHeroesWithoutPath);

}  // namespace

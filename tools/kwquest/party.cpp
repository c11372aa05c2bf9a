#include "kwquest/party.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <queue>
#include <string>

#include "board/board.h"
#include "host/headless/headless.h"
#include "machine/machine.h"
#include "rules/combat.h"
#include "rules/hero.h"
#include "view/status.h"

namespace {

constexpr int Cells = BoardRows * BoardColumns;
constexpr int Far = INT_MAX / 4;

// The settle pause that opens every hero turn throws keys away for 70 hundredths.
constexpr uint32_t SettleWait = 80;
// Turns a hero holds a doorway for monsters that do not come nearer, before he goes to them.
constexpr int MostHolds = 3;

uint16_t Word(const char* name) {
  uint16_t word = 0;
  headless::KeyWord(name, word);
  return word;
}

// The letters that move as the arrows do (their codes are the arrows' scan codes), typed as
// plain characters: west, east, south, north.
const char* const StepKeys[4] = {"K", "M", "P", "H"};

int X(int i) {
  return i % BoardColumns;
}
int Y(int i) {
  return i / BoardColumns;
}

// The neighbour of cell i toward west, east, south, north; -1 off the board.
int Toward(int i, int d) {
  const int x = X(i) + (d == 0 ? -1 : d == 1 ? 1 : 0);
  const int y = Y(i) + (d == 2 ? 1 : d == 3 ? -1 : 0);
  return OnBoard(int16_t(x), int16_t(y)) ? CellIndex(x, y) : -1;
}

int DirectionTo(int from, int to) {
  for (int d = 0; d < 4; ++d) {
    if (Toward(from, d) == to) return d;
  }
  return -1;
}

// The game's own step test as a pure question, for a mover with these keys.
bool GameStep(int from, int to, int needSeen, int needEmpty, DoorKeys keys = {}) {
  return CouldStep(int16_t(X(from)), int16_t(Y(from)), int16_t(X(to)), int16_t(Y(to)),
                   {.seen = needSeen != 0, .empty = needEmpty != 0}, keys);
}

// Whether hero h can walk from one cell into the next: as the game lets him, with the keys he
// carries opening the locked doors of their colour.
bool Walkable(int h, int from, int to, bool needEmpty) {
  return GameStep(from, to, 0, needEmpty ? 1 : 0,
                  {Entities[h].RedKeys > 0, Entities[h].BlueKeys > 0});
}

int CellOfEntity(int n) {
  int at = -1;
  for (int i = 0; i < Cells; ++i) {
    if (SpecialLayer[i] == n) at = i;  // the last one counts, as for the turn loop
  }
  return at;
}

bool HeroStands(int h) {
  return Entities[h].Kind == KindHero && CellOfEntity(h) >= 0;
}

int Health(int h) {
  return Entities[h].Life + Entities[h].Mind;
}

// The game's own small preference between equal lines, 0 to 3 for a cell: the same for the
// whole game, so that the party keeps to a line once chosen.
int Jitter(const Party& p, int cell) {
  uint64_t h = (p.rng ^ uint64_t(cell)) * 0x9E3779B97F4A7C15ull;
  h ^= h >> 31;
  return int(h % 4);
}

// Breadth-first distances from `from` over cells hero h can walk into, empty ones only.
struct Paths {
  int dist[Cells];
  int prev[Cells];
};

bool FellowHero(int i, int h) {
  const int n = SpecialLayer[i];
  return n >= 1 && n <= 4 && n != h && Entities[n].Kind == KindHero;
}

// The moves from `from` to every cell hero h can walk to, empty ones only: a step costs one
// move, a jump over a fellow hero into the free cell beyond him two.
void WalkFrom(int h, int from, Paths& paths, int throughMonsters = 0) {
  std::fill(std::begin(paths.dist), std::end(paths.dist), Far);
  std::fill(std::begin(paths.prev), std::end(paths.prev), -1);
  std::priority_queue<std::pair<int, int>, std::vector<std::pair<int, int>>, std::greater<>> queue;
  queue.push({0, from});
  paths.dist[from] = 0;
  while (!queue.empty()) {
    const auto [dist, i] = queue.top();
    queue.pop();
    if (dist != paths.dist[i]) continue;
    for (int d = 0; d < 4; ++d) {
      const int n = Toward(i, d);
      if (n < 0) continue;
      int to = n, cost = 1;
      if (FellowHero(n, h)) {
        // The jump: the hero beyond crosses into the next cell as the game lets him.
        to = Toward(n, d);
        cost = 2;
        if (to < 0 || !Walkable(h, i, n, false) || !GameStep(n, to, 0, 1)) continue;
      } else if (throughMonsters > 0 && SpecialLayer[n] != 0 &&
                 Entities[SpecialLayer[n]].Kind == KindMonster) {
        // A monster in the way: the line past him is a fight first.
        if (!Walkable(h, i, n, false)) continue;
        cost = throughMonsters;
      } else if (!Walkable(h, i, n, true)) {
        continue;
      }
      if (dist + cost >= paths.dist[to]) continue;
      paths.dist[to] = dist + cost;
      paths.prev[to] = i;
      queue.push({dist + cost, to});
    }
  }
}

// The first step (or jump) on the way to cell `to`.
int FirstStep(const Paths& paths, int from, int to) {
  int at = to;
  while (paths.prev[at] != from && paths.prev[at] >= 0) at = paths.prev[at];
  return paths.prev[at] == from ? at : -1;
}

// A monster's distance to cell `to` as its own search measures it: through seen cells and
// open doors, past other figures.
int MonsterDistance(int monster, int to) {
  std::vector<int> dist(Cells, Far);
  std::deque<int> queue = {monster};
  dist[size_t(monster)] = 0;
  while (!queue.empty()) {
    const int i = queue.front();
    queue.pop_front();
    if (i == to) return dist[size_t(i)];
    for (int d = 0; d < 4; ++d) {
      const int n = Toward(i, d);
      if (n < 0 || dist[size_t(n)] != Far || !GameStep(i, n, 1, 0)) continue;
      dist[size_t(n)] = dist[size_t(i)] + 1;
      queue.push_back(n);
    }
  }
  return Far;
}

// The monsters that will come for a hero standing in `cell`: seen, and within the distance
// over which monsters react.
std::vector<int> Coming(int cell) {
  std::vector<int> out;
  for (int i = 0; i < Cells; ++i) {
    const int n = SpecialLayer[i];
    if (n == 0 || Entities[n].Kind != KindMonster || SeenLayer[i] == 0) continue;
    const int d = MonsterDistance(i, cell);
    if (d <= MonsterAiLevel) out.push_back(i);
  }
  return out;
}

// How many neighbours of `cell` the monsters can come through without passing the cell itself:
// 1 in a doorway or a corridor's end, where they reach the hero one at a time.
int Openings(int cell, const std::vector<int>& monsters) {
  std::vector<bool> seen(Cells, false);
  std::deque<int> queue;
  for (int m : monsters) {
    seen[size_t(m)] = true;
    queue.push_back(m);
  }
  seen[size_t(cell)] = true;
  while (!queue.empty()) {
    const int i = queue.front();
    queue.pop_front();
    for (int d = 0; d < 4; ++d) {
      const int n = Toward(i, d);
      if (n < 0 || seen[size_t(n)] || !GameStep(i, n, 1, 0)) continue;
      seen[size_t(n)] = true;
      queue.push_back(n);
    }
  }
  int openings = 0;
  for (int d = 0; d < 4; ++d) {
    const int n = Toward(cell, d);
    if (n >= 0 && seen[size_t(n)] && GameStep(n, cell, 1, 0)) ++openings;
  }
  return openings;
}

// Whether the party is done with an object: one that hands over its gold every time, once by
// anybody; one that stays usable (a rope, a well), once by each hero.
bool Used(const Party& p, int h, int e) {
  if (Entities[e].Effect[1] <= EffectNone) {
    for (int j = 1; j <= 4; ++j) {
      if (p.used[size_t(j)][size_t(e)]) return true;
    }
    return false;
  }
  return p.used[size_t(h)][size_t(e)];
}

// What taking an object does for the party: above 0 worth it, 0 nothing, below 0 harm.
int Worth(int n) {
  const SpecialEntity& e = Entities[n];
  const int code = e.Effect[1], v = e.Effect[2];
  if (code == EffectWinQuest || code == EffectWinAndRevealCell) return 100;
  if (code == EffectTrap || code == EffectKillTaker || code == EffectLoseQuest) return -1;
  if (code == EffectBargains) return -1;
  // What an effect brings onto the board: a winner is the goal itself, a monster a fight the
  // party need not pick.
  auto brings = [](int put) {
    if (put < 1 || put > EntitySlots) return 0;
    const SpecialEntity& b = Entities[put];
    if (b.Effect[1] == EffectWinQuest || b.Effect[1] == EffectWinAndRevealCell) return 100;
    return b.Kind == KindMonster ? -1 : 0;
  };
  if (code == EffectSummon || code == EffectSummonAndReveal) return brings(SummonedEntity);
  if (code == EffectReplaceObject && brings(v) != 0) return brings(v);
  if ((code == EffectAddWalk || code == EffectAddDefence || code == EffectAddLife ||
       code == EffectAddMind || code == EffectAddGold) &&
      v < 0) {
    return -1;
  }
  int worth = 0;
  if (e.Gold > 0 || e.RedKeys > 0 || e.BlueKeys > 0) worth = 2;
  if (code >= EffectAddWalk && code <= EffectBlueKey && v > 0) worth = 2;
  if (code == EffectRedKey || code == EffectBlueKey || code == EffectRevealBoard) worth = 2;
  return worth;
}

// Expected blows before hero h kills the monster in cell i: magic against a low Mind, blows
// against a low Def.
double BlowsToKill(int h, int i) {
  const SpecialEntity& a = Entities[h];
  const SpecialEntity& t = Entities[SpecialLayer[i]];
  if (a.Off == 0) return t.Life <= 0 || t.Mind <= 0 ? 1 : 1e9;
  if (a.Off < 0) {
    const double roll = -a.Off / 2.0;
    return t.Mind <= 0 ? 1 : t.Mind / std::max(roll, 0.01);
  }
  // The mean of max(0, attack - defence) with both rolls uniform.
  double sum = 0;
  for (int r = 0; r <= a.Off; ++r) {
    for (int d = 0; d <= std::max<int>(t.Def, 0); ++d) sum += std::max(0, r - d);
  }
  const double mean = sum / ((a.Off + 1.0) * (std::max<int>(t.Def, 0) + 1.0));
  return t.Life <= 0 ? 1 : t.Life / std::max(mean, 0.01);
}

// Whether the game would offer hero h standing in `cell` a target of its own accord.
bool AnyTarget(int cell) {
  for (int d = 0; d < 4; ++d) {
    const int n = Toward(cell, d);
    if (n < 0 || !GameStep(cell, n, 1, 0)) continue;
    const int e = SpecialLayer[n];
    if (e != 0 && Entities[e].Kind < KindScenery) return true;
  }
  return false;
}

// The neighbour of `cell` hero h would strike or use now: the monster he kills soonest, else
// an object worth taking; -1 for none.
int BestTarget(Party& p, int h, int cell) {
  int best = -1;
  double blows = 1e18;
  for (int d = 0; d < 4; ++d) {
    const int n = Toward(cell, d);
    if (n < 0 || !GameStep(cell, n, 1, 0)) continue;
    const int e = SpecialLayer[n];
    if (e == 0 || e == h) continue;
    double cost;
    if (Entities[e].Kind == KindMonster) {
      cost = BlowsToKill(h, n);
    } else if (Entities[e].Kind == KindObject && !Used(p, h, e) && Worth(e) > 0) {
      cost = 1e12 - Worth(e);
    } else {
      continue;
    }
    if (cost < blows) {
      blows = cost;
      best = n;
    }
  }
  return best;
}

// A trap hero h may spring on purpose: one that leaves the board after use or hands over
// keys, whose blow is unlikely to kill him.
bool Springable(const Party& p, int h, int e) {
  const SpecialEntity& t = Entities[e];
  if (t.Kind != KindObject || Used(p, h, e) || t.Effect[1] != EffectTrap) return false;
  if (t.Effect[5] != RemovedAfterUse && t.RedKeys <= 0 && t.BlueKeys <= 0) return false;
  const SpecialEntity& a = Entities[h];
  const int power = t.Effect[2];
  if (power < 0) return a.Mind > -power;
  // The chance that the blow takes all his Life: attack roll 0 to power against a defence
  // roll 0 to Def; a careful player takes a small one.
  int deadly = 0;
  const int def = std::max<int>(a.Def, 0);
  for (int r = 0; r <= power; ++r) {
    for (int d = 0; d <= def; ++d) deadly += r - d >= a.Life;
  }
  return deadly * 10 < (power + 1) * (def + 1);
}

bool LastResort(const Party& p, int h, int e) {
  const SpecialEntity& t = Entities[e];
  if (t.Kind != KindObject || Used(p, h, e) || e == h) return false;
  return Worth(e) == 0 || Springable(p, h, e);
}

int LastResortTarget(const Party& p, int h, int cell) {
  for (int d = 0; d < 4; ++d) {
    const int n = Toward(cell, d);
    if (n >= 0 && SpecialLayer[n] != 0 && LastResort(p, h, SpecialLayer[n]) &&
        GameStep(cell, n, 1, 0)) {
      return n;
    }
  }
  return -1;
}

void Strike(Party& p, int h, int cell, int target) {
  const int e = SpecialLayer[target];
  if (Entities[e].Kind == KindObject) p.used[size_t(h)][size_t(e)] = true;
  if (Entities[e].Kind == KindMonster) ++p.fights[cell];
  const uint16_t arrow = Word(StepKeys[DirectionTo(cell, target)]);
  if (p.turn.autoTarget) {
    p.queue = {arrow, Word("Enter")};
  } else {
    p.queue = {Word("Enter"), arrow, Word("Enter")};
  }
  p.turn.attacked = true;
}

// The shop at the start of a turn: potions for a hurt hero, then better weapons and armour.
bool Shop(Party& p, int h) {
  const SpecialEntity& e = Entities[h];
  const int hurt = p.startLife[h] - e.Life;
  if (hurt > 0 && e.Gold >= 40 && e.Life * 3 <= p.startLife[h] * 2) {
    // The menu opens on the potion.
    p.queue = {Word("Space")};
    for (int k = 0; k < hurt && k < e.Gold / 40; ++k) p.queue.push_back(Word("Enter"));
    p.queue.push_back(Word("Esc"));
    return true;
  }
  if (e.Gold >= 190) {
    p.queue = {Word("Space"), Word("H"), Word("H")};  // from the potion up to the axe or book
    for (int k = 0; k < e.Gold / 190; ++k) p.queue.push_back(Word("Enter"));
    p.queue.push_back(Word("Esc"));
    return true;
  }
  if (e.Gold >= 100 && e.Def < 4) {
    p.queue = {Word("Space"), Word("H"), Word("Enter"), Word("Esc")};  // the shield or cape
    return true;
  }
  return false;
}

void EndTurn(Party& p, uint32_t now) {
  p.turn.open = false;
  p.lastEnd = now;
}

// One step toward the neighbour `to`, or a jump over a fellow hero to the cell beyond him;
// false when there is none or too few moves are left.
bool StepTo(Party& p, int cell, int to, uint16_t& word, uint32_t now) {
  int d = DirectionTo(cell, to), cost = 1;
  if (d < 0) {
    for (int k = 0; k < 4 && d < 0; ++k) {
      const int n = Toward(cell, k);
      if (n >= 0 && Toward(n, k) == to) d = k;
    }
    cost = 2;
  }
  if (d < 0 || p.turn.moves < cost) return false;
  // Into an area nobody has seen only with a move to spare, to step back from what waits
  // there.
  if (cost == 1 && SeenLayer[to] == 0 && FloorLayer[to] != FloorLayer[cell] && p.turn.moves < 2) {
    return false;
  }
  word = Word(StepKeys[d]);
  p.turn.moves -= cost;
  p.turn.expect = to;
  p.turn.autoTarget = p.turn.moves == 0 && !p.turn.attacked;
  // After a blow the last move ends the turn at once.
  if (p.turn.moves == 0 && p.turn.attacked) EndTurn(p, now);
  return true;
}

// The cell next to what the goal wants most that hero h can walk to along `paths`: what
// wins, what holds keys, gold or a gift, the monsters when all must go; -1 for none. `bestCost`
// is the cost of the line found.
int Wanted(const Party& p, int h, const Paths& paths, int& bestCost) {
  int best = -1;
  for (int i = 0; i < Cells; ++i) {
    const int e = SpecialLayer[i];
    if (e == 0 || e == h || e == InvisibleBlock) continue;
    const SpecialEntity& t = Entities[e];
    int penalty;
    if (t.Kind == KindObject && !Used(p, h, e) && Worth(e) > 0) {
      penalty = Worth(e) >= 100 ? -20 : 0;
    } else if (t.Kind == KindMonster) {
      const bool wanted = QuestGoal == 1 || t.RedKeys > 0 || t.BlueKeys > 0 ||
                          t.Effect[1] == EffectWinQuest || t.Effect[1] == EffectWinAndRevealCell;
      if (!wanted) continue;
      penalty = 2;
    } else {
      continue;
    }
    for (int d = 0; d < 4; ++d) {
      const int a = Toward(i, d);
      if (a < 0 || paths.dist[a] == Far) continue;
      if (!GameStep(a, i, 0, 0)) continue;
      const int cost = (paths.dist[a] + penalty) * 4 + Jitter(p, i);
      if (cost < bestCost) {
        bestCost = cost;
        best = a;
      }
    }
  }
  return best;
}

// The hero's next move, when nothing is queued: a key, or Backspace to end the turn.
uint16_t Decide(Party& p, int h, int cell, uint32_t now) {
  const uint16_t done = Word("Bksp");
  // Strike first.
  if (!p.turn.attacked) {
    const int target = BestTarget(p, h, cell);
    if (target >= 0) {
      Strike(p, h, cell, target);
      const uint16_t word = p.queue.front();
      p.queue.erase(p.queue.begin());
      return word;
    }
  }
  if (p.turn.moves <= 0) {
    EndTurn(p, now);
    return done;
  }

  Paths paths;
  WalkFrom(h, cell, paths);
  const std::vector<int> coming = Coming(cell);
  int nearest = Far;
  for (int m : coming) nearest = std::min(nearest, MonsterDistance(m, cell));
  const bool hurt = Entities[h].Life * 3 <= p.startLife[h];
  int others = 0;
  for (int j = 1; j <= 4; ++j) others += j != h && HeroStands(j);

  uint16_t word = 0;
  if (!coming.empty() && nearest > 1) {
    // A hurt hero keeps back while the others stand.
    if (hurt && others > 0) {
      int best = cell, bestFar = nearest;
      for (int i = 0; i < Cells; ++i) {
        if (paths.dist[i] > p.turn.moves || paths.dist[i] == 0) continue;
        int d = Far;
        for (int m : coming) d = std::min(d, MonsterDistance(m, i));
        if (d > bestFar) {
          bestFar = d;
          best = i;
        }
      }
      if (best != cell && StepTo(p, cell, FirstStep(paths, cell, best), word, now)) return word;
      EndTurn(p, now);
      return done;
    }
    // Fight where they come one at a time: hold a doorway, or go to one within reach; but not
    // for ever when the monsters stay where they are.
    uint64_t sign = 0;
    for (int m : coming) sign = sign * 1000003u + uint64_t(m) * 131u + SpecialLayer[m];
    if (sign != p.lastSign[h]) p.holds[h] = 0;  // they moved: they come
    p.lastSign[h] = sign;
    if (coming.size() > 1 && p.holds[h] < MostHolds) {
      // The cell within reach where the fewest of them can come at him at once: here, if
      // nothing better is in reach.
      int best = cell, bestOpenings = Openings(cell, coming), bestCost = 0;
      for (int i = 0; i < Cells; ++i) {
        if (paths.dist[i] > p.turn.moves || paths.dist[i] == 0) continue;
        const int openings = Openings(i, coming);
        const int cost = paths.dist[i] * 4 + Jitter(p, i);
        if (openings < bestOpenings || (openings == bestOpenings && cost < bestCost)) {
          if (openings == bestOpenings && best == cell) continue;  // no better than here
          bestOpenings = openings;
          bestCost = cost;
          best = i;
        }
      }
      if (best == cell) {
        ++p.holds[h];
        EndTurn(p, now);
        return done;
      }
      if (StepTo(p, cell, FirstStep(paths, cell, best), word, now)) return word;
    }
  }

  // Otherwise the nearest thing the goal wants: what wins, what holds keys, gold or a gift,
  // the monsters when all must go; else the unseen part of the board; else the monster that
  // stands in the way to what the goal wants.
  int bestCost = Far;
  int best = Wanted(p, h, paths, bestCost);
  if (best < 0) {
    for (int i = 0; i < Cells; ++i) {
      if (SeenLayer[i] != 0 || paths.dist[i] == Far) continue;
      const int cost = paths.dist[i] * 4 + Jitter(p, i);
      if (cost < bestCost) {
        bestCost = cost;
        best = i;
      }
    }
  }
  if (best < 0) {
    Paths through;
    WalkFrom(h, cell, through, 8);
    int cost = Far;
    const int goal = Wanted(p, h, through, cost);
    // The first monster on the way, seen from the hero's side: go next to him.
    int blocker = -1;
    for (int at = goal; at >= 0 && at != cell; at = through.prev[at]) {
      const int e = SpecialLayer[at];
      if (e != 0 && Entities[e].Kind == KindMonster) blocker = at;
    }
    if (blocker >= 0 && through.prev[blocker] >= 0 && through.prev[blocker] != cell &&
        paths.dist[through.prev[blocker]] != Far) {
      best = through.prev[blocker];
    }
  }
  if (best < 0) {
    // Nothing else left to do: try what is left untried (a rope, a lever, a mechanism), or
    // spring a trap that stands in the way (it leaves the board, or it hands over keys) when
    // the hero can take the blow.
    for (int i = 0; i < Cells; ++i) {
      const int e = SpecialLayer[i];
      if (e == 0 || !LastResort(p, h, e)) continue;
      for (int d = 0; d < 4; ++d) {
        const int a = Toward(i, d);
        if (a < 0 || paths.dist[a] == Far || !GameStep(a, i, 0, 0)) continue;
        const int cost = paths.dist[a] * 4 + Jitter(p, i);
        if (cost < bestCost) {
          bestCost = cost;
          best = a;
        }
      }
    }
    if (best == cell) {
      const int target = LastResortTarget(p, h, cell);
      if (target >= 0 && !p.turn.attacked) {
        Strike(p, h, cell, target);
        const uint16_t key = p.queue.front();
        p.queue.erase(p.queue.begin());
        return key;
      }
    }
  }
  if (best >= 0 && best != cell && StepTo(p, cell, FirstStep(paths, cell, best), word, now)) {
    return word;
  }
  EndTurn(p, now);
  return done;
}

// Notes what changed on the board since the party last looked: heroes fallen or struck.
void Watch(Party& p) {
  for (int h = 1; h <= 4; ++h) {
    const int at = CellOfEntity(h);
    const int health = Health(h);
    if (p.lastCell[h] >= 0 && at < 0) {  // killed by a blow (now of kind 3) or a trap
      p.fellHeroes.push_back(h);
      p.fellCells.push_back(p.lastCell[h]);
      ++p.fights[p.lastCell[h]];
    } else if (at >= 0 && p.lastCell[h] >= 0 && health < p.lastHealth[h]) {
      ++p.fights[at];
    }
    p.lastCell[h] = at;
    p.lastHealth[h] = health;
  }
}

}  // namespace

void StartParty(Party& party, uint32_t seed, int turnLimit, const PartyStart& start) {
  party = Party{};
  party.seed = seed;
  party.turnLimit = turnLimit;
  for (int j = 1; j <= 4; ++j) {
    party.lastCell[j] = start.cell[j];
    party.startLife[j] = std::max(1, start.life[j]);
    party.lastHealth[j] = start.health[j];
  }
  party.rng = seed * 2654435761ull + 1;
}

bool PartyKey(Party& p, uint32_t hundredths, uint16_t& word) {
  if (!MapSectionSeen) return false;
  Watch(p);
  if (QuestEndState != 0) {
    p.end = QuestEndState == 3 ? GameEnd::Won : GameEnd::Lost;
    throw machine::MachineStop{PartyStop};
  }
  const int h = CurrentEntity;
  if (h < 1 || h > 4 || !HeroStands(h)) {
    if (p.turn.open) EndTurn(p, hundredths);
    return false;
  }
  const int cell = CellOfEntity(h);

  if (!p.turn.open || p.turn.hero != h) {
    // A new turn begins once the settle pause is over and the turn's greeting stands.
    const std::string greeting = Entities[h].Name.str() + " make your move...";
    if (p.turn.open) {
      EndTurn(p, hundredths);  // the last turn ended as the party did not foresee
      return false;
    }
    if (hundredths < p.lastEnd + SettleWait || MessageLines[6].str() != greeting) return false;
    p.turn = Party::Turn{};
    p.turn.hero = h;
    p.turn.open = true;
    p.turn.moves = Entities[h].Walk;
    p.queue.clear();
    if (++p.heroTurns > p.turnLimit) {
      p.end = GameEnd::Stalled;
      throw machine::MachineStop{PartyStop};
    }
    if (Shop(p, h)) {
      word = p.queue.front();
      p.queue.erase(p.queue.begin());
      return true;
    }
  }

  if (!p.queue.empty()) {
    word = p.queue.front();
    p.queue.erase(p.queue.begin());
    // The blow of the target choice the game offered after the last move ends the turn.
    if (p.queue.empty() && p.turn.autoTarget && p.turn.attacked) EndTurn(p, hundredths);
    return true;
  }

  if (p.turn.expect >= 0 && cell != p.turn.expect) {
    // Not where the party meant to be (a door held, an effect moved him): end the turn.
    p.turn.expect = -1;
    if (p.turn.autoTarget) {
      EndTurn(p, hundredths);
      return false;
    }
    EndTurn(p, hundredths);
    word = Word("Bksp");
    return true;
  }
  p.turn.expect = -1;

  if (p.turn.autoTarget) {
    // The last move is made: the game offers the target choice if anything stands around,
    // else the turn has ended already.
    if (!AnyTarget(cell)) {
      EndTurn(p, hundredths);
      return false;
    }
    const int target = BestTarget(p, h, cell);
    if (target >= 0) {
      Strike(p, h, cell, target);
      word = p.queue.front();
      p.queue.erase(p.queue.begin());
      return true;
    }
    EndTurn(p, hundredths);
    word = Word("Bksp");
    return true;
  }

  word = Decide(p, h, cell, hundredths);
  return true;
}

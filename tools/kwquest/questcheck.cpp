#include "kwquest/questcheck.h"

#include <algorithm>
#include <bitset>
#include <deque>
#include <map>

#include "board/board.h"
#include "board/quest_reader.h"
#include "console/runtime.h"
#include "rules/combat.h"
#include "rules/hero.h"
#include "shell/shell.h"

namespace {

constexpr int MostRecords = 98;
constexpr int Cells = BoardRows * BoardColumns;

// How many door edges a finding names before it counts the rest.
constexpr size_t NamedEdges = 4;

struct Findings {
  std::vector<Finding> list;
  void Fault(const std::string& name, const std::string& text) {
    list.push_back({Finding::Fault, name, text});
  }
  void Warn(const std::string& name, const std::string& text) {
    list.push_back({Finding::Warning, name, text});
  }
};

std::string Cell(int x, int y) {
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}
std::string Cell(int i) {
  return Cell(i % BoardColumns, i / BoardColumns);
}

// Indexes Entities directly, so n has to be a valid slot; callers take n from a loop over 1 to
// EntityCount or test HasRecord first.
std::string Named(int n) {
  return "entity " + std::to_string(n) + " (" + Entities[n].Name.str() + ")";
}

// Records count from 1, so the 0 of an empty cell has no record. This is the guard to pass before
// a number read from the board or from an effect is used as an index into Entities.
bool HasRecord(int n) {
  return n >= 1 && n <= EntityCount;
}

bool Wins(int code) {
  return code == EffectWinQuest || code == EffectWinAndRevealCell;
}

// An entity that can be fought or used: a monster or an object with a record.
bool Actor(int n) {
  return HasRecord(n) && n != InvisibleBlock &&
         (Entities[n].Kind == KindMonster || Entities[n].Kind == KindObject);
}

// The heroes who start: those the heroes line puts in play (all four when it puts none), on
// the board. The hero setup takes the others off the board.
bool StartsInPlay(int n) {
  bool any = false;
  for (int j = 1; j <= 4; ++j) any = any || HeroInPlay[j] == 1;
  return n >= 1 && n <= 4 && n <= EntityCount && (!any || HeroInPlay[n] == 1);
}

// Whether a hero crosses from one cell into its neighbour, with keys of these colours in the
// party's hands, as the game's own step test answers it: one area, a plain or a secret door
// are open to everybody; a red or blue door opens to its key and stays open for everybody.
bool Crosses(int from, int to, bool red, bool blue) {
  const int x = from % BoardColumns, y = from / BoardColumns;
  const int nx = to % BoardColumns, ny = to / BoardColumns;
  return CouldStep(int16_t(x), int16_t(y), int16_t(nx), int16_t(ny), {}, {red, blue});
}

// The cells next to i, on the board.
std::vector<int> Neighbours(int i) {
  const int x = i % BoardColumns, y = i / BoardColumns;
  std::vector<int> out;
  if (x + 1 < BoardColumns) out.push_back(i + 1);
  if (x > 0) out.push_back(i - 1);
  if (y + 1 < BoardRows) out.push_back(i + BoardColumns);
  if (y > 0) out.push_back(i - BoardColumns);
  return out;
}

// The connected stretches of equal floor: an area, as the heroes' sight and the walls know it.
std::vector<int> Areas() {
  std::vector<int> area(Cells, -1);
  int next = 0;
  for (int start = 0; start < Cells; ++start) {
    if (area[size_t(start)] >= 0) continue;
    std::deque<int> queue = {start};
    area[size_t(start)] = next;
    while (!queue.empty()) {
      const int i = queue.front();
      queue.pop_front();
      for (int n : Neighbours(i)) {
        if (area[size_t(n)] < 0 && FloorLayer[n] == FloorLayer[i]) {
          area[size_t(n)] = next;
          queue.push_back(n);
        }
      }
    }
    ++next;
  }
  return area;
}

// What the heroes can do on the board, followed as the rules let a look at the file follow
// it: the heroes walk from their start cells through open and secret doors; a red or blue door
// opens once some hero can take a key of its colour (keys pass from hand to hand only through
// a door opened for everybody, so one key anywhere in reach opens every door of its colour the
// heroes come to); a monster a hero can step next to can be killed, and an object used, both
// handing over their keys and acting out their effect; a killed monster and an object that
// leaves the board free their cell. Fights are assumed won, and nothing that closes a way
// (an entity put into a corridor, a hero killed by a trap) is followed.
struct Reach {
  uint8_t board[Cells];      // the entity layer as the heroes' deeds leave it
  bool reached[Cells] = {};  // a hero can stand there
  bool touched[Cells] = {};  // a hero can stand next to it, through an edge it can cross
  // The entities fought or used there, each once: effects 16 that put each other into a cell
  // come to an end.
  std::bitset<EntitySlots + 1> acted[Cells];
  bool red = false, blue = false;
  std::vector<int> teleports;             // the cells the used teleports lead to
  std::vector<std::pair<int, int>> wins;  // entity and cell of each winner taken
};

// A cell a hero can stand in: empty, or held by a hero (heroes make way and jump each other).
bool Standable(const Reach& r, int i) {
  const int n = r.board[i];
  return n == 0 || (n >= 1 && n <= 4 && Entities[n].Kind == KindHero);
}

// Whether a hero in cell `from` reaches into `to`, to stand there or to fight or use what
// stands there. A locked door opens to a hero with its key who presses toward it, even when a
// figure stands on its far side: the step is refused, but the jump over that figure, tried
// next, unlocks the door, which then stays open for blows and for everybody.
bool ReachesInto(const Reach& r, int from, int to) {
  return Crosses(from, to, r.red, r.blue);
}

// The hero fights or uses what stands in cell i; true when anything changed for the reach.
void Act(Reach& r, int i) {
  const int n = r.board[i];
  r.acted[i].set(size_t(n));
  if (!Actor(n)) return;
  const SpecialEntity& e = Entities[n];
  r.red = r.red || e.RedKeys > 0;
  r.blue = r.blue || e.BlueKeys > 0;
  const int code = e.Effect[1];
  int after = e.Kind == KindMonster ? 0 : n;  // a killed monster leaves the board
  if (code > 0) {
    const int c = e.Effect[2], row = e.Effect[3];
    const bool onBoard = OnBoard(int16_t(c), int16_t(row));
    const int target = onBoard ? CellIndex(c, row) : -1;
    switch (code) {
      case EffectRedKey:
        r.red = true;
        break;
      case EffectBlueKey:
        r.blue = true;
        break;
      case EffectTeleport:
        if (onBoard) r.teleports.push_back(target);
        break;
      case EffectSummon:
      case EffectSummonAndReveal:
        if (onBoard && target != i && r.board[target] == 0) r.board[target] = SummonedEntity;
        break;
      case EffectReplaceObject:
        if (e.Effect[2] >= 1 && e.Effect[2] <= EntitySlots) after = e.Effect[2];
        break;
      default:
        if (Wins(code)) r.wins.push_back({n, i});
    }
    if (e.Effect[5] == RemovedAfterUse) after = 0;
  }
  r.board[i] = uint8_t(after);
}

void Flood(Reach& r) {
  bool changed = true;
  while (changed) {
    changed = false;
    std::deque<int> queue;
    for (int i = 0; i < Cells; ++i) {
      if (r.reached[i]) queue.push_back(i);
    }
    while (!queue.empty()) {
      const int i = queue.front();
      queue.pop_front();
      for (int n : Neighbours(i)) {
        if (!ReachesInto(r, i, n)) continue;
        r.touched[n] = true;
        if (!r.reached[n] && Standable(r, n)) {
          r.reached[n] = true;
          queue.push_back(n);
        }
      }
    }
    for (int i = 0; i < Cells; ++i) {
      if (r.touched[i] && r.board[i] != 0 && !r.acted[i].test(r.board[i])) {
        Act(r, i);
        changed = true;
      }
    }
    for (int to : r.teleports) {
      if (!r.reached[to] && r.board[to] == 0) {
        r.reached[to] = true;
        changed = true;
      }
    }
  }
}

Reach StartReach() {
  Reach r;
  for (int i = 0; i < Cells; ++i) {
    const int n = SpecialLayer[i];
    r.board[i] = SpecialLayer[i];
    if (n >= 1 && n <= 4 && !StartsInPlay(n)) r.board[i] = 0;
  }
  for (int i = 0; i < Cells; ++i) {
    const int n = r.board[i];
    if (!StartsInPlay(n)) continue;
    r.reached[i] = true;
    r.red = r.red || Entities[n].RedKeys > 0;
    r.blue = r.blue || Entities[n].BlueKeys > 0;
  }
  return r;
}

// Where the keys of one colour are to be had: the heroes' own, and those of the monsters and
// objects on the board (held, or given by effect 8 or 9).
std::vector<std::string> KeyPlaces(bool red) {
  std::vector<std::string> places;
  for (int i = 0; i < Cells; ++i) {
    const int n = SpecialLayer[i];
    if (!HasRecord(n) || n == InvisibleBlock) continue;
    const SpecialEntity& e = Entities[n];
    const bool hero = StartsInPlay(n), actor = Actor(n);
    if (!hero && !actor) continue;
    const bool holds = (red ? e.RedKeys : e.BlueKeys) > 0;
    const bool gives = actor && e.Effect[1] == (red ? EffectRedKey : EffectBlueKey);
    if (holds || gives) places.push_back(Named(n) + " at " + Cell(i));
  }
  return places;
}

std::string Listed(const std::vector<std::string>& items) {
  std::string out;
  for (size_t k = 0; k < items.size() && k < NamedEdges; ++k) out += (k ? ", " : "") + items[k];
  if (items.size() > NamedEdges)
    out += " and " + std::to_string(items.size() - NamedEdges) + " more";
  return out;
}

// The locked edges of one colour: "between A and B", those that also have a plain or secret
// door left out (they are open anyway).
std::vector<std::string> LockedEdges(int colour) {
  std::vector<std::string> edges;
  for (int y = 0; y < BoardRows; ++y) {
    for (int x = 0; x < BoardColumns; ++x) {
      const int west = DoorOf(x, y) & 15, north = DoorOf(x, y) >> 4;
      if (x > 0 && (west & colour) && !(west & (DoorOpen | DoorSecret))) {
        edges.push_back("between " + Cell(x - 1, y) + " and " + Cell(x, y));
      }
      if (y > 0 && (north & colour) && !(north & (DoorOpen | DoorSecret))) {
        edges.push_back("between " + Cell(x, y - 1) + " and " + Cell(x, y));
      }
    }
  }
  return edges;
}

void CheckKeysAndDoors(const Reach& r, Findings& out) {
  for (const bool red : {true, false}) {
    const char* colour = red ? "red" : "blue";
    const std::vector<std::string> doors = LockedEdges(red ? DoorRed : DoorBlue);
    const std::vector<std::string> keys = KeyPlaces(red);
    if (!doors.empty() && !(red ? r.red : r.blue)) {
      std::string text = "the " + std::string(colour) + " door" + (doors.size() > 1 ? "s " : " ") +
                         Listed(doors) + " never open" + (doors.size() > 1 ? "" : "s") + ": ";
      if (keys.empty()) {
        text += "there is no " + std::string(colour) + " key on the board";
      } else {
        text += "no hero can reach a " + std::string(colour) + " key (" + Listed(keys) + ")";
      }
      out.Fault("door-never-opens", text);
    }
    if (doors.empty() && !keys.empty()) {
      out.Warn("key-opens-nothing", Listed(keys) + (keys.size() > 1 ? " give" : " gives") + " a " +
                                        colour + " key, but no door on the board is " + colour);
    }
  }
}

// Heroes who cannot get out of the area they start in, while the party's reach goes beyond it:
// nobody can ever join them or they anybody.
void CheckShutIn(const Reach& r, Findings& out) {
  const std::vector<int> area = Areas();
  for (int start = 0; start < Cells; ++start) {
    const int hero = r.board[start];
    if (!StartsInPlay(hero) || SpecialLayer[start] != hero) continue;
    const int home = area[size_t(start)];
    bool beyond = false;
    for (int i = 0; i < Cells; ++i) beyond = beyond || (r.reached[i] && area[size_t(i)] != home);
    if (!beyond) continue;
    // This hero alone, on the board as the party leaves it.
    bool reached[Cells] = {};
    reached[start] = true;
    std::deque<int> queue = {start};
    bool leaves = false;
    while (!queue.empty() && !leaves) {
      const int i = queue.front();
      queue.pop_front();
      leaves = area[size_t(i)] != home;
      std::vector<int> next;
      for (int n : Neighbours(i)) {
        if (!ReachesInto(r, i, n)) continue;
        if (Standable(r, n)) next.push_back(n);
        const int e = SpecialLayer[n];
        if (Actor(e) && Entities[e].Effect[1] == EffectTeleport &&
            OnBoard(Entities[e].Effect[2], Entities[e].Effect[3])) {
          next.push_back(CellIndex(Entities[e].Effect[2], Entities[e].Effect[3]));
        }
      }
      for (int n : next) {
        if (!reached[n]) {
          reached[n] = true;
          queue.push_back(n);
        }
      }
    }
    if (!leaves) {
      out.Fault("hero-shut-in", Named(hero) + " at " + Cell(start) +
                                    " cannot leave its area: no door that opens and no teleport "
                                    "leads out of it");
    }
  }
}

void CheckGoal(const Reach& r, Findings& out) {
  bool monsterAtStart = false;
  for (int i = 0; i < Cells; ++i) {
    monsterAtStart =
        monsterAtStart || (HasRecord(SpecialLayer[i]) && SpecialLayer[i] != InvisibleBlock &&
                           Entities[SpecialLayer[i]].Kind == KindMonster);
  }
  const bool byMonsters = QuestGoal == 1;
  if (byMonsters && !monsterAtStart) {
    out.Fault("won-at-once",
              "the goal is 1 (no monster left) and no monster stands on the board: the quest is "
              "won after the first turn");
  }
  // What is left on the board, never fought or used: monsters and winners out of reach.
  std::vector<std::string> winners;
  for (int i = 0; i < Cells; ++i) {
    const int n = r.board[i];
    if (!Actor(n) || r.acted[i].test(size_t(n))) continue;
    const SpecialEntity& e = Entities[n];
    if (e.Kind == KindMonster) {
      if (byMonsters) {
        out.Fault("unreachable-monster",
                  Named(n) + " at " + Cell(i) +
                      ": no hero can reach it, and the quest is won only when no monster is left");
      } else {
        out.Warn("unreachable-monster", Named(n) + " at " + Cell(i) + ": no hero can reach it");
      }
    }
    if (Wins(e.Effect[1])) winners.push_back(Named(n) + " at " + Cell(i));
  }
  if (!byMonsters && r.wins.empty()) {
    bool anyWinner = false;
    for (int n = 1; n <= EntityCount; ++n)
      anyWinner = anyWinner || (Actor(n) && Wins(Entities[n].Effect[1]));
    if (!anyWinner) {
      out.Fault("cannot-win",
                "the goal is not 1 and no monster or object has effect 20 or 21: nothing wins "
                "the quest");
    } else if (winners.empty()) {
      out.Fault("cannot-win",
                "the goal is not 1 and what wins the quest never comes onto the board within the "
                "heroes' reach");
    } else {
      out.Fault("cannot-win",
                "the goal is not 1 and no hero can reach what wins the quest: " + Listed(winners));
    }
  } else {
    for (const std::string& winner : winners) {
      out.Warn("unreachable-winner", winner + " would win the quest, but no hero can reach it");
    }
  }
}

void CheckReach(Findings& out) {
  Reach r = StartReach();
  Flood(r);
  CheckKeysAndDoors(r, out);
  CheckShutIn(r, out);
  CheckGoal(r, out);
}

void CheckHeader(Findings& out) {
  if (QuestTitle.empty()) out.Warn("no-title", "the quest has no title");
  int inPlay = 0;
  for (int j = 1; j <= 4; ++j) {
    if (HeroInPlay[j] == 1) ++inPlay;
    if (HeroInPlay[j] > 1) {
      out.Warn("heroes-line", "hero " + std::to_string(j) + "'s place in the heroes line holds " +
                                  std::to_string(HeroInPlay[j]) + ", not 0 or 1");
    }
  }
  if (inPlay == 0) {
    out.Warn("no-hero-in-play", "no hero is in play: the player has to choose them in the setup");
  }
}

void CheckRecords(Findings& out) {
  for (int j = EntityCount + 1; j <= 4; ++j) {
    out.Fault("hero-missing", "the record of hero " + std::to_string(j) + " is missing");
  }
  for (int n = 1; n <= EntityCount; ++n) {
    const SpecialEntity& e = Entities[n];
    const std::string who = Named(n);
    if (n <= 4 && e.Kind != KindHero) {
      out.Fault("hero-kind",
                who + " is a hero's record, but its Kind is " + std::to_string(e.Kind));
    } else if (n > 4 && e.Kind == KindHero) {
      out.Fault("hero-kind", who + " has Kind 1, but only entities 1 to 4 are heroes");
    } else if (e.Kind < KindHero || e.Kind > KindScenery) {
      out.Warn("kind", who + " has Kind " + std::to_string(e.Kind) + ", not 1 to 4");
    }
    const int code = e.Effect[1];
    if (code > HighestEffect) {
      out.Warn("effect-code",
               who + " has effect code " + std::to_string(code) + ", not 0 to 21: it acts as 1");
    }
    if (code > 0 && e.Kind == KindScenery) {
      out.Warn("effect-on-scenery",
               who + " has effect code " + std::to_string(code) + ", but Kind 4 can never be used");
    }
    if (e.Picture > HighestPicture) {
      out.Warn("picture", who + " has picture " + std::to_string(e.Picture) + ", past the last (" +
                              std::to_string(HighestPicture) + "): it is not drawn");
    }
    // The picture after use is the low byte of the field.
    const int after = e.Effect[5];
    const int afterPicture = int8_t(after & 0xFF);
    if (after > 0 && after != RemovedAfterUse &&
        (afterPicture < 1 || afterPicture > HighestPicture)) {
      out.Warn("after-picture",
               who + ": the picture after use, " + std::to_string(after) + ", has no picture");
    }
    if (e.Orientation < 0 || e.Orientation > 2) {
      out.Warn("orientation",
               who + " has orientation " + std::to_string(e.Orientation) + ", not 0, 1 or 2");
    }
    if (code >= EffectTeleport && code <= EffectSummonAndReveal &&
        !OnBoard(e.Effect[2], e.Effect[3])) {
      out.Fault("effect-cell", who + ": effect " + std::to_string(code) + " points at " +
                                   Cell(e.Effect[2], e.Effect[3]) + ", off the board");
    }
    if ((code == EffectSummon || code == EffectSummonAndReveal) && !HasRecord(SummonedEntity)) {
      out.Warn("effect-entity", who + ": effect " + std::to_string(code) +
                                    " puts entity 9 on the board, which has no record");
    }
    if (code == EffectReplaceObject && !HasRecord(e.Effect[2]) && e.Effect[2] != InvisibleBlock) {
      out.Warn("effect-entity", who + ": effect 16 puts entity " + std::to_string(e.Effect[2]) +
                                    " on the board, which has no record");
    }
    if (e.Kind == KindHero || e.Kind == KindMonster) {
      if (e.Life <= 0) out.Warn("no-life", who + " has Life " + std::to_string(e.Life));
      if (e.Mind <= 0) out.Warn("no-mind", who + " has Mind " + std::to_string(e.Mind));
    }
    if (e.Kind == KindHero && e.Walk <= 0) {
      out.Fault("hero-walk", who + " has Walk " + std::to_string(e.Walk) + ": no usable turn");
    }
  }
}

// Where each entity number stands.
std::map<int, std::vector<std::pair<int, int>>> Places() {
  // The scan goes row by row, so each list is ordered by y and then x: front() is the topmost,
  // leftmost cell, and back() the one a scan of the board meets last. Empty cells are left out, so
  // a number without an entry is nowhere on the board.
  std::map<int, std::vector<std::pair<int, int>>> places;
  for (int y = 0; y < BoardRows; ++y) {
    for (int x = 0; x < BoardColumns; ++x) {
      if (int n = CellOf(SpecialLayer, x, y)) places[n].push_back({x, y});
    }
  }
  return places;
}

void CheckBoard(Findings& out) {
  const auto places = Places();
  for (const auto& [n, cells] : places) {
    const auto [x, y] = cells.front();
    if (n != InvisibleBlock && !HasRecord(n)) {
      out.Warn("no-record", "cell " + Cell(x, y) + " holds entity " + std::to_string(n) +
                                ", which has no record");
      continue;
    }
    if (n == InvisibleBlock) continue;
    const SpecialEntity& e = Entities[n];
    if ((e.Kind == KindHero || e.Kind == KindMonster) && cells.size() > 1) {
      out.Warn("two-cells", Named(n) + " stands in " + std::to_string(cells.size()) +
                                " cells; it acts only from the last");
    }
    if (e.Kind >= KindHero && e.Kind <= KindObject && e.Picture <= 0) {
      out.Warn("not-drawn", Named(n) + " at " + Cell(x, y) + " has picture " +
                                std::to_string(e.Picture) + ": it is not drawn");
    }
  }
  for (int j = 1; j <= 4 && j <= EntityCount; ++j) {
    if (places.count(j)) continue;
    if (StartsInPlay(j)) {
      out.Fault("hero-off-board", "hero " + std::to_string(j) + " is not on the board");
    } else {
      out.Warn("hero-off-board", "hero " + std::to_string(j) +
                                     " is not on the board (the heroes line leaves it "
                                     "at home, but the player may choose it)");
    }
  }
}

void CheckDoorPlaces(Findings& out) {
  for (int y = 0; y < DoorRows; ++y) {
    for (int x = 0; x < DoorColumns; ++x) {
      const int west = DoorOf(x, y) & 15, north = DoorOf(x, y) >> 4;
      if (west) {
        if (y >= BoardRows || x == 0 || x == BoardColumns) {
          out.Warn("door-on-edge",
                   "a door on the board's outer edge, west nibble of edge cell " + Cell(x, y));
        } else if (CellOf(FloorLayer, x - 1, y) == CellOf(FloorLayer, x, y)) {
          out.Warn("door-inside-area", "the door between " + Cell(x - 1, y) + " and " + Cell(x, y) +
                                           " joins one floor area: it does nothing");
        }
      }
      if (north) {
        if (x >= BoardColumns || y == 0 || y == BoardRows) {
          out.Warn("door-on-edge",
                   "a door on the board's outer edge, north nibble of edge cell " + Cell(x, y));
        } else if (CellOf(FloorLayer, x, y - 1) == CellOf(FloorLayer, x, y)) {
          out.Warn("door-inside-area", "the door between " + Cell(x, y - 1) + " and " + Cell(x, y) +
                                           " joins one floor area: it does nothing");
        }
      }
    }
  }
}

// Texts the game shows byte by byte in the PC character set: a control character, or a
// character an editor wrote in UTF-8 (two to four bytes, each of which the game shows as a
// character of its own).
void CheckText(const std::string& where, const std::string& text, Findings& out) {
  for (size_t k = 0; k < text.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(text[k]);
    if (c < 32 || c == 127) {
      out.Warn("not-pc-text", where + " holds the control character " + std::to_string(c) +
                                  ", which the game shows as a symbol");
      return;
    }
    const size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 1;
    if (c < 0xC2 || c > 0xF4 || k + length > text.size()) continue;
    bool sequence = true;
    for (size_t j = 1; j < length; ++j) {
      sequence = sequence && (static_cast<unsigned char>(text[k + j]) & 0xC0) == 0x80;
    }
    if (!sequence) continue;
    out.Warn("not-pc-text", where + " holds \"" + text.substr(k, length) +
                                "\" written in UTF-8: the game shows its " +
                                std::to_string(length) +
                                " bytes as as many characters of the PC character set");
    return;
  }
}

void CheckTexts(Findings& out) {
  CheckText("the title", QuestTitle.str(), out);
  CheckText("the author", QuestAuthor.str(), out);
  for (int k = 1; k <= 4; ++k) {
    CheckText("briefing line " + std::to_string(k), Briefing[k].str(), out);
  }
  for (int n = 1; n <= EntityCount; ++n) {
    CheckText(Named(n) + "'s name", Entities[n].Name.str(), out);
    CheckText(Named(n) + "'s message 1", Entities[n].Message1.str(), out);
    CheckText(Named(n) + "'s message 2", Entities[n].Message2.str(), out);
  }
}

}  // namespace

std::vector<Finding> CheckLoadedQuest() {
  Findings out;
  CheckHeader(out);
  CheckTexts(out);
  CheckRecords(out);
  CheckBoard(out);
  CheckDoorPlaces(out);
  CheckReach(out);
  return out.list;
}

namespace {

// What the file itself shows besides what the reader makes of it: a byte-order mark, more
// records than the reader takes, a map part that ends early (which the reader takes as 0s
// when it loaded the file at all).
void CheckFileText(const std::string& name, bool loaded, Findings& out) {
  DosFile file;
  if (OpenForReading(file, "QUESTS\\" + name + ".QST") != 0) return;
  if (LoadTextFile(file) != 0) {
    CloseFile(file);
    return;
  }
  if (HasByteOrderMark(file.readBuffer)) {
    out.Warn("byte-order-mark",
             "the file begins with a UTF-8 byte-order mark; the game skips it, but a DOS text "
             "file has none");
    file.readPos = 3;
  }
  std::string line;
  bool mapLine = false;
  int records = 0, fields = 0;
  constexpr int HeaderFields = 10, RecordFields = 23;
  while (ReadTextLine(file, line)) {
    if (!line.empty() && line[0] == '#') {
      mapLine = true;
      break;
    }
    if (!line.empty() && line[0] == '|') continue;
    if (++fields > HeaderFields && (fields - HeaderFields) % RecordFields == 1) ++records;
  }
  if (records > MostRecords && mapLine) {
    out.Warn("too-many-records",
             "the file holds " + std::to_string(records) +
                 " entity records, more than 98: the reader stops after the 99th and never "
                 "reads the map (saved from the editor, the board would be blank)");
  }
  if (mapLine) {
    // The three layers, each after its label line, one value a line; blank lines before a
    // value are skipped.
    const int wanted = 2 * BoardRows * BoardColumns + DoorRows * DoorColumns;
    const int layers[3] = {BoardRows * BoardColumns, DoorRows * DoorColumns,
                           BoardRows * BoardColumns};
    int values = 0;
    bool ended = false;
    for (int layer = 0; layer < 3 && !ended; ++layer) {
      if (!ReadTextLine(file, line)) ended = true;
      for (int i = 0; i < layers[layer] && !ended; ++i) {
        bool got = false;
        while (!got && ReadTextLine(file, line)) {
          got = line.find_first_not_of(" \t") != std::string::npos;
        }
        if (got) {
          ++values;
        } else {
          ended = true;
        }
      }
    }
    bool endLine = false;
    while (!endLine && ReadTextLine(file, line)) endLine = line.starts_with("| end of file.");
    if (values < wanted) {
      out.Warn("map-ends-early", "the map part ends early: " + std::to_string(values) + " of " +
                                     std::to_string(wanted) + " values" +
                                     (endLine ? "" : " and no \"| end of file.\" line") +
                                     (loaded ? " (the reader takes the rest as 0: the file "
                                               "may have been cut short)"
                                             : " (the file may have been cut short)"));
    }
  }
  CloseFile(file);
}

}  // namespace

std::vector<Finding> CheckQuest(const std::string& name) {
  // A fresh state, so nothing of a quest checked before shows through.
  ResetGameState();
  InitEntityDefaults();
  LoadQuest(name);

  Findings out;
  const QuestReadReport& read = ReadReport;
  const std::string failure = FailureMessage(read);
  CheckFileText(name, failure.empty(), out);
  if (!failure.empty()) {
    out.Fault("cannot-load", "the reader says: " + failure);
    return out.list;
  }
  if (read.fieldErrors > 0) {
    out.Warn("field-errors", "the reader found " + std::to_string(read.fieldErrors) +
                                 " malformed number fields (they keep earlier values)");
  }
  if (read.entities == 0) {
    out.Fault("no-records", "the quest has no entity records");
    return out.list;
  }
  if (read.status != QuestReadReport::Read) {
    out.Fault("no-map",
              "the quest has no map part (no line beginning with '#'): it cannot be played");
    return out.list;
  }
  for (Finding& finding : CheckLoadedQuest()) out.list.push_back(finding);
  return out.list;
}

bool HasFault(const std::vector<Finding>& findings) {
  return std::any_of(findings.begin(), findings.end(),
                     [](const Finding& f) { return f.severity == Finding::Fault; });
}

std::string FindingLine(const Finding& finding) {
  return std::string(finding.severity == Finding::Fault ? "fault " : "warning ") + finding.name +
         ": " + finding.text;
}

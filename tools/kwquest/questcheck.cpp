/*
 * Judges a quest by loading it with the game's reader and then inspecting the global state that
 * the load leaves behind. CheckQuest resets that state, loads the quest, looks at the raw text for
 * things the state cannot show, and stops early when the reader failed or got no records or no
 * map. Otherwise CheckLoadedQuest runs the checks in turn: header, records, board, doors, reach.
 * They share nothing but the game state and the list of findings they append to. Records come
 * before reach, so a bad target cell is already reported when the search passes over it.
 */
#include "kwquest/questcheck.h"

#include <deque>
#include <map>

#include "board/board.h"
#include "board/quest_reader.h"
#include "console/runtime.h"
#include "rules/combat.h"
#include "shell/shell.h"

namespace {

using Findings = std::vector<std::string>;

std::string Cell(int x, int y) {
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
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

// The door nibble on the edge between two neighbouring cells of the board.
int EdgeDoors(int x, int y, int nx, int ny) {
  // A cell stores only its west door (low nibble) and north door (high nibble). Going west or
  // north therefore reads the cell itself, going east or south reads the neighbour: from (3, 2) to
  // (4, 2) the door is the low nibble of DoorOf(4, 2).
  if (nx < x) return DoorOf(x, y) & 15;
  if (nx > x) return DoorOf(nx, y) & 15;
  if (ny < y) return DoorOf(x, y) >> 4;
  return DoorOf(x, ny) >> 4;
}

// Cells of one floor area are open to each other; between two areas it takes a door, and any
// nonzero nibble will do, whatever its colour. The two cells must be neighbours on the board.
bool Crossable(int x, int y, int nx, int ny) {
  return CellOf(FloorLayer, x, y) == CellOf(FloorLayer, nx, ny) || EdgeDoors(x, y, nx, ny) != 0;
}

// An object that leaves the board when it is used.
bool Vanishes(const SpecialEntity& e) {
  return e.Effect[1] > EffectNone && e.Effect[5] == RemovedAfterUse;
}

// An entity that wins the quest when it is used.
bool Wins(const SpecialEntity& e) {
  return e.Effect[1] == EffectWinQuest || e.Effect[1] == EffectWinAndRevealCell;
}

// Whether a hero can ever walk through the cell: monsters can be killed, some objects go
// away when used; furniture, invisible blocks and lasting objects stay in the way.
bool Passable(int x, int y) {
  const int n = CellOf(SpecialLayer, x, y);
  if (n == 0) return true;
  // Must come before the lookup below: neither an invisible block nor a number without a record
  // may index Entities, and both count as blocking.
  if (n == InvisibleBlock || !HasRecord(n)) return false;
  const SpecialEntity& e = Entities[n];
  if (e.Kind == KindHero || e.Kind == KindMonster) return true;
  return e.Kind == KindObject && Vanishes(e);
}

void CheckHeader(Findings& out) {
  if (QuestTitle.empty()) out.push_back("the quest has no title");
  int inPlay = 0;
  for (int j = 1; j <= 4; ++j) {
    // Only an exact 1 counts as in play. If the sole nonzero place holds 2, the quest gets two
    // findings: the odd value and that no hero is in play.
    if (HeroInPlay[j] == 1) ++inPlay;
    if (HeroInPlay[j] > 1) {
      out.push_back("hero " + std::to_string(j) + "'s place in the heroes line holds " +
                    std::to_string(HeroInPlay[j]) + ", not 0 or 1");
    }
  }
  if (inPlay == 0) out.push_back("no hero is in play");
}

void CheckRecords(Findings& out) {
  // Runs only when there are fewer than four records: with EntityCount 2 it names heroes 3 and 4.
  for (int j = EntityCount + 1; j <= 4; ++j) {
    out.push_back("the record of hero " + std::to_string(j) + " is missing");
  }
  for (int n = 1; n <= EntityCount; ++n) {
    const SpecialEntity& e = Entities[n];
    const std::string who = Named(n);
    // The Kind tests form one chain, so a record gets at most one finding about its Kind. The hero
    // slots come first: entity 2 with Kind 9 is reported as a hero's record, not as out of range.
    if (n <= 4 && e.Kind != KindHero) {
      out.push_back(who + " is a hero's record, but its Kind is " + std::to_string(e.Kind));
    } else if (n > 4 && e.Kind == KindHero) {
      out.push_back(who + " has Kind 1, but only entities 1 to 4 are heroes");
    } else if (e.Kind < KindHero || e.Kind > KindScenery) {
      out.push_back(who + " has Kind " + std::to_string(e.Kind) + ", not 1 to 4");
    }
    const int code = e.Effect[1];
    if (code > HighestEffect) {
      out.push_back(who + " has effect code " + std::to_string(code) + ", not 0 to 21");
    }
    if (code > EffectNone && e.Kind == KindScenery) {
      out.push_back(who + " has effect code " + std::to_string(code) +
                    ", but Kind 4 can never be used");
    }
    if (e.Picture > HighestPicture) {
      out.push_back(who + " has picture " + std::to_string(e.Picture) + ", past the last (" +
                    std::to_string(HighestPicture) + "): it is not drawn");
    }
    // The picture after use is the low byte of the field.
    const int after = e.Effect[5];
    // The low byte is read as signed. A field of 300 gives 44 and is judged as picture 44; a field
    // of 200 gives -56 and is reported. Zero and negative fields are let through by the test on
    // the whole value, and so is RemovedAfterUse, which is no picture at all.
    const int afterPicture = int8_t(after & 0xFF);
    if (after > 0 && after != RemovedAfterUse &&
        (afterPicture < 1 || afterPicture > HighestPicture)) {
      out.push_back(who + ": the picture after use, " + std::to_string(after) + ", has no picture");
    }
    if (e.Orientation < 0 || e.Orientation > 2) {
      out.push_back(who + " has orientation " + std::to_string(e.Orientation) + ", not 0, 1 or 2");
    }
    // For the codes from EffectTeleport to EffectSummonAndReveal, Effect[2] and Effect[3] are
    // taken as the x and y of a target cell. The range test relies on the numeric order of these
    // codes.
    if (code >= EffectTeleport && code <= EffectSummonAndReveal &&
        !OnBoard(e.Effect[2], e.Effect[3])) {
      out.push_back(who + ": effect " + std::to_string(code) + " points at " +
                    Cell(e.Effect[2], e.Effect[3]) + ", off the board");
    }
    if ((code == EffectSummon || code == EffectSummonAndReveal) && !HasRecord(SummonedEntity)) {
      out.push_back(who + ": effect " + std::to_string(code) +
                    " puts entity 9 on the board, which has no record");
    }
    // Here Effect[2] is an entity number rather than a column. InvisibleBlock is accepted although
    // it has no record, as it may stand on the board by itself.
    if (code == EffectReplaceObject && !HasRecord(e.Effect[2]) && e.Effect[2] != InvisibleBlock) {
      out.push_back(who + ": effect 16 puts entity " + std::to_string(e.Effect[2]) +
                    " on the board, which has no record");
    }
    // Life and Mind matter only for creatures; objects and scenery may hold 0 there without a
    // finding.
    if (e.Kind == KindHero || e.Kind == KindMonster) {
      if (e.Life <= 0) out.push_back(who + " has Life " + std::to_string(e.Life));
      if (e.Mind <= 0) out.push_back(who + " has Mind " + std::to_string(e.Mind));
    }
    if (e.Kind == KindHero && e.Walk <= 0) {
      out.push_back(who + " has Walk " + std::to_string(e.Walk) + ": no usable turn");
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
  // One round per entity number, not per cell: a number without a record that fills ten cells
  // gives one finding, which names the first of them.
  for (const auto& [n, cells] : places) {
    const auto [x, y] = cells.front();
    if (n != InvisibleBlock && !HasRecord(n)) {
      out.push_back("cell " + Cell(x, y) + " holds entity " + std::to_string(n) +
                    ", which has no record");
      // Without a record there is nothing more to look up, and Entities[n] must not be read.
      continue;
    }
    if (n == InvisibleBlock) continue;
    const SpecialEntity& e = Entities[n];
    if ((e.Kind == KindHero || e.Kind == KindMonster) && cells.size() > 1) {
      out.push_back(Named(n) + " stands in " + std::to_string(cells.size()) +
                    " cells; it acts only from the last");
    }
    // Complements the upper limit in CheckRecords: a picture of 0 or less is reported only for an
    // entity that stands on the board. Scenery is exempt.
    if (e.Kind >= KindHero && e.Kind <= KindObject && e.Picture <= 0) {
      out.push_back(Named(n) + " at " + Cell(x, y) + " has picture " + std::to_string(e.Picture) +
                    ": it is not drawn");
    }
  }
  for (int j = 1; j <= 4 && j <= EntityCount; ++j) {
    if (!places.count(j)) out.push_back("hero " + std::to_string(j) + " is not on the board");
  }
}

void CheckDoors(Findings& out) {
  bool redDoor = false, blueDoor = false;
  std::string redAt, blueAt;
  // Remembers the first door of each colour only, so a quest with many red doors and no red key
  // gets a single finding. The colours are separate bits, and one nibble may set both.
  auto note = [&](int nibble, const std::string& where) {
    if ((nibble & DoorRed) && !redDoor) {
      redDoor = true;
      redAt = where;
    }
    if ((nibble & DoorBlue) && !blueDoor) {
      blueDoor = true;
      blueAt = where;
    }
  };
  // The door layer is walked by its own dimensions, not the board's, because its edge cells also
  // hold the sides at x = BoardColumns and y = BoardRows.
  for (int y = 0; y < DoorRows; ++y) {
    for (int x = 0; x < DoorColumns; ++x) {
      const int west = DoorOf(x, y) & 15, north = DoorOf(x, y) >> 4;
      if (west) {
        // The edge test has to come first: at x = 0 the next branch would read the floor at column
        // -1, and at y = BoardRows a row outside the board.
        if (y >= BoardRows || x == 0 || x == BoardColumns) {
          out.push_back("a door on the board's outer edge, west nibble of edge cell " + Cell(x, y));
        } else if (CellOf(FloorLayer, x - 1, y) == CellOf(FloorLayer, x, y)) {
          out.push_back("the door between " + Cell(x - 1, y) + " and " + Cell(x, y) +
                        " joins one floor area: it does nothing");
        } else {
          // Only a door between two different floor areas asks for a key; those on the outer edge
          // or inside one area already have their own finding.
          note(west, "between " + Cell(x - 1, y) + " and " + Cell(x, y));
        }
      }
      if (north) {
        if (x >= BoardColumns || y == 0 || y == BoardRows) {
          out.push_back("a door on the board's outer edge, north nibble of edge cell " +
                        Cell(x, y));
        } else if (CellOf(FloorLayer, x, y - 1) == CellOf(FloorLayer, x, y)) {
          out.push_back("the door between " + Cell(x, y - 1) + " and " + Cell(x, y) +
                        " joins one floor area: it does nothing");
        } else {
          note(north, "between " + Cell(x, y - 1) + " and " + Cell(x, y));
        }
      }
    }
  }
  // A key counts if some hero, monster or object carries it or gives it by its effect. Whether
  // that entity is on the board or can be reached is not asked. Kind 4 is skipped because it can
  // never be used.
  bool redKey = false, blueKey = false;
  for (int n = 1; n <= EntityCount; ++n) {
    const SpecialEntity& e = Entities[n];
    if (e.Kind < KindHero || e.Kind > KindObject) continue;
    redKey = redKey || e.RedKeys > 0 || e.Effect[1] == EffectRedKey;
    blueKey = blueKey || e.BlueKeys > 0 || e.Effect[1] == EffectBlueKey;
  }
  if (redDoor && !redKey) {
    out.push_back("a red door " + redAt + ", but no red key anywhere in the quest");
  }
  if (blueDoor && !blueKey) {
    out.push_back("a blue door " + blueAt + ", but no blue key anywhere in the quest");
  }
}

// What the heroes could ever reach: every door counted open (keys are assumed found),
// killed monsters and used-up vanishing objects counted gone, teleports followed.
void CheckReach(Findings& out) {
  // Reached cells are those a hero can stand in; touched cells also include those a hero can only
  // stand beside. In a corridor of hero, furniture, monster, the furniture is touched but not
  // reached, so the search ends there and the monster stays untouched and is reported.
  bool reached[BoardRows][BoardColumns] = {};
  bool touched[BoardRows][BoardColumns] = {};
  std::deque<std::pair<int, int>> queue;
  // A cell enters the queue only on its first visit, which keeps the search finite even when
  // teleports lead in a circle.
  auto reach = [&](int x, int y) {
    if (!reached[y][x]) {
      reached[y][x] = true;
      touched[y][x] = true;
      queue.push_back({x, y});
    }
  };
  bool anyInPlay = false;
  for (int j = 1; j <= 4; ++j) anyInPlay = anyInPlay || HeroInPlay[j] == 1;
  for (int y = 0; y < BoardRows; ++y) {
    for (int x = 0; x < BoardColumns; ++x) {
      const int n = CellOf(SpecialLayer, x, y);
      // If no hero is in play, all heroes on the board become starting points. CheckHeader has
      // reported that fault already, and an empty search would add a finding for each monster.
      if (n >= 1 && n <= 4 && n <= EntityCount && (!anyInPlay || HeroInPlay[n] == 1)) {
        reach(x, y);
      }
    }
  }
  const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
  while (!queue.empty()) {
    const auto [x, y] = queue.front();
    queue.pop_front();
    for (int d = 0; d < 4; ++d) {
      const int nx = x + dx[d], ny = y + dy[d];
      // OnBoard must be tested before Crossable and the arrays are given nx and ny, which can be
      // -1 or one past the last cell.
      if (!OnBoard(int16_t(nx), int16_t(ny)) || !Crossable(x, y, nx, ny)) continue;
      touched[ny][nx] = true;
      const int n = CellOf(SpecialLayer, nx, ny);
      // An object is used from the cell beside it, so a teleport works as soon as it is touched,
      // even if it blocks the way. Its target is reached without asking Passable.
      if (HasRecord(n) && Entities[n].Kind == KindObject &&
          Entities[n].Effect[1] == EffectTeleport) {
        const int tx = Entities[n].Effect[2], ty = Entities[n].Effect[3];
        if (OnBoard(int16_t(tx), int16_t(ty))) reach(tx, ty);
      }
      if (Passable(nx, ny)) reach(nx, ny);
    }
  }
  // Goal 1 needs no winning entity, so such a quest never gets the last finding.
  bool canWin = QuestGoal == 1;
  for (int y = 0; y < BoardRows; ++y) {
    for (int x = 0; x < BoardColumns; ++x) {
      const int n = CellOf(SpecialLayer, x, y);
      if (!HasRecord(n)) continue;
      const SpecialEntity& e = Entities[n];
      // Touched is enough for a monster or a winning object, since both are dealt with from a
      // neighbouring cell.
      if (e.Kind == KindMonster && !touched[y][x]) {
        out.push_back(Named(n) + " at " + Cell(x, y) + ": no path from the heroes reaches it");
      }
      const bool wins = e.Kind <= KindObject && Wins(e);
      if (wins && !touched[y][x]) {
        out.push_back(Named(n) + " at " + Cell(x, y) +
                      " would win the quest, but no path from the heroes reaches it");
      }
      canWin = canWin || (wins && touched[y][x]);
    }
  }
  // An entity put on the board by another's effect may win too.
  for (int n = 1; n <= EntityCount; ++n) {
    // The entity that brings the winner in need not be reached itself, so this leans towards
    // calling a quest winnable. The records are tested first because the summoned or replacing
    // number may have none.
    const int code = Entities[n].Effect[1];
    if (code == EffectSummon || code == EffectSummonAndReveal) {
      canWin = canWin || (HasRecord(SummonedEntity) && Wins(Entities[SummonedEntity]));
    }
    if (code == EffectReplaceObject && HasRecord(Entities[n].Effect[2])) {
      canWin = canWin || Wins(Entities[Entities[n].Effect[2]]);
    }
  }
  if (!canWin) {
    out.push_back(
        "the quest cannot be won: its goal is not 1 and nothing the heroes reach "
        "has effect 20 or 21");
  }
}

}  // namespace

// Expects a quest with records and a map in the game state; CheckQuest returns before this call
// otherwise. The order of the calls is the order of the findings.
std::vector<std::string> CheckLoadedQuest() {
  Findings out;
  CheckHeader(out);
  CheckRecords(out);
  CheckBoard(out);
  CheckDoors(out);
  CheckReach(out);
  return out;
}

// What the file itself shows besides what the reader makes of it: a byte-order mark, more
// records than the reader takes, a map part that ends early.
void CheckFileText(const std::string& name, Findings& out) {
  DosFile file;
  // Failing to open or load adds no finding here; CheckQuest asks the reader's own report about
  // failures.
  if (OpenForReading(file, "QUESTS\\" + name + ".QST") != 0) return;
  if (LoadTextFile(file) != 0) {
    CloseFile(file);
    return;
  }
  if (HasByteOrderMark(file.readBuffer)) {
    out.push_back(
        "the file begins with a UTF-8 byte-order mark; the game skips it, but a DOS "
        "text file has none");
    // Steps over the three bytes of the mark, so that a '#' or '|' opening the first line is still
    // seen as its first character.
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
    // Lines other than comments count as one field each, blank ones included. Ten header fields
    // come first, then 23 per record, and a record is counted at its first field: field 11 gives
    // (11 - 10) % 23 = 1 and starts record 1, field 34 gives 24 % 23 = 1 and starts record 2.
    if (++fields > HeaderFields && (fields - HeaderFields) % RecordFields == 1) ++records;
  }
  if (records > 98 && mapLine) {
    out.push_back("the file holds " + std::to_string(records) +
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
      // The line beginning with '#' has been consumed by the loop above; this read drops the label
      // line in front of the layer's values.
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
      out.push_back("the map part ends early: " + std::to_string(values) + " of " +
                    std::to_string(wanted) + " values" +
                    (endLine ? "" : " and no \"| end of file.\" line") +
                    " (the reader takes the rest as 0: the file may have been cut short)");
    }
  }
  CloseFile(file);
}

std::vector<std::string> CheckQuest(const std::string& name) {
  // A fresh state, so nothing of a quest checked before shows through.
  ResetGameState();
  InitEntityDefaults();
  LoadQuest(name);

  Findings out;
  CheckFileText(name, out);
  const QuestReadReport& read = ReadReport;
  // The text findings are already in the list at this point, so a byte-order mark is reported even
  // when the reader gives up.
  if (const std::string failure = FailureMessage(read); !failure.empty()) {
    out.push_back("the reader says: " + failure);
    return out;
  }
  if (read.fieldErrors > 0) {
    out.push_back("the reader found " + std::to_string(read.fieldErrors) +
                  " malformed number fields (they keep earlier values)");
  }
  // Returning here keeps CheckRecords from adding four findings about absent heroes to the one
  // that explains them.
  if (read.entities == 0) {
    out.push_back("the quest has no entity records");
    return out;
  }
  // Without a map part the board, door and reach checks would only describe an empty board.
  if (read.status != QuestReadReport::Read) {
    out.push_back("the quest has no map part (no line beginning with '#'): it cannot be played");
    return out;
  }
  for (std::string& finding : CheckLoadedQuest()) out.push_back(finding);
  return out;
}

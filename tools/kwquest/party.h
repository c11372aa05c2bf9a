// The playtester's party: a careful player at the keyboard of a game running on the headless
// machine. It is asked for a key whenever the program looks at the keyboard with none
// waiting, reads the board as a player sees it (and the quest file as its author knows it),
// and types the keys of its next move. It never changes the game's state itself.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

// How a game of the party ended.
enum class GameEnd { Running, Won, Lost, Stalled };

// The run is stopped with machine::MachineStop{PartyStop} once the quest has ended or stalled.
constexpr int PartyStop = 40;

struct Party {
  // Set before the game.
  uint32_t seed = 0;    // varies the choice between equal lines
  int turnLimit = 400;  // hero turns before the game counts as stalled
  // What the game came to.
  GameEnd end = GameEnd::Running;
  int heroTurns = 0;
  std::vector<int> fellHeroes;  // hero numbers, in the order they fell
  std::vector<int> fellCells;   // the cell each of them fell in (CellIndex)
  std::map<int, int> fights;    // cell -> blows struck there, by heroes or at them

  // The party's own bookkeeping of the turn in progress.
  struct Turn {
    int hero = 0;
    bool open = false;
    int moves = 0;
    bool attacked = false;
    bool autoTarget = false;  // the last move was made: the game may offer the target choice
    int expect = -1;          // the cell the hero should stand in after the last key
  } turn;
  uint32_t lastEnd = 0;         // hundredths when the last turn was ended
  std::vector<uint16_t> queue;  // keys decided, still to type
  int lastCell[5] = {-1, -1, -1, -1, -1};
  int lastHealth[5] = {};
  int startLife[5] = {};
  int holds[5] = {};          // turns each hero has held his place waiting for the monsters
  uint64_t lastSign[5] = {};  // where the monsters coming for him stood when he looked last
  // The objects each hero has taken.
  std::vector<std::vector<bool>> used = std::vector<std::vector<bool>>(5, std::vector<bool>(100));
  uint64_t rng = 0;
};

// The heroes in play as the quest file puts them on the board: their cells (-1 for those not
// in play) and their Life at the start.
struct PartyStart {
  int cell[5] = {-1, -1, -1, -1, -1};
  int life[5] = {};
  int health[5] = {};  // Life + Mind
};

// Ready for a new game with this seed.
void StartParty(Party& party, uint32_t seed, int turnLimit, const PartyStart& start);

// The key source of the headless host: the party's next key, or false for none yet. Throws
// machine::MachineStop{PartyStop} when the quest has ended (party.end says how).
bool PartyKey(Party& party, uint32_t hundredths, uint16_t& word);

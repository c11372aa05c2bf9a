// An entity acting on its neighbour: attack rolls, death, the hand-over of gold, keys and
// messages, and the object's effect code.
#pragma once

#include <cstdint>

// The effect codes of an object, its Effect[1], carried out for whoever takes it. The
// amount is Effect[2]; a cell is (Effect[2], Effect[3]). Codes past HighestEffect act as
// EffectUseOnly.
constexpr int16_t EffectNone = 0;               // not used: only what it holds is handed over
constexpr int16_t EffectUseOnly = 1;            // used, and nothing more
constexpr int16_t EffectAddWalk = 2;            // the amount added to the taker's walk
constexpr int16_t EffectAddOffence = 3;         // to his attack, only to the kind he has
constexpr int16_t EffectAddDefence = 4;         // to his defence
constexpr int16_t EffectAddLife = 5;            // to his life
constexpr int16_t EffectAddMind = 6;            // to his mind
constexpr int16_t EffectAddGold = 7;            // to his gold
constexpr int16_t EffectRedKey = 8;             // one red key more
constexpr int16_t EffectBlueKey = 9;            // one blue key more
constexpr int16_t EffectTeleport = 10;          // the taker to the cell, when it is free
constexpr int16_t EffectRevealCell = 11;        // an unseen cell and what can be seen from it
constexpr int16_t EffectSummon = 12;            // SummonedEntity into the free cell
constexpr int16_t EffectSummonAndReveal = 13;   // the same, and what it sees is seen
constexpr int16_t EffectRevealBoard = 14;       // the whole board, entities too
constexpr int16_t EffectTrap = 15;              // strikes the taker with the amount as power
constexpr int16_t EffectReplaceObject = 16;     // entity number amount takes the object's place
constexpr int16_t EffectBargains = 17;          // opens the bargains shop
constexpr int16_t EffectKillTaker = 18;         // the taker's life becomes 0
constexpr int16_t EffectLoseQuest = 19;         // the quest is lost
constexpr int16_t EffectWinQuest = 20;          // the quest is won
constexpr int16_t EffectWinAndRevealCell = 21;  // won, and the cell revealed as by code 11
constexpr int16_t HighestEffect = EffectWinAndRevealCell;

// The entity EffectSummon and EffectSummonAndReveal put on the board.
constexpr uint8_t SummonedEntity = 9;
// The picture after use (Effect[5]) that takes the object off the board.
constexpr int16_t RemovedAfterUse = 255;

// An attacker column of this value or more marks a virtual attacker without a cell, whose
// row argument is its offence power (a trap).
constexpr int16_t VirtualAttacker = 255;

// (ax, ay) the attacker's cell, or ax >= 255 and ay the power of a virtual attacker; (tx, ty)
// the target's cell. An effect may move the attacker, and then ax and ay follow it.
void ResolveAttack(int16_t& ax, int16_t& ay, int16_t& tx, int16_t& ty);

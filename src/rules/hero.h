// A hero's turn: moving cell by cell, jumping over a fellow hero, choosing and attacking one
// target, the shops, screenshots and the game menu. Also the step rule that hero moves,
// target choice and the monster path search share.
#pragma once

#include <cstdint>

#include "rules/doors.h"

// The last key code read; 8 (Backspace) ends the hero's turn.
extern uint8_t LastKey;

// The turn's keys and target choice as at start-up.
void ResetHeroState();

// The turn of hero CurrentEntity, who stands in (x, y).
void HeroTurn(int16_t x, int16_t y);

// What a step test asks of the destination, and whether it acts on a locked door.
struct StepRule {
  bool seen = false;    // the destination must have been seen
  bool empty = false;   // it must hold no entity
  bool unlock = false;  // a locked door opens to the mover's key (DoorAct::Unlock)
};

// May the entity in (fromX, fromY) step to its neighbour (toX, toY)? A step inside one floor
// area is always free; a step across a border needs a door on the crossed edge that opens
// (rules/doors.h PassDoorEdge). Without rule.unlock it is a pure test, and a locked door is
// closed whatever keys the mover carries.
bool CanStep(int16_t fromX, int16_t fromY, int16_t toX, int16_t toY, StepRule rule);
// The same test asked for a mover who holds these keys, acting on nothing: the door stays as
// it is, nothing is shown or heard, and the decoded door bits are left as they were. The quest
// checker and the playtester ask it.
bool CouldStep(int16_t fromX, int16_t fromY, int16_t toX, int16_t toY, StepRule rule,
               DoorKeys keys);
// The neighbour holds an entity that can be acted on (any kind but scenery), through no locked
// door.
bool IsTarget(int16_t fromX, int16_t fromY, int16_t toX, int16_t toY);
// The same test, for an entity whose kind differs from the one at the origin.
bool IsEnemy(int16_t fromX, int16_t fromY, int16_t toX, int16_t toY);

// The target choice of the hero in (x, y); mode becomes 2 when an attack was made, else 0.
// The attack may move the hero, so x and y follow him.
void ChooseTarget(int16_t& x, int16_t& y, int16_t& mode);

// The moves left, as a tally in the walk row of the status panel.
void ShowMovesLeft(uint8_t n, uint8_t colour);
// Draws the floor plan of every unseen cell; with all, also their entities, and marks the
// whole board seen.
void RevealBoard(bool all);
// Redraws walls and doors of the seen cells and blanks the unseen ones.
void RefreshEdges();

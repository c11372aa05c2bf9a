// A hero's turn: moving cell by cell, jumping over a fellow hero, choosing and attacking one
// target, the shops, screenshots and the game menu. Also the step rule that hero moves,
// target choice and the monster path search share.
#pragma once

#include <cstdint>

// The last key code read; 8 (Backspace) ends the hero's turn.
extern uint8_t LastKey;

// The turn's keys and target choice as at start-up.
void ResetHeroState();

// The turn of hero CurrentEntity, who stands in (x, y).
void HeroTurn(int16_t x, int16_t y);

// May the entity in (fromX, fromY) step to its neighbour (toX, toY)? needSeen = 1: the
// destination must have been seen; needEmpty = 1: it must hold no entity; act > 0: locked
// doors may be unlocked with keys, with their messages; act = 0: a pure test. A step inside
// one floor area is always free; a step across a border needs a door on the crossed edge.
bool CanStep(int16_t fromX, int16_t fromY, int16_t toX, int16_t toY, int16_t needSeen,
             int16_t needEmpty, int16_t act);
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

// An entity acting on its neighbour: attack rolls, death, the hand-over of gold, keys and
// messages, and the object's effect code.
#pragma once

#include <cstdint>

// An attacker column of this value or more marks a virtual attacker without a cell, whose
// row argument is its offence power (a trap).
constexpr int16_t VirtualAttacker = 255;

// (ax, ay) the attacker's cell, or ax >= 255 and ay the power of a virtual attacker; (tx, ty)
// the target's cell. An effect may move the attacker, and then ax and ay follow it.
void ResolveAttack(int16_t& ax, int16_t& ay, int16_t& tx, int16_t& ty);

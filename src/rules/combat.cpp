#include "rules/combat.h"

#include <string>

#include "board/board.h"
#include "console/console.h"
#include "rules/hero.h"
#include "rules/shops.h"
#include "sound/effects.h"
#include "view/cells.h"
#include "view/status.h"
#include "view/visibility.h"

namespace {

// Removes a figure that died from the board: a red mark, the kill sound, the bare floor.
void RemoveFallen(int16_t x, int16_t y) {
  CellOf(SpecialLayer, x, y) = 0;
  MarkCell(x, y, 18);
  SoundKill();
  Delay(15);
  DrawFloorCell(x, y, 1);
}

// Adds v to one of the values of an entity with 8-bit wrap-around; a lowered value sounds
// the hit, and a negative result becomes 0.
void AddToValue(int8_t& value, int16_t v) {
  value = int8_t(value + v);
  if (v < 0) SoundHit();
  if (value < 0) value = 0;
}

void PhysicalAttack(SpecialEntity& target, int16_t power, int16_t def, int16_t life) {
  ShowMessage("Physical attack  | off | def | life ", MessageNews);
  ShowMessage(
      "         Power***|  " + IntToStr(power) + "  |  " + IntToStr(def) + "  |  " + IntToStr(life),
      MessagePlain);
  const int attackRoll = Random(uint16_t(power));
  const int defenceRoll = Random(uint16_t(def));
  int damage = attackRoll - defenceRoll;
  if (damage < 0) damage = 0;
  int newLife = life - damage;
  if (newLife < 0) newLife = 0;
  target.Life = int8_t(newLife);
  ShowMessage("         Result  |  " + IntToStr(attackRoll) + "  |  " + IntToStr(defenceRoll) +
                  "  |  " + IntToStr(newLife),
              MessagePlain);
  if (damage > 0) {
    SoundHit();
  } else {
    SoundFail();
  }
}

void MagicalAttack(SpecialEntity& target, int16_t power, int16_t mind) {
  const int m = -power;
  ShowMessage("Magical attack  | off | def | mind ", MessageTitle);
  ShowMessage("        Power***|  " + IntToStr(m) + "  |  0  |  " + IntToStr(mind), MessagePlain);
  const int roll = Random(uint16_t(m));
  int newMind = mind - roll;
  if (newMind < 0) newMind = 0;
  target.Mind = int8_t(newMind);
  ShowMessage("        Result  |  " + IntToStr(roll) + "  |  0  |  " + IntToStr(newMind),
              MessagePlain);
  if (roll > 0) {
    SoundHit();
  } else {
    SoundFail();
  }
}

// EffectRevealCell: uncovers an unseen cell and what can be seen from it.
void RevealCell(int16_t c, int16_t r) {
  if (!OnBoard(c, r) || CellOf(SeenLayer, c, r) != 0) return;
  DrawFloorCell(c, r, 1);
  RevealFrom(c, r);
}

// Carries out the effect code of an object taken by attacker a in (ax, ay); t is the
// target entity, which EffectReplaceObject replaces.
void CarryOutEffect(const int16_t effect[6], uint8_t a, int16_t& ax, int16_t& ay, int16_t& tx,
                    int16_t& ty, uint8_t& t) {
  SpecialEntity& attacker = Entities[a];
  const int16_t v = effect[2];
  const int16_t c = effect[2];
  const int16_t r = effect[3];
  switch (effect[1]) {
    case EffectAddWalk:
      AddToValue(attacker.Walk, v);
      break;
    case EffectAddOffence:
      // Only the kind of attack the entity already has is strengthened.
      if (attacker.Off > 0 && v > 0) attacker.Off = int8_t(attacker.Off + v);
      if (attacker.Off < 0 && v < 0) attacker.Off = int8_t(attacker.Off + v);
      break;
    case EffectAddDefence:
      AddToValue(attacker.Def, v);
      break;
    case EffectAddLife:
      AddToValue(attacker.Life, v);
      break;
    case EffectAddMind:
      AddToValue(attacker.Mind, v);
      break;
    case EffectAddGold:
      attacker.Gold = int16_t(attacker.Gold + v);
      if (v < 0) SoundHit();
      if (attacker.Gold < 0) attacker.Gold = 0;
      break;
    case EffectRedKey:
      attacker.RedKeys = int8_t(attacker.RedKeys + 1);
      break;
    case EffectBlueKey:
      attacker.BlueKeys = int8_t(attacker.BlueKeys + 1);
      break;
    case EffectTeleport:
      if (OnBoard(c, r) && CellOf(SpecialLayer, c, r) == 0) {
        CellOf(SpecialLayer, ax, ay) = 0;
        DrawFloorCell(ax, ay, 1);
        ax = c;
        ay = r;
        CellOf(SpecialLayer, ax, ay) = a;
        RevealFrom(ax, ay);
      }
      break;
    case EffectRevealCell:
      RevealCell(c, r);
      break;
    case EffectSummon:
      if (OnBoard(c, r) && CellOf(SpecialLayer, c, r) == 0) {
        CellOf(SpecialLayer, c, r) = SummonedEntity;
        if (CellOf(SeenLayer, c, r) != 0) DrawCell(c, r, 1);
      }
      break;
    case EffectSummonAndReveal:
      if (OnBoard(c, r) && CellOf(SpecialLayer, c, r) == 0) {
        CellOf(SpecialLayer, c, r) = SummonedEntity;
        DrawCell(c, r, 1);
        RevealFrom(c, r);
      }
      break;
    case EffectRevealBoard:
      RevealBoard(true);
      break;
    case EffectTrap: {  // strikes the one who set it off
      int16_t virtualX = VirtualAttacker;
      int16_t power = v;
      ResolveAttack(virtualX, power, ax, ay);
      break;
    }
    case EffectReplaceObject:
      // Entity 0 empties the cell; numbers past the table are ignored.
      if (v >= 0 && v <= EntitySlots) {
        CellOf(SpecialLayer, tx, ty) = uint8_t(v);
        t = uint8_t(v);
      }
      break;
    case EffectBargains:
      BargainsShop(a);
      break;
    case EffectKillTaker:
      attacker.Life = 0;
      break;
    case EffectLoseQuest:
      QuestEndState = QuestLost;
      break;
    case EffectWinQuest:
      QuestEndState = QuestWon;
      break;
    case EffectWinAndRevealCell:
      QuestEndState = QuestWon;
      RevealCell(c, r);
      break;
    default:
      break;  // EffectUseOnly and codes past HighestEffect: only the use itself
  }
}

}  // namespace

void ResolveAttack(int16_t& ax, int16_t& ay, int16_t& tx, int16_t& ty) {
  UseInterfacePalette();
  FrameCell(tx, ty, 23);

  const bool hasAttacker = ax < VirtualAttacker;
  const uint8_t a = hasAttacker ? CellOf(SpecialLayer, ax, ay) : 0;
  const int16_t power = hasAttacker ? int16_t(Entities[a].Off) : ay;

  uint8_t t = CellOf(SpecialLayer, tx, ty);
  bool removed = false;  // the object was taken off the board
  SpecialEntity& target = Entities[t];
  const int16_t def = target.Def;
  const int16_t life = target.Life;
  const int16_t mind = target.Mind;
  int16_t effect[6];
  for (int i = 1; i <= 5; ++i) effect[i] = target.Effect[i];
  effect[0] = 0;

  if (target.Kind < KindObject) {
    if (power > 0) PhysicalAttack(target, power, def, life);
    if (power < 0) MagicalAttack(target, power, mind);
    // Also without a roll: a target already at 0 dies from any attack.
    if ((target.Life == 0 || target.Mind == 0) && hasAttacker) {
      target.Kind = KindObject;
      RemoveFallen(tx, ty);
    }
  }

  if (target.Kind == KindObject && hasAttacker) {
    SpecialEntity& attacker = Entities[a];
    attacker.RedKeys = int8_t(attacker.RedKeys + target.RedKeys);
    attacker.BlueKeys = int8_t(attacker.BlueKeys + target.BlueKeys);
    attacker.Gold = int16_t(attacker.Gold + target.Gold);
    if (target.Gold > 0) {
      ShowMessage(attacker.Name.str() + " gained " + IntToStr(target.Gold) + " gold.",
                  MessagePlain);
    }
    if (target.Message1.empty() || target.Message1[0] != '-') {
      ShowMessage(target.Message1, MessageNews);
    }
    if (target.Message2.empty() || target.Message2[0] != '-') {
      ShowMessage(target.Message2, MessageNews);
    }

    if (effect[1] > EffectNone) {
      SoundUse();
      CarryOutEffect(effect, a, ax, ay, tx, ty, t);
      // t is 0 only when the effect emptied the cell: there is no record 0 to change.
      if (t != 0) {
        SpecialEntity& used = Entities[t];
        if (effect[4] == 0 && used.Kind == KindObject) used.Kind = KindScenery;
        // The low byte is the new picture; drawing shows none outside the pictures there are.
        if (effect[5] > 0) used.Picture = int8_t(effect[5] & 0xFF);
      }
      if (effect[5] == RemovedAfterUse || t == 0) {
        CellOf(SpecialLayer, tx, ty) = 0;
        removed = true;
      }
      if (attacker.Life == 0 || attacker.Mind == 0) RemoveFallen(ax, ay);
    }
  }

  if (hasAttacker) DrawCell(ax, ay, 1);
  DrawCell(tx, ty, 1);
  // An object taken off the board would leave its picture behind, since DrawCell draws nothing
  // in an empty cell: its floor is drawn again, without touching the dice, so that play goes
  // on exactly as it would have.
  if (removed && CellOf(SpecialLayer, tx, ty) == 0) {
    const uint32_t seed = RandomSeed;
    DrawFloorCell(tx, ty, 1);
    RandomSeed = seed;
  }
}

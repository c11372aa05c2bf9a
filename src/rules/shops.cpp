/*
 * Sells items from fixed lists of five to one hero. Each shop function hands its own table to
 * RunShop, which shows the texts as menu rows, takes the price from the buyer's gold and adds the
 * item's amount to the value that ValueOf picks. The buyer is the hero's own entry in Entities, so
 * a purchase counts at once. The menu comes back after a purchase or a refusal until BACK or
 * Escape.
 */
#include "rules/shops.h"

#include <string_view>

#include "board/board.h"
#include "sound/effects.h"
#include "ui/dialogs.h"
#include "view/cells.h"
#include "view/status.h"

namespace {

enum class Raise : uint8_t { Walk, Off, Def, Life, Mind };

struct ShopItem {
  std::string_view text;
  int16_t price;
  Raise value;
  int8_t amount;
  bool weaponsOnly;  // sold only to an entity whose Off is 0 or more
};

constexpr ShopItem Armoury[5] = {
    {"BOOTS  W1  $80", 80, Raise::Walk, 1, false}, {"BLADE  O1 $110", 110, Raise::Off, 1, false},
    {"AXE    O2 $190", 190, Raise::Off, 2, false}, {"SHIELD D1 $100", 100, Raise::Def, 1, false},
    {"POTION L1  $40", 40, Raise::Life, 1, false},
};

// Magic power grows as Off goes further below 0.
constexpr ShopItem Library[5] = {
    {"BOOTS  W1  $80", 80, Raise::Walk, 1, false},  {"STAFF  O1 $110", 110, Raise::Off, -1, false},
    {"BOOK   O2 $190", 190, Raise::Off, -2, false}, {"CAPE   D1 $100", 100, Raise::Def, 1, false},
    {"POTION L1  $40", 40, Raise::Life, 1, false},
};

// SWORD alone is limited to weapon fighters: its +1 would pull a negative Off towards 0 and so
// cost a magic user power.
constexpr ShopItem Bargains[5] = {
    {"SWORD  O1  $95", 95, Raise::Off, 1, true},   {"HELMET D1  $80", 80, Raise::Def, 1, false},
    {"ARMOR  D2 $150", 150, Raise::Def, 2, false}, {"FOOD   L1  $30", 30, Raise::Life, 1, false},
    {"ELIXER M1  $30", 30, Raise::Mind, 1, false},
};

int8_t& ValueOf(SpecialEntity& e, Raise value) {
  switch (value) {
    case Raise::Walk:
      return e.Walk;
    case Raise::Off:
      return e.Off;
    case Raise::Def:
      return e.Def;
    case Raise::Life:
      return e.Life;
    case Raise::Mind:
      break;
  }
  // Mind leaves the switch and is served here, so the function returns a reference on every path.
  return e.Mind;
}

void RunShop(uint8_t hero, std::string_view title, const ShopItem (&items)[5]) {
  ScreenRectBuffer saved;
  SaveScreenRect(18, 294, 182, 481, saved);
  for (int i = 0; i < 5; ++i) MenuItems[i + 1] = items[i].text;
  MenuItems[6] = "BACK";
  MenuItems[7] = "";
  uint8_t chosen = 5;
  SpecialEntity& buyer = Entities[hero];
  for (;;) {
    UseInterfacePalette();
    Menu(18, 294, title, MenuItems, chosen, MenuSavesBackground);
    if (chosen < 1 || chosen > 5) break;  // BACK or Escape
    const ShopItem& item = items[chosen - 1];
    // Too little gold: nothing happens, no message, no sound.
    if (buyer.Gold < item.price || (item.weaponsOnly && buyer.Off < 0)) continue;
    // With 200 gold, AXE costs 190, leaves 10 and adds 2 to Off. STAFF adds -1, so an Off of -1
    // becomes -2.
    buyer.Gold = int16_t(buyer.Gold - item.price);
    int8_t& value = ValueOf(buyer, item.value);
    value = int8_t(value + item.amount);
    SoundUse();
    DrawStatusPanel(hero, 32, 682, 68);
  }
  RestoreScreenRect(18, 294, saved);
}

}  // namespace

void ArmouryShop(uint8_t hero) {
  RunShop(hero, "- ARMOURY -", Armoury);
}

void LibraryShop(uint8_t hero) {
  RunShop(hero, "- LIBRARY -", Library);
}

void BargainsShop(uint8_t hero) {
  RunShop(hero, "- BARGAINS -", Bargains);
}

/*
 * Lets the player switch each of four heroes in or out of play, in a menu that returns after every
 * choice. HeroInPlay holds the switches and keeps them after the call. On START QUEST the numbers
 * of the heroes left out are wiped from SpecialLayer, so the turn loop does not find them there.
 */
#include "rules/setup.h"

#include "board/board.h"
#include "ui/dialogs.h"
#include "ui/toolkit.h"
#include "view/cells.h"
#include "view/status.h"

bool HeroSetup() {
  bool result = false;
  uint8_t chosen = 6;
  MenuItems[5] = "BACK         ";
  MenuItems[6] = "START QUEST  ";
  MenuItems[7] = "";
  for (;;) {
    for (int j = 1; j <= 4; ++j) {
      MenuItems[j] = (HeroInPlay[j] == 1 ? "^ " : "~ ") + Entities[j].Name.str();
    }
    Menu(40, 286, "- HERO SETUP -", MenuItems, chosen, MenuSavesBackground);
    if (chosen >= 1 && chosen <= 4) {
      HeroInPlay[chosen] = HeroInPlay[chosen] == 1 ? 0 : 1;
    } else if (chosen == 5 || chosen == 0) {
      break;
    } else if (chosen == 6) {
      if (HeroInPlay[1] + HeroInPlay[2] + HeroInPlay[3] + HeroInPlay[4] > 0) {
        result = true;
        // Done only once the start is certain, so BACK leaves the board as it was read. With
        // heroes 1 and 3 in play, each 2 and 4 in SpecialLayer becomes 0.
        for (uint8_t j = 1; j <= 4; ++j) {
          if (HeroInPlay[j] != 0) continue;
          for (uint8_t& e : SpecialLayer) {
            if (e == j) e = 0;
          }
        }
        break;
      }
      // With no hero in play the menu simply comes back.
    }
    if (chosen >= 1 && chosen <= 4) {
      DrawStatusPanel(chosen, 32, 682, 68);
      UseInterfacePalette();
    }
  }
  // The empty side panel clears the last hero shown.
  UseInterfacePalette();
  DrawPanel(674, 60, 791, 282, SkinImage, ListFrame, 3);
  DrawPanel(674, 60, 791, 282, SkinImage, ListBackground, 4);
  return result;
}

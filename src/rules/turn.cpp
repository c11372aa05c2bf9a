#include "rules/turn.h"

#include <cstring>

#include "board/board.h"
#include "console/console.h"
#include "gfx/video.h"
#include "rules/hero.h"
#include "rules/monster.h"
#include "shell/menus.h"
#include "sound/effects.h"
#include "sound/sound.h"
#include "ui/dialogs.h"
#include "view/cells.h"
#include "view/status.h"
#include "view/visibility.h"

namespace {

// Sets `end` unless some cell of the board holds an entity of `kind`.
void CheckEnd(uint8_t end, int8_t kind) {
  if (QuestEndState != QuestRunning) return;
  QuestEndState = end;
  for (uint8_t e : SpecialLayer) {
    if (e != 0 && Entities[e].Kind == kind) {
      QuestEndState = QuestRunning;
      return;
    }
  }
}

}  // namespace

void CheckDefeat() {
  CheckEnd(QuestLost, KindHero);
}

void CheckVictory() {
  CheckEnd(QuestWon, KindMonster);
}

void PlayQuest() {
  std::memset(SeenLayer, 0, sizeof SeenLayer);
  ScreenOff();
  RedrawTitle = true;
  SetFillColour(15);
  Bar(11, 11, 661, 486);
  for (int16_t x = 0; x < BoardColumns; ++x) {
    for (int16_t y = 0; y < BoardRows; ++y) {
      if (KindAt(x, y) == KindHero) {
        DrawCell(x, y, 1);
        RevealFrom(x, y);
      }
    }
  }
  ScreenOn();
  if (BlasterOn) {
    PlaySample(UseSample, 0);
    PlaySample(UseSample, 0);
  }
  ShowBriefing(true);
  WaitKey();
  ShowMessage("", MessagePlain);
  QuestEndState = QuestRunning;

  // The first turn goes to hero 1, 2, 3 or 4; the numbers then follow each other up to 98.
  CurrentEntity = uint8_t(Random(3));
  do {
    CurrentEntity = CurrentEntity + 1 > 98 ? 1 : uint8_t(CurrentEntity + 1);
    // The last cell in row order that holds the number counts.
    int16_t foundX = -1;
    int16_t foundY = 0;
    for (int16_t y = 0; y < BoardRows; ++y) {
      for (int16_t x = 0; x < BoardColumns; ++x) {
        if (CellOf(SpecialLayer, x, y) == CurrentEntity) {
          foundX = x;
          foundY = y;
        }
      }
    }
    if (foundX >= 0) {
      const SpecialEntity& entity = Entities[CurrentEntity];
      if (entity.Kind == KindHero) HeroTurn(foundX, foundY);
      // Monsters in cells the heroes have not seen yet do nothing.
      if (entity.Kind == KindMonster && CellOf(SeenLayer, foundX, foundY) != 0) {
        MonsterTurn(foundX, foundY);
      }
    }
    CheckDefeat();
    if (QuestGoal == 1) CheckVictory();
  } while (QuestEndState == QuestRunning);

  UseInterfacePalette();
  while (KeyPressed()) ReadKey();
  if (QuestEndState == QuestLost) MessageBox(340, 250, "", "   Defeat...", "        ", "", "", 0);
  if (QuestEndState == QuestWon) {
    if (BlasterOn) {
      StopAllVoices();
      PlaySample(WinSample, 0);
      Delay(16);
      PlaySample(WinSample, 0);
    }
    MessageBox(340, 250, "", "   Victory! ", "        ", "", "", 0);
  }
  UseInterfacePalette();
}

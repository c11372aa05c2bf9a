/*
 * Runs the menus that lead to playing, editing and settings, and prints the help and briefing
 * texts. Each menu is a loop: Menu leaves the chosen number in selection, a switch acts on it, and
 * the default case closes the menu. They share the one MenuItems array, so a menu that opens
 * another must fill it again before it is shown. A new quest passes from ReadQuest through
 * HeroSetup to PlayQuest; during play, GameMenu reports leaving through QuestEndState.
 */
#include "shell/menus.h"

#include <cstdlib>

#include "board/board.h"
#include "board/quest_reader.h"
#include "board/quest_writer.h"
#include "console/console.h"
#include "editor/editor.h"
#include "gfx/video.h"
#include "rules/setup.h"
#include "rules/turn.h"
#include "sound/effects.h"
#include "sound/sound.h"
#include "ui/dialogs.h"
#include "ui/toolkit.h"
#include "view/cells.h"
#include "view/status.h"

namespace {

// Items start at entry 1, so an item's place in the list is its case number in the caller's
// switch. Resetting the whole array first keeps items of a longer menu from showing below a
// shorter one.
void FillMenuItems(std::initializer_list<const char*> items) {
  for (auto& item : MenuItems) item = "";
  int i = 1;
  for (const char* item : items) MenuItems[i++] = item;
}

void DrawTitleScreen() {
  ScreenOff();
  int k = Random(1) + 1;
  // The picture is drawn under its own palette; the frames after it need the interface palette
  // back.
  UsePalette(Pictures[k].palette);
  DrawPanel(12, 12, 660, 485, Pictures[k].image, 1, 5);
  UseInterfacePalette();
  DrawPanel(8, 8, 664, 489, SkinImage, ListFrame, 3);
  DrawPanel(674, 60, 791, 282, SkinImage, ListBackground, 4);
  for (int i = 0; i < 5; ++i) ShowMessage("", MessageClear);
  ShowMessage("Welcome to kryptwalk V1.11.", MessagePlain);
  ScreenOn();
  RedrawTitle = false;
}

}  // namespace

// The library's picker. The recovery of interrupted saves comes before the listing, and the
// quest loaded before is forgotten first, so that a cancelled pick starts nothing.
void ReadQuest() {
  ForgetQuest();
  QuestNames[1] = "";
  RecoverInterruptedSaves();
  ListQuests("QUESTS\\*.qst");
  for (int i = 1; i <= 99; ++i) {
    // The name without its extension.
    std::string name = QuestNames[i].str().substr(0, 8);
    // Cuts the name at its dot: CRYPT.QST is first shortened to CRYPT.QS, then the dot at position
    // 6 takes the rest with it and leaves CRYPT. A name of eight letters has already lost its
    // extension to substr.
    for (size_t position = 1; position <= 8; ++position) {
      if (position <= name.size() && name[position - 1] == '.') name.erase(position - 1, 7);
    }
    QuestNames[i] = name;
  }
  if (QuestNames[1].empty()) {
    MessageBox(30, 340, "Error: No maps found in dir.", "", "", "", "", 0);
    return;
  }
  uint8_t choice = 0;
  Picker(40, 340, 5, "QUEST LIBRARY:", QuestNames, choice, 0);
  if (choice == 0) return;
  LoadQuest(QuestNames[choice].str());
}

void MainMenu() {
  RedrawTitle = true;
  uint8_t selection = 1;
  bool done = false;
  while (!done) {
    // PlayQuest sets RedrawTitle because it paints over the title; after a cancelled pick the
    // picture can stay.
    if (RedrawTitle) DrawTitleScreen();
    FillMenuItems({"NEW QUEST   ", "EDIT QUEST  ", "OPTIONS     ", "KEYS        ", "INFO        ",
                   "EXIT        "});
    Menu(18, 290, "- MAINMENU -", MenuItems, selection, 0);
    switch (selection) {
      case 1:
        ReadQuest();
        if (MapSectionSeen && HeroSetup()) PlayQuest();
        break;
      case 2:
        ReadQuest();
        if (QuestLoaded) EditQuest();
        break;
      case 3:
        OptionsMenu();
        break;
      case 4:
        ShowGameKeys();
        break;
      case 5:
        ShowProgramInfo();
        break;
      default:
        done = true;
    }
  }
}

void OptionsMenu() {
  uint8_t selection = 4;
  bool done = false;
  FillMenuItems({"MONSTER AI", "EMPTY", "BACK"});
  while (!done) {
    // Only this entry changes between passes, and it replaces the EMPTY placeholder before the
    // menu is first shown.
    MenuItems[2] = BlasterOn ? "BLASTER" : SpeakerOn ? "SPEAKER" : "NOSOUND";
    Menu(40, 350, "- OPTIONS -", MenuItems, selection, MenuSavesBackground);
    switch (selection) {
      case 1: {
        std::string text;
        TextEntry(20, 360, 2, "Set Monster AI", IntToStr(MonsterAiLevel), text,
                  MenuSavesBackground);
        // An entry of * keeps the old level. Only the low byte is stored, so 300 becomes 44.
        // MonsterTurn acts only when the nearest hero's path is no longer than this level; at 0
        // monsters stay put.
        if (text != "*") MonsterAiLevel = uint8_t(std::abs(int64_t(DigitsValue(text))) & 0xFF);
        break;
      }
      case 2:
        // With a blaster found the choice goes round BLASTER, SPEAKER, NOSOUND; without one it
        // alternates between SPEAKER and NOSOUND.
        if (BlasterOn) {
          BlasterOn = 0;
          SpeakerOn = 1;
        } else if (SpeakerOn) {
          SpeakerOn = 0;
        } else if (BlasterFound) {
          BlasterOn = 1;
        } else {
          SpeakerOn = 1;
        }
        SoundFail();
        break;
      default:
        done = true;
    }
  }
}

void GameMenu() {
  ScreenRectBuffer saved;
  SaveScreenRect(18, 320, 182, 481, saved);
  UseInterfacePalette();
  uint8_t selection = 1;
  bool done = false;
  while (!done) {
    // Filled on every pass, since OptionsMenu leaves its own items behind.
    FillMenuItems({"RESUME QUEST", "OPTIONS", "KEYS", "BRIEFING", "EXIT QUEST"});
    Menu(18, 320, "- GAMEMENU -", MenuItems, selection, MenuSavesBackground);
    switch (selection) {
      case 2:
        OptionsMenu();
        break;
      case 3:
        ShowGameKeys();
        break;
      case 4:
        ShowBriefing(false);
        break;
      case 5:
        // This value ends the loops of ChooseTarget, HeroTurn and PlayQuest, and CheckDefeat and
        // CheckVictory leave it alone. PlayQuest has no end box for it.
        QuestEndState = QuestLeft;
        done = true;
        break;
      default:
        done = true;
    }
  }
  RestoreScreenRect(18, 320, saved);
  while (KeyPressed()) ReadKey();
}

void ShowGameKeys() {
  ShowMessage("Keyboard layout:", MessageTitle);
  ShowMessage(" arrows = move", MessagePlain);
  ShowMessage(" enter = attack", MessagePlain);
  // In the target choice Backspace drops only the choice, as ChooseTarget clears LastKey on
  // return; in HeroTurn it ends the turn.
  ShowMessage(" backsp = cancel/skip", MessagePlain);
  ShowMessage(" s = screenshot", MessagePlain);
  ShowMessage(" space = armoury/library menu             esc = menu", MessagePlain);
}

void ShowEditorKeys() {
  ShowMessage("Keyboard layout:", MessageTitle);
  ShowMessage(" arrows,mouse = move over map    * * *  r = redraw screen", MessagePlain);
  ShowMessage(" enter  = apply selected to map      *  e = take eyedropper sample", MessagePlain);
  ShowMessage(" backsp = delete special entity      *   s = save screenshot", MessagePlain);
  ShowMessage(" 2,4,6,8 = toggle doors (use numpad) *   b = put invisible block     d = del all",
              MessagePlain);
  ShowMessage(" pgup,pgdn,home,end = browse selected * m = mark blocked cells *  * esc = menu",
              MessagePlain);
}

// Does not wait itself: with the prompt, the caller must follow with WaitKey, as PlayQuest does.
void ShowBriefing(bool withPrompt) {
  ShowMessage("Briefing: " + QuestTitle.str(), MessageTitle);
  for (int j = 1; j <= 4; ++j) ShowMessage(" " + Briefing[j].str(), MessagePlain);
  if (withPrompt) {
    ShowMessage("(By " + QuestAuthor.str() + ") Press any key to start...", MessageNote);
  } else {
    ShowMessage("(By " + QuestAuthor.str() + ")", MessageNote);
  }
}

void ShowProgramInfo() {
  ShowMessage("Program information:", MessageTitle);
  ShowMessage(" Kryptwalk V1.11 (2026) by JB & KW, a dungeon board game with a quest editor.",
              MessagePlain);
  ShowMessage(" Built anew for today's desktops from the rules of the DOS original.", MessagePlain);
  ShowMessage(" Share it freely; change nothing but the quest files.", MessagePlain);
  ShowMessage(" ", MessagePlain);
  ShowMessage(" Write to the makers: kryptwalk@example.org", MessagePlain);
}

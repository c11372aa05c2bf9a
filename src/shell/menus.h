// The shell's menus and the short text screens on the message lines.
#pragma once

// Lists the quest library, lets the player pick a quest and reads it (LoadQuest); a
// cancelled pick leaves no quest loaded.
void ReadQuest();
void MainMenu();
void OptionsMenu();
void GameMenu();
void ShowGameKeys();
void ShowEditorKeys();
void ShowBriefing(bool withPrompt);
void ShowProgramInfo();

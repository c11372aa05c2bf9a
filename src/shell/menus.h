// The shell's menus and the short text screens on the message lines.
#pragma once

void MainMenu();
void OptionsMenu();
void GameMenu();
void ShowGameKeys();
void ShowEditorKeys();
void ShowBriefing(bool withPrompt);
void ShowProgramInfo();

// Until the shell's menus are part of the game, the rules' calls of the game menu and the
// briefing link to these; the shell's own definitions take their place once they exist.
#include "shell/menus.h"

__attribute__((weak)) void GameMenu() {}
__attribute__((weak)) void ShowBriefing(bool) {}

#include "shell/shell.h"

#include "board/board.h"
#include "console/console.h"
#include "console/runtime.h"
#include "sound/sound.h"

namespace {

void Shutdown() {}

void StartModules() {
  StartConsole();
  StartSound();
}

}  // namespace

int RunProgram() {
  try {
    StartModules();
    Shutdown();
    return 0;
  } catch (const ProgramExit& exit) {
    return exit.code;
  } catch (const WindowClosed&) {
    Shutdown();
    return 0;
  }
}

#include "shell/shell.h"

#include "board/board.h"
#include "console/console.h"
#include "console/runtime.h"
#include "gfx/video.h"
#include "sound/sound.h"
#include "ui/toolkit.h"

namespace {

void Shutdown() {}

void StartModules() {
  StartConsole();
  StartGraphics();
  StartSound();
  InitToolkit();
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

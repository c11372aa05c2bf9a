// The player's program in the browser: the game folder made of the packed data and the
// player's folder in storage, BLASTER set as a DOS box sets it, and the game run on the page.
#include <emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/sdl/folders.h"
#include "platform/web/page.h"
#include "shell/shell.h"

extern "C" {
void kw_js_start();
void kw_js_ended(int status, int quietly);
void kw_js_wait_restart();
}

namespace {
// The card a DOS box gives its games.
constexpr const char* DefaultBlaster = "BLASTER=A220 I5 D1 H5 P330 T6";

int RunOnce() {
  sdlhost::GameFolders folders;
  folders.working = webhost::PlayerFolder;
  folders.data = webhost::DataFolder;
  // The shipped quests are copied in where no quest of that name exists.
  for (const std::string& problem : sdlhost::PreparePlayerFolder(folders)) {
    std::fprintf(stderr, "Kryptwalk: %s\n", problem.c_str());
  }
  webhost::SaveStorage();

  machine::PowerOn();
  machine::SetEnvironment({DefaultBlaster});
  machine::SetCommandLine({});
  machine::SetWorkingFolder(folders.working);
  machine::SetDataFolder(folders.data);
  webhost::BootMachine();

  int status = 0;
  try {
    status = RunProgram();
  } catch (const machine::MachineStop& stop) {
    status = stop.status;
  }
  std::fflush(stdout);
  return status;
}
}  // namespace

// A page is not a process: when the game ends, its last picture stays with a Play again that
// runs it afresh, on the quests in the browser's storage. A stop with a message stays on the
// message.
int main() {
  kw_js_start();
  if (!webhost::MountStorage()) {
    webhost::Notice(
        "This browser keeps no storage for this page: the game runs, but quests saved now are "
        "gone when the page closes.");
  }
  for (;;) {
    int status = RunOnce();
    webhost::ShowLastScreen();
    const bool quietly = status == 0 && webhost::EndedQuietly();
    kw_js_ended(status, quietly);
    if (!quietly) return status;
    kw_js_wait_restart();
    webhost::ForgetScreen();
    webhost::RestartAudio();
  }
}

// The player's program: the machine in an SDL window with sound.
#include "platform/sdl/player.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/window.h"
#include "shell/shell.h"

extern char** environ;

namespace {

// The game's files live in the working folder; when it has no GRAPHICS folder the folder of
// the program is tried.
std::string GameFolder(const char* argv0) {
  std::error_code ec;
  if (std::filesystem::is_directory("GRAPHICS", ec) ||
      std::filesystem::is_directory("graphics", ec)) {
    return ".";
  }
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = argv0;
  std::filesystem::path folder = self.parent_path();
  if (!folder.empty() && (std::filesystem::is_directory(folder / "GRAPHICS", ec) ||
                          std::filesystem::is_directory(folder / "graphics", ec))) {
    return folder.string();
  }
  return ".";
}

}  // namespace

namespace sdlhost {

int RunPlayer(int argc, char** argv) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "Kryptwalk needs a display: %s\n", SDL_GetError());
    return 1;
  }
  // Without a desktop SDL falls back to drivers that show nothing; those serve only when
  // asked for by name (SDL_VIDEODRIVER=dummy for smoke tests).
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
  bool invisible =
      driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0 ||
                 std::strcmp(driver, "evdev") == 0);
  if (invisible && !(wanted && SDL_strcasecmp(wanted, driver) == 0)) {
    std::fprintf(stderr, "Kryptwalk needs a display: no desktop to open a window on\n");
    SDL_Quit();
    return 1;
  }
  std::string error;
  if (!sdlhost::OpenWindow(error)) {
    std::fprintf(stderr, "Kryptwalk needs a display: %s\n", error.c_str());
    SDL_Quit();
    return 1;
  }
  machine::PowerOn();
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  machine::SetEnvironment(env);
  machine::SetCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  machine::SetWorkingFolder(GameFolder(argv[0]));
  // Files copied in by hand may differ only in case from others; DOS sees one of them.
  for (const char* folder : {"QUESTS", "GRAPHICS", "SOUND"}) {
    for (const std::string& clash : machine::CaseClashes(folder)) {
      machine::HostNotice(std::string(folder) + ": " + clash +
                          " (names that differ only in case are one name to the game)");
    }
  }
  sdlhost::BootMachine();
  // The audio device opens beside the program (finding none can take a while), so the first
  // frame is not held up; the machine's card is there either way.
  SdlAudioStart(sdlhost::MachineMicros);

  int status = 0;
  try {
    status = RunProgram();
  } catch (const machine::MachineStop& stop) {
    status = stop.status;
  }
  std::fflush(stdout);

  // A program that ends on the text screen with an error, or that never got past it, leaves
  // its last words there for the player to read.
  if (!machine::CloseRequested() && !invisible && machine::CurrentMode() == 3 &&
      (status != 0 || !sdlhost::SawGraphicsMode())) {
    sdlhost::HoldTextScreen();
  }
  if (std::getenv("KRYPTWALK_STATS")) {
    sdlhost::PrintStats();
    SdlAudioFigures audio = SdlAudioCurrentFigures();
    std::fprintf(stderr,
                 "kryptwalk: sound: device opened in %.1f ms at %d Hz; waited %.1f ms and skipped "
                 "%.1f ms of silence, went back %.1f ms for late sounds, %llu jumps\n",
                 audio.openMillis, SdlAudioRate(),
                 SdlAudioRate() ? audio.heldFrames * 1000.0 / SdlAudioRate() : 0.0,
                 audio.skippedMicros / 1000, audio.lateMicros / 1000,
                 (unsigned long long)audio.jumps);
  }

  sdlhost::CloseWindow();
  if (!SdlAudioClose()) {
    // An audio server that never answers still holds the opening of the device: the program
    // does not wait for it (SDL cannot be shut down under it either) and ends here.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
  }
  SDL_Quit();
  return status;
}

}  // namespace sdlhost

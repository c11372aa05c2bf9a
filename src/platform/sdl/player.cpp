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
#include "platform/sdl/folders.h"
#include "platform/sdl/window.h"
#include "shell/shell.h"

extern char** environ;

namespace {

// A DOS box gives its games a Sound Blaster; so does the player's program, unless the player
// set BLASTER (even to nothing).
constexpr const char* DefaultBlaster = "BLASTER=A220 I5 D1 H5 P330 T6";

const char* Environment(const char* name) {
  return std::getenv(name);
}

std::string ProgramPath(const char* argv0) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(argv0) : self.string();
}

}  // namespace

namespace sdlhost {

int RunPlayer(int argc, char** argv) {
  std::error_code ec;
  const std::string current = std::filesystem::current_path(ec).string();
  GameFolders folders;
  if (!FindGameFolders(ProgramPath(argv[0]), current, Environment, folders)) {
    std::string tried;
    for (const std::string& t : folders.tried) tried += (tried.empty() ? "" : ", ") + t;
    std::fprintf(stderr,
                 "Kryptwalk: no game data (a folder with GRAPHICS, SOUND and QUESTS) in %s\n",
                 tried.c_str());
    return 1;
  }
  for (const std::string& problem : PreparePlayerFolder(folders)) {
    std::fprintf(stderr, "Kryptwalk: %s\n", problem.c_str());
  }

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
  const std::string settingsPath =
      SettingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  std::string notice;
  const WindowSettings settings = LoadSettings(settingsPath, notice);
  if (!notice.empty()) std::fprintf(stderr, "Kryptwalk: %s\n", notice.c_str());
  // Game controllers, where the system offers them (they come and go while the game runs).
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  std::string error;
  if (!sdlhost::OpenWindow(settings, error)) {
    std::fprintf(stderr, "Kryptwalk needs a display: %s\n", error.c_str());
    SDL_Quit();
    return 1;
  }
  machine::PowerOn();
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  if (!std::getenv("BLASTER")) env.emplace_back(DefaultBlaster);
  machine::SetEnvironment(env);
  machine::SetCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  machine::SetWorkingFolder(folders.working);
  machine::SetDataFolder(folders.data);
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

  // The window as the player left it, for the next start; a failure costs only that.
  if (!SaveSettings(settingsPath, CurrentWindowSettings(), error)) {
    std::fprintf(stderr, "Kryptwalk: the window's settings were not kept: %s\n", error.c_str());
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

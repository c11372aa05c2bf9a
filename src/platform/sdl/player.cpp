// The player's program: the machine in an SDL window with sound.
#include "platform/sdl/player.h"

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/machine_video.h"
#include "platform/record.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/folders.h"
#include "platform/sdl/window.h"
#include "shell/shell.h"
#include "shell/state_dump.h"

extern char** environ;

namespace {

// A DOS box gives its games a Sound Blaster; so does the player's program, unless the player
// set BLASTER (even to nothing).
constexpr const char* DefaultBlaster = "BLASTER=A220 I5 D1 H5 P330 T6";

// A fresh folder holding the files a recording read from the player's folder, so that it
// plays as it was played; empty when none can be made.
std::string PlaybackFolder(const machine::SessionRecording& recording,
                           const sdlhost::GameFolders& folders) {
  std::error_code ec;
  // A name nobody can guess or make first, in a folder only the player can enter.
  std::string made = (std::filesystem::temp_directory_path(ec) / "kryptwalk-play-XXXXXX").string();
  if (ec || ::mkdtemp(made.data()) == nullptr) return {};
  const std::filesystem::path scratch = made;
  machine::SetWorkingFolder(folders.working);
  machine::SetDataFolder("");
  for (const machine::RecordedFile& f : recording.files) {
    std::string from = machine::HostPath(f.dosPath);
    if (from.empty() || !std::filesystem::is_regular_file(from, ec)) continue;
    std::string relative = f.dosPath;
    for (char& c : relative) {
      if (c == '\\') c = '/';
    }
    std::filesystem::path to = scratch / relative;
    std::filesystem::create_directories(to.parent_path(), ec);
    std::filesystem::copy_file(from, to, ec);
  }
  return scratch.string();
}

const char* Environment(const char* name) {
  return std::getenv(name);
}

std::string ProgramPath(const char* argv0) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(argv0) : self.string();
}

// kryptwalk --manual: the player's manual, installed beside the data
// (<prefix>/share/doc/kryptwalk) or made by the build (<build>/doc), opened in the desktop's
// browser. Its place is said on standard output either way.
int OpenManual(const std::string& program) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(program).parent_path();
  const fs::path candidates[] = {folder / ".." / "share" / "doc" / "kryptwalk" / "manual.html",
                                 folder / ".." / ".." / "doc" / "manual.html"};
  std::string tried;
  for (const fs::path& candidate : candidates) {
    std::error_code ec;
    fs::path manual = fs::weakly_canonical(candidate, ec);
    if (ec || !fs::is_regular_file(manual, ec)) {
      tried += (tried.empty() ? "" : " and ") + candidate.lexically_normal().string();
      continue;
    }
    std::printf("Kryptwalk: the player's manual is %s\n", manual.c_str());
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
      execlp("xdg-open", "xdg-open", manual.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) < 0 || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      std::fprintf(stderr,
                   "Kryptwalk: could not open it in a browser (xdg-open): open it "
                   "by hand\n");
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "Kryptwalk: no player's manual in %s\n", tried.c_str());
  return 1;
}

}  // namespace

namespace sdlhost {

int RunPlayer(int argc, char** argv) {
  // The platform's own options begin with "--"; every other argument is the program's.
  std::string recordPath, playPath;
  std::vector<std::string> programArgs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--record" || a == "--play") && i + 1 < argc) {
      (a == "--record" ? recordPath : playPath) = argv[++i];
    } else if (a == "--manual") {
      return OpenManual(ProgramPath(argv[0]));
    } else if (a.rfind("--", 0) == 0) {
      std::fprintf(stderr,
                   "Kryptwalk: unknown option %s (the window's own are --record FILE, "
                   "--play FILE and --manual)\n",
                   a.c_str());
      return 2;
    } else {
      programArgs.push_back(a);
    }
  }
  machine::SessionRecording recording;
  if (!playPath.empty()) {
    std::ifstream in(playPath, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string why;
    if (!in && text.empty()) {
      why = "cannot read it";
    } else if (machine::ParseRecording(text, recording, why)) {
      machine::SameVersion(recording, KW_VERSION, why);
    }
    if (!why.empty()) {
      std::fprintf(stderr, "Kryptwalk: %s: %s\n", playPath.c_str(), why.c_str());
      return 2;
    }
  }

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
  if (playPath.empty()) {
    for (const std::string& problem : PreparePlayerFolder(folders)) {
      std::fprintf(stderr, "Kryptwalk: %s\n", problem.c_str());
    }
  }
  // A recording plays in a scratch folder of its own over the game's files: what it saves
  // never touches the player's.
  std::string scratch;
  if (!playPath.empty()) {
    scratch = PlaybackFolder(recording, folders);
    if (scratch.empty()) {
      std::fprintf(stderr, "Kryptwalk: no scratch folder to play the recording in\n");
      return 1;
    }
    folders.data = folders.data.empty() ? folders.working : folders.data;
    folders.working = scratch;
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
  machine::SetCommandLine(programArgs);
  machine::SetWorkingFolder(folders.working);
  machine::SetDataFolder(folders.data);
  if (!playPath.empty()) {
    std::string why;
    if (!machine::CheckRecordedFiles(recording, why)) {
      std::fprintf(stderr, "Kryptwalk: %s: %s\n", playPath.c_str(), why.c_str());
      sdlhost::CloseWindow();
      SDL_Quit();
      std::filesystem::remove_all(scratch, ec);
      return 2;
    }
  }
  // Files copied in by hand may differ only in case from others; DOS sees one of them.
  for (const char* folder : {"QUESTS", "GRAPHICS", "SOUND"}) {
    for (const std::string& clash : machine::CaseClashes(folder)) {
      machine::HostNotice(std::string(folder) + ": " + clash +
                          " (names that differ only in case are one name to the game)");
    }
  }
  uint64_t (*soundClock)() = sdlhost::MachineMicros;
  if (playPath.empty()) {
    sdlhost::BootMachine();
    // Every session is kept: in the file asked for, else as the last one in the player's
    // folder (a bug always has its recording).
    const std::string path = recordPath.empty()
                                 ? (std::filesystem::path(folders.working) / "LASTRUN.REC").string()
                                 : recordPath;
    std::string why;
    if (!machine::StartRecording(path, KW_VERSION, why) && !recordPath.empty()) {
      std::fprintf(stderr, "Kryptwalk: %s\n", why.c_str());
    }
  } else {
    soundClock = sdlhost::BootPlayback(recording);
  }
  // The audio device opens beside the program (finding none can take a while), so the first
  // frame is not held up; the machine's card is there either way.
  sdlhost::StartAudio(soundClock);

  int status = 0, exitCode = -1;
  try {
    status = exitCode = RunProgram();
  } catch (const machine::MachineStop& stop) {
    status = stop.status;
  }
  std::fflush(stdout);
  machine::StopRecording(exitCode);
  if (!recordPath.empty()) {
    // The state it ended in, as the harness dumps it: its playing must end the same.
    std::ofstream(recordPath + ".json", std::ios::binary) << DumpState(exitCode);
  }
  if (!scratch.empty()) std::filesystem::remove_all(scratch, ec);

  // A program that stops with an error in a graphics mode wrote its last words into the text
  // screen no one saw: the window turns to it, as a PC's monitor would once the mode is set
  // back, with those words kept.
  if (status != 0 && machine::CurrentMode() != 3) {
    std::vector<uint8_t> words(machine::TextMemory(), machine::TextMemory() + 4000);
    machine::BiosSetMode(3);
    std::copy(words.begin(), words.end(), machine::TextMemory());
  }
  // A program that ends on the text screen with an error, or that never got past it, leaves
  // its last words there for the player to read.
  if (!machine::CloseRequested() && !invisible && machine::CurrentMode() == 3 &&
      (status != 0 || !sdlhost::SawGraphicsMode())) {
    sdlhost::HoldTextScreen();
  }
  if (std::getenv("KRYPTWALK_STATS")) {
    sdlhost::PrintStats();
    sdlhost::AudioFigures audio = sdlhost::CurrentAudioFigures();
    std::fprintf(stderr,
                 "kryptwalk: sound: device opened in %.1f ms at %d Hz; waited %.1f ms and skipped "
                 "%.1f ms of silence, went back %.1f ms for late sounds, %llu jumps\n",
                 audio.openMillis, sdlhost::AudioRate(),
                 sdlhost::AudioRate() ? audio.heldFrames * 1000.0 / sdlhost::AudioRate() : 0.0,
                 audio.skippedMicros / 1000, audio.lateMicros / 1000,
                 (unsigned long long)audio.jumps);
  }

  // The window as the player left it, for the next start; a failure costs only that.
  if (!SaveSettings(settingsPath, CurrentWindowSettings(), error)) {
    std::fprintf(stderr, "Kryptwalk: the window's settings were not kept: %s\n", error.c_str());
  }
  sdlhost::CloseWindow();
  if (!sdlhost::CloseAudio()) {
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

// The player's program: the machine in an SDL window with sound.
#include "host/sdl/player.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "host/common/blaster.h"
#include "host/common/folders.h"
#include "host/common/options.h"
#include "host/common/resume.h"
#include "host/sdl/audio.h"
#include "host/sdl/window.h"
#include "machine/machine.h"
#include "machine/machine_video.h"
#include "machine/record.h"
#include "machine/replace.h"
#include "shell/shell.h"
#include "shell/state_dump.h"

extern char** environ;

namespace {

// The continue of the last session, while it catches up and when it has.
struct Continue {
  machine::SessionRecording recording;
  std::string path;  // the recording it goes on in
  int fd = -1;
  size_t keep = 0;  // the bytes of the recording that stay
  bool ask = true;  // whether the player is asked first
  std::string working, data, scratch;
  uint64_t (*soundClock)() = nullptr;
  std::chrono::steady_clock::time_point started;
};
Continue g_continue;

// The player chose to start afresh (or the continue could not go on).
struct StartAfresh {};

// Asks the player in the system's own message box; true for Continue.
bool AskToContinue() {
  const std::string text = "Continue where you left off? " + host::WhereItStands();
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Start afresh"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Continue"},
  };
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_INFORMATION;
  box.window = sdlhost::GameWindow();
  box.title = "Kryptwalk";
  box.message = text.c_str();
  box.numbuttons = 2;
  box.buttons = buttons;
  int chosen = 0;
  if (SDL_ShowMessageBox(&box, &chosen) != 0) {
    // No box can be shown: nobody could answer, and the recording stays as LASTRUN.OLD.
    std::fprintf(stderr, "Kryptwalk: the last session was not continued: %s\n", SDL_GetError());
    return false;
  }
  // What the box's keys left in the queue is not the game's.
  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
  return chosen == 1;
}

// The continue has caught up: asked, it goes on live in the player's folder, in the same
// recording, cut where it goes on.
void CaughtUp() {
  Continue& c = g_continue;
  if (std::getenv("KRYPTWALK_STATS")) {
    std::fprintf(
        stderr, "kryptwalk: continue: caught up %llu poll points in %.0f ms\n",
        (unsigned long long)c.recording.lastPoll,
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - c.started)
            .count());
  }
  // What the session wrote stands in the player's folder as the replay wrote it again: else
  // the file was changed since (by kwquest, by hand), and the session would not go on the same.
  if (std::string changed; !host::WrittenFilesStand(c.recording, c.scratch, c.working, changed)) {
    std::fprintf(stderr,
                 "Kryptwalk: %s: %s was changed since the session wrote it; the game starts "
                 "afresh\n",
                 c.path.c_str(), changed.c_str());
    throw StartAfresh{};
  }
  machine::SetWorkingFolder(c.scratch);
  if (c.ask && !AskToContinue()) throw StartAfresh{};
  std::error_code ec;
  if (!host::CutForContinue(c.fd, c.keep)) {
    std::fprintf(stderr, "Kryptwalk: %s: cannot go on writing it\n", c.path.c_str());
  }
  machine::RecordingGoesLive(c.recording.lastPoll, c.recording.lastClock);
  machine::SetWorkingFolder(c.working);
  machine::SetDataFolder(c.data);
  std::filesystem::remove_all(c.scratch, ec);
  c.scratch.clear();
  sdlhost::StartAudio(c.soundClock);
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
  host::PlayerOptions options;
  std::string badOption;
  if (!host::ParsePlayerOptions(std::vector<std::string>(argv + 1, argv + argc), true, options,
                                badOption)) {
    std::fprintf(stderr, "%s\n", badOption.c_str());
    return 2;
  }
  if (options.manual) return OpenManual(ProgramPath(argv[0]));
  std::string &recordPath = options.recordPath, &playPath = options.playPath,
              &resumePath = options.resumePath;
  bool &resume = options.resume, &noResume = options.noResume;
  std::vector<std::string>& programArgs = options.programArgs;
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
  host::GameFolders folders;
  if (!host::FindGameFolders(ProgramPath(argv[0]), current, Environment, folders)) {
    std::string tried;
    for (const std::string& t : folders.tried) tried += (tried.empty() ? "" : ", ") + t;
    std::fprintf(stderr,
                 "Kryptwalk: no game data (a folder with GRAPHICS, SOUND and QUESTS) in %s\n",
                 tried.c_str());
    return 1;
  }
  if (playPath.empty()) {
    for (const std::string& problem : host::PreparePlayerFolder(folders)) {
      std::fprintf(stderr, "Kryptwalk: %s\n", problem.c_str());
    }
  }
  // A recording plays in a scratch folder of its own over the game's files: what it saves
  // never touches the player's.
  std::string scratch;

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
      host::SettingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  std::string notice;
  const host::WindowSettings settings = host::LoadSettings(settingsPath, notice);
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
  // A DOS box's Sound Blaster, unless the player set BLASTER (even to nothing).
  if (!std::getenv("BLASTER")) env.emplace_back(host::DefaultBlaster);
  machine::SetEnvironment(env);
  machine::SetCommandLine(programArgs);
  machine::SetWorkingFolder(folders.working);
  machine::SetDataFolder(folders.data);
  if (!playPath.empty()) {
    std::string why;
    const std::string kept = machine::KeptFolderOf(playPath);
    if (!machine::CheckRecordedFolder(recording, kept, why) ||
        (scratch = machine::MakePlaybackFolder(recording, kept, why)).empty()) {
      std::fprintf(stderr, "Kryptwalk: %s: %s\n", playPath.c_str(), why.c_str());
      sdlhost::CloseWindow();
      SDL_Quit();
      return 2;
    }
    machine::SetWorkingFolder(scratch);
  }
  // Files copied in by hand may differ only in case from others; DOS sees one of them.
  for (const char* folder : {"QUESTS", "GRAPHICS", "SOUND"}) {
    for (const std::string& clash : machine::CaseClashes(folder)) {
      machine::HostNotice(std::string(folder) + ": " + clash +
                          " (names that differ only in case are one name to the game)");
    }
  }
  uint64_t (*soundClock)() = sdlhost::MachineMicros;
  // The recording this session goes into: the one asked for, else the last run's in the
  // player's folder, locked so that a second window neither empties nor continues it.
  int lastRun = -1;
  std::string lastRunPath, lastRunText;
  if (playPath.empty() && recordPath.empty()) {
    lastRunPath = resumePath.empty()
                      ? (std::filesystem::path(folders.working) / "LASTRUN.REC").string()
                      : resumePath;
    lastRun = ::open(lastRunPath.c_str(),
                     (resumePath.empty() ? O_RDWR | O_CREAT : O_RDWR) | O_CLOEXEC, 0644);
    if (lastRun >= 0 && ::flock(lastRun, LOCK_EX | LOCK_NB) != 0) {
      ::close(lastRun);
      lastRun = -1;
      std::fprintf(stderr,
                   "Kryptwalk: %s is another window's running session: this one is not "
                   "recorded\n",
                   lastRunPath.c_str());
    } else if (lastRun < 0) {
      std::fprintf(stderr, "Kryptwalk: cannot open the recording %s: %s\n", lastRunPath.c_str(),
                   std::strerror(errno));
    } else {
      lastRunText = host::ReadFromStart(lastRun);
    }
  }
  // Whether the last session can go on: one line says why not, where it was asked for or
  // where something is wrong with it; then the game starts afresh.
  bool continuing = false;
  if (lastRun >= 0 && resume && lastRunText.empty()) {
    std::fprintf(stderr, "Kryptwalk: %s: no session to continue; the game starts afresh\n",
                 lastRunPath.c_str());
  }
  if (lastRun >= 0 && !noResume && !lastRunText.empty()) {
    Continue& c = g_continue;
    c = Continue{};
    c.started = std::chrono::steady_clock::now();
    std::string why;
    host::ContinuePlan plan;
    continuing = host::PlanContinue(lastRunText, lastRunPath, KW_VERSION, plan, why);
    c.recording = std::move(plan.recording);
    c.keep = plan.keep;
    c.scratch = plan.scratch;
    // A session that ended as it should offers nothing, and says so only where asked to go on.
    if (!continuing && (resume || !plan.ended)) {
      std::fprintf(stderr, "Kryptwalk: %s: %s; the game starts afresh\n", lastRunPath.c_str(),
                   why.c_str());
    }
    if (continuing) {
      c.path = lastRunPath;
      c.fd = lastRun;
      c.ask = !resume;
      c.working = folders.working;
      c.data = folders.data;
      c.soundClock = soundClock;
    }
  }
  auto bootAfresh = [&] {
    sdlhost::BootMachine();
    // Every session is kept: in the file asked for, else as the last one in the player's
    // folder (a bug always has its recording).
    std::string why;
    if (!recordPath.empty()) {
      if (!machine::StartRecording(recordPath, KW_VERSION, why)) {
        std::fprintf(stderr, "Kryptwalk: %s\n", why.c_str());
      }
    } else if (lastRun >= 0) {
      if (!host::KeepAsOld(lastRunPath, lastRunText, why)) {
        std::fprintf(stderr, "Kryptwalk: the last session's recording could not be kept: %s\n",
                     why.c_str());
      }
      lastRunText.clear();
      std::filesystem::remove_all(machine::KeptFolderOf(lastRunPath), ec);
      // The recorder closes its own copy of the file; the lock stays with this one.
      machine::StartRecordingOn(::dup(lastRun), KW_VERSION, machine::KeptFolderOf(lastRunPath));
    }
  };
  if (!playPath.empty()) {
    soundClock = sdlhost::BootPlayback(recording);
  } else if (continuing) {
    machine::SetWorkingFolder(g_continue.scratch);
    machine::SetDataFolder(folders.data);
    sdlhost::BootContinue(g_continue.recording, CaughtUp);
    machine::FollowRecording(::dup(lastRun), machine::KeptFolderOf(lastRunPath));
  } else {
    bootAfresh();
  }
  // The audio device opens beside the program (finding none can take a while), so the first
  // frame is not held up; the machine's card is there either way. A continue opens it once it
  // has caught up.
  if (!continuing) sdlhost::StartAudio(soundClock);

  int status = 0, exitCode = -1;
  for (;;) {
    bool afresh = false;
    try {
      status = exitCode = RunProgram();
    } catch (const machine::MachineStop& stop) {
      status = stop.status;
    } catch (const StartAfresh&) {
      afresh = true;
    }
    if (continuing && sdlhost::CatchingUp() && !afresh) {
      // The program ended before the recording did: it did not play as it was played.
      std::fprintf(stderr,
                   "Kryptwalk: %s: the session did not play again as it was played; the game "
                   "starts afresh\n",
                   lastRunPath.c_str());
      afresh = true;
    }
    if (!afresh) break;
    // Back to the state of a fresh start, and the session the player asked for.
    continuing = false;
    machine::StopRecording(-1);
    if (!g_continue.scratch.empty()) std::filesystem::remove_all(g_continue.scratch, ec);
    g_continue.scratch.clear();
    machine::PowerOn();
    machine::SetEnvironment(env);
    machine::SetCommandLine(programArgs);
    machine::SetWorkingFolder(folders.working);
    machine::SetDataFolder(folders.data);
    bootAfresh();
    sdlhost::StartAudio(soundClock);
  }
  if (!g_continue.scratch.empty()) std::filesystem::remove_all(g_continue.scratch, ec);
  g_continue.scratch.clear();
  std::fflush(stdout);
  machine::StopRecording(exitCode);
  if (lastRun >= 0) ::close(lastRun);
  if (!recordPath.empty()) {
    // The state it ended in, as the harness dumps it: its playing must end the same.
    if (std::string why; !machine::ReplaceFile(recordPath + ".json", DumpState(exitCode), why)) {
      std::fprintf(stderr, "Kryptwalk: %s\n", why.c_str());
    }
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
  if (!host::SaveSettings(settingsPath, CurrentWindowSettings(), error)) {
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

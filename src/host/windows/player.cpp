// The player's program on Windows: kryptwalk.exe, the machine in a Win32 window with sound.
// Its words, paths and environment come from the system in UTF-16 and go on in UTF-8, as the
// machine's host file calls take them, so a folder such as C:\Users\Zoë works throughout.
#include <windows.h>

#include <mmsystem.h>
#include <shellapi.h>
#include <shlobj.h>
// windows.h names ReplaceFile for its own call; the machine's is meant here.
#undef ReplaceFile

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/windows/player.h"

#include "host/common/blaster.h"
#include "host/common/folders.h"
#include "host/common/options.h"
#include "host/common/resume.h"
#include "host/common/settings.h"
#include "host/windows/audio.h"
#include "host/windows/window.h"
#include "machine/host_files.h"
#include "machine/machine.h"
#include "machine/record.h"
#include "machine/replace.h"
#include "shell/shell.h"
#include "shell/state_dump.h"

namespace {

std::string Utf8(const wchar_t* text, int length = -1) {
  if (!text) return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(size_t(std::max(0, bytes)), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
  if (length < 0 && !out.empty()) out.pop_back();  // the terminating zero
  return out;
}

std::wstring Wide(const std::string& text) {
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(std::max(0, units)), L'\0');
  if (units > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), units);
  }
  return out;
}

// The environment in UTF-8, by name (null when unset); the strings live for the run.
const char* Environment(const char* name) {
  static std::map<std::string, std::string> values;
  const wchar_t* value = _wgetenv(Wide(name).c_str());
  if (!value) return nullptr;
  return (values[name] = Utf8(value)).c_str();
}

std::vector<std::string> WholeEnvironment() {
  std::vector<std::string> env;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* e = block; e && *e; e += wcslen(e) + 1) {
    if (*e != L'=') env.push_back(Utf8(e));  // "=C:=C:\..." are the shell's, not variables
  }
  if (block) FreeEnvironmentStringsW(block);
  return env;
}

std::string ProgramPath() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD got = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (got < path.size()) return Utf8(path.data(), int(got));
    path.resize(path.size() * 2);
  }
}

std::string CurrentFolder() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::wstring path(size, L'\0');
  const DWORD got = GetCurrentDirectoryW(size, path.data());
  return Utf8(path.data(), int(got));
}

// The roaming application data (%APPDATA%), where a user's files of a program are kept.
std::string RoamingAppData() {
  wchar_t* known = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known))) {
    folder = Utf8(known);
  }
  CoTaskMemFree(known);
  if (const char* appData = Environment("APPDATA"); appData && *appData) folder = appData;
  return folder;
}

// A GUI program has no standard error of its own: started from a console, it writes into that
// console's; started as Wine or a test starts it, the handles it was given stay.
void FindStandardError() {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err && err != INVALID_HANDLE_VALUE && GetFileType(err) != FILE_TYPE_UNKNOWN) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  std::freopen("CONOUT$", "w", stderr);
  std::freopen("CONOUT$", "w", stdout);
}

void Tell(const std::string& text, UINT icon) {
  MessageBoxW(static_cast<HWND>(winhost::GameWindow()), Wide(text).c_str(), L"Kryptwalk",
              MB_OK | icon);
}

// Whether this process may write the recording `path`: no other window of the game runs a
// session into it (one mutex of the system per recording, held until the process ends).
bool OwnLastRun(const std::string& path) {
  std::wstring name = Wide(path);
  CharUpperW(name.data());
  const std::wstring mutex =
      L"Local\\Kryptwalk-" + std::to_wstring(std::hash<std::wstring>{}(name));
  HANDLE held = CreateMutexW(nullptr, TRUE, mutex.c_str());
  if (!held) return true;  // no lock to be had: the recording is written all the same
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(held);
    return false;
  }
  return true;  // the handle stays open for the run
}

// The continue of the last session, while it catches up and when it has.
struct Continue {
  machine::SessionRecording recording;
  std::string path;  // the recording it goes on in
  machine::os::FileId file = machine::os::NoFile;
  size_t keep = 0;  // the bytes of the recording that stay
  bool ask = true;  // whether the player is asked first
  std::string working, data, scratch, audioFile;
  uint64_t (*soundClock)() = nullptr;
  std::chrono::steady_clock::time_point started;
};
Continue g_continue;

// The player chose to start afresh (or the continue could not go on).
struct StartAfresh {};

// The message box's two buttons named for what they do: OK continues (Enter), Cancel starts
// afresh (Esc, and the box's close button).
HHOOK g_boxHook = nullptr;
LRESULT CALLBACK NameButtons(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    const HWND box = reinterpret_cast<HWND>(wParam);
    SetDlgItemTextW(box, IDOK, L"Continue");
    SetDlgItemTextW(box, IDCANCEL, L"Start afresh");
    UnhookWindowsHookEx(g_boxHook);
    g_boxHook = nullptr;
    return 0;
  }
  return CallNextHookEx(g_boxHook, code, wParam, lParam);
}

// Asks the player in the system's own message box; true for Continue.
bool AskToContinue() {
  const std::string text = "Continue where you left off? " + host::WhereItStands();
  g_boxHook = SetWindowsHookExW(WH_CBT, NameButtons, nullptr, GetCurrentThreadId());
  const int chosen = MessageBoxW(static_cast<HWND>(winhost::GameWindow()), Wide(text).c_str(),
                                 L"Kryptwalk", MB_OKCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON1);
  if (g_boxHook) UnhookWindowsHookEx(g_boxHook);
  g_boxHook = nullptr;
  if (chosen == 0) {
    // No box can be shown: nobody could answer, and the recording stays as LASTRUN.OLD.
    std::fprintf(stderr, "Kryptwalk: the last session was not continued: no message box (%lu)\n",
                 GetLastError());
    return false;
  }
  // What the box's keys left in the queue is not the game's.
  winhost::ForgetKeys();
  return chosen == IDOK;
}

// The continue has caught up: asked, it goes on live in the player's folder, in the same
// recording, cut where it goes on.
void CaughtUp() {
  Continue& c = g_continue;
  if (Environment("KRYPTWALK_STATS")) {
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
  if (!host::CutForContinue(c.file, c.keep)) {
    std::fprintf(stderr, "Kryptwalk: %s: cannot go on writing it\n", c.path.c_str());
  }
  machine::RecordingGoesLive(c.recording.lastPoll, c.recording.lastClock);
  machine::SetWorkingFolder(c.working);
  machine::SetDataFolder(c.data);
  std::error_code ec;
  std::filesystem::remove_all(machine::os::PathOf(c.scratch), ec);
  c.scratch.clear();
  winhost::StartAudio(c.soundClock, c.audioFile);
}

}  // namespace

namespace winhost {

int RunPlayer() {
  FindStandardError();
  // The system's timer at a millisecond, so that a sleep to the next tick ends near it.
  timeBeginPeriod(1);
  std::vector<std::string> words;
  int argc = 0;
  if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
    for (int i = 1; i < argc; ++i) words.push_back(Utf8(argv[i]));
    LocalFree(argv);
  }
  host::PlayerOptions options;
  std::string badOption;
  if (!host::ParsePlayerOptions(words, false, options, badOption)) {
    std::fprintf(stderr, "%s\n", badOption.c_str());
    return 2;
  }
  std::string &recordPath = options.recordPath, &playPath = options.playPath,
              &resumePath = options.resumePath;
  bool &resume = options.resume, &noResume = options.noResume;
  std::vector<std::string>& programArgs = options.programArgs;
  machine::SessionRecording recording;
  if (!playPath.empty()) {
    std::string text, why;
    if (std::FILE* in = machine::os::OpenStream(playPath, "rb")) {
      char buffer[65536];
      for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
        text.append(buffer, got);
      }
      std::fclose(in);
      if (machine::ParseRecording(text, recording, why)) {
        machine::SameVersion(recording, KW_VERSION, why);
      }
    } else {
      why = "cannot read it";
    }
    if (!why.empty()) {
      std::fprintf(stderr, "Kryptwalk: %s: %s\n", playPath.c_str(), why.c_str());
      return 2;
    }
  }

  // The data beside the program. A DOS game folder is used alone when the program is started
  // in one, but not the program's own folder: Explorer starts a program there, and an
  // installed game's folder is no place for the player's files.
  const std::string program = ProgramPath();
  const std::string programFolder = program.substr(0, program.find_last_of("\\/"));
  std::string current = CurrentFolder();
  auto sameFolder = [](const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(machine::os::PathOf(a), machine::os::PathOf(b), ec);
  };
  if (sameFolder(current, programFolder)) current.clear();
  host::GameFolders folders;
  if (!host::FindGameFolders(program, current, Environment, folders)) {
    std::string tried;
    for (const std::string& t : folders.tried) {
      if (!t.empty()) tried += (tried.empty() ? "" : ", ") + t;
    }
    const std::string line =
        "Kryptwalk: no game data (a folder with GRAPHICS, SOUND and QUESTS) in " + tried;
    std::fprintf(stderr, "%s\n", line.c_str());
    Tell(line, MB_ICONERROR);
    return 1;
  }
  if (playPath.empty()) {
    std::string notice;
    for (const std::string& problem : host::PreparePlayerFolder(folders)) {
      std::fprintf(stderr, "Kryptwalk: %s\n", problem.c_str());
      notice += (notice.empty() ? "" : "\n") + problem;
    }
    if (!notice.empty()) {
      notice[0] = char(std::toupper(static_cast<unsigned char>(notice[0])));
      Tell(notice, MB_ICONWARNING);
    }
  }
  const std::string appData = RoamingAppData();
  const std::string settingsPath =
      appData.empty() ? std::string() : appData + "\\Kryptwalk\\kryptwalk.ini";
  std::string notice;
  const host::WindowSettings settings = host::LoadSettings(settingsPath, notice);
  if (!notice.empty()) std::fprintf(stderr, "Kryptwalk: %s\n", notice.c_str());
  std::string error;
  if (!OpenWindow(settings, error)) {
    std::fprintf(stderr, "Kryptwalk: %s\n", error.c_str());
    Tell(error, MB_ICONERROR);
    return 1;
  }

  machine::PowerOn();
  std::vector<std::string> env = WholeEnvironment();
  // A DOS box gives its games a Sound Blaster; so does the player's program, unless the
  // player set BLASTER (even to nothing).
  if (!Environment("BLASTER")) env.emplace_back(host::DefaultBlaster);
  machine::SetEnvironment(env);
  machine::SetCommandLine(programArgs);
  machine::SetWorkingFolder(folders.working);
  machine::SetDataFolder(folders.data);
  // A recording plays in a scratch folder of its own over the game's files: what it saves
  // never touches the player's.
  std::string scratch;
  if (!playPath.empty()) {
    std::string why;
    const std::string kept = machine::KeptFolderOf(playPath);
    if (!machine::CheckRecordedFolder(recording, kept, why) ||
        (scratch = machine::MakePlaybackFolder(recording, kept, why)).empty()) {
      std::fprintf(stderr, "Kryptwalk: %s: %s\n", playPath.c_str(), why.c_str());
      CloseWindow();
      return 2;
    }
    machine::SetWorkingFolder(scratch);
  }
  for (const char* folder : {"QUESTS", "GRAPHICS", "SOUND"}) {
    for (const std::string& clash : machine::CaseClashes(folder)) {
      machine::HostNotice(std::string(folder) + ": " + clash +
                          " (names that differ only in case are one name to the game)");
    }
  }
  uint64_t (*soundClock)() = MachineMicros;
  const char* audioFileName = Environment("KW_AUDIO_FILE");
  const std::string audioFile = audioFileName ? audioFileName : "";
  // The recording this session goes into: the one asked for, else the last run's in the
  // player's folder, held open by this window alone (a second window on the same folder
  // neither empties nor continues it).
  machine::os::FileId lastRun = machine::os::NoFile;
  std::string lastRunPath, lastRunText;
  if (playPath.empty() && recordPath.empty()) {
    lastRunPath = resumePath.empty() ? folders.working + "\\LASTRUN.REC" : resumePath;
    if (!OwnLastRun(lastRunPath)) {
      std::fprintf(stderr,
                   "Kryptwalk: %s is another window's running session: this one is not "
                   "recorded\n",
                   lastRunPath.c_str());
    } else {
      machine::os::Failure failure = machine::os::Failure::None;
      lastRun = machine::os::Open(lastRunPath, machine::os::Access::ReadWrite, failure);
      if (lastRun == machine::os::NoFile && failure == machine::os::Failure::NotFound &&
          resumePath.empty()) {
        lastRun = machine::os::Create(lastRunPath, false, failure);
      }
      if (lastRun == machine::os::NoFile) {
        std::fprintf(stderr, "Kryptwalk: cannot open the recording %s: %s\n", lastRunPath.c_str(),
                     machine::os::Describe(failure).c_str());
      } else {
        lastRunText = host::ReadFromStart(lastRun);
      }
    }
  }
  // Whether the last session can go on: one line says why not, where it was asked for or
  // where something is wrong with it; then the game starts afresh.
  bool continuing = false;
  if (lastRun != machine::os::NoFile && resume && lastRunText.empty()) {
    std::fprintf(stderr, "Kryptwalk: %s: no session to continue; the game starts afresh\n",
                 lastRunPath.c_str());
  }
  if (lastRun != machine::os::NoFile && !noResume && !lastRunText.empty()) {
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
      c.file = lastRun;
      c.ask = !resume;
      c.working = folders.working;
      c.data = folders.data;
      c.soundClock = soundClock;
      c.audioFile = audioFile;
    }
  }
  std::error_code ec;
  auto bootAfresh = [&] {
    BootMachine();
    // Every session is kept: in the file asked for, else as the last one in the player's
    // folder (a bug always has its recording), the one before it kept as LASTRUN.OLD.
    std::string why;
    if (!recordPath.empty()) {
      if (!machine::StartRecording(recordPath, KW_VERSION, why)) {
        std::fprintf(stderr, "Kryptwalk: %s\n", why.c_str());
      }
    } else if (lastRun != machine::os::NoFile) {
      if (!host::KeepAsOld(lastRunPath, lastRunText, why)) {
        std::fprintf(stderr, "Kryptwalk: the last session's recording could not be kept: %s\n",
                     why.c_str());
      }
      lastRunText.clear();
      std::filesystem::remove_all(machine::os::PathOf(machine::KeptFolderOf(lastRunPath)), ec);
      // The recorder closes its own handle on the file; this one stays open for the run.
      machine::StartRecordingOn(machine::os::Duplicate(lastRun), KW_VERSION,
                                machine::KeptFolderOf(lastRunPath));
    }
  };
  if (!playPath.empty()) {
    soundClock = BootPlayback(recording);
  } else if (continuing) {
    machine::SetWorkingFolder(g_continue.scratch);
    machine::SetDataFolder(folders.data);
    BootContinue(g_continue.recording, CaughtUp);
    machine::FollowRecording(machine::os::Duplicate(lastRun), machine::KeptFolderOf(lastRunPath));
  } else {
    bootAfresh();
  }
  // A continue opens the sound once it has caught up.
  if (!continuing) StartAudio(soundClock, audioFile);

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
    if (continuing && CatchingUp() && !afresh) {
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
    if (!g_continue.scratch.empty()) {
      std::filesystem::remove_all(machine::os::PathOf(g_continue.scratch), ec);
    }
    g_continue.scratch.clear();
    machine::PowerOn();
    machine::SetEnvironment(env);
    machine::SetCommandLine(programArgs);
    machine::SetWorkingFolder(folders.working);
    machine::SetDataFolder(folders.data);
    bootAfresh();
    StartAudio(soundClock, audioFile);
  }
  if (!g_continue.scratch.empty()) {
    std::filesystem::remove_all(machine::os::PathOf(g_continue.scratch), ec);
  }
  g_continue.scratch.clear();
  std::fflush(stdout);
  machine::StopRecording(exitCode);
  if (lastRun != machine::os::NoFile) machine::os::Close(lastRun);
  if (!recordPath.empty()) {
    // The state it ended in, as the harness dumps it: its playing must end the same.
    if (std::string why; !machine::ReplaceFile(machine::os::PathOf(recordPath + ".json"),
                                               DumpState(exitCode), why)) {
      std::fprintf(stderr, "Kryptwalk: %s\n", why.c_str());
    }
  }
  if (!scratch.empty()) std::filesystem::remove_all(machine::os::PathOf(scratch), ec);
  CloseAudio();

  // A program that stops with an error in a graphics mode wrote its last words into the text
  // screen no one saw: the window turns to it, with those words kept, for the player to read.
  if (status != 0 && machine::CurrentMode() != 3) {
    std::vector<uint8_t> text(machine::TextMemory(), machine::TextMemory() + 4000);
    machine::BiosSetMode(3);
    std::copy(text.begin(), text.end(), machine::TextMemory());
  }
  if (!machine::CloseRequested() && machine::CurrentMode() == 3 &&
      (status != 0 || !SawGraphicsMode())) {
    HoldTextScreen();
  }
  if (Environment("KRYPTWALK_STATS")) {
    std::fprintf(stderr, "kryptwalk: first frame after %.1f ms\n", FirstFrameMillis());
  }
  // The window as the player left it, for the next start; a failure costs only that.
  if (!host::SaveSettings(settingsPath, CurrentWindowSettings(), error)) {
    std::fprintf(stderr, "Kryptwalk: the window's settings were not kept: %s\n", error.c_str());
  }
  CloseWindow();
  timeEndPeriod(1);
  return status;
}

}  // namespace winhost

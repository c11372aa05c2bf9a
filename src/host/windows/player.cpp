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
  // The window's own options begin with "--"; every other argument is the program's.
  std::string recordPath, playPath;
  std::vector<std::string> programArgs;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& a = words[i];
    if ((a == "--record" || a == "--play") && i + 1 < words.size()) {
      (a == "--record" ? recordPath : playPath) = words[++i];
    } else if (a.rfind("--", 0) == 0) {
      std::fprintf(stderr,
                   "Kryptwalk: unknown option %s (the window's own are --record FILE and --play "
                   "FILE)\n",
                   a.c_str());
      return 2;
    } else {
      programArgs.push_back(a);
    }
  }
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
  if (!playPath.empty()) {
    soundClock = BootPlayback(recording);
  } else {
    BootMachine();
    // Every session is kept: in the file asked for, else as the last one in the player's
    // folder (a bug always has its recording), the one before it kept as LASTRUN.OLD. A
    // second window on the same folder leaves the running session's recording alone.
    std::string path = recordPath;
    if (path.empty()) {
      const std::string lastRun = folders.working + "\\LASTRUN.REC";
      if (OwnLastRun(lastRun)) {
        path = lastRun;
        if (machine::os::Exists(lastRun)) {
          machine::os::MoveOver(lastRun, folders.working + "\\LASTRUN.OLD");
        }
      } else {
        std::fprintf(stderr,
                     "Kryptwalk: %s is another window's running session: this one is not "
                     "recorded\n",
                     lastRun.c_str());
      }
    }
    if (std::string why; !path.empty() && !machine::StartRecording(path, KW_VERSION, why)) {
      std::fprintf(stderr, "Kryptwalk: %s\n", why.c_str());
    }
  }
  const char* audioFile = Environment("KW_AUDIO_FILE");
  StartAudio(soundClock, audioFile ? audioFile : "");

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
    if (std::string why; !machine::ReplaceFile(machine::os::PathOf(recordPath + ".json"),
                                               DumpState(exitCode), why)) {
      std::fprintf(stderr, "Kryptwalk: %s\n", why.c_str());
    }
  }
  std::error_code ec;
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

// The player's program in the browser: the game folder made of the packed data and the
// player's folder in storage, BLASTER set as a DOS box sets it, and the game run on the page.
// Every session is recorded into LASTRUN.REC in the player's folder, kept in the browser's
// storage piece by piece; a session the page lost (a closed tab, a reload) can go on.
#include <emscripten.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/common/blaster.h"
#include "host/common/folders.h"
#include "host/common/resume.h"
#include "host/web/page.h"
#include "machine/machine.h"
#include "machine/record.h"
#include "shell/shell.h"

extern "C" {
void kw_js_start();
void kw_js_ended(int status, int quietly);
void kw_js_wait_restart();
int kw_js_ask_continue(const char* question);
}

namespace {

// The last session, while its continue catches up.
struct Continue {
  host::ContinuePlan plan;
  int fd = -1;
};
Continue g_continue;

// The player chose to start afresh (or the continue could not go on).
struct StartAfresh {};

// The continue has caught up: the player is asked over the picture it stands at, and on
// Continue it goes on live in the player's folder, in the same recording, cut where it goes on.
void CaughtUp() {
  Continue& c = g_continue;
  if (std::string changed;
      !host::WrittenFilesStand(c.plan.recording, c.plan.scratch, webhost::PlayerFolder, changed)) {
    std::fprintf(stderr,
                 "Kryptwalk: %s: %s was changed since the session wrote it; the game starts "
                 "afresh\n",
                 webhost::SessionPath, changed.c_str());
    throw StartAfresh{};
  }
  webhost::ShowLastScreen();
  const std::string question = "Continue where you left off? " + host::WhereItStands();
  if (!kw_js_ask_continue(question.c_str())) throw StartAfresh{};
  if (!host::CutForContinue(c.fd, c.plan.keep)) {
    std::fprintf(stderr, "Kryptwalk: %s: cannot go on writing it\n", webhost::SessionPath);
  }
  webhost::SyncSession(true);
  machine::RecordingGoesLive(c.plan.recording.lastPoll, c.plan.recording.lastClock);
  machine::SetWorkingFolder(webhost::PlayerFolder);
  machine::SetDataFolder(webhost::DataFolder);
  std::error_code ec;
  std::filesystem::remove_all(c.plan.scratch, ec);
  c.plan.scratch.clear();
}

void SetUpMachine() {
  machine::PowerOn();
  machine::SetEnvironment({host::DefaultBlaster});
  machine::SetCommandLine({});
  machine::SetWorkingFolder(webhost::PlayerFolder);
  machine::SetDataFolder(webhost::DataFolder);
}

int RunOnce() {
  host::GameFolders folders;
  folders.working = webhost::PlayerFolder;
  folders.data = webhost::DataFolder;
  // The shipped quests are copied in where no quest of that name exists.
  for (const std::string& problem : host::PreparePlayerFolder(folders)) {
    std::fprintf(stderr, "Kryptwalk: %s\n", problem.c_str());
  }
  webhost::SaveStorage();

  // The last session's recording: it goes on, or it stays as LASTRUN.OLD. It is judged on the
  // machine's folders.
  SetUpMachine();
  const std::string path = webhost::SessionPath;
  const int fd = ::open(webhost::SessionPath, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) std::fprintf(stderr, "Kryptwalk: cannot open the recording %s\n", path.c_str());
  std::string left = fd >= 0 ? host::ReadFromStart(fd) : std::string();
  Continue& c = g_continue;
  c = Continue{};
  bool continuing = false;
  if (!left.empty()) {
    std::string why;
    continuing = host::PlanContinue(left, path, KW_VERSION, c.plan, why);
    // A session that ended as it should offers nothing.
    if (!continuing && !c.plan.ended) {
      std::fprintf(stderr, "Kryptwalk: %s: %s; the game starts afresh\n", path.c_str(),
                   why.c_str());
    }
  }
  auto bootAfresh = [&] {
    webhost::BootMachine();
    if (fd < 0) return;
    if (std::string why; !host::KeepAsOld(path, left, why)) {
      std::fprintf(stderr, "Kryptwalk: the last session's recording could not be kept: %s\n",
                   why.c_str());
    }
    left.clear();
    std::error_code ec;
    std::filesystem::remove_all(machine::KeptFolderOf(path), ec);
    machine::StartRecordingOn(::dup(fd), KW_VERSION, machine::KeptFolderOf(path));
    webhost::SyncSession(true);
    webhost::SaveStorage();
  };

  if (continuing) {
    c.fd = fd;
    machine::SetWorkingFolder(c.plan.scratch);
    webhost::BootContinue(c.plan.recording, CaughtUp);
    // Its own descriptor, appending: the page's files keep a position for each descriptor,
    // even a duplicated one, and the live part goes on after the cut.
    machine::FollowRecording(::open(webhost::SessionPath, O_WRONLY | O_APPEND | O_CLOEXEC),
                             machine::KeptFolderOf(path));
  } else {
    bootAfresh();
  }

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
    if (continuing && webhost::CatchingUp() && !afresh) {
      // The program ended before the recording did: it did not play as it was played.
      std::fprintf(stderr,
                   "Kryptwalk: %s: the session did not play again as it was played; the game "
                   "starts afresh\n",
                   path.c_str());
      afresh = true;
    }
    if (!afresh) break;
    continuing = false;
    machine::StopRecording(-1);
    std::error_code ec;
    if (!c.plan.scratch.empty()) std::filesystem::remove_all(c.plan.scratch, ec);
    c.plan.scratch.clear();
    webhost::ForgetScreen();
    SetUpMachine();
    bootAfresh();
  }
  std::fflush(stdout);
  machine::StopRecording(exitCode);
  if (fd >= 0) ::close(fd);
  webhost::SyncSession(false);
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

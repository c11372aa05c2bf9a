#include "host/common/resume.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "board/board.h"
#include "machine/machine.h"
#include "machine/replace.h"

namespace host {
namespace {

// A host file's bytes; false when it cannot be read.
bool ReadWhole(const std::string& host, std::string& bytes) {
  std::ifstream in(host, std::ios::binary);
  if (host.empty() || !in) return false;
  bytes.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return true;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

bool PlanContinue(const std::string& text, const std::string& path, const std::string& version,
                  ContinuePlan& plan, std::string& why) {
  plan = ContinuePlan{};
  why.clear();
  machine::SessionRecording whole;
  if (!machine::ParseRecording(text, whole, why) || !machine::SameVersion(whole, version, why))
    return false;
  if (!machine::ContinuePoint(whole, plan.keep, why)) {
    plan.ended = true;
    return false;
  }
  if (!machine::ParseRecording(text.substr(0, plan.keep), plan.recording, why) ||
      !CheckRecordedFolder(plan.recording, machine::KeptFolderOf(path), why)) {
    return false;
  }
  plan.scratch = MakePlaybackFolder(plan.recording, machine::KeptFolderOf(path), why);
  return !plan.scratch.empty();
}

bool WrittenFilesStand(const machine::SessionRecording& recording, const std::string& scratch,
                       const std::string& working, std::string& changed) {
  for (const std::string& dosPath : recording.written) {
    std::string replayed, player;
    machine::SetWorkingFolder(scratch);
    bool there = ReadWhole(machine::HostPath(dosPath), replayed);
    machine::SetWorkingFolder(working);
    if (ReadWhole(machine::HostPath(dosPath), player) != there || player != replayed) {
      changed = dosPath;
      return false;
    }
  }
  machine::SetWorkingFolder(working);
  return true;
}

std::string ReadFromStart(int fd) {
  std::string text;
  char buffer[65536];
  off_t at = 0;
  for (;;) {
    ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, size_t(n));
    at += n;
  }
  return text;
}

bool CutForContinue(int fd, size_t keep) {
  bool written = ::ftruncate(fd, off_t(keep)) == 0 && ::lseek(fd, 0, SEEK_END) >= 0 &&
                 WriteAll(fd, "continued\n");
  ::fdatasync(fd);
  return written;
}

bool KeepAsOld(const std::string& path, const std::string& text, std::string& why) {
  if (text.empty()) return true;
  const std::string old = std::filesystem::path(path).replace_extension(".OLD").string();
  if (!machine::ReplaceFile(old, text, why)) return false;
  std::error_code ec;
  std::filesystem::remove_all(machine::KeptFolderOf(old), ec);
  std::filesystem::rename(machine::KeptFolderOf(path), machine::KeptFolderOf(old), ec);
  return true;
}

std::string WhereItStands() {
  if (machine::CloseGuarded() && QuestEndState == QuestRunning) {
    return QuestFileName.str().empty() ? "in the editor" : "in the editor: " + QuestFileName.str();
  }
  if (QuestLoaded && QuestEndState == QuestRunning && CurrentEntity >= 1 &&
      CurrentEntity <= EntityCount) {
    const SpecialEntity& e = Entities[CurrentEntity];
    std::string title = QuestTitle.str().empty() ? QuestFileName.str() : QuestTitle.str();
    return title + ", " +
           (e.Kind == KindHero ? e.Name.str() + "'s turn" : std::string("the monsters' turn"));
  }
  return "in the main menu";
}

}  // namespace host

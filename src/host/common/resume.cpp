/*
 * Judges whether a left recording can go on and does the file work around its replay. PlanContinue
 * comes first and gives the cut recording and a scratch folder; after the replay WrittenFilesStand
 * compares that folder with the player's, and CutForContinue then shortens the recording itself.
 * KeepAsOld sets aside one that is not continued. The comparison switches the machine's one
 * working folder back and forth, so nothing else may use DOS paths meanwhile.
 */
#include "host/common/resume.h"

#include <cstdio>
#include <filesystem>

#include "board/board.h"
#include "machine/machine.h"
#include "machine/replace.h"

namespace host {
namespace {

// A host file's bytes; false when it cannot be read.
bool ReadWhole(const std::string& host, std::string& bytes) {
  std::FILE* in = host.empty() ? nullptr : machine::os::OpenStream(host, "rb");
  if (!in) return false;
  bytes.clear();
  char buffer[65536];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.append(buffer, got);
  // fread gives 0 both at the end and on an error; only ferror tells a whole file from a
  // broken-off one.
  const bool whole = !std::ferror(in);
  std::fclose(in);
  return whole;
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
  // Parsed again from the kept bytes alone, so that the replay and the list of written files hold
  // nothing from after the cut.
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
    // A file missing from both folders counts as unchanged: both reads fail and both strings stay
    // empty.
    if (ReadWhole(machine::HostPath(dosPath), player) != there || player != replayed) {
      changed = dosPath;
      return false;
    }
  }
  machine::SetWorkingFolder(working);
  return true;
}

std::string ReadFromStart(machine::os::FileId fd) {
  std::string text;
  if (!machine::os::Seek(fd, 0)) return text;
  char buffer[65536];
  for (;;) {
    uint32_t got = 0;
    if (machine::os::Read(fd, buffer, sizeof buffer, got) != machine::os::Failure::None) break;
    text.append(buffer, got);
    if (got < sizeof buffer) break;
  }
  return text;
}

bool CutForContinue(machine::os::FileId fd, size_t keep) {
  static const char mark[] = "continued\n";
  uint32_t written = 0;
  bool cut = machine::os::Truncate(fd, keep) &&
             machine::os::Write(fd, mark, sizeof mark - 1, written) == machine::os::Failure::None;
  machine::os::FlushData(fd);
  return cut;
}

bool KeepAsOld(const std::string& path, const std::string& text, std::string& why) {
  if (text.empty()) return true;
  using machine::os::PathOf;
  const std::u8string utf8 = PathOf(path).replace_extension(".OLD").u8string();
  const std::string old(utf8.begin(), utf8.end());
  // The text is replaced first: if that fails, the older recording's kept folder has not been
  // touched.
  if (!machine::ReplaceFile(PathOf(old), text, why)) return false;
  std::error_code ec;
  // The older folder must go first, as a rename onto a folder with files in it fails. Errors are
  // passed over, so a missing kept folder does not make the call fail.
  std::filesystem::remove_all(PathOf(machine::KeptFolderOf(old)), ec);
  std::filesystem::rename(PathOf(machine::KeptFolderOf(path)), PathOf(machine::KeptFolderOf(old)),
                          ec);
  return true;
}

std::string WhereItStands() {
  if (machine::CloseGuarded() && QuestEndState == QuestRunning) {
    return QuestFileName.str().empty() ? "in the editor" : "in the editor: " + QuestFileName.str();
  }
  // Entities are counted from 1, so a current entity of 0 or past the count names nobody's turn
  // and falls through to the main menu.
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

// Continuing the last session, the parts every host shares: judging the left recording,
// checking the files the session wrote when the replay has caught up, cutting the recording
// where it goes on, keeping one that is not continued, and saying where the session stands.
// The host drives the replay (at full speed, unseen and unheard) and asks the player.
#pragma once

#include <cstddef>
#include <string>

#include "machine/host_files.h"
#include "machine/record.h"

namespace host {

// The last session as it can go on.
struct ContinuePlan {
  machine::SessionRecording recording;  // cut where it goes on
  size_t keep = 0;                      // the bytes of the recording that stay
  std::string scratch;                  // the folder its replay reads and writes
  bool ended = false;                   // it ended as it should (through the program's end)
};

// Whether the left recording `text` (at `path`, with its kept copies beside it) can go on in a
// program of `version`: true with the plan; else false with one line saying why (and
// `plan.ended` where the session ended as it should: it offers nothing unless asked for).
bool PlanContinue(const std::string& text, const std::string& path, const std::string& version,
                  ContinuePlan& plan, std::string& why);
// Once the replay has caught up: whether every file the session wrote stands in the player's
// folder (`working`) as the replay wrote it again in `scratch`; false with the DOS path of the
// first that was changed since (by kwquest, by hand). The working folder is `working` after.
bool WrittenFilesStand(const machine::SessionRecording& recording, const std::string& scratch,
                       const std::string& working, std::string& changed);
// Cuts the recording open in `fd` where it goes on and marks the continue; false when the file
// cannot be written.
bool CutForContinue(machine::os::FileId fd, size_t keep);
// The whole of an open recording, read from its start whatever the file's position (which is
// at its end after).
std::string ReadFromStart(machine::os::FileId fd);
// The left recording of a session that is not continued stays as LASTRUN.OLD (with the copies
// its session kept), in place of the one before; false with the reason when it cannot.
bool KeepAsOld(const std::string& path, const std::string& text, std::string& why);
// Where the caught-up session stands, in the player's words: "The Mill Cellar, Hagen's turn",
// "in the editor: MYQUEST", "in the main menu".
std::string WhereItStands();

}  // namespace host

// Recordings of sessions: everything the program receives from outside the machine, as it
// receives it, so that the headless machine (or the window, at the speed it was played) runs
// the same program to the same end, byte for byte.
//
// What the program receives and does not decide itself: the time of day at boot, the command
// line, each environment variable it reads, the machine's time at the poll points where the
// program can see it move (a new timer tick, the sound card's next block; in between the time
// it can see stands still), the keys and mouse states and the window's close at the poll
// point that delivered them. The files it read that it had not written itself are named with
// their sizes and checksums. Nothing the program computes is stored.
//
// The file is text, one line an event:
//   kryptwalk recording 1                       the format
//   version 1.11                                the program
//   boot 3420000                                time of day at boot, hundredths
//   arg S                                       a command-line argument
//   env BLASTER=A220 I5 D1 H5 P330 T6           a variable as the program read it
//   file QUESTS\CRYPT.QST 8265 1a2b3c4d         a file read: size, CRC-32
//   nofile QUESTS\NEW.QST                       a file the program could not open to read
//   dir 00 QUESTS\*.QST A.QST B.QST              a listing (attribute mask, pattern, the names
//                                               found), when it differs from the one before
//   wrote QUESTS\CRYPT.QST                      a file the session changes, creates or removes
//   kept QUESTS\CRYPT.QST 8265 1a2b3c4d         its bytes before that, kept beside the
//                                               recording (in FILE.kept) for a replay
//   continued                                   a continue of the session begins here
//   <polls> t <microseconds>                    the machine's time, so much after the last
//   <polls> k <word>                            a key word (hex) pushed into the keyboard
//   <polls> m <x> <y> <buttons>                 the mouse as the window reported it
//   <polls> c                                   the window's close (c g: asked about first,
//                                               as the editor does)
//   <polls> .                                   polls reached (written with each flush)
//   end <status> <polls>                        the program's end
// where <polls> counts the poll points since the line before that had one. Strings are
// written with backslash escapes (\\, \n, \xHH for bytes outside printable ASCII; in a
// listing spaces too). The file is written at every key, mouse state and close and at least
// once a second, and synced to the disk at most once a second; a torn last line (the power
// lost while it was written) is left out on reading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/host_files.h"

namespace machine {

// Starts recording the session into a file (host path), which is emptied; false with the
// reason. Call after the machine is powered on and booted and its command line is set.
bool StartRecording(const std::string& hostPath, const std::string& version, std::string& error);
// The same on a file already open (and locked) for writing, which is emptied; the bytes of the
// player's files the session replaces are kept in `keptFolder` (none when empty). The
// recorder owns the file from here on.
void StartRecordingOn(os::FileId fd, const std::string& version, const std::string& keptFolder);
// A continue: the recorder follows the replay of the recording without writing (it counts the
// poll points and notes what the session read and wrote, as it did the first time), into `fd`,
// which holds the recording cut where it goes on. RecordingGoesLive then writes on from the
// recording's last poll point and clock.
void FollowRecording(os::FileId fd, const std::string& keptFolder);
void RecordingGoesLive(uint64_t lastPoll, uint64_t lastClock);
// Ends the recording with the program's exit status and closes the file.
void StopRecording(int exitStatus);
bool RecordingSession();

struct RecordedEvent {
  enum class Kind { Clock, Key, Mouse, Close };
  Kind kind = Kind::Clock;
  uint64_t poll = 0;  // the poll point it belongs to, counted from 1
  uint64_t time = 0;  // Clock: machine time, microseconds
  uint16_t word = 0;  // Key
  int x = 0, y = 0;   // Mouse
  uint16_t buttons = 0;
};

struct RecordedFile {
  std::string dosPath;
  uint32_t size = 0, crc = 0;
};

struct RecordedListing {
  uint8_t attributes = 0;
  std::string pattern;
  std::vector<std::string> names;
};

struct SessionRecording {
  std::string version;
  uint32_t bootHundredths = 0;
  std::vector<std::string> args;
  std::vector<std::string> env;  // NAME=VALUE
  std::vector<RecordedFile> files;
  std::vector<std::string> missing;  // files it could not open to read
  std::vector<RecordedListing> listings;
  std::vector<std::string> written;   // files it changed (DOS paths, upper case)
  std::vector<RecordedFile> kept;     // their bytes before, kept beside the recording
  std::vector<RecordedEvent> events;  // in the order of their poll points
  uint64_t lastPoll = 0;              // the last poll point the recording reached
  uint64_t lastClock = 0;             // the machine time there
  bool ended = false;
  int exitStatus = 0;
  int continued = 0;                  // how many continues it holds
  size_t wholeBytes = 0;              // the bytes up to its last whole line
  size_t leftAt = std::string::npos;  // where the window's close ended it (a close not asked
                                      // about), the offset of that line
  bool Wrote(const std::string& dosPath) const;
};

// Reads a recording; false with one line naming the line and what is wrong.
bool ParseRecording(const std::string& text, SessionRecording& recording, std::string& error);
// The version a program must be to play a recording (recordings of other versions may run
// differently).
bool SameVersion(const SessionRecording& recording, const std::string& version, std::string& error);

// Playing a recording back: a backend calls PlayPoll at each poll point; it delivers what
// the recording holds for that point (keys, mouse, close) and sets `now` to the machine time
// there. False once the poll points of the recording are used up.
struct RecordingPlayer {
  const SessionRecording* recording = nullptr;
  size_t next = 0;
  uint64_t poll = 0;
  uint64_t now = 0;
};
bool PlayPoll(RecordingPlayer& player);
// Whether the game folder holds every file the recorded session read, as it read it; false
// with one line naming the first that it does not.
bool CheckRecordedFiles(const SessionRecording& recording, std::string& error);
// The same, and the game folder lists what the session listed and lacks what it could not
// open, but for the files the session changed itself (checked in their kept copies, in
// `keptFolder`, where they are kept).
bool CheckRecordedFolder(const SessionRecording& recording, const std::string& keptFolder,
                         std::string& error);
// A fresh folder (under the system's temporary folder) holding the game folder's files as the
// recorded session found them: those it read or listed, from `keptFolder` where it replaced
// them; a replay reads and writes there only. Empty with the reason when none can be made.
std::string MakePlaybackFolder(const SessionRecording& recording, const std::string& keptFolder,
                               std::string& error);
// Where a recording of a session can go on: the bytes to keep (before a close that ended it, or
// all its whole lines); false with the reason when it cannot (it ended by the program's end).
bool ContinuePoint(const SessionRecording& recording, size_t& keep, std::string& error);
// The folder beside a recording that keeps the bytes of the files its session replaced.
std::string KeptFolderOf(const std::string& recordingPath);
// Sets the machine's environment and command line as the recording says.
void ApplyRecordedSetting(const SessionRecording& recording);

}  // namespace machine

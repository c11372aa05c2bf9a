// The PC as the drivers see it: DOS, the BIOS keyboard, the mouse driver, the timer and
// speaker ports, the text screen, video memory and the memory budget of the program.
//
// Only src/console, src/gfx and src/sound include this header. The machine itself is the
// same for every backend (machine.cpp and friends); a backend (headless/ for tests and
// replays, sdl/ for players) installs a Host that supplies the clock, pumps input at the
// poll points and shows the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/machine_audio.h"
#include "machine/machine_video.h"

namespace machine {

// ---------------------------------------------------------------------------------------
// The backend

// What the program is doing when it reaches a poll point. A backend pumps its input there;
// the headless one also moves its virtual clock on, the SDL one presents the screen and
// yields the processor when the program is only spinning.
enum class PollKind {
  Clock,     // a read of the time of day
  KeyCheck,  // a look into the keyboard buffer
  KeyWait,   // the program blocks until a key arrives; the backend may wait for input
  Mouse,     // a read of the mouse driver's state
};

struct Host {
  // Microseconds since the backend booted the machine; never goes backwards.
  uint64_t (*Elapsed)() = nullptr;
  // A poll point. May push keys (PushKey), move the mouse (SetMouseFromHost), or throw
  // MachineStop to end the run.
  void (*Poll)(PollKind kind) = nullptr;
  // The program moved the mouse position (SetMousePos); a windowed backend moves the host
  // pointer along. May be null.
  void (*MouseWarped)() = nullptr;
  // A file the program wrote to was closed, or a name was deleted, renamed or replaced
  // (hostPath: that file, or the new name). A backend that keeps the game folder in storage
  // of its own saves it there now; false when the storage refused, and the DOS call then
  // fails with a write error (the change stays made in the folder). May be null.
  bool (*FilesChanged)(const std::string& hostPath) = nullptr;
};

// Installs the backend. timeOfDayAtBoot is the time of day at Elapsed() = 0, in hundredths
// of a second since midnight.
void Boot(const Host& host, uint32_t timeOfDayAtBoot);

// Clears every part of the machine to its power-on state (used between tests).
void PowerOn();

// Thrown from a poll point when the backend ends the run by itself (the harness's time
// limit, or the end of its script). Exit status for the harness.
struct MachineStop {
  int status;
};

// The window was closed by the player: set by the backend, read by the console.
bool CloseRequested();
void RequestClose();
void ClearCloseRequest();
// The program asks before it closes (set by the console while the editor runs): a backend
// whose closing cannot wait for the program's question asks the player itself.
void SetCloseGuard(bool guarded);
bool CloseGuarded();

// ---------------------------------------------------------------------------------------
// Time (DOS function 2Ch), derived from the 18.2 Hz timer tick count as DOS derives it.

struct TimeOfDay {
  uint8_t hour, minute, second, hundredths;
};
TimeOfDay DosGetTime();  // a poll point
// Hundredths since midnight of the machine's clock right now, without polling (for dumps).
uint32_t ClockHundredths();
// Timer ticks since midnight.
uint32_t TickCount();

// ---------------------------------------------------------------------------------------
// BIOS keyboard: the ring buffer of the BIOS data area (16 words, head and tail; one slot
// always stays free, so it holds 15 keys). A word is scan code << 8 | character.

struct KeyboardBuffer {
  uint16_t head = 0;  // index of the oldest key
  uint16_t tail = 0;  // index where the next key goes
  uint16_t words[16] = {};
};
bool PushKey(uint16_t word);                      // from the backend; false when the buffer is full
const KeyboardBuffer& Keyboard();                 // the buffer as it stands, for a backend
bool BiosKeyAvailable(uint16_t* word = nullptr);  // INT 16h/01h, a poll point
uint16_t BiosReadKey();                           // INT 16h/00h: waits, removes
void BiosFlushKeys();                             // tail := head
// Whether a key is waiting for the program, in the buffer or as the scan code DOS still holds
// of an extended key; not a poll point (for a backend that types keys of its own).
bool KeysWaiting();

// DOS character input without echo (INT 21h/08h): waits; an extended key gives 0 and then
// its scan code on the next call.
uint8_t DosReadChar();

// ---------------------------------------------------------------------------------------
// Mouse driver (INT 33h)

struct MouseState {
  bool present = true;  // whether a driver answers a reset
  int16_t x = 0, y = 0;
  uint16_t buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
  int16_t minX = 0, maxX = 639, minY = 0, maxY = 199;
  int16_t mickeysX = 8, mickeysY = 16, doubleSpeed = 64;
  // Per button (0 left, 1 right, 2 middle): the presses and releases since the program last
  // asked (functions 5 and 6), and where the last of each happened.
  uint16_t presses[3] = {}, releases[3] = {};
  int16_t pressX[3] = {}, pressY[3] = {}, releaseX[3] = {}, releaseY[3] = {};
};
MouseState& Mouse();                          // the driver's data
uint16_t MouseResetDriver();                  // function 0: 0xFFFF when present, else 0
void MouseSetRangeX(int16_t lo, int16_t hi);  // function 7
void MouseSetRangeY(int16_t lo, int16_t hi);  // function 8
void MouseSetSensitivity(int16_t h, int16_t v, int16_t threshold);  // function 1Ah
MouseState MouseGetState();                                         // function 3, a poll point
void MouseSetPosition(int16_t x, int16_t y);                        // function 4
// Of our own: the button changes queued for the program's next reads are dropped, and the
// next read gives the present state, as function 3 of a DOS driver always did. A program calls
// it where it starts reading the mouse, or reads it again after a wait of its own.
void MouseDropChanges();
// Functions 5 and 6: the buttons now, and for one button (0 left, 1 right, 2 middle) the
// presses (releases) since the last call and where the last of them happened; the count
// starts again from 0.
struct MouseButtonInfo {
  uint16_t buttons = 0, count = 0;
  int16_t x = 0, y = 0;
};
MouseButtonInfo MouseGetPressInfo(int button);
MouseButtonInfo MouseGetReleaseInfo(int button);
// From the backend: the pointer is at x, y (clamped to the range) with these buttons held.
// The driver keeps every change of the buttons and hands them to the program in order, one
// change for each read of the state (function 3), with the position where it happened: a
// click whose press and release reach the machine together still lasts one read.
void SetMouseFromHost(int x, int y, uint16_t buttons);

// ---------------------------------------------------------------------------------------
// Ports: the timer's channel 2 (40h-43h) and the speaker gate (61h); the VGA ports are in
// machine_video.h.

void OutPort(uint16_t port, uint8_t value);
uint8_t InPort(uint16_t port);

struct SpeakerState {
  uint16_t divisor = 0;     // timer channel 2 reload value (0 = 65536)
  uint8_t port61 = 0;       // bit 0 timer gate, bit 1 speaker data
  bool lowByteNext = true;  // channel 2 is written low byte then high byte
};
const SpeakerState& Speaker();
bool SpeakerSounding();  // both gate bits set
// Every change of the speaker, as (machine time in microseconds, frequency in Hz or 0).
struct SpeakerEvent {
  uint64_t time;
  double hertz;
};
const std::vector<SpeakerEvent>& SpeakerLog();

// ---------------------------------------------------------------------------------------
// The text screen: 80 x 25 cells of character and attribute at B800:0000, and a cursor.
// Whatever the program writes to standard output is shown here as teletype output does.

constexpr int TextColumns = 80;
constexpr int TextRows = 25;
uint8_t* TextMemory();  // 4000 bytes: character, attribute, character, ...
void SetCursor(int row, int column);
void GetCursor(int& row, int& column);

// ---------------------------------------------------------------------------------------
// DOS files. Paths are DOS paths relative to the working folder: the backslash separates
// folders and every component matches what exists whatever its case. Errors are DOS codes.

namespace dos {
constexpr uint16_t FileNotFound = 2;
constexpr uint16_t PathNotFound = 3;
constexpr uint16_t TooManyOpenFiles = 4;
constexpr uint16_t AccessDenied = 5;
constexpr uint16_t InvalidHandle = 6;
constexpr uint16_t NoMoreFiles = 18;
constexpr uint16_t DiskReadError = 100;
constexpr uint16_t DiskWriteError = 101;
constexpr uint16_t FileNotOpen = 103;

constexpr uint8_t AttrReadOnly = 0x01;
constexpr uint8_t AttrHidden = 0x02;
constexpr uint8_t AttrSystem = 0x04;
constexpr uint8_t AttrVolume = 0x08;
constexpr uint8_t AttrDirectory = 0x10;
constexpr uint8_t AttrArchive = 0x20;
}  // namespace dos

// A line for the player on the host's standard error, beside the DOS screen (a missing
// file of the game, for one): what went wrong and where, so the installation can be mended.
void HostNotice(const std::string& line);

// The working folder (host path) that DOS paths are relative to.
void SetWorkingFolder(const std::string& hostPath);
// A folder of read-only data beneath the working folder (an installed game's pictures,
// sounds and quests), or none (empty, the default). With one the DOS files see one game folder
// made of the two: a name is read from the working folder, else from the data folder; every
// file is created, written, renamed and deleted in the working folder only (a name that
// exists only in the data folder cannot be changed: access denied); a directory search lists
// the names of both, each once.
void SetDataFolder(const std::string& hostPath);
const std::string& DataFolder();
// The host path a DOS path names for reading (existing components matched case-insensitively,
// the rest as given); empty when the path cannot name anything inside the game folder.
std::string HostPath(const std::string& dosPath);

enum class OpenMode { Read, Write, ReadWrite };
using Handle = int;
constexpr Handle StdOut = 1;

uint16_t DosOpen(const std::string& path, OpenMode mode, Handle& handle);  // 3Dh
uint16_t DosCreate(const std::string& path, Handle& handle);  // 3Ch: creates or empties
uint16_t DosClose(Handle handle);
uint16_t DosRead(Handle handle, void* buffer, uint32_t count, uint32_t& got);
uint16_t DosWrite(Handle handle, const void* buffer, uint32_t count, uint32_t& written);
uint16_t DosSeek(Handle handle, uint32_t position);
uint16_t DosFileSize(Handle handle, uint32_t& size);
uint16_t DosGetAttributes(const std::string& path, uint8_t& attributes);  // 4300h
uint16_t DosDelete(const std::string& path);                              // 41h
uint16_t DosRename(const std::string& from, const std::string& to);       // 56h
// Puts a file in the place of another in one step (the target may exist; a folder or a
// read-only file is not replaced), as the network redirector's rename-over does; the folder's
// entries are flushed to disk after it.
uint16_t DosReplace(const std::string& from, const std::string& to);
// 68h: flushes what was written to an open file to the disk.
uint16_t DosCommit(Handle handle);
// Names in a folder (a DOS path, empty for the working folder) that differ only in case from
// one before them in byte order: "a.qst is hidden by A.QST", one line each. DOS sees only
// the first of such names.
std::vector<std::string> CaseClashes(const std::string& dosFolder);

// Directory search (4Eh / 4Fh). Only names that fit 8.3 are offered, in capitals, sorted
// by name, so the same folder lists the same everywhere.
struct SearchRecord {
  std::string name;  // NAME.EXT
  uint8_t attributes = 0;
  uint32_t size = 0;
  // search state
  std::vector<std::pair<std::string, uint8_t>> pending;
  std::vector<uint32_t> sizes;
  size_t next = 0;
};
uint16_t DosFindFirst(const std::string& pattern, uint8_t attributeMask, SearchRecord& record);
uint16_t DosFindNext(SearchRecord& record);

// Standard output is DOS handle 1: the host's standard output and the text screen.
// The backend may make writes fail (to test the fatal stop).
void SetStdOutFailing(bool failing);

// ---------------------------------------------------------------------------------------
// Environment and command line

void SetEnvironment(const std::vector<std::string>& nameEqualsValue);
std::string GetEnv(const std::string& name);  // empty when not set
const std::vector<std::string>& Environment();
void SetCommandLine(const std::vector<std::string>& args);  // without the program name
const std::vector<std::string>& CommandLine();

// ---------------------------------------------------------------------------------------
// Memory: the program's heap has a fixed budget; blocks come from the host's allocator so
// that the sanitizers see every block, and the budget makes the figures honest.

constexpr uint32_t HeapBudget = 1048576;
void* GetMem(uint32_t size);  // null when the budget does not hold size more bytes
void FreeMem(void* block, uint32_t size);
uint32_t MemAvail();
uint32_t MaxAvail();

}  // namespace machine

// The program's runtime: how it ends, standard output during start-up, memory blocks, and
// the DOS files every other module reaches through here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace machine {
struct SearchRecord;
}

// Thrown to end the program with an exit code; the entry catches it.
struct ProgramExit {
  int code;
};
// Thrown from a poll point when the player closes the window; the entry shuts down.
struct WindowClosed {};

// Ends the program with this exit code.
[[noreturn]] void Halt(int code);
// The fatal I/O stop: "Runtime error " + code on the console, that code as exit status.
[[noreturn]] void RunError(int code);

// While set, closing the window does not end the program at the next poll point (the editor
// asks before it lets unsaved work go); CloseWanted() tells that the player asked.
void SetCloseGuard(bool guarded);
// No guard, as at the start.
void ResetRuntimeState();
bool CloseWanted();
void CheckClose();
// Takes note of the request, so that it is asked again only when the player closes again.
void AcknowledgeClose();

// Standard output; a failed write is the fatal I/O stop.
void WriteText(std::string_view text);
void WriteLine(std::string_view text);

// Memory blocks from the program's heap; null when it is exhausted.
void* GetMem(uint32_t size);
void FreeMem(void* block, uint32_t size);
uint32_t MemAvail();
uint32_t MaxAvail();

// A DOS file, text or binary. Every operation returns the DOS result code, 0 for success.
struct DosFile {
  int handle = -1;  // the DOS file handle
  bool isOpen = false;
  std::string name;
  std::vector<uint8_t> readBuffer;  // text reading: the rest of the file
  size_t readPos = 0;
};

uint16_t OpenForReading(DosFile& file, std::string_view name);
uint16_t CreateFile(DosFile& file, std::string_view name);  // creates or empties
uint16_t CloseFile(DosFile& file);
uint16_t ReadBytes(DosFile& file, void* buffer, uint32_t count, uint32_t& got);
uint16_t WriteBytes(DosFile& file, const void* buffer, uint32_t count);
uint16_t SeekFile(DosFile& file, uint32_t position);
uint16_t SizeOfFile(DosFile& file, uint32_t& size);

// Text lines: a line ends at CR LF, LF or CR; lines longer than 255 characters are cut.
// ReadTextLine gives false at the end of the file. Written lines end with CR LF.
uint16_t LoadTextFile(DosFile& file);
bool EndOfText(const DosFile& file);
bool ReadTextLine(DosFile& file, std::string& line);
uint16_t WriteTextLine(DosFile& file, std::string_view line);

// Flushes what was written to the disk (DOS 68h).
uint16_t CommitFile(DosFile& file);

uint16_t DeleteFile(std::string_view name);
uint16_t RenameFile(std::string_view from, std::string_view to);
// Puts `from` in the place of `to` in one step, `to` existing or not.
uint16_t ReplaceFile(std::string_view from, std::string_view to);
uint16_t FileAttributes(std::string_view name, uint8_t& attributes);

// Directory search with an attribute mask; names in capitals, sorted. The search's state is
// the machine's own.
struct DirSearch {
  DirSearch();
  ~DirSearch();
  std::unique_ptr<machine::SearchRecord> record;
};
uint16_t FindFirst(std::string_view pattern, uint8_t attributeMask, DirSearch& search);
uint16_t FindNext(DirSearch& search);
const std::string& FoundName(const DirSearch& search);

std::string GetEnv(std::string_view name);
int ParamCount();
std::string ParamStr(int index);  // 1-based

/*
 * Gives the rest of the program its DOS files, heap blocks, standard output, command line and
 * window-close state by passing each request to the machine layer. File functions hand the DOS
 * code back to the caller, while a failed WriteText goes to RunError, which like Halt ends the
 * program by throwing ProgramExit. Text is read by loading the remainder of the file into
 * readBuffer with LoadTextFile, after which EndOfText and ReadTextLine use only that buffer.
 */
#include "console/runtime.h"

#include "machine/machine.h"

#include <algorithm>

void Halt(int code) {
  throw ProgramExit{code};
}

void RunError(int code) {
  // Standard output may be what failed; the message goes out as far as it can.
  std::string text = "Runtime error " + std::to_string(code) + "\r\n";
  uint32_t written;
  machine::SetStdOutFailing(false);
  // The result is ignored: going through WriteText would call RunError again on a failed write,
  // without end.
  machine::DosWrite(machine::StdOut, text.data(), uint32_t(text.size()), written);
  throw ProgramExit{code};
}

void ResetRuntimeState() {
  SetCloseGuard(false);
}

void SetCloseGuard(bool guarded) {
  // The machine keeps it, for a backend that must ask the player itself.
  machine::SetCloseGuard(guarded);
}

bool CloseWanted() {
  return machine::CloseRequested();
}

void AcknowledgeClose() {
  machine::ClearCloseRequest();
}

void CheckClose() {
  // A guarded request is not dropped: nothing here clears it, so CloseWanted still reports it, and
  // the next check after the guard is lifted throws unless AcknowledgeClose came first.
  if (!machine::CloseGuarded() && machine::CloseRequested()) throw WindowClosed{};
}

void WriteText(std::string_view text) {
  uint32_t written;
  uint16_t error = machine::DosWrite(machine::StdOut, text.data(), uint32_t(text.size()), written);
  if (error) RunError(error);
}

void WriteLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  WriteText(line);
}

void* GetMem(uint32_t size) {
  return machine::GetMem(size);
}
void FreeMem(void* block, uint32_t size) {
  machine::FreeMem(block, size);
}
uint32_t MemAvail() {
  return machine::MemAvail();
}
uint32_t MaxAvail() {
  return machine::MaxAvail();
}

namespace {

uint16_t Open(DosFile& file, std::string_view name, machine::OpenMode mode) {
  // The old file is closed before the new name is tried, so a failed open leaves the record
  // closed.
  if (file.isOpen) CloseFile(file);
  machine::Handle handle;
  uint16_t error = machine::DosOpen(std::string(name), mode, handle);
  if (error) return error;
  file = DosFile{};
  file.handle = handle;
  file.isOpen = true;
  file.name = std::string(name);
  return 0;
}

}  // namespace

uint16_t OpenForReading(DosFile& file, std::string_view name) {
  return Open(file, name, machine::OpenMode::Read);
}

uint16_t CreateFile(DosFile& file, std::string_view name) {
  if (file.isOpen) CloseFile(file);
  machine::Handle handle;
  uint16_t error = machine::DosCreate(std::string(name), handle);
  if (error) return error;
  file = DosFile{};
  file.handle = handle;
  file.isOpen = true;
  file.name = std::string(name);
  return 0;
}

uint16_t CloseFile(DosFile& file) {
  if (!file.isOpen) return machine::dos::FileNotOpen;
  // Cleared before the DOS call, so the record counts as closed even if DosClose reports an error,
  // and a second CloseFile gives FileNotOpen instead of passing the handle on again.
  file.isOpen = false;
  file.readBuffer.clear();
  file.readPos = 0;
  return machine::DosClose(file.handle);
}

uint16_t ReadBytes(DosFile& file, void* buffer, uint32_t count, uint32_t& got) {
  got = 0;
  if (!file.isOpen) return machine::dos::FileNotOpen;
  return machine::DosRead(file.handle, buffer, count, got);
}

uint16_t WriteBytes(DosFile& file, const void* buffer, uint32_t count) {
  if (!file.isOpen) return machine::dos::FileNotOpen;
  uint32_t written;
  uint16_t error = machine::DosWrite(file.handle, buffer, count, written);
  // DOS reports a full disk as success with a short count, so 300 bytes written out of 512 become
  // DiskWriteError here.
  if (!error && written < count) error = machine::dos::DiskWriteError;
  return error;
}

uint16_t SeekFile(DosFile& file, uint32_t position) {
  if (!file.isOpen) return machine::dos::FileNotOpen;
  return machine::DosSeek(file.handle, position);
}

uint16_t SizeOfFile(DosFile& file, uint32_t& size) {
  size = 0;
  if (!file.isOpen) return machine::dos::FileNotOpen;
  return machine::DosFileSize(file.handle, size);
}

uint16_t LoadTextFile(DosFile& file) {
  if (!file.isOpen) return machine::dos::FileNotOpen;
  file.readBuffer.clear();
  file.readPos = 0;
  uint8_t chunk[4096];
  for (;;) {
    uint32_t got;
    uint16_t error = machine::DosRead(file.handle, chunk, sizeof chunk, got);
    if (error) return error;
    // Only an empty read ends the loop; a short one does not.
    if (got == 0) return 0;
    file.readBuffer.insert(file.readBuffer.end(), chunk, chunk + got);
  }
}

bool EndOfText(const DosFile& file) {
  // Ctrl-Z marks the end of a DOS text file.
  return file.readPos >= file.readBuffer.size() || file.readBuffer[file.readPos] == 0x1A;
}

bool ReadTextLine(DosFile& file, std::string& line) {
  line.clear();
  if (EndOfText(file)) return false;
  const std::vector<uint8_t>& data = file.readBuffer;
  size_t& pos = file.readPos;
  while (pos < data.size() && data[pos] != '\r' && data[pos] != '\n' && data[pos] != 0x1A) {
    // Past 255 characters the position still advances, so the excess is dropped and does not turn
    // up as the next line.
    if (line.size() < 255) line.push_back(char(data[pos]));
    ++pos;
  }
  // Each is skipped at most once and CR first, so CR LF ends one line but LF CR ends two. Ctrl-Z
  // is not skipped and stays the end.
  if (pos < data.size() && data[pos] == '\r') ++pos;
  if (pos < data.size() && data[pos] == '\n') ++pos;
  return true;
}

uint16_t WriteTextLine(DosFile& file, std::string_view line) {
  std::string text(line);
  text += "\r\n";
  return WriteBytes(file, text.data(), uint32_t(text.size()));
}

uint16_t DeleteFile(std::string_view name) {
  return machine::DosDelete(std::string(name));
}

uint16_t RenameFile(std::string_view from, std::string_view to) {
  return machine::DosRename(std::string(from), std::string(to));
}

uint16_t ReplaceFile(std::string_view from, std::string_view to) {
  return machine::DosReplace(std::string(from), std::string(to));
}

uint16_t CommitFile(DosFile& file) {
  if (!file.isOpen) return machine::dos::FileNotOpen;
  return machine::DosCommit(file.handle);
}

uint16_t FileAttributes(std::string_view name, uint8_t& attributes) {
  attributes = 0;
  return machine::DosGetAttributes(std::string(name), attributes);
}

// Both are defined here because the header only declares SearchRecord, and unique_ptr needs the
// complete type to delete it.
DirSearch::DirSearch() : record(std::make_unique<machine::SearchRecord>()) {}
DirSearch::~DirSearch() = default;

uint16_t FindFirst(std::string_view pattern, uint8_t attributeMask, DirSearch& search) {
  return machine::DosFindFirst(std::string(pattern), attributeMask, *search.record);
}

uint16_t FindNext(DirSearch& search) {
  return machine::DosFindNext(*search.record);
}

// The reference points into the search's own record, so copy the name to keep it past the next
// FindNext.
const std::string& FoundName(const DirSearch& search) {
  return search.record->name;
}

std::string GetEnv(std::string_view name) {
  return machine::GetEnv(std::string(name));
}
int ParamCount() {
  return int(machine::CommandLine().size());
}

std::string ParamStr(int index) {
  const auto& args = machine::CommandLine();
  if (index < 1 || index > int(args.size())) return {};
  return args[size_t(index - 1)];
}

// The host's own file calls, the few the machine's DOS files and the safe replace are made
// of. Paths are the host's narrow names, '/' between components (on Windows in UTF-8, as
// std::filesystem's narrow names are); every file is binary. One side for POSIX
// (host/common/host_files_posix.cpp: Linux and the browser's file system) and one for Windows
// (host/windows/host_files.cpp: the wide calls, the only file that includes windows.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace machine::os {

// An open host file; -1 when closed.
using FileId = intptr_t;
constexpr FileId NoFile = -1;

// Why a host call failed, in the host-neutral terms the DOS errors and the messages need.
enum class Failure {
  None,
  NotFound,     // the name does not exist
  BadPath,      // a folder of the path is missing or no folder; the name is too long
  TooManyOpen,  // no more handles
  Denied,       // no right, read-only, a folder, a name in the way
  BadHandle,    // the file is not open
  NoSpace,      // the disk is full, or the file would pass the host's limit
  Other,        // any other fault of the disk
};

// The reason in words, as the host's C library gives it ("No space left on device").
std::string Describe(Failure failure);

struct Info {
  bool directory = false;
  bool writable = true;  // the owner may write it
  uint64_t size = 0;
};

// What the name is (links followed); false when it does not exist.
bool Stat(const std::string& path, Info& info);
// Whether anything stands under the name, a dangling link included.
bool Exists(const std::string& path);

enum class Access { Read, Write, ReadWrite };
// Opens an existing file.
FileId Open(const std::string& path, Access access, Failure& failure);
// Makes the file anew, or empties it; `noLinks`: never through a link (the name is ours alone).
FileId Create(const std::string& path, bool noLinks, Failure& failure);
// All of `count` bytes or the end of the file.
Failure Read(FileId file, void* buffer, uint32_t count, uint32_t& got);
// All of `count` bytes, or the failure.
Failure Write(FileId file, const void* buffer, uint32_t count, uint32_t& written);
bool Seek(FileId file, uint32_t position);
bool Size(FileId file, uint64_t& size);
// Flushes what was written to the disk; a file system that cannot is no failure.
Failure Flush(FileId file);
// Flushes the file's bytes to the disk; its times may wait (a recording's lines, often).
void FlushData(FileId file);
// Empties the file and goes back to its start.
void Empty(FileId file);
// Cuts the file to its first `size` bytes and goes to its end; false when it cannot.
bool Truncate(FileId file, uint64_t size);
// Another handle on the same open file (its position and locks shared); NoFile when none.
FileId Duplicate(FileId file);
Failure Close(FileId file);

// The program's standard output.
Failure WriteStdOut(const void* buffer, uint32_t count, uint32_t& written);

Failure Remove(const std::string& path);
// Renames, or moves `from` over `to` in one step when `to` exists: at every moment the name
// `to` holds one of the two files, whole. `to` is on the disk when this returns.
Failure MoveOver(const std::string& from, const std::string& to);
// Makes what was written to a folder's entries (a new name, a rename) last a power cut, as
// far as the host can.
void FlushFolder(const std::string& folder);

// The path of a narrow (UTF-8) name. (std::filesystem's MinGW build reads a narrow string's
// bytes as single characters, though it writes its narrow names in UTF-8.)
inline std::filesystem::path PathOf(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// A C stream on the file (fopen's modes; on Windows through the wide name).
std::FILE* OpenStream(const std::string& path, const char* mode);

// The names in a folder (without "." and ".."); false when it cannot be read.
bool List(const std::string& folder, std::vector<std::string>& names);

}  // namespace machine::os

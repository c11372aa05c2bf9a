// The host's file calls on Windows: the wide (UTF-16) calls, every file binary, the replace through
// MoveFileExW after FlushFileBuffers. The only file of the machine that includes windows.h.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "machine/host_files.h"

namespace machine::os {
namespace {

// The narrow names are UTF-8, as std::filesystem's narrow names are here and the tools' command
// lines are made (tools/command_line.h): a folder with letters beyond ASCII (a user's folder
// such as Zoë's) reaches the wide calls as it was meant, whatever the system's code page.
constexpr UINT NarrowPage = CP_UTF8;

// Converts in two calls, the first only measuring. The length is passed explicitly, so n counts no
// terminating zero. Slashes become backslashes, so callers may build paths with either: "a/b"
// reaches Windows as "a\b". A failed conversion gives an empty string.
std::wstring Wide(const std::string& narrow) {
  if (narrow.empty()) return {};
  int n = ::MultiByteToWideChar(NarrowPage, 0, narrow.data(), int(narrow.size()), nullptr, 0);
  std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    ::MultiByteToWideChar(NarrowPage, 0, narrow.data(), int(narrow.size()), wide.data(), n);
  }
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return wide;
}

// With -1 as the length, n includes the terminating zero: a two-letter ASCII name gives n = 3 and
// a string of 2, the zero landing on the string's own terminator. An n of 0 (failure) or 1 (empty
// name) gives an empty string.
std::string Narrow(const wchar_t* wide) {
  int n = ::WideCharToMultiByte(NarrowPage, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string narrow(size_t(n - 1), '\0');
  ::WideCharToMultiByte(NarrowPage, 0, wide, -1, narrow.data(), n, nullptr, nullptr);
  return narrow;
}

thread_local DWORD g_lastError = 0;

// Sorts Windows' codes into the few causes callers tell apart. A missing file is NotFound, but a
// missing folder on the way to it is BadPath. A file locked by another program counts as Denied,
// like one without permission.
Failure FromError(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return Failure::None;
    case ERROR_FILE_NOT_FOUND:
      return Failure::NotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return Failure::BadPath;
    case ERROR_TOO_MANY_OPEN_FILES:
      return Failure::TooManyOpen;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_CANT_RESOLVE_FILENAME:
      return Failure::Denied;
    case ERROR_INVALID_HANDLE:
      return Failure::BadHandle;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return Failure::NoSpace;
    default:
      return Failure::Other;
  }
}

// Has to run straight after the call that failed, before another Windows call can replace the
// thread's last error. If Windows left no error code, the result is Other, so a failed call is not
// reported as success.
Failure Failed() {
  g_lastError = ::GetLastError();
  Failure failure = FromError(g_lastError);
  return failure == Failure::None ? Failure::Other : failure;
}

HANDLE AsHandle(FileId file) {
  return reinterpret_cast<HANDLE>(file);
}

// The id is the handle's own value, with no table behind it. CreateFileW reports failure as
// INVALID_HANDLE_VALUE, not null, hence the translation to NoFile.
FileId AsId(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? NoFile : reinterpret_cast<FileId>(handle);
}

// Repeats until all bytes are out, since one call may take fewer than asked. On failure `written`
// still holds what went out before it. A count of 0 succeeds without a call.
Failure WriteAll(HANDLE handle, const void* buffer, uint32_t count, uint32_t& written) {
  written = 0;
  auto* bytes = static_cast<const uint8_t*>(buffer);
  while (written < count) {
    DWORD n = 0;
    if (!::WriteFile(handle, bytes + written, count - written, &n, nullptr)) return Failed();
    // A write that succeeds but takes nothing would repeat forever, so it is reported as a full
    // disk.
    if (n == 0) {
      g_lastError = ERROR_DISK_FULL;
      return Failure::NoSpace;
    }
    written += uint32_t(n);
  }
  return Failure::None;
}

// Others may read, write and rename a file the program holds open, as on POSIX.
constexpr DWORD Sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

// Together with FromError this turns a Windows code into C library text: a sharing violation
// becomes Denied, then the words for EACCES. Other leaves the switch and reads as an input/output
// error.
std::string Describe(Failure failure) {
  // The C library's words, as the POSIX side gives them, so a message reads the same.
  switch (failure) {
    case Failure::None:
      return std::strerror(0);
    case Failure::NotFound:
      return std::strerror(ENOENT);
    case Failure::BadPath:
      return std::strerror(ENOTDIR);
    case Failure::TooManyOpen:
      return std::strerror(EMFILE);
    case Failure::Denied:
      return std::strerror(EACCES);
    case Failure::BadHandle:
      return std::strerror(EBADF);
    case Failure::NoSpace:
      return std::strerror(ENOSPC);
    case Failure::Other:
      break;
  }
  return std::strerror(EIO);
}

// Leaves `info` untouched when it returns false.
bool Stat(const std::string& path, Info& info) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (path.empty() || !::GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) {
    return false;
  }
  info.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Reflects the read-only attribute alone, not the permissions, so opening for writing can still
  // be denied.
  info.writable = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
  // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301 bytes.
  info.size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

// A folder counts as existing too.
bool Exists(const std::string& path) {
  return !path.empty() && ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Opens what is there and does not create a missing file. `failure` is set on success as well, so
// callers need not clear it first.
FileId Open(const std::string& path, Access access, Failure& failure) {
  DWORD rights = access == Access::Read    ? GENERIC_READ
                 : access == Access::Write ? GENERIC_WRITE
                                           : GENERIC_READ | GENERIC_WRITE;
  HANDLE handle = ::CreateFileW(Wide(path).c_str(), rights, Sharing, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  failure = handle == INVALID_HANDLE_VALUE ? Failed() : Failure::None;
  return AsId(handle);
}

// An existing file is emptied, a missing one made; either way the handle can read and write.
FileId Create(const std::string& path, bool noLinks, Failure& failure) {
  // A link (a reparse point) under the name is replaced, never followed.
  DWORD flags = FILE_ATTRIBUTE_NORMAL | (noLinks ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE handle = ::CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, Sharing, nullptr,
                                CREATE_ALWAYS, flags, nullptr);
  failure = handle == INVALID_HANDLE_VALUE ? Failed() : Failure::None;
  return AsId(handle);
}

// Reads until `count` bytes have come or the file ends. Success with `got` below `count` therefore
// means the end was reached: asking for 100 bytes with 30 left gives None and got = 30.
Failure Read(FileId file, void* buffer, uint32_t count, uint32_t& got) {
  got = 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (got < count) {
    DWORD n = 0;
    if (!::ReadFile(AsHandle(file), bytes + got, count - got, &n, nullptr)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return Failed();
    }
    if (n == 0) break;
    got += uint32_t(n);
  }
  return Failure::None;
}

Failure Write(FileId file, const void* buffer, uint32_t count, uint32_t& written) {
  return WriteAll(AsHandle(file), buffer, count, written);
}

// A position past the end is accepted; the file grows only when something is written there.
bool Seek(FileId file, uint32_t position) {
  LARGE_INTEGER to;
  to.QuadPart = position;
  return ::SetFilePointerEx(AsHandle(file), to, nullptr, FILE_BEGIN) != 0;
}

bool Size(FileId file, uint64_t& size) {
  LARGE_INTEGER got;
  if (!::GetFileSizeEx(AsHandle(file), &got)) return false;
  size = uint64_t(got.QuadPart);
  return true;
}

Failure Flush(FileId file) {
  if (::FlushFileBuffers(AsHandle(file))) return Failure::None;
  // A handle that cannot be flushed (a console, a pipe) has nothing to make last.
  DWORD error = ::GetLastError();
  if (error == ERROR_INVALID_HANDLE || error == ERROR_INVALID_FUNCTION) return Failure::None;
  g_lastError = error;
  return FromError(error);
}

// Does the same full flush but drops the result; a caller that must know whether the data reached
// the disk needs Flush.
void FlushData(FileId file) {
  Flush(file);
}

// SetEndOfFile cuts at the current position, so the pointer has to go to the start first. It stays
// there, and the next write begins at 0.
void Empty(FileId file) {
  LARGE_INTEGER start{};
  if (::SetFilePointerEx(AsHandle(file), start, nullptr, FILE_BEGIN)) {
    ::SetEndOfFile(AsHandle(file));
  }
}

// Sets the length at the pointer, then moves to the new end, so the next write appends: a 100-byte
// file cut to 40 continues at 40. A size beyond the end lengthens the file.
bool Truncate(FileId file, uint64_t size) {
  LARGE_INTEGER to, end{};
  to.QuadPart = LONGLONG(size);
  return ::SetFilePointerEx(AsHandle(file), to, nullptr, FILE_BEGIN) &&
         ::SetEndOfFile(AsHandle(file)) &&
         ::SetFilePointerEx(AsHandle(file), end, nullptr, FILE_END);
}

// The copy refers to the same open file and shares its position, so a Seek through one id moves
// the other. Each id needs its own Close.
FileId Duplicate(FileId file) {
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), AsHandle(file), ::GetCurrentProcess(), &copy, 0,
                         FALSE, DUPLICATE_SAME_ACCESS)) {
    return NoFile;
  }
  return AsId(copy);
}

Failure Close(FileId file) {
  return ::CloseHandle(AsHandle(file)) ? Failure::None : Failed();
}

Failure WriteStdOut(const void* buffer, uint32_t count, uint32_t& written) {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  // A process without a console or redirection can have a null handle here, which is refused
  // before any write is tried.
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    written = 0;
    return Failure::BadHandle;
  }
  return WriteAll(out, buffer, count, written);
}

// Deletes files, not folders.
Failure Remove(const std::string& path) {
  return ::DeleteFileW(Wide(path).c_str()) ? Failure::None : Failed();
}

// Copying is not allowed as a fallback, so moving a file to another volume fails.
Failure MoveOver(const std::string& from, const std::string& to) {
  // One step, and on the disk before it returns: Windows' rename over an existing name.
  if (::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Failure::None;
  }
  return Failed();
}

void FlushFolder(const std::string& folder) {
  // MoveFileExW's write-through has made the folder's change last; nothing more to do.
  (void)folder;
}

// Returns null on failure. The caller closes the stream.
std::FILE* OpenStream(const std::string& path, const char* mode) {
  return ::_wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

// Gives bare names, of folders as well as files, in the order Windows finds them. An empty
// `folder` means the current one.
bool List(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  WIN32_FIND_DATAW found;
  HANDLE find =
      ::FindFirstFileW(Wide((folder.empty() ? std::string(".") : folder) + "/*").c_str(), &found);
  // No match at all is an empty folder and succeeds with no names; a folder that does not exist
  // gives a different code and returns false.
  if (find == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    std::string name = Narrow(found.cFileName);
    if (!name.empty() && name != "." && name != "..") names.push_back(std::move(name));
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  return true;
}

}  // namespace machine::os

// The host's file calls on POSIX: Linux, and the browser's file system under Emscripten.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "machine/host_files.h"

namespace machine::os {
namespace {

// Several errors fold into one failure, so the exact cause is lost here; g_lastErrno keeps it for
// Describe.
Failure FromErrno(int error) {
  switch (error) {
    case 0:
      return Failure::None;
    case ENOENT:
      return Failure::NotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return Failure::BadPath;
    case EMFILE:
    case ENFILE:
      return Failure::TooManyOpen;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EEXIST:
    case ETXTBSY:
      return Failure::Denied;
    case EBADF:
      return Failure::BadHandle;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return Failure::NoSpace;
    default:
      return Failure::Other;
  }
}

// The last error's failure, kept for Describe: the words are the C library's own.
thread_local int g_lastErrno = 0;

// Call it straight after the failing call, before anything else can change errno. A later success
// does not clear the kept value, and as it is kept per thread, Describe must run on the thread
// that failed.
Failure Failed() {
  g_lastErrno = errno;
  return FromErrno(errno);
}

// A write may take fewer bytes than asked, so the loop goes on from where it stopped. The count
// holds on failure too: 60 of 100 bytes taken and then a full disk gives NoSpace with written at
// 60.
Failure WriteAll(int fd, const void* buffer, uint32_t count, uint32_t& written) {
  written = 0;
  auto* bytes = static_cast<const uint8_t*>(buffer);
  while (written < count) {
    ssize_t n = ::write(fd, bytes + written, count - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed();
    // A write that takes nothing sets no errno, so one is supplied for Describe; going round again
    // could loop for ever.
    if (n == 0) {
      g_lastErrno = ENOSPC;
      return Failure::NoSpace;
    }
    written += uint32_t(n);
  }
  return Failure::None;
}

}  // namespace

std::string Describe(Failure failure) {
  // The words of the error that caused it, where this failure is the last one seen.
  if (g_lastErrno != 0 && FromErrno(g_lastErrno) == failure) return std::strerror(g_lastErrno);
  // Otherwise one typical error speaks for its whole kind, as EACCES does for Denied.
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

// Follows links, and leaves info untouched on failure. The writable flag is the owner's permission
// bit, not a test of what this process may do.
bool Stat(const std::string& path, Info& info) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  info.directory = S_ISDIR(st.st_mode);
  info.writable = (st.st_mode & S_IWUSR) != 0;
  info.size = uint64_t(st.st_size);
  return true;
}

// Unlike Stat this does not follow a link, so a link whose target is gone still counts as
// existing.
bool Exists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

// Never creates a file: a missing one gives NotFound. O_CLOEXEC keeps the descriptor from passing
// to a program this one starts.
FileId Open(const std::string& path, Access access, Failure& failure) {
  int flags = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  failure = fd < 0 ? Failed() : Failure::None;
  return fd < 0 ? NoFile : fd;
}

// An existing file is emptied at once. With noLinks a link as the last part of the path is refused
// rather than followed, so its target is not emptied.
FileId Create(const std::string& path, bool noLinks, Failure& failure) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | (noLinks ? O_NOFOLLOW : 0),
                  0644);
  failure = fd < 0 ? Failed() : Failure::None;
  return fd < 0 ? NoFile : fd;
}

// Goes on until count bytes are in or the file ends, so None with a short count means the end of
// the file; ReadFromStart goes by that.
Failure Read(FileId file, void* buffer, uint32_t count, uint32_t& got) {
  got = 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (got < count) {
    ssize_t n = ::read(int(file), bytes + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failed();
    }
    if (n == 0) break;
    got += uint32_t(n);
  }
  return Failure::None;
}

Failure Write(FileId file, const void* buffer, uint32_t count, uint32_t& written) {
  return WriteAll(int(file), buffer, count, written);
}

bool Seek(FileId file, uint32_t position) {
  return ::lseek(int(file), off_t(position), SEEK_SET) >= 0;
}

bool Size(FileId file, uint64_t& size) {
  struct stat st;
  if (::fstat(int(file), &st) != 0) return false;
  size = uint64_t(st.st_size);
  return true;
}

Failure Flush(FileId file) {
#ifdef __EMSCRIPTEN__
  // In the browser the files live in memory; the page makes them last in the browser's
  // storage after each change.
  (void)file;
  return Failure::None;
#else
  // EINVAL and EROFS mean that this kind of file or file system has nothing to sync, so they do
  // not count as failures.
  if (::fsync(int(file)) != 0 && errno != EINVAL && errno != EROFS) return Failed();
  return Failure::None;
#endif
}

void FlushData(FileId file) {
  ::fdatasync(int(file));
}

void Empty(FileId file) {
  // Cutting does not move the file position; without the seek the next write would land at the old
  // place and leave a gap of zeros before it.
  if (::ftruncate(int(file), 0) == 0) ::lseek(int(file), 0, SEEK_SET);
}

bool Truncate(FileId file, uint64_t size) {
  // The position ends at the new end, so the next write appends; CutForContinue needs this for its
  // mark.
  return ::ftruncate(int(file), off_t(size)) == 0 && ::lseek(int(file), 0, SEEK_END) >= 0;
}

FileId Duplicate(FileId file) {
  // Both descriptors share one file position, so a Seek on either moves both. Each is closed on
  // its own.
  return ::fcntl(int(file), F_DUPFD_CLOEXEC, 0);
}

Failure Close(FileId file) {
  // An interrupted close is not tried again: on Linux the descriptor is already free, and a second
  // close could hit another file that has taken its number.
  if (::close(int(file)) != 0 && errno != EINTR) return Failed();
  return Failure::None;
}

Failure WriteStdOut(const void* buffer, uint32_t count, uint32_t& written) {
  return WriteAll(1, buffer, count, written);
}

Failure Remove(const std::string& path) {
  return ::unlink(path.c_str()) != 0 ? Failed() : Failure::None;
}

Failure MoveOver(const std::string& from, const std::string& to) {
  // Replaces an existing target in one step, so no reader sees it half written. Both paths must
  // lie on the same file system.
  return ::rename(from.c_str(), to.c_str()) != 0 ? Failed() : Failure::None;
}

void FlushFolder(const std::string& folder) {
#ifdef __EMSCRIPTEN__
  (void)folder;
#else
  // Syncing the folder makes new and renamed entries last, which syncing a file alone need not do.
  // An empty name stands for the current folder.
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
#endif
}

std::FILE* OpenStream(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

bool List(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  return true;
}

}  // namespace machine::os

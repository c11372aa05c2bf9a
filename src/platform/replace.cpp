#include "platform/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace machine {
namespace {

namespace fs = std::filesystem;

std::string Reason(int error) {
  return std::strerror(error);
}

// Flushes a folder's entries (a new name, a rename) to the disk, as far as its file system
// can: the rename itself is done, so a folder that cannot be flushed is no failed write.
void SyncFolder(const fs::path& folder) {
#ifdef __EMSCRIPTEN__
  // In the browser the files live in memory; the page makes them last in the browser's
  // storage after each change.
  (void)folder;
  return;
#endif
  const fs::path name = folder.empty() ? fs::path(".") : folder;
  int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes the temporary file; `shown` is the name the error gives.
bool WriteTemp(const fs::path& temp, std::string_view bytes, const fs::path& shown,
               std::string& error) {
  // Never through a link: the temporary name is ours alone.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot write " + shown.string() + " (" + Reason(errno) + ")";
    return false;
  }
  int failure = 0;
  const char* at = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = n < 0 ? errno : ENOSPC;
      break;
    }
    at += n;
    left -= size_t(n);
  }
#ifndef __EMSCRIPTEN__
  if (!failure && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) failure = errno;
#endif
  if (::close(fd) != 0 && !failure && errno != EINTR) failure = errno;
  if (failure) {
    ::unlink(temp.c_str());
    error = "cannot write " + shown.string() + " (" + Reason(failure) + ")";
    return false;
  }
  return true;
}

}  // namespace

fs::path BesideName(const fs::path& path, std::string_view suffix) {
  fs::path temp = path;
  temp += std::string(suffix);
  return temp;
}

bool WriteBeside(const fs::path& temp, std::string_view bytes, std::string& error) {
  return WriteTemp(temp, bytes, temp, error);
}

bool MoveIntoPlace(const fs::path& temp, const fs::path& path, std::string& error) {
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path.string() + " (" + Reason(errno) + ")";
    ::unlink(temp.c_str());
    return false;
  }
  SyncFolder(path.parent_path());
  return true;
}

bool ReplaceFile(const fs::path& path, std::string_view bytes, std::string& error,
                 std::string_view suffix) {
  const fs::path temp = BesideName(path, suffix);
  return WriteTemp(temp, bytes, path, error) && MoveIntoPlace(temp, path, error);
}

}  // namespace machine

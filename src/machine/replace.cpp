#include "machine/replace.h"

#include <cstdint>

#include "machine/host_files.h"

namespace machine {
namespace {

namespace fs = std::filesystem;

// The host's narrow name of a path, as the rest of the program spells its paths (UTF-8 on
// Windows too).
std::string Narrow(const fs::path& path) {
  return path.string();
}

// Writes the temporary file; `shown` is the name the error gives.
bool WriteTemp(const fs::path& temp, std::string_view bytes, const fs::path& shown,
               std::string& error) {
  // Never through a link: the temporary name is ours alone.
  os::Failure failure;
  os::FileId file = os::Create(Narrow(temp), true, failure);
  if (file == os::NoFile) {
    error = "cannot write " + Narrow(shown) + " (" + os::Describe(failure) + ")";
    return false;
  }
  uint32_t written = 0;
  if (bytes.size() > UINT32_MAX) {
    failure = os::Failure::NoSpace;
  } else {
    failure = os::Write(file, bytes.data(), uint32_t(bytes.size()), written);
  }
  if (failure == os::Failure::None) failure = os::Flush(file);
  os::Failure closed = os::Close(file);
  if (failure == os::Failure::None) failure = closed;
  if (failure != os::Failure::None) {
    os::Remove(Narrow(temp));
    error = "cannot write " + Narrow(shown) + " (" + os::Describe(failure) + ")";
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
  if (os::Failure failure = os::MoveOver(Narrow(temp), Narrow(path));
      failure != os::Failure::None) {
    error = "cannot write " + Narrow(path) + " (" + os::Describe(failure) + ")";
    os::Remove(Narrow(temp));
    return false;
  }
  const fs::path folder = path.parent_path();
  os::FlushFolder(folder.empty() ? std::string(".") : Narrow(folder));
  return true;
}

bool ReplaceFile(const fs::path& path, std::string_view bytes, std::string& error,
                 std::string_view suffix) {
  const fs::path temp = BesideName(path, suffix);
  return WriteTemp(temp, bytes, path, error) && MoveIntoPlace(temp, path, error);
}

}  // namespace machine

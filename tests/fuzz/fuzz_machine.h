// What the fuzz targets of the game's data files share: the machine booted once on the
// headless backend, working in a scratch folder of its own that goes when the fuzzer ends,
// the input written into a file of that folder, and the fatal stops caught.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "console/runtime.h"
#include "host/headless/headless.h"
#include "machine/machine.h"
#include "machine/machine_internal.h"

namespace fuzz {

inline std::filesystem::path& Folder() {
  static std::filesystem::path folder;
  return folder;
}

// Boots the machine and makes its working folder, with GRAPHICS in it. The game's messages on
// standard output (the fatal stops' texts) go nowhere: the fuzzer's own report is on the error
// output.
inline void Boot(const char* name) {
  machine::PowerOn();
  headless::Options options;
  options.stopAtScriptEnd = false;
  headless::Start(headless::Script{}, options);
  Folder() = std::filesystem::temp_directory_path() /
             (std::string(name) + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(Folder() / "GRAPHICS");
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
  });
  machine::SetWorkingFolder(Folder().string());
  machine::SetStdOutFailing(false);
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) {
    ::dup2(null, 1);
    ::close(null);
  }
}

inline void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// The input as the file `relative` (slashes) of the working folder.
inline void WriteFile(const std::string& relative, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen((Folder() / relative).c_str(), "wb");
  Require(file != nullptr, "scratch file");
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
}

// Runs f; the exit code of the stop it ends the program with, or -1 when it returns.
inline int Stop(const std::function<void()>& f) {
  try {
    f();
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
  return -1;
}

}  // namespace fuzz

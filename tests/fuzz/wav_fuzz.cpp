// LoadWav on any bytes: the slot is filled, stays empty, or the program stops with the fatal
// I/O stop; it never reads outside the file's data, never hangs, never leaks a block.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/runtime.h"
#include "host/headless/headless.h"
#include "machine/machine.h"
#include "machine/machine_internal.h"
#include "sound/sound.h"

namespace {

std::filesystem::path Folder() {
  static const std::filesystem::path folder = [] {
    auto path =
        std::filesystem::temp_directory_path() / ("kw_fuzz_wav_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path / "SOUND");
    // The folder goes when the fuzzer ends its run.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(std::filesystem::temp_directory_path(ignored) /
                                      ("kw_fuzz_wav_" + std::to_string(::getpid())),
                                  ignored);
    });
    return path;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool booted = [] {
    machine::PowerOn();
    headless::Options options;
    options.stopAtScriptEnd = false;
    headless::Start(headless::Script{}, options);
    machine::SetWorkingFolder(Folder().string());
    machine::SetStdOutFailing(false);
    return true;
  }();
  (void)booted;
  machine::ReleaseProgram();
  std::FILE* file = std::fopen((Folder() / "SOUND" / "F.WAV").c_str(), "wb");
  if (!file) std::abort();
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);

  uint32_t avail = MemAvail();
  SampleSlot slot;
  try {
    if (LoadWav("SOUND\\F.WAV", slot) == 0) {
      if (slot.size > 65528 || slot.size + 28 > size) std::abort();  // data inside the file
      FreeMem(slot.data, slot.size);
    } else if (slot.size != 0) {
      std::abort();
    }
    if (MemAvail() != avail) std::abort();  // a rejected file keeps no memory
  } catch (const ProgramExit& exit) {
    if (exit.code != 100) std::abort();  // only a file shorter than it promises stops
  }
  return 0;
}

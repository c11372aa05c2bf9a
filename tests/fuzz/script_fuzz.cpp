// The replay script reader on any bytes: it gives a script or a message naming a line, in
// time proportional to the text, and every event of a script it accepts is one it can run.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  headless::Script script;
  std::string error;
  if (!headless::ParseScript(text, script, error)) {
    if (error.rfind("line ", 0) != 0) std::abort();
    return 0;
  }
  if (!error.empty()) std::abort();
  // Every event takes at least one character of the text.
  if (script.events.size() > size) std::abort();
  uint32_t last = 0;
  for (const headless::Event& event : script.events) {
    if (event.at < last) std::abort();  // events come in time order
    last = event.at;
    if ((event.kind == headless::Event::Kind::Dump ||
         event.kind == headless::Event::Kind::Screen) &&
        event.file.empty()) {
      std::abort();
    }
  }
  return 0;
}

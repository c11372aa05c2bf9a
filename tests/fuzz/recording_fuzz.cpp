// The reader of recorded sessions on any bytes: a recording or a message naming a line, never
// a crash or a hang; a recording it takes plays its poll points without harm.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/headless/headless.h"
#include "machine/machine.h"
#include "machine/record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  machine::SessionRecording recording;
  std::string error;
  if (!machine::ParseRecording(text, recording, error)) {
    if (error.rfind("line ", 0) != 0) std::abort();
    return 0;
  }
  uint64_t last = 0;
  for (const machine::RecordedEvent& e : recording.events) {
    if (e.poll < last || e.poll > recording.lastPoll) std::abort();  // in the order of polls
    last = e.poll;
  }
  machine::PowerOn();
  headless::StartPlayback(recording);
  machine::RecordingPlayer player;
  player.recording = &recording;
  for (int polls = 0; polls < 100000 && machine::PlayPoll(player); ++polls) {
    machine::BiosFlushKeys();
  }
  return 0;
}

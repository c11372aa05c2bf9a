// The player's sound: an SDL audio device that plays the machine's sound output.
#pragma once

#include <cstdint>

namespace sdlhost {

// Starts opening the default audio device on a thread of its own and, once it is open, plays
// the machine's output on it, following `clock` (the machine's time in microseconds, callable
// from any thread). Without a device one line on standard error says so and the game goes on
// silently; the machine's card and speaker are there either way.
void StartAudio(uint64_t (*clock)());
// Stops the output and closes the device. False when the device is still being opened (an
// audio server that does not answer): then nothing waits for it, and SDL must not be shut
// down under the thread that opens it.
bool CloseAudio();

// For tests and figures: whether the device is still being opened, playing, or missing; its
// rate; what the output's catching up with the machine's clock did.
enum class AudioState { Closed, Opening, Playing, Missing };
AudioState CurrentAudioState();
int AudioRate();
struct AudioFigures {
  uint64_t heldFrames = 0;
  double skippedMicros = 0;
  uint64_t jumps = 0;
  double lateMicros = 0;
  double openMillis = 0;  // how long opening the device took
};
AudioFigures CurrentAudioFigures();

}  // namespace sdlhost

// The player's sound on Windows: the machine's output through waveOut (winmm), fed from a
// thread of its own by the machine's renderer. With KW_AUDIO_FILE naming a file, what would be
// played is written into that WAV file instead, at the same pace (for tests, and for ears).
#pragma once

#include <cstdint>
#include <string>

namespace winhost {

// Opens the default output (or the file, where `file` names one) and plays the machine's output on
// it, following `clock` (the machine's time in microseconds, callable from any thread). Without a
// device, one line on standard error says so and the game goes on silently.
void StartAudio(uint64_t (*clock)(), const std::string& file);
// Stops the output, closes the device, and finishes the file.
void CloseAudio();

}  // namespace winhost

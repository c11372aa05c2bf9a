// The samples (assets/sounds.txt): synthesized from layers of tones and noise, written as
// RIFF WAVE, PCM, 8-bit unsigned, mono, 11025 Hz.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kwassets {

constexpr int kRate = 11025;

// Keyed by file name without extension ("hit"); the samples, 128 = silence.
std::map<std::string, std::vector<uint8_t>> MakeSounds(const std::filesystem::path& source);
std::vector<uint8_t> WavFile(const std::vector<uint8_t>& samples);

}  // namespace kwassets

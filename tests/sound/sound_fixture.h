// Helpers of the sound tests: WAV files built byte by byte, the text screen's lines, and a
// machine whose card is started as the game starts it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/runtime.h"
#include "machine/machine.h"
#include "sound/sound.h"
#include "support/machine_fixture.h"

inline std::string Le32(uint32_t v) {
  return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)};
}
inline std::string Le16(uint16_t v) {
  return std::string{char(v & 0xFF), char(v >> 8)};
}
inline std::string Chunk(const std::string& id, const std::string& body) {
  return id + Le32(uint32_t(body.size())) + body;
}
// A chunk whose header gives a size other than its body's.
inline std::string ChunkClaiming(const std::string& id, uint32_t size, const std::string& body) {
  return id + Le32(size) + body;
}
inline std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                       const std::string& extra = "") {
  uint16_t align = uint16_t(channels * bits / 8);
  return Chunk("fmt ", Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) +
                           Le16(bits) + extra);
}
inline std::string Riff(const std::string& chunks) {
  return "RIFF" + Le32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks;
}
// A recognisable sample: no byte is silence and neighbours differ.
inline std::string Pattern(size_t n, int salt = 0) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = uint8_t((i * 7 + 3 + size_t(salt)) % 251 + 1);
    s[i] = char(b == 0x80 ? 0x81 : b);
  }
  return s;
}
inline std::string GoodWav(const std::string& data) {
  return Riff(Fmt(1, 1, 11025, 8) + Chunk("data", data));
}

// Row `row` of the text screen, without trailing spaces.
inline std::string TextRow(int row) {
  std::string s;
  const uint8_t* text = machine::TextMemory();
  for (int x = 0; x < machine::TextColumns; ++x)
    s += char(text[2 * (row * machine::TextColumns + x)]);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

class SoundTest : public FolderTest {
 protected:
  // The driver as the program starts it, also when tests share a process.
  void SetUp() override {
    FolderTest::SetUp();
    for (Voice& voice : Voices) voice = Voice{};
    for (SampleSlot& slot : Samples) slot = SampleSlot{};
    DmaBuffer = nullptr;
    DmaBufferAddress = DmaBufferSize = DmaHalfSize = 0;
    Playback = PlaybackSettings{};
    HalfToggle = 0;
    Driver = BlasterDriver{};
    BlasterConfig = BlasterValues{};
    BlasterOn = BlasterFound = SkipDetection = SpeakerOn = 0;
  }
  // The driver's start-up with this BLASTER (empty: none) and command line.
  void StartWith(const std::string& blaster, const std::vector<std::string>& args = {}) {
    if (!blaster.empty()) machine::SetEnvironment({"BLASTER=" + blaster});
    machine::SetCommandLine(args);
    StartSound();
  }
  // The card found, samples put into slots, the output running: the game's start-up.
  void StartCard() {
    StartWith("A220 I5 D1 H5 P330 T6");
    ASSERT_EQ(BlasterOn, 1);
    SetupPlayback(11025, 8, 2, 4);
    StartPlayback();
  }
  // A sample of these bytes in slot n, as LoadSample leaves it.
  void PutSample(int n, const std::string& bytes) {
    SampleSlot& slot = Samples[n];
    slot.data = static_cast<uint8_t*>(GetMem(uint32_t(bytes.size())));
    std::copy(bytes.begin(), bytes.end(), slot.data);
    slot.size = uint32_t(bytes.size());
    slot.rate = 11025;
    slot.bits = 8;
    slot.channels = 1;
  }
  // Lets machine time pass with the program polling the clock.
  void Wait(int hundredths) { Delay(hundredths); }
};

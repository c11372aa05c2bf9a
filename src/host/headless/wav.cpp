// What the machine played, rendered from its recording into a WAV file.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "host/headless/headless.h"
#include "machine/host_files.h"
#include "machine/machine.h"

namespace headless {
namespace {

// WAV numbers are little-endian; writing byte by byte gives that order on any host.
void Put16(std::FILE* f, uint32_t v) {
  std::fputc(int(v & 0xFF), f);
  std::fputc(int(v >> 8 & 0xFF), f);
}
void Put32(std::FILE* f, uint32_t v) {
  Put16(f, v & 0xFFFF);
  Put16(f, v >> 16);
}

}  // namespace

bool WriteAudioWav(const std::string& hostPath) {
  constexpr int Rate = 44100;
  constexpr int Chunk = 4410;  // frames rendered at a time: 0.1 s
  const uint64_t end = Now();
  // Now() is in microseconds, so a run of two seconds gives 88200 frames.
  const uint64_t frames = end * Rate / 1000000;
  std::FILE* f = machine::os::OpenStream(hostPath, "wb");
  if (!f) return false;
  // A frame is four bytes: two channels of 16 bits.
  uint32_t dataBytes = uint32_t(std::min<uint64_t>(frames * 4, 0xFFFFFFF0u));
  std::fwrite("RIFF", 1, 4, f);
  Put32(f, 36 + dataBytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  Put32(f, 16);
  Put16(f, 1);
  Put16(f, 2);
  Put32(f, Rate);
  Put32(f, Rate * 4);
  Put16(f, 4);
  Put16(f, 16);
  std::fwrite("data", 1, 4, f);
  Put32(f, dataBytes);

  auto renderer = std::make_unique<machine::AudioRenderer>();
  renderer->deviceRate = Rate;
  const auto& played = machine::PlayedAudio();
  const auto& speaker = machine::SpeakerLog();
  size_t nextBlock = 0, nextChange = 0;
  auto block = std::make_unique<machine::AudioBlock>();
  int16_t out[2 * Chunk];
  // Each round first feeds the renderer what falls due soon, then renders one chunk. done counts
  // frames, and start is the same point in microseconds, the unit of the recorded times.
  for (uint64_t done = 0; done < dataBytes / 4; done += Chunk) {
    double start = double(done) * 1e6 / Rate;
    double until = start + 2e6;  // feed a little ahead: the renderer keeps what is due later
    while (nextBlock < played.size() && double(played[nextBlock].time) < until &&
           renderer->blockCount < machine::AudioRenderer::BlockRing) {
      const machine::PlayedBlock& p = played[nextBlock++];
      block->time = p.time;
      block->rate = p.rate;
      block->channels = p.channels;
      block->bytes = uint16_t(p.data.size());
      std::copy(p.data.begin(), p.data.end(), block->data);
      renderer->AddBlock(*block);
    }
    // The speaker's changes are fed the same way, with an index and a ring limit of their own.
    while (nextChange < speaker.size() && double(speaker[nextChange].time) < until &&
           renderer->changeCount < machine::AudioRenderer::SpeakerRing) {
      renderer->AddSpeaker(speaker[nextChange].time, speaker[nextChange].hertz);
      ++nextChange;
    }
    // The last chunk is cut so that exactly dataBytes are written, as the header has already
    // promised.
    int n = int(std::min<uint64_t>(Chunk, dataBytes / 4 - done));
    renderer->Render(out, n, start);
    for (int i = 0; i < 2 * n; ++i) Put16(f, uint16_t(out[i]));
  }
  // Single writes go unchecked because the stream remembers an error; ferror picks up any of them
  // here. The file is closed whatever the outcome.
  bool ok = std::fflush(f) == 0 && !std::ferror(f);
  return std::fclose(f) == 0 && ok;
}

}  // namespace headless

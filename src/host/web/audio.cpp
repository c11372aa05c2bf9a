// The machine's sound output through Web Audio: the page's audio node pulls frames as the
// SDL device's callback does, and the machine's renderer makes them from what the card and
// the speaker queued. The queue is off until the page opens its output on the player's first
// key or click (a browser plays nothing before that): until then sound is not kept at all.
//
// After two seconds of silence the page pauses its output (a browser spends a few per cent
// of a core on a running one); the poll points then hand the queue to the renderer
// themselves and wake the output for the first sound, which the renderer plays from its
// start.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/web/page.h"
#include "machine/machine.h"

extern "C" void kw_js_audio_resume();

namespace {
std::unique_ptr<machine::AudioRenderer> g_renderer;
std::vector<int16_t> g_frames;
uint64_t g_silentFrames = 0;  // rendered in a row
bool g_paused = false;

constexpr int PauseAfterSeconds = 2;
}  // namespace

namespace webhost {

void AudioPoll() {
  if (!g_renderer || !g_paused) return;
  bool sound = false;
  machine::AudioBlock block;
  while (machine::PopAudioBlock(block)) {
    g_renderer->AddBlock(block);
    sound = sound ||
            std::any_of(block.data, block.data + block.bytes, [](uint8_t b) { return b != 0x80; });
  }
  machine::SpeakerEvent change;
  while (machine::PopSpeakerChange(change)) {
    g_renderer->AddSpeaker(change.time, change.hertz);
    sound = sound || change.hertz > 0;
  }
  if (sound) {
    g_paused = false;
    g_silentFrames = 0;
    kw_js_audio_resume();
  }
}

void RestartAudio() {
  if (!g_renderer) return;
  // The new run's clock starts again from 0: a renderer of the same device, fresh.
  auto fresh = std::make_unique<machine::AudioRenderer>();
  fresh->deviceRate = g_renderer->deviceRate;
  fresh->latency = g_renderer->latency;
  fresh->clock = webhost::MachineMicros;
  g_renderer = std::move(fresh);
  g_silentFrames = 0;
  g_paused = false;
  kw_js_audio_resume();
}

}  // namespace webhost

extern "C" {

EMSCRIPTEN_KEEPALIVE int16_t* kw_audio_begin(int rate, int frames) {
  g_renderer = std::make_unique<machine::AudioRenderer>();
  g_renderer->deviceRate = std::max(8000, rate);
  // Behind the machine's clock by a few of the node's buffers, at least 60 ms.
  g_renderer->latency = std::max<uint64_t>(
      60000, 3ull * uint64_t(std::max(1, frames)) * 1000000 / uint64_t(g_renderer->deviceRate));
  g_renderer->clock = webhost::MachineMicros;
  g_frames.assign(size_t(std::max(1, frames)) * 2, 0);
  machine::EnableAudioQueue(true);
  return g_frames.data();
}

EMSCRIPTEN_KEEPALIVE int16_t* kw_audio_render(int frames) {
  if (!g_renderer) return nullptr;
  if (size_t(frames) * 2 > g_frames.size()) g_frames.resize(size_t(frames) * 2);
  g_renderer->RenderFromQueue(g_frames.data(), frames);
  const bool silent = std::all_of(g_frames.begin(), g_frames.begin() + 2 * frames,
                                  [](int16_t v) { return v == 0; });
  g_silentFrames = silent ? g_silentFrames + uint64_t(frames) : 0;
  return g_frames.data();
}

EMSCRIPTEN_KEEPALIVE int kw_audio_pause_wanted() {
  if (!g_renderer || g_paused) return 0;
  if (g_silentFrames < uint64_t(PauseAfterSeconds) * uint64_t(g_renderer->deviceRate)) return 0;
  if (g_renderer->resampling || g_renderer->speakerHertz != 0) return 0;
  g_paused = true;
  return 1;
}

}  // extern "C"

// The machine's sound output through Web Audio: the page's audio node pulls frames as the
// SDL device's callback does, and the machine's renderer makes them from what the card and
// the speaker queued. The queue is off until the page opens its output on the player's first
// key or click (a browser plays nothing before that): until then sound is not kept at all.
#include <emscripten.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/machine.h"
#include "platform/web/page.h"

namespace {
std::unique_ptr<machine::AudioRenderer> g_renderer;
std::vector<int16_t> g_frames;
}  // namespace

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
  return g_frames.data();
}

}  // extern "C"

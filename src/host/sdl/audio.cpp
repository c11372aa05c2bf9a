// The machine's sound output on an SDL audio device. The device's callback runs on SDL's
// audio thread; it only takes what the machine queued and renders it (silence when nothing
// is there). The card's interrupts run on the program's thread, at its poll points.
#include "host/sdl/audio.h"

#include <SDL.h>

#if defined(__linux__)
#include <dlfcn.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "machine/machine.h"

namespace sdlhost {
namespace {

SDL_AudioDeviceID g_device = 0;
bool g_subsystem = false;
std::unique_ptr<machine::AudioRenderer> g_renderer;
std::thread g_opener;
std::atomic<AudioState> g_state{AudioState::Closed};
std::atomic<int> g_rate{0};
double g_openMillis = 0;

void Callback(void*, Uint8* stream, int length) {
  g_renderer->RenderFromQueue(reinterpret_cast<int16_t*>(stream), length / 4);
}

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA writes a page of its own complaints to standard error when a machine has no sound
// card at all; the one line below says all the player needs. SDL loads the same library, so
// a silent error handler set here is the one it uses.
void QuietAlsa() {
#if defined(__linux__)
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set) set(IgnoreAlsaError);
    // The library stays loaded: SDL uses it from now on.
#endif
}

void Open(uint64_t (*clock)()) {
  auto started = std::chrono::steady_clock::now();
  auto fail = [&](const char* reason) {
    std::fprintf(stderr, "Kryptwalk: no sound output (%s); the game runs without sound\n",
                 reason && *reason ? reason : "no audio device");
    g_state.store(AudioState::Missing);
  };
  QuietAlsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail(SDL_GetError());
  g_subsystem = true;
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = Callback;
  g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                 SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  g_openMillis =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  if (!g_device) return fail(SDL_GetError());
  g_renderer = std::make_unique<machine::AudioRenderer>();
  g_renderer->deviceRate = have.freq;
  // Behind the machine's clock by a few device buffers, at least 60 ms.
  g_renderer->latency = std::max<uint64_t>(60000, 3ull * have.samples * 1000000 / have.freq);
  g_renderer->clock = clock;
  g_rate.store(have.freq);
  machine::EnableAudioQueue(true);
  g_state.store(AudioState::Playing);
  SDL_PauseAudioDevice(g_device, 0);
}

}  // namespace

void StartAudio(uint64_t (*clock)()) {
  if (g_state.load() != AudioState::Closed) return;
  g_state.store(AudioState::Opening);
  g_opener = std::thread(Open, clock);
}

bool CloseAudio() {
  if (g_state.load() == AudioState::Opening) {
    machine::EnableAudioQueue(false);
    g_opener.detach();
    return false;
  }
  if (g_opener.joinable()) g_opener.join();
  if (g_device) SDL_CloseAudioDevice(g_device);
  g_device = 0;
  g_renderer.reset();
  machine::EnableAudioQueue(false);
  if (g_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_subsystem = false;
  g_state.store(AudioState::Closed);
  return true;
}

AudioState CurrentAudioState() {
  return g_state.load();
}

int AudioRate() {
  return g_rate.load();
}

AudioFigures CurrentAudioFigures() {
  AudioFigures f;
  if (g_state.load() == AudioState::Opening) return f;  // the opener is still at work
  f.openMillis = g_openMillis;
  if (g_renderer && g_device) {
    SDL_LockAudioDevice(g_device);
    f.heldFrames = g_renderer->heldFrames;
    f.skippedMicros = g_renderer->skippedMicros;
    f.jumps = g_renderer->jumps;
    f.lateMicros = g_renderer->lateMicros;
    SDL_UnlockAudioDevice(g_device);
  }
  return f;
}

}  // namespace sdlhost

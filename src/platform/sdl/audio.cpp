// The machine's sound output on an SDL audio device. The device's callback runs on SDL's
// audio thread; it only takes what the machine queued and renders it (silence when nothing
// is there). The card's interrupts run on the program's thread, at its poll points.
#include "platform/sdl/audio.h"

#include <SDL.h>

#include <algorithm>

#include "platform/machine.h"

namespace {

SDL_AudioDeviceID g_device = 0;
machine::AudioRenderer g_renderer;

void Callback(void*, Uint8* stream, int length) {
  g_renderer.RenderFromQueue(reinterpret_cast<int16_t*>(stream), length / 4);
}

void SetCardPresent(bool present) {
  machine::SoundCardConfig card = machine::SoundCard();
  card.present = present;
  machine::ConfigureSoundCard(card);
}

}  // namespace

bool SdlAudioOpen() {
  if (g_device) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    SetCardPresent(false);
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = Callback;
  g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                 SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (!g_device) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SetCardPresent(false);
    return false;
  }
  // Behind the machine's clock by a few device buffers, at least 60 ms.
  g_renderer.blockCount = g_renderer.changeCount = 0;
  g_renderer.speakerHertz = 0;
  g_renderer.started = false;
  g_renderer.deviceRate = have.freq;
  g_renderer.latency = std::max<uint64_t>(60000, 3ull * have.samples * 1000000 / have.freq);
  machine::EnableAudioQueue(true);
  SetCardPresent(true);
  SDL_PauseAudioDevice(g_device, 0);
  return true;
}

void SdlAudioClose() {
  if (!g_device) return;
  SDL_CloseAudioDevice(g_device);
  g_device = 0;
  machine::EnableAudioQueue(false);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

/*
 * Without a sound device: opening fails at once, closing releases nothing.
 */
#include "platform/sdl/audio.h"

bool SdlAudioOpen() {
  return false;
}

void SdlAudioClose() {}

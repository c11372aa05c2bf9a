// The sound output of the player's program.
#pragma once

// Opens the audio device and starts feeding it from the machine; false without sound.
bool SdlAudioOpen();
void SdlAudioClose();

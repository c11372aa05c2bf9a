// The player's sound: an SDL audio device that plays the machine's sound output.
#pragma once

// Opens the device and connects the card to it; without a device the card is absent (its
// detection fails quietly) and the game goes on. True when the device opened.
bool SdlAudioOpen();
void SdlAudioClose();

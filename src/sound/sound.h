// Sound: the Sound Blaster driver and the game's effects.
#pragma once

#include <cstdint>

// The card was found and its output is the game's sound.
extern uint8_t BlasterOn;
// The card was found at start-up.
extern uint8_t BlasterFound;
// The command line skipped the card detection.
extern uint8_t SkipDetection;
// Effects and clicks may sound on the speaker (when the card's output is off).
extern uint8_t SpeakerOn;

// The driver's start-up: detection and banner.
void StartSound();

#include "sound/sound.h"

uint8_t BlasterOn = 0;
uint8_t BlasterFound = 0;
uint8_t SkipDetection = 0;
uint8_t SpeakerOn = 0;

void StartSound() {}

/*
 * Plays one sound per game event in one of three ways, picked by the shared switches BlasterOn and
 * SpeakerOn. The public functions only supply the numbers; Play does the work and returns after
 * its delays, so the effects also pace the game. An empty sample slot is silent but still costs
 * its wait.
 */
#include "sound/effects.h"

#include <cstdint>
#include <initializer_list>

#include "console/console.h"
#include "sound/sound.h"

namespace {

struct Tone {
  uint16_t value;
  int32_t hundredths;
};

struct Effect {
  int slot;
  int starts;  // how many voices the sample takes
  int32_t wait;
  std::initializer_list<Tone> tones;
  int32_t silentWait;  // -1: none
};

// Samples first, else the speaker, else silence.
void Play(const Effect& effect) {
  if (BlasterOn) {
    // With all voices idle, two starts take voices 1 and 2, which FillHalf sends to different
    // stereo sides.
    for (int i = 0; i < effect.starts; ++i) PlaySample(effect.slot, 0);
    Delay(effect.wait);
  } else if (SpeakerOn) {
    for (const Tone& tone : effect.tones) {
      Sound(tone.value);
      Delay(tone.hundredths);
    }
    NoSound();
  } else if (effect.silentWait >= 0) {
    Delay(effect.silentWait);
  }
}

}  // namespace

void SoundHit() {
  // Five tones of 2 hundredths last as long as the sample's wait of 10.
  Play({HitSample, 2, 10, {{1200, 2}, {800, 2}, {1200, 2}, {800, 2}, {1200, 2}}, -1});
}

void SoundKill() {
  Play({KillSample, 2, 35, {{200, 15}, {50, 20}}, 35});
}

void SoundUse() {
  Play({UseSample, 2, 15, {{500, 3}, {1300, 6}, {2700, 6}}, 15});
}

void SoundFail() {
  Play({FailSample, 2, 18, {{200, 6}, {50, 12}}, 18});
}

void SoundDoor() {
  Play({DoorSample, 2, 6, {{100, 2}, {400, 2}, {200, 2}}, 6});
}

void SoundWalk() {
  Play({WalkSample, 1, 2, {{220, 1}, {360, 1}}, 3});
}

void ClickKey() {
  Play({ClickSample, 2, 7, {{420, 5}, {1000, 2}}, 7});
}

void ClickConfirm() {
  Play({ClickSample, 2, 12, {{320, 3}, {600, 6}, {1000, 3}}, 12});
}

void ClickMove() {
  Play({ClickSample, 2, 6, {{820, 3}, {400, 3}}, 6});
}

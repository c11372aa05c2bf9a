// The game's sound effects: each plays its sample on the card, a short tone sequence on the
// speaker, or nothing, and holds the game up for about the same time in all three ways.
#pragma once

// The sample slots of the game's sounds, each loaded from SOUND\<its name>.wav.
constexpr int HitSample = 0;
constexpr int KillSample = 1;
constexpr int UseSample = 2;
constexpr int FailSample = 3;
constexpr int ClickSample = 4;
constexpr int WinSample = 5;
constexpr int WalkSample = 6;
constexpr int DoorSample = 7;
constexpr int GameSamples = 8;
inline constexpr const char* SampleNames[GameSamples] = {"hit",   "kill", "use",  "fail",
                                                         "click", "win",  "walk", "door"};

void SoundHit();
void SoundKill();
void SoundUse();
void SoundFail();
void SoundDoor();
void SoundWalk();
// The window toolkit's clicks: a typed character, a confirmation, a moved selection.
void ClickKey();
void ClickConfirm();
void ClickMove();

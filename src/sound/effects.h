// The game's sound effects: each plays its sample on the card, a short tone sequence on the
// speaker, or nothing, and holds the game up for about the same time in all three ways.
#pragma once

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

// Before a quest starts: which of the four heroes take part.
#pragma once

// True when the player chose START QUEST with at least one hero in play; the heroes left out
// are taken off the board. False after BACK or Escape.
bool HeroSetup();

// The turn loop: one quest from its first picture to its end box.
#pragma once

// Runs the quest that was read and set up; returns when QuestEndState is no longer QuestRunning.
void PlayQuest();
// Defeat when no hero stands on the board; nothing once the quest has ended.
void CheckDefeat();
// Victory when no monster stands on the board; nothing once the quest has ended.
void CheckVictory();

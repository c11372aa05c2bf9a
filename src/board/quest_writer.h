// The quest writer: the board as the editor changed it, saved back into
// QUESTS\<QuestFileName>.QST. The header part (everything before the first line beginning
// with '#') is copied from the file as it is; the three saved layers come from memory. The
// previous file is kept as QUESTS\<QuestFileName>.BAK.
#pragma once

// Reports its outcome on the message line. Whatever fails, the quest file holds either its
// previous or its new version.
void WriteQuest();

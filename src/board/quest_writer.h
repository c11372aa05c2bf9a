// The quest writer: the board as the editor changed it, saved back into
// QUESTS\<QuestFileName>.QST. The header part (everything before the first line beginning
// with '#') is copied from the file as it is; the three saved layers come from memory. The
// previous file is kept as QUESTS\<QuestFileName>.BAK.
#pragma once

// Reports its outcome on the message line. Whatever fails, and wherever the program is
// stopped, the quest file holds either its previous or its new version.
void WriteQuest();

// A save that an older build of the program moved the quest out of the way for (the backup
// made), and that was stopped before it moved the new version in, left that version whole as
// QUESTS\<name>.$$$ beside QUESTS\<name>.BAK and no QUESTS\<name>.QST: it becomes the quest
// file again. Anything else is left alone: a lone backup (the quest may have been deleted on
// purpose), or a .$$$ file without a backup, which is none of ours. Then the files a stopped
// save or restore of today's program left beside a quest (QUESTS\<name>.QST.SAVING and the
// like) are removed where the quest file is there and reads to its end. Run before the
// library is listed and before saving.
void RecoverInterruptedSaves();

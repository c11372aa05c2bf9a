// The quest editor: paints floors, doors and entities over the board and saves the quest.
#pragma once

#include <cstdint>

// 1 to 24 a floor, 25 the invisible block, 26 and above entity SelectedItem - 25.
extern int16_t SelectedItem;
// The highest item browsing reaches: EntityCount + 25.
extern int16_t LastItem;

void EditQuest();
// The editor's selection, cursor and frame as at the start.
void ResetEditorState();
void EditMenu();
void RedrawEditBoard();
// The editor's mark of a cell that holds an entity: a small square in its middle.
void MarkBlockedCell(int16_t x, int16_t y);
void DescribeItem(int16_t item);
// side 1 west, 2 north, 3 east, 4 south.
void CycleDoorEdge(int16_t x, int16_t y, int16_t side);

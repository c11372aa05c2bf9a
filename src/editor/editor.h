// The quest editor: paints floors, doors and entities over the board and saves the quest.
#pragma once

#include <cstdint>

#include "board/board.h"

// The items the editor paints: 1 to FloorKinds a floor, InvisibleBlockItem the invisible
// block, above it entity SelectedItem - InvisibleBlockItem.
constexpr int16_t InvisibleBlockItem = FloorKinds + 1;
extern int16_t SelectedItem;
// The highest item browsing reaches: EntityCount + InvisibleBlockItem.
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

/*
 * Runs an interactive session that paints floors, entities and doors directly into the board
 * layers. EditQuest prepares the screen, then loops while QuestEndState is QuestRunning: each
 * round takes the mouse state, then at most one key through HandleKey. Edits go to the cell at
 * g_cursorX and g_cursorY and set g_changed, which makes the end of the round redraw the cell the
 * cursor left and the one it is on. The menu and a request to close the window both end the
 * session only after ConfirmExit.
 */
#include "editor/editor.h"

#include <cstring>

#include "board/board.h"
#include "board/quest_reader.h"
#include "board/quest_writer.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/runtime.h"
#include "gfx/bitmap.h"
#include "gfx/font.h"
#include "gfx/video.h"
#include "rules/hero.h"
#include "shell/menus.h"
#include "ui/dialogs.h"
#include "ui/toolkit.h"
#include "view/cells.h"
#include "view/pulse.h"
#include "view/screenshot.h"
#include "view/status.h"

int16_t SelectedItem;
int16_t LastItem;

namespace {

int16_t g_cursorX, g_cursorY;
bool g_changed;
// The pulsing frame on the cursor's cell.
Pulse g_frame;

}  // namespace

void ResetEditorState() {
  SelectedItem = 1;
  LastItem = InvisibleBlockItem;
  g_cursorX = g_cursorY = 0;
  g_changed = false;
  g_frame = BluePulse;
  g_frame.step = -1;
}

namespace {

const bool g_started = (ResetEditorState(), true);

void ThrowAwayKeys() {
  while (KeyPressed()) ReadKey();
}

// The frame pulses on the red ramp on a cell holding an entity, on the blue one elsewhere; it
// keeps its step and its last frame time.
void FrameForEntity(bool entity) {
  const Pulse& look = entity ? RedPulse : BluePulse;
  g_frame.colour = look.colour;
  g_frame.low = look.low;
  g_frame.high = look.high;
}

// A floor goes to the floor layer and leaves any entity on the cell in place; the other items go
// to the special layer. Item InvisibleBlockItem + 3 stores 3, for entity 3.
void Apply() {
  if (SelectedItem < InvisibleBlockItem) {
    CellOf(FloorLayer, g_cursorX, g_cursorY) = uint8_t(SelectedItem);
  } else if (SelectedItem == InvisibleBlockItem) {
    CellOf(SpecialLayer, g_cursorX, g_cursorY) = InvisibleBlock;
  } else {
    CellOf(SpecialLayer, g_cursorX, g_cursorY) = uint8_t(SelectedItem - InvisibleBlockItem);
  }
  g_changed = true;
}

void Sample() {
  uint8_t n = CellOf(SpecialLayer, g_cursorX, g_cursorY);
  // An occupied special cell wins over its floor. An invisible block comes back as
  // InvisibleBlockItem + InvisibleBlock, not as InvisibleBlockItem, yet Apply turns that number
  // into InvisibleBlock again.
  SelectedItem =
      n != 0 ? int16_t(n + InvisibleBlockItem) : int16_t(CellOf(FloorLayer, g_cursorX, g_cursorY));
  DescribeItem(SelectedItem);
}

// Asks a yes-or-no question on the message line: only "y" and "b" say yes. Clicks made while
// it waited never reach the board.
bool AskYes(const char* question) {
  ShowMessage(question, MessageTitle);
  // Keys typed ahead are dropped, so one pressed before the question appeared cannot answer it.
  ThrowAwayKeys();
  LastKey = ReadKey();
  ForgetMouseClicks();
  return LastKey == 'y' || LastKey == 'b';
}

void DeleteAll() {
  if (AskYes("Press Y to delete all special entities.")) {
    std::memset(SpecialLayer, 0, sizeof SpecialLayer);
    RedrawEditBoard();
  } else {
    ShowMessage("Cancelled.", MessagePlain);
  }
  if (AskYes("Press Y to delete all doors.")) {
    std::memset(DoorLayer, 0, sizeof DoorLayer);
    RedrawEditBoard();
  } else {
    ShowMessage("Cancelled.", MessagePlain);
  }
}

void MarkBlockedCells() {
  for (int16_t y = 0; y < BoardRows; ++y) {
    for (int16_t x = 0; x < BoardColumns; ++x) {
      if (CellOf(SpecialLayer, x, y) != 0) MarkBlockedCell(x, y);
    }
  }
}

bool ConfirmExit() {
  if (AskYes("Are you sure, have you saved your work first?... press Y to quit")) return true;
  ShowMessage("Cancelled.", MessagePlain);
  return false;
}

void HandleKey() {
  LastKey = ReadKey();
  g_changed = false;
  switch (LastKey) {
    case KeyLeft:
    case KeyRight:
    case KeyDown:
    case KeyUp: {
      int16_t nx = g_cursorX + (LastKey == KeyLeft ? -1 : LastKey == KeyRight ? 1 : 0);
      int16_t ny = g_cursorY + (LastKey == KeyUp ? -1 : LastKey == KeyDown ? 1 : 0);
      if (OnBoard(nx, ny)) {
        g_cursorX = nx;
        g_cursorY = ny;
      }
      g_changed = true;
      // The next round takes the cursor from the mouse, so without this the key's step would be
      // undone. Column 7 becomes 700, which reads back as (700 + 50) / 100 = 7.
      if (MousePresent) SetMousePos(int16_t(100 * g_cursorX), int16_t(100 * g_cursorY));
      break;
    }
    case KeyPageDown:
      if (SelectedItem < LastItem) DescribeItem(++SelectedItem);
      break;
    case KeyPageUp:
      if (SelectedItem > 1) {
        // Sampling can select a number above LastItem, such as that of an invisible block. With
        // LastItem 40 and SelectedItem 130 this gives 41, and the decrement then lands on 40.
        if (SelectedItem > LastItem) SelectedItem = int16_t(LastItem + 1);
        DescribeItem(--SelectedItem);
      }
      break;
    case KeyHome:
      SelectedItem = 1;
      DescribeItem(SelectedItem);
      break;
    case KeyEnd:
      SelectedItem = LastItem;
      DescribeItem(SelectedItem);
      break;
    case KeyEyedropper:
      Sample();
      break;
    case KeyBackspace:
      CellOf(SpecialLayer, g_cursorX, g_cursorY) = 0;
      g_changed = true;
      break;
    case KeyScreenshot:
      TakeScreenshot();
      ShowMessage("Screenshot saved to file.", MessagePlain);
      break;
    case KeyEnter:
      Apply();
      break;
    case KeyDoorWest:
    case KeyDoorNorth:
    case KeyDoorEast:
    case KeyDoorSouth:
      CycleDoorEdge(g_cursorX, g_cursorY,
                    LastKey == KeyDoorWest    ? 1
                    : LastKey == KeyDoorNorth ? 2
                    : LastKey == KeyDoorEast  ? 3
                                              : 4);
      g_changed = true;
      break;
    case KeyBlock:
      CellOf(SpecialLayer, g_cursorX, g_cursorY) = InvisibleBlock;
      g_changed = true;
      break;
    case KeyDeleteAll:
      DeleteAll();
      break;
    case KeyRedraw:
      RedrawEditBoard();
      break;
    case KeyMarkBlocked:
      MarkBlockedCells();
      break;
    case KeyEscape:
      EditMenu();
      break;
    default:
      break;
  }
}

}  // namespace

void EditQuest() {
  ShowMessage("Press esc for menu, then select 'keys' for a function overview!", MessageTitle);
  if (MousePresent) {
    SetMouseRange(0, 0, 2500, 1800);
    SetMouseSensitivity(160, 160, 80);
    SetMousePos(0, 0);
  }
  ScreenOff();
  // While MapSectionSeen is false the layers start as floor 1 everywhere with no entities and no
  // doors; otherwise the board is edited as it stands.
  if (!MapSectionSeen) {
    std::memset(FloorLayer, 1, sizeof FloorLayer);
    std::memset(SpecialLayer, 0, sizeof SpecialLayer);
    std::memset(DoorLayer, 0, sizeof DoorLayer);
  }
  UseInterfacePalette();
  SetFillColour(15);
  Bar(11, 11, 661, 486);
  for (int16_t y = 0; y < BoardRows; ++y) {
    for (int16_t x = 0; x < BoardColumns; ++x) DrawFloorCell(x, y, 0);
  }
  for (int16_t y = 0; y < BoardRows; ++y) {
    for (int16_t x = 0; x < BoardColumns; ++x) DrawCell(x, y, 0);
  }
  g_cursorX = g_cursorY = 0;
  SelectedItem = 1;
  LastItem = int16_t(EntityCount + InvisibleBlockItem);
  QuestEndState = QuestRunning;
  RedrawTitle = true;
  g_changed = false;
  bool entity = CellOf(SpecialLayer, 0, 0) != 0;
  FrameForEntity(entity);
  g_frame.lastTime = 0;
  DescribeItem(1);
  FrameCell(0, 0, entity ? 19 : 35);
  ScreenOn();
  // The driver keeps quick clicks for the loop below; those made before it (in the main menu,
  // say) belong to no cell: the first read gives the mouse as it is now.
  ForgetMouseClicks();

  // Closing the window asks first, as EXIT EDIT does.
  SetCloseGuard(true);
  bool closeAfter = false;
  while (QuestEndState == QuestRunning) {
    PulseWhenMoved(g_frame, g_cursorX, g_cursorY);

    int16_t oldX = g_cursorX, oldY = g_cursorY;
    if (MousePresent) {
      int16_t mx, my;
      uint16_t buttons;
      GetMouseState(mx, my, buttons);
      // One cell is 100 mouse units, rounded with halves up.
      g_cursorX = int16_t((mx + 50) / 100);
      g_cursorY = int16_t((my + 50) / 100);
      if (g_cursorX > BoardColumns - 1) g_cursorX = BoardColumns - 1;
      if (g_cursorY > BoardRows - 1) g_cursorY = BoardRows - 1;
      if (g_cursorX < 0) g_cursorX = 0;
      if (g_cursorY < 0) g_cursorY = 0;
      // A button acts in every round that reports it, whether the cursor moved or not, so dragging
      // paints the cells the cursor is found on.
      if (g_cursorX != oldX || g_cursorY != oldY || buttons != 0) {
        g_changed = true;
        if (buttons == 1) {
          Apply();
        } else if (buttons == 2) {
          Sample();
        } else if (buttons > 2) {
          CellOf(SpecialLayer, g_cursorX, g_cursorY) = 0;
        }
      }
    }

    if (KeyPressed()) {
      oldX = g_cursorX;
      oldY = g_cursorY;
      HandleKey();
    }

    if (g_changed) {
      uint8_t old = CellOf(SpecialLayer, oldX, oldY);
      // The cell left behind shows plain floor for 0 and for numbers above 98, while the cursor's
      // own cell below goes through DrawCell for any number but 0.
      if (old >= 1 && old <= 98) {
        DrawCell(oldX, oldY, 0);
      } else {
        DrawFloorCell(oldX, oldY, 0);
      }
      bool holds = CellOf(SpecialLayer, g_cursorX, g_cursorY) != 0;
      if (holds) {
        DrawCell(g_cursorX, g_cursorY, 0);
      } else {
        DrawFloorCell(g_cursorX, g_cursorY, 0);
      }
      FrameForEntity(holds);
      g_changed = false;
    }

    // The state is tested again because EXIT EDIT may have ended the session in this very round,
    // and the player is then not asked twice.
    if (CloseWanted() && QuestEndState == QuestRunning) {
      // Cleared before asking, since a refused request would otherwise raise the question again in
      // the next round.
      AcknowledgeClose();
      if (ConfirmExit()) {
        QuestEndState = QuestLeft;
        closeAfter = true;
      }
    }
  }
  SetCloseGuard(false);
  // The request was acknowledged above, so a later CheckClose would not see it; the throw carries
  // the player's yes to the program's entry.
  if (closeAfter) throw WindowClosed{};
}

void EditMenu() {
  ScreenRectBuffer saved;
  SaveScreenRect(18, 320, 182, 481, saved);
  uint8_t selection = 1;
  for (;;) {
    for (auto& item : MenuItems) item = "";
    MenuItems[1] = "RESUME EDIT";
    MenuItems[2] = "SAVE QUEST";
    MenuItems[3] = "KEYS";
    MenuItems[4] = "BRIEFING";
    MenuItems[5] = "EXIT EDIT";
    Menu(18, 320, "- EDITMENU -", MenuItems, selection, MenuSavesBackground);
    if (selection == 2) {
      WriteQuest();
    } else if (selection == 3) {
      ShowEditorKeys();
    } else if (selection == 4) {
      ShowBriefing(false);
    } else {
      // A refused exit also leaves the menu and goes back to the board; only choices 2 to 4 show
      // the menu again.
      if (selection == 5 && ConfirmExit()) QuestEndState = QuestLeft;
      break;
    }
  }
  RestoreScreenRect(18, 320, saved);
  ThrowAwayKeys();
  // Clicks made while the menu was open never reach the board.
  ForgetMouseClicks();
}

void MarkBlockedCell(int16_t x, int16_t y) {
  UseInterfacePalette();
  SetFillColour(16);
  Bar(uint16_t(ColumnX[x] + 10), uint16_t(RowY[y] + 10), uint16_t(ColumnX[x] + 14),
      uint16_t(RowY[y] + 14));
}

void RedrawEditBoard() {
  UseInterfacePalette();
  SetColour(15);
  // A row of n cells has n + 1 edges, so RowY and ColumnX are read up to index BoardRows and
  // BoardColumns, one beyond the last cell.
  for (int j = 0; j <= BoardRows; ++j) Line(11, uint16_t(RowY[j]), 661, uint16_t(RowY[j]));
  for (int i = 0; i <= BoardColumns; ++i) Line(uint16_t(ColumnX[i]), 11, uint16_t(ColumnX[i]), 486);
  for (int16_t y = 0; y < BoardRows; ++y) {
    for (int16_t x = 0; x < BoardColumns; ++x) {
      uint8_t n = CellOf(SpecialLayer, x, y);
      if (n == 0 || n == InvisibleBlock) DrawFloorCell(x, y, 0);
    }
  }
  for (int16_t y = 0; y < BoardRows; ++y) {
    for (int16_t x = 0; x < BoardColumns; ++x) DrawCell(x, y, 0);
  }
  // Makes the loop draw the cursor's cell once more and choose the frame's colour again, which
  // matters when an entity under the cursor was just deleted.
  g_changed = true;
}

void DescribeItem(int16_t item) {
  UseInterfacePalette();
  SetColour(2);
  SetFillColour(3);
  Bar(682, 68, 780, 176);
  if (item < InvisibleBlockItem) {
    OutTextXY(682, 70, "floor " + IntToStr(item));
    if (item >= 1) {
      UsePalette(Pictures[FloorPictureSlot + item].palette);
      PutImage(682, 86, Pictures[FloorPictureSlot + item].image, 1);
    }
  } else if (item == InvisibleBlockItem) {
    OutTextXY(682, 70, "special 99");
    OutTextXY(682, 86, "invis. block");
  } else {
    int n = item - InvisibleBlockItem;
    // A sampled number can exceed the table; the return then leaves the panel blank, since
    // Entities is read only up to EntitySlots.
    if (n > EntitySlots) return;
    const SpecialEntity& e = Entities[n];
    OutTextXY(682, 70, "special " + IntToStr(n));
    OutTextXY(682, 86, e.Name.str());
    // Only pictures that exist are looked at.
    int slot = EntityPictureSlot + e.Picture;
    if (slot >= 1 && slot <= PictureSlots && Pictures[slot].palette) {
      UsePalette(Pictures[slot].palette);
    }
    if (e.Picture > 0 && e.Picture <= HighestPicture) {
      DrawTile(682, 102, Pictures[EntityPictureSlot + e.Picture].image, e.Shadow, e.Orientation);
    }
  }
}

void CycleDoorEdge(int16_t x, int16_t y, int16_t side) {
  UseInterfacePalette();
  SetFillColour(15);
  Bar(uint16_t(ColumnX[x]), uint16_t(RowY[y]), uint16_t(ColumnX[x] + 25), uint16_t(RowY[y] + 25));
  // A door is stored once, at the west or north edge of a cell, so the east side of (4, 2) is the
  // west edge of (5, 2). In the last column or row this steps one past the board, and DoorOf has
  // to cover that too.
  int16_t cx = side == 3 ? int16_t(x + 1) : x;
  int16_t cy = side == 4 ? int16_t(y + 1) : y;
  DecodeDoorCell(uint8_t(cx), uint8_t(cy));
  uint8_t& door = DoorOf(cx, cy);
  // none -> plain -> red -> blue -> secret -> none; every rule looks at the bits as they
  // were before any change.
  int low = side == 1 || side == 3 ? 1 : 5;
  // A west edge uses DoorBits 1 to 4 and the low four bits of the cell, a north edge DoorBits 5 to
  // 8 and the high four, hence the factor 16.
  int scale = side == 1 || side == 3 ? 1 : 16;
  int change = 0;
  if (DoorBits[low + 3]) change -= 8;
  if (DoorBits[low + 2]) change += 4;
  if (DoorBits[low + 1]) change += 2;
  if (DoorBits[low]) change += 1;
  if (!DoorBits[low] && !DoorBits[low + 1] && !DoorBits[low + 2] && !DoorBits[low + 3]) change += 1;
  // The door kinds are the single bits 1, 2, 4 and 8, so adding the current bit moves to the next
  // kind. A red north door with a plain west one is 0x21; the change of 2 * 16 gives 0x41, blue,
  // and the west door is untouched.
  door = uint8_t(door + change * scale);
}

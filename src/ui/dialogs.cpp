/*
 * Draws modal windows over the current screen and holds the program until the user answers. The
 * four public functions share one path: measure the texts in CharWidth and LineHeight units, let
 * WindowBody save the screen and paint the window, read keys, then put the screen back through
 * SavedArea. Highlights are changed by repainting frames only, in the colours and skin held by the
 * toolkit's globals, so a skin and the toolkit settings must be in place before a call. Menu and
 * Picker also flip the driver's SpeakerOn flag from the keyboard, while TextEntry takes the same
 * key as text.
 */
#include "ui/dialogs.h"

#include <algorithm>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "gfx/font.h"
#include "gfx/video.h"
#include "sound/effects.h"
#include "sound/sound.h"
#include "ui/toolkit.h"

namespace {

constexpr uint8_t KeySpeaker = 's';
// The colour a closed window's texts turn to.
constexpr uint8_t ClosedTextColour = 4;

// The screen under a window, kept as raw pixels so that it comes back exactly whatever
// palette was in the drawing palette meanwhile.
struct SavedArea {
  bool used = false;
  int x = 0, y = 0, x2 = 0, y2 = 0;
  std::vector<uint16_t> pixels;

  // Both corners are inclusive, hence the + 1 in the reserve. Pixels are stored row by row, and
  // Restore must walk them in the same order.
  void Save(int left, int top, int right, int bottom) {
    used = true;
    x = left;
    y = top;
    x2 = right;
    y2 = bottom;
    pixels.clear();
    pixels.reserve(size_t(right - left + 1) * size_t(bottom - top + 1));
    for (int py = top; py <= bottom; ++py) {
      for (int px = left; px <= right; ++px)
        pixels.push_back(GetPixelRaw(uint16_t(px), uint16_t(py)));
    }
  }
  void Restore() {
    // With save = 0 nothing was stored, so the window stays on the screen. That is when the
    // repainting done at closing remains visible.
    if (!used) return;
    size_t i = 0;
    for (int py = y; py <= y2; ++py) {
      for (int px = x; px <= x2; ++px) PutPixelRaw(uint16_t(px), uint16_t(py), pixels[i++]);
    }
    used = false;
    pixels = {};
  }
};

// The extended keys arrive as 0 and then their code; only the code is compared.
uint8_t ReadCode() {
  uint8_t k = ReadKey();
  if (k == 0) k = ReadKey();
  return k;
}

void ToggleSpeaker() {
  // Any nonzero value counts as on and becomes 0.
  SpeakerOn = SpeakerOn == 0 ? 1 : 0;
}

void Text(int x, int y, uint8_t colour, std::string_view text) {
  SetColour(colour);
  OutTextXY(uint16_t(x), uint16_t(y), text);
}

// A caption over its shadow one pixel to the right.
void ShadowedText(int x, int y, uint8_t shadow, uint8_t colour, std::string_view text) {
  // The shadow goes first so that the caption covers it where they overlap.
  Text(x + 1, y, shadow, text);
  Text(x, y, colour, text);
}

void FramedBox(int x1, int y1, int x2, int y2, uint8_t frame, uint8_t fill) {
  // Style 3 paints a border four pixels wide and style 4 fills from x1 + 4 to x2 - 4, so the two
  // calls do not overlap.
  DrawPanel(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), SkinImage, frame, 3);
  DrawPanel(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), SkinImage, fill, 4);
}

void Reframe(int x1, int y1, int x2, int y2, uint8_t frame) {
  // Style 3 leaves the inside alone, so a highlight can change without redrawing the caption.
  DrawPanel(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), SkinImage, frame, 3);
}

// The window's drop shadow, frame, background and title; saves what lies under it first.
void WindowBody(int x, int y, int x2, int y2, std::string_view title, int titleY, uint8_t save,
                SavedArea& saved) {
  // This must precede all drawing, or the window itself would be saved. The 8 extra pixels take in
  // the shadow.
  if (save != 0) saved.Save(x, y, x2 + 8, y2 + 8);
  SetFillColour(0);
  Bar(uint16_t(x2 + 1), uint16_t(y + 8), uint16_t(x2 + 8), uint16_t(y2 + 8));
  Bar(uint16_t(x + 8), uint16_t(y2 + 1), uint16_t(x2 + 8), uint16_t(y2 + 8));
  FramedBox(x, y, x2, y2, WindowFrame, WindowBackground);
  if (title.empty()) return;
  SetFont(WindowFont);
  ShadowedText(x + 16, y + titleY, TitleShadowColour, TitleColour, title.substr(0, 26));
}

}  // namespace

void Menu(int16_t x, int16_t y, std::string_view title, const PString<15> items[8], uint8_t& sel,
          uint8_t save) {
  // Entries count from 1 and the first empty one ends the list. The bound is tested first, so
  // nothing past items[7] is read.
  int n = 0;
  while (n < 7 && !items[n + 1].empty()) ++n;
  size_t longest = 0;
  for (int i = 1; i <= n; ++i) longest = std::max(longest, items[i].size());
  const int cw = CharWidth, lh = LineHeight;
  const int th = title.empty() ? 0 : lh;
  const int x2 = x + int(longest) * cw + 34;
  // Each item takes lh + 17 rows: a box of lh + 13 and a gap of 4. With lh = 8, two items and a
  // title, y2 = y + 50 + 14 + 8 = y + 72, and the second box spans y + 42 to y + 62.
  const int y2 = y + (lh + 17) * n + 14 + th;

  SavedArea saved;
  WindowBody(x, y, x2, y2, title, 7, save, saved);
  // WindowBody returns before choosing the font when the title is empty, so it is set here for the
  // items.
  SetFont(WindowFont);
  auto itemTop = [&](int i) { return y + 9 + (i - 1) * (lh + 17) + th; };
  auto frameItem = [&](int i, uint8_t frame) {
    Reframe(x + 10, itemTop(i), x2 - 10, itemTop(i) + lh + 12, frame);
  };
  for (int i = 1; i <= n; ++i) {
    const int yi = itemTop(i);
    FramedBox(x + 10, yi, x2 - 10, yi + lh + 12, ItemFrame, ItemBackground);
    ShadowedText(x + 18, yi + 7, ItemShadowColour, ItemTextColour, items[i]);
  }
  if (sel == 0 || sel > n) sel = 1;
  frameItem(sel, ItemSelectedFrame);

  bool cancelled = false;
  for (bool done = false; !done;) {
    switch (ReadCode()) {
      case KeyUp:
        if (sel > 1) {
          frameItem(sel, ItemFrame);
          --sel;
          frameItem(sel, ItemSelectedFrame);
        }
        break;
      case KeyDown:
        if (sel < n) {
          frameItem(sel, ItemFrame);
          ++sel;
          frameItem(sel, ItemSelectedFrame);
        }
        break;
      case KeyEnter:
        frameItem(sel, ItemPressedFrame);
        ClickConfirm();
        done = true;
        break;
      case KeyEscape:
        cancelled = done = true;
        break;
      case KeySpeaker:
        ToggleSpeaker();
        break;
      default:
        break;
    }
  }
  frameItem(sel, ItemFrame);
  Delay(12);
  saved.Restore();
  // Cleared only now because the frame repaint above still needs the index of the highlighted
  // item.
  if (cancelled) sel = 0;
}

void Picker(int16_t x, int16_t y, int16_t rows, std::string_view title,
            const PString<12> entries[100], uint8_t& sel, uint8_t save) {
  int n = 0;
  while (n < 99 && !entries[n + 1].empty()) ++n;
  // At least 26 characters wide, which is as much of a title as WindowBody draws. With cw = 8 the
  // window ends at x + 238 and the last button at x + 205.
  size_t longest = 26;
  for (int i = 1; i <= n; ++i) longest = std::max(longest, entries[i].size());
  const int cw = CharWidth, lh = LineHeight;
  const int th = title.empty() ? 0 : lh - 1;
  const int x2 = x + cw * int(longest) + 30;
  const int y2 = y + (lh + 4) * rows + 48 + th;

  SavedArea saved;
  WindowBody(x, y, x2, y2, title, 7, save, saved);
  SetFont(WindowFont);

  static constexpr const char* Captions[5] = {"", " UP ", "DOWN", " OK ", "BACK"};
  const int b = 4 * cw + 18;
  const int buttonTop = y2 - lh - 19, buttonBottom = y2 - 8;
  auto buttonLeft = [&](int k) { return x + 10 + (k - 1) * b; };
  auto frameButton = [&](int k, uint8_t frame) {
    Reframe(buttonLeft(k), buttonTop, buttonLeft(k) + b - 5, buttonBottom, frame);
  };
  for (int k = 1; k <= 4; ++k) {
    FramedBox(buttonLeft(k), buttonTop, buttonLeft(k) + b - 5, buttonBottom, ItemFrame,
              ItemBackground);
    ShadowedText(buttonLeft(k) + 7, buttonTop + 7, ItemShadowColour, ItemTextColour, Captions[k]);
  }

  const int listX1 = x + 10, listY1 = y + 10 + th, listX2 = x2 - 10, listY2 = y2 - 31;
  Reframe(listX1, listY1, listX2, listY2, ListFrame);
  // drawList captures c by reference, so changing c later recolours the whole list at closing.
  uint8_t c = ListTextColour;
  // The scrolling keeps top <= cursor < top + rows, so the highlighted entry is always in view.
  int top = 1, cursor = 1;
  // OK is preselected, so Enter pressed at once takes the entry under the cursor.
  uint8_t button = 3;

  auto rowY = [&](int i) { return y + 16 + (i - top) * (lh + 4) + th; };
  auto drawRow = [&](int i, uint8_t bar, uint8_t text) {
    SetFillColour(bar);
    Bar(uint16_t(x + 14), uint16_t(rowY(i) - 2), uint16_t(x2 - 14), uint16_t(rowY(i) + lh));
    Text(x + 16, rowY(i), text, entries[i]);
  };
  auto drawList = [&]() {
    DrawPanel(int16_t(listX1), int16_t(listY1), int16_t(listX2), int16_t(listY2), SkinImage,
              ListBackground, 4);
    for (int r = 1; r <= rows; ++r) {
      const int i = top + r - 1;
      if (i > n) break;
      if (i == cursor) {
        drawRow(i, c, ListBackColour);
      } else {
        Text(x + 16, rowY(i), c, entries[i]);
      }
    }
  };
  auto moveHighlight = [&](int d) {
    // The old row must be repainted before cursor changes. This works only while top stays the
    // same, as rowY depends on it.
    drawRow(cursor, ListBackColour, ListTextColour);
    cursor += d;
    drawRow(cursor, ListTextColour, ListBackColour);
  };

  drawList();
  frameButton(button, ItemSelectedFrame);

  bool finished = false, cancelled = false;
  while (!finished && !cancelled) {
    // Arrow keys and the UP and DOWN buttons both end in step, so the moving and scrolling code
    // exists once.
    int step = 0;
    switch (ReadCode()) {
      case KeyLeft:
        if (button > 1) {
          frameButton(button, ItemFrame);
          --button;
          frameButton(button, ItemSelectedFrame);
        }
        break;
      case KeyRight:
        if (button < 4) {
          frameButton(button, ItemFrame);
          ++button;
          frameButton(button, ItemSelectedFrame);
        }
        break;
      case KeyEnter:
        frameButton(button, ItemPressedFrame);
        ClickConfirm();
        frameButton(button, ItemSelectedFrame);
        Delay(25);
        if (button == 1) step = -1;
        if (button == 2) step = 1;
        if (button >= 3) finished = true;
        break;
      case KeyUp:
        if (cursor > 1) {
          step = -1;
          ClickMove();
        }
        break;
      case KeyDown:
        if (cursor < n) {
          step = 1;
          ClickMove();
        }
        break;
      case KeyEscape:
        cancelled = true;
        break;
      case KeySpeaker:
        ToggleSpeaker();
        break;
      default:
        break;
    }
    if (step == 1 && cursor < n) {
      // True while the cursor is above the last visible row. With rows = 10, top = 1 and cursor =
      // 10 it gives 10 - 9 = 1, so the list scrolls to top = 2, cursor = 11.
      if (rows - (cursor - top) > 1) {
        moveHighlight(1);
      } else {
        ++top;
        ++cursor;
        drawList();
      }
    } else if (step == -1 && cursor > 1) {
      if (cursor > top) {
        moveHighlight(-1);
      } else {
        // Here cursor equals top and is above 1, so top cannot fall below 1.
        --top;
        --cursor;
        drawList();
      }
    }
  }

  frameButton(button, ItemFrame);
  c = ClosedTextColour;
  drawList();
  saved.Restore();
  // BACK also sets finished, so the button has to be checked as well.
  sel = finished && button == 3 ? uint8_t(cursor) : 0;
}

void TextEntry(int16_t x, int16_t y, uint8_t maxLen, std::string_view title,
               std::string_view initial, std::string& result, uint8_t save) {
  // The edit text holds at most 40 characters.
  if (maxLen > 40) maxLen = 40;
  const int cw = CharWidth;
  const int th = title.empty() ? 0 : 5;
  std::string s(initial.substr(0, maxLen));
  // The minimum of 14 makes room for the 16-character hints below, which start further left than
  // the field's text. The field itself still follows maxLen.
  const int x2 = x + cw * std::max<int>(maxLen, 14) + 36;
  const int y2 = y + 55 + th;

  SavedArea saved;
  WindowBody(x, y, x2, y2, title, 6, save, saved);
  SetFont(WindowFont);
  ShadowedText(x + 13, y2 - 24, ItemShadowColour, ItemTextColour, "enter to confirm");
  ShadowedText(x + 13, y2 - 13, ItemShadowColour, ItemTextColour, "escape to cancel");

  const int fx1 = x + 10, fy1 = y + th + 10, fx2 = x + cw * maxLen + 26, fy2 = y2 - 27;
  const int ty = y + th + 16;
  FramedBox(fx1, fy1, fx2, fy2, ListFrame, ListBackground);
  Text(x + 16, ty, ListTextColour, s);

  // Drops keys pressed before the window opened, so they do not land in the text.
  FlushKeys();
  // p runs from 1 to s.size() + 1. For "ABC" it starts at 4, and with cw = 8 the caret is at x +
  // 40, just after the C.
  size_t p = s.size() + 1;  // 1 = before the first character
  int cx = x + 16 + cw * int(p - 1);
  auto caret = [&](uint8_t colour) {
    SetColour(colour);
    Line(uint16_t(cx), uint16_t(ty + 7), uint16_t(cx + 4), uint16_t(ty + 7));
  };

  bool keyArrived = false;
  uint8_t k = 0;
  // The loop polls instead of blocking in ReadKey so that the caret can blink: ListBackColour in
  // the first half of each second, ListTextColour in the second.
  while (k != KeyEnter && k != KeyEscape) {
    uint16_t hour, minute, second, hundredths;
    GetTimeParts(hour, minute, second, hundredths);
    caret(hundredths < 50 ? ListBackColour : ListTextColour);
    Delay(8);
    // Runs one pass after a key. The panel wipes the old text and caret before cx moves, and the
    // next pass draws the caret at its new place.
    if (keyArrived) {
      DrawPanel(int16_t(fx1), int16_t(fy1), int16_t(fx2), int16_t(fy2), SkinImage, ListBackground,
                4);
      Text(x + 16, ty, ListTextColour, s);
      cx = x + 16 + cw * int(p - 1);
      keyArrived = false;
    }
    if (!KeyPressed()) continue;
    k = ReadKey();
    keyArrived = true;
    if (k == KeyBackspace) {
      if (p > 1) {
        // The character before the caret has index p - 2: "ABC" with p = 4 loses index 2 and
        // leaves "AB" with p = 3.
        s.erase(p - 2, 1);
        --p;
      }
    } else if (k == 0) {
      // The 0 prefix is kept apart here, unlike in ReadCode, because an extended code can equal
      // the value of a typed letter.
      const uint8_t code = ReadKey();
      if (code == KeyRight && p <= s.size()) ++p;
      if (code == KeyLeft && p > 1) --p;
      if (code == KeyDelete && p <= s.size()) s.erase(p - 1, 1);
    } else if (s.size() < maxLen) {
      char ch = char(k);
      if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
      // Enter and Escape can reach this test too. They are outside the set, so they end the loop
      // without being inserted.
      const bool accepted = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') ||
                            std::string_view("\\&_~: .").find(ch) != std::string_view::npos;
      if (accepted) {
        s.insert(p - 1, 1, ch);
        ++p;
        ClickKey();
      }
      FlushKeys();  // held keys do not repeat
    }
  }

  // "*" is not among the accepted characters, so typing cannot produce it. Enter on an empty field
  // returns an empty string.
  result = k == KeyEnter ? s : "*";
  ClickConfirm();
  Text(x + 16, ty, ClosedTextColour, s);
  caret(ListBackColour);
  saved.Restore();
}

void MessageBox(int16_t x, int16_t y, std::string_view line1, std::string_view line2,
                std::string_view line3, std::string_view line4, std::string_view line5,
                uint8_t save) {
  SetFont(WindowFont);
  const std::string_view lines[6] = {"", line1, line2, line3, line4, line5};
  int n = 0;
  for (int k = 1; k <= 5; ++k) {
    // n is the last line with text, not the number of such lines, so blank lines in between keep
    // their height: texts in 1 and 3 give n = 3.
    if (!lines[k].empty()) n = k;
  }
  size_t longest = 0;
  for (int k = 1; k <= n; ++k) longest = std::max(longest, lines[k].size());
  const int cw = CharWidth, lh = LineHeight;
  const int x2 = x + cw * int(longest) + 30;
  const int y2 = y + (lh + 4) * n + 48;

  SavedArea saved;
  WindowBody(x, y, x2, y2, "", 0, save, saved);
  SetFont(WindowFont);
  FramedBox(x + 10, y + 10, x2 - 10, y2 - 31, ListFrame, ListBackground);
  auto drawLines = [&](uint8_t colour) {
    for (int k = 1; k <= n; ++k) Text(x + 16, y + 16 + (k - 1) * (lh + 4), colour, lines[k]);
  };
  drawLines(ListTextColour);

  const int b = 4 * cw + 13;
  // Centred: Round((x2 - x - b) / 2) with halves rounded up.
  const int spare = x2 - x - b;
  // With cw = 8, b is 45. A longest line of 20 gives spare = 145 and bx = x + 73; a single
  // character gives spare = -7 and bx = x - 3.
  const int bx = x + (spare >= 0 ? (spare + 1) / 2 : -(-spare / 2));
  const int top = y2 - lh - 19, bottom = y2 - 8;
  FramedBox(bx, top, bx + b, bottom, ItemSelectedFrame, ItemBackground);
  ShadowedText(bx + 7, top + 7, ItemShadowColour, ItemTextColour, " OK ");

  // Whichever key ends the wait closes the box; there is no result to tell keys apart.
  WaitKey();
  Reframe(bx, top, bx + b, bottom, ItemPressedFrame);
  ClickConfirm();
  Reframe(bx, top, bx + b, bottom, ItemFrame);
  Delay(25);
  drawLines(ClosedTextColour);
  saved.Restore();
}

/*
 * Brings the game up, runs its main menu and takes it down again. RunProgram resets the module
 * state, starts console, graphics, sound and toolkit in that order, then lets LoadResources load
 * the font, pictures and samples and draw the frame before MainMenu gets control. Pictures live in
 * shared slots that LoadPicture fills and ReleasePicture empties. The sound start-up decides
 * BlasterOn, LoadResources acts on it, and g_soundStarted tells Shutdown whether there is output
 * to stop.
 */
#include "shell/shell.h"

#include <string>

#include "board/board.h"
#include "board/quest_reader.h"
#include "board/report.h"
#include "console/console.h"
#include "console/runtime.h"
#include "editor/editor.h"
#include "gfx/bitmap.h"
#include "gfx/font.h"
#include "gfx/video.h"
#include "rules/hero.h"
#include "shell/menus.h"
#include "sound/effects.h"
#include "sound/sound.h"
#include "ui/toolkit.h"
#include "view/cells.h"
#include "view/sepia.h"
#include "view/status.h"

namespace {

// The title box's second line: the makers and the year.
constexpr const char* Byline = "  JB & KW 2026";

// The sound driver's output was started at start-up and must be stopped at the end.
bool g_soundStarted = false;

// Pads to two places for the numbered picture files: 7 gives 07 and 12 stays 12.
std::string TwoDigits(int n) {
  return (n < 10 ? "0" : "") + IntToStr(n);
}

// Null pointers are skipped and freed ones set to null, so a slot may be released twice or without
// having been loaded. slot.Size must still be the size the image was reserved with, since FreeMem
// is given it.
void ReleasePicture(PictureSlot& slot, bool withPalette) {
  if (slot.image) FreeMem(slot.image, slot.Size);
  slot.image = nullptr;
  if (withPalette && slot.palette) FreeMem(slot.palette, PaletteBytes);
  if (withPalette) slot.palette = nullptr;
}

// Three passes, the last on top, so that colour 0 lies over the offset copies in 11 and 8. At
// (671, 17) they start at (670, 16), (672, 18) and (671, 17). x and y must be at least 1, or the
// first cast wraps to 65535.
void DrawTitle(int x, int y, const char* text) {
  SetColour(11);
  OutTextXY(uint16_t(x - 1), uint16_t(y - 1), text);
  SetColour(8);
  OutTextXY(uint16_t(x + 1), uint16_t(y + 1), text);
  SetColour(0);
  OutTextXY(uint16_t(x), uint16_t(y), text);
}

void LoadResources() {
  WriteLine("Loading font...");
  LoadFont("GRAPHICS\\antique.fnt", 6, 8, 16, -3);
  SetFont(6);
  WindowFont = 6;
  CharWidth = uint8_t(TextWidth(" "));
  LineHeight = 9;

  WriteLine("Loading graphics...");
  LoadGamePictures();

  if (BlasterOn) {
    WriteLine("Loading sounds...");
    for (int slot = 0; slot < GameSamples; ++slot) {
      LoadSample(std::string("SOUND\\") + SampleNames[slot] + ".wav", slot);
    }
    // Must precede StartPlayback, which works from the Playback settings filled in here.
    SetupPlayback(11025, 8, 2, 4);
    StartPlayback();
    g_soundStarted = true;
  }

  WriteLine("Available base-memory: " + IntToStr(int32_t(MemAvail())) +
            " Bytes. Largest block: " + IntToStr(int32_t(MaxAvail())) + " Bytes.");
  WriteLine("Setting video-mode...");
  if (SkipDetection) WaitKey();

  SetGraphMode(276);
  ScreenOff();

  SetSkin(GuiPicture.image);
  ListTextColour = 0;
  ListBackColour = 3;
  SetupShades(GuiPicture.palette, 29, 29, 19);

  // Slots 1 and 2 hold the BKG pictures, so LoadGamePictures must have run before this.
  SepiaPalette(Pictures[1].palette);
  SepiaPalette(Pictures[2].palette);

  InitEntityDefaults();
  Randomize();
  MenuSavesBackground = 0;
  SpeakerOn = 1;
  MonsterAiLevel = 20;
  BuildGeometryTables();
  DrawMainScreen();
  ScreenOn();
}

void Shutdown() {
  ReleaseGamePictures();
  if (g_soundStarted) {
    Delay(40);
    // Idles the voices before the samples are freed: a busy voice points into sample memory that
    // the interrupt's refill reads.
    StopPlayback();
    FreeSamples();
    FreeDmaBuffer();
    RemoveHandler();
    g_soundStarted = false;
  }
  SetGraphMode(3);
}

}  // namespace

void LoadPicture(const std::string& name, PictureSlot& slot) {
  // Comes first because the image block is reserved by slot.Size. Pointers already in the slot are
  // overwritten, not freed, so a loaded slot has to be released before it is loaded again.
  ReadBitmapInfo(name, slot);
  slot.image = static_cast<uint8_t*>(GetMem(slot.Size));
  slot.palette = static_cast<uint8_t*>(GetMem(PaletteBytes));
  // Out of memory is the runtime's heap overflow stop.
  if (!slot.image || !slot.palette) RunError(203);
  LoadBitmap(name, slot.image, slot.palette);
}

void LoadGamePictures() {
  LoadPicture("GRAPHICS\\GUI1", GuiPicture);
  for (int k = 1; k <= 2; ++k) LoadPicture("GRAPHICS\\BKG" + IntToStr(k), Pictures[k]);
  for (int k = 1; k <= FloorKinds; ++k) {
    LoadPicture("GRAPHICS\\FLR" + TwoDigits(k), Pictures[FloorPictureSlot + k]);
  }
  for (int k = 1; k <= HighestPicture; ++k)
    LoadPicture("GRAPHICS\\SPC" + TwoDigits(k), Pictures[EntityPictureSlot + k]);
}

void ReleaseGamePictures() {
  ReleasePicture(GuiPicture, false);
  if (GuiPicture.palette) FreeMem(GuiPicture.palette, PaletteBytes);
  GuiPicture.palette = nullptr;
  for (int k = 1; k <= PictureSlots; ++k) ReleasePicture(Pictures[k], true);
}

void DrawMainScreen() {
  UsePalette(GuiPicture.palette);
  // Covers the whole 800 by 600 screen, so it has to be drawn before the panels that lie on it.
  DrawPanel(0, 0, 799, 599, SkinImage, WindowBackground, 5);
  DrawPanel(8, 8, 664, 489, SkinImage, ListFrame, 3);
  DrawPanel(8, 499, 664, 591, SkinImage, ListFrame, 3);
  DrawPanel(8, 499, 664, 591, SkinImage, ListBackground, 4);
  DrawPanel(674, 8, 791, 53, SkinImage, WindowFrame, 3);
  DrawPanel(674, 60, 791, 282, SkinImage, ListFrame, 3);
  DrawTitle(671, 17, "   KRYPTWALK   ");
  DrawTitle(671, 36, Byline);
}

void ResetGameState() {
  ResetConsoleState();
  ResetRuntimeState();
  ResetVideoState();
  ResetFontState();
  ResetSoundState();
  ResetBoardState();
  ResetReaderState();
  ResetToolkitState();
  ResetStatusState();
  ResetHeroState();
  ResetEditorState();
  // Set after the resets so that none of them can undo it.
  BoardReportSink = ShowMessage;
  g_soundStarted = false;
}

int RunProgram() {
  ResetGameState();
  try {
    StartConsole();
    StartGraphics();
    StartSound();
    InitToolkit();
    LoadResources();
    MainMenu();
    Shutdown();
    return 0;
  } catch (const ProgramExit& exit) {
    return exit.code;
  } catch (const WindowClosed&) {
    // The player closed the window: end as EXIT would, without asking.
    SetCloseGuard(true);
    // An exception thrown inside a catch block is not seen by the handlers beside it, so a
    // ProgramExit from Shutdown needs its own try here.
    try {
      Shutdown();
    } catch (const ProgramExit& exit) {
      return exit.code;
    }
    return 0;
  }
}

#include "view/status.h"

#include <cstring>

#include "board/board.h"
#include "console/console.h"
#include "gfx/bitmap.h"
#include "gfx/font.h"
#include "gfx/video.h"
#include "ui/toolkit.h"
#include "view/cells.h"
#include "view/sepia.h"

PString<80> MessageLines[8];
uint8_t MessageColours[8];

namespace {

// Character 179 of the game font, a short vertical mark that stands close to the next one.
constexpr char TallyMark = char(179);
// Character 168, drawn for a key.
constexpr char KeyMark = char(168);
// The font of every window and of the message area.
constexpr uint8_t GameFont = 6;

void Text(int x, int y, uint8_t colour, std::string_view text) {
  SetColour(colour);
  OutTextXY(uint16_t(x), uint16_t(y), text);
}

}  // namespace

std::string Tally(int16_t n) {
  if (n > 17) n = 17;
  if (n == 0) return "-";
  return std::string(size_t(n > 0 ? n : -int(n)), TallyMark);
}

void DrawStatusPanel(int16_t e, uint8_t nameColour, int16_t px, int16_t py) {
  if (e < 1 || e > EntityCount) return;
  const SpecialEntity& entity = Entities[e];
  UseInterfacePalette();
  // The panel's area is fixed: the texture inside the frame drawn with the game screen.
  DrawPanel(674, 60, 791, 282, SkinImage, ListBackground, 4);
  const int vx = px + 36;

  Text(px, py, nameColour, entity.Name);
  SetFillColour(5);
  Bar(uint16_t(px), uint16_t(py + 14), uint16_t(px + 101), uint16_t(py + 14));
  Bar(uint16_t(px), uint16_t(py + 106), uint16_t(px + 101), uint16_t(py + 106));

  // A weapon's strength shows in colour 16, a magic attacker's (0 or less) in colour 32.
  Text(vx, py + 156, 16, Tally(entity.Life));
  Text(vx, py + 142, 16, Tally(entity.Def));
  if (entity.Off > 0) Text(vx, py + 128, 16, Tally(entity.Off));
  if (entity.Off <= 0) Text(vx, py + 128, 32, Tally(entity.Off));
  Text(vx, py + 170, 32, Tally(entity.Mind));

  Text(px, py + 114, 2, "Walk");
  Text(vx, py + 114, 2, Tally(entity.Walk));
  Text(px, py + 128, 2, "Off");
  Text(px, py + 142, 2, "Def");
  Text(px, py + 156, 2, "Life");
  Text(px, py + 170, 2, "Mind");

  if (nameColour == 32) {
    Text(px, py + 184, 2, "Gold");
    Text(vx, py + 184, 2, IntToStr(entity.Gold));
    Text(px, py + 198, 2, "Keys");
    Text(px + 36, py + 198, entity.RedKeys > 0 ? 16 : 4, std::string(1, KeyMark));
    Text(px + 46, py + 198, entity.BlueKeys > 0 ? 32 : 4, std::string(1, KeyMark));
  }

  // The portrait in old-photograph brown; a picture number outside 1 to HighestPicture shows
  // none.
  if (entity.Picture < 1 || entity.Picture > HighestPicture) return;
  const PictureSlot& picture = Pictures[EntityPictureSlot + entity.Picture];
  if (picture.image == nullptr || picture.palette == nullptr) return;
  UsePalette(picture.palette);
  SepiaPalette(DrawingPalette);
  const int width = (picture.image[0] | picture.image[1] << 8) + 1;
  if (width < 21) {
    DrawScaledImage(int16_t(px + 10), int16_t(py + 20), picture.image, 4);
  } else {
    PutImage(uint16_t(px + 10), uint16_t(py + 20), picture.image, 1);
  }
}

void ShowMessage(std::string_view text, uint8_t colour) {
  MessageLines[7] = text;
  MessageColours[7] = colour;
  UseInterfacePalette();
  SetFillColour(ListBackColour);
  SetFont(GameFont);
  for (int k = 1; k <= 6; ++k) {
    MessageLines[k] = MessageLines[k + 1];
    MessageColours[k] = MessageColours[k + 1];
    const int band = 14 * (k - 1);
    Bar(14, uint16_t(504 + band), 654, uint16_t(516 + band));
    Text(14, 506 + band, MessageColours[k], MessageLines[k]);
  }
}

void ResetStatusState() {
  for (auto& line : MessageLines) line = "";
  std::memset(MessageColours, 0, sizeof MessageColours);
}

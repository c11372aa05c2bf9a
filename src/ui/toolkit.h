// Skinned window frames and panels, drawn from one skin picture.
#pragma once

#include <cstdint>

extern const uint8_t* SkinImage;
extern uint8_t MousePresent;

// The toolkit's settings.
extern uint8_t ItemTextColour;
extern uint8_t ItemShadowColour;
extern uint8_t ItemFrame;
extern uint8_t ItemSelectedFrame;
extern uint8_t ItemPressedFrame;
extern uint8_t ItemBackground;
extern uint8_t ListTextColour;
extern uint8_t ListBackColour;
extern uint8_t ListFrame;
extern uint8_t ListBackground;
extern uint8_t TitleColour;
extern uint8_t TitleShadowColour;
extern uint8_t WindowFrame;
extern uint8_t WindowBackground;
extern uint8_t WindowFont;
extern uint8_t CharWidth;
extern uint8_t LineHeight;

// The toolkit's start-up: settings, speaker off, mouse detection, banner.
void InitToolkit();
// The settings as at the start, no mouse, and no skin (its picture is gone with its run).
void ResetToolkitState();
void SetSkin(const uint8_t* image);
// Draws element k of the skin over (x1, y1)-(x2, y2) in style s.
void DrawPanel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const uint8_t* skin, uint8_t k,
               uint8_t s);
// Computes colours 6 to 15 of the palette from the base colour (0 to 63 each).
void SetupShades(uint8_t* palette, uint8_t r, uint8_t g, uint8_t b);

// What the desktop under the window offers its renderers.
#pragma once

#include <SDL.h>

namespace sdlhost {

// Whether the display gives programs direct rendering on a graphics processor. An X server
// without it (no DRI3 or DRI2: a virtual frame buffer, most remote desktops) leaves a renderer
// only the software rasteriser, which loads Mesa and LLVM (some 60 MB) to draw what the
// window draws better itself. Other displays are taken to offer it.
bool DisplayRendersDirect(SDL_Window* window);

// The window's size as the display server has it, where that can differ from what SDL takes
// it to be (X: a request for fullscreen that no window manager carries out leaves SDL
// believing the window fills the screen). False where the display is not X's.
bool ServerWindowSize(SDL_Window* window, int& w, int& h);

}  // namespace sdlhost

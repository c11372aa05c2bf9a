/*
 * Asks the X server directly, through SDL's own connection to it, two things SDL does not tell.
 * Both functions borrow libX11 for the length of one call; where the question cannot be put, the
 * first answers true and the second false.
 */
#include "host/sdl/display.h"

#include <SDL_syswm.h>

namespace sdlhost {

bool DisplayRendersDirect(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL checks this version to know the struct's layout, so it must be set before the call.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return true;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) {
    // The library is already there for SDL's own X11 driver; it is asked by name, so that the
    // program needs no link of its own to it.
    void* x11 = SDL_LoadObject("libX11.so.6");
    if (!x11) return true;
    using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
    auto query = reinterpret_cast<QueryExtension>(SDL_LoadFunction(x11, "XQueryExtension"));
    bool direct = true;
    if (query) {
      int opcode = 0, event = 0, error = 0;
      // DRI2 is asked for only when DRI3 is absent; either one is enough.
      direct = query(info.info.x11.display, "DRI3", &opcode, &event, &error) != 0 ||
               query(info.info.x11.display, "DRI2", &opcode, &event, &error) != 0;
    }
    SDL_UnloadObject(x11);
    return direct;
  }
#endif
  return true;
}

bool ServerWindowSize(SDL_Window* window, int& w, int& h) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return false;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) {
    void* x11 = SDL_LoadObject("libX11.so.6");
    if (!x11) return false;
    using GetAttributes = int (*)(Display*, Window, XWindowAttributes*);
    auto get = reinterpret_cast<GetAttributes>(SDL_LoadFunction(x11, "XGetWindowAttributes"));
    XWindowAttributes attributes;
    // A missing function or a zero status leaves `attributes` unfilled, so it must not be read
    // then.
    bool known = get && get(info.info.x11.display, info.info.x11.window, &attributes) != 0;
    SDL_UnloadObject(x11);
    if (!known) return false;
    // Written on success alone: after false the caller's w and h are unchanged.
    w = attributes.width;
    h = attributes.height;
    return true;
  }
#endif
  return false;
}

}  // namespace sdlhost

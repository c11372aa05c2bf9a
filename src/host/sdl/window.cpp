// Opening and closing the window, on the desktop where the settings say; fullscreen, asked
// of the system and taken back when it is not granted; the settings the window leaves.

#include "host/sdl/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/common/mapping.h"
#include "host/common/settings.h"
#include "host/sdl/display.h"
#include "host/sdl/window_internal.h"
#include "machine/machine.h"

namespace sdlhost {
namespace win {

SDL_Window* g_window = nullptr;
SDL_Renderer* g_renderer = nullptr;
bool g_fill = false;

namespace {

// The id of the game's menu entry on the desktop.
constexpr const char* AppId = "org.kryptwalk.kryptwalk";

// The window when not fullscreen, in points, for the settings.
SDL_Rect g_windowed{0, 0, 800, 600};

}  // namespace

void NoteWindowed() {
  SDL_GetWindowPosition(g_window, &g_windowed.x, &g_windowed.y);
  SDL_GetWindowSize(g_window, &g_windowed.w, &g_windowed.h);
}

void ToggleFill() {
  g_fill = !g_fill;
  g_forcePresent = true;
  g_surfaceStale = true;
}

namespace {

// --- fullscreen ----------------------------------------------------------------------
//
// Fullscreen is asked of the system, which may grant it, refuse it or ignore it: an X server
// without a window manager ignores it, and SDL then takes the window to fill the screen while
// it keeps its size, so the picture would be drawn for the screen into the smaller window.
// Until the server's own size of the window is what SDL takes it to be, nothing is presented;
// a request not granted within half a second is taken back, and the window stays as it was.
constexpr uint64_t FullscreenPatience = 500;  // milliseconds
uint64_t g_fullscreenAskedAt = 0;             // SDL_GetTicks64() of a request; 0 for none

void LeaveFullscreen() {
  g_fullscreenAskedAt = 0;
  SDL_SetWindowFullscreen(g_window, 0);
  g_forcePresent = true;
  g_surfaceStale = true;
}

void EnterFullscreen() {
  if (SDL_SetWindowFullscreen(g_window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    LeaveFullscreen();  // refused at once
    return;
  }
  int w, h;
  g_fullscreenAskedAt =
      ServerWindowSize(g_window, w, h) ? std::max<uint64_t>(1, SDL_GetTicks64()) : 0;
  g_forcePresent = true;
  g_surfaceStale = true;
}

}  // namespace

bool FullscreenSettled() {
  if (!g_fullscreenAskedAt) return true;
  int w, h, serverW, serverH;
  SDL_GetWindowSize(g_window, &w, &h);
  if (!ServerWindowSize(g_window, serverW, serverH) || (serverW == w && serverH == h)) {
    g_fullscreenAskedAt = 0;
    g_forcePresent = true;
    g_surfaceStale = true;
    return true;
  }
  if (SDL_GetTicks64() - g_fullscreenAskedAt < FullscreenPatience) return false;
  LeaveFullscreen();
  SDL_SetWindowSize(g_window, g_windowed.w, g_windowed.h);
  SDL_SetWindowPosition(g_window, g_windowed.x, g_windowed.y);
  std::fprintf(stderr, "Kryptwalk: the system did not make the window fullscreen\n");
  return true;
}

void ToggleFullscreen() {
  bool full = (SDL_GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  if (full) {
    LeaveFullscreen();
  } else {
    NoteWindowed();
    EnterFullscreen();
  }
}

namespace {

// Whether the renderer draws on the processor.
bool SoftwareRasteriser() {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(g_renderer, &info) != 0) return false;
  if (info.flags & SDL_RENDERER_SOFTWARE) return true;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!getString) return false;
  const auto* name = reinterpret_cast<const char*>(getString(0x1F01));  // GL_RENDERER
  if (!name) return false;
  for (const char* soft : {"llvmpipe", "softpipe", "Software", "SWR"}) {
    if (std::strstr(name, soft)) return true;
  }
  return false;
}

// Whether the machine may have a graphics processor: on Linux one shows as a device in
// /dev/dri (a desktop over the network or a virtual display has none, and draws on the
// processor); elsewhere the renderer is asked.
bool GraphicsProcessorLikely() {
#if defined(__linux__)
  std::error_code ec;
  std::filesystem::directory_iterator dri("/dev/dri", ec);
  return !ec && dri != std::filesystem::directory_iterator();
#else
  return true;
#endif
}

}  // namespace

}  // namespace win

using namespace win;

SDL_Window* GameWindow() {
  return g_window;
}

bool OpenWindow(const host::WindowSettings& settings, std::string& error) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // The desktop knows the window by the id of its menu entry.
  SDL_SetHint("SDL_VIDEO_X11_WMCLASS", AppId);
  SDL_SetHint("SDL_VIDEO_WAYLAND_WMCLASS", AppId);
  // The first time at the largest whole multiple of the screen that fits; afterwards as it was
  // left, brought back onto the desktop.
  SDL_Rect usable{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &usable);
  host::Rect place;
  if (settings.known) {
    host::Rect want{settings.x, settings.y, settings.width, settings.height};
    int displays = SDL_GetNumVideoDisplays();
    for (int i = 0; i < displays; ++i) {
      SDL_Rect b;
      if (SDL_GetDisplayUsableBounds(i, &b) != 0) continue;
      SDL_Point centre{want.x + want.w / 2, want.y + want.h / 2};
      if (SDL_PointInRect(&centre, &b)) usable = b;
    }
    place = host::OntoDesktop(want, host::Rect{usable.x, usable.y, usable.w, usable.h});
  } else {
    int scale = host::FirstScale(usable.w, usable.h, 800, 600);
    place = host::Rect{usable.x + (usable.w - 800 * scale) / 2,
                       usable.y + (usable.h - 600 * scale) / 2, 800 * scale, 600 * scale};
  }
  g_fill = settings.fill;
  g_window = SDL_CreateWindow("Kryptwalk", place.x, place.y, place.w, place.h,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!g_window) {
    error = SDL_GetError();
    return false;
  }
  NoteWindowed();
  if (settings.fullscreen) EnterFullscreen();
  SDL_SetWindowMinimumSize(g_window, 320, 240);
  // A software rasteriser (a desktop without a graphics processor) would redraw the whole
  // window at every present; then the window's own pixels are drawn, only where they change.
  // Where no graphics processor can be there at all, or the display gives none to its
  // programs, the renderer is not even tried: making one on a software rasteriser alone takes
  // a tenth of a second, and its libraries stay in memory after it is gone.
  const char* choice = std::getenv("KRYPTWALK_PRESENT");
  bool surface = choice ? std::strcmp(choice, "surface") == 0
                        : !GraphicsProcessorLikely() || !DisplayRendersDirect(g_window);
  if (!surface) {
    g_renderer = SDL_CreateRenderer(g_window, -1, SDL_RENDERER_ACCELERATED);
    if (!g_renderer) g_renderer = SDL_CreateRenderer(g_window, -1, SDL_RENDERER_SOFTWARE);
    if (!g_renderer) {
      error = SDL_GetError();
      SDL_DestroyWindow(g_window);
      g_window = nullptr;
      return false;
    }
    if (!choice && SoftwareRasteriser()) {
      SDL_DestroyRenderer(g_renderer);
      g_renderer = nullptr;
      surface = true;
    }
  }
  if (surface) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!SDL_GetWindowSurface(g_window)) {
      error = SDL_GetError();
      SDL_DestroyWindow(g_window);
      g_window = nullptr;
      return false;
    }
  }
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate >= 30) {
    g_frameInterval = 1000000 / uint64_t(mode.refresh_rate);
  }
  SDL_StartTextInput();
  return true;
}

void HoldTextScreen() {
  g_forcePresent = true;
  PresentIfChanged(Micros() + g_frameInterval);
  for (;;) {
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, 500)) continue;
    if (e.type == SDL_QUIT || e.type == SDL_KEYDOWN || e.type == SDL_MOUSEBUTTONDOWN ||
        (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
      return;
    }
    if (e.type == SDL_WINDOWEVENT) {
      g_forcePresent = true;
      PresentIfChanged(Micros() + g_frameInterval);
    }
  }
}

host::WindowSettings CurrentWindowSettings() {
  host::WindowSettings s;
  s.known = true;
  if (g_window && !(SDL_GetWindowFlags(g_window) &
                    (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED))) {
    NoteWindowed();
  }
  s.x = g_windowed.x;
  s.y = g_windowed.y;
  s.width = g_windowed.w;
  s.height = g_windowed.h;
  s.fullscreen = g_window && (SDL_GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN) != 0;
  s.fill = g_fill;
  return s;
}

void CloseWindow() {
  for (SDL_GameController* pad : g_pads) SDL_GameControllerClose(pad);
  g_pads.clear();
  g_heldWord = 0;
  g_stickX = g_stickY = 0;
  if (g_prescaled) SDL_DestroyTexture(g_prescaled);
  g_prescaled = nullptr;
  g_prescaledW = g_prescaledH = 0;
  if (g_texture) SDL_DestroyTexture(g_texture);
  if (g_renderer) SDL_DestroyRenderer(g_renderer);
  if (g_window) SDL_DestroyWindow(g_window);
  g_texture = nullptr;
  g_renderer = nullptr;
  g_window = nullptr;
}

bool SawGraphicsMode() {
  return g_frames.sawGraphics || machine::CurrentMode() != 3;
}

}  // namespace sdlhost

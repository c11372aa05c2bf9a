// What the window's own tests inject into SDL's queue and read of the window (testing.h).

#include "host/sdl/testing.h"

#include <SDL.h>

#include <algorithm>

#include "host/common/mapping.h"
#include "host/sdl/window_internal.h"
#include "machine/machine.h"

namespace sdlhost {
using namespace win;

// The totals are kept in microseconds, hence the division by 1000: three counted keys totalling
// 24000 give a mean of 8.0 ms. With no key counted yet the mean is 0 rather than a division by
// zero.
KeyFigures CurrentKeyFigures() {
  KeyFigures f;
  f.keys = g_stats.keys;
  f.counted = g_stats.keyPresents;
  f.meanMillis = f.counted ? g_stats.totalKeyToPresent / 1000.0 / double(f.counted) : 0.0;
  f.worstMillis = g_stats.worstKeyToPresent / 1000.0;
  return f;
}

// Clears the key figures alone; polls, presents and the first frame's time keep running. Resetting
// the watch also drops a key still being timed, so its present can't be counted into the new
// figures.
void ResetKeyFigures() {
  g_stats.keys = g_stats.keyPresents = 0;
  g_stats.totalKeyToPresent = g_stats.worstKeyToPresent = 0;
  g_keyWatch = KeyWatch{};
}

// --- what the window's tests inject ----------------------------------------------------

void SetPollHook(void (*hook)(machine::PollKind kind)) {
  // Under a test clock, Poll calls the hook just before it drains the queue, so events the hook
  // injects are handled at that same poll point.
  g_pollHook = hook;
}

// Call it before BootMachine, which reads the boot time only while a clock is set. A null clock
// brings back real time and real waiting.
void UseTestClock(uint64_t (*clock)(machine::PollKind kind, uint64_t before),
                  uint32_t bootHundredths) {
  g_testClock = clock;
  g_testBoot = bootHundredths;
}

void InjectKey(const char* name) {
  SDL_Scancode code = SDL_GetScancodeFromName(name);
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = SDL_GetWindowID(g_window);
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = code;
  e.key.keysym.sym = SDL_GetKeyFromScancode(code);
  SDL_PushEvent(&e);
  SDL_Keycode sym = e.key.keysym.sym;
  // Keycodes in the printable ASCII range equal their characters, so the A key sends "a",
  // unshifted. The zeroed event ends the string after that one byte.
  if (sym >= 32 && sym < 127) {
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = e.key.windowID;
    text.text.text[0] = char(sym);
    SDL_PushEvent(&text);
  }
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  SDL_PushEvent(&e);
}

namespace {
// The window position (in points) of the centre of screen pixel (x, y).
void WindowPointOf(int x, int y, int& wx, int& wy) {
  int width = std::max(1, g_frames.shown.width), height = std::max(1, g_frames.shown.height);
  double ox, oy;
  host::ScreenToOutput(Placement(), width, height, x, y, ox, oy);
  int winW = 1, winH = 1, outW = 1, outH = 1;
  SDL_GetWindowSize(g_window, &winW, &winH);
  OutputSize(outW, outH);
  // Mouse events are in window points, the placement in output pixels: with 800 points across 1600
  // pixels, ox 500 becomes 250.
  wx = int(ox * winW / std::max(1, outW));
  wy = int(oy * winH / std::max(1, outH));
}
}  // namespace

void InjectPointer(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SDL_GetWindowID(g_window);
  WindowPointOf(x, y, e.motion.x, e.motion.y);
  SDL_PushEvent(&e);
}

void InjectClick(int x, int y, int button) {
  // The motion is queued first, so the pointer is already there when the button goes down.
  InjectPointer(x, y);
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = SDL_GetWindowID(g_window);
  e.button.button = uint8_t(button);
  e.button.state = SDL_PRESSED;
  e.button.clicks = 1;
  WindowPointOf(x, y, e.button.x, e.button.y);
  SDL_PushEvent(&e);
  e.type = SDL_MOUSEBUTTONUP;
  e.button.state = SDL_RELEASED;
  SDL_PushEvent(&e);
}

void InjectQuit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

void InjectResize(int width, int height) {
  SDL_SetWindowSize(g_window, width, height);
}

// Without a renderer the size comes from the surface, as in PresentSurface, so the rectangle
// matches the pixels drawn. It is empty when there is no surface.
host::Rect ScreenPlacement() {
  if (g_renderer) return Placement();
  SDL_Surface* surface = SDL_GetWindowSurface(g_window);
  if (!surface) return host::Rect{};
  return g_fill
             ? host::FillScreen(surface->w, surface->h, g_frames.shown.width, g_frames.shown.height)
             : host::FitScreen(surface->w, surface->h, g_frames.shown.width, g_frames.shown.height);
}

// Returns 0xRRGGBB. 0 means black, but also a position outside the window or a window drawn
// through a renderer, which has no surface to read.
uint32_t WindowPixelAt(int x, int y) {
  SDL_Surface* surface = g_renderer ? nullptr : SDL_GetWindowSurface(g_window);
  if (!surface || x < 0 || y < 0 || x >= surface->w || y >= surface->h) return 0;
  uint32_t v = *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                  size_t(y) * surface->pitch + size_t(x) * 4);
  uint8_t r, g, b;
  SDL_GetRGB(v, surface->format, &r, &g, &b);
  return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

namespace {
// Null until AttachController succeeds; until then the button and axis calls do nothing.
SDL_Joystick* g_virtual = nullptr;
}

void AttachController() {
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                        SDL_CONTROLLER_BUTTON_MAX, 0);
  if (index >= 0) g_virtual = SDL_JoystickOpen(index);
}

void PressControllerButton(int button, bool down) {
  if (g_virtual) SDL_JoystickSetVirtualButton(g_virtual, button, down ? 1 : 0);
}

void MoveControllerAxis(int axis, int value) {
  // The cast keeps 16 bits, so values must stay within -32768 to 32767.
  if (g_virtual) SDL_JoystickSetVirtualAxis(g_virtual, axis, int16_t(value));
}

}  // namespace sdlhost

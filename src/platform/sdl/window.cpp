#include "platform/sdl/window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/machine.h"
#include "platform/sdl/display.h"
#include "platform/sdl/keys.h"
#include "platform/sdl/mapping.h"
#include "platform/sdl/testing.h"

namespace sdlhost {
namespace {

using Clock = std::chrono::steady_clock;

// Polls within one timer tick after which a program that draws nothing is taken to be
// waiting: the window then sleeps until the next tick or the next event.
constexpr int SpinLimit = 48;
// Events are pumped at most this often while the program polls without waiting.
constexpr uint64_t PumpInterval = 1000;  // microseconds

SDL_Window* g_window = nullptr;
SDL_Renderer* g_renderer = nullptr;
SDL_Texture* g_texture = nullptr;
int g_textureW = 0, g_textureH = 0;
uint32_t g_textureFormat = 0;

// The program's start, as near as the program can tell: when its globals are made.
const Clock::time_point g_processStart = Clock::now();
Clock::time_point g_boot = g_processStart;
void (*g_pollHook)(machine::PollKind) = nullptr;
uint64_t g_frameInterval = 16667;  // microseconds per display refresh
uint64_t g_nextPresent = 0;        // earliest time of the next present
uint64_t g_nextPump = 0;
bool g_forcePresent = true;  // the window needs drawing whether or not the screen changed
bool g_sawGraphics = false;

// What was last presented: the screen's description and the bytes it is made of.
struct Shown {
  uint16_t mode = 0xFFFF;
  uint8_t bits = 0;
  bool blanked = false;
  int width = 0, height = 0, pitch = 0;
};
Shown g_shown;
std::vector<uint8_t> g_shadow;
// Rows of the shadow frame changed since the texture was last filled; everything after a
// change of mode.
int g_uploadTop = 0, g_uploadBottom = 1 << 30;
// Drawing without a renderer: the whole window must be filled anew (after a change of mode,
// size or exposure).
bool g_surfaceStale = true;
std::vector<uint8_t> g_rgb;
std::vector<uint32_t> g_lineBuffer;

// The machine's screen as it stands.
Shown CurrentScreen() {
  Shown s;
  s.mode = machine::CurrentMode();
  s.blanked = machine::DisplayBlanked();
  if (s.mode == 3) {
    s.width = machine::TextColumns * 8;
    s.height = machine::TextRows * 16;
    return s;
  }
  const machine::ModeInfo& info = machine::CurrentModeInfo();
  s.bits = info.bitsPerPixel;
  s.width = info.xResolution;
  s.height = info.yResolution;
  s.pitch = info.bytesPerScanLine;
  return s;
}

bool SameScreen(const Shown& a, const Shown& b) {
  return a.mode == b.mode && a.bits == b.bits && a.blanked == b.blanked && a.width == b.width &&
         a.height == b.height && a.pitch == b.pitch;
}

bool DirectColour(const Shown& s) {
  return s.mode != 3 && (s.bits == 15 || s.bits == 16 || s.bits == 32);
}

// The bytes whose change changes the picture besides the frame buffer: the text screen in
// text mode, the colour table where pixels are indexes.
void ExtraRegion(const Shown& s, const uint8_t*& part, size_t& size) {
  if (s.mode == 3) {
    part = machine::TextMemory();
    size = size_t(machine::TextColumns) * machine::TextRows * 2;
  } else {
    part = &machine::DacTable()[0][0];
    size = DirectColour(s) ? 0 : 768;
  }
}

size_t FrameBytes(const Shown& s) {
  if (s.mode == 3) return 0;
  size_t frame = s.bits == 4 ? 4 * 38400 : size_t(s.pitch) * s.height;
  return std::min(frame, machine::VideoMemorySize());
}

uint64_t g_lastFullCompare = 0;
uint64_t Micros();

// Compares the screen with what was last presented and takes a copy of what differs: the
// rows the graphics driver marked, and once a second the whole frame in case a store went
// unmarked. The shadow holds the frame buffer, then the extra region.
bool TakeChanges() {
  Shown now = CurrentScreen();
  if (now.mode != 3) g_sawGraphics = true;
  machine::DirtyRows dirty = machine::FrameDirty;
  machine::FrameDirty = machine::DirtyRows{};
  const uint8_t* frame = machine::VideoMemory();
  size_t frameBytes = FrameBytes(now);
  const uint8_t* extra;
  size_t extraBytes;
  ExtraRegion(now, extra, extraBytes);

  if (!SameScreen(now, g_shown) || g_shadow.size() != frameBytes + extraBytes) {
    g_shown = now;
    g_shadow.assign(frame, frame + frameBytes);
    g_shadow.insert(g_shadow.end(), extra, extra + extraBytes);
    g_uploadTop = 0;
    g_uploadBottom = 1 << 30;
    g_surfaceStale = true;
    return true;
  }
  if (now.blanked) return false;  // black whatever is drawn; unblanking shows it all
  bool changed = false;
  if (extraBytes && std::memcmp(g_shadow.data() + frameBytes, extra, extraBytes) != 0) {
    std::memcpy(g_shadow.data() + frameBytes, extra, extraBytes);
    changed = true;
  }
  size_t from = 0, to = 0;
  uint64_t t = Micros();
  if (t - g_lastFullCompare >= 1000000 || now.bits == 4) {
    g_lastFullCompare = t;
    to = frameBytes;
  } else if (dirty.top <= dirty.bottom && dirty.top < now.height) {
    from = size_t(std::max(0, dirty.top)) * now.pitch;
    to = std::min(frameBytes, size_t(std::min(dirty.bottom, now.height - 1) + 1) * now.pitch);
  }
  if (from < to && std::memcmp(g_shadow.data() + from, frame + from, to - from) != 0) {
    std::memcpy(g_shadow.data() + from, frame + from, to - from);
    if (now.pitch > 0) {
      g_uploadTop = std::min(g_uploadTop, int(from / size_t(now.pitch)));
      g_uploadBottom = std::max(g_uploadBottom, int((to - 1) / size_t(now.pitch)));
    }
    changed = true;
  }
  return changed;
}

uint64_t Micros() {
  return uint64_t(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - g_boot).count());
}

struct Stats {
  uint64_t polls = 0, presents = 0, sleeps = 0, keys = 0;
  double firstFrameMillis = -1;  // after the start of the process
  uint64_t keyAt = 0;  // when the last key arrived and had not yet been followed by a present
  uint64_t worstKeyToPresent = 0, totalKeyToPresent = 0, keyPresents = 0;
} g_stats;

bool EnsureTexture(uint32_t format, int w, int h) {
  if (g_texture && g_textureFormat == format && g_textureW == w && g_textureH == h) return true;
  if (g_texture) SDL_DestroyTexture(g_texture);
  g_texture = SDL_CreateTexture(g_renderer, format, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (!g_texture) return false;
  SDL_SetTextureScaleMode(g_texture, SDL_ScaleModeNearest);
  g_textureFormat = format;
  g_textureW = w;
  g_textureH = h;
  return true;
}

// The window's drawable size in pixels (more than its size in points on HiDPI screens).
void OutputSize(int& w, int& h) {
  w = h = 0;
  if (g_renderer) {
    SDL_GetRendererOutputSize(g_renderer, &w, &h);
  } else {
    SDL_GetWindowSizeInPixels(g_window, &w, &h);
  }
}

Rect Placement() {
  int outW = 0, outH = 0;
  OutputSize(outW, outH);
  return FitScreen(outW, outH, g_shown.width, g_shown.height);
}

void ForceFullUpload() {
  g_uploadTop = 0;
  g_uploadBottom = 1 << 30;
}

// The screen rows to send since the last present, or false when none.
bool TakeUploadRows(int& top, int& bottom) {
  top = std::max(0, g_uploadTop);
  bottom = std::min(g_uploadBottom, g_shown.height - 1);
  g_uploadTop = 1 << 30;
  g_uploadBottom = -1;
  return top <= bottom;
}

// With a graphics processor: the screen goes into a streaming texture (only the rows that
// changed) that the processor scales into the window.
void PresentTexture() {
  SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
  SDL_RenderClear(g_renderer);
  if (!g_shown.blanked && g_shown.width > 0 && g_shown.height > 0) {
    bool ready = false;
    if (DirectColour(g_shown)) {
      uint32_t format = g_shown.bits == 16   ? SDL_PIXELFORMAT_RGB565
                        : g_shown.bits == 15 ? SDL_PIXELFORMAT_RGB555
                                             : SDL_PIXELFORMAT_RGB888;
      bool fresh = g_texture && g_textureFormat == format && g_textureW == g_shown.width &&
                   g_textureH == g_shown.height;
      if (!fresh) ForceFullUpload();
      ready = EnsureTexture(format, g_shown.width, g_shown.height);
      int top, bottom;
      if (TakeUploadRows(top, bottom) && ready) {
        SDL_Rect rows{0, top, g_shown.width, bottom - top + 1};
        ready = SDL_UpdateTexture(g_texture, &rows, g_shadow.data() + size_t(top) * g_shown.pitch,
                                  g_shown.pitch) == 0;
      }
    } else {
      int w = 0, h = 0;
      machine::RenderScreen(g_rgb, w, h);
      ready = w > 0 && h > 0 && EnsureTexture(SDL_PIXELFORMAT_RGB24, w, h) &&
              SDL_UpdateTexture(g_texture, nullptr, g_rgb.data(), w * 3) == 0;
    }
    if (ready) {
      Rect r = Placement();
      SDL_Rect dst{r.x, r.y, r.w, r.h};
      SDL_RenderCopy(g_renderer, g_texture, nullptr, &dst);
    }
  }
  SDL_RenderPresent(g_renderer);
}

// Without one (a software rasteriser would redraw the whole window every time): the rows
// that changed are scaled into the window's own pixels and only they are sent.
std::vector<uint32_t> g_rgbOfPixel;  // window pixel of every 16-bit screen pixel
uint32_t g_rgbOfPixelFormat = 0;
uint8_t g_rgbOfPixelBits = 0;

// The window pixel for 8-bit red, green and blue.
inline uint32_t WindowPixel(const SDL_PixelFormat* f, uint32_t r, uint32_t g, uint32_t b) {
  return r >> f->Rloss << f->Rshift | g >> f->Gloss << f->Gshift | b >> f->Bloss << f->Bshift;
}

void BuildPixelTable(const SDL_PixelFormat* f, uint8_t bits) {
  if (g_rgbOfPixelFormat == f->format && g_rgbOfPixelBits == bits) return;
  g_rgbOfPixel.resize(65536);
  for (uint32_t p = 0; p < 65536; ++p) {
    uint32_t r, g, b;
    if (bits == 16) {
      r = p >> 11 & 31;
      g = p >> 5 & 63;
      b = p & 31;
      r = r << 3 | r >> 2;
      g = g << 2 | g >> 4;
    } else {
      r = p >> 10 & 31;
      g = p >> 5 & 31;
      b = p & 31;
      r = r << 3 | r >> 2;
      g = g << 3 | g >> 2;
    }
    b = b << 3 | b >> 2;
    g_rgbOfPixel[p] = WindowPixel(f, r, g, b);
  }
  g_rgbOfPixelFormat = f->format;
  g_rgbOfPixelBits = bits;
}

void PresentSurface() {
  SDL_Surface* surface = SDL_GetWindowSurface(g_window);
  if (!surface || surface->format->BytesPerPixel != 4) return;
  const SDL_PixelFormat* f = surface->format;
  const int width = g_shown.width, height = g_shown.height;
  Rect r = FitScreen(surface->w, surface->h, width, height);
  bool full = g_surfaceStale || !DirectColour(g_shown) || g_shown.blanked;
  if (full) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(f, 0, 0, 0));
    ForceFullUpload();
  }
  int top = 0, bottom = -1;
  if (!g_shown.blanked && width > 0 && height > 0 && r.w > 0 && r.h > 0) {
    // The source: the shadow frame, or the rendered picture for the indexed modes and text.
    const uint8_t* rgb = nullptr;
    if (DirectColour(g_shown)) {
      if (g_shown.bits != 32) BuildPixelTable(f, g_shown.bits);
    } else {
      int w = 0, h = 0;
      machine::RenderScreen(g_rgb, w, h);
      if (w != width || h != height) return;
      rgb = g_rgb.data();
    }
    TakeUploadRows(top, bottom);
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    std::vector<uint32_t>& line = g_lineBuffer;
    line.resize(size_t(r.w));
    for (int dy = 0; dy < r.h; ++dy) {
      // Screen row of this window row (nearest neighbour, also when shrunk).
      int sy = int(int64_t(dy) * height / r.h);
      if (sy < top || sy > bottom) continue;
      bool repeat = dy > 0 && int(int64_t(dy - 1) * height / r.h) == sy;
      auto* out = reinterpret_cast<uint32_t*>(pixels + size_t(r.y + dy) * surface->pitch) + r.x;
      if (!repeat) {
        for (int dx = 0; dx < r.w; ++dx) {
          int sx = int(int64_t(dx) * width / r.w);
          uint32_t value;
          if (rgb) {
            const uint8_t* c = rgb + (size_t(sy) * width + sx) * 3;
            value = WindowPixel(f, c[0], c[1], c[2]);
          } else if (g_shown.bits == 32) {
            const uint8_t* c = &g_shadow[size_t(sy) * g_shown.pitch + 4 * size_t(sx)];
            value = WindowPixel(f, c[2], c[1], c[0]);
          } else {
            const uint8_t* c = &g_shadow[size_t(sy) * g_shown.pitch + 2 * size_t(sx)];
            value = g_rgbOfPixel[uint16_t(c[0] | c[1] << 8)];
          }
          line[size_t(dx)] = value;
        }
      }
      std::memcpy(out, line.data(), size_t(r.w) * 4);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  }
  if (full) {
    SDL_UpdateWindowSurface(g_window);
  } else if (top <= bottom) {
    int y1 = r.y + int((int64_t(top) * r.h + height - 1) / height);
    int y2 = r.y + int((int64_t(bottom + 1) * r.h + height - 1) / height);
    SDL_Rect band{r.x, y1, r.w, std::max(1, y2 - y1)};
    SDL_UpdateWindowSurfaceRects(g_window, &band, 1);
  }
  g_surfaceStale = false;
}

// Draws what was last taken from the machine into the window.
void Present(uint64_t now) {
  if (g_renderer) {
    PresentTexture();
  } else {
    PresentSurface();
  }
  g_forcePresent = false;
  g_nextPresent = now + g_frameInterval;
  if (g_stats.presents++ == 0) {
    g_stats.firstFrameMillis =
        std::chrono::duration<double, std::milli>(Clock::now() - g_processStart).count();
  }
  if (g_stats.keyAt) {
    uint64_t latency = Micros() - g_stats.keyAt;
    g_stats.worstKeyToPresent = std::max(g_stats.worstKeyToPresent, latency);
    g_stats.totalKeyToPresent += latency;
    ++g_stats.keyPresents;
    g_stats.keyAt = 0;
  }
}

// Presents when the screen changed and a refresh has passed since the last present.
// Returns whether changes are waiting for their refresh.
bool PresentIfChanged(uint64_t now) {
  if (now < g_nextPresent) {
    if (!g_forcePresent && TakeChanges()) g_forcePresent = true;
    return g_forcePresent;
  }
  if (TakeChanges() || g_forcePresent) Present(now);
  return false;
}

// --- input ---------------------------------------------------------------------------

KeyPress g_lastKey;                  // the last key pressed, for the text it sends
int g_pointerX = 0, g_pointerY = 0;  // screen pixel under the host pointer
bool g_warped = false;               // the program set the position; the pointer has not moved
int g_warpX = -1, g_warpY = -1;

void PushKey(uint16_t word) {
  if (machine::PushKey(word)) ++g_stats.keys;
  if (!g_stats.keyAt) g_stats.keyAt = Micros();
}

void ToggleFullscreen() {
  bool full = (SDL_GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(g_window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  g_forcePresent = true;
  g_surfaceStale = true;
}

// A keypad key becomes its digit when the system sends the digit as text right after it,
// otherwise its move (NumLock off): the pending move is stored once the key's events are
// through.
void FlushKeypad() {
  if (g_lastKey.keypadMove) PushKey(g_lastKey.keypadMove);
  g_lastKey.keypadMove = 0;
  g_lastKey.keypadDigit = 0;
}

void HandleText(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    // One UTF-8 sequence.
    uint32_t cp = *p;
    int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
    if (extra) cp &= 0x3Fu >> extra;
    ++p;
    for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) cp = cp << 6 | (*p & 0x3F);
    if (g_lastKey.echoedText && cp == uint8_t(g_lastKey.echoedText)) {
      g_lastKey.echoedText = 0;  // already stored with its key
      continue;
    }
    if (g_lastKey.keypadDigit && cp == (g_lastKey.keypadDigit & 0xFFu)) {
      PushKey(g_lastKey.keypadDigit);
      g_lastKey.keypadDigit = 0;
      g_lastKey.keypadMove = 0;
      continue;
    }
    FlushKeypad();
    uint8_t character;
    if (!Cp437OfCodePoint(cp, character)) continue;
    // A character typed on a key carries the key's scan code; composed ones carry none, as
    // characters entered on the keypad with Alt do.
    PushKey(uint16_t(g_lastKey.scan << 8 | character));
    g_lastKey.scan = 0;
  }
}

// The buttons as the window's events left them, one event at a time (the system's own state
// is already past a quick click by the time its events are handled).
uint16_t g_buttons = 0;

uint16_t ButtonBit(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 1;
    case SDL_BUTTON_RIGHT:
      return 2;
    case SDL_BUTTON_MIDDLE:
      return 4;
    default:
      return 0;
  }
}

void UpdateMouseFromPointer(uint16_t buttons) {
  machine::MouseState& m = machine::Mouse();
  if (g_warped) {
    machine::SetMouseFromHost(m.x, m.y, buttons);
    return;
  }
  int ux, uy;
  PixelToMouse(g_pointerX, g_pointerY, std::max(1, g_shown.width), std::max(1, g_shown.height),
               m.minX, m.maxX, m.minY, m.maxY, ux, uy);
  machine::SetMouseFromHost(ux, uy, buttons);
}

void PointerAt(int windowX, int windowY) {
  // Window coordinates are points; the renderer works in pixels (they differ on HiDPI).
  int winW = 1, winH = 1, outW = 1, outH = 1;
  SDL_GetWindowSize(g_window, &winW, &winH);
  OutputSize(outW, outH);
  double ox = windowX * double(outW) / std::max(1, winW);
  double oy = windowY * double(outH) / std::max(1, winH);
  int px, py;
  OutputToScreen(Placement(), std::max(1, g_shown.width), std::max(1, g_shown.height), ox, oy, px,
                 py);
  if (g_warped && px == g_warpX && py == g_warpY) return;  // the echo of our own warp
  g_warped = false;
  g_pointerX = px;
  g_pointerY = py;
}

void Handle(const SDL_Event& e) {
  if (e.type != SDL_TEXTINPUT) FlushKeypad();
  switch (e.type) {
    case SDL_QUIT:
      machine::RequestClose();
      // Wakes a program that waits for a key, so that it sees the request.
      machine::PushKey(0);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        machine::RequestClose();
        machine::PushKey(0);
      }
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && g_buttons) {
        // Buttons let go outside the window send no event here.
        g_buttons = 0;
        UpdateMouseFromPointer(g_buttons);
      }
      g_forcePresent = true;
      g_surfaceStale = true;
      break;
    case SDL_KEYDOWN: {
      const SDL_Keysym& k = e.key.keysym;
      if ((k.scancode == SDL_SCANCODE_RETURN && (k.mod & KMOD_ALT)) ||
          k.scancode == SDL_SCANCODE_F11) {
        if (!e.key.repeat) ToggleFullscreen();
        g_lastKey = KeyPress{};
        break;
      }
      g_lastKey = TranslateKey(k);
      if (g_lastKey.word) PushKey(g_lastKey.word);
      break;
    }
    case SDL_TEXTINPUT:
      HandleText(e.text.text);
      break;
    case SDL_RENDER_DEVICE_RESET:
      // The textures are gone with the device.
      if (g_texture) SDL_DestroyTexture(g_texture);
      g_texture = nullptr;
      g_forcePresent = true;
      break;
    case SDL_RENDER_TARGETS_RESET:
      g_uploadTop = 0;
      g_uploadBottom = 1 << 30;
      g_forcePresent = true;
      break;
    case SDL_MOUSEMOTION:
      PointerAt(e.motion.x, e.motion.y);
      UpdateMouseFromPointer(g_buttons);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      PointerAt(e.button.x, e.button.y);
      if (e.type == SDL_MOUSEBUTTONDOWN) {
        g_buttons = uint16_t(g_buttons | ButtonBit(e.button.button));
      } else {
        g_buttons = uint16_t(g_buttons & ~ButtonBit(e.button.button));
      }
      UpdateMouseFromPointer(g_buttons);
      break;
    default:
      break;
  }
}

void Drain() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) Handle(e);
  FlushKeypad();
}

// Sleeps until an event arrives or timeoutMs pass, and handles what came.
void WaitForEvent(int timeoutMs) {
  SDL_Event e;
  ++g_stats.sleeps;
  if (SDL_WaitEventTimeout(&e, std::max(1, timeoutMs))) Handle(e);
  Drain();
}

// --- the host ------------------------------------------------------------------------

uint64_t Elapsed() {
  return Micros();
}

uint32_t g_spinTick = 0;
int g_spins = 0;

// Milliseconds from now to the next timer tick of the machine's clock.
int MillisToNextTick(uint64_t now) {
  // A tick is 65536 / 1193180 seconds.
  uint64_t ticks = now * 1193180 / (65536ull * 1000000ull);
  uint64_t next = ((ticks + 1) * 65536ull * 1000000ull + 1193179) / 1193180;
  return int((next - now + 999) / 1000);
}

void Poll(machine::PollKind kind) {
  if (g_pollHook) g_pollHook(kind);
  ++g_stats.polls;
  uint64_t now = Micros();
  if (kind == machine::PollKind::KeyWait) {
    // The program can do nothing until a key arrives: draw what it left, then sleep until
    // the next event (or until a present held back by the refresh rate is due).
    bool held = PresentIfChanged(now);
    int timeout = held ? int((g_nextPresent - now + 999) / 1000) : 500;
    // The sound card needs its next block by its deadline; wake up for it.
    uint64_t deadline = machine::NextAudioDeadline();
    if (deadline != UINT64_MAX) {
      timeout = deadline <= now ? 0 : std::min<int64_t>(timeout, int64_t((deadline - now) / 1000));
    }
    WaitForEvent(timeout);
    PresentIfChanged(Micros());
    g_spins = 0;
    return;
  }
  if (now >= g_nextPump) {
    Drain();
    g_nextPump = now + PumpInterval;
  }
  if (now >= g_nextPresent) PresentIfChanged(now);

  // A program that polls again and again within one tick without drawing is waiting for
  // the clock or for input: let the processor rest until either comes.
  uint32_t tick = machine::TickCount();
  if (tick != g_spinTick) {
    g_spinTick = tick;
    g_spins = 0;
    return;
  }
  if (++g_spins < SpinLimit) return;
  g_spins = 0;
  if (TakeChanges()) {
    g_forcePresent = true;  // still drawing: show it at the next refresh, no sleep
    return;
  }
  now = Micros();
  int timeout = MillisToNextTick(now);
  if (g_forcePresent && g_nextPresent > now) {
    timeout = std::min(timeout, int((g_nextPresent - now + 999) / 1000));
  }
  WaitForEvent(timeout);
}

void MouseWarped() {
  if (!g_window || SDL_GetMouseFocus() != g_window) return;  // never pull the pointer in
  const machine::MouseState& m = machine::Mouse();
  int width = std::max(1, g_shown.width), height = std::max(1, g_shown.height);
  int px, py;
  MouseToPixel(m.x, m.y, width, height, m.minX, m.maxX, m.minY, m.maxY, px, py);
  double ox, oy;
  ScreenToOutput(Placement(), width, height, px, py, ox, oy);
  int winW = 1, winH = 1, outW = 1, outH = 1;
  SDL_GetWindowSize(g_window, &winW, &winH);
  OutputSize(outW, outH);
  SDL_WarpMouseInWindow(g_window, int(ox * winW / std::max(1, outW)),
                        int(oy * winH / std::max(1, outH)));
  g_warped = true;
  g_warpX = px;
  g_warpY = py;
}

uint32_t TimeOfDayHundredths() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  auto sinceSecond = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count() %
                     1000;
  return uint32_t(local.tm_hour * 360000 + local.tm_min * 6000 + local.tm_sec * 100 +
                  sinceSecond / 10);
}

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

uint64_t MachineMicros() {
  return Micros();
}

bool OpenWindow(std::string& error) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // The screen is 800 x 600: start at the largest whole multiple that fits the desktop.
  int scale = 1;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    scale = std::max(1, std::min((usable.w - 40) / 800, (usable.h - 80) / 600));
  }
  g_window =
      SDL_CreateWindow("Kryptwalk", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800 * scale,
                       600 * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!g_window) {
    error = SDL_GetError();
    return false;
  }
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

void BootMachine() {
  g_boot = Clock::now();
  machine::Host host;
  host.Elapsed = Elapsed;
  host.Poll = Poll;
  host.MouseWarped = MouseWarped;
  machine::Boot(host, TimeOfDayHundredths());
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

void CloseWindow() {
  if (g_texture) SDL_DestroyTexture(g_texture);
  if (g_renderer) SDL_DestroyRenderer(g_renderer);
  if (g_window) SDL_DestroyWindow(g_window);
  g_texture = nullptr;
  g_renderer = nullptr;
  g_window = nullptr;
}

bool SawGraphicsMode() {
  return g_sawGraphics || machine::CurrentMode() != 3;
}

void PrintStats() {
  uint64_t ms = Micros() / 1000;
  std::fprintf(stderr,
               "kryptwalk: %llu ms, first frame after %.1f ms, %llu polls, %llu presents, "
               "%llu sleeps, %llu keys, key to present: mean %.2f ms, worst %.2f ms\n",
               (unsigned long long)ms, g_stats.firstFrameMillis, (unsigned long long)g_stats.polls,
               (unsigned long long)g_stats.presents, (unsigned long long)g_stats.sleeps,
               (unsigned long long)g_stats.keys,
               g_stats.keyPresents ? g_stats.totalKeyToPresent / 1000.0 / g_stats.keyPresents : 0.0,
               g_stats.worstKeyToPresent / 1000.0);
}

// --- what the window's tests inject ----------------------------------------------------

void SetPollHook(void (*hook)(machine::PollKind kind)) {
  g_pollHook = hook;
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
  int width = std::max(1, g_shown.width), height = std::max(1, g_shown.height);
  double ox, oy;
  ScreenToOutput(Placement(), width, height, x, y, ox, oy);
  int winW = 1, winH = 1, outW = 1, outH = 1;
  SDL_GetWindowSize(g_window, &winW, &winH);
  OutputSize(outW, outH);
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

}  // namespace sdlhost

#include "host/sdl/window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "host/common/mapping.h"
#include "host/common/settings.h"
#include "host/sdl/display.h"
#include "host/sdl/keys.h"
#include "host/sdl/testing.h"
#include "machine/machine.h"
#include "machine/record.h"

namespace sdlhost {
namespace {

using Clock = std::chrono::steady_clock;

// The id of the game's menu entry on the desktop.
constexpr const char* AppId = "org.kryptwalk.kryptwalk";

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
// Fill the window at the screen's shape with sharp bilinear scaling, instead of the largest
// whole factor.
bool g_fill = false;
// The window when not fullscreen, in points, for the settings.
SDL_Rect g_windowed{0, 0, 800, 600};
// With a graphics processor, the screen enlarged by a whole factor for the sharp bilinear
// scaling's second step.
SDL_Texture* g_prescaled = nullptr;
int g_prescaledW = 0, g_prescaledH = 0;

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
  uint64_t worstKeyToPresent = 0, totalKeyToPresent = 0, keyPresents = 0;
} g_stats;

// The key whose way to the screen is timed: one at a time, from its arrival until the present
// of what the program drew for it. The program has taken it once the keyboard buffer is empty;
// it drew for it when the frame was marked between the poll before the take and the program's
// next look for a key. A key after which nothing was drawn (one thrown away in a pause, or one
// that changes nothing) is not counted.
struct KeyWatch {
  enum class State { None, Waiting, Taken, Drawn } state = State::None;
  uint64_t at = 0;         // when it arrived
  uint32_t marks = 0;      // the frame's marks at the poll before it was taken
  uint32_t pollMarks = 0;  // the frame's marks at the last poll
} g_keyWatch;

void WatchKey(machine::PollKind kind) {
  KeyWatch& w = g_keyWatch;
  const machine::KeyboardBuffer& keys = machine::Keyboard();
  if (w.state == KeyWatch::State::Waiting && keys.head == keys.tail) {
    w.state = KeyWatch::State::Taken;
    w.marks = w.pollMarks;
  }
  const bool looksForKey =
      kind == machine::PollKind::KeyCheck || kind == machine::PollKind::KeyWait;
  if (w.state == KeyWatch::State::Taken && looksForKey) {
    w.state = machine::FrameMarks != w.marks ? KeyWatch::State::Drawn : KeyWatch::State::None;
  }
  w.pollMarks = machine::FrameMarks;
}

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

host::Rect Placement() {
  int outW = 0, outH = 0;
  OutputSize(outW, outH);
  return g_fill ? host::FillScreen(outW, outH, g_shown.width, g_shown.height)
                : host::FitScreen(outW, outH, g_shown.width, g_shown.height);
}

// Sharp bilinear with a graphics processor: the screen enlarged with each pixel repeated by the
// whole factor at or above the window's, into a texture that is then filtered down.
bool CopyPrescaled(const SDL_Rect& dst) {
  int k = std::max(1, std::max((dst.w + g_textureW - 1) / std::max(1, g_textureW),
                               (dst.h + g_textureH - 1) / std::max(1, g_textureH)));
  int w = g_textureW * k, h = g_textureH * k;
  if (!g_prescaled || g_prescaledW != w || g_prescaledH != h) {
    if (g_prescaled) SDL_DestroyTexture(g_prescaled);
    g_prescaled =
        SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!g_prescaled) return false;
    SDL_SetTextureScaleMode(g_prescaled, SDL_ScaleModeLinear);
    g_prescaledW = w;
    g_prescaledH = h;
  }
  if (SDL_SetRenderTarget(g_renderer, g_prescaled) != 0) return false;
  SDL_RenderCopy(g_renderer, g_texture, nullptr, nullptr);
  SDL_SetRenderTarget(g_renderer, nullptr);
  return SDL_RenderCopy(g_renderer, g_prescaled, nullptr, &dst) == 0;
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
      host::Rect r = Placement();
      SDL_Rect dst{r.x, r.y, r.w, r.h};
      bool whole = r.w % std::max(1, g_textureW) == 0 && r.h % std::max(1, g_textureH) == 0;
      if (!g_fill || whole || !CopyPrescaled(dst))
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

// Sharp bilinear on the processor: each window pixel mixes the (up to) four screen pixels its
// taps name. Returns the first and last window rows written, or false for none.
std::vector<host::Tap> g_columnTaps, g_rowTaps;
int g_tapsFor[4] = {0, 0, 0, 0};

bool DrawSharp(SDL_Surface* surface, const host::Rect& r, const uint8_t* rgb, int top, int bottom,
               int& firstRow, int& lastRow) {
  const SDL_PixelFormat* f = surface->format;
  const int width = g_shown.width, height = g_shown.height;
  if (g_tapsFor[0] != width || g_tapsFor[1] != r.w || g_tapsFor[2] != height ||
      g_tapsFor[3] != r.h) {
    g_columnTaps = host::SharpTaps(width, r.w);
    g_rowTaps = host::SharpTaps(height, r.h);
    g_tapsFor[0] = width;
    g_tapsFor[1] = r.w;
    g_tapsFor[2] = height;
    g_tapsFor[3] = r.h;
  }
  // The screen pixel as 8-bit red, green and blue.
  auto source = [&](int x, int y, int c[3]) {
    if (rgb) {
      const uint8_t* p = rgb + (size_t(y) * width + x) * 3;
      c[0] = p[0], c[1] = p[1], c[2] = p[2];
    } else if (g_shown.bits == 32) {
      const uint8_t* p = &g_shadow[size_t(y) * g_shown.pitch + 4 * size_t(x)];
      c[0] = p[2], c[1] = p[1], c[2] = p[0];
    } else {
      const uint8_t* p = &g_shadow[size_t(y) * g_shown.pitch + 2 * size_t(x)];
      uint32_t v = uint16_t(p[0] | p[1] << 8);
      if (g_shown.bits == 16) {
        c[0] = int(v >> 11 & 31), c[1] = int(v >> 5 & 63), c[2] = int(v & 31);
        c[0] = c[0] << 3 | c[0] >> 2, c[1] = c[1] << 2 | c[1] >> 4, c[2] = c[2] << 3 | c[2] >> 2;
      } else {
        c[0] = int(v >> 10 & 31), c[1] = int(v >> 5 & 31), c[2] = int(v & 31);
        c[0] = c[0] << 3 | c[0] >> 2, c[1] = c[1] << 3 | c[1] >> 2, c[2] = c[2] << 3 | c[2] >> 2;
      }
    }
  };
  auto* pixels = static_cast<uint8_t*>(surface->pixels);
  std::vector<uint32_t>& line = g_lineBuffer;
  line.resize(size_t(r.w));
  firstRow = 1 << 30;
  lastRow = -1;
  const host::Tap* previous = nullptr;
  for (int dy = 0; dy < r.h; ++dy) {
    const host::Tap& ty = g_rowTaps[size_t(dy)];
    if (std::max(ty.a, ty.b) < top || std::min(ty.a, ty.b) > bottom) continue;
    bool repeat =
        previous && previous->a == ty.a && previous->b == ty.b && previous->weight == ty.weight;
    previous = &ty;
    if (!repeat) {
      for (int dx = 0; dx < r.w; ++dx) {
        const host::Tap& tx = g_columnTaps[size_t(dx)];
        int p00[3], p01[3], p10[3], p11[3];
        source(tx.a, ty.a, p00);
        source(tx.b, ty.a, p01);
        source(tx.a, ty.b, p10);
        source(tx.b, ty.b, p11);
        int mixed[3];
        for (int c = 0; c < 3; ++c) {
          int upper = p00[c] * (256 - tx.weight) + p01[c] * tx.weight;
          int lower = p10[c] * (256 - tx.weight) + p11[c] * tx.weight;
          mixed[c] = (upper * (256 - ty.weight) + lower * ty.weight + 32768) >> 16;
        }
        line[size_t(dx)] =
            WindowPixel(f, uint32_t(mixed[0]), uint32_t(mixed[1]), uint32_t(mixed[2]));
      }
    }
    auto* out = reinterpret_cast<uint32_t*>(pixels + size_t(r.y + dy) * surface->pitch) + r.x;
    std::memcpy(out, line.data(), size_t(r.w) * 4);
    firstRow = std::min(firstRow, r.y + dy);
    lastRow = r.y + dy;
  }
  return lastRow >= 0;
}

void PresentSurface() {
  SDL_Surface* surface = SDL_GetWindowSurface(g_window);
  if (!surface || surface->format->BytesPerPixel != 4) return;
  const SDL_PixelFormat* f = surface->format;
  const int width = g_shown.width, height = g_shown.height;
  host::Rect r = g_fill ? host::FillScreen(surface->w, surface->h, width, height)
                        : host::FitScreen(surface->w, surface->h, width, height);
  // A whole factor needs no mixing.
  const bool sharp = g_fill && width > 0 && height > 0 && (r.w % width != 0 || r.h % height != 0);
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
    if (sharp) {
      int firstRow, lastRow;
      bool drawn = DrawSharp(surface, r, rgb, top, bottom, firstRow, lastRow);
      if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
      if (full) {
        SDL_UpdateWindowSurface(g_window);
      } else if (drawn) {
        SDL_Rect band{r.x, firstRow, r.w, lastRow - firstRow + 1};
        SDL_UpdateWindowSurfaceRects(g_window, &band, 1);
      }
      g_surfaceStale = false;
      return;
    }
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
  // A present before the program looked for its next key shows what it drew for this one.
  if (g_keyWatch.state == KeyWatch::State::Drawn ||
      (g_keyWatch.state == KeyWatch::State::Taken && machine::FrameMarks != g_keyWatch.marks)) {
    uint64_t latency = Micros() - g_keyWatch.at;
    g_stats.worstKeyToPresent = std::max(g_stats.worstKeyToPresent, latency);
    g_stats.totalKeyToPresent += latency;
    ++g_stats.keyPresents;
    g_keyWatch.state = KeyWatch::State::None;
  }
}

bool FullscreenSettled();

// Presents when the screen changed and a refresh has passed since the last present.
// Returns whether changes are waiting for their refresh.
bool PresentIfChanged(uint64_t now) {
  if (!FullscreenSettled()) {
    // The picture waits for the system's answer; asked again in a few milliseconds.
    if (TakeChanges()) g_forcePresent = true;
    g_nextPresent = now + 5000;
    return true;
  }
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
  if (!machine::PushKey(word)) return;
  ++g_stats.keys;
  if (g_keyWatch.state == KeyWatch::State::None) {
    g_keyWatch.state = KeyWatch::State::Waiting;
    g_keyWatch.at = Micros();
  }
}

// Where the window is while it is neither fullscreen nor maximised: what the settings keep.
void NoteWindowed() {
  SDL_GetWindowPosition(g_window, &g_windowed.x, &g_windowed.y);
  SDL_GetWindowSize(g_window, &g_windowed.w, &g_windowed.h);
}

void ToggleFill() {
  g_fill = !g_fill;
  g_forcePresent = true;
  g_surfaceStale = true;
}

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

// Whether the window's size is settled: no request for fullscreen waits for the system's
// answer. One that was not granted in time is taken back here.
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
  host::PixelToMouse(g_pointerX, g_pointerY, std::max(1, g_shown.width),
                     std::max(1, g_shown.height), m.minX, m.maxX, m.minY, m.maxY, ux, uy);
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
  host::OutputToScreen(Placement(), std::max(1, g_shown.width), std::max(1, g_shown.height), ox, oy,
                       px, py);
  if (g_warped && px == g_warpX && py == g_warpY) return;  // the echo of our own warp
  g_warped = false;
  g_pointerX = px;
  g_pointerY = py;
}

// --- game controllers -----------------------------------------------------------------
// A controller gives the words the keyboard gives: the pad and the left stick the arrows, A
// Enter, B Backspace, X Space, Start Esc, Back 's'. A direction held repeats as a key does.

constexpr uint64_t RepeatDelay = 400000, RepeatRate = 100000;  // microseconds
constexpr int StickPress = 16000, StickRelease = 8000;

std::vector<SDL_GameController*> g_pads;
uint16_t g_heldWord = 0;  // the direction held, or 0
uint64_t g_nextRepeat = 0;
int g_stickX = 0, g_stickY = 0;  // -1, 0 or 1

void HoldDirection(uint16_t word) {
  if (word == g_heldWord) return;
  g_heldWord = word;
  if (word) {
    PushKey(word);
    g_nextRepeat = Micros() + RepeatDelay;
  }
}

void PadButton(uint8_t button, bool down) {
  uint16_t word = 0;
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      word = 0x4800;
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      word = 0x5000;
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      word = 0x4B00;
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      word = 0x4D00;
      break;
    case SDL_CONTROLLER_BUTTON_A:
      if (down) PushKey(0x1C0D);  // Enter
      return;
    case SDL_CONTROLLER_BUTTON_B:
      if (down) PushKey(0x0E08);  // Backspace
      return;
    case SDL_CONTROLLER_BUTTON_X:
      if (down) PushKey(0x3920);  // Space
      return;
    case SDL_CONTROLLER_BUTTON_START:
      if (down) PushKey(0x011B);  // Esc
      return;
    case SDL_CONTROLLER_BUTTON_BACK:
      if (down) PushKey(0x1F73);  // s
      return;
    default:
      return;
  }
  if (down) {
    HoldDirection(word);
  } else if (g_heldWord == word) {
    HoldDirection(0);
  }
}

void PadAxis(uint8_t axis, int16_t value) {
  if (axis != SDL_CONTROLLER_AXIS_LEFTX && axis != SDL_CONTROLLER_AXIS_LEFTY) return;
  int& state = axis == SDL_CONTROLLER_AXIS_LEFTX ? g_stickX : g_stickY;
  int now = value >= StickPress ? 1 : value <= -StickPress ? -1 : state;
  if (std::abs(int(value)) < StickRelease) now = 0;
  if (now == state) return;
  state = now;
  uint16_t word = g_stickY < 0   ? 0x4800
                  : g_stickY > 0 ? 0x5000
                  : g_stickX < 0 ? 0x4B00
                  : g_stickX > 0 ? 0x4D00
                                 : 0;
  HoldDirection(word);
}

// A held direction's next repeat, when it is due.
void RepeatHeld(uint64_t now) {
  if (!g_heldWord || now < g_nextRepeat) return;
  PushKey(g_heldWord);
  g_nextRepeat = std::max(g_nextRepeat + RepeatRate, now);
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
      if ((e.window.event == SDL_WINDOWEVENT_MOVED || e.window.event == SDL_WINDOWEVENT_RESIZED ||
           e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) &&
          !(SDL_GetWindowFlags(g_window) &
            (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED))) {
        NoteWindowed();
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
      if (k.scancode == SDL_SCANCODE_F12) {
        // The window's own key (no menu, dialog or editor command takes F12): whole factors
        // or filling the window at the screen's shape.
        if (!e.key.repeat) ToggleFill();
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
    case SDL_CONTROLLERDEVICEADDED:
      if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) g_pads.push_back(pad);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      for (size_t i = 0; i < g_pads.size(); ++i) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(g_pads[i])) == e.cdevice.which) {
          SDL_GameControllerClose(g_pads[i]);
          g_pads.erase(g_pads.begin() + long(i));
          break;
        }
      }
      HoldDirection(0);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      PadButton(e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
      break;
    case SDL_CONTROLLERAXISMOTION:
      PadAxis(e.caxis.axis, e.caxis.value);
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

// The machine's time moves at its poll points only, as the headless machine's does: what the
// program reads between two of them is the same instant (and a recording can hold it).
uint64_t g_machineNow = 0;

uint64_t Elapsed() {
  return g_machineNow;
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

void PollHost(machine::PollKind kind) {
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
    if (g_heldWord) deadline = std::min(deadline, g_nextRepeat);  // a held direction repeats
    if (deadline != UINT64_MAX) {
      timeout = deadline <= now ? 0 : std::min<int64_t>(timeout, int64_t((deadline - now) / 1000));
    }
    WaitForEvent(timeout);
    RepeatHeld(Micros());
    PresentIfChanged(Micros());
    g_spins = 0;
    return;
  }
  if (now >= g_nextPump) {
    Drain();
    RepeatHeld(now);
    g_nextPump = now + PumpInterval;
  }
  if (now >= g_nextPresent) PresentIfChanged(now);

  // A program that polls again and again within one tick without drawing is waiting for
  // the clock or for input: let the processor rest until either comes.
  uint32_t tick = uint32_t(now * 1193180 / (65536ull * 1000000ull));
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

// A test's own clock instead of the real one (testing.h).
uint64_t (*g_testClock)(machine::PollKind, uint64_t) = nullptr;
uint32_t g_testBoot = 0;

void Poll(machine::PollKind kind) {
  WatchKey(kind);
  if (g_testClock) {
    // The test's time, and the window's events at every poll point, without waiting.
    g_machineNow = g_testClock(kind, g_machineNow);
    if (g_pollHook) g_pollHook(kind);
    ++g_stats.polls;
    Drain();
    PresentIfChanged(Micros());
    return;
  }
  PollHost(kind);
  g_machineNow = Micros();
}

// --- playing a recording in the window -------------------------------------------------
// The recorded session drives the machine at the speed it was played (Space pauses, + and -
// change the speed from a quarter to eight times, Esc ends); the player's keys and mouse
// only steer the playing.

machine::RecordingPlayer g_player;
double g_speed = 1;
bool g_paused = false, g_playEnded = false;
double g_paced = 0;  // machine time the playing has reached, microseconds
Clock::time_point g_pacedAt;
std::atomic<uint64_t> g_playClock{0};  // the paced time, for the sound's thread

void HandlePlayback(const SDL_Event& e) {
  if (e.type == SDL_QUIT ||
      (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
    g_playEnded = true;
    return;
  }
  if (e.type == SDL_WINDOWEVENT) {
    g_forcePresent = true;
    g_surfaceStale = true;
    return;
  }
  if (e.type != SDL_KEYDOWN || e.key.repeat) return;
  switch (e.key.keysym.sym) {
    case SDLK_SPACE:
      g_paused = !g_paused;
      break;
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
      g_speed = std::min(8.0, g_speed * 2);
      break;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
      g_speed = std::max(0.25, g_speed / 2);
      break;
    case SDLK_ESCAPE:
      g_playEnded = true;
      break;
    case SDLK_F11:
      ToggleFullscreen();
      break;
    case SDLK_F12:
      ToggleFill();
      break;
    default:
      break;
  }
  // Sound only as it was played: at the speed it was, not held.
  machine::EnableAudioQueue(!g_paused && g_speed == 1);
}

void PacePlayback() {
  auto now = Clock::now();
  if (!g_paused) {
    g_paced += std::chrono::duration<double, std::micro>(now - g_pacedAt).count() * g_speed;
  }
  g_pacedAt = now;
  g_playClock.store(uint64_t(g_paced));
}

void PlaybackPoll(machine::PollKind kind) {
  if (g_pollHook) g_pollHook(kind);
  ++g_stats.polls;
  SDL_Event e;
  if (!machine::PlayPoll(g_player)) {
    // The recording is over: its last screen stays until the player ends the playing.
    PresentIfChanged(Micros());
    while (!g_playEnded) {
      if (SDL_WaitEventTimeout(&e, 500)) HandlePlayback(e);
      PresentIfChanged(Micros());
    }
    throw machine::MachineStop{g_player.recording->ended ? g_player.recording->exitStatus : 0};
  }
  // Wait until the playing's clock reaches this poll point's time.
  const uint64_t target = g_player.now;
  for (;;) {
    PacePlayback();
    while (SDL_PollEvent(&e)) HandlePlayback(e);
    if (g_playEnded) throw machine::MachineStop{0};
    if (g_paced >= double(target)) break;
    uint64_t now = Micros();
    if (now >= g_nextPresent) PresentIfChanged(now);
    double wait = g_paused ? 50000 : (double(target) - g_paced) / g_speed;
    SDL_WaitEventTimeout(nullptr, int(std::clamp(wait / 1000, 1.0, 50.0)));
  }
  uint64_t now = Micros();
  if (now >= g_nextPresent) PresentIfChanged(now);
  g_machineNow = target;
}

uint64_t PlaybackClock() {
  return g_playClock.load();
}

// --- continuing a recorded session -----------------------------------------------------
// The recording drives the machine at full speed, with nothing shown and nothing heard, to
// its last poll point; there the session goes on live, its clock on from the recording's.

bool g_catchingUp = false;
void (*g_caughtUp)() = nullptr;
Clock::time_point g_catchUpStart, g_titleShown;

void ContinuePoll(machine::PollKind kind) {
  if (g_catchingUp) {
    if (machine::PlayPoll(g_player)) {
      g_machineNow = g_player.now;
      // Longer than half a second: how far it is, in the window's title.
      if ((g_player.poll & 4095) == 0) {
        auto now = Clock::now();
        if (now - g_catchUpStart > std::chrono::milliseconds(500) &&
            now - g_titleShown > std::chrono::milliseconds(100)) {
          g_titleShown = now;
          char title[64];
          std::snprintf(
              title, sizeof title, "Kryptwalk (catching up: %d%%)",
              int(g_player.poll * 100 / std::max<uint64_t>(1, g_player.recording->lastPoll)));
          SDL_SetWindowTitle(g_window, title);
          SDL_PumpEvents();
        }
      }
      return;
    }
    g_catchingUp = false;
    SDL_SetWindowTitle(g_window, "Kryptwalk");
    if (g_caughtUp) g_caughtUp();
    // The machine's time goes on from where the recording's stood.
    g_boot = Clock::now() - std::chrono::microseconds(g_machineNow);
    g_forcePresent = true;
    g_surfaceStale = true;
  }
  Poll(kind);
}

void MouseWarped() {
  if (g_catchingUp) return;  // the pointer is the player's, not the replay's
  if (!g_window || SDL_GetMouseFocus() != g_window) return;  // never pull the pointer in
  const machine::MouseState& m = machine::Mouse();
  int width = std::max(1, g_shown.width), height = std::max(1, g_shown.height);
  int px, py;
  host::MouseToPixel(m.x, m.y, width, height, m.minX, m.maxX, m.minY, m.maxY, px, py);
  double ox, oy;
  host::ScreenToOutput(Placement(), width, height, px, py, ox, oy);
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

// The window's own times count from the machine's boot: a session after another in the same
// process (a fresh start after a continue was given up) starts them anew.
void ResetWindowTimes() {
  g_nextPresent = g_nextPump = g_nextRepeat = 0;
  g_spinTick = 0;
  g_spins = 0;
}

void BootMachine() {
  ResetWindowTimes();
  g_boot = Clock::now();
  g_machineNow = 0;
  g_keyWatch = KeyWatch{};
  machine::Host host;
  host.Elapsed = Elapsed;
  host.Poll = Poll;
  host.MouseWarped = MouseWarped;
  machine::Boot(host, g_testClock ? g_testBoot : TimeOfDayHundredths());
}

uint64_t (*BootPlayback(const machine::SessionRecording& recording))() {
  ResetWindowTimes();
  g_boot = Clock::now();
  g_machineNow = 0;
  g_player = machine::RecordingPlayer{};
  g_player.recording = &recording;
  g_speed = 1;
  g_paused = g_playEnded = false;
  g_paced = 0;
  g_pacedAt = Clock::now();
  g_playClock.store(0);
  machine::Host host;
  host.Elapsed = Elapsed;
  host.Poll = PlaybackPoll;
  machine::Boot(host, recording.bootHundredths);
  machine::ApplyRecordedSetting(recording);
  return PlaybackClock;
}

void BootContinue(const machine::SessionRecording& recording, void (*caughtUp)()) {
  ResetWindowTimes();
  g_boot = Clock::now();
  g_machineNow = 0;
  g_player = machine::RecordingPlayer{};
  g_player.recording = &recording;
  g_catchingUp = true;
  g_caughtUp = caughtUp;
  g_catchUpStart = g_titleShown = Clock::now();
  machine::Host host;
  host.Elapsed = Elapsed;
  host.Poll = ContinuePoll;
  host.MouseWarped = MouseWarped;
  machine::Boot(host, recording.bootHundredths);
  machine::ApplyRecordedSetting(recording);
}

bool CatchingUp() {
  return g_catchingUp;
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
  return g_sawGraphics || machine::CurrentMode() != 3;
}

KeyFigures CurrentKeyFigures() {
  KeyFigures f;
  f.keys = g_stats.keys;
  f.counted = g_stats.keyPresents;
  f.meanMillis = f.counted ? g_stats.totalKeyToPresent / 1000.0 / double(f.counted) : 0.0;
  f.worstMillis = g_stats.worstKeyToPresent / 1000.0;
  return f;
}

void ResetKeyFigures() {
  g_stats.keys = g_stats.keyPresents = 0;
  g_stats.totalKeyToPresent = g_stats.worstKeyToPresent = 0;
  g_keyWatch = KeyWatch{};
}

void PrintStats() {
  uint64_t ms = Micros() / 1000;
  std::fprintf(stderr,
               "kryptwalk: %llu ms, first frame after %.1f ms, %llu polls, %llu presents, "
               "%llu sleeps, %llu keys, key to present (%llu keys that changed the screen): "
               "mean %.2f ms, worst %.2f ms\n",
               (unsigned long long)ms, g_stats.firstFrameMillis, (unsigned long long)g_stats.polls,
               (unsigned long long)g_stats.presents, (unsigned long long)g_stats.sleeps,
               (unsigned long long)g_stats.keys, (unsigned long long)g_stats.keyPresents,
               g_stats.keyPresents ? g_stats.totalKeyToPresent / 1000.0 / g_stats.keyPresents : 0.0,
               g_stats.worstKeyToPresent / 1000.0);
}

// --- what the window's tests inject ----------------------------------------------------

void SetPollHook(void (*hook)(machine::PollKind kind)) {
  g_pollHook = hook;
}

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
  host::ScreenToOutput(Placement(), width, height, x, y, ox, oy);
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

void InjectResize(int width, int height) {
  SDL_SetWindowSize(g_window, width, height);
}

host::Rect ScreenPlacement() {
  if (g_renderer) return Placement();
  SDL_Surface* surface = SDL_GetWindowSurface(g_window);
  if (!surface) return host::Rect{};
  return g_fill ? host::FillScreen(surface->w, surface->h, g_shown.width, g_shown.height)
                : host::FitScreen(surface->w, surface->h, g_shown.width, g_shown.height);
}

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
  if (g_virtual) SDL_JoystickSetVirtualAxis(g_virtual, axis, int16_t(value));
}

}  // namespace sdlhost

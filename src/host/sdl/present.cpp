// The picture: what changed on the machine's screen goes into the window at most once a
// refresh, through a streaming texture with a graphics processor, or scaled into the window's
// own pixels without one; the sharp bilinear scaler for filling the window at any size.

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "host/common/frames.h"
#include "host/common/mapping.h"
#include "host/sdl/window_internal.h"
#include "machine/machine.h"

namespace sdlhost {
namespace win {

SDL_Texture* g_texture = nullptr;
SDL_Texture* g_prescaled = nullptr;
int g_prescaledW = 0, g_prescaledH = 0;
uint64_t g_frameInterval = 16667;
uint64_t g_nextPresent = 0;
bool g_forcePresent = true;
host::Frames g_frames;
bool g_surfaceStale = true;

namespace {

int g_textureW = 0, g_textureH = 0;
uint32_t g_textureFormat = 0;
std::vector<uint8_t> g_rgb;
std::vector<uint32_t> g_lineBuffer;

}  // namespace

bool TakeChanges() {
  host::Taken taken = host::TakeChanges(g_frames, Micros(), host::Track::Rows);
  if (taken == host::Taken::NewScreen) g_surfaceStale = true;
  return taken != host::Taken::Nothing;
}

namespace {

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

}  // namespace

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
  return g_fill ? host::FillScreen(outW, outH, g_frames.shown.width, g_frames.shown.height)
                : host::FitScreen(outW, outH, g_frames.shown.width, g_frames.shown.height);
}

namespace {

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
  g_frames.top = 0;
  g_frames.bottom = 1 << 30;
}

// The screen rows to send since the last present, or false when none.
bool TakeUploadRows(int& top, int& bottom) {
  top = std::max(0, g_frames.top);
  bottom = std::min(g_frames.bottom, g_frames.shown.height - 1);
  g_frames.top = 1 << 30;
  g_frames.bottom = -1;
  return top <= bottom;
}

// With a graphics processor: the screen goes into a streaming texture (only the rows that
// changed) that the processor scales into the window.
void PresentTexture() {
  SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
  SDL_RenderClear(g_renderer);
  if (!g_frames.shown.blanked && g_frames.shown.width > 0 && g_frames.shown.height > 0) {
    bool ready = false;
    if (host::DirectColour(g_frames.shown)) {
      uint32_t format = g_frames.shown.bits == 16   ? SDL_PIXELFORMAT_RGB565
                        : g_frames.shown.bits == 15 ? SDL_PIXELFORMAT_RGB555
                                                    : SDL_PIXELFORMAT_RGB888;
      bool fresh = g_texture && g_textureFormat == format && g_textureW == g_frames.shown.width &&
                   g_textureH == g_frames.shown.height;
      if (!fresh) ForceFullUpload();
      ready = EnsureTexture(format, g_frames.shown.width, g_frames.shown.height);
      int top, bottom;
      if (TakeUploadRows(top, bottom) && ready) {
        SDL_Rect rows{0, top, g_frames.shown.width, bottom - top + 1};
        ready = SDL_UpdateTexture(g_texture, &rows,
                                  g_frames.shadow.data() + size_t(top) * g_frames.shown.pitch,
                                  g_frames.shown.pitch) == 0;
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
  const int width = g_frames.shown.width, height = g_frames.shown.height;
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
    } else if (g_frames.shown.bits == 32) {
      const uint8_t* p = &g_frames.shadow[size_t(y) * g_frames.shown.pitch + 4 * size_t(x)];
      c[0] = p[2], c[1] = p[1], c[2] = p[0];
    } else {
      const uint8_t* p = &g_frames.shadow[size_t(y) * g_frames.shown.pitch + 2 * size_t(x)];
      uint32_t v = uint16_t(p[0] | p[1] << 8);
      if (g_frames.shown.bits == 16) {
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
  const int width = g_frames.shown.width, height = g_frames.shown.height;
  host::Rect r = g_fill ? host::FillScreen(surface->w, surface->h, width, height)
                        : host::FitScreen(surface->w, surface->h, width, height);
  // A whole factor needs no mixing.
  const bool sharp = g_fill && width > 0 && height > 0 && (r.w % width != 0 || r.h % height != 0);
  bool full = g_surfaceStale || !host::DirectColour(g_frames.shown) || g_frames.shown.blanked;
  if (full) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(f, 0, 0, 0));
    ForceFullUpload();
  }
  int top = 0, bottom = -1;
  if (!g_frames.shown.blanked && width > 0 && height > 0 && r.w > 0 && r.h > 0) {
    // The source: the shadow frame, or the rendered picture for the indexed modes and text.
    const uint8_t* rgb = nullptr;
    if (host::DirectColour(g_frames.shown)) {
      if (g_frames.shown.bits != 32) BuildPixelTable(f, g_frames.shown.bits);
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
          } else if (g_frames.shown.bits == 32) {
            const uint8_t* c = &g_frames.shadow[size_t(sy) * g_frames.shown.pitch + 4 * size_t(sx)];
            value = WindowPixel(f, c[2], c[1], c[0]);
          } else {
            const uint8_t* c = &g_frames.shadow[size_t(sy) * g_frames.shown.pitch + 2 * size_t(sx)];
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

}  // namespace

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

}  // namespace win

}  // namespace sdlhost

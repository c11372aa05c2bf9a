// What the Windows window shows: the machine's screen as 32-bit pixels, placed by whole
// factors or the sharp fill, drawn through GDI.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/common/frames.h"
#include "host/common/mapping.h"
#include "host/windows/window_internal.h"
#include "machine/machine.h"

namespace winhost {

// --- what the window shows -------------------------------------------------------------

host::Frames g_frames;
const host::Shown& g_shown = g_frames.shown;

namespace {

std::vector<uint32_t> g_source;  // the screen as 32-bit pixels (blue, green, red, unused)
std::vector<uint32_t> g_scaled;  // the sharp bilinear picture for the fill mode
std::vector<uint8_t> g_rgb;

}  // namespace

uint64_t Micros() {
  return uint64_t(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - g_boot).count());
}

// Whether the screen changed since it was last taken.
bool TakeChanges() {
  return host::TakeChanges(g_frames, Micros(), host::Track::Rows) != host::Taken::Nothing;
}

namespace {

// The 8-bit channel of a 5- or 6-bit one, as the SDL window widens them.
inline uint32_t Widen5(uint32_t v) {
  return v << 3 | v >> 2;
}
inline uint32_t Widen6(uint32_t v) {
  return v << 2 | v >> 4;
}

// The screen as 32-bit pixels, from the shadow frame or, for text and the indexed modes, the
// machine's own rendering.
bool BuildSource() {
  const int w = g_shown.width, h = g_shown.height;
  if (w <= 0 || h <= 0) return false;
  g_source.resize(size_t(w) * h);
  if (!host::DirectColour(g_shown)) {
    int rw = 0, rh = 0;
    machine::RenderScreen(g_rgb, rw, rh);
    if (rw != w || rh != h) return false;
    for (size_t i = 0; i < g_source.size(); ++i) {
      const uint8_t* c = &g_rgb[i * 3];
      g_source[i] = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    }
    return true;
  }
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = g_frames.shadow.data() + size_t(y) * g_shown.pitch;
    uint32_t* out = &g_source[size_t(y) * w];
    if (size_t(y + 1) * g_shown.pitch > g_frames.shadow.size()) return false;
    for (int x = 0; x < w; ++x) {
      if (g_shown.bits == 32) {
        out[x] =
            uint32_t(row[4 * x]) | uint32_t(row[4 * x + 1]) << 8 | uint32_t(row[4 * x + 2]) << 16;
        continue;
      }
      const uint32_t v = uint32_t(row[2 * x] | row[2 * x + 1] << 8);
      uint32_t r, g, b = Widen5(v & 31);
      if (g_shown.bits == 16) {
        r = Widen5(v >> 11 & 31);
        g = Widen6(v >> 5 & 63);
      } else {
        r = Widen5(v >> 10 & 31);
        g = Widen5(v >> 5 & 31);
      }
      out[x] = r << 16 | g << 8 | b;
    }
  }
  return true;
}

}  // namespace

int ClientWidth() {
  RECT r{};
  GetClientRect(g_window, &r);
  return std::max<int>(0, r.right - r.left);
}
int ClientHeight() {
  RECT r{};
  GetClientRect(g_window, &r);
  return std::max<int>(0, r.bottom - r.top);
}

Rect Placement() {
  const int w = std::max(1, g_shown.width), h = std::max(1, g_shown.height);
  return g_fill ? host::FillScreen(ClientWidth(), ClientHeight(), w, h)
                : host::FitScreen(ClientWidth(), ClientHeight(), w, h);
}

namespace {

// Sharp bilinear: the screen enlarged by the next whole factor, then filtered down to the
// placed rectangle; each window pixel mixes the (up to) four screen pixels its taps name.
void ScaleSharp(const Rect& r) {
  static std::vector<host::Tap> columns, rows;
  static int tapsFor[4] = {0, 0, 0, 0};
  const int w = g_shown.width, h = g_shown.height;
  if (tapsFor[0] != w || tapsFor[1] != r.w || tapsFor[2] != h || tapsFor[3] != r.h) {
    columns = host::SharpTaps(w, r.w);
    rows = host::SharpTaps(h, r.h);
    tapsFor[0] = w, tapsFor[1] = r.w, tapsFor[2] = h, tapsFor[3] = r.h;
  }
  g_scaled.resize(size_t(r.w) * r.h);
  for (int dy = 0; dy < r.h; ++dy) {
    const host::Tap& ty = rows[size_t(dy)];
    uint32_t* out = &g_scaled[size_t(dy) * r.w];
    if (dy > 0 && ty.a == rows[size_t(dy - 1)].a && ty.b == rows[size_t(dy - 1)].b &&
        ty.weight == rows[size_t(dy - 1)].weight) {
      std::memcpy(out, out - r.w, size_t(r.w) * 4);
      continue;
    }
    const uint32_t* upperRow = &g_source[size_t(ty.a) * w];
    const uint32_t* lowerRow = &g_source[size_t(ty.b) * w];
    for (int dx = 0; dx < r.w; ++dx) {
      const host::Tap& tx = columns[size_t(dx)];
      uint32_t mixed = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        const int p00 = int(upperRow[tx.a] >> shift & 255),
                  p01 = int(upperRow[tx.b] >> shift & 255);
        const int p10 = int(lowerRow[tx.a] >> shift & 255),
                  p11 = int(lowerRow[tx.b] >> shift & 255);
        const int upper = p00 * (256 - tx.weight) + p01 * tx.weight;
        const int lower = p10 * (256 - tx.weight) + p11 * tx.weight;
        mixed |= uint32_t((upper * (256 - ty.weight) + lower * ty.weight + 32768) >> 16) << shift;
      }
      out[dx] = mixed;
    }
  }
}

void Blit(HDC dc, const Rect& r, const uint32_t* pixels, int w, int h) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, r.x, r.y, r.w, r.h, 0, 0, w, h, pixels, &info, DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace

// Draws what was last taken from the machine into the window, black around it.
void Present(uint64_t now) {
  HDC dc = GetDC(g_window);
  const int cw = ClientWidth(), ch = ClientHeight();
  const Rect r = Placement();
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  const bool show = !g_shown.blanked && r.w > 0 && r.h > 0 && BuildSource();
  if (!show) {
    RECT all{0, 0, cw, ch};
    FillRect(dc, &all, black);
  } else {
    const RECT bands[4] = {{0, 0, cw, r.y},
                           {0, r.y + r.h, cw, ch},
                           {0, r.y, r.x, r.y + r.h},
                           {r.x + r.w, r.y, cw, r.y + r.h}};
    for (const RECT& band : bands) {
      if (band.right > band.left && band.bottom > band.top) FillRect(dc, &band, black);
    }
    const bool whole = r.w % g_shown.width == 0 && r.h % g_shown.height == 0;
    if (g_fill && !whole) {
      ScaleSharp(r);
      Blit(dc, r, g_scaled.data(), r.w, r.h);
    } else {
      Blit(dc, r, g_source.data(), g_shown.width, g_shown.height);
    }
  }
  ReleaseDC(g_window, dc);
  g_forcePresent = false;
  g_nextPresent = now + g_frameInterval;
  if (g_firstFrameMillis < 0 && show) {
    g_firstFrameMillis =
        std::chrono::duration<double, std::milli>(Clock::now() - g_processStart).count();
  }
}

// Presents when the screen changed and a refresh has passed since the last present. Returns
// whether changes wait for their refresh.
bool PresentIfChanged(uint64_t now) {
  if (now < g_nextPresent) {
    if (!g_forcePresent && TakeChanges()) g_forcePresent = true;
    return g_forcePresent;
  }
  if (TakeChanges() || g_forcePresent) Present(now);
  return false;
}

}  // namespace winhost

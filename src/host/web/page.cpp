// The page as the machine's host: the clock, the poll points, the canvas and the input.
//
// The program keeps its DOS-style loops: at a poll point where it only waits (a key wait, a
// delay spinning on the clock) the page's script sleeps (Asyncify unwinds the program to the
// browser) until an event or the next timer tick, so the page stays responsive and idle. The
// screen is compared with what was last shown at the poll points; a change asks the browser
// for one animation frame, where the changed rows go into the canvas.
#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

#include "host/common/mapping.h"
#include "host/web/page.h"
#include "machine/machine.h"
#include "machine/machine_keyboard.h"
#include "machine/record.h"

// The page's script (library.js).
extern "C" {
void kw_js_wait(int milliseconds);
void kw_js_request_frame();
void kw_js_put_image(const uint8_t* rgba, int width, int height, int left, int top, int right,
                     int bottom);
void kw_js_notice(const char* sentence);
}

namespace webhost {
namespace {

// Polls within one timer tick after which a program that draws nothing is taken to be
// waiting: the page then sleeps until the next tick or the next event.
constexpr int SpinLimit = 48;
// The longest a program that keeps running goes without letting the browser in: shorter while
// a frame waits to be drawn.
constexpr uint64_t BusyYield = 50000, FrameYield = 12000;  // microseconds

double g_bootMillis = 0;
bool g_booted = false;

// A continue catching up: the machine's time is the recording's.
bool g_catchingUp = false;
uint64_t g_replayNow = 0;
machine::RecordingPlayer g_player;
void (*g_caughtUp)() = nullptr;
double g_sessionSynced = 0;  // when the recording was last put into storage

uint64_t Micros() {
  if (g_catchingUp) return g_replayNow;
  return uint64_t(std::max(0.0, emscripten_get_now() - g_bootMillis) * 1000);
}

// --- the screen -----------------------------------------------------------------------

struct Shown {
  uint16_t mode = 0xFFFF;
  uint8_t bits = 0;
  bool blanked = false;
  int width = 0, height = 0, pitch = 0;
};
Shown g_shown;
std::vector<uint8_t> g_shadow;     // the frame buffer as last taken, then the extra region
std::vector<uint32_t> g_rgba;      // the canvas's pixels
std::vector<uint32_t> g_rgbaOf16;  // canvas pixel of every 5-6-5 (or 5-5-5) pixel
uint8_t g_tableBits = 0;
std::vector<uint8_t> g_rgb;
// The part of the screen changed since the last frame: rows and, in them, columns.
int g_uploadTop = 0, g_uploadBottom = 1 << 30;
int g_uploadLeft = 0, g_uploadRight = 1 << 30;

void UploadAll() {
  g_uploadTop = g_uploadLeft = 0;
  g_uploadBottom = g_uploadRight = 1 << 30;
}
bool g_framePending = false;
uint64_t g_lastFullCompare = 0;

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

// The bytes besides the frame buffer whose change changes the picture.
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

bool g_sawGraphics = false;  // the program has left the text screen of its start

bool TextScreenBlank() {
  const uint8_t* text = machine::TextMemory();
  for (int i = 0; i < machine::TextColumns * machine::TextRows; ++i) {
    if (text[2 * i] != ' ' && text[2 * i] != 0) return false;
  }
  return true;
}

// Compares the screen with what was last taken and copies what differs: the rows the
// graphics driver marked, and once a second the whole frame.
bool TakeChanges() {
  Shown now = CurrentScreen();
  if (now.mode != 3) g_sawGraphics = true;
  // The empty text screen of the program's end stands behind its last picture: the canvas
  // keeps the picture, until the program writes something there.
  if (now.mode == 3 && g_sawGraphics && TextScreenBlank()) {
    machine::FrameDirty = machine::DirtyRows{};
    return false;
  }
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
    UploadAll();
    return true;
  }
  if (now.blanked) return false;
  bool changed = false;
  if (extraBytes && std::memcmp(g_shadow.data() + frameBytes, extra, extraBytes) != 0) {
    std::memcpy(g_shadow.data() + frameBytes, extra, extraBytes);
    UploadAll();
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
  if (from >= to || std::memcmp(g_shadow.data() + from, frame + from, to - from) == 0) {
    return changed;
  }
  if (now.pitch <= 0 || !DirectColour(now)) {
    std::memcpy(g_shadow.data() + from, frame + from, to - from);
    UploadAll();
    return true;
  }
  // Row by row, and in each changed row the span of its changed pixels: a small change
  // (a pulsing frame) sends a small rectangle to the canvas.
  const int bytesPerPixel = now.bits == 32 ? 4 : 2;
  const size_t pitch = size_t(now.pitch);
  for (size_t row = from / pitch; row * pitch < to; ++row) {
    const size_t start = row * pitch, end = std::min(to, start + pitch);
    uint8_t* mine = g_shadow.data() + start;
    const uint8_t* theirs = frame + start;
    const size_t length = end - start;
    if (std::memcmp(mine, theirs, length) == 0) continue;
    size_t first = 0, last = length - 1;
    while (mine[first] == theirs[first]) ++first;
    while (mine[last] == theirs[last]) --last;
    std::memcpy(mine + first, theirs + first, last - first + 1);
    g_uploadTop = std::min(g_uploadTop, int(row));
    g_uploadBottom = std::max(g_uploadBottom, int(row));
    g_uploadLeft = std::min(g_uploadLeft, int(first) / bytesPerPixel);
    g_uploadRight = std::max(g_uploadRight, int(last) / bytesPerPixel);
  }
  return true;
}

// A change asks for one animation frame; nothing is drawn between two.
void CheckScreen() {
  if (TakeChanges() && !g_framePending) {
    g_framePending = true;
    kw_js_request_frame();
  }
}

// The canvas holds bytes red, green, blue, alpha: one 32-bit word, little-endian.
uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b) {
  return r | g << 8 | b << 16 | 0xFF000000u;
}

void BuildTable(uint8_t bits) {
  if (g_tableBits == bits) return;
  g_rgbaOf16.resize(65536);
  for (uint32_t p = 0; p < 65536; ++p) {
    uint32_t r, g, b;
    if (bits == 16) {
      r = p >> 11 & 31, g = p >> 5 & 63, b = p & 31;
      r = r << 3 | r >> 2, g = g << 2 | g >> 4;
    } else {
      r = p >> 10 & 31, g = p >> 5 & 31, b = p & 31;
      r = r << 3 | r >> 2, g = g << 3 | g >> 2;
    }
    b = b << 3 | b >> 2;
    g_rgbaOf16[p] = Rgba(r, g, b);
  }
  g_tableBits = bits;
}

// --- waiting ----------------------------------------------------------------------------

uint64_t g_lastYield = 0;
uint32_t g_spinTick = 0;
int g_spins = 0;

void Wait(int milliseconds) {
  kw_js_wait(std::max(0, milliseconds));
  g_lastYield = Micros();
}

int MillisToNextTick(uint64_t now) {
  // A tick is 65536 / 1193180 seconds.
  uint64_t ticks = now * 1193180 / (65536ull * 1000000ull);
  uint64_t next = ((ticks + 1) * 65536ull * 1000000ull + 1193179) / 1193180;
  return int((next - now + 999) / 1000);
}

void Poll(machine::PollKind kind) {
  AudioPoll();
  uint64_t now = Micros();
  // What the recording gained goes into storage, at most once a second.
  if (const double real = emscripten_get_now();
      machine::RecordingSession() && real - g_sessionSynced >= 1000) {
    g_sessionSynced = real;
    SyncSession(false);
  }
  if (kind == machine::PollKind::KeyWait) {
    // Nothing happens before a key: show what the program left, then sleep until an event,
    // waking for the sound card's next block.
    CheckScreen();
    int timeout = 500;
    uint64_t deadline = machine::NextAudioDeadline();
    if (deadline != UINT64_MAX) {
      timeout = deadline <= now ? 0 : std::min<int64_t>(timeout, int64_t((deadline - now) / 1000));
    }
    Wait(timeout);
    g_spins = 0;
    return;
  }
  // A program that polls again and again within one tick without drawing is waiting for the
  // clock or for input.
  uint32_t tick = machine::TickCount();
  if (tick != g_spinTick) {
    g_spinTick = tick;
    g_spins = 0;
  } else if (++g_spins >= SpinLimit) {
    // What it drew goes to the canvas at the next animation frame, while it sleeps.
    g_spins = 0;
    CheckScreen();
    Wait(MillisToNextTick(now));
    return;
  }
  if (now - g_lastYield >= (g_framePending ? FrameYield : BusyYield)) {
    CheckScreen();
    Wait(0);
  }
}

uint64_t Elapsed() {
  return Micros();
}

void ContinuePoll(machine::PollKind kind) {
  if (g_catchingUp) {
    if (machine::PlayPoll(g_player)) {
      g_replayNow = g_player.now;
      return;
    }
    g_catchingUp = false;
    // The machine's time goes on from where the recording's stood, the question not counted.
    g_bootMillis = emscripten_get_now() - double(g_replayNow) / 1000;
    if (g_caughtUp) g_caughtUp();
    g_bootMillis = emscripten_get_now() - double(g_replayNow) / 1000;
    g_lastYield = g_lastFullCompare = Micros();
  }
  Poll(kind);
}

// --- the pointer ------------------------------------------------------------------------

int g_pointerX = 0, g_pointerY = 0;  // screen pixel under the pointer
bool g_warped = false;               // the program set the position; the pointer has not moved
int g_warpX = -1, g_warpY = -1;

void UpdateMouse(uint16_t buttons) {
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

// A page cannot move the player's pointer: the program's position stands until the pointer
// moves off the pixel that shows it.
void MouseWarped() {
  if (g_catchingUp) return;  // the pointer is the player's, not the replay's
  const machine::MouseState& m = machine::Mouse();
  host::MouseToPixel(m.x, m.y, std::max(1, g_shown.width), std::max(1, g_shown.height), m.minX,
                     m.maxX, m.minY, m.maxY, g_warpX, g_warpY);
  g_warped = true;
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

}  // namespace

uint64_t MachineMicros() {
  return Micros();
}

void BootMachine() {
  g_catchingUp = false;
  g_bootMillis = emscripten_get_now();
  machine::Host host;
  host.Elapsed = Elapsed;
  host.Poll = Poll;
  host.MouseWarped = MouseWarped;
  host.FilesChanged = FilesChanged;
  machine::Boot(host, TimeOfDayHundredths());
  g_booted = true;
}

void BootContinue(const machine::SessionRecording& recording, void (*caughtUp)()) {
  g_player = machine::RecordingPlayer{};
  g_player.recording = &recording;
  g_replayNow = 0;
  g_catchingUp = true;
  g_caughtUp = caughtUp;
  machine::Host host;
  host.Elapsed = Elapsed;
  host.Poll = ContinuePoll;
  host.MouseWarped = MouseWarped;
  // The replay writes in its scratch folder: nothing of it is stored or offered for download.
  host.FilesChanged = [](const std::string& hostPath) {
    return g_catchingUp || FilesChanged(hostPath);
  };
  machine::Boot(host, recording.bootHundredths);
  machine::ApplyRecordedSetting(recording);
  g_booted = true;
}

bool CatchingUp() {
  return g_catchingUp;
}

void ShowLastScreen() {
  TakeChanges();
  kw_present();
}

bool EndedQuietly() {
  return machine::CurrentMode() == 3 && TextScreenBlank();
}

void ForgetScreen() {
  g_shown = Shown{};
  g_shadow.clear();
  g_sawGraphics = false;
  UploadAll();
}

void Notice(const std::string& sentence) {
  kw_js_notice(sentence.c_str());
}

}  // namespace webhost

using namespace webhost;

extern "C" {

EMSCRIPTEN_KEEPALIVE void kw_key(int place, int modifiers, int codePoint, int letter) {
  if (!g_booted) return;
  const machine::KeyPress press =
      machine::TranslateKey(uint16_t(place), modifiers & 1, modifiers & 2,
                            char(letter >= 'a' && letter <= 'z' ? letter : 0));
  if (press.word) {
    machine::PushKey(press.word);
    return;
  }
  if (press.keypadDigit || press.keypadMove) {
    // NumLock chose: the key types its digit, or it moves.
    if (codePoint && uint32_t(codePoint) == (press.keypadDigit & 0xFFu)) {
      machine::PushKey(press.keypadDigit);
    } else if (press.keypadMove) {
      machine::PushKey(press.keypadMove);
    }
    return;
  }
  uint8_t character;
  if (codePoint && machine::Cp437OfCodePoint(uint32_t(codePoint), character)) {
    // A character typed on a key carries the key's scan code; one from a key the table does
    // not know carries none, as characters entered with Alt on the keypad do.
    machine::PushKey(uint16_t(press.scan << 8 | character));
  }
}

EMSCRIPTEN_KEEPALIVE void kw_pointer(double x, double y, double w, double h, int buttons) {
  if (!g_booted) return;
  int width = std::max(1, g_shown.width), height = std::max(1, g_shown.height);
  int px, py;
  host::OutputToScreen(host::Rect{0, 0, std::max(1, int(w)), std::max(1, int(h))}, width, height,
                       x * std::max(1, int(w)) / std::max(1.0, w),
                       y * std::max(1, int(h)) / std::max(1.0, h), px, py);
  if (!(g_warped && px == g_warpX && py == g_warpY)) {
    g_warped = false;
    g_pointerX = px;
    g_pointerY = py;
  }
  UpdateMouse(uint16_t(buttons & 7));
}

EMSCRIPTEN_KEEPALIVE void kw_present() {
  g_framePending = false;
  const int width = g_shown.width, height = g_shown.height;
  if (width <= 0 || height <= 0) return;
  g_rgba.resize(size_t(width) * height);
  int top = std::max(0, g_uploadTop), bottom = std::min(g_uploadBottom, height - 1);
  int left = std::max(0, g_uploadLeft), right = std::min(g_uploadRight, width - 1);
  g_uploadTop = g_uploadLeft = 1 << 30;
  g_uploadBottom = g_uploadRight = -1;
  if (g_shown.blanked) {
    std::fill(g_rgba.begin(), g_rgba.end(), Rgba(0, 0, 0));
    top = left = 0, bottom = height - 1, right = width - 1;
  } else if (DirectColour(g_shown) && g_shown.bits != 32) {
    BuildTable(g_shown.bits);
    for (int y = top; y <= bottom; ++y) {
      const uint8_t* row = g_shadow.data() + size_t(y) * g_shown.pitch;
      uint32_t* out = g_rgba.data() + size_t(y) * width;
      for (int x = left; x <= right; ++x) {
        out[x] = g_rgbaOf16[uint16_t(row[2 * x] | row[2 * x + 1] << 8)];
      }
    }
  } else if (DirectColour(g_shown)) {
    for (int y = top; y <= bottom; ++y) {
      const uint8_t* row = g_shadow.data() + size_t(y) * g_shown.pitch;
      uint32_t* out = g_rgba.data() + size_t(y) * width;
      for (int x = left; x <= right; ++x) out[x] = Rgba(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    }
  } else {
    // Text and the indexed modes: the monitor's picture as a whole.
    int w = 0, h = 0;
    machine::RenderScreen(g_rgb, w, h);
    if (w != width || h != height) return;
    for (size_t i = 0; i < g_rgba.size(); ++i) {
      g_rgba[i] = Rgba(g_rgb[3 * i], g_rgb[3 * i + 1], g_rgb[3 * i + 2]);
    }
    top = left = 0, bottom = height - 1, right = width - 1;
  }
  if (top > bottom || left > right) return;
  kw_js_put_image(reinterpret_cast<const uint8_t*>(g_rgba.data()), width, height, left, top, right,
                  bottom);
}

EMSCRIPTEN_KEEPALIVE int kw_close_guarded() {
  return machine::CloseGuarded() ? 1 : 0;
}

}  // extern "C"

// The page as the machine's host: the clock, the poll points, the canvas and the input.
//
// The program keeps its DOS-style loops: at a poll point where it only waits (a key wait, a
// delay spinning on the clock) the page's script sleeps (Asyncify unwinds the program to the
// browser) until an event or the next timer tick, so the page stays responsive and idle. The
// screen is compared with what was last shown at the poll points; a change asks the browser
// for one animation frame, where the changed rows go into the canvas.
#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/common/clock.h"
#include "host/common/frames.h"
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

// What was last taken from the screen, the shadow copy of its bytes, and the part changed
// since the last frame: rows and, in them, columns.
host::Frames g_frames;
std::vector<uint32_t> g_rgba;      // the canvas's pixels
std::vector<uint32_t> g_rgbaOf16;  // canvas pixel of every 5-6-5 (or 5-5-5) pixel
uint8_t g_tableBits = 0;
std::vector<uint8_t> g_rgb;
bool g_framePending = false;

bool TextScreenBlank() {
  const uint8_t* text = machine::TextMemory();
  for (int i = 0; i < machine::TextColumns * machine::TextRows; ++i) {
    if (text[2 * i] != ' ' && text[2 * i] != 0) return false;
  }
  return true;
}

// Takes what changed on the screen since the last look into the shadow frame.
bool TakeChanges() {
  // The empty text screen of the program's end stands behind its last picture: the canvas
  // keeps the picture, until the program writes something there.
  if (machine::CurrentMode() == 3 && g_frames.sawGraphics && TextScreenBlank()) {
    machine::FrameDirty = machine::DirtyRows{};
    return false;
  }
  return host::TakeChanges(g_frames, Micros(), host::Track::RowsAndColumns) != host::Taken::Nothing;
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
host::Spins g_spins;

void Wait(int milliseconds) {
  kw_js_wait(std::max(0, milliseconds));
  g_lastYield = Micros();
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
    g_spins.count = 0;
    return;
  }
  // A program that polls again and again within one tick without drawing is waiting for the
  // clock or for input.
  if (g_spins.Spun(machine::TickCount())) {
    // What it drew goes to the canvas at the next animation frame, while it sleeps.
    CheckScreen();
    Wait(host::MillisToNextTick(now));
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
    g_lastYield = g_frames.lastFullCompare = Micros();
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
  host::PixelToMouse(g_pointerX, g_pointerY, std::max(1, g_frames.shown.width),
                     std::max(1, g_frames.shown.height), m.minX, m.maxX, m.minY, m.maxY, ux, uy);
  machine::SetMouseFromHost(ux, uy, buttons);
}

// A page cannot move the player's pointer: the program's position stands until the pointer
// moves off the pixel that shows it.
void MouseWarped() {
  if (g_catchingUp) return;  // the pointer is the player's, not the replay's
  const machine::MouseState& m = machine::Mouse();
  host::MouseToPixel(m.x, m.y, std::max(1, g_frames.shown.width),
                     std::max(1, g_frames.shown.height), m.minX, m.maxX, m.minY, m.maxY, g_warpX,
                     g_warpY);
  g_warped = true;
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
  machine::Boot(host, host::TimeOfDayHundredths());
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
  g_frames.shown = host::Shown{};
  g_frames.shadow.clear();
  g_frames.sawGraphics = false;
  g_frames.ChangeAll();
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
  int width = std::max(1, g_frames.shown.width), height = std::max(1, g_frames.shown.height);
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
  const int width = g_frames.shown.width, height = g_frames.shown.height;
  if (width <= 0 || height <= 0) return;
  g_rgba.resize(size_t(width) * height);
  int top = std::max(0, g_frames.top), bottom = std::min(g_frames.bottom, height - 1);
  int left = std::max(0, g_frames.left), right = std::min(g_frames.right, width - 1);
  g_frames.top = g_frames.left = 1 << 30;
  g_frames.bottom = g_frames.right = -1;
  if (g_frames.shown.blanked) {
    std::fill(g_rgba.begin(), g_rgba.end(), Rgba(0, 0, 0));
    top = left = 0, bottom = height - 1, right = width - 1;
  } else if (host::DirectColour(g_frames.shown) && g_frames.shown.bits != 32) {
    BuildTable(g_frames.shown.bits);
    for (int y = top; y <= bottom; ++y) {
      const uint8_t* row = g_frames.shadow.data() + size_t(y) * g_frames.shown.pitch;
      uint32_t* out = g_rgba.data() + size_t(y) * width;
      for (int x = left; x <= right; ++x) {
        out[x] = g_rgbaOf16[uint16_t(row[2 * x] | row[2 * x + 1] << 8)];
      }
    }
  } else if (host::DirectColour(g_frames.shown)) {
    for (int y = top; y <= bottom; ++y) {
      const uint8_t* row = g_frames.shadow.data() + size_t(y) * g_frames.shown.pitch;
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

// The player's input from SDL's events: keys and the text they type into the machine's
// keyboard buffer, the pointer and its buttons into the mouse driver, the game controllers'
// buttons and sticks as keys; the window's own events (closing, resizing, F11, F12).

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "host/common/mapping.h"
#include "host/sdl/keys.h"
#include "host/sdl/window_internal.h"
#include "machine/machine.h"

namespace sdlhost {
namespace win {

std::vector<SDL_GameController*> g_pads;
uint16_t g_heldWord = 0;
uint64_t g_nextRepeat = 0;
int g_stickX = 0, g_stickY = 0;

namespace {

KeyPress g_lastKey;                  // the last key pressed, for the text it sends
int g_pointerX = 0, g_pointerY = 0;  // screen pixel under the host pointer
bool g_warped = false;               // the program set the position; the pointer has not moved
int g_warpX = -1, g_warpY = -1;

}  // namespace

void PushKey(uint16_t word) {
  if (!machine::PushKey(word)) return;
  ++g_stats.keys;
  if (g_keyWatch.state == KeyWatch::State::None) {
    g_keyWatch.state = KeyWatch::State::Waiting;
    g_keyWatch.at = Micros();
  }
}

namespace {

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
  host::PixelToMouse(g_pointerX, g_pointerY, std::max(1, g_frames.shown.width),
                     std::max(1, g_frames.shown.height), m.minX, m.maxX, m.minY, m.maxY, ux, uy);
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
  host::OutputToScreen(Placement(), std::max(1, g_frames.shown.width),
                       std::max(1, g_frames.shown.height), ox, oy, px, py);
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

}  // namespace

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
      g_frames.top = 0;
      g_frames.bottom = 1 << 30;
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

void MouseWarped() {
  if (g_catchingUp) return;  // the pointer is the player's, not the replay's
  if (!g_window || SDL_GetMouseFocus() != g_window) return;  // never pull the pointer in
  const machine::MouseState& m = machine::Mouse();
  int width = std::max(1, g_frames.shown.width), height = std::max(1, g_frames.shown.height);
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

}  // namespace win

}  // namespace sdlhost

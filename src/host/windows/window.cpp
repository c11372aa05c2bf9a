#include "host/windows/window.h"

#include "host/windows/window_internal.h"

#include <windows.h>
#include <xinput.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "host/common/clock.h"
#include "host/common/frames.h"
#include "host/common/mapping.h"
#include "host/windows/scancodes.h"
#include "machine/machine.h"
#include "machine/machine_keyboard.h"
#include "machine/record.h"

namespace winhost {

HWND g_window = nullptr;
const Clock::time_point g_processStart = Clock::now();
Clock::time_point g_boot = g_processStart;
uint64_t g_frameInterval = 16667;  // microseconds per display refresh
uint64_t g_nextPresent = 0, g_nextPump = 0;
bool g_forcePresent = true;
bool g_fill = false;
bool g_fullscreen = false;
RECT g_windowed{0, 0, BaseWidth, BaseHeight};  // the client area when not fullscreen
double g_firstFrameMillis = -1;

namespace {

// --- fullscreen: borderless on the window's monitor ------------------------------------

void NoteWindowed() {
  if (g_fullscreen || IsIconic(g_window) || IsZoomed(g_window)) return;
  RECT r{};
  GetClientRect(g_window, &r);
  POINT origin{0, 0};
  ClientToScreen(g_window, &origin);
  g_windowed = RECT{origin.x, origin.y, origin.x + r.right, origin.y + r.bottom};
}

// The outer rectangle of a window whose client area is `client`: its frame as thick as the
// density of the monitor the window is on makes it (Windows 10 1607 on), else the system's.
RECT OuterOf(RECT client) {
  HMODULE user = GetModuleHandleW(L"user32.dll");
  using ForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  using DpiOf = UINT(WINAPI*)(HWND);
  static const auto adjust = Lookup<ForDpi>(user, "AdjustWindowRectExForDpi");
  static const auto dpiOf = Lookup<DpiOf>(user, "GetDpiForWindow");
  const UINT dpi = g_window && dpiOf ? dpiOf(g_window) : 0;
  if (adjust && dpi) {
    adjust(&client, WindowedStyle, FALSE, 0, dpi);
  } else {
    AdjustWindowRectEx(&client, WindowedStyle, FALSE, 0);
  }
  return client;
}

void SetFullscreen(bool on) {
  if (on == g_fullscreen) return;
  if (on) {
    NoteWindowed();
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(g_window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& m = monitor.rcMonitor;
    g_fullscreen = true;
    SetWindowLongPtrW(g_window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    SetWindowPos(g_window, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                 SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  } else {
    g_fullscreen = false;
    SetWindowLongPtrW(g_window, GWL_STYLE, WindowedStyle | WS_VISIBLE);
    const RECT outer = OuterOf(g_windowed);
    SetWindowPos(g_window, HWND_NOTOPMOST, outer.left, outer.top, outer.right - outer.left,
                 outer.bottom - outer.top, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  }
  g_forcePresent = true;
}

// --- messages ----------------------------------------------------------------------------

enum class Mode { Game, Playback, Holding };
Mode g_mode = Mode::Game;
// Playing a recording: Space pauses, + and - change the speed, Esc or the close button ends.
double g_speed = 1;
bool g_paused = false, g_playEnded = false, g_holdEnded = false;

uint16_t ButtonBit(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      return 1;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      return 2;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      return 4;
    default:
      return 0;
  }
}

void PlaybackKey(WPARAM vk) {
  switch (vk) {
    case VK_SPACE:
      g_paused = !g_paused;
      break;
    case VK_OEM_PLUS:
    case VK_ADD:
      g_speed = std::min(8.0, g_speed * 2);
      break;
    case VK_OEM_MINUS:
    case VK_SUBTRACT:
      g_speed = std::max(0.25, g_speed / 2);
      break;
    case VK_ESCAPE:
      g_playEnded = true;
      break;
    default:
      break;
  }
  machine::EnableAudioQueue(!g_paused && g_speed == 1);
}

// A key of the keyboard (WM_KEYDOWN or WM_SYSKEYDOWN); true when it was handled.
bool KeyDown(WPARAM vk, LPARAM lParam) {
  const bool repeat = (lParam & (1 << 30)) != 0;
  const bool alt = (lParam & (1 << 29)) != 0;
  const uint8_t scan = uint8_t(lParam >> 16 & 0xFF);
  const bool extended = (lParam & (1 << 24)) != 0;
  const uint16_t place = KeyPlaceOfScanCode(scan, extended);
  FlushKeypad();
  // The window's own keys: fullscreen (F11, Alt+Enter) and the scaling (F12). The Enter of
  // Alt+Enter never reaches the game.
  if (place == machine::keyplace::F11 || (alt && vk == VK_RETURN)) {
    if (!repeat) SetFullscreen(!g_fullscreen);
    g_lastKey = machine::KeyPress{};
    return true;
  }
  if (place == machine::keyplace::F12) {
    if (!repeat) {
      g_fill = !g_fill;
      g_forcePresent = true;
    }
    g_lastKey = machine::KeyPress{};
    return true;
  }
  if (alt && vk == VK_F4) return false;  // the system's close
  if (g_mode == Mode::Holding) {
    g_holdEnded = true;
    return true;
  }
  if (g_mode == Mode::Playback) {
    if (!repeat) PlaybackKey(vk);
    return true;
  }
  if (!place) return true;
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  // AltGr comes as Ctrl with the right Alt: its characters come as text, not as Ctrl keys.
  const bool altGr = (GetKeyState(VK_RMENU) & 0x8000) != 0;
  const bool ctrl = !altGr && (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  const char letter = vk >= 'A' && vk <= 'Z' ? char('a' + (vk - 'A')) : 0;
  g_lastKey = machine::TranslateKey(place, shift, ctrl, letter);
  if (g_lastKey.word) PushKey(g_lastKey.word);
  return true;
}

void RequestClose() {
  if (g_mode == Mode::Playback) {
    g_playEnded = true;
  } else if (g_mode == Mode::Holding) {
    g_holdEnded = true;
  } else {
    machine::RequestClose();
    // Wakes a program that waits for a key, so that it sees the request.
    machine::PushKey(0);
  }
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) FlushKeypad();
  switch (message) {
    case WM_CLOSE:
      RequestClose();
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (KeyDown(wParam, lParam)) return 0;
      break;
    case WM_SYSCHAR:
      // Alt and a key: no menu to open, and no beep.
      return 0;
    case WM_SYSCOMMAND:
      // Alt or F10 alone would enter the window's menu, and the next key would go there.
      if ((wParam & 0xFFF0) == SC_KEYMENU && lParam == 0) return 0;
      break;
    case WM_CHAR: {
      if (g_mode != Mode::Game) return 0;
      const wchar_t unit = wchar_t(wParam);
      if (unit >= 0xD800 && unit < 0xDC00) {
        g_highSurrogate = unit;
        return 0;
      }
      uint32_t cp = unit;
      if (unit >= 0xDC00 && unit < 0xE000) {
        cp = g_highSurrogate ? 0x10000 + ((uint32_t(g_highSurrogate) - 0xD800) << 10) +
                                   (uint32_t(unit) - 0xDC00)
                             : 0xFFFD;
      }
      g_highSurrogate = 0;
      HandleCharacter(cp);
      return 0;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: {
      if (g_mode == Mode::Holding && message != WM_MOUSEMOVE && ButtonBit(message)) {
        g_holdEnded = true;
        return 0;
      }
      if (g_mode != Mode::Game) return 0;
      PointerAt(short(LOWORD(lParam)), short(HIWORD(lParam)));
      const uint16_t bit = ButtonBit(message);
      const bool down =
          message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
      if (bit) g_buttons = uint16_t(down ? g_buttons | bit : g_buttons & ~bit);
      // A drag goes on outside the window until the buttons are let go.
      if (bit && down) SetCapture(window);
      if (bit && !down && !g_buttons) ReleaseCapture();
      UpdateMouse();
      return 0;
    }
    case WM_KILLFOCUS:
      if (g_buttons) {
        // Buttons let go outside the window send nothing here.
        g_buttons = 0;
        if (g_mode == Mode::Game) UpdateMouse();
      }
      break;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      // Drawn again at once from what was last taken from the machine: while the window is
      // moved or sized the system holds the program in its own loop, and the picture follows.
      if (!g_frames.shadow.empty()) {
        Present(Micros());
      } else {
        g_forcePresent = true;
        g_nextPresent = 0;
      }
      return 0;
    }
    case WM_SIZE:
    case WM_MOVE:
      NoteWindowed();
      g_forcePresent = true;
      break;
    case WM_DPICHANGED: {
      // Moved to a monitor of another density: the system's suggestion keeps its size there.
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      if (!g_fullscreen) {
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    }
    case WM_GETMINMAXINFO: {
      RECT smallest = OuterOf(RECT{0, 0, 320, 240});
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      info->ptMinTrackSize.x = smallest.right - smallest.left;
      info->ptMinTrackSize.y = smallest.bottom - smallest.top;
      return 0;
    }
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
        return TRUE;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void Drain() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      RequestClose();
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  FlushKeypad();
  PollPads(Micros());
}

// Sleeps until a message arrives or `timeoutMs` pass, and handles what came.
void WaitForMessage(int timeoutMs) {
  ++g_stats.sleeps;
  MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(std::max(1, timeoutMs)), QS_ALLINPUT);
  Drain();
}

// --- the host ------------------------------------------------------------------------------

// The machine's time moves at its poll points only: what the program reads between two of
// them is the same instant (and a recording can hold it).
uint64_t g_machineNow = 0;
host::Spins g_spins;

uint64_t Elapsed() {
  return g_machineNow;
}

void PollHost(machine::PollKind kind) {
  ++g_stats.polls;
  uint64_t now = Micros();
  if (kind == machine::PollKind::KeyWait) {
    // The program can do nothing until a key arrives: draw what it left, then sleep until the
    // next message, a present held back by the refresh, the card's next block or a held
    // direction's repeat.
    const bool held = PresentIfChanged(now);
    int timeout = held ? int((g_nextPresent - now + 999) / 1000) : 500;
    uint64_t deadline = machine::NextAudioDeadline();
    if (g_heldWord) deadline = std::min(deadline, g_nextRepeat);
    if (g_xinputGetState) deadline = std::min(deadline, g_nextPadPoll);
    if (deadline != UINT64_MAX) {
      timeout = deadline <= now ? 0 : std::min<int64_t>(timeout, int64_t((deadline - now) / 1000));
    }
    WaitForMessage(timeout);
    PresentIfChanged(Micros());
    g_spins.Reset();
    return;
  }
  if (now >= g_nextPump) {
    Drain();
    g_nextPump = now + PumpInterval;
  }
  if (now >= g_nextPresent) PresentIfChanged(now);
  // A program that polls again and again within one tick without drawing is waiting for the
  // clock or for input: the processor rests until either comes.
  if (!g_spins.Spun(host::TickAt(now))) return;
  if (TakeChanges()) {
    g_forcePresent = true;  // still drawing: shown at the next refresh, no sleep
    return;
  }
  now = Micros();
  int timeout = host::MillisToNextTick(now);
  if (g_forcePresent && g_nextPresent > now) {
    timeout = std::min(timeout, int((g_nextPresent - now + 999) / 1000));
  }
  WaitForMessage(timeout);
}

void Poll(machine::PollKind kind) {
  PollHost(kind);
  g_machineNow = Micros();
}

// Playing a recording, at the speed it was played.
machine::RecordingPlayer g_player;
double g_paced = 0;
Clock::time_point g_pacedAt;
std::atomic<uint64_t> g_playClock{0};

void PacePlayback() {
  const auto now = Clock::now();
  if (!g_paused) {
    g_paced += std::chrono::duration<double, std::micro>(now - g_pacedAt).count() * g_speed;
  }
  g_pacedAt = now;
  g_playClock.store(uint64_t(g_paced));
}

void PlaybackPoll(machine::PollKind) {
  ++g_stats.polls;
  if (!machine::PlayPoll(g_player)) {
    PresentIfChanged(Micros());
    while (!g_playEnded) {
      WaitForMessage(500);
      PresentIfChanged(Micros());
    }
    throw machine::MachineStop{g_player.recording->ended ? g_player.recording->exitStatus : 0};
  }
  const uint64_t target = g_player.now;
  for (;;) {
    PacePlayback();
    Drain();
    if (g_playEnded) throw machine::MachineStop{0};
    if (g_paced >= double(target)) break;
    const uint64_t now = Micros();
    if (now >= g_nextPresent) PresentIfChanged(now);
    const double wait = g_paused ? 50000 : (double(target) - g_paced) / g_speed;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(std::clamp(wait / 1000, 1.0, 50.0)),
                              QS_ALLINPUT);
  }
  const uint64_t now = Micros();
  if (now >= g_nextPresent) PresentIfChanged(now);
  g_machineNow = target;
}

uint64_t PlaybackClock() {
  return g_playClock.load();
}

// Continuing a recorded session: the recording drives the machine at full speed, with nothing
// shown and nothing heard, to its last poll point; there the session goes on live, its clock
// on from the recording's.
bool g_catchingUp = false;
void (*g_caughtUp)() = nullptr;
Clock::time_point g_catchUpStart, g_titleShown;

void ContinuePoll(machine::PollKind kind) {
  if (g_catchingUp) {
    ++g_stats.polls;
    if (machine::PlayPoll(g_player)) {
      g_machineNow = g_player.now;
      // Longer than half a second: how far it is, in the window's title.
      if ((g_player.poll & 4095) == 0) {
        const auto now = Clock::now();
        if (now - g_catchUpStart > std::chrono::milliseconds(500) &&
            now - g_titleShown > std::chrono::milliseconds(100)) {
          g_titleShown = now;
          const uint64_t last = std::max<uint64_t>(1, g_player.recording->lastPoll);
          const std::wstring title = L"Kryptwalk (catching up: " +
                                     std::to_wstring(int(g_player.poll * 100 / last)) + L"%)";
          SetWindowTextW(g_window, title.c_str());
        }
      }
      return;
    }
    g_catchingUp = false;
    SetWindowTextW(g_window, L"Kryptwalk");
    if (g_caughtUp) g_caughtUp();
    // The machine's time goes on from where the recording's stood.
    g_boot = Clock::now() - std::chrono::microseconds(g_machineNow);
    g_nextPresent = g_nextPump = g_nextRepeat = g_nextPadPoll = 0;
    g_spins.Reset();
    g_forcePresent = true;
  }
  Poll(kind);
}

// The program moved the mouse: the pointer follows, where it is over the window of the game
// the player is using (it is never pulled in from elsewhere).
void MouseWarped() {
  if (g_catchingUp) return;  // the pointer is the player's, not the replay's
  if (!g_window || GetForegroundWindow() != g_window) return;
  POINT cursor;
  RECT client;
  if (!GetCursorPos(&cursor) || !ScreenToClient(g_window, &cursor) ||
      !GetClientRect(g_window, &client) || !PtInRect(&client, cursor)) {
    return;
  }
  const machine::MouseState& m = machine::Mouse();
  const int width = std::max(1, g_shown.width), height = std::max(1, g_shown.height);
  int px, py;
  host::MouseToPixel(m.x, m.y, width, height, m.minX, m.maxX, m.minY, m.maxY, px, py);
  double ox, oy;
  host::ScreenToOutput(Placement(), width, height, px, py, ox, oy);
  POINT target{LONG(ox), LONG(oy)};
  ClientToScreen(g_window, &target);
  SetCursorPos(target.x, target.y);
  g_warped = true;
  g_warpX = px;
  g_warpY = py;
}

void ResetWindowTimes() {
  g_nextPresent = g_nextPump = g_nextRepeat = g_nextPadPoll = 0;
  g_spins.Reset();
  g_boot = Clock::now();
  g_machineNow = 0;
}

// Per-monitor DPI awareness where the system has it (Windows 10 1703 on), looked up at run
// time so that older systems (and Wine) start all the same; else the whole system's.
void BecomeDpiAware() {
  HMODULE user = GetModuleHandleW(L"user32.dll");
  using SetContext = BOOL(WINAPI*)(HANDLE);
  auto setContext = Lookup<SetContext>(user, "SetProcessDpiAwarenessContext");
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
  if (setContext && setContext(reinterpret_cast<HANDLE>(intptr_t(-4)))) return;
  using SetAware = BOOL(WINAPI*)();
  auto setAware = Lookup<SetAware>(user, "SetProcessDPIAware");
  if (setAware) setAware();
}

}  // namespace

uint64_t MachineMicros() {
  return Micros();
}

void* GameWindow() {
  return g_window;
}

bool OpenWindow(const host::WindowSettings& settings, std::string& error) {
  BecomeDpiAware();
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;  // a new size paints the whole window
  type.lpfnWndProc = WindowProc;
  type.hInstance = instance;
  type.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  type.hIconSm = type.hIcon;
  type.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  type.lpszClassName = L"Kryptwalk";
  if (!RegisterClassExW(&type) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    error = "cannot make a window (RegisterClassEx failed, error " +
            std::to_string(GetLastError()) + ")";
    return false;
  }
  RECT usable{0, 0, 1024, 768};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &usable, 0);
  Rect place;
  if (settings.known) {
    // The work area of the monitor the remembered window's middle is on.
    const POINT centre{settings.x + settings.width / 2, settings.y + settings.height / 2};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromPoint(centre, MONITOR_DEFAULTTONEAREST), &monitor)) {
      usable = monitor.rcWork;
    }
    place = host::OntoDesktop(
        Rect{settings.x, settings.y, settings.width, settings.height},
        Rect{usable.left, usable.top, usable.right - usable.left, usable.bottom - usable.top});
  } else {
    const int uw = usable.right - usable.left, uh = usable.bottom - usable.top;
    const int scale = host::FirstScale(uw, uh, BaseWidth, BaseHeight);
    place = Rect{usable.left + (uw - BaseWidth * scale) / 2,
                 usable.top + (uh - BaseHeight * scale) / 2, BaseWidth * scale, BaseHeight * scale};
  }
  g_fill = settings.fill;
  g_windowed = RECT{place.x, place.y, place.x + place.w, place.y + place.h};
  const RECT outer = OuterOf(g_windowed);
  g_window = CreateWindowExW(0, L"Kryptwalk", L"Kryptwalk", WindowedStyle, outer.left, outer.top,
                             outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                             instance, nullptr);
  if (!g_window) {
    error = "cannot make a window (CreateWindowEx failed, error " + std::to_string(GetLastError()) +
            ")";
    return false;
  }
  ShowWindow(g_window, SW_SHOWNORMAL);
  // A window made before the program's first window-show may come up behind others.
  SetForegroundWindow(g_window);
  if (settings.fullscreen) SetFullscreen(true);
  HDC dc = GetDC(g_window);
  const int refresh = GetDeviceCaps(dc, VREFRESH);
  ReleaseDC(g_window, dc);
  if (refresh >= 30) g_frameInterval = 1000000 / uint64_t(refresh);
  LoadXInput();
  Drain();
  return true;
}

host::WindowSettings CurrentWindowSettings() {
  host::WindowSettings s;
  s.known = true;
  if (g_window) NoteWindowed();
  s.x = int(g_windowed.left);
  s.y = int(g_windowed.top);
  s.width = std::max(160, int(g_windowed.right - g_windowed.left));
  s.height = std::max(120, int(g_windowed.bottom - g_windowed.top));
  s.fullscreen = g_fullscreen;
  s.fill = g_fill;
  return s;
}

void BootMachine() {
  ResetWindowTimes();
  g_mode = Mode::Game;
  machine::Host callbacks;
  callbacks.Elapsed = Elapsed;
  callbacks.Poll = Poll;
  callbacks.MouseWarped = MouseWarped;
  machine::Boot(callbacks, host::TimeOfDayHundredths());
}

uint64_t (*BootPlayback(const machine::SessionRecording& recording))() {
  ResetWindowTimes();
  g_mode = Mode::Playback;
  g_player = machine::RecordingPlayer{};
  g_player.recording = &recording;
  g_speed = 1;
  g_paused = g_playEnded = false;
  g_paced = 0;
  g_pacedAt = Clock::now();
  g_playClock.store(0);
  machine::Host callbacks;
  callbacks.Elapsed = Elapsed;
  callbacks.Poll = PlaybackPoll;
  machine::Boot(callbacks, recording.bootHundredths);
  machine::ApplyRecordedSetting(recording);
  return PlaybackClock;
}

void BootContinue(const machine::SessionRecording& recording, void (*caughtUp)()) {
  ResetWindowTimes();
  g_mode = Mode::Game;
  g_player = machine::RecordingPlayer{};
  g_player.recording = &recording;
  g_catchingUp = true;
  g_caughtUp = caughtUp;
  g_catchUpStart = g_titleShown = Clock::now();
  machine::Host callbacks;
  callbacks.Elapsed = Elapsed;
  callbacks.Poll = ContinuePoll;
  callbacks.MouseWarped = MouseWarped;
  machine::Boot(callbacks, recording.bootHundredths);
  machine::ApplyRecordedSetting(recording);
}

bool CatchingUp() {
  return g_catchingUp;
}

void ForgetKeys() {
  MSG msg;
  while (PeekMessageW(&msg, g_window, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
  }
}

void HoldTextScreen() {
  g_mode = Mode::Holding;
  g_holdEnded = false;
  g_forcePresent = true;
  PresentIfChanged(Micros() + g_frameInterval);
  while (!g_holdEnded) {
    WaitForMessage(500);
    if (g_forcePresent) PresentIfChanged(Micros() + g_frameInterval);
  }
}

void CloseWindow() {
  if (g_window) DestroyWindow(g_window);
  g_window = nullptr;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

bool SawGraphicsMode() {
  return g_frames.sawGraphics || machine::CurrentMode() != 3;
}

double FirstFrameMillis() {
  return g_firstFrameMillis;
}

}  // namespace winhost

// A recording played in the window at the speed it was played, the player steering only the
// playing; and a continue's catching up, the recording played unseen and unheard to its last
// poll point, where the session goes on live.

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

#include "host/sdl/window.h"
#include "host/sdl/window_internal.h"
#include "machine/machine.h"
#include "machine/record.h"

namespace sdlhost {
namespace win {

bool g_catchingUp = false;

namespace {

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

}  // namespace

}  // namespace win

using namespace win;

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

}  // namespace sdlhost

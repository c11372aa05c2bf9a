// What the window's parts share: the window and its renderer, the picture last presented, the
// input's held direction, the machine's time at the last poll point, the figures of the run.
// Each part keeps the rest of its state to itself.
//
// present.cpp  the picture: the changed rows into a texture or the window's own pixels, the
//              sharp scaler
// input.cpp    keys, text, the mouse and the game controllers, from SDL's events
// poll.cpp     the machine's host: its clock, the poll points, sleeping, the figures of the run
// playback.cpp playing a recording in the window, and a continue's catching up
// window.cpp   opening and closing the window, fullscreen, the settings it leaves
// testing.cpp  what the window's own tests inject and read
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "host/common/frames.h"
#include "machine/machine.h"

namespace sdlhost::win {

using Clock = std::chrono::steady_clock;

// --- the window (window.cpp) ---------------------------------------------------------------

extern SDL_Window* g_window;
extern SDL_Renderer* g_renderer;
// Fill the window at the screen's shape with sharp bilinear scaling, instead of the largest
// whole factor.
extern bool g_fill;

// Where the window is while it is neither fullscreen nor maximised: what the settings keep.
void NoteWindowed();
void ToggleFill();
void ToggleFullscreen();
// Whether the window's size is settled: no request for fullscreen waits for the system's
// answer. One that was not granted in time is taken back here.
bool FullscreenSettled();

// --- the picture (present.cpp) -------------------------------------------------------------

extern SDL_Texture* g_texture;
// With a graphics processor, the screen enlarged by a whole factor for the sharp bilinear
// scaling's second step.
extern SDL_Texture* g_prescaled;
extern int g_prescaledW, g_prescaledH;
extern uint64_t g_frameInterval;  // microseconds per display refresh
extern uint64_t g_nextPresent;    // earliest time of the next present
extern bool g_forcePresent;       // the window needs drawing whether or not the screen changed
// What was last presented, the shadow copy of its bytes and the rows changed since the
// texture was last filled.
extern host::Frames g_frames;
// Drawing without a renderer: the whole window must be filled anew (after a change of mode,
// size or exposure).
extern bool g_surfaceStale;

// Takes what changed on the screen since the last look into the shadow frame.
bool TakeChanges();
// The window's drawable size in pixels (more than its size in points on HiDPI screens).
void OutputSize(int& w, int& h);
// Where the screen lies in the window's pixels.
host::Rect Placement();
// Presents when the screen changed and a refresh has passed since the last present.
// Returns whether changes are waiting for their refresh.
bool PresentIfChanged(uint64_t now);

// --- input (input.cpp) ---------------------------------------------------------------------

extern std::vector<SDL_GameController*> g_pads;
extern uint16_t g_heldWord;  // the direction held, or 0
extern uint64_t g_nextRepeat;
extern int g_stickX, g_stickY;  // -1, 0 or 1

// A key's word into the machine's keyboard buffer, timed for the figures.
void PushKey(uint16_t word);
// A held direction's next repeat, when it is due.
void RepeatHeld(uint64_t now);
void Handle(const SDL_Event& e);
// Handles the events that wait.
void Drain();
// Sleeps until an event arrives or timeoutMs pass, and handles what came.
void WaitForEvent(int timeoutMs);
void MouseWarped();

// --- the host (poll.cpp) -------------------------------------------------------------------

// The program's start, as near as the program can tell: when its globals are made.
extern const Clock::time_point g_processStart;
extern Clock::time_point g_boot;
extern void (*g_pollHook)(machine::PollKind);
extern uint64_t g_nextPump;
// The machine's time at the last poll point.
extern uint64_t g_machineNow;
// A test's own clock instead of the real one (testing.h).
extern uint64_t (*g_testClock)(machine::PollKind, uint64_t);
extern uint32_t g_testBoot;

struct Stats {
  uint64_t polls = 0, presents = 0, sleeps = 0, keys = 0;
  double firstFrameMillis = -1;  // after the start of the process
  uint64_t worstKeyToPresent = 0, totalKeyToPresent = 0, keyPresents = 0;
};
extern Stats g_stats;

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
};
extern KeyWatch g_keyWatch;

// Microseconds since the machine booted, on the window's clock.
uint64_t Micros();
uint64_t Elapsed();
void Poll(machine::PollKind kind);
// The window's own times count from the machine's boot: a session after another in the same
// process (a fresh start after a continue was given up) starts them anew.
void ResetWindowTimes();

// --- playback (playback.cpp) ---------------------------------------------------------------

extern bool g_catchingUp;  // a continue plays its recording unseen

}  // namespace sdlhost::win

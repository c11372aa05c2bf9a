// The player's program in a web page: the machine's screen on a canvas, its keyboard and
// mouse from the page's events, its sound through Web Audio and its game folder in the
// browser's storage. The page's own script (library.js) calls the exported functions below
// from its event handlers; they run only while the program waits at a poll point, as the
// window's events do.
#pragma once

#include <cstdint>
#include <string>

#include "machine/record.h"

namespace webhost {

// The game folder: the packed data (read only) and the player's folder in storage.
constexpr const char* DataFolder = "/data";
constexpr const char* PlayerFolder = "/player";
// The session's recording, in the player's folder but kept in storage apart from it: in pieces
// added as it grows, so that a sync writes only what is new.
constexpr const char* SessionPath = "/player/LASTRUN.REC";

// --- the screen, the input and the clock (page.cpp) -----------------------------------

// Microseconds since the page booted the machine.
uint64_t MachineMicros();
// Boots the machine with the page as its host.
void BootMachine();
// Boots the machine to continue a recorded session: the recording plays at full speed, with
// nothing shown and nothing heard, to its last poll point, where `caughtUp` is called (it may
// throw); then the session goes on live, the clock on from where the recording's stood.
void BootContinue(const machine::SessionRecording& recording, void (*caughtUp)());
// Whether a continue is still catching up.
bool CatchingUp();
// Shows the screen as the program left it: its last words on the text screen when it ended
// saying something, else the last picture it showed (its own end clears the text screen).
void ShowLastScreen();
// Whether the program ended with nothing on the text screen: a plain end, not a stop with a
// message (a missing picture ends with exit code 0 too, but says so there).
bool EndedQuietly();
// Before the machine boots again for a new run: the canvas starts afresh.
void ForgetScreen();
// A sentence for the player beside the canvas (an empty text removes it).
void Notice(const std::string& sentence);

// --- the browser's storage (storage.cpp) ---------------------------------------------

// Mounts the player's folder on the browser's storage and reads what it holds; false when
// the browser keeps no storage for the page (the folder then lasts as long as the page).
bool MountStorage();
// Saves the player's folder to storage; false when the storage refused.
bool SaveStorage();
// Puts what the session's recording gained since the last sync into storage (`restarted`: the
// file was emptied or cut, and is stored whole in place of its pieces). The page syncs it at
// most once a second while the program runs, and when it is hidden or closed.
void SyncSession(bool restarted);
// The machine's news of a changed file: saved to storage, and a screenshot offered as a
// download.
bool FilesChanged(const std::string& hostPath);

// --- the sound (audio.cpp) ------------------------------------------------------------

// The page starts the sound on the player's first key or click. At a poll point: while the
// page's output rests in silence, what the machine queued is looked at here, and the output
// woken for a sound.
void AudioPoll();
// A new run of the program: the sound output goes on with a fresh renderer.
void RestartAudio();

}  // namespace webhost

// Called by the page's script.
extern "C" {
// A key went down: its place (keyboard table), modifiers (bit 0 Shift, bit 1 Control, bit 2
// Alt or Meta), the character it types (0 for none) and the layout's letter on it.
void kw_key(int place, int modifiers, int codePoint, int letter);
// The pointer over the canvas: position in CSS pixels within a canvas shown w x h, and the
// buttons held (bit 0 left, bit 1 right, bit 2 middle).
void kw_pointer(double x, double y, double w, double h, int buttons);
// Draws what changed since the last frame into the canvas (the page's animation frame).
void kw_present();
// Whether leaving the page would lose what the program asks about first (the editor).
int kw_close_guarded();
// Puts a quest file into QUESTS (bytes at `data`); returns a sentence for the player, empty
// when nothing needs saying besides success. The result lives until the next call.
const char* kw_import_quest(const char* fileName, const uint8_t* data, int size);
// Sound: the page's audio output opened at `rate` pulling `frames` frames a time; returns the
// buffer kw_audio_render fills with interleaved 16-bit stereo.
int16_t* kw_audio_begin(int rate, int frames);
int16_t* kw_audio_render(int frames);
// After a render: 1 when the output has played silence long enough to rest (the page then
// suspends it until AudioPoll wakes it).
int kw_audio_pause_wanted();
}

// The headless backend: the machine on virtual time with scripted keys and mouse. Nothing
// sleeps; time moves only when the program reads the clock, looks at the keyboard or the
// mouse (a fixed millisecond each), or blocks for a key (time jumps to the next event).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace machine {
struct SessionRecording;
}

namespace headless {

struct Event {
  enum class Kind { Key, Mouse, Dump, Screen, Close };
  Kind kind = Kind::Key;
  uint32_t at = 0;   // virtual hundredths since the start of the run
  uint16_t key = 0;  // BIOS word: scan code << 8 | character
  int x = 0, y = 0;
  uint16_t buttons = 0;
  std::string file;
  int line = 0;
};

struct Script {
  std::vector<Event> events;  // in time order
  uint32_t end = 0;           // hundredths after which the run is stopped (script used up)
};

// Parses a script. On failure returns false with one message naming the line and token.
bool ParseScript(const std::string& text, Script& script, std::string& error);
// The BIOS word of a key name of the script language; false when unknown.
bool KeyWord(const std::string& name, uint16_t& word);
// The name the script language gives a BIOS word; false when it has none.
bool KeyName(uint16_t word, std::string& name);

struct Options {
  uint32_t startClock = 12 * 360000;  // time of day at the start, hundredths
  uint32_t maxTime = 360000;          // virtual hundredths before the run is stopped
  bool stopAtScriptEnd = true;        // stop 1000 hundredths after the last event
  // Called for the script's dump and screen events.
  std::function<void(const std::string&)> onDump;
  std::function<void(const std::string&)> onScreen;
  // The backend's storage, for tests of a backend that keeps the game folder elsewhere: told
  // of every change to the folder (Host::FilesChanged), false to refuse it. Null: no storage.
  std::function<bool(const std::string&)> onFilesChanged;
  // A typist of the caller's: asked at every look into the keyboard and every wait for a key
  // while no key is waiting and the script has no event left, with the virtual hundredths
  // since the start. A key it gives joins the script at the next whole hundredth and reaches
  // the program as a script's key does, so the run's keys read back as a script (Typed).
  // False: no key yet. May throw machine::MachineStop to end the run.
  std::function<bool(uint32_t hundredths, uint16_t& word)> keySource;
  // Keep what was heard, for WriteAudioWav (a long run without it keeps no sound).
  bool recordAudio = true;
};

// Boots the machine on the headless backend with this script. A stop by the backend
// throws machine::MachineStop{3}.
void Start(const Script& script, const Options& options);
// Boots the machine to play a recorded session back: its time, keys, mouse and close come
// from the recording, at the poll points where they came; past its last poll point the run is
// stopped (machine::MachineStop{3}). The recording must outlive the run.
void StartPlayback(const machine::SessionRecording& recording);
// Virtual microseconds since Start.
uint64_t Now();
// The events of the run: the script's, then the keys the key source typed, in time order.
const std::vector<Event>& Typed();

// Writes the screen as a 24-bit BMP file; false on failure.
bool WriteScreenBmp(const std::string& hostPath);
// The screen as a 24-bit BMP file in memory.
std::vector<uint8_t> ScreenBmp();

// What was heard up to now (the card's recording and the speaker's changes) as a 16-bit
// stereo WAV file at 44100 Hz; false on failure.
bool WriteAudioWav(const std::string& hostPath);

}  // namespace headless

#include "host/headless/headless.h"

#include <algorithm>

#include "machine/machine.h"
#include "machine/record.h"

namespace headless {
namespace {

// Every clock read, key check or mouse read lets this much virtual time pass.
constexpr uint64_t PollStep = 1000;  // microseconds

Script g_script;
Options g_options;
size_t g_next = 0;
uint64_t g_now = 0;

uint64_t Elapsed() {
  return g_now;
}

void Deliver() {
  while (g_next < g_script.events.size() && uint64_t(g_script.events[g_next].at) * 10000 <= g_now) {
    const Event& event = g_script.events[g_next++];
    switch (event.kind) {
      case Event::Kind::Key:
        machine::PushKey(event.key);
        break;
      case Event::Kind::Mouse:
        machine::SetMouseFromHost(event.x, event.y, event.buttons);
        break;
      case Event::Kind::Dump:
        if (g_options.onDump) g_options.onDump(event.file);
        break;
      case Event::Kind::Screen:
        if (g_options.onScreen) g_options.onScreen(event.file);
        break;
      case Event::Kind::Close:
        // As a window's close button: the request, and a key that wakes a waiting program.
        machine::RequestClose();
        machine::PushKey(0);
        break;
    }
  }
}

void CheckLimits() {
  uint64_t hundredths = g_now / 10000;
  if (hundredths >= g_options.maxTime) throw machine::MachineStop{3};
  if (g_options.stopAtScriptEnd && g_next >= g_script.events.size() && hundredths >= g_script.end) {
    throw machine::MachineStop{3};
  }
}

// With the script used up and nothing waiting, the key source may type the next key.
void AskKeySource(machine::PollKind kind) {
  if (!g_options.keySource || g_next < g_script.events.size() || machine::KeysWaiting()) return;
  if (kind != machine::PollKind::KeyCheck && kind != machine::PollKind::KeyWait) return;
  uint16_t word = 0;
  if (!g_options.keySource(uint32_t(g_now / 10000), word)) return;
  Event event;
  event.key = word;
  event.at = uint32_t((g_now + 9999) / 10000);
  if (!g_script.events.empty()) event.at = std::max(event.at, g_script.events.back().at);
  g_script.events.push_back(event);
}

void Poll(machine::PollKind kind) {
  AskKeySource(kind);
  if (kind == machine::PollKind::KeyWait) {
    // Nothing can happen before the next event: jump there.
    uint64_t target;
    if (g_next < g_script.events.size()) {
      target = uint64_t(g_script.events[g_next].at) * 10000;
    } else if (g_options.stopAtScriptEnd) {
      target = uint64_t(g_script.end) * 10000;
    } else {
      target = uint64_t(g_options.maxTime) * 10000;
    }
    target = std::min<uint64_t>(target, uint64_t(g_options.maxTime) * 10000);
    g_now = std::max(g_now + PollStep, target);
  } else {
    g_now += PollStep;
  }
  Deliver();
  CheckLimits();
}

bool FilesChanged(const std::string& hostPath) {
  return g_options.onFilesChanged ? g_options.onFilesChanged(hostPath) : true;
}

}  // namespace

void Start(const Script& script, const Options& options) {
  g_script = script;
  g_options = options;
  g_next = 0;
  g_now = 0;
  machine::Host host;
  host.Elapsed = Elapsed;
  host.Poll = Poll;
  // What the run played, for the tests and the harness's WAV file.
  machine::RecordPlayedAudio(options.recordAudio);
  host.FilesChanged = FilesChanged;
  machine::Boot(host, options.startClock);
}

namespace {

machine::RecordingPlayer g_player;

void PlaybackPoll(machine::PollKind) {
  // Past the recording's last poll point the recorded session had ended (or was stopped):
  // so does this one.
  if (!machine::PlayPoll(g_player)) throw machine::MachineStop{3};
  g_now = g_player.now;
}

}  // namespace

void StartPlayback(const machine::SessionRecording& recording) {
  g_script = Script{};
  g_options = Options{};
  g_next = 0;
  g_now = 0;
  g_player = machine::RecordingPlayer{};
  g_player.recording = &recording;
  machine::Host host;
  host.Elapsed = Elapsed;
  host.Poll = PlaybackPoll;
  machine::RecordPlayedAudio(true);  // as for a script: the harness's WAV file
  machine::Boot(host, recording.bootHundredths);
  machine::ApplyRecordedSetting(recording);
}

uint64_t Now() {
  return g_now;
}

const std::vector<Event>& Typed() {
  return g_script.events;
}

}  // namespace headless

// The Sound Blaster 16 compatible card (DSP and mixer) at its ports; the recording and the
// queue of what it plays and of the speaker's changes. It takes its samples from the DMA
// controller (dma.cpp) and raises its line at the interrupt controllers (interrupts.cpp).
#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

#include "machine/machine.h"
#include "machine/machine_internal.h"

namespace machine {
namespace {

// ---------------------------------------------------------------------------------------
// The card

SoundCardConfig g_config;

// A DSP reset and a power-on both assign a fresh Dsp, so the initial values here are the state
// after either. The playing position is not kept as a counter: it is worked out from originTime,
// originFrame and rate, so a change to one of these moves the position.
struct Dsp {
  bool inReset = false;
  std::deque<uint8_t> readData;
  // Handed out again when the program reads the data port with nothing queued.
  uint8_t lastRead = 0xFF;
  uint8_t command = 0;
  // Counts down the bytes the current command still needs, while argumentCount counts up as they
  // are stored.
  int argumentsWanted = 0;
  uint8_t arguments[3] = {};
  int argumentCount = 0;
  uint16_t rate = 11025;
  // Playback
  bool playing = false;
  bool paused = false;
  bool exitAfterBlock = false;
  bool stereo = false;
  uint32_t blockBytes = 0;
  uint64_t originTime = 0;     // machine time at which originFrame played
  uint64_t originFrame = 0;    // frames played before originTime
  uint64_t blockEndFrame = 0;  // the frame at which the current block ends
  // Interrupt status (mixer register 82h) and the card's interrupt line.
  bool pending8 = false;
  bool pending16 = false;
  bool lineHigh = false;
  uint8_t mixerIndex = 0;
  uint8_t mixer[256] = {};
};
Dsp g_dsp;

// ---------------------------------------------------------------------------------------
// Recording and queue

bool g_recording = false;
std::vector<PlayedBlock> g_played;
// Goes on counting where g_played leaves a piece out because it is silent, because recording is
// off or because the limit is reached.
uint64_t g_playedCount = 0;
// Commands and their arguments alike, in the order written; a DSP reset does not empty it, a
// power-on does.
std::vector<uint8_t> g_dspWrites;
constexpr size_t PlayedLimit = 4096;

constexpr int QueueBlocks = 32;
constexpr int QueueChanges = 512;
std::mutex g_queueLock;
// Set by the backend, from any thread; it outlives a power-on, as the backend does.
std::atomic<bool> g_queueEnabled{false};
// A ring: the head is the oldest entry, and the next one goes in at (head + count) modulo the
// size. The same holds for the speaker's changes below. Heads, counts and entries are touched
// under g_queueLock.
AudioBlock g_queueBlocks[QueueBlocks];
int g_queueBlockHead = 0, g_queueBlockCount = 0;
SpeakerEvent g_queueChanges[QueueChanges];
int g_queueChangeHead = 0, g_queueChangeCount = 0;
std::atomic<uint64_t> g_audioClock{0};

// ---------------------------------------------------------------------------------------

void RaiseCardLine() {
  // A line already high makes no second request; the program has to read the status port before a
  // later block can interrupt again.
  if (g_dsp.lineHigh) return;
  g_dsp.lineHigh = true;
  RequestInterrupt(g_config.irq);
}

void LowerCardLineIfDone() {
  // The two widths share one line, so acknowledging one keeps it high while the other is pending.
  if (!g_dsp.pending8 && !g_dsp.pending16) g_dsp.lineHigh = false;
}

int CardChannel() {
  return g_config.dma8 & 3;
}

// ---------------------------------------------------------------------------------------
// Playback timing: frames at the DSP's rate, counted from the origin.

uint64_t FrameAt(uint64_t now) {
  // While paused the position stands at originFrame, which the pause command sets to the frame
  // reached.
  if (!g_dsp.playing || g_dsp.paused || now < g_dsp.originTime) return g_dsp.originFrame;
  // Rounds down to whole frames: at 11025 Hz, 500000 microseconds after the origin give frame
  // 5512.
  return g_dsp.originFrame + (now - g_dsp.originTime) * g_dsp.rate / 1000000;
}

// Rounds up, so that FrameAt at the returned time has reached the frame. At 11025 Hz frame 1 falls
// at 90.7 microseconds: 91 is returned, where FrameAt gives 1, while at 90 it would still give 0.
// The frame must not lie before originFrame, as the subtraction is unsigned.
uint64_t TimeOfFrame(uint64_t frame) {
  uint64_t frames = frame - g_dsp.originFrame;
  return g_dsp.originTime + (frames * 1000000 + g_dsp.rate - 1) / g_dsp.rate;
}

uint32_t FrameBytes() {
  return g_dsp.stereo ? 2 : 1;
}

// A resumed piece is recorded even when silent: it cuts the piece before it short.
void Record(const AudioBlock& block, bool resumed) {
  ++g_playedCount;
  // 80h is the middle of the unsigned 8-bit range, so a piece holding nothing else is silence.
  if (g_recording && g_played.size() < PlayedLimit &&
      (resumed ||
       !std::all_of(block.data, block.data + block.bytes, [](uint8_t b) { return b == 0x80; }))) {
    g_played.push_back({block.time, block.rate, block.channels,
                        std::vector<uint8_t>(block.data, block.data + block.bytes)});
  }
  if (!g_queueEnabled) return;
  std::lock_guard<std::mutex> lock(g_queueLock);
  // In a full ring this is the head's own slot, so the new block overwrites the oldest and the
  // head moves on to the next oldest.
  int slot = (g_queueBlockHead + g_queueBlockCount) % QueueBlocks;
  if (g_queueBlockCount == QueueBlocks) {
    g_queueBlockHead = (g_queueBlockHead + 1) % QueueBlocks;  // the oldest goes
  } else {
    ++g_queueBlockCount;
  }
  g_queueBlocks[slot] = block;
}

// The card fetches `frames` frames from the DMA controller, the first to be heard at
// machine time `time` (frame `first`), and plays them.
void Fetch(uint64_t first, uint32_t frames, uint64_t time, bool resumed) {
  uint32_t frameBytes = FrameBytes();
  uint32_t framesPerPiece = AudioBlockBytes / frameBytes;
  for (uint32_t done = 0; done < frames; done += framesPerPiece) {
    AudioBlock block;
    uint32_t n = std::min(framesPerPiece, frames - done);
    // Later pieces get their time from the frame number, not by adding up piece lengths, so
    // rounding errors do not pile up.
    block.time = done == 0 ? time : TimeOfFrame(first + done);
    block.rate = g_dsp.rate;
    block.channels = uint8_t(frameBytes);
    block.bytes = uint16_t(n * frameBytes);
    DmaRead(CardChannel(), block.data, block.bytes);
    // Only the first piece cuts earlier sound short; the pieces after it follow on as usual.
    Record(block, resumed && done == 0);
  }
}

// The card starts a block at machine time `time`.
void StartBlock(uint64_t time) {
  uint32_t frames = g_dsp.blockBytes / FrameBytes();
  // The new block begins at the frame where the last one ended, so frame numbers run on from block
  // to block until the output is started anew.
  uint64_t first = g_dsp.blockEndFrame;
  g_dsp.blockEndFrame += frames;
  Fetch(first, frames, time, false);
}

// After a pause the card goes on where it stopped, with what the buffer holds now: it fetches
// the rest of its block again (the DMA controller steps back to where the card was).
void Resume(uint64_t now) {
  uint64_t frame = g_dsp.originFrame;
  uint32_t frames = uint32_t(g_dsp.blockEndFrame - frame);
  if (frames == 0) return;
  // The whole block was read from the controller when it started, so the controller stands at the
  // block's end. A mono block of 2048 frames paused at frame 500 steps back 1548 bytes.
  DmaStepBack(CardChannel(), frames * FrameBytes());
  Fetch(frame, frames, now, true);
}

void StopOutput() {
  g_dsp.playing = false;
  g_dsp.paused = false;
  g_dsp.exitAfterBlock = false;
}

void StartOutput(uint8_t mode, uint16_t lengthMinusOne) {
  g_dsp.stereo = (mode & 0x20) != 0;
  g_dsp.blockBytes = uint32_t(lengthMinusOne) + 1;
  // A stereo block of one byte would hold no whole frame; blockEndFrame would then never advance
  // and the loop in AudioPoll would not end.
  if (g_dsp.blockBytes < FrameBytes()) g_dsp.blockBytes = FrameBytes();
  g_dsp.playing = true;
  g_dsp.paused = false;
  g_dsp.exitAfterBlock = false;
  // The origin has to be set before StartBlock, because Fetch works out the times of later pieces
  // from it.
  g_dsp.originTime = MachineElapsed();
  g_dsp.originFrame = 0;
  g_dsp.blockEndFrame = 0;
  StartBlock(g_dsp.originTime);
}

// Commands that RunCommand ignores are listed too: their argument bytes must be taken in, or they
// would be run as commands themselves.
int ArgumentsOf(uint8_t command) {
  if (command == 0x40 || command == 0xE0 || command == 0xE4) return 1;
  if (command == 0x41 || command == 0x42 || command == 0x14 || command == 0x48) return 2;
  if (command >= 0xB0 && command <= 0xCF) return 3;
  return 0;
}

void RunCommand() {
  const uint8_t* a = g_dsp.arguments;
  uint64_t now = MachineElapsed();
  switch (g_dsp.command) {
    case 0x40: {  // time constant: 256 - 1000000 / rate
      // An argument of 211 gives 1000000 / 45 = 22222 Hz.
      int rate = 1000000 / std::max(1, 256 - a[0]);
      g_dsp.rate = uint16_t(std::clamp(rate, 4000, 45454));
      break;
    }
    case 0x41:
    case 0x42:
      // The high byte comes first, unlike the block length below: 56h, 22h is 22050 Hz.
      g_dsp.rate = uint16_t(std::clamp((a[0] << 8) | a[1], 4000, 45454));
      break;
    case 0xC6:  // 8-bit auto-initialised output
      // The length is low byte first and one less than the bytes: FFh, 07h is 2047, a block of
      // 2048 bytes.
      StartOutput(a[0], uint16_t(a[1] | (a[2] << 8)));
      break;
    case 0xD0:  // pause 8-bit output
      if (g_dsp.playing && !g_dsp.paused) {
        // Must come before paused is set, since FrameAt returns the old originFrame once the
        // output is paused.
        g_dsp.originFrame = FrameAt(now);
        g_dsp.paused = true;
      }
      break;
    case 0xD4:  // continue 8-bit output
      if (g_dsp.playing && g_dsp.paused) {
        g_dsp.paused = false;
        // Counting from now leaves the time spent paused out of the position.
        g_dsp.originTime = now;
        Resume(now);
      }
      break;
    case 0xDA:  // end auto-initialised output after this block
      if (g_dsp.playing) g_dsp.exitAfterBlock = true;
      break;
    case 0xE1:  // version 4.05
      g_dsp.readData.push_back(4);
      g_dsp.readData.push_back(5);
      break;
    default:  // 16-bit output and the rest: not offered by this card
      break;
  }
}

void DspWrite(uint8_t value) {
  g_dspWrites.push_back(value);
  if (g_dsp.argumentsWanted > 0) {
    // ArgumentsOf asks for three bytes at most, which is what the array holds.
    g_dsp.arguments[g_dsp.argumentCount++] = value;
    if (--g_dsp.argumentsWanted == 0) RunCommand();
    return;
  }
  g_dsp.command = value;
  g_dsp.argumentCount = 0;
  g_dsp.argumentsWanted = ArgumentsOf(value);
  if (g_dsp.argumentsWanted == 0) RunCommand();
}

void ResetDsp() {
  // Clears the mixer registers and pending interrupts along with the playback; the configuration,
  // the recording and the queue stay.
  g_dsp = Dsp{};
  // The byte a program waits for after a reset to know that a DSP is there.
  g_dsp.readData.push_back(0xAA);
}

bool CardPort(uint16_t port, uint16_t& offset) {
  // The card answers at sixteen ports: with its base at 220h, port 22Ch gives offset 0Ch.
  if (!g_config.present || port < g_config.base || port > g_config.base + 0x0F) return false;
  offset = uint16_t(port - g_config.base);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Machine-internal entry points

void AudioPowerOn() {
  InterruptsPowerOn();
  DmaPowerOn();
  // Back to the default settings, so the card has to be configured after the power-on, not before.
  g_config = SoundCardConfig{};
  g_dsp = Dsp{};
  g_played.clear();
  g_playedCount = 0;
  g_dspWrites.clear();
  std::lock_guard<std::mutex> lock(g_queueLock);
  g_queueBlockHead = g_queueBlockCount = 0;
  g_queueChangeHead = g_queueChangeCount = 0;
  g_audioClock.store(0);
}

void AudioPoll(uint64_t now) {
  g_audioClock.store(now, std::memory_order_release);
  // A late poll may find several blocks ended; each gets its own turn. The state is tested afresh
  // every time, as the program may have paused or restarted the output meanwhile.
  while (g_dsp.playing && !g_dsp.paused && FrameAt(now) >= g_dsp.blockEndFrame) {
    // The next block starts where this one ended, not at the time of the poll, so late polls leave
    // no gaps in the sound.
    uint64_t end = TimeOfFrame(g_dsp.blockEndFrame);
    g_dsp.pending8 = true;
    RaiseCardLine();
    if (g_dsp.exitAfterBlock) {
      StopOutput();
    } else {
      StartBlock(end);
    }
    // Delivered inside the loop so that the program can acknowledge this block before the next one
    // raises the line.
    DeliverInterrupts();
  }
  DeliverInterrupts();
}

void AudioSpeakerChanged(const SpeakerEvent& event) {
  if (!g_queueEnabled) return;
  std::lock_guard<std::mutex> lock(g_queueLock);
  int slot = (g_queueChangeHead + g_queueChangeCount) % QueueChanges;
  if (g_queueChangeCount == QueueChanges) {
    g_queueChangeHead = (g_queueChangeHead + 1) % QueueChanges;
  } else {
    ++g_queueChangeCount;
  }
  g_queueChanges[slot] = event;
}

bool AudioOutPort(uint16_t port, uint8_t value) {
  uint16_t offset;
  if (CardPort(port, offset)) {
    switch (offset) {
      case 0x04:
        g_dsp.mixerIndex = value;
        return true;
      case 0x05:
        // Register 82h is the interrupt status, which the card alone sets.
        if (g_dsp.mixerIndex != 0x82) g_dsp.mixer[g_dsp.mixerIndex] = value;
        return true;
      case 0x06:
        if (value & 1) {
          // A reset takes a 1 and then a 0; a 0 by itself does nothing.
          g_dsp.inReset = true;
        } else if (g_dsp.inReset) {
          ResetDsp();
        }
        return true;
      case 0x0C:
        DspWrite(value);
        return true;
      default:
        return true;
    }
  }
  return DmaOutPort(port, value) || InterruptOutPort(port, value);
}

bool AudioInPort(uint16_t port, uint8_t& value) {
  uint16_t offset;
  if (CardPort(port, offset)) {
    switch (offset) {
      case 0x05:
        if (g_dsp.mixerIndex == 0x82) {
          value = uint8_t((g_dsp.pending8 ? 1 : 0) | (g_dsp.pending16 ? 2 : 0));
        } else {
          value = g_dsp.mixer[g_dsp.mixerIndex];
        }
        return true;
      case 0x0A:
        if (!g_dsp.readData.empty()) {
          g_dsp.lastRead = g_dsp.readData.front();
          g_dsp.readData.pop_front();
        }
        value = g_dsp.lastRead;
        return true;
      case 0x0C:
        value = 0x7F;  // ready for a command
        return true;
      case 0x0E:
        // Bit 7 tells whether a byte waits at the data port. The same read acknowledges the 8-bit
        // interrupt.
        value = g_dsp.readData.empty() ? 0x7F : 0xFF;
        g_dsp.pending8 = false;
        LowerCardLineIfDone();
        return true;
      case 0x0F:
        value = 0xFF;
        g_dsp.pending16 = false;
        LowerCardLineIfDone();
        return true;
      default:
        value = 0xFF;
        return true;
    }
  }
  return InterruptInPort(port, value);
}

// ---------------------------------------------------------------------------------------
// Public

void ConfigureSoundCard(const SoundCardConfig& config) {
  g_config = config;
}

const SoundCardConfig& SoundCard() {
  return g_config;
}

// Each setting stands alone: a letter that is absent, has no digits or has a bad one leaves its
// field as it was. "A220 I5" sets base 220h and interrupt 5 and keeps both DMA channels.
void ConfigureSoundCardFromBlaster(const std::string& blaster) {
  auto value = [&](char letter, int base, long& out) {
    size_t at = blaster.find(letter);
    if (at == std::string::npos) return false;
    long v = 0;
    size_t i = at + 1;
    for (; i < blaster.size() && blaster[i] != ' '; ++i) {
      char c = blaster[i];
      int digit = c >= '0' && c <= '9'                 ? c - '0'
                  : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                       : -1;
      // Testing the value before the next digit is added keeps it well within a long, however many
      // digits follow.
      if (digit < 0 || v > 0xFFFF) return false;
      v = v * base + digit;
    }
    if (i == at + 1) return false;
    out = v;
    return true;
  };
  long v;
  // The upper bound keeps the last of the sixteen ports, base + 0Fh, within 16 bits.
  if (value('A', 16, v) && v >= 0x10 && v <= 0xFFF0) g_config.base = uint16_t(v);
  if (value('I', 10, v) && v <= 15 && v != 2) g_config.irq = uint8_t(v);
  if (value('D', 10, v) && v <= 3) g_config.dma8 = uint8_t(v);
  if (value('H', 10, v) && v >= 4 && v <= 7) g_config.dma16 = uint8_t(v);
}

void RecordPlayedAudio(bool on) {
  g_recording = on;
}

const std::vector<PlayedBlock>& PlayedAudio() {
  return g_played;
}

uint64_t PlayedBlockCount() {
  return g_playedCount;
}

const std::vector<uint8_t>& DspWrites() {
  return g_dspWrites;
}

uint64_t NextAudioDeadline() {
  if (!g_dsp.playing || g_dsp.paused) return UINT64_MAX;
  // As this time is rounded up, a poll at exactly this moment finds the block ended.
  return TimeOfFrame(g_dsp.blockEndFrame);
}

void EnableAudioQueue(bool enabled) {
  std::lock_guard<std::mutex> lock(g_queueLock);
  g_queueEnabled.store(enabled);
  // Emptying needs only the counts: the ring can go on from wherever its heads stand.
  if (!enabled) g_queueBlockCount = g_queueChangeCount = 0;
}

bool PopAudioBlock(AudioBlock& block) {
  std::lock_guard<std::mutex> lock(g_queueLock);
  if (g_queueBlockCount == 0) return false;
  block = g_queueBlocks[g_queueBlockHead];
  g_queueBlockHead = (g_queueBlockHead + 1) % QueueBlocks;
  --g_queueBlockCount;
  return true;
}

bool PopSpeakerChange(SpeakerEvent& event) {
  std::lock_guard<std::mutex> lock(g_queueLock);
  if (g_queueChangeCount == 0) return false;
  event = g_queueChanges[g_queueChangeHead];
  g_queueChangeHead = (g_queueChangeHead + 1) % QueueChanges;
  --g_queueChangeCount;
  return true;
}

uint64_t AudioClock() {
  // Pairs with the release store in AudioPoll.
  return g_audioClock.load(std::memory_order_acquire);
}

}  // namespace machine

// The sound hardware: the Sound Blaster 16 compatible card (DSP and mixer), the DMA
// controllers, the interrupt controllers and the vectors; the recording and the queue of
// what the card plays.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/machine.h"
#include "platform/machine_internal.h"

namespace machine {
namespace {

// ---------------------------------------------------------------------------------------
// Interrupt controllers: master (lines 0-7, ports 20h/21h) and slave (8-15, A0h/A1h) on
// line 2 of the master.

struct Pic {
  uint8_t mask = 0;
  uint8_t inService = 0;
  uint8_t requested = 0;
};
Pic g_pic[2];
bool g_interruptsEnabled = true;
bool g_delivering = false;
InterruptHandler g_vectors[256];

// ---------------------------------------------------------------------------------------
// DMA controllers: channels 0-3 (byte transfers) and 4-7 (word transfers).

struct DmaChannel {
  uint16_t baseAddress = 0;
  uint16_t baseCount = 0;
  uint8_t page = 0;
  uint8_t mode = 0;
  bool masked = true;
  uint32_t position = 0;  // bytes transferred since the last auto-initialisation
};
DmaChannel g_dma[8];
bool g_flipFlopHigh[2];

constexpr uint8_t PagePorts[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};

// ---------------------------------------------------------------------------------------
// The card

SoundCardConfig g_config;

struct Dsp {
  bool inReset = false;
  std::deque<uint8_t> readData;
  uint8_t lastRead = 0xFF;
  uint8_t command = 0;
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
uint64_t g_playedCount = 0;
std::vector<uint8_t> g_dspWrites;
constexpr size_t PlayedLimit = 4096;

constexpr int QueueBlocks = 32;
constexpr int QueueChanges = 512;
std::mutex g_queueLock;
// Set by the backend, from any thread; it outlives a power-on, as the backend does.
std::atomic<bool> g_queueEnabled{false};
AudioBlock g_queueBlocks[QueueBlocks];
int g_queueBlockHead = 0, g_queueBlockCount = 0;
SpeakerEvent g_queueChanges[QueueChanges];
int g_queueChangeHead = 0, g_queueChangeCount = 0;
std::atomic<uint64_t> g_audioClock{0};

// ---------------------------------------------------------------------------------------

int LineOf(int irq, Pic*& pic) {
  pic = irq < 8 ? &g_pic[0] : &g_pic[1];
  return irq & 7;
}

void RaiseCardLine() {
  if (g_dsp.lineHigh) return;
  g_dsp.lineHigh = true;
  Pic* pic;
  int line = LineOf(g_config.irq, pic);
  pic->requested |= uint8_t(1 << line);
}

void LowerCardLineIfDone() {
  if (!g_dsp.pending8 && !g_dsp.pending16) g_dsp.lineHigh = false;
}

uint8_t VectorOf(int irq) {
  return uint8_t(irq < 8 ? 8 + irq : 0x70 + irq - 8);
}

// Whether any line of this priority or higher is in service.
bool Blocked(const Pic& pic, int line) {
  return (pic.inService & uint8_t((2 << line) - 1)) != 0;
}

// Runs the handler of a requested line when the controllers and the processor let it in.
void TryDeliver() {
  if (!g_interruptsEnabled || g_delivering) return;
  int irq = g_config.irq;
  Pic* pic;
  int line = LineOf(irq, pic);
  uint8_t bit = uint8_t(1 << line);
  if (!(pic->requested & bit) || (pic->mask & bit) || Blocked(*pic, line)) return;
  if (irq >= 8 && ((g_pic[0].mask & 4) || Blocked(g_pic[0], 2))) return;
  pic->requested &= uint8_t(~bit);
  pic->inService |= bit;
  if (irq >= 8) g_pic[0].inService |= 4;
  g_delivering = true;
  g_interruptsEnabled = false;
  InterruptHandler handler = g_vectors[VectorOf(irq)];
  if (handler) {
    handler();
  } else {
    // The BIOS's default handler only ends the interrupt.
    if (irq >= 8) OutPort(0xA0, 0x20);
    OutPort(0x20, 0x20);
  }
  g_interruptsEnabled = true;
  g_delivering = false;
}

void EndOfInterrupt(Pic& pic) {
  // Non-specific: the highest-priority line in service.
  for (int line = 0; line < 8; ++line) {
    if (pic.inService & (1 << line)) {
      pic.inService &= uint8_t(~(1 << line));
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Physical memory reads by the DMA controller.

uint32_t DmaStart(int channel) {
  const DmaChannel& c = g_dma[channel];
  if (channel < 4) return uint32_t(c.page) << 16 | c.baseAddress;
  return uint32_t(c.page & 0xFE) << 16 | uint32_t(c.baseAddress) << 1;
}

uint32_t DmaLength(int channel) {
  uint32_t units = uint32_t(g_dma[channel].baseCount) + 1;
  return channel < 4 ? units : units * 2;
}

// Takes the next n bytes of an 8-bit transfer on the card's channel; silence while the
// channel is masked, not set up to read memory, or past its count without auto-initialising.
void DmaRead(uint8_t* out, uint32_t n) {
  int channel = g_config.dma8 & 3;
  DmaChannel& c = g_dma[channel];
  if (c.masked || (c.mode & 0x0C) != 0x08) {
    std::memset(out, 0x80, n);
    return;
  }
  uint32_t length = DmaLength(channel);
  while (n > 0) {
    if (c.position >= length) {
      std::memset(out, 0x80, n);
      return;
    }
    uint32_t run = std::min(n, length - c.position);
    ReadPhysicalMemory(DmaStart(channel) + c.position, out, run);
    out += run;
    n -= run;
    c.position += run;
    if (c.position >= length && (c.mode & 0x10)) c.position = 0;
  }
}

// ---------------------------------------------------------------------------------------
// Playback timing: frames at the DSP's rate, counted from the origin.

uint64_t FrameAt(uint64_t now) {
  if (!g_dsp.playing || g_dsp.paused || now < g_dsp.originTime) return g_dsp.originFrame;
  return g_dsp.originFrame + (now - g_dsp.originTime) * g_dsp.rate / 1000000;
}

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
  if (g_recording && g_played.size() < PlayedLimit &&
      (resumed ||
       !std::all_of(block.data, block.data + block.bytes, [](uint8_t b) { return b == 0x80; }))) {
    g_played.push_back({block.time, block.rate, block.channels,
                        std::vector<uint8_t>(block.data, block.data + block.bytes)});
  }
  if (!g_queueEnabled) return;
  std::lock_guard<std::mutex> lock(g_queueLock);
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
    block.time = done == 0 ? time : TimeOfFrame(first + done);
    block.rate = g_dsp.rate;
    block.channels = uint8_t(frameBytes);
    block.bytes = uint16_t(n * frameBytes);
    DmaRead(block.data, block.bytes);
    Record(block, resumed && done == 0);
  }
}

// The card starts a block at machine time `time`.
void StartBlock(uint64_t time) {
  uint32_t frames = g_dsp.blockBytes / FrameBytes();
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
  int channel = g_config.dma8 & 3;
  DmaChannel& c = g_dma[channel];
  uint32_t length = DmaLength(channel);
  uint32_t back = frames * FrameBytes() % length;
  if (c.mode & 0x10) c.position = (c.position + length - back) % length;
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
  if (g_dsp.blockBytes < FrameBytes()) g_dsp.blockBytes = FrameBytes();
  g_dsp.playing = true;
  g_dsp.paused = false;
  g_dsp.exitAfterBlock = false;
  g_dsp.originTime = MachineElapsed();
  g_dsp.originFrame = 0;
  g_dsp.blockEndFrame = 0;
  StartBlock(g_dsp.originTime);
}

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
      int rate = 1000000 / std::max(1, 256 - a[0]);
      g_dsp.rate = uint16_t(std::clamp(rate, 4000, 45454));
      break;
    }
    case 0x41:
    case 0x42:
      g_dsp.rate = uint16_t(std::clamp((a[0] << 8) | a[1], 4000, 45454));
      break;
    case 0xC6:  // 8-bit auto-initialised output
      StartOutput(a[0], uint16_t(a[1] | (a[2] << 8)));
      break;
    case 0xD0:  // pause 8-bit output
      if (g_dsp.playing && !g_dsp.paused) {
        g_dsp.originFrame = FrameAt(now);
        g_dsp.paused = true;
      }
      break;
    case 0xD4:  // continue 8-bit output
      if (g_dsp.playing && g_dsp.paused) {
        g_dsp.paused = false;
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
  g_dsp = Dsp{};
  g_dsp.readData.push_back(0xAA);
}

bool CardPort(uint16_t port, uint16_t& offset) {
  if (!g_config.present || port < g_config.base || port > g_config.base + 0x0F) return false;
  offset = uint16_t(port - g_config.base);
  return true;
}

// The DMA controller a port belongs to, with its register number; -1 for none.
int DmaRegister(uint16_t port, int& controller) {
  if (port <= 0x0F) {
    controller = 0;
    return port;
  }
  if (port >= 0xC0 && port <= 0xDE && (port & 1) == 0) {
    controller = 1;
    return (port - 0xC0) / 2;
  }
  return -1;
}

void DmaOut(int controller, int reg, uint8_t value) {
  int first = controller * 4;
  bool& high = g_flipFlopHigh[controller];
  if (reg < 8) {
    DmaChannel& c = g_dma[first + reg / 2];
    uint16_t& word = reg % 2 == 0 ? c.baseAddress : c.baseCount;
    word = high ? uint16_t((word & 0x00FF) | (value << 8)) : uint16_t((word & 0xFF00) | value);
    high = !high;
    c.position = 0;
    return;
  }
  switch (reg) {
    case 0x0A:  // single mask bit
      g_dma[first + (value & 3)].masked = (value & 4) != 0;
      break;
    case 0x0B:  // mode
      g_dma[first + (value & 3)].mode = value;
      g_dma[first + (value & 3)].position = 0;
      break;
    case 0x0C:  // clear the byte flip-flop
      high = false;
      break;
    case 0x0D:  // master clear
      high = false;
      for (int i = 0; i < 4; ++i) g_dma[first + i].masked = true;
      break;
    case 0x0E:  // clear all mask bits
      for (int i = 0; i < 4; ++i) g_dma[first + i].masked = false;
      break;
    case 0x0F:  // write all mask bits
      for (int i = 0; i < 4; ++i) g_dma[first + i].masked = (value >> i) & 1;
      break;
    default:
      break;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Machine-internal entry points

void AudioPowerOn() {
  g_pic[0] = Pic{0xB8, 0, 0};  // timer, keyboard, cascade and floppy enabled
  g_pic[1] = Pic{0x8D, 0, 0};  // clock, mouse, coprocessor and hard disk enabled
  g_interruptsEnabled = true;
  g_delivering = false;
  std::fill(std::begin(g_vectors), std::end(g_vectors), nullptr);
  for (DmaChannel& c : g_dma) c = DmaChannel{};
  g_flipFlopHigh[0] = g_flipFlopHigh[1] = false;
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
  while (g_dsp.playing && !g_dsp.paused && FrameAt(now) >= g_dsp.blockEndFrame) {
    uint64_t end = TimeOfFrame(g_dsp.blockEndFrame);
    g_dsp.pending8 = true;
    RaiseCardLine();
    if (g_dsp.exitAfterBlock) {
      StopOutput();
    } else {
      StartBlock(end);
    }
    TryDeliver();
  }
  TryDeliver();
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
        if (g_dsp.mixerIndex != 0x82) g_dsp.mixer[g_dsp.mixerIndex] = value;
        return true;
      case 0x06:
        if (value & 1) {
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
  int controller;
  int reg = DmaRegister(port, controller);
  if (reg >= 0) {
    DmaOut(controller, reg, value);
    return true;
  }
  for (int channel = 0; channel < 8; ++channel) {
    if (PagePorts[channel] == port) {
      g_dma[channel].page = value;
      return true;
    }
  }
  switch (port) {
    case 0x20:
    case 0xA0: {
      Pic& pic = g_pic[port == 0x20 ? 0 : 1];
      if ((value & 0xE0) == 0x20) EndOfInterrupt(pic);  // non-specific end of interrupt
      TryDeliver();
      return true;
    }
    case 0x21:
    case 0xA1:
      g_pic[port == 0x21 ? 0 : 1].mask = value;
      TryDeliver();
      return true;
    default:
      return false;
  }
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
  switch (port) {
    case 0x20:
    case 0xA0:
      value = g_pic[port == 0x20 ? 0 : 1].requested;
      return true;
    case 0x21:
    case 0xA1:
      value = g_pic[port == 0x21 ? 0 : 1].mask;
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------
// Public

void ConfigureSoundCard(const SoundCardConfig& config) {
  g_config = config;
}

const SoundCardConfig& SoundCard() {
  return g_config;
}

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
      if (digit < 0 || v > 0xFFFF) return false;
      v = v * base + digit;
    }
    if (i == at + 1) return false;
    out = v;
    return true;
  };
  long v;
  if (value('A', 16, v) && v >= 0x10 && v <= 0xFFF0) g_config.base = uint16_t(v);
  if (value('I', 10, v) && v <= 15 && v != 2) g_config.irq = uint8_t(v);
  if (value('D', 10, v) && v <= 3) g_config.dma8 = uint8_t(v);
  if (value('H', 10, v) && v >= 4 && v <= 7) g_config.dma16 = uint8_t(v);
}

InterruptHandler GetInterruptVector(uint8_t vector) {
  return g_vectors[vector];
}

void SetInterruptVector(uint8_t vector, InterruptHandler handler) {
  g_vectors[vector] = handler;
}

void DisableInterrupts() {
  g_interruptsEnabled = false;
}

void EnableInterrupts() {
  if (g_delivering) return;  // a handler's flags come back with its return
  g_interruptsEnabled = true;
  TryDeliver();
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
  return TimeOfFrame(g_dsp.blockEndFrame);
}

void EnableAudioQueue(bool enabled) {
  std::lock_guard<std::mutex> lock(g_queueLock);
  g_queueEnabled.store(enabled);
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
  return g_audioClock.load(std::memory_order_acquire);
}

}  // namespace machine

/*
 * Drives a Sound Blaster so that four voices play from memory while the game runs. StartSound
 * parses BLASTER, installs the interrupt handler, resets the DSP and reserves the DMA buffer;
 * SetupPlayback and StartPlayback then set the card looping over that buffer. Whenever the card
 * reports a finished half, the interrupt has FillHalf mix the voices into the half HalfToggle
 * names. PlaySample only fills in an idle Voice, which the next refill picks up. The voices, the
 * buffer and the toggle are shared with the interrupt, so stopping must come before freeing.
 */
#include "sound/sound.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/runtime.h"
#include "machine/machine.h"

uint8_t BlasterOn;
uint8_t BlasterFound;
uint8_t SkipDetection;
uint8_t SpeakerOn;

BlasterValues BlasterConfig;

const DmaPorts DmaPortTable[8] = {
    {0x00, 0x01, 0x87, 0x0A, 0x0B, 0x0C}, {0x02, 0x03, 0x83, 0x0A, 0x0B, 0x0C},
    {0x04, 0x05, 0x81, 0x0A, 0x0B, 0x0C}, {0x06, 0x07, 0x82, 0x0A, 0x0B, 0x0C},
    {0xC0, 0xC2, 0x8F, 0xD4, 0xD6, 0xD8}, {0xC4, 0xC6, 0x8B, 0xD4, 0xD6, 0xD8},
    {0xC8, 0xCA, 0x89, 0xD4, 0xD6, 0xD8}, {0xCC, 0xCE, 0x8A, 0xD4, 0xD6, 0xD8},
};

BlasterDriver Driver;
SampleSlot Samples[SampleSlots];
Voice Voices[5];

uint8_t* DmaBuffer = nullptr;
uint32_t DmaBufferAddress = 0;
uint32_t DmaBufferSize = 0;
uint32_t DmaHalfSize = 0;

PlaybackSettings Playback;
uint8_t HalfToggle = 0;

namespace {

// The vector's owner before InstallHandler, put back by RemoveHandler.
machine::InterruptHandler g_savedHandler = nullptr;

// The acknowledgement actions the interrupt handler runs for its three sources.
void (*g_action8)() = nullptr;
void (*g_action16)() = nullptr;
void (*g_actionMidi)() = nullptr;

void Acknowledge8() {
  machine::InPort(Driver.readStatusPort);
  machine::InPort(Driver.readDataPort);
}

// Takes the place of Acknowledge8 once StartPlayback runs: each 8-bit interrupt then also refills
// the half that has just been played.
void Acknowledge8AndFill() {
  machine::InPort(Driver.readStatusPort);
  FillHalf();
}

void Acknowledge16() {
  machine::InPort(Driver.ack16Port);
}

void AcknowledgeMidi() {
  machine::InPort(BlasterConfig.P);
}

// Asks the mixer which source raised the interrupt and runs that one action; with no bit set only
// the end-of-interrupt is sent.
void BlasterInterrupt() {
  machine::OutPort(Driver.mixerIndexPort, 0x82);
  uint8_t status = machine::InPort(Driver.mixerDataPort);
  if (status & 1) {
    g_action8();
  } else if (status & 2) {
    g_action16();
  } else if (status & 4) {
    g_actionMidi();
  }
  if (Driver.vector >= 0x70) machine::OutPort(0xA0, 0x20);
  machine::OutPort(0x20, 0x20);
}

// One value of BLASTER: the digits after the first capital `letter` up to a space.
bool BlasterValue(const std::string& text, char letter, uint16_t base, uint16_t& value) {
  // Cleared first, so a missing or malformed setting reads as 0. A letter with no digits also
  // gives 0 but counts as found. For A220 in base 16 the value goes 2, 34, 544, which is 0x220.
  value = 0;
  size_t at = text.find(letter);
  if (at == std::string::npos) return false;
  for (size_t i = at + 1; i < text.size() && text[i] != ' '; ++i) {
    char c = text[i];
    uint16_t digit;
    if (c >= '0' && c <= '9') {
      digit = uint16_t(c - '0');
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = uint16_t(c - 'A' + 10);
    } else {
      value = 0;
      return false;
    }
    value = uint16_t(value * base + digit);
  }
  return true;
}

// Sets or clears the driver's line at the interrupt controller, interrupts off meanwhile.
void MaskLine(bool masked) {
  // The mask is shared by eight lines and changed by read, modify and write; an interrupt handler
  // altering it in between would have its change lost.
  machine::DisableInterrupts();
  uint8_t mask = machine::InPort(Driver.picMaskPort);
  if (masked) {
    mask = uint8_t(mask | Driver.picMaskBit);
  } else {
    mask = uint8_t(mask & ~Driver.picMaskBit);
  }
  machine::OutPort(Driver.picMaskPort, mask);
  machine::EnableInterrupts();
}

// The fatal I/O stop for a sample file, which also names the file and the reason on the
// host's standard error, so that the player can mend the installation.
[[noreturn]] void SampleFileStop(std::string_view name, uint16_t code) {
  std::string reason = code == machine::dos::FileNotFound   ? "is missing"
                       : code == machine::dos::PathNotFound ? "is missing (so is its folder)"
                       : code == machine::dos::DiskReadError
                           ? "is shorter than its headers say (damaged or cut short)"
                           : "cannot be read (DOS error " + std::to_string(code) + ")";
  machine::HostNotice("the sound file " + std::string(name) + " " + reason);
  RunError(code);
}

// A read that must deliver every byte; a short file is the fatal stop 100.
void ReadExactly(DosFile& file, void* buffer, uint32_t count) {
  uint32_t got = 0;
  uint16_t error = ReadBytes(file, buffer, count, got);
  if (error) SampleFileStop(file.name, error);
  if (got < count) SampleFileStop(file.name, machine::dos::DiskReadError);
}

// WAV numbers are stored low byte first: 11 2B 00 00 (hex) is 17 + 43 * 256 = 11025. The casts
// come before the shifts so that a high top byte is not shifted into an int's sign bit.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) {
  return uint16_t(p[0] | p[1] << 8);
}

// From position q on, the chunk with this id: true with the file at its data, the data's
// position and the chunk's size. No padding byte follows a chunk of odd size.
bool FindChunk(DosFile& file, uint64_t q, uint32_t fileSize, const char* id, uint32_t& data,
               uint32_t& size) {
  // q is 64 bits wide so that a huge chunk size cannot wrap it back into the file: size 0xFFFFFFFF
  // at 12 moves q to 4294967315 and ends the search. If fewer than 8 bytes remain at q, reading
  // the header is the fatal short-file stop.
  while (q < fileSize) {
    uint16_t error = SeekFile(file, uint32_t(q));
    if (error) SampleFileStop(file.name, error);
    uint8_t header[8];
    ReadExactly(file, header, 8);
    size = Le32(header + 4);
    if (std::memcmp(header, id, 4) == 0) {
      data = uint32_t(q + 8);
      return true;
    }
    q += uint64_t(size) + 8;
  }
  return false;
}

// Closes the file on each refusal, so LoadWav can return 1 from any check in one step.
int Reject(DosFile& file) {
  CloseFile(file);
  return 1;
}

}  // namespace

int ParseBlaster() {
  std::string text = GetEnv("BLASTER");
  if (text.size() > 255) text.resize(255);
  if (text.empty()) return 1;
  BlasterValues v;
  if (!BlasterValue(text, 'A', 16, v.A) || !BlasterValue(text, 'I', 10, v.I) ||
      !BlasterValue(text, 'D', 10, v.D)) {
    return 1;
  }
  BlasterValue(text, 'H', 10, v.H);
  BlasterValue(text, 'P', 16, v.P);
  BlasterValue(text, 'E', 16, v.E);
  BlasterValue(text, 'M', 16, v.M);
  BlasterValue(text, 'T', 10, v.T);
  if (v.M == 0) v.M = v.A;
  // An interrupt line past 15 or a DMA channel past 3 would reach past the controllers and
  // the DMA table: such a card cannot be driven.
  if (v.I > 15 || v.D > 3) return 1;
  if (v.H > 7) v.H = 0;
  BlasterConfig = v;
  return 0;
}

void InstallHandler(const BlasterValues& config) {
  BlasterConfig = config;
  uint16_t a = config.A, m = config.M;
  Driver.resetPort = uint16_t(a + 0x06);
  Driver.readDataPort = uint16_t(a + 0x0A);
  Driver.writePort = uint16_t(a + 0x0C);
  Driver.readStatusPort = uint16_t(a + 0x0E);
  Driver.ack16Port = uint16_t(a + 0x0F);
  Driver.mixerIndexPort = uint16_t(m + 4);
  Driver.mixerDataPort = uint16_t(m + 5);
  Driver.dma8 = DmaPortTable[config.D & 7];
  Driver.dma16 = DmaPortTable[config.H & 7];

  int line = config.I & 15;
  Driver.vector = uint8_t(line < 8 ? 8 + line : 0x70 + line - 8);
  Driver.picMaskPort = line < 8 ? 0x21 : 0xA1;
  Driver.picMaskBit = uint8_t(1 << (line & 7));
  // The line stays masked until the actions and the vector are in place, since BlasterInterrupt
  // calls the action pointers without checking them for null.
  MaskLine(true);

  g_action8 = Acknowledge8;
  g_action16 = Acknowledge16;
  g_actionMidi = AcknowledgeMidi;

  g_savedHandler = machine::GetInterruptVector(Driver.vector);
  machine::SetInterruptVector(Driver.vector, BlasterInterrupt);
  Driver.installed = true;
  MaskLine(false);
}

int ResetDsp() {
  machine::OutPort(Driver.resetPort, 1);
  // A short moment: 256 reads of a port, as slow as the bus.
  for (int i = 0; i < 256; ++i) machine::InPort(Driver.resetPort);
  machine::OutPort(Driver.resetPort, 0);
  // The data port is read only when the status shows a byte waiting. Bytes other than 0xAA are
  // passed over until the tries run out.
  for (int i = 0; i < 65536; ++i) {
    if ((machine::InPort(Driver.readStatusPort) & 0x80) &&
        machine::InPort(Driver.readDataPort) == 0xAA) {
      return 0;
    }
  }
  return 1;
}

// Waits for the busy bit to clear before each byte. When the tries run out the byte is written all
// the same and no failure is reported.
void WriteDsp(uint8_t value) {
  // A card that never gets ready is given up after a while rather than hanging the game.
  for (int i = 0; i < 65536 && (machine::InPort(Driver.writePort) & 0x80); ++i) {
  }
  machine::OutPort(Driver.writePort, value);
}

int AllocDmaBuffer(uint32_t size) {
  void* tried[4] = {};
  uint32_t sizes[4] = {};
  int count = 0;
  uint8_t* good = nullptr;
  uint32_t address = 0;
  // Blocks that do not fit are held rather than freed at once, so that the next GetMem has to
  // return a different place. After four misses, or when memory runs out, the search ends.
  while (count < 4) {
    auto* block = static_cast<uint8_t*>(GetMem(size));
    if (!block) break;
    address = machine::PhysicalAddress(block);
    // The DMA page does not advance during a transfer, so the block must not cross a 64 KB
    // boundary. The test also refuses a block ending exactly on one: offset 0xE000 plus 8192 is
    // 0x10000, over the limit.
    if ((address & 0xFFFF) + size > 0xFFFF) {
      tried[count] = block;
      sizes[count++] = size;
      continue;
    }
    good = block;
    break;
  }
  for (int i = 0; i < count; ++i) FreeMem(tried[i], sizes[i]);
  if (!good) return 1;
  DmaBuffer = good;
  DmaBufferAddress = address;
  DmaBufferSize = size;
  DmaHalfSize = size / 2;
  return 0;
}

// Expects an empty slot, as an old data pointer would be overwritten without being freed. The
// format fields are set before the data is accepted, so after a return of 1 they may be filled in
// while size and data are unchanged.
int LoadWav(std::string_view name, SampleSlot& slot) {
  DosFile file;
  uint16_t error = OpenForReading(file, name);
  if (error) SampleFileStop(name, error);
  uint32_t fileSize = 0;
  error = SizeOfFile(file, fileSize);
  if (error) SampleFileStop(name, error);

  uint8_t riff[12];
  ReadExactly(file, riff, 12);
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    return Reject(file);
  }

  uint32_t p, fmtSize;
  if (!FindChunk(file, 12, fileSize, "fmt ", p, fmtSize)) return Reject(file);
  uint8_t format[16];
  ReadExactly(file, format, 16);
  if (Le16(format) != 1) return Reject(file);
  slot.channels = uint8_t(Le16(format + 2));
  slot.rate = uint16_t(Le32(format + 4));
  slot.bits = uint8_t(Le16(format + 14));

  uint32_t dataAt, dataSize;
  // The search goes on behind the whole fmt chunk, whatever its length. In a file with a 16-byte
  // fmt chunk at 12, p is 20, the search starts at 36, and a data chunk there has its samples at
  // 44.
  if (!FindChunk(file, uint64_t(p) + fmtSize, fileSize, "data", dataAt, dataSize)) {
    return Reject(file);
  }
  if (dataSize > 65528 || dataSize > MaxAvail()) return Reject(file);
  auto* data = static_cast<uint8_t*>(GetMem(dataSize));
  if (!data) return Reject(file);
  ReadExactly(file, data, dataSize);
  CloseFile(file);
  slot.size = dataSize;
  slot.data = data;
  return 0;
}

void LoadSample(std::string_view name, int n) {
  if (n < 0 || n >= SampleSlots) return;
  SampleSlot& slot = Samples[n];
  if (LoadWav(name, slot) != 0) {
    // Size 0 marks the slot empty: PlaySample stays silent for it and FreeSamples passes it by.
    slot.size = 0;
    return;
  }
  if (slot.bits != 8 || slot.channels != 1 || slot.rate != 11025) {
    // The data of a sample the game cannot play goes back at once.
    FreeMem(slot.data, slot.size);
    slot.data = nullptr;
    slot.size = 0;
  }
}

void SetupPlayback(uint16_t rate, uint8_t bits, uint8_t channels, uint16_t fourth) {
  Playback.rate = rate;
  Playback.bits = bits;
  Playback.channels = channels;
  if (bits == 16) {
    Playback.silence = 0;
    Playback.pauseCommand = 0xD5;
    Playback.continueCommand = 0xD6;
    Playback.exitCommand = 0xD9;
  } else {
    Playback.silence = 0x80;
    Playback.pauseCommand = 0xD0;
    Playback.continueCommand = 0xD4;
    Playback.exitCommand = 0xDA;
  }
  // A frame is one left and one right byte, so the buffer must be reserved before this call. With
  // 8192 bytes a half is 4096 bytes or 2048 frames, about 186 ms at 11025 Hz.
  Playback.framesPerHalf = DmaHalfSize / 2;
}

void StartPlayback() {
  // Only 8-bit output is offered; the game asks for nothing else.
  if (Playback.bits != 8 || !DmaBuffer) return;
  uint8_t mode = Playback.channels == 1 ? 0x00 : 0x20;
  const uint8_t command = 0xC6;
  const DmaPorts& dma = Driver.dma8;
  uint8_t channel = uint8_t(BlasterConfig.D);
  uint32_t count = DmaBufferSize - 1;

  machine::DisableInterrupts();
  // The channel is masked while its address and count change and is released only when both are
  // complete.
  machine::OutPort(dma.mask, uint8_t(channel + 4));
  machine::OutPort(dma.mode, uint8_t(channel + 0x58));
  // Resets the controller's low/high byte order, so that the low byte is taken first; it is
  // repeated before the count for the same reason.
  machine::OutPort(dma.clear, 0);
  machine::OutPort(dma.address, uint8_t(DmaBufferAddress & 0xFF));
  machine::OutPort(dma.address, uint8_t(DmaBufferAddress >> 8 & 0xFF));
  machine::OutPort(dma.page, uint8_t(DmaBufferAddress >> 16 & 0xFF));
  machine::OutPort(dma.clear, 0);
  machine::OutPort(dma.count, uint8_t(count & 0xFF));
  machine::OutPort(dma.count, uint8_t(count >> 8 & 0xFF));
  machine::OutPort(dma.mask, channel);
  machine::EnableInterrupts();
  g_action8 = Acknowledge8AndFill;

  HalfToggle = 0;
  // Fills the first half before the card starts. The call at the end fills the second while the
  // first plays, which leaves HalfToggle at 0, the half to refill at the first interrupt.
  FillHalf();
  // The DMA count covers the whole buffer but the card's block only one half, both less one: 8191
  // and 4095. The card therefore interrupts after each half while the DMA loops over both.
  uint32_t block = DmaHalfSize - 1;
  WriteDsp(0x41);
  WriteDsp(uint8_t(Playback.rate >> 8));
  WriteDsp(uint8_t(Playback.rate & 0xFF));
  WriteDsp(command);
  WriteDsp(mode);
  WriteDsp(uint8_t(block & 0xFF));
  WriteDsp(uint8_t(block >> 8 & 0xFF));
  FillHalf();
}

void FillHalf() {
  if (!DmaBuffer) return;
  uint8_t* target = DmaBuffer + (HalfToggle ? DmaHalfSize : 0);
  HalfToggle ^= 1;
  // Silence comes first, so frames no voice reaches stay quiet and voices 3 and 4 have something
  // to mix with when 1 and 2 are idle.
  std::memset(target, Playback.silence, DmaHalfSize);
  const uint32_t frames = Playback.framesPerHalf;
  for (int v = 1; v <= 4; ++v) {
    Voice& voice = Voices[v];
    uint8_t* out = target + (v % 2 == 1 ? 0 : 1);
    bool mix = v >= 3;
    uint32_t frame = 0;
    while (frame < frames && voice.remaining > 0) {
      uint32_t n = std::min(voice.remaining, frames - frame);
      const uint8_t* in = voice.current;
      if (mix) {
        for (uint32_t i = 0; i < n; ++i) {
          uint8_t& byte = out[2 * (frame + i)];
          // Both sides are halved before adding, so the sum is at most 127 + 127 = 254 and cannot
          // overflow. Over silence, 0x80, a sample byte 0xFF gives 64 + 127 = 191.
          byte = uint8_t((byte >> 1) + (in[i] >> 1));
        }
      } else {
        for (uint32_t i = 0; i < n; ++i) out[2 * (frame + i)] = in[i];
      }
      voice.current += n;
      voice.remaining -= n;
      frame += n;
      // A repeat starts in the very next frame of the same half, without a gap. repeats counts the
      // extra rounds: 0 plays once, 2 plays three times.
      if (voice.remaining == 0 && voice.repeats > 0) {
        --voice.repeats;
        voice.current = voice.start;
        voice.remaining = voice.length;
      }
    }
  }
}

void PlaySample(int n, uint32_t repeats) {
  if (n < 0 || n >= SampleSlots) return;
  if (Samples[n].size > 0) StartVoice(Samples[n].data, Samples[n].size, repeats);
}

// Takes the first idle voice, so a lone sound plays on the left and a second one on the right.
// With all four busy the sound is dropped. The data is not copied and must stay allocated until
// the voice is idle.
void StartVoice(const uint8_t* data, uint32_t size, uint32_t repeats) {
  for (int v = 1; v <= 4; ++v) {
    Voice& voice = Voices[v];
    if (voice.remaining != 0) continue;
    voice.start = data;
    voice.current = data;
    voice.length = size;
    voice.repeats = repeats;
    // Last: the count makes the voice busy for the mixer.
    voice.remaining = size;
    return;
  }
}

// The card is paused while the voices are idled and both halves silenced, so nothing left in the
// buffer is heard after it continues.
void StopAllVoices() {
  WriteDsp(Playback.pauseCommand);
  for (int v = 1; v <= 4; ++v) Voices[v].remaining = 0;
  if (DmaBuffer) std::memset(DmaBuffer, Playback.silence, DmaBufferSize);
  WriteDsp(Playback.continueCommand);
}

void StopPlayback() {
  StopAllVoices();
  WriteDsp(Playback.exitCommand);
}

void FreeSamples() {
  for (SampleSlot& slot : Samples) {
    if (slot.size == 0) continue;
    FreeMem(slot.data, slot.size);
    slot.data = nullptr;
    slot.size = 0;
  }
}

// Playback must be stopped first, because the card reads this memory directly. The null pointer
// afterwards turns FillHalf and StartPlayback into no-ops.
void FreeDmaBuffer() {
  if (!DmaBuffer) return;
  FreeMem(DmaBuffer, DmaBufferSize);
  DmaBuffer = nullptr;
  DmaBufferAddress = 0;
}

// Masks the line before the old handler returns to the vector, and leaves it masked. It needs an
// earlier InstallHandler, which set the vector and the saved handler.
void RemoveHandler() {
  MaskLine(true);
  machine::SetInterruptVector(Driver.vector, g_savedHandler);
  Driver.installed = false;
}

void StartSound() {
  WriteText("Sound 1.01 - Sound Blaster, 4 voices (KW/JB) ");
  SkipDetection = 0;
  BlasterOn = 0;
  BlasterFound = 0;
  for (int i = 1; i <= ParamCount(); ++i) {
    std::string arg = ParamStr(i);
    if (!arg.empty() && (arg[0] == 'S' || arg[0] == 's')) SkipDetection = 1;
  }
  if (SkipDetection) {
    WriteLine("[Soundcard detection skipped]");
    return;
  }
  if (ParseBlaster() != 0) {
    WriteLine("[Soundcard not detected]");
    return;
  }
  // Installed before the reset because ResetDsp uses the ports worked out here. If the reset or
  // the buffer fails, both flags stay 0 and the handler is taken out again.
  InstallHandler(BlasterConfig);
  if (ResetDsp() == 0 && AllocDmaBuffer(DmaBufferBytes) == 0) {
    WriteLine("[Soundcard detected]");
    BlasterOn = 1;
    BlasterFound = 1;
    return;
  }
  // The card is not used: its handler and line go at once.
  RemoveHandler();
}

// Only forgets pointers: no memory is freed and no interrupt vector restored, which is the work of
// FreeSamples, FreeDmaBuffer and RemoveHandler.
void ResetSoundState() {
  BlasterOn = BlasterFound = SkipDetection = SpeakerOn = 0;
  BlasterConfig = BlasterValues{};
  Driver = BlasterDriver{};
  for (SampleSlot& slot : Samples) slot = SampleSlot{};
  for (Voice& voice : Voices) voice = Voice{};
  DmaBuffer = nullptr;
  DmaBufferAddress = DmaBufferSize = DmaHalfSize = 0;
  Playback = PlaybackSettings{};
  HalfToggle = 0;
  g_savedHandler = nullptr;
  g_action8 = g_action16 = g_actionMidi = nullptr;
}

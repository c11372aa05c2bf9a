// The Sound Blaster driver: detection through BLASTER, the DSP, the DMA buffer, the WAV
// loader and the four-voice mixer that refills the buffer from the card's interrupt.
#pragma once

#include <cstdint>
#include <string_view>

// ---------------------------------------------------------------------------------------
// Flags (0 at start)

// The card was found and its output is the game's sound.
extern uint8_t BlasterOn;
// The card was found at start-up.
extern uint8_t BlasterFound;
// The command line skipped the card detection.
extern uint8_t SkipDetection;
// Effects and clicks may sound on the speaker (when the card's output is off).
extern uint8_t SpeakerOn;

// ---------------------------------------------------------------------------------------
// The card's settings from BLASTER

struct BlasterValues {
  uint16_t A = 0;  // base I/O port
  uint16_t I = 0;  // interrupt line
  uint16_t D = 0;  // 8-bit DMA channel
  uint16_t H = 0;  // 16-bit DMA channel
  uint16_t P = 0;  // MIDI port
  uint16_t E = 0;  // (not used)
  uint16_t M = 0;  // mixer port
  uint16_t T = 0;  // card type (not used)
};
extern BlasterValues BlasterConfig;

// The ports of a DMA channel.
struct DmaPorts {
  uint8_t address, count, page, mask, mode, clear;
};
extern const DmaPorts DmaPortTable[8];

// What InstallHandler derived and installed.
struct BlasterDriver {
  uint16_t resetPort = 0;       // A + 6
  uint16_t readDataPort = 0;    // A + 0Ah
  uint16_t writePort = 0;       // A + 0Ch: command and data; write status
  uint16_t readStatusPort = 0;  // A + 0Eh: read status, 8-bit acknowledge
  uint16_t ack16Port = 0;       // A + 0Fh
  uint16_t mixerIndexPort = 0;  // M + 4
  uint16_t mixerDataPort = 0;   // M + 5
  DmaPorts dma8 = {};           // channel D
  DmaPorts dma16 = {};          // channel H
  uint8_t vector = 0;
  uint16_t picMaskPort = 0;  // 21h or A1h
  uint8_t picMaskBit = 0;
  bool installed = false;
};
extern BlasterDriver Driver;

// ---------------------------------------------------------------------------------------
// Samples and voices

struct SampleSlot {
  uint32_t size = 0;  // bytes of sample data; 0 = empty
  uint8_t* data = nullptr;
  uint16_t rate = 0;
  uint8_t bits = 0;
  uint8_t channels = 0;
};
constexpr int SampleSlots = 10;
extern SampleSlot Samples[SampleSlots];

struct Voice {
  const uint8_t* start = nullptr;
  uint32_t length = 0;
  const uint8_t* current = nullptr;
  uint32_t remaining = 0;  // 0 = idle
  uint32_t repeats = 0;
};
// Voices 1 to 4 (0 unused): 1 and 3 play on the left channel, 2 and 4 on the right.
extern Voice Voices[5];

// ---------------------------------------------------------------------------------------
// The DMA buffer and the output

constexpr uint32_t DmaBufferBytes = 8192;
extern uint8_t* DmaBuffer;
extern uint32_t DmaBufferAddress;  // physical
extern uint32_t DmaBufferSize;
extern uint32_t DmaHalfSize;

struct PlaybackSettings {
  uint16_t rate = 0;
  uint8_t bits = 0;
  uint8_t channels = 0;
  uint8_t silence = 0x80;
  uint8_t pauseCommand = 0xD0;
  uint8_t continueCommand = 0xD4;
  uint8_t exitCommand = 0xDA;
  uint32_t framesPerHalf = 0;
};
extern PlaybackSettings Playback;
// The half the next refill writes: 0 the first, 1 the second.
extern uint8_t HalfToggle;

// ---------------------------------------------------------------------------------------
// Operations

// Reads BLASTER into BlasterConfig: 0 ok, 1 failed.
int ParseBlaster();
// Derives the ports, copies the DMA entries, installs the interrupt handler.
void InstallHandler(const BlasterValues& config);
// 0 ok, 1 no answer.
int ResetDsp();
void WriteDsp(uint8_t value);
// Reserves the buffer inside one 64 KB page: 0 ok, 1 failed.
int AllocDmaBuffer(uint32_t size);
// Reads a WAV file into a slot: 0 ok, 1 rejected. A missing or short file is the fatal stop.
int LoadWav(std::string_view name, SampleSlot& slot);
// LoadWav, keeping only 8-bit mono 11025 Hz samples.
void LoadSample(std::string_view name, int n);
void SetupPlayback(uint16_t rate, uint8_t bits, uint8_t channels, uint16_t fourth);
void StartPlayback();
// Refills the half named by HalfToggle from the four voices (the interrupt's work).
void FillHalf();
void PlaySample(int n, uint32_t repeats);
void StartVoice(const uint8_t* data, uint32_t size, uint32_t repeats);
void StopAllVoices();
void StopPlayback();
void FreeSamples();
void FreeDmaBuffer();
void RemoveHandler();

// The driver's start-up: banner, detection, the S switch.
void StartSound();
// Every flag, slot, voice and setting of the driver back to its state when the program
// starts (no card found, nothing loaded).
void ResetSoundState();

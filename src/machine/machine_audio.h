// The sound hardware of the machine as a driver sees it, and its output.
//
// The card: a Sound Blaster 16 compatible DSP with its mixer at the card's base port, fed by
// the PC's DMA controller and raising its interrupt line through the PC's interrupt
// controller. It plays 8-bit output only, by auto-initialised DMA: each time it has played
// one DSP block (the length given with the output command) it raises its interrupt, and the
// machine runs the handler on the interrupt vector. Interrupts arrive at the program's poll
// points (clock reads, key checks, waits) and when the program enables them, on the
// program's own thread, just as a real interrupt arrives between two instructions.
//
// Ports (OutPort / InPort of machine.h):
//   card base + 4 / + 5        mixer index / data; register 82h is the interrupt status
//   card base + 6              DSP reset (write 1, then 0; the DSP answers AAh)
//   card base + 0Ah            DSP read data
//   card base + 0Ch            DSP write command or data; read: bit 7 set while busy
//   card base + 0Eh            DSP read status (bit 7: data waiting); reading it acknowledges
//                              the 8-bit interrupt
//   card base + 0Fh            acknowledges the 16-bit interrupt
//   00h-0Fh, 81h-8Fh, C0h-DEh  the DMA controllers and their page registers
//   20h/21h, A0h/A1h           the interrupt controllers: end of interrupt (20h), mask
//
// The output: each block the card starts to play goes to the recording (for tests) and, when
// a player backend asked for it, into a small queue that the backend drains from its own
// audio thread, together with the speaker's changes (machine.h). AudioRenderer turns both
// into 16-bit stereo at the device's rate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// libsamplerate's converter, used by the renderer.
struct SRC_STATE_tag;

namespace machine {

struct SpeakerEvent;

// ---------------------------------------------------------------------------------------
// The card's resources, as its jumpers (or its set-up program) put them.

struct SoundCardConfig {
  bool present = true;  // false: nothing answers on the card's ports
  uint16_t base = 0x220;
  uint8_t irq = 5;
  uint8_t dma8 = 1;
  uint8_t dma16 = 5;
};
void ConfigureSoundCard(const SoundCardConfig& config);
const SoundCardConfig& SoundCard();
// A card set up by its configuration program sits where the BLASTER text says (A, I, D and
// H, each only when it is a valid number for it); the rest keeps its setting. SetEnvironment
// calls this with the environment's BLASTER.
void ConfigureSoundCardFromBlaster(const std::string& blaster);

// ---------------------------------------------------------------------------------------
// Interrupts

using InterruptHandler = void (*)();
// DOS functions 35h and 25h. Every vector starts as the BIOS's default (null), which only
// ends the interrupt at the controller.
InterruptHandler GetInterruptVector(uint8_t vector);
void SetInterruptVector(uint8_t vector, InterruptHandler handler);
// CLI and STI. A handler runs with interrupts disabled; they are enabled again when it
// returns.
void DisableInterrupts();
void EnableInterrupts();

// ---------------------------------------------------------------------------------------
// Physical memory

// The real-mode physical address (segment x 16 + offset) of a byte inside a block from
// GetMem; 0 for anything else. The DMA controller reads blocks through these addresses.
uint32_t PhysicalAddress(const void* p);

// ---------------------------------------------------------------------------------------
// What the card played

constexpr int AudioBlockBytes = 4096;

// A piece of the card's output as it starts to play: 8-bit unsigned samples, frames of
// `channels` bytes (left then right) at `rate` frames per second. Longer DSP blocks come as
// several pieces. After a pause the card fetches the rest of its block again: that piece
// starts inside the one before and replaces the rest of it.
struct AudioBlock {
  uint64_t time = 0;  // machine time of its first frame, microseconds
  uint32_t rate = 11025;
  uint16_t bytes = 0;
  uint8_t channels = 2;
  uint8_t data[AudioBlockBytes];
};

// The recording, for tests and the harness: every piece that was not pure silence, and every
// piece fetched again after a pause (at most the first 4096 in all, up to 16 MiB); the count
// of all pieces played; every byte written to the DSP's command port (a few for each sound).
// The pieces are kept only while RecordPlayedAudio is on: the harness turns it on, the
// player's program never does. A power-on empties the recording, not the switch.
struct PlayedBlock {
  uint64_t time;
  uint32_t rate;
  uint8_t channels;
  std::vector<uint8_t> data;
};
void RecordPlayedAudio(bool on);
const std::vector<PlayedBlock>& PlayedAudio();
uint64_t PlayedBlockCount();
const std::vector<uint8_t>& DspWrites();
// Machine time of the next moment the card needs the program (the end of the block it is
// playing), or UINT64_MAX while it is not playing. A backend that blocks in a key wait
// should come back to a poll point by then, or the output has a gap.
uint64_t NextAudioDeadline();

// ---------------------------------------------------------------------------------------
// The queue to a player backend. Off until the backend turns it on, whether before or after
// a power-on (which empties it); while off nothing is queued. All of these may be called from
// any thread.

void EnableAudioQueue(bool enabled);
bool PopAudioBlock(AudioBlock& block);
bool PopSpeakerChange(SpeakerEvent& event);
// Machine time at the last poll point, microseconds.
uint64_t AudioClock();

// Turns the card's pieces and the speaker's changes into interleaved 16-bit stereo frames at
// the device's rate: the card through a band-limited resampler (libsamplerate), the speaker as
// a band-limited square wave of 1,193,180 / divisor Hz, both mixed. Not thread-safe itself:
// one renderer per consumer.
//
// The resampler runs only while the card's output holds sound; in silence the renderer makes
// zeros without it, and there a player's output may wait for the machine's clock or skip ahead
// to it (a device whose clock runs faster or slower than the machine's never cuts a sound).
struct AudioRenderer {
  static constexpr int BlockRing = 64;
  static constexpr int SpeakerRing = 256;
  static constexpr int FeedFrames = 64;  // card frames handed to the resampler at a time

  AudioRenderer();
  ~AudioRenderer();
  AudioRenderer(const AudioRenderer&) = delete;
  AudioRenderer& operator=(const AudioRenderer&) = delete;

  int deviceRate = 48000;
  // How far the output runs behind machine time, microseconds.
  uint64_t latency = 60000;
  // The machine's clock for RenderFromQueue (callable from the consumer's thread); the time of
  // the last poll point (AudioClock) when null.
  uint64_t (*clock)() = nullptr;

  // Input, in machine time order. Old input is dropped when the rings are full.
  void AddBlock(const AudioBlock& block);
  void AddSpeaker(uint64_t time, double hertz);
  // Renders `frames` frames starting at machine time `start` (microseconds) into `out`
  // (2 x frames values). Input that ends before `start` is dropped; a start that does not
  // follow on from the previous call begins afresh.
  void Render(int16_t* out, int frames, double start);
  // For a player: takes what the queue holds and renders the next `frames` frames, keeping
  // the output `latency` behind the machine's clock. It catches up only in silence: it waits
  // (renders silence without moving on) when ahead and skips silence when behind, by more
  // than a few milliseconds; a sound queued later than the latency allows is played from its
  // start all the same; after a stall of the device longer than a quarter of a second the
  // output jumps to the clock whatever plays.
  void RenderFromQueue(int16_t* out, int frames);

  // Input
  struct Piece {
    AudioBlock block;
    bool silent;  // every byte 80h
  };
  Piece blocks[BlockRing];
  int blockHead = 0, blockCount = 0;
  struct Change {
    uint64_t time;
    double hertz;
  };
  Change changes[SpeakerRing];
  int changeHead = 0, changeCount = 0;
  // The speaker
  double speakerHertz = 0;
  double speakerPhase = 0;
  // Where the output stands
  bool started = false;
  double playhead = 0;    // machine time of the next frame to render
  double quietSince = 0;  // the output has been silence from here to the playhead
  uint64_t lastClock = 0;
  // The card's resampler, while it holds sound
  ::SRC_STATE_tag* resampler = nullptr;
  bool resampling = false;
  uint32_t resamplerRate = 0;  // the card's rate it converts from
  double feedTime = 0;         // machine time of the next card frame it takes
  uint32_t quietFed = 0;       // silent card frames it took in a row
  float feed[2 * FeedFrames];
  // What the player's catching up did, for tests and figures.
  uint64_t heldFrames = 0;   // frames of silence rendered while waiting for the clock
  double skippedMicros = 0;  // machine time of silence skipped
  uint64_t jumps = 0;        // jumps to the clock after a stall or a new start
  double lateMicros = 0;     // machine time gone back for sounds queued late

  // Pieces of the work
  void Restart(double at);
  void RenderFrames(int16_t* out, int frames);
  void DropBefore(double time);
  bool CardFrame(double t, float& left, float& right) const;
  bool SoundBetween(double from, double to, double& onset, uint32_t& rate) const;
  long Feed(float** data);
};

}  // namespace machine

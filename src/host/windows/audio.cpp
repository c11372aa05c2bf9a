/*
 * Feeds rendered sound either to the default wave output or into a WAV file, from one background
 * thread. StartAudio builds the renderer and its target, turns the machine's audio queue on and
 * starts PlayDevice or PlayFile; CloseAudio undoes this. The renderer, buffers and file count are
 * shared without a lock: they are set up before the thread starts and released after it is joined,
 * so that order has to stay. The atomic stop flag is what the two sides exchange while the thread
 * runs.
 */
#include "host/windows/audio.h"

#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "machine/host_files.h"
#include "machine/machine.h"

namespace winhost {
namespace {

constexpr int Rate = 48000;
constexpr int BufferFrames = 1024;  // 21 ms a buffer
constexpr int Buffers = 4;

std::unique_ptr<machine::AudioRenderer> g_renderer;
std::thread g_thread;
std::atomic<bool> g_stop{false};
HWAVEOUT g_device = nullptr;
HANDLE g_done = nullptr;  // set by the device when it has played a buffer
WAVEHDR g_headers[Buffers];
std::vector<int16_t> g_samples[Buffers];
std::FILE* g_file = nullptr;
uint64_t g_fileFrames = 0;

// Writes the low byte first whatever the machine's own byte order, as RIFF requires: 48000
// (0xBB80) in 4 bytes becomes 80 BB 00 00.
void PutLE(std::FILE* f, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(int(value >> (8 * i) & 0xFF), f);
}

void WriteWavHeader(std::FILE* f, uint64_t frames) {
  // A frame is 4 bytes (two 16-bit samples). The cap keeps 36 + data within the header's 32-bit
  // size fields, so a very long recording gets a capped length, not a wrapped one.
  const uint32_t data = uint32_t(std::min<uint64_t>(frames * 4, 0xFFFFFFF0u - 36));
  std::fwrite("RIFF", 1, 4, f);
  PutLE(f, 36 + data, 4);
  std::fwrite("WAVEfmt ", 1, 8, f);
  PutLE(f, 16, 4);
  PutLE(f, 1, 2);  // PCM
  PutLE(f, 2, 2);
  PutLE(f, Rate, 4);
  PutLE(f, Rate * 4, 4);
  PutLE(f, 4, 2);
  PutLE(f, 16, 2);
  std::fwrite("data", 1, 4, f);
  PutLE(f, data, 4);
}

// The device's loop: each buffer it has played is rendered anew and handed back.
void PlayDevice() {
  while (!g_stop.load()) {
    // The timeout lets the loop notice g_stop even when no buffer finishes.
    WaitForSingleObject(g_done, 100);
    for (int i = 0; i < Buffers; ++i) {
      WAVEHDR& h = g_headers[i];
      // The event resets itself and may stand for several finished buffers, so each wake looks at
      // every header.
      if (!(h.dwFlags & WHDR_DONE)) continue;
      g_renderer->RenderFromQueue(g_samples[i].data(), BufferFrames);
      // Cleared before the buffer goes back, so later passes skip it until the device marks it
      // played again.
      h.dwFlags &= ~DWORD(WHDR_DONE);
      waveOutWrite(g_device, &h, sizeof h);
    }
  }
}

// The file's loop: what the device would have played, at the pace of the real clock.
void PlayFile() {
  std::vector<int16_t> block(2 * BufferFrames);
  const DWORD start = GetTickCount();
  while (!g_stop.load()) {
    // After 100 ms 4800 frames are due: four blocks (4096 frames) are written, and the fifth waits
    // until 5120 are due.
    const uint64_t due = uint64_t(GetTickCount() - start) * Rate / 1000;
    while (g_fileFrames + BufferFrames <= due) {
      g_renderer->RenderFromQueue(block.data(), BufferFrames);
      std::fwrite(block.data(), 4, BufferFrames, g_file);
      g_fileFrames += BufferFrames;
    }
    Sleep(10);
  }
}

}  // namespace

void StartAudio(uint64_t (*clock)(), const std::string& file) {
  if (g_renderer) return;
  g_renderer = std::make_unique<machine::AudioRenderer>();
  g_renderer->deviceRate = Rate;
  // Three buffers last 3 * 1024 * 1000000 / 48000 = 64000 microseconds, so with these constants
  // the buffers decide, not the 60000 floor.
  g_renderer->latency = std::max<uint64_t>(60000, 3ull * BufferFrames * 1000000 / Rate);
  g_renderer->clock = clock;
  g_stop.store(false);
  if (!file.empty()) {
    g_file = machine::os::OpenStream(file, "wb");
    if (!g_file) {
      std::fprintf(stderr,
                   "Kryptwalk: cannot write the sound into %s; the game runs without sound\n",
                   file.c_str());
      // Dropping the renderer lets a later StartAudio try again, since a live one makes it return
      // at once.
      g_renderer.reset();
      return;
    }
    // Holds the header's 44 bytes; CloseAudio writes it again with the real length.
    WriteWavHeader(g_file, 0);
    g_fileFrames = 0;
    machine::EnableAudioQueue(true);
    g_thread = std::thread(PlayFile);
    return;
  }
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = Rate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 4;
  format.nAvgBytesPerSec = Rate * 4;
  g_done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const MMRESULT opened = waveOutOpen(&g_device, WAVE_MAPPER, &format,
                                      reinterpret_cast<DWORD_PTR>(g_done), 0, CALLBACK_EVENT);
  if (opened != MMSYSERR_NOERROR) {
    std::fprintf(stderr, "Kryptwalk: no sound output (%s); the game runs without sound\n",
                 opened == MMSYSERR_NODRIVER || opened == MMSYSERR_BADDEVICEID
                     ? "no audio device"
                     : ("waveOutOpen failed, error " + std::to_string(opened)).c_str());
    g_device = nullptr;
    CloseHandle(g_done);
    g_done = nullptr;
    g_renderer.reset();
    return;
  }
  for (int i = 0; i < Buffers; ++i) {
    g_samples[i].assign(2 * BufferFrames, 0);
    WAVEHDR& h = g_headers[i];
    h = WAVEHDR{};
    h.lpData = reinterpret_cast<LPSTR>(g_samples[i].data());
    h.dwBufferLength = BufferFrames * 4;
    waveOutPrepareHeader(g_device, &h, sizeof h);
    h.dwFlags |= WHDR_DONE;  // to be filled by the loop
  }
  machine::EnableAudioQueue(true);
  // Nothing has played yet, so this wakes the first wait, and the loop fills all the buffers
  // marked done above.
  SetEvent(g_done);
  g_thread = std::thread(PlayDevice);
}

void CloseAudio() {
  g_stop.store(true);
  if (g_thread.joinable()) g_thread.join();
  machine::EnableAudioQueue(false);
  if (g_device) {
    // Reset hands back the buffers still queued; a header the device still holds cannot be
    // unprepared.
    waveOutReset(g_device);
    for (WAVEHDR& h : g_headers) waveOutUnprepareHeader(g_device, &h, sizeof h);
    waveOutClose(g_device);
    g_device = nullptr;
  }
  if (g_done) CloseHandle(g_done);
  g_done = nullptr;
  if (g_file) {
    std::fseek(g_file, 0, SEEK_SET);
    WriteWavHeader(g_file, g_fileFrames);
    std::fclose(g_file);
    g_file = nullptr;
  }
  g_renderer.reset();
}

}  // namespace winhost

// The machine's sound output at a device's rate: the card's pieces resampled, the speaker's
// square wave synthesised, both mixed into 16-bit stereo.
#include <algorithm>
#include <cmath>

#include "platform/machine.h"

namespace machine {
namespace {

constexpr double CardLevel = 0.75;
constexpr double SpeakerLevel = 0.2;
// After a stall of the device longer than this the output skips ahead to the clock.
constexpr double SkipAfter = 250000;
// The output follows the machine's clock by playing up to this much faster or slower (device
// and machine clocks drift apart); a jump would click.
constexpr double MaxStretch = 0.005;

double EndOf(const AudioBlock& block) {
  double frames = block.bytes / std::max<int>(block.channels, 1);
  return double(block.time) + frames * 1e6 / block.rate;
}

// The correction of a naive square wave's step for a phase t in [0, 1) advancing dt each
// frame (polynomial band-limited step).
double StepCorrection(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

}  // namespace

void AudioRenderer::AddBlock(const AudioBlock& block) {
  if (block.bytes == 0 || block.rate == 0 || block.channels == 0) return;
  if (blockCount > 0) {
    // A piece that starts inside the one before replaces the rest of it (the card fetched
    // it again after a pause).
    AudioBlock& last = blocks[(blockHead + blockCount - 1) % BlockRing];
    if (double(block.time) < EndOf(last)) {
      double frames = std::max(0.0, double(block.time) - double(last.time)) * last.rate / 1e6;
      last.bytes = uint16_t(std::min<double>(last.bytes, std::floor(frames) * last.channels));
    }
  }
  int slot = (blockHead + blockCount) % BlockRing;
  if (blockCount == BlockRing) {
    blockHead = (blockHead + 1) % BlockRing;
  } else {
    ++blockCount;
  }
  blocks[slot] = block;
}

void AudioRenderer::AddSpeaker(uint64_t time, double hertz) {
  int slot = (changeHead + changeCount) % SpeakerRing;
  if (changeCount == SpeakerRing) {
    // The oldest change is due first: apply it rather than lose the state it sets.
    speakerHertz = changes[changeHead].hertz;
    changeHead = (changeHead + 1) % SpeakerRing;
  } else {
    ++changeCount;
  }
  changes[slot] = {time, hertz};
}

void AudioRenderer::Render(int16_t* out, int frames, double start) {
  Render(out, frames, start, 1e6 / deviceRate);
}

void AudioRenderer::Render(int16_t* out, int frames, double start, double step) {
  for (int i = 0; i < frames; ++i) {
    double t = start + i * step;
    double left = 0, right = 0;

    // The card: the piece that covers t, between two of its frames.
    while (blockCount > 0 && EndOf(blocks[blockHead]) <= t) {
      blockHead = (blockHead + 1) % BlockRing;
      --blockCount;
    }
    if (blockCount > 0 && double(blocks[blockHead].time) <= t) {
      const AudioBlock& b = blocks[blockHead];
      int channels = b.channels;
      int count = b.bytes / channels;
      double position = (t - double(b.time)) * b.rate / 1e6;
      int index = std::min(int(position), count - 1);
      double fraction = position - index;
      const uint8_t* now = b.data + index * channels;
      const uint8_t* next = now;
      if (index + 1 < count) {
        next = now + channels;
      } else if (blockCount > 1) {
        const AudioBlock& following = blocks[(blockHead + 1) % BlockRing];
        if (following.channels == channels && std::abs(double(following.time) - EndOf(b)) < 200) {
          next = following.data;
        }
      }
      auto level = [&](int channel) {
        double a = now[channel] - 128.0, c = next[channel] - 128.0;
        return (a + (c - a) * fraction) / 128.0;
      };
      left = level(0);
      right = channels > 1 ? level(1) : left;
    }

    // The speaker: the changes due by t, then the square wave.
    while (changeCount > 0 && double(changes[changeHead].time) <= t) {
      double hertz = changes[changeHead].hertz;
      if (speakerHertz == 0 && hertz > 0) speakerPhase = 0;
      speakerHertz = hertz;
      changeHead = (changeHead + 1) % SpeakerRing;
      --changeCount;
    }
    double speaker = 0;
    if (speakerHertz > 0) {
      double dt = std::min(speakerHertz / deviceRate, 0.5);
      speaker = (speakerPhase < 0.5 ? 1.0 : -1.0) + StepCorrection(speakerPhase, dt) -
                StepCorrection(std::fmod(speakerPhase + 0.5, 1.0), dt);
      speakerPhase += dt;
      if (speakerPhase >= 1) speakerPhase -= 1;
    }

    auto sample = [&](double v) {
      v = std::clamp(v * CardLevel + speaker * SpeakerLevel, -1.0, 1.0);
      return int16_t(std::lround(v * 32767));
    };
    out[2 * i] = sample(left);
    out[2 * i + 1] = sample(right);
  }
}

void AudioRenderer::RenderFromQueue(int16_t* out, int frames) {
  AudioBlock block;
  while (PopAudioBlock(block)) AddBlock(block);
  SpeakerEvent change;
  while (PopSpeakerChange(change)) AddSpeaker(change.time, change.hertz);

  uint64_t clock = AudioClock();
  double target = double(clock) - double(latency);
  double step = 1e6 / deviceRate;
  if (!started || clock < lastClock || playhead < target - SkipAfter) {
    started = true;
    playhead = target;
  } else if (clock != lastClock) {
    // The machine is running: catch up with its clock (or wait for it) over a few seconds.
    step *= 1 + std::clamp((target - playhead) / 2e6, -MaxStretch, MaxStretch);
  }
  lastClock = clock;
  Render(out, frames, playhead, step);
  playhead += frames * step;
}

}  // namespace machine

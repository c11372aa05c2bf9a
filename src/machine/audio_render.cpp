// The machine's sound output at a device's rate: the card's pieces resampled, the speaker's
// square wave synthesised, both mixed into 16-bit stereo.
#include <samplerate.h>

#include <algorithm>
#include <cmath>

#include "machine/machine.h"

namespace machine {
namespace {

constexpr double CardLevel = 0.75;
constexpr double SpeakerLevel = 0.2;
// After a stall of the device longer than this the output jumps to the clock.
constexpr double SkipAfter = 250000;
// The output catches up with the clock in silence once it is this far off (microseconds), or
// two of the device's buffers when they are longer.
constexpr double Tolerance = 15000;
// How far before a sound the resampler must start: its filter reaches 44 card frames either
// side, which at the slowest rate the card offers (4000 Hz) is 11 ms.
constexpr double Lead = 16000;
// Silent card frames past the filter's reach after which the resampler holds no sound.
constexpr uint32_t QuietFrames = 64;
// Frames rendered at a time.
constexpr int PieceFrames = 256;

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

long FeedResampler(void* renderer, float** data) {
  return static_cast<AudioRenderer*>(renderer)->Feed(data);
}

}  // namespace

AudioRenderer::AudioRenderer() {
  int error = 0;
  resampler = src_callback_new(FeedResampler, SRC_SINC_MEDIUM_QUALITY, 2, &error, this);
}

AudioRenderer::~AudioRenderer() {
  if (resampler) src_delete(resampler);
}

void AudioRenderer::AddBlock(const AudioBlock& block) {
  if (block.bytes == 0 || block.rate == 0 || block.channels == 0) return;
  if (blockCount > 0) {
    // A piece that starts inside the one before replaces the rest of it (the card fetched
    // it again after a pause).
    AudioBlock& last = blocks[(blockHead + blockCount - 1) % BlockRing].block;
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
  blocks[slot].block = block;
  blocks[slot].silent =
      std::all_of(block.data, block.data + block.bytes, [](uint8_t b) { return b == 0x80; });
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

// The card's frame nearest to machine time t, from -1 to 1; false where it is silent. Pieces
// lie on the clock to the microsecond, so a frame is taken from where t falls within half a
// frame (and a microsecond) of it.
bool AudioRenderer::CardFrame(double t, float& left, float& right) const {
  left = right = 0;
  for (int i = 0; i < blockCount; ++i) {
    const AudioBlock& b = blocks[(blockHead + i) % BlockRing].block;
    double frame = 1e6 / b.rate;
    if (t < double(b.time) - frame / 2 - 1) return false;
    int count = b.bytes / b.channels;
    if (t >= double(b.time) + (count - 0.5) * frame + 1) continue;
    int index = std::clamp(int(std::lround((t - double(b.time)) / frame)), 0, count - 1);
    const uint8_t* f = b.data + index * b.channels;
    left = float((f[0] - 128) / 128.0);
    right = b.channels > 1 ? float((f[1] - 128) / 128.0) : left;
    return f[0] != 0x80 || (b.channels > 1 && f[1] != 0x80);
  }
  return false;
}

// Whether the card plays anything but silence from `from` to before `to`: the time of the
// first such frame and the rate of its piece.
bool AudioRenderer::SoundBetween(double from, double to, double& onset, uint32_t& rate) const {
  for (int i = 0; i < blockCount; ++i) {
    const Piece& p = blocks[(blockHead + i) % BlockRing];
    const AudioBlock& b = p.block;
    if (double(b.time) >= to) return false;
    if (p.silent || EndOf(b) <= from) continue;
    double frame = 1e6 / b.rate;
    int count = b.bytes / b.channels;
    int first = std::max(0, int(std::floor((from - double(b.time)) / frame)));
    for (int k = first; k < count; ++k) {
      double t = double(b.time) + k * frame;
      if (t >= to) return false;
      const uint8_t* f = b.data + k * b.channels;
      if (f[0] != 0x80 || (b.channels > 1 && f[1] != 0x80)) {
        onset = std::max(t, from);
        rate = b.rate;
        return true;
      }
    }
  }
  return false;
}

long AudioRenderer::Feed(float** data) {
  double frame = 1e6 / resamplerRate;
  for (int i = 0; i < FeedFrames; ++i) {
    bool sound = CardFrame(feedTime, feed[2 * i], feed[2 * i + 1]);
    quietFed = sound ? 0 : quietFed + 1;
    feedTime += frame;
  }
  *data = feed;
  return FeedFrames;
}

void AudioRenderer::DropBefore(double time) {
  while (blockCount > 0) {
    const AudioBlock& b = blocks[blockHead].block;
    if (EndOf(b) + 1e6 / b.rate >= time) break;
    blockHead = (blockHead + 1) % BlockRing;
    --blockCount;
  }
}

void AudioRenderer::Restart(double at) {
  started = true;
  playhead = at;
  quietSince = at;
  resampling = false;
  while (changeCount > 0 && double(changes[changeHead].time) <= at) {
    speakerHertz = changes[changeHead].hertz;
    speakerPhase = 0;
    changeHead = (changeHead + 1) % SpeakerRing;
    --changeCount;
  }
  DropBefore(at);
}

void AudioRenderer::RenderFrames(int16_t* out, int frames) {
  const double step = 1e6 / deviceRate;
  float card[2 * PieceFrames];
  while (frames > 0) {
    int n = std::min(frames, PieceFrames);
    if (!resampling && resampler) {
      // Sound ahead: the resampler starts afresh here, on silence, before the sound's onset.
      double onset;
      uint32_t rate;
      if (SoundBetween(playhead, playhead + n * step + Lead, onset, rate)) {
        src_reset(resampler);
        resampling = true;
        resamplerRate = rate;
        feedTime = playhead;
        quietFed = 0;
      }
    }
    if (!resampling && speakerHertz == 0 &&
        (changeCount == 0 || double(changes[changeHead].time) > playhead + n * step)) {
      // Silence from both: nothing to compute.
      std::fill(out, out + 2 * n, int16_t(0));
      out += 2 * n;
      frames -= n;
      playhead += n * step;
      DropBefore(playhead);
      continue;
    }
    long got = 0;
    if (resampling) {
      got = src_callback_read(resampler, double(deviceRate) / resamplerRate, n, card);
      got = std::max(0L, got);
    }
    std::fill(card + 2 * got, card + 2 * n, 0.0f);

    for (int i = 0; i < n; ++i) {
      double t = playhead + i * step;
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
      out[2 * i] = sample(card[2 * i]);
      out[2 * i + 1] = sample(card[2 * i + 1]);
    }
    out += 2 * n;
    frames -= n;
    playhead += n * step;
    quietSince = playhead;  // what was rendered up to here may have held sound

    // Once everything the filter still reaches is silent, it holds no sound.
    if (resampling) {
      double frame = 1e6 / resamplerRate;
      if (quietFed * frame >= feedTime - playhead + QuietFrames * frame) resampling = false;
    }
    DropBefore(playhead);
  }
}

void AudioRenderer::Render(int16_t* out, int frames, double start) {
  if (!started || std::abs(start - playhead) > 0.5) Restart(start);
  RenderFrames(out, frames);
}

void AudioRenderer::RenderFromQueue(int16_t* out, int frames) {
  AudioBlock block;
  while (PopAudioBlock(block)) AddBlock(block);
  SpeakerEvent change;
  while (PopSpeakerChange(change)) AddSpeaker(change.time, change.hertz);

  const double step = 1e6 / deviceRate;
  uint64_t now = clock ? clock() : AudioClock();
  double target = double(now) - double(latency);
  if (!started || now < lastClock) {
    Restart(target);
  } else if (target - playhead > SkipAfter) {
    ++jumps;
    Restart(target);
  }
  lastClock = now;

  // A sound the machine queued late (its program was held up past the output's latency):
  // having played only silence since, the output goes back to its start, and catches up in
  // the silence after it.
  if (!resampling && speakerHertz == 0) {
    double onset;
    uint32_t rate;
    double back = std::max(playhead - SkipAfter, quietSince);
    if (SoundBetween(back, playhead, onset, rate)) {
      double to = std::max(onset - Lead, quietSince);
      lateMicros += playhead - to;
      playhead = to;
    }
  }

  // In silence the output may wait for the clock or skip to it.
  double tolerance = std::max(Tolerance, 2 * frames * step);
  if (!resampling && speakerHertz == 0) {
    double ahead = playhead - target;
    if (ahead > tolerance) {
      int hold = int(std::min<double>(frames, std::floor(ahead / step)));
      std::fill(out, out + 2 * hold, int16_t(0));
      heldFrames += uint64_t(hold);
      out += 2 * hold;
      frames -= hold;
    } else if (-ahead > tolerance) {
      double limit = target;
      double onset;
      uint32_t rate;
      if (SoundBetween(playhead, target + Lead, onset, rate)) limit = std::min(limit, onset - Lead);
      for (int i = 0; i < changeCount; ++i) {
        const Change& c = changes[(changeHead + i) % SpeakerRing];
        if (double(c.time) >= limit) break;
        if (c.hertz > 0) {
          limit = double(c.time);
          break;
        }
      }
      if (limit > playhead) {
        skippedMicros += limit - playhead;
        Restart(limit);
      }
    }
  }
  RenderFrames(out, frames);
}

}  // namespace machine

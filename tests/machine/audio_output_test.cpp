// The machine's sound output as a player hears it: the renderer and the queue.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <thread>

#include "console/console.h"
#include "machine/machine.h"
#include "sound/sound.h"
#include "sound/sound_fixture.h"

namespace {

using AudioOutputTest = SoundTest;

// The machine's queue to a player is global: a test that turns it on turns it off again at
// its end (which empties it), so that no later test's renderer hears what it left.
struct AudioQueueOn {
  AudioQueueOn() { machine::EnableAudioQueue(true); }
  ~AudioQueueOn() { machine::EnableAudioQueue(false); }
};

machine::AudioBlock Block(uint64_t time, uint8_t channels, const std::vector<uint8_t>& bytes) {
  machine::AudioBlock b;
  b.time = time;
  b.rate = 11025;
  b.channels = channels;
  b.bytes = uint16_t(bytes.size());
  std::copy(bytes.begin(), bytes.end(), b.data);
  return b;
}

TEST(AudioRendererTest, TheCardIsResampledAndMixedWithTheSpeaker) {
  auto r = std::make_unique<machine::AudioRenderer>();
  // 1102 frames (0.1 s) of a steady level, left high and right low, from 0.1 s on.
  std::vector<uint8_t> stereo;
  for (int f = 0; f < 1102; ++f) stereo.insert(stereo.end(), {0xC0, 0x40});
  r->AddBlock(Block(100000, 2, stereo));
  // A mono block right after it, with the same level on both sides.
  r->AddBlock(Block(100000 + 1102 * 1000000ull / 11025 + 1, 1, std::vector<uint8_t>(1102, 0xA0)));
  std::vector<int16_t> out(2 * 48000);
  r->Render(out.data(), 48000, 0);
  auto at = [&](double seconds, int channel) { return out[2 * int(seconds * 48000) + channel]; };
  EXPECT_EQ(at(0.05, 0), 0);
  EXPECT_NEAR(at(0.15, 0), 0.5 * 0.75 * 32767, 200);
  EXPECT_NEAR(at(0.15, 1), -0.5 * 0.75 * 32767, 200);
  EXPECT_NEAR(at(0.25, 0), 0.25 * 0.75 * 32767, 200);
  EXPECT_EQ(at(0.25, 0), at(0.25, 1));
  EXPECT_EQ(at(0.35, 0), 0);
  EXPECT_EQ(r->blockCount, 0) << "played blocks are let go";

  // A piece fetched again after a pause replaces the rest of the one it starts in.
  auto p = std::make_unique<machine::AudioRenderer>();
  p->AddBlock(Block(0, 1, std::vector<uint8_t>(2048, 0xC0)));
  p->AddBlock(Block(100000, 1, std::vector<uint8_t>(1000, 0x80)));
  p->Render(out.data(), 48000, 0);
  EXPECT_NE(at(0.09, 0), 0);
  EXPECT_EQ(at(0.11, 0), 0);
  EXPECT_EQ(at(0.15, 0), 0);

  // The speaker: 1000 Hz for half a second, in both channels over the card's silence.
  auto s = std::make_unique<machine::AudioRenderer>();
  s->AddSpeaker(0, 1000);
  s->AddSpeaker(500000, 0);
  s->Render(out.data(), 48000, 0);
  int crossings = 0;
  for (int i = 1; i < 24000; ++i) crossings += (out[2 * i] > 0) != (out[2 * i - 2] > 0);
  EXPECT_NEAR(crossings, 1000, 2);
  for (int i = 0; i < 48000; ++i) ASSERT_EQ(out[2 * i], out[2 * i + 1]);
  for (int i = 24001; i < 48000; ++i) ASSERT_EQ(out[2 * i], 0) << i;
}

// The level in dB of frequency f in a channel of interleaved stereo (Goertzel over a Hann
// window), 0 dB being a full-scale sine.
double LevelDb(const std::vector<int16_t>& out, int channel, int from, int count, double f,
               double rate) {
  double w = 2 * std::numbers::pi * f / rate, c = 2 * std::cos(w), s1 = 0, s2 = 0;
  for (int i = 0; i < count; ++i) {
    double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (count - 1));
    double s = out[2 * (from + i) + channel] / 32768.0 * window + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  return 10 * std::log10(power / (double(count) * count / 16) + 1e-30);
}

// The card's 11025 Hz output brought to 48 kHz leaves no audible images: a tone's mirror
// images around multiples of 11025 Hz lie at least 60 dB below it.
TEST(AudioRendererTest, TheCardsImagesLieSixtyDecibelsDown) {
  for (double f : {440.0, 1000.0, 3000.0, 4500.0}) {
    auto r = std::make_unique<machine::AudioRenderer>();
    for (int b = 0; b < 8; ++b) {
      std::vector<uint8_t> bytes;
      for (int k = 0; k < 2048; ++k) {
        int frame = b * 2048 + k;
        bytes.push_back(
            uint8_t(std::lround(128 + 100 * std::sin(2 * std::numbers::pi * f * frame / 11025))));
        bytes.push_back(0x80);
      }
      r->AddBlock(Block(uint64_t(std::ceil(b * 2048 * 1e6 / 11025)), 2, bytes));
    }
    std::vector<int16_t> out(2 * 48000);
    r->Render(out.data(), 48000, 0);
    double tone = LevelDb(out, 0, 4800, 24000, f, 48000);
    EXPECT_NEAR(tone, 20 * std::log10(0.75 * 100 / 128), 3.5) << f;
    double worst = -300;
    for (int k = 1; k <= 4; ++k) {
      for (double image : {k * 11025 - f, k * 11025 + f}) {
        if (image < 24000)
          worst = std::max(worst, LevelDb(out, 0, 4800, 24000, image, 48000) - tone);
      }
    }
    EXPECT_LT(worst, -60) << f << " Hz";
    for (size_t i = 1; i < out.size(); i += 2) ASSERT_EQ(out[i], 0) << "the right stays silent";
  }
}

// A player's device keeps its own clock. Whether it runs fast (it asks for more frames than
// the machine's time allows) or slow, the output follows the machine in the silence between
// sounds and plays every sound whole: ten bursts of 100 ms come out as ten bursts of 100 ms.
uint64_t g_deviceTestClock = 0;
uint64_t DeviceTestClock() {
  return g_deviceTestClock;
}

TEST(AudioRendererTest, ADeviceFastOrSlowNeverCutsASound) {
  struct Case {
    double speed;  // device frames consumed per machine frame
    bool holds, skips;
  } cases[] = {{1.0, false, false}, {1.07, true, false}, {0.93, false, true}};
  for (const Case& c : cases) {
    auto r = std::make_unique<machine::AudioRenderer>();
    r->clock = DeviceTestClock;
    // Bursts of 1102 frames (100 ms) every 5513 frames (half a second), in blocks of 2048.
    auto frameAt = [](int frame) -> uint8_t {
      int inBurst = frame % 5513;
      if (frame < 5513 || frame >= 11 * 5513 || inBurst >= 1102) return 0x80;
      return uint8_t(
          std::lround(128 + 90 * std::sin(2 * std::numbers::pi * 700 * inBurst / 11025)));
    };
    int nextBlock = 0;
    std::vector<int16_t> out;
    int16_t chunk[2 * 480];
    g_deviceTestClock = 0;
    while (g_deviceTestClock < 6500000) {
      // The machine queues each block as it starts to play.
      while (std::ceil(nextBlock * 2048 * 1e6 / 11025) <= double(g_deviceTestClock)) {
        std::vector<uint8_t> bytes;
        for (int k = 0; k < 2048; ++k) bytes.insert(bytes.end(), 2, frameAt(nextBlock * 2048 + k));
        r->AddBlock(Block(uint64_t(std::ceil(nextBlock * 2048 * 1e6 / 11025)), 2, bytes));
        ++nextBlock;
      }
      r->RenderFromQueue(chunk, 480);
      out.insert(out.end(), chunk, chunk + 2 * 480);
      g_deviceTestClock += uint64_t(10000 / c.speed);
    }
    // The bursts as they came out: runs of sound with gaps under 5 ms joined.
    std::vector<int> lengths;
    int start = -1, last = -1000000;
    for (int i = 0; i < int(out.size() / 2); ++i) {
      if (std::abs(out[2 * i]) < 300) continue;
      if (i - last > 240) {
        if (start >= 0) lengths.push_back(last - start + 1);
        start = i;
      }
      last = i;
    }
    if (start >= 0) lengths.push_back(last - start + 1);
    ASSERT_EQ(lengths.size(), 10u) << "speed " << c.speed;
    for (int length : lengths) EXPECT_NEAR(length, 4800, 48) << "speed " << c.speed;
    EXPECT_EQ(r->heldFrames > 0, c.holds) << "speed " << c.speed;
    EXPECT_EQ(r->skippedMicros > 0, c.skips) << "speed " << c.speed;
    EXPECT_EQ(r->jumps, 0u);
    EXPECT_NEAR(r->playhead, double(g_deviceTestClock) - 60000, 40000) << "speed " << c.speed;
  }
}

// A program held up for a moment queues a block after the output has passed its start: the
// output goes back over the silence it played and plays the sound whole.
TEST(AudioRendererTest, ASoundQueuedLateIsPlayedWhole) {
  auto r = std::make_unique<machine::AudioRenderer>();
  r->clock = DeviceTestClock;
  std::vector<int16_t> out;
  int16_t chunk[2 * 480];
  auto render = [&](int chunks) {
    for (int i = 0; i < chunks; ++i) {
      r->RenderFromQueue(chunk, 480);
      out.insert(out.end(), chunk, chunk + 2 * 480);
      g_deviceTestClock += 10000;
    }
  };
  g_deviceTestClock = 0;
  render(100);  // a second of silence
  // A burst of 1102 frames (100 ms) from 0.85 s on, queued at 1 s: the output stands at 0.94 s.
  std::vector<uint8_t> bytes;
  for (int k = 0; k < 2048; ++k) {
    uint8_t v =
        k < 1102 ? uint8_t(std::lround(128 + 90 * std::sin(2 * std::numbers::pi * 700 * k / 11025)))
                 : 0x80;
    bytes.insert(bytes.end(), 2, v);
  }
  r->AddBlock(Block(850000, 2, bytes));
  render(50);
  int first = -1, last = -1;
  for (int i = 0; i < int(out.size() / 2); ++i) {
    if (std::abs(out[2 * i]) < 300) continue;
    if (first < 0) first = i;
    last = i;
  }
  ASSERT_GE(first, 0);
  EXPECT_NEAR(last - first + 1, 4800, 48) << "the whole burst";
  EXPECT_GT(r->lateMicros, 90000);
  // Caught up again in the silence after it.
  EXPECT_NEAR(r->playhead, double(g_deviceTestClock) - 60000, 25000);
}

// After the device stalls for longer than a quarter of a second, the output jumps to the
// clock instead of playing the past.
TEST(AudioRendererTest, AStalledDeviceJumpsToTheClock) {
  auto r = std::make_unique<machine::AudioRenderer>();
  r->clock = DeviceTestClock;
  int16_t chunk[2 * 480];
  g_deviceTestClock = 100000;
  r->RenderFromQueue(chunk, 480);
  g_deviceTestClock = 900000;
  r->RenderFromQueue(chunk, 480);
  EXPECT_EQ(r->jumps, 1u);
  EXPECT_NEAR(r->playhead, 900000 - 60000 + 10000, 1);
}

// The program and a player's audio thread: the card's blocks and the speaker's changes reach
// the output at their machine time, a fixed latency behind the clock.
TEST_F(AudioOutputTest, TheQueueCarriesTheCardAndTheSpeakerToThePlayer) {
  AudioQueueOn queue;
  StartCard();
  PutSample(0, std::string(4000, char(0xE0)));
  auto r = std::make_unique<machine::AudioRenderer>();
  std::vector<int16_t> out;
  int16_t chunk[2 * 480];
  // In step with the machine: 10 ms of output for every 10 ms of machine time.
  auto run = [&](int steps) {
    for (int i = 0; i < steps; ++i) {
      uint64_t until = headless::Now() + 10000;
      while (headless::Now() < until) GetTime();
      r->RenderFromQueue(chunk, 480);
      out.insert(out.end(), chunk, chunk + 2 * 480);
    }
  };
  run(1);
  double outputStart = r->playhead - 480 * 1e6 / 48000;
  PlaySample(0, 0);
  run(100);
  Sound(1200);
  run(10);
  NoSound();
  run(10);

  // The sample from the block it was mixed into on, on the left only. The band-limited step
  // rings within the filter's reach (44 card frames, 192 output frames) and not before.
  const auto& played = machine::PlayedAudio();
  ASSERT_EQ(played.size(), 2u);
  auto frameOf = [&](uint64_t time) { return int((double(time) - outputStart) * 48000 / 1e6); };
  int first = frameOf(played[0].time);
  const double level = 0.75 * 32767 * 0x60 / 128;
  for (int i = first - 400; i < first - 200; ++i) ASSERT_EQ(out[2 * i], 0) << i - first;
  EXPECT_LT(std::abs(out[2 * (first - 12)]), 0.1 * level);
  int half = first - 20;
  while (out[2 * half] < level / 2) ++half;
  EXPECT_NEAR(half, first, 5) << "the step is where its block starts, within a card frame";
  EXPECT_NEAR(out[2 * (first + 200)], level, 0.02 * level);
  for (int i = first - 400; i < first + 400; ++i) ASSERT_EQ(out[2 * i + 1], 0) << i - first;
  // The tone on the right channel, at its machine time too.
  const auto& tones = machine::SpeakerLog();
  ASSERT_GE(tones.size(), 2u);
  int on = frameOf(tones[tones.size() - 2].time), off = frameOf(tones.back().time);
  EXPECT_EQ(out[2 * (on - 2) + 1], 0);
  EXPECT_NE(out[2 * (on + 10) + 1], 0);
  EXPECT_EQ(out[2 * (off + 2) + 1], 0);
  int crossings = 0;
  for (int i = on + 1; i < off; ++i) crossings += (out[2 * i + 1] > 0) != (out[2 * i - 1] > 0);
  EXPECT_NEAR(crossings, 2 * 1193180.0 / SoundDivisor(1200) * (off - on) / 48000, 3);
}

// The player's thread drains the queue while the program plays, starts and stops voices
// and beeps (run under ThreadSanitizer with KW_TSAN).
TEST_F(AudioOutputTest, ThePlayersThreadDrainsTheQueueSafely) {
  AudioQueueOn queue;
  StartCard();
  PutSample(0, Pattern(6000));
  std::atomic<bool> done{false};
  std::atomic<int> sounding{0}, changes{0};
  std::thread player([&] {
    auto r = std::make_unique<machine::AudioRenderer>();
    int16_t chunk[2 * 256];
    machine::AudioBlock block;
    machine::SpeakerEvent change;
    for (bool last = false; !last;) {
      last = done.load();
      while (machine::PopAudioBlock(block)) {
        if (std::any_of(block.data, block.data + block.bytes,
                        [](uint8_t b) { return b != 0x80; })) {
          ++sounding;
        }
        r->AddBlock(block);
      }
      while (machine::PopSpeakerChange(change)) {
        ++changes;
        r->AddSpeaker(change.time, change.hertz);
      }
      r->Render(chunk, 256, double(machine::AudioClock()) - 60000);
      r->RenderFromQueue(chunk, 256);
      std::this_thread::yield();
    }
  });
  for (int round = 0; round < 20; ++round) {
    PlaySample(0, 0);
    PlaySample(0, 1);
    Delay(30);
    Sound(uint16_t(300 + round * 50));
    Delay(5);
    NoSound();
    if (round % 3 == 2) StopAllVoices();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // let the player run
  }
  StopPlayback();
  Delay(50);
  done = true;
  player.join();
  EXPECT_GT(sounding.load(), 0);
  EXPECT_GT(changes.load(), 0);
  EXPECT_LE(size_t(sounding.load()), machine::PlayedAudio().size());
}

}  // namespace

namespace {

// What a replay heard, as a WAV file: the card's sample and the speaker's tone where they
// were played.
TEST_F(AudioOutputTest, TheRecordingBecomesAWavFile) {
  StartCard();
  PutSample(0, std::string(2000, char(0xC0)));
  PlaySample(0, 0);
  Delay(60);
  Sound(1200);
  Delay(10);
  NoSound();
  Delay(10);
  std::string path = (folder_ / "heard.wav").string();
  ASSERT_TRUE(headless::WriteAudioWav(path));
  std::ifstream in(path, std::ios::binary);
  std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 16), "WAVEfmt " + Le32(16) + Le16(1) + Le16(2));
  uint64_t frames = headless::Now() * 44100 / 1000000;
  EXPECT_EQ(wav.substr(36, 8), "data" + Le32(uint32_t(frames * 4)));
  ASSERT_EQ(wav.size(), 44 + frames * 4);
  auto sample = [&](double seconds, int channel) {
    size_t at = 44 + 4 * size_t(seconds * 44100) + 2 * size_t(channel);
    return int16_t(uint8_t(wav[at]) | uint8_t(wav[at + 1]) << 8);
  };
  double card = double(machine::PlayedAudio().at(0).time) / 1e6;
  double tone = double(machine::SpeakerLog().at(machine::SpeakerLog().size() - 2).time) / 1e6;
  EXPECT_EQ(sample(card - 0.01, 0), 0);
  EXPECT_NEAR(sample(card + 0.05, 0), 0.75 * 32767 / 2, 100);
  EXPECT_EQ(sample(card + 0.05, 1), 0);
  EXPECT_EQ(sample(tone - 0.01, 1), 0);
  EXPECT_NE(sample(tone + 0.002, 1), 0);
}

}  // namespace

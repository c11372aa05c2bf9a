// The player's program itself, played through its window: SDL's invisible display, its disk
// audio driver (what the game sends to the sound device lands in a file), and events put into
// SDL's queue as the system puts them there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "board/board.h"
#include "editor/editor.h"
#include "platform/machine.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/mapping.h"
#include "platform/sdl/player.h"
#include "platform/sdl/testing.h"
#include "platform/sdl/window.h"

namespace {

namespace fs = std::filesystem;

// What the test does at the program's poll points: each step waits until it is ready, then
// acts, in turn.
struct Step {
  std::function<bool(machine::PollKind)> ready;
  std::function<void()> act;
};
std::vector<Step> g_steps;
size_t g_next = 0;
uint64_t g_lastAct = 0;

void RunSteps(machine::PollKind kind) {
  if (g_next >= g_steps.size() || !g_steps[g_next].ready(kind)) return;
  g_lastAct = sdlhost::MachineMicros();
  std::function<void()> act = g_steps[g_next++].act;
  act();
}

// Ready once the program waits for a key and the sound device is settled.
std::function<bool(machine::PollKind)> AtKeyWait() {
  return [](machine::PollKind kind) {
    return kind == machine::PollKind::KeyWait && SdlAudioCurrentState() != SdlAudioState::Opening;
  };
}
// Ready when this much of the machine's time has passed since the step before.
std::function<bool(machine::PollKind)> After(int millis) {
  return [millis](machine::PollKind) {
    return sdlhost::MachineMicros() >= g_lastAct + uint64_t(millis) * 1000;
  };
}
std::function<void()> Press(const char* key) {
  return [key] { sdlhost::InjectKey(key); };
}

// A span of sound in one channel of the device's output.
struct Burst {
  int start = 0, length = 0, peak = 0;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::temp_directory_path() /
              (std::string("kw_window_") + info->name() + "_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    for (const char* part : {"GRAPHICS", "SOUND", "QUESTS"}) {
      fs::copy(fs::path(KW_GAME_DIR) / part, folder_ / part, fs::copy_options::recursive);
    }
    home_ = fs::current_path();
    fs::current_path(folder_);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (folder_ / "device.raw").c_str(), 1);
    unsetenv("BLASTER");
    g_steps.clear();
    g_next = 0;
    g_lastAct = 0;
    sdlhost::SetPollHook(RunSteps);
  }
  void TearDown() override {
    sdlhost::SetPollHook(nullptr);
    fs::current_path(home_);
    fs::remove_all(folder_);
  }

  int Run() {
    char name[] = "kryptwalk";
    char* argv[] = {name, nullptr};
    return sdlhost::RunPlayer(1, argv);
  }

  // The device's output: interleaved 16-bit stereo at the rate it was opened with.
  std::vector<int16_t> Output() const {
    std::ifstream in(folder_ / "device.raw", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
      out[i] = int16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
    }
    return out;
  }

  // The spans where a channel is at least `threshold` loud, gaps under 5 ms joined.
  static std::vector<Burst> Bursts(const std::vector<int16_t>& out, int channel, int threshold,
                                   int rate) {
    std::vector<Burst> bursts;
    int last = -1000000;
    for (int i = 0; i < int(out.size() / 2); ++i) {
      int v = std::abs(int(out[2 * i + channel]));
      if (v < threshold) continue;
      if (i - last > rate / 200) bursts.push_back({i, 0, 0});
      bursts.back().length = i - bursts.back().start + 1;
      bursts.back().peak = std::max(bursts.back().peak, v);
      last = i;
    }
    return bursts;
  }

  // A game sample's bytes (8-bit unsigned, from its data chunk).
  std::vector<uint8_t> SampleBytes(const std::string& name) const {
    std::ifstream in(folder_ / "SOUND" / name, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 12;
    while (at + 8 <= file.size()) {
      uint32_t size = uint8_t(file[at + 4]) | uint8_t(file[at + 5]) << 8 |
                      uint8_t(file[at + 6]) << 16 | uint32_t(uint8_t(file[at + 7])) << 24;
      if (file.compare(at, 4, "data") == 0) {
        return std::vector<uint8_t>(
            file.begin() + long(at + 8),
            file.begin() + long(std::min<size_t>(file.size(), at + 8 + size)));
      }
      at += 8 + size;
    }
    return {};
  }

  // The main menu, OPTIONS confirmed with Enter (its click sounds), back with Escape, and the
  // window closed.
  void ConfirmAnItemAndClose() {
    g_steps = {{AtKeyWait(), Press("Down")},     {AtKeyWait(), Press("Down")},
               {AtKeyWait(), Press("Return")},   {AtKeyWait(), [] {}},
               {After(800), Press("Escape")},    {AtKeyWait(), [] {}},
               {After(300), sdlhost::InjectQuit}};
  }

  fs::path folder_, home_;
};

// With a Sound Blaster the confirming click is the click sample on both channels, as long and
// as loud as the sample makes it.
TEST_F(WindowTest, TheCardsSamplesReachTheDevice) {
  setenv("BLASTER", "A220 I5 D1 H5 P330 T6", 1);
  ConfirmAnItemAndClose();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(g_next, g_steps.size()) << "the program took every step";
  ASSERT_GT(SdlAudioRate(), 0) << "the disk audio device opened";

  std::vector<uint8_t> sample = SampleBytes("click.wav");
  ASSERT_FALSE(sample.empty());
  // The sample's loud part: from its first to its last byte at least 8 steps from silence.
  constexpr int Loud = 8;
  int first = -1, last = -1, peak = 0;
  for (int i = 0; i < int(sample.size()); ++i) {
    int v = std::abs(sample[size_t(i)] - 128);
    peak = std::max(peak, v);
    if (v < Loud) continue;
    if (first < 0) first = i;
    last = i;
  }
  const int rate = SdlAudioRate();
  const double seconds = (last - first + 1) / 11025.0;
  const double level = 0.75 * 32767 / 128;  // the renderer's scale of one step of the card
  std::vector<int16_t> out = Output();
  for (int channel : {0, 1}) {
    std::vector<Burst> bursts = Bursts(out, channel, int(Loud * level), rate);
    ASSERT_EQ(bursts.size(), 1u) << "channel " << channel;
    EXPECT_NEAR(bursts[0].length / double(rate), seconds, 0.0015) << "channel " << channel;
    EXPECT_NEAR(bursts[0].peak, peak * level, 0.12 * peak * level) << "channel " << channel;
  }
}

// Without one the same click is the speaker's three tones, as long as the speaker sounded.
TEST_F(WindowTest, TheSpeakersTonesReachTheDevice) {
  ConfirmAnItemAndClose();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(g_next, g_steps.size());
  ASSERT_GT(SdlAudioRate(), 0);
  const std::vector<machine::SpeakerEvent>& log = machine::SpeakerLog();
  ASSERT_GE(log.size(), 4u) << "three tones and the end";
  double sounded = double(log.back().time - log.front().time) / 1e6;
  const int rate = SdlAudioRate();
  std::vector<int16_t> out = Output();
  std::vector<Burst> bursts = Bursts(out, 0, 2000, rate);
  ASSERT_EQ(bursts.size(), 1u);
  EXPECT_NEAR(bursts[0].length / double(rate), sounded, 0.003);
  EXPECT_NEAR(bursts[0].peak, 0.2 * 32767, 0.05 * 0.2 * 32767);
  // The pitch of the longest tone (the DOS clock's steps make the tones' lengths vary), over
  // the middle of its span: the output keeps the machine's time within a sound.
  size_t longest = 0;
  for (size_t i = 0; i + 1 < log.size(); ++i) {
    if (log[i].hertz > 0 &&
        log[i + 1].time - log[i].time > log[longest + 1].time - log[longest].time) {
      longest = i;
    }
  }
  auto frameOf = [&](uint64_t time) {
    return bursts[0].start + int(double(time - log.front().time) * rate / 1e6);
  };
  const int from = frameOf(log[longest].time), to = frameOf(log[longest + 1].time);
  const int start = from + (to - from) / 10, end = to - (to - from) / 10;
  int crossings = 0;
  for (int i = start + 1; i < end; ++i) crossings += (out[2 * i] >= 0) != (out[2 * i - 2] >= 0);
  EXPECT_NEAR(crossings / 2.0 / (double(end - start) / rate), log[longest].hertz,
              0.05 * log[longest].hertz);
}

// A tap on a touchpad, or a click quicker than the program's loop, reaches the machine as a
// press and a release in one batch of events: it still paints the cell under the pointer.
TEST_F(WindowTest, AClickOfZeroLengthPaintsACellInTheEditor) {
  struct Target {
    int x = -1, y = -1;
    int before = -1, after = -1, item = -1;
  };
  static Target target;
  target = Target{};
  auto inEditor = [](machine::PollKind kind) {
    return kind == machine::PollKind::Mouse && machine::Mouse().maxX == 2500;
  };
  g_steps = {{AtKeyWait(), Press("Down")},
             {AtKeyWait(), Press("Return")},  // EDIT QUEST
             {AtKeyWait(), Press("Return")},  // the first quest of the library
             {inEditor, [] {}},
             {After(100),
              [] {
                // A cell whose floor is not the selected one, away from the board's edges.
                for (int y = 2; y < BoardRows - 2 && target.x < 0; ++y) {
                  for (int x = 2; x < BoardColumns - 2 && target.x < 0; ++x) {
                    if (FloorLayer[y * BoardColumns + x] != SelectedItem) {
                      target.x = x;
                      target.y = y;
                    }
                  }
                }
                target.before = FloorLayer[target.y * BoardColumns + target.x];
                target.item = SelectedItem;
                int px, py;
                sdlhost::MouseToPixel(100 * target.x, 100 * target.y, 800, 600, 0, 2500, 0, 1800,
                                      px, py);
                sdlhost::InjectClick(px, py, 1);
              }},
             {After(300), [] {
                target.after = FloorLayer[target.y * BoardColumns + target.x];
                throw machine::MachineStop{0};
              }}};
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(g_next, g_steps.size()) << "the editor was reached";
  ASSERT_GE(target.x, 0);
  ASSERT_LT(target.item, 25) << "the editor starts with a floor selected";
  EXPECT_NE(target.before, target.item);
  EXPECT_EQ(target.after, target.item) << "the click painted the cell";
}

// The window's close button at the main menu ends the game as EXIT does: back to text mode,
// the card stopped, exit status 0.
TEST_F(WindowTest, ClosingTheWindowEndsCleanly) {
  setenv("BLASTER", "A220 I5 D1 H5 P330 T6", 1);
  g_steps = {{AtKeyWait(), sdlhost::InjectQuit}};
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(g_next, g_steps.size());
  EXPECT_EQ(machine::CurrentMode(), 3) << "back in text mode";
  ASSERT_FALSE(machine::DspWrites().empty());
  EXPECT_EQ(machine::DspWrites().back(), 0xDA) << "the card's output was ended";
  EXPECT_EQ(SdlAudioCurrentState(), SdlAudioState::Closed);
}

// Without any audio device the game says so in one line and plays on.
TEST_F(WindowTest, WithoutAnAudioDeviceTheGameGoesOnSilently) {
  setenv("SDL_AUDIODRIVER", "none-such", 1);
  setenv("BLASTER", "A220 I5 D1 H5 P330 T6", 1);
  ConfirmAnItemAndClose();
  ::testing::internal::CaptureStderr();
  int status = Run();
  std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(g_next, g_steps.size()) << "the game went on";
  EXPECT_EQ(errors.find("Kryptwalk: no sound output ("), 0u) << errors;
  EXPECT_NE(errors.find("); the game runs without sound\n"), std::string::npos) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

}  // namespace

// The player's program itself, played through its window: SDL's invisible display, its disk
// audio driver (what the game sends to the sound device lands in a file), and events put into
// SDL's queue as the system puts them there.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "editor/editor.h"
#include "gfx/video.h"
#include "host/common/mapping.h"
#include "host/headless/headless.h"
#include "host/sdl/audio.h"
#include "host/sdl/player.h"
#include "host/sdl/testing.h"
#include "host/sdl/window.h"
#include "machine/machine.h"
#include "shell/state_dump.h"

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
    return kind == machine::PollKind::KeyWait &&
           sdlhost::CurrentAudioState() != sdlhost::AudioState::Opening;
  };
}
// Ready when this much of the machine's time has passed since the step before.
std::function<bool(machine::PollKind)> After(int millis) {
  return [millis](machine::PollKind) {
    return sdlhost::MachineMicros() >= g_lastAct + uint64_t(millis) * 1000;
  };
}
// Ready at the next poll point: after the window has handled what the step before did.
std::function<bool(machine::PollKind)> Next() {
  return [](machine::PollKind) { return true; };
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
    setenv("BLASTER", "", 1);  // the speaker, unless a test sets a card
    // A returning player's window settings, so that only what a test looks for is said.
    setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
    Put("config/kryptwalk/kryptwalk.ini",
        "[window]\nx=0\ny=0\nwidth=800\nheight=600\nfullscreen=no\nscaling=whole\n");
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

  void Put(const std::string& relative, const std::string& text) {
    fs::create_directories((folder_ / relative).parent_path());
    std::ofstream(folder_ / relative, std::ios::binary) << text;
  }
  std::string Get(const std::string& relative) const {
    std::ifstream in(folder_ / relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
  ASSERT_GT(sdlhost::AudioRate(), 0) << "the disk audio device opened";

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
  const int rate = sdlhost::AudioRate();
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
  ASSERT_GT(sdlhost::AudioRate(), 0);
  const std::vector<machine::SpeakerEvent>& log = machine::SpeakerLog();
  ASSERT_GE(log.size(), 4u) << "three tones and the end";
  double sounded = double(log.back().time - log.front().time) / 1e6;
  const int rate = sdlhost::AudioRate();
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
                    if (CellOf(FloorLayer, x, y) != SelectedItem) {
                      target.x = x;
                      target.y = y;
                    }
                  }
                }
                target.before = CellOf(FloorLayer, target.x, target.y);
                target.item = SelectedItem;
                int px, py;
                host::MouseToPixel(100 * target.x, 100 * target.y, 800, 600, 0, 2500, 0, 1800, px,
                                   py);
                sdlhost::InjectClick(px, py, 1);
              }},
             {After(300), [] {
                target.after = CellOf(FloorLayer, target.x, target.y);
                throw machine::MachineStop{0};
              }}};
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(g_next, g_steps.size()) << "the editor was reached";
  ASSERT_GE(target.x, 0);
  ASSERT_LT(target.item, 25) << "the editor starts with a floor selected";
  EXPECT_NE(target.before, target.item);
  EXPECT_EQ(target.after, target.item) << "the click painted the cell";
}

// A click in the main menu, or while the edit menu is open, is made where nothing reads the
// mouse: the editor's board stays as the quest had it.
TEST_F(WindowTest, ClicksInTheMenusNeverReachTheEditorsBoard) {
  static std::vector<uint8_t> floorBefore, specialBefore;
  static bool changed;
  floorBefore.clear();
  changed = true;
  auto inEditor = [](machine::PollKind kind) {
    return kind == machine::PollKind::Mouse && machine::Mouse().maxX == 2500;
  };
  // Where a mouse position of the program's range lies in the 800 x 600 window.
  auto clickAt = [](int x, int y) {
    return [x, y] {
      const machine::MouseState& m = machine::Mouse();
      int px, py;
      host::MouseToPixel(x, y, 800, 600, m.minX, m.maxX, m.minY, m.maxY, px, py);
      sdlhost::InjectClick(px, py, 1);
    };
  };
  g_steps = {{AtKeyWait(), clickAt(44, 65)},  // in the main menu: cell (0, 1) in the editor
             {AtKeyWait(), Press("Down")},
             {AtKeyWait(), Press("Return")},  // EDIT QUEST
             {AtKeyWait(), Press("Return")},  // the first quest of the library
             {inEditor,
              [] {
                floorBefore.assign(std::begin(FloorLayer), std::end(FloorLayer));
                specialBefore.assign(std::begin(SpecialLayer), std::end(SpecialLayer));
              }},
             {After(100), Press("Escape")},
             {AtKeyWait(), clickAt(1200, 1300)},  // in the edit menu: cell (12, 13)
             {After(100), Press("Escape")},       // RESUME EDIT
             {After(300), [] {
                changed =
                    !std::equal(floorBefore.begin(), floorBefore.end(), std::begin(FloorLayer)) ||
                    !std::equal(specialBefore.begin(), specialBefore.end(),
                                std::begin(SpecialLayer));
                throw machine::MachineStop{0};
              }}};
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(g_next, g_steps.size()) << "the editor was reached";
  ASSERT_FALSE(floorBefore.empty());
  EXPECT_NE(floorBefore[CellIndex(0, 1)], 1) << "a stale click would show";
  EXPECT_NE(floorBefore[CellIndex(12, 13)], 1) << "a stale click would show";
  EXPECT_FALSE(changed) << "a stale click painted the board";
}

// KRYPTWALK_STATS times a key from its arrival to the present of what the program drew for
// it: a key that changes nothing (a letter the main menu ignores) is not counted, nor does it
// hold the clock until the next key that does.
TEST_F(WindowTest, AKeyThatChangesNothingIsNotTimed) {
  // The figures are the process's: an earlier test's keys and its worst time are not this run's.
  sdlhost::ResetKeyFigures();
  const sdlhost::KeyFigures before = sdlhost::CurrentKeyFigures();
  g_steps = {
      {AtKeyWait(), Press("q")}, {After(1200), Press("Down")}, {After(300), sdlhost::InjectQuit}};
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(g_next, g_steps.size());
  const sdlhost::KeyFigures after = sdlhost::CurrentKeyFigures();
  EXPECT_EQ(after.keys - before.keys, 2u);
  EXPECT_EQ(after.counted - before.counted, 1u) << "only Down changed the screen";
  EXPECT_LT(after.worstMillis, 1000) << "the ignored key's wait was counted";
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
  EXPECT_EQ(sdlhost::CurrentAudioState(), sdlhost::AudioState::Closed);
}

// A run-time error in the graphics mode (here a screenshot whose name a folder holds) ends the
// program on the text screen, with the error's line on it.
TEST_F(WindowTest, ARuntimeErrorInGraphicsEndsOnTheTextScreen) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  g_steps = {{AtKeyWait(), Press("Down")},
             {AtKeyWait(), Press("Return")},  // EDIT QUEST
             {AtKeyWait(), Press("Return")},  // the first of the library
             {[](machine::PollKind kind) {
                return kind == machine::PollKind::Mouse && machine::Mouse().maxX == 2500;
              },
              [] {
                // The screenshot is named from the time of day: kwHHMMSS.bmp.
                for (uint32_t second = machine::ClockHundredths() / 100, n = 0; n < 10; ++n) {
                  const uint32_t t = (second + n) % 86400;
                  char name[16];
                  std::snprintf(name, sizeof name, "kw%02u%02u%02u.bmp", t / 3600, t / 60 % 60,
                                t % 60);
                  fs::create_directory(name);
                }
                sdlhost::InjectKey("s");
              }}};
  const int status = Run();
  EXPECT_EQ(status, 5) << "access denied";
  EXPECT_EQ(g_next, g_steps.size());
  EXPECT_EQ(machine::CurrentMode(), 3);
  std::string screen;
  for (int i = 0; i < 2000; ++i) screen += char(machine::TextMemory()[2 * i]);
  EXPECT_NE(screen.find("Setting video-mode..."), std::string::npos) << screen;
  EXPECT_NE(screen.find("Runtime error 5"), std::string::npos) << screen;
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

// The window as the player left it comes back: its place and size (brought back onto the
// desktop when it was left off it), fullscreen and the scaling; a damaged file is named and
// replaced by a good one at the end.
TEST_F(WindowTest, TheWindowComesBackAsItWasLeft) {
  struct Case {
    const char* what;
    std::string file;  // empty: none
    const char* notice;
    const char* saved;
  } cases[] = {
      {"the first start", "", "no window settings in",
       "x=112\ny=84\nwidth=800\nheight=600\nfullscreen=no\nscaling=whole\n"},
      {"off the desktop, filling",
       "[window]\nx=5000\ny=40\nwidth=700\nheight=500\nfullscreen=no\nscaling=fill\n", nullptr,
       "x=162\ny=134\nwidth=700\nheight=500\nfullscreen=no\nscaling=fill\n"},
      {"damaged", "[window]\nx=10\nwidth=banana\n", "are damaged (line 3",
       "x=112\ny=84\nwidth=800\nheight=600\nfullscreen=no\nscaling=whole\n"},
  };
  for (const Case& c : cases) {
    fs::remove(folder_ / "config" / "kryptwalk" / "kryptwalk.ini");
    fs::remove(folder_ / "LASTRUN.REC");  // a session closed in the menu would be offered
    if (!c.file.empty()) Put("config/kryptwalk/kryptwalk.ini", c.file);
    g_steps = {{AtKeyWait(), sdlhost::InjectQuit}};
    g_next = 0;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Run(), 0) << c.what;
    std::string errors;
    std::istringstream lines(::testing::internal::GetCapturedStderr());
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("CRITICAL:")) errors += line + "\n";  // the disk audio driver's
    }
    if (c.notice) {
      EXPECT_NE(errors.find(c.notice), std::string::npos) << c.what << ": " << errors;
    } else {
      EXPECT_EQ(errors, "") << c.what;
    }
    std::string saved = Get("config/kryptwalk/kryptwalk.ini");
    EXPECT_NE(saved.find(std::string("[window]\n") + c.saved), std::string::npos)
        << c.what << ": " << saved;
  }
}

// F12 fills a large window at the screen's shape without blur: inside a screen pixel the
// window shows its colour unmixed, and the picture spans the window's height.
TEST_F(WindowTest, F12FillsTheWindowSharply) {
  static host::Rect whole, filled;
  static bool crisp = false;
  g_steps = {{AtKeyWait(), [] { sdlhost::InjectResize(1920, 1080); }},
             {After(200), [] { whole = sdlhost::ScreenPlacement(); }},
             {AtKeyWait(), [] { sdlhost::InjectKey("F12"); }},
             {After(300),
              [] {
                filled = sdlhost::ScreenPlacement();
                // The window's pixel at the centre of screen pixel (401, 301) and the screen's.
                int x = filled.x + int((401 + 0.5) * filled.w / 800);
                int y = filled.y + int((301 + 0.5) * filled.h / 600);
                uint32_t shown = sdlhost::WindowPixelAt(x, y);
                uint16_t v = GetPixelRaw(401, 301);
                uint32_t r = v >> 11 & 31, g = v >> 5 & 63, b = v & 31;
                uint32_t want =
                    (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
                crisp = shown == want;
              }},
             {AtKeyWait(), sdlhost::InjectQuit}};
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(g_next, g_steps.size());
  EXPECT_EQ(whole.w, 800) << "a whole factor: 1080 holds one 600";
  EXPECT_EQ(filled.w, 1440);
  EXPECT_EQ(filled.h, 1080);
  EXPECT_EQ(filled.x, 240);
  EXPECT_TRUE(crisp);
  EXPECT_NE(Get("config/kryptwalk/kryptwalk.ini").find("scaling=fill"), std::string::npos);
}

// An X server of its own, without a window manager (Xvfb, which picks a free display number
// and names it); skipped where Xvfb is not installed.
class BareXServer {
 public:
  BareXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The number arrives with its line's end, perhaps in more than one write: a read taken
    // between them would name another display, and the server would die writing the rest.
    std::string text;
    char c;
    while (pid_ > 0 && text.size() < 16) {
      ssize_t got = read(fds[0], &c, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0 || c == '\n') break;
      text += c;
    }
    close(fds[0]);
    if (!text.empty()) display_ = ":" + std::to_string(std::atoi(text.c_str()));
  }
  ~BareXServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Under X without a window manager nobody carries out fullscreen: F11, or fullscreen kept
// from the last run, leaves the window as it was, the picture drawn for its own size.
TEST_F(WindowTest, FullscreenThatNobodyGrantsLeavesTheWindowAsItWas) {
  BareXServer server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed";
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("DISPLAY", server.display().c_str(), 1);
  struct Case {
    const char* what;
    const char* fullscreen;  // as the settings keep it
    bool pressF11;
  } cases[] = {{"F11", "no", true}, {"kept from the last run", "yes", false}};
  for (const Case& c : cases) {
    // The case before ended by the close button in the menu, which the next start would offer
    // to continue in a message box that waits here for an answer.
    fs::remove(folder_ / "LASTRUN.REC");
    Put("config/kryptwalk/kryptwalk.ini", std::string("[window]\nx=0\ny=0\nwidth=800\n") +
                                              "height=600\nfullscreen=" + c.fullscreen +
                                              "\nscaling=whole\n");
    static host::Rect placed;
    static bool shown;
    static bool pressF11;
    pressF11 = c.pressF11;
    // The title's top left corner, where the window shows it.
    static auto look = [] {
      placed = sdlhost::ScreenPlacement();
      uint16_t v = GetPixelRaw(20, 20);
      uint32_t r = v >> 11 & 31, g = v >> 5 & 63, b = v & 31;
      shown = sdlhost::WindowPixelAt(20, 20) ==
              ((r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2));
    };
    // The request is taken back half a second after it was made; a loaded machine may handle
    // the window's events later, so the look waits on, up to eight seconds, for the window.
    g_steps = {{AtKeyWait(), [] { pressF11 ? sdlhost::InjectKey("F11") : void(); }},
               {[](machine::PollKind kind) {
                  if (!After(1200)(kind)) return false;
                  look();
                  return (shown && placed.w == 800 && placed.h == 600) || After(8000)(kind);
                },
                look},
               {AtKeyWait(), sdlhost::InjectQuit}};
    g_next = 0;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Run(), 0) << c.what;
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_next, g_steps.size()) << c.what;
    EXPECT_EQ(placed.x, 0) << c.what;
    EXPECT_EQ(placed.y, 0) << c.what;
    EXPECT_EQ(placed.w, 800) << c.what;
    EXPECT_EQ(placed.h, 600) << c.what;
    EXPECT_TRUE(shown) << c.what;
    EXPECT_NE(errors.find("the system did not make the window fullscreen"), std::string::npos)
        << c.what << ": " << errors;
    EXPECT_NE(Get("config/kryptwalk/kryptwalk.ini").find("width=800\nheight=600\nfullscreen=no"),
              std::string::npos)
        << c.what << ": " << Get("config/kryptwalk/kryptwalk.ini");
  }
  unsetenv("DISPLAY");
}

// A game controller gives the keyboard's words: the pad and the stick move in the main menu,
// A confirms, Start goes back.
TEST_F(WindowTest, AGameControllerPlaysAsTheKeyboard) {
  static std::string inOptions, backInMain;
  // SDL hands a controller's moves only to a window with the focus, and on the invisible
  // display no window ever has it.
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  // A button pressed and let go at the next poll point (the controller's state is read while
  // the window's events are handled, so each state must last that long; a direction held
  // longer would repeat).
  auto button = [](int which, bool down) {
    return [which, down] { sdlhost::PressControllerButton(which, down); };
  };
  g_steps = {{AtKeyWait(), sdlhost::AttachController},
             {After(200), button(12, true)},  // the pad's down (SDL_CONTROLLER_BUTTON_DPAD_DOWN)
             {Next(), button(12, false)},
             {AtKeyWait(), [] { sdlhost::MoveControllerAxis(1, 30000); }},  // the stick down
             {Next(), [] { sdlhost::MoveControllerAxis(1, 0); }},
             {AtKeyWait(), button(0, true)},  // A: OPTIONS confirmed
             {Next(), button(0, false)},
             {AtKeyWait(), [] { inOptions = MenuItems[1].str(); }},
             {After(100), button(6, true)},  // Start: back
             {Next(), button(6, false)},
             {AtKeyWait(), [] { backInMain = MenuItems[1].str(); }},
             {After(100), sdlhost::InjectQuit}};
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(g_next, g_steps.size());
  EXPECT_EQ(inOptions, "MONSTER AI");
  EXPECT_EQ(backInMain.rfind("NEW QUEST", 0), 0u) << backInMain;
}

// Installed: the program started outside any game folder reads the installed data, keeps the
// player's quests in the player's folder (the shipped ones copied in, never over the player's
// own) and saves there; the data is never written.
TEST_F(WindowTest, AnInstalledGameKeepsThePlayersWorkInThePlayersFolder) {
  fs::path data = folder_ / "installed";
  for (const char* part : {"GRAPHICS", "SOUND", "QUESTS"}) {
    fs::create_directories(data);
    fs::rename(folder_ / part, data / part);
  }
  auto snapshot = [&] {
    std::string all;
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
      all += entry.path().string() + ":" +
             (entry.is_regular_file() ? std::to_string(fs::file_size(entry.path())) : "") + "\n";
    }
    return all + Get("installed/QUESTS/01TUTOR.QST");
  };
  const std::string before = snapshot();
  Put("data/kryptwalk/QUESTS/10forge.qst", "the player's own");
  setenv("KRYPTWALK_DATA", data.c_str(), 1);
  fs::create_directories(folder_ / "elsewhere");
  fs::current_path(folder_ / "elsewhere");
  static int before_cell = -1, painted = -1;
  g_steps = {{AtKeyWait(), Press("Down")},
             {AtKeyWait(), Press("Return")},  // EDIT QUEST
             {AtKeyWait(), Press("Return")},  // 01TUTOR, the first of the library
             {[](machine::PollKind kind) {
                return kind == machine::PollKind::Mouse && machine::Mouse().maxX == 2500;
              },
              [] {
                before_cell = FloorLayer[0];
                sdlhost::InjectKey("PageDown");
                sdlhost::InjectKey("PageDown");
                sdlhost::InjectKey("Return");  // paints the cursor's cell, (0, 0)
              }},
             {After(300),
              [] {
                painted = FloorLayer[0];
                sdlhost::InjectKey("Escape");
              }},
             {AtKeyWait(), Press("Down")},
             {AtKeyWait(), Press("Return")},  // SAVE QUEST
             {AtKeyWait(), [] { throw machine::MachineStop{0}; }}};
  EXPECT_EQ(Run(), 0);
  unsetenv("KRYPTWALK_DATA");
  EXPECT_EQ(g_next, g_steps.size());
  EXPECT_NE(painted, before_cell);
  const fs::path quests = folder_ / "data" / "kryptwalk" / "QUESTS";
  EXPECT_TRUE(fs::exists(quests / "09CRYPT.QST")) << "the shipped quests are copied in";
  EXPECT_EQ(Get("data/kryptwalk/QUESTS/10forge.qst"), "the player's own");
  EXPECT_FALSE(fs::exists(quests / "10FORGE.QST"));
  EXPECT_TRUE(fs::exists(quests / "01TUTOR.BAK")) << "saved in the player's folder";
  EXPECT_NE(Get("data/kryptwalk/QUESTS/01TUTOR.QST"), Get("installed/QUESTS/01TUTOR.QST"));
  EXPECT_EQ(snapshot(), before) << "nothing under the installed data changed";
}

// --- recordings ---------------------------------------------------------------------------

// The harness, run as its own process; its exit status and what it printed.
std::pair<int, std::string> Replay(const std::string& arguments) {
  FILE* pipe =
      ::popen((std::string("'") + KWREPLAY_PATH + "' " + arguments + " 2>&1").c_str(), "r");
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// A session in the window, with keys and a click of the mouse, recorded; the harness plays the
// recording to the same end, byte for byte.
TEST_F(WindowTest, ASessionRecordedInTheWindowPlaysTheSameHeadless) {
  static int painted = -1;
  g_steps = {{AtKeyWait(), Press("Down")},
             {AtKeyWait(), Press("Return")},  // EDIT QUEST
             {AtKeyWait(), Press("Return")},  // 01TUTOR
             {[](machine::PollKind kind) {
                return kind == machine::PollKind::Mouse && machine::Mouse().maxX == 2500;
              },
              [] {
                int px, py;
                host::MouseToPixel(500, 600, 800, 600, 0, 2500, 0, 1800, px, py);
                sdlhost::InjectClick(px, py, 1);
              }},
             {After(300),
              [] {
                painted = CellOf(FloorLayer, 5, 6);
                sdlhost::InjectQuit();  // closing asks first: yes
              }},
             {After(300), Press("y")}};
  const std::string recording = (folder_ / "session.rec").string();
  // The files as the session found them, for the playing.
  fs::create_directories(folder_ / "before");
  fs::copy(folder_ / "QUESTS", folder_ / "before" / "QUESTS", fs::copy_options::recursive);
  fs::create_directory_symlink(folder_ / "GRAPHICS", folder_ / "before" / "GRAPHICS");
  fs::create_directory_symlink(folder_ / "SOUND", folder_ / "before" / "SOUND");
  char name[] = "kryptwalk", record[] = "--record";
  std::string path = recording;
  char* argv[] = {name, record, path.data(), nullptr};
  EXPECT_EQ(sdlhost::RunPlayer(3, argv), 0);
  EXPECT_EQ(g_next, g_steps.size());
  EXPECT_GE(painted, 0);
  const std::string recorded = Get("session.rec.json");
  ASSERT_FALSE(recorded.empty());
  EXPECT_NE(recorded.find("\"ExitCode\": 0"), std::string::npos);
  const std::string text = Get("session.rec");
  EXPECT_EQ(text.rfind("kryptwalk recording 1\nversion " KW_VERSION "\n", 0), 0u);
  EXPECT_NE(text.find("file QUESTS\\\\01TUTOR.QST "), std::string::npos);
  EXPECT_NE(text.find(" k 1c0d"), std::string::npos) << "the Enter key";
  EXPECT_NE(text.find(" m "), std::string::npos) << "the mouse";
  EXPECT_NE(text.find(" c g\n"), std::string::npos) << "the close, asked about";
  EXPECT_NE(text.find("\nend 0 "), std::string::npos);

  auto [status, output] =
      Replay("--recording '" + recording + "' --dir '" + (folder_ / "before").string() +
             "' --dump '" + (folder_ / "played.json").string() + "'");
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(Get("played.json"), recorded);
  // A session recorded on request is not also kept as the last one.
  EXPECT_FALSE(fs::exists(folder_ / "LASTRUN.REC"));
}

// Without --record the session is kept as the last run in the player's folder, in place of
// the one before, and the harness plays it to the same end.
TEST_F(WindowTest, EverySessionIsKeptAsTheLastRun) {
  Put("LASTRUN.REC", "the session before");
  ConfirmAnItemAndClose();
  EXPECT_EQ(Run(), 0);
  const std::string text = Get("LASTRUN.REC");
  EXPECT_EQ(text.rfind("kryptwalk recording 1\nversion " KW_VERSION "\n", 0), 0u);
  EXPECT_NE(text.find(" k 1c0d"), std::string::npos) << "the Enter key";
  EXPECT_NE(text.find(" c\n"), std::string::npos) << "the close";
  EXPECT_NE(text.find("\nend 0 "), std::string::npos);
  auto [status, output] = Replay("--recording '" + (folder_ / "LASTRUN.REC").string() +
                                 "' --dir '" + folder_.string() + "'");
  EXPECT_EQ(status, 0) << output;
}

// The test's clock for a scripted session: as the harness's, a millisecond for every poll point
// and, while the program waits for a key, straight on to the script's next event.
headless::Script g_script;
size_t g_scriptNext = 0;
uint64_t g_scriptNow = 0;
uint64_t ScriptClock(machine::PollKind kind, uint64_t before) {
  uint64_t now = before + 1000;
  if (kind == machine::PollKind::KeyWait && g_scriptNext < g_script.events.size()) {
    now = std::max(now, uint64_t(g_script.events[g_scriptNext].at) * 10000);
  }
  return g_scriptNow = now;
}
// Each event of the script put into the window's queue when its time has come; the script's
// dump stands for the moment to close the window.
void ScriptEvents(machine::PollKind) {
  static const std::map<std::string, const char*> names = {
      {"Enter", "Return"}, {"Esc", "Escape"}, {"Bksp", "Backspace"}, {"Space", "Space"},
      {"Up", "Up"},        {"Down", "Down"},  {"Left", "Left"},      {"Right", "Right"}};
  while (g_scriptNext < g_script.events.size() &&
         uint64_t(g_script.events[g_scriptNext].at) * 10000 <= g_scriptNow) {
    const headless::Event& e = g_script.events[g_scriptNext++];
    if (e.kind == headless::Event::Kind::Dump) {
      sdlhost::InjectQuit();
      g_scriptNext = g_script.events.size();
      return;
    }
    std::string token;
    headless::KeyName(e.key, token);
    auto it = names.find(token);
    sdlhost::InjectKey(it != names.end() ? it->second : token.c_str());
  }
}

// The first shipped quest won in the window (its winning script's keys through the window's
// queue, on a clock like the harness's), recorded: played back, it comes to the same victory.
TEST_F(WindowTest, AQuestWonInTheWindowPlaysBackToTheSameVictory) {
  for (const auto& entry : fs::directory_iterator(folder_ / "QUESTS")) {
    if (entry.path().filename() != "01TUTOR.QST") fs::remove(entry.path());
  }
  std::ifstream in(std::string(KW_QUEST_SCRIPTS) + "/01TUTOR.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  ASSERT_TRUE(headless::ParseScript(text, g_script, error)) << error;
  g_scriptNext = 0;
  g_scriptNow = 0;
  sdlhost::SetPollHook(ScriptEvents);
  sdlhost::UseTestClock(ScriptClock, 9 * 360000 + 30 * 6000);  // 09:30:00.00
  const std::string recording = (folder_ / "won.rec").string();
  char name[] = "kryptwalk", record[] = "--record";
  std::string path = recording;
  char* argv[] = {name, record, path.data(), nullptr};
  int status = sdlhost::RunPlayer(3, argv);
  sdlhost::UseTestClock(nullptr, 0);
  EXPECT_EQ(status, 0);
  const std::string recorded = Get("won.rec.json");
  EXPECT_NE(recorded.find("\"QuestEndState\": 3"), std::string::npos) << "won in the window";

  auto [played, output] = Replay("--recording '" + recording + "' --dir '" + folder_.string() +
                                 "' --dump '" + (folder_ / "played.json").string() + "'");
  EXPECT_EQ(played, 0) << output;
  EXPECT_EQ(Get("played.json"), recorded);
}

// The window plays a recording at its own pace: the player's keys steer the playing (here
// eight times as fast) and never reach the recorded program, which ends as it did.
TEST_F(WindowTest, TheWindowPlaysARecording) {
  // A short session of the harness: the main menu, OPTIONS and back, EXIT.
  Put("menu.txt", "wait 100 Down Down Enter wait 100 Esc wait 100 Down Down Down Enter\n");
  auto [made, output] =
      Replay("--dir '" + folder_.string() + "' --script '" + (folder_ / "menu.txt").string() +
             "' --record '" + (folder_ / "menu.rec").string() + "' --dump '" +
             (folder_ / "made.json").string() + "'");
  ASSERT_EQ(made, 0) << output;
  g_steps = {{Next(), [] { sdlhost::InjectKey("="); }},  // faster, to eight times
             {Next(), [] { sdlhost::InjectKey("="); }},
             {Next(), [] { sdlhost::InjectKey("="); }},
             {AtKeyWait(), [] { sdlhost::InjectKey("Down"); }}};  // never the program's
  char name[] = "kryptwalk", play[] = "--play";
  std::string path = (folder_ / "menu.rec").string();
  char* argv[] = {name, play, path.data(), nullptr};
  // Its scratch folder has a name nobody can make first: a file of another's under the name
  // an earlier build took (the process number) stays, and the playing goes on.
  const std::filesystem::path guessed =
      std::filesystem::temp_directory_path() / ("kryptwalk-play-" + std::to_string(::getpid()));
  std::ofstream(guessed) << "someone else's";
  // The playing ends where the recording does: the program's own EXIT, in the same state.
  EXPECT_EQ(sdlhost::RunPlayer(3, argv), 0);
  EXPECT_EQ(g_next, g_steps.size());
  EXPECT_EQ(DumpState(0), Get("made.json"));
  EXPECT_TRUE(std::filesystem::is_regular_file(guessed));
  std::filesystem::remove(guessed);

  // Damaged or foreign recordings are named in one line; nothing starts.
  const std::pair<std::string, std::string> bad[] = {
      {"not a recording\n", "line 1: not a Kryptwalk recording"},
      {"kryptwalk recording 1\nversion 0.1\nboot 1\n", "made by Kryptwalk 0.1"},
      {"kryptwalk recording 1\nversion " KW_VERSION "\nboot 1\n12 k zz\n", "line 4: a damaged key"},
      {"kryptwalk recording 1\nversion " KW_VERSION "\nfile QUESTS\\\\GONE.QST 10 abcd\n",
       "needs QUESTS\\GONE.QST, which the game folder does not hold"},
  };
  for (const auto& [file, why] : bad) {
    Put("bad.rec", file);
    std::string bad_path = (folder_ / "bad.rec").string();
    char* bad_argv[] = {name, play, bad_path.data(), nullptr};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(sdlhost::RunPlayer(3, bad_argv), 2) << file;
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find(why), std::string::npos) << errors;
    auto [status, said] = Replay("--recording '" + bad_path + "' --dir '" + folder_.string() + "'");
    EXPECT_EQ(status, 2) << file;
    EXPECT_NE(said.find(why), std::string::npos) << said;
  }
}

// The player's program itself, started as a player starts it, is heard on the audio device:
// here it plays a session recorded in the window that confirms a menu item (so that nobody
// need press a key), with a Sound Blaster the card's click, without one the speaker's tones.
TEST_F(WindowTest, TheProgramItselfIsHeard) {
  std::vector<uint8_t> click = SampleBytes("click.wav");
  ASSERT_FALSE(click.empty());
  int clickPeak = 0;
  for (uint8_t v : click) clickPeak = std::max(clickPeak, std::abs(v - 128));
  const std::string recording = (folder_ / "menu.rec").string();
  for (const std::string blaster : {"A220 I5 D1 H5 P330 T6", ""}) {
    SCOPED_TRACE(blaster.empty() ? "the speaker" : "the card");
    setenv("BLASTER", blaster.c_str(), 1);
    ConfirmAnItemAndClose();
    g_next = 0;
    char name[] = "kryptwalk", record[] = "--record";
    std::string path = recording;
    char* argv[] = {name, record, path.data(), nullptr};
    ASSERT_EQ(sdlhost::RunPlayer(3, argv), 0);

    fs::remove(folder_ / "device.raw");
    FILE* pipe = ::popen(
        ("KRYPTWALK_STATS=1 timeout --preserve-status -s INT 6 '" KRYPTWALK_PATH "' --play '" +
         recording + "' 2>&1")
            .c_str(),
        "r");
    std::string said;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) said.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << said;
    // The device's rate, as the program tells it.
    const size_t hz = said.find(" Hz;");
    ASSERT_NE(hz, std::string::npos) << said;
    const int rate = std::atoi(said.substr(said.rfind(' ', hz - 1) + 1).c_str());
    ASSERT_GT(rate, 0) << said;

    const std::vector<int16_t> out = Output();
    const int expected = blaster.empty() ? int(0.2 * 32767) : int(clickPeak * 0.75 * 32767 / 128);
    for (int channel : {0, 1}) {
      std::vector<Burst> bursts = Bursts(out, channel, expected / 4, rate);
      ASSERT_FALSE(bursts.empty()) << "channel " << channel << ": silence";
      EXPECT_NEAR(bursts[0].peak, expected, 0.12 * expected) << "channel " << channel;
    }
  }
}

}  // namespace

// --- continuing where the player left off ------------------------------------------------

// The player's program in a process of its own on the test's clock, typing `script` into the
// window; killed with SIGKILL half a second after the script's last key unless the script ends
// with a dump (the close button, there). The child's wait status.
uint64_t g_killAt = 0;
void ScriptThenKill(machine::PollKind kind) {
  ScriptEvents(kind);
  if (g_killAt && g_scriptNext >= g_script.events.size() && g_scriptNow >= g_killAt) {
    ::kill(::getpid(), SIGKILL);
  }
}
int RunChild(const std::string& text) {
  std::string error;
  if (!headless::ParseScript(text, g_script, error)) return -1;
  bool closes =
      !g_script.events.empty() && g_script.events.back().kind == headless::Event::Kind::Dump;
  g_killAt = closes ? 0 : uint64_t(g_script.events.back().at) * 10000 + 500000;
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    g_scriptNext = 0;
    g_scriptNow = 0;
    sdlhost::SetPollHook(ScriptThenKill);
    sdlhost::UseTestClock(ScriptClock, 9 * 360000);
    char name[] = "kryptwalk", noResume[] = "--no-resume";
    char* argv[] = {name, noResume, nullptr};
    ::_exit(sdlhost::RunPlayer(2, argv));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// The hero's first steps of the first quest (the library holds only it).
const char* IntoPlay = "gap 100 Enter Enter Enter Space\ngap 10\nwait 600 Right Right\n";

class ContinueTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    for (const auto& entry : fs::directory_iterator(folder_ / "QUESTS")) {
      if (entry.path().filename() != "01TUTOR.QST") fs::remove(entry.path());
    }
  }
  // The program continued with --resume; at its first poll point (where the replay has caught
  // up) the screen and the state are taken, then the steps go on. Its status.
  int Resume(std::vector<Step> then) {
    g_steps = {{Next(), [this] {
                  resumedScreen_ = headless::ScreenBmp();
                  resumedDump_ = DumpState(-1);
                }}};
    g_steps.insert(g_steps.end(), then.begin(), then.end());
    g_next = 0;
    sdlhost::SetPollHook(RunSteps);
    char name[] = "kryptwalk", resume[] = "--resume";
    char* argv[] = {name, resume, nullptr};
    int status = sdlhost::RunPlayer(2, argv);
    EXPECT_EQ(g_next, g_steps.size()) << "every step was taken";
    return status;
  }
  // The harness's replay of a recording in the player's folder: its dump and screen.
  std::pair<std::string, std::vector<uint8_t>> Replayed(const std::string& recording) {
    auto [status, output] =
        Replay("--recording '" + (folder_ / recording).string() + "' --dir '" + folder_.string() +
               "' --dump '" + (folder_ / "replayed.json").string() + "' --screen '" +
               (folder_ / "replayed.bmp").string() + "'");
    EXPECT_TRUE(status == 0 || status == 3) << output;
    std::string bmp = Get("replayed.bmp");
    return {Get("replayed.json"), std::vector<uint8_t>(bmp.begin(), bmp.end())};
  }
  // The left recording as it stood, with the copies its session kept, for the harness.
  void KeepLeft() {
    fs::copy_file(folder_ / "LASTRUN.REC", folder_ / "left.rec",
                  fs::copy_options::overwrite_existing);
    if (fs::exists(folder_ / "LASTRUN.REC.kept")) {
      fs::copy(folder_ / "LASTRUN.REC.kept", folder_ / "left.rec.kept",
               fs::copy_options::recursive);
    }
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  std::vector<uint8_t> resumedScreen_;
  std::string resumedDump_;
};

// Killed in a hero's turn: continued, the window shows what the harness's replay of the left
// recording shows, in the same state, a key goes on from there, and the one recording of both
// parts plays to the continued session's own end, byte for byte.
TEST_F(ContinueTest, AKilledSessionGoesOnFromItsLastEvent) {
  int status = RunChild(IntoPlay);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  KeepLeft();
  auto [leftDump, leftScreen] = Replayed("left.rec");
  ASSERT_NE(leftDump.find("\"CurrentEntity\": 1,"), std::string::npos) << "a hero's turn";

  EXPECT_EQ(Resume({{After(300), Press("Right")}, {After(400), sdlhost::InjectQuit}}), 0);
  EXPECT_EQ(resumedDump_, leftDump);
  EXPECT_TRUE(resumedScreen_ == leftScreen) << "the same screen";
  const std::string ended = DumpState(0);
  EXPECT_NE(ended, leftDump) << "the hero stepped on";

  const std::string text = Get("LASTRUN.REC");
  EXPECT_EQ(Count(text, "\ncontinued\n"), 1u);
  EXPECT_EQ(Replayed("LASTRUN.REC").first, ended);
}

// Closed by the close button in play, it is continued, closed again and continued again: each
// part goes on in the same file, which plays to the last session's end.
TEST_F(ContinueTest, ASessionClosedInPlayIsContinuedAgainAndAgain) {
  int status = RunChild(std::string(IntoPlay) + "wait 100 dump x.json\n");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int time = 1; time <= 2; ++time) {
    SCOPED_TRACE(time);
    EXPECT_EQ(Resume({{After(300), Press("Right")}, {After(400), sdlhost::InjectQuit}}), 0);
    EXPECT_NE(resumedDump_.find("\"CurrentEntity\": 1,"), std::string::npos);
    const std::string text = Get("LASTRUN.REC");
    EXPECT_EQ(Count(text, "\ncontinued\n"), size_t(time));
    EXPECT_EQ(Replayed("LASTRUN.REC").first, DumpState(0));
  }
}

// Killed in the editor after a SAVE QUEST and more painting: continued, the board is back as it
// was, unsaved painting and all; the replay wrote nothing into the player's folder, whose quest
// is the one saved, and the quest as it was before the save is kept beside the recording.
TEST_F(ContinueTest, UnsavedPaintingInTheEditorComesBack) {
  const std::string before = Get("QUESTS/01TUTOR.QST");
  int status = RunChild(
      "wait 200 Down Enter Enter wait 100 Right Enter Esc Down Enter wait 20 Esc\n"
      "wait 50 Down Down Enter Right b\n");
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  const std::string saved = Get("QUESTS/01TUTOR.QST");
  ASSERT_NE(saved, before) << "the quest was saved";
  EXPECT_EQ(Get("LASTRUN.REC.kept/QUESTS/01TUTOR.QST"), before);
  KeepLeft();
  auto [leftDump, leftScreen] = Replayed("left.rec");

  // Closing the editor asks first: yes.
  EXPECT_EQ(
      Resume(
          {{After(300), Press("Up")}, {After(300), sdlhost::InjectQuit}, {After(300), Press("y")}}),
      0);
  EXPECT_EQ(resumedDump_, leftDump);
  EXPECT_TRUE(resumedScreen_ == leftScreen) << "the same screen";
  EXPECT_EQ(Get("QUESTS/01TUTOR.QST"), saved);
  EXPECT_EQ(Replayed("LASTRUN.REC").first, DumpState(0));
  // Left through the editor's question, the session offers nothing more.
  ::testing::internal::CaptureStderr();
  g_steps = {{AtKeyWait(), sdlhost::InjectQuit}};
  g_next = 0;
  char name[] = "kryptwalk", resume[] = "--resume";
  char* argv[] = {name, resume, nullptr};
  EXPECT_EQ(sdlhost::RunPlayer(2, argv), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("nothing to continue"),
            std::string::npos);
}

// A quest the session saved and that was changed since (by kwquest, by hand): no continue, one
// line names it, and the game starts afresh.
TEST_F(ContinueTest, AQuestChangedSinceTheSessionSavedItIsNotContinued) {
  ASSERT_TRUE(WIFSIGNALED(RunChild(
      "wait 200 Down Enter Enter wait 100 Right Enter Esc Down Enter wait 20 Esc wait 50 b\n")));
  Put("QUESTS/01TUTOR.QST", Get("QUESTS/01TUTOR.QST") + "| changed since\r\n");
  ::testing::internal::CaptureStderr();
  g_steps = {{AtKeyWait(), sdlhost::InjectQuit}};
  g_next = 0;
  char name[] = "kryptwalk", resume[] = "--resume";
  char* argv[] = {name, resume, nullptr};
  EXPECT_EQ(sdlhost::RunPlayer(2, argv), 0);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("LASTRUN.REC: QUESTS\\01TUTOR.QST was changed since the session wrote "
                        "it; the game starts afresh"),
            std::string::npos)
      << errors;
  EXPECT_EQ(g_next, g_steps.size()) << "a fresh start's main menu";
  EXPECT_EQ(Get("LASTRUN.REC").find("continued"), std::string::npos);
}

// What cannot be continued is said in one line naming the file; the game starts afresh and the
// left recording stays as LASTRUN.OLD. A quest added since is refused by the harness too.
TEST_F(ContinueTest, WhatCannotBeContinuedStartsAfresh) {
  ASSERT_TRUE(WIFSIGNALED(RunChild(IntoPlay)));
  const std::string left = Get("LASTRUN.REC");
  const std::string head = "kryptwalk recording 1\nversion " KW_VERSION "\nboot 1\n";
  const struct {
    const char* what;
    std::string file;  // the left recording; empty: the killed session's
    const char* said;
  } cases[] = {
      {"a quest added since", "", "holds QUESTS\\EXTRA.QST, which the recorded session did not"},
      {"damaged", head + "12 k zz\n", "line 4: a damaged key"},
      {"another version", "kryptwalk recording 1\nversion 0.9\nboot 1\n", "made by Kryptwalk 0.9"},
      {"ended by EXIT", head + "3 k 1c0d\nend 0 4\n", "nothing to continue"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put("LASTRUN.REC", c.file.empty() ? left : c.file);
    if (c.file.empty()) fs::copy_file(folder_ / "QUESTS/01TUTOR.QST", folder_ / "QUESTS/EXTRA.QST");
    ::testing::internal::CaptureStderr();
    g_steps = {{AtKeyWait(), sdlhost::InjectQuit}};
    g_next = 0;
    char name[] = "kryptwalk", resume[] = "--resume";
    char* argv[] = {name, resume, nullptr};
    EXPECT_EQ(sdlhost::RunPlayer(2, argv), 0);
    std::string errors;
    std::istringstream lines(::testing::internal::GetCapturedStderr());
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("CRITICAL:")) errors += line + "\n";
    }
    const std::string path = (folder_ / "LASTRUN.REC").string();
    EXPECT_EQ(errors.rfind("Kryptwalk: " + path + ": ", 0), 0u) << errors;
    EXPECT_NE(errors.find(c.said), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(Get("LASTRUN.OLD"), c.file.empty() ? left : c.file);
    EXPECT_EQ(Get("LASTRUN.REC").find("continued"), std::string::npos) << "a fresh session";
    if (c.file.empty()) {
      auto [status, output] = Replay("--recording '" + (folder_ / "LASTRUN.OLD").string() +
                                     "' --dir '" + folder_.string() + "'");
      EXPECT_EQ(status, 2);
      EXPECT_NE(output.find(c.said), std::string::npos) << output;
      fs::remove(folder_ / "QUESTS/EXTRA.QST");
    }
  }
}

// A second window on the same folder neither empties the first one's recording nor offers to
// continue it: it says so in one line and records nothing.
TEST_F(ContinueTest, ASecondWindowLeavesTheFirstOnesRecordingAlone) {
  const fs::path started = folder_ / "started", release = folder_ / "release";
  std::fflush(nullptr);
  pid_t first = ::fork();
  if (first == 0) {
    static fs::path s, r;
    s = started;
    r = release;
    g_steps = {{[](machine::PollKind kind) { return kind == machine::PollKind::KeyWait; },
                [] { std::ofstream(s) << "1"; }},
               {[](machine::PollKind) { return fs::exists(r); }, sdlhost::InjectQuit}};
    g_next = 0;
    char name[] = "kryptwalk", noResume[] = "--no-resume";
    char* argv[] = {name, noResume, nullptr};
    ::_exit(sdlhost::RunPlayer(2, argv));
  }
  for (int i = 0; i < 600 && !fs::exists(started); ++i) ::usleep(50000);
  ASSERT_TRUE(fs::exists(started));
  const std::string running = Get("LASTRUN.REC");
  ::testing::internal::CaptureStderr();
  g_steps = {{AtKeyWait(), sdlhost::InjectQuit}};
  g_next = 0;
  EXPECT_EQ(Run(), 0);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("LASTRUN.REC is another window's running session: this one is not "
                        "recorded"),
            std::string::npos)
      << errors;
  EXPECT_EQ(Get("LASTRUN.REC").rfind(running, 0), 0u) << "the first one's, whole";
  std::ofstream(release) << "1";
  int status = 0;
  ::waitpid(first, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(Get("LASTRUN.REC").find("\nend 0 "), std::string::npos);
  EXPECT_FALSE(fs::exists(folder_ / "LASTRUN.OLD"));
}

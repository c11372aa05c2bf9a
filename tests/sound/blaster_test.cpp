#include <cstring>

#include "sound/sound.h"
#include "sound/sound_fixture.h"

namespace {

TEST_F(SoundTest, ParseBlasterReadsEveryLetterByItsRules) {
  struct Case {
    const char* text;
    int result;
    BlasterValues v;  // A I D H P E M T
  };
  const std::string longText = "A220 I5 " + std::string(250, ' ') + "D1";
  const Case cases[] = {
      {"A220 I5 D1 H5 P330 T6", 0, {0x220, 5, 1, 5, 0x330, 0, 0x220, 6}},
      {"A2A0 I7 D3", 0, {0x2A0, 7, 3, 0, 0, 0, 0x2A0, 0}},
      {"T4 I10 D0 A240 M280 E620", 0, {0x240, 10, 0, 0, 0, 0x620, 0x280, 4}},
      // The first D is the one inside the port: D reads as 0.
      {"A2D0 I5 D1", 0, {0x2D0, 5, 0, 0, 0, 0, 0x2D0, 0}},
      // Letters with nothing after them read as 0; H, P, E, M and T may fail.
      {"A220 I5 D1 P H5x Mzz", 0, {0x220, 5, 1, 0, 0, 0, 0x220, 0}},
      {"", 1, {}},
      {"a220 i5 d1", 1, {}},      // lower-case letters are not accepted
      {"A22f I5 D1", 1, {}},      // nor lower-case hex digits
      {"A220 I5", 1, {}},         // D missing
      {"I5 D1", 1, {}},           // A missing
      {"A220 I5x D1", 1, {}},     // I not a number
      {"A220 I0A D1", 1, {}},     // I is decimal
      {"A220 I16 D1", 1, {}},     // past the interrupt controllers
      {"A220 I5 D4", 1, {}},      // past the 8-bit DMA channels
      {longText.c_str(), 1, {}},  // only 255 characters are read
  };
  for (const Case& c : cases) {
    machine::SetEnvironment({std::string("BLASTER=") + c.text});
    BlasterConfig = BlasterValues{};
    ASSERT_EQ(ParseBlaster(), c.result) << c.text;
    if (c.result != 0) continue;
    const BlasterValues& got = BlasterConfig;
    EXPECT_EQ(std::memcmp(&got, &c.v, sizeof got), 0)
        << c.text << ": A=" << std::hex << got.A << " I=" << got.I << " D=" << got.D
        << " H=" << got.H << " P=" << got.P << " E=" << got.E << " M=" << got.M << " T=" << got.T;
  }
  machine::SetEnvironment({});
  EXPECT_EQ(ParseBlaster(), 1);
}

TEST_F(SoundTest, InstallHandlerDerivesPortsVectorAndMask) {
  struct Case {
    const char* blaster;
    uint8_t vector;
    uint16_t maskPort;
    uint8_t bit;
    DmaPorts dma8, dma16;
  };
  const Case cases[] = {
      {"A220 I5 D1 H5 P330 T6",
       0x0D,
       0x21,
       0x20,
       {0x02, 0x03, 0x83, 0x0A, 0x0B, 0x0C},
       {0xC4, 0xC6, 0x8B, 0xD4, 0xD6, 0xD8}},
      {"A240 I10 D3 H7",
       0x72,
       0xA1,
       0x04,
       {0x06, 0x07, 0x82, 0x0A, 0x0B, 0x0C},
       {0xCC, 0xCE, 0x8A, 0xD4, 0xD6, 0xD8}},
      // Without H the 16-bit entry is channel 0's.
      {"A260 I7 D0 M280",
       0x0F,
       0x21,
       0x80,
       {0x00, 0x01, 0x87, 0x0A, 0x0B, 0x0C},
       {0x00, 0x01, 0x87, 0x0A, 0x0B, 0x0C}},
  };
  for (const Case& c : cases) {
    machine::SetEnvironment({std::string("BLASTER=") + c.blaster});
    ASSERT_EQ(ParseBlaster(), 0);
    uint8_t before = machine::InPort(c.maskPort);
    ASSERT_NE(before & c.bit, 0) << "the line starts masked";
    InstallHandler(BlasterConfig);
    uint16_t a = BlasterConfig.A, m = BlasterConfig.M;
    EXPECT_EQ(Driver.resetPort, a + 6);
    EXPECT_EQ(Driver.readDataPort, a + 0x0A);
    EXPECT_EQ(Driver.writePort, a + 0x0C);
    EXPECT_EQ(Driver.readStatusPort, a + 0x0E);
    EXPECT_EQ(Driver.ack16Port, a + 0x0F);
    EXPECT_EQ(Driver.mixerIndexPort, m + 4);
    EXPECT_EQ(Driver.mixerDataPort, m + 5);
    EXPECT_EQ(std::memcmp(&Driver.dma8, &c.dma8, sizeof(DmaPorts)), 0) << c.blaster;
    EXPECT_EQ(std::memcmp(&Driver.dma16, &c.dma16, sizeof(DmaPorts)), 0) << c.blaster;
    EXPECT_EQ(Driver.vector, c.vector);
    EXPECT_NE(machine::GetInterruptVector(c.vector), nullptr);
    EXPECT_EQ(machine::InPort(c.maskPort), before & ~c.bit) << "only the driver's line opens";
    RemoveHandler();
    EXPECT_EQ(machine::GetInterruptVector(c.vector), nullptr) << "the previous handler is back";
    EXPECT_EQ(machine::InPort(c.maskPort), before);
  }
}

TEST_F(SoundTest, StartUpReportsTheDetection) {
  struct Case {
    const char* blaster;
    std::vector<std::string> args;
    bool cardPresent;
    const char* line;  // after the banner
    bool lineEnds;
    uint8_t on, skip;
  };
  const Case cases[] = {
      {"A220 I5 D1 H5 P330 T6", {}, true, "[Soundcard detected]", true, 1, 0},
      {"A2A0 I7 D3", {}, true, "[Soundcard detected]", true, 1, 0},
      {"", {}, true, "[Soundcard not detected]", true, 0, 0},
      {"A220 I5", {}, true, "[Soundcard not detected]", true, 0, 0},
      {"A220 I5 D1", {"quest", "Skip"}, true, "[Soundcard detection skipped]", true, 0, 1},
      {"", {"s"}, true, "[Soundcard detection skipped]", true, 0, 1},
      // No answer from the DSP: nothing after the banner, the line stays open.
      {"A220 I5 D1", {}, false, "", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blaster);
    Boot(12 * 360000);
    machine::SoundCardConfig card;
    card.present = c.cardPresent;
    machine::ConfigureSoundCard(card);
    StartWith(c.blaster, c.args);
    std::string expected = std::string("Sound 1.01 - Sound Blaster, 4 voices (KW/JB) ") + c.line;
    EXPECT_EQ(TextRow(0), expected.substr(0, expected.find_last_not_of(' ') + 1));
    int cursorRow, cursorColumn;
    machine::GetCursor(cursorRow, cursorColumn);
    EXPECT_EQ(cursorRow, c.lineEnds ? 1 : 0);
    EXPECT_EQ(BlasterOn, c.on);
    EXPECT_EQ(BlasterFound, c.on);
    EXPECT_EQ(SkipDetection, c.skip);
    if (!c.on) {
      // A card that is not used leaves no handler and no open line behind.
      EXPECT_EQ(machine::GetInterruptVector(0x0D), nullptr);
      EXPECT_NE(machine::InPort(0x21) & 0x20, 0);
      EXPECT_EQ(MemAvail(), machine::HeapBudget);
    }
  }
}

TEST_F(SoundTest, NoBufferMeansNoCard) {
  void* hog = GetMem(MaxAvail() - 8000);
  ASSERT_NE(hog, nullptr);
  StartWith("A220 I5 D1");
  EXPECT_EQ(TextRow(0), "Sound 1.01 - Sound Blaster, 4 voices (KW/JB)");
  EXPECT_EQ(BlasterOn, 0);
  EXPECT_EQ(machine::GetInterruptVector(0x0D), nullptr);
  FreeMem(hog, machine::HeapBudget - 8000);
}

// Fills the heap from where it ends now up to a physical address.
void* FillTo(uint32_t address) {
  void* probe = GetMem(1);
  uint32_t at = machine::PhysicalAddress(probe);
  FreeMem(probe, 1);
  return GetMem(address - at);
}

TEST_F(SoundTest, TheDmaBufferNeverCrossesA64KPage) {
  void* before = FillTo(0x1F000);  // a block from here would cross 20000h
  uint32_t avail = MemAvail();
  ASSERT_EQ(AllocDmaBuffer(8192), 0);
  EXPECT_EQ(DmaBufferAddress, 0x21000u);
  EXPECT_EQ(machine::PhysicalAddress(DmaBuffer), DmaBufferAddress);
  EXPECT_EQ(DmaHalfSize, 4096u);
  EXPECT_EQ(MemAvail(), avail - 8192) << "the crossing block went back";
  ASSERT_NE(before, nullptr);

  // Four holes that each cross a page, and no other room: the buffer fails.
  Boot(12 * 360000);
  std::vector<void*> holes;
  for (uint32_t page = 0x20000; page <= 0x50000; page += 0x10000) {
    ASSERT_NE(FillTo(page - 4096), nullptr);
    holes.push_back(GetMem(8192));
    ASSERT_NE(GetMem(16), nullptr);
  }
  for (void* hole : holes) FreeMem(hole, 8192);
  void* rest = GetMem(MemAvail() - 4 * 8192);
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(AllocDmaBuffer(8192), 1);
  EXPECT_EQ(MemAvail(), 4u * 8192) << "every crossing block went back";
}

// The mixer on a buffer of its own, without the card running.
class MixerTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    ASSERT_EQ(AllocDmaBuffer(8192), 0);
    SetupPlayback(11025, 8, 2, 4);
    HalfToggle = 0;
  }
  // Channel c (0 left, 1 right) of the half just filled.
  std::string Channel(int half, int c) {
    std::string s;
    for (int f = 0; f < 2048; ++f) s += char(DmaBuffer[half * 4096 + 2 * f + c]);
    return s;
  }
  static std::string Silence(size_t n) { return std::string(n, char(0x80)); }
};

TEST_F(MixerTest, ASampleLongerThanAHalfGoesOnInTheNext) {
  std::string s = Pattern(3000);
  PutSample(0, s);
  PlaySample(0, 0);
  FillHalf();
  EXPECT_EQ(HalfToggle, 1);
  EXPECT_EQ(Channel(0, 0), s.substr(0, 2048));
  EXPECT_EQ(Channel(0, 1), Silence(2048));
  FillHalf();
  EXPECT_EQ(HalfToggle, 0);
  EXPECT_EQ(Channel(1, 0), s.substr(2048) + Silence(2048 - 952));
  EXPECT_EQ(Voices[1].remaining, 0u);
  FillHalf();
  EXPECT_EQ(Channel(0, 0), Silence(2048));
}

TEST_F(MixerTest, ARepeatStartsOverWithoutAGap) {
  std::string s = Pattern(3000);
  PutSample(0, s);
  PlaySample(0, 1);
  FillHalf();
  FillHalf();
  EXPECT_EQ(Channel(1, 0), s.substr(2048) + s.substr(0, 1096));
  FillHalf();
  EXPECT_EQ(Channel(0, 0), s.substr(1096) + Silence(2048 - 1904));
  EXPECT_EQ(Voices[1].remaining, 0u);
  EXPECT_EQ(Voices[1].repeats, 0u);
}

TEST_F(MixerTest, FourVoicesCopyThenMixAtHalfLevel) {
  std::string s = Pattern(100), t = Pattern(100, 50);
  PutSample(0, s);
  PutSample(1, t);
  PlaySample(0, 0);  // voice 1, left
  PlaySample(0, 0);  // voice 2, right
  FillHalf();
  EXPECT_EQ(Channel(0, 0).substr(0, 100), s);
  EXPECT_EQ(Channel(0, 1).substr(0, 100), s);
  EXPECT_EQ(Channel(0, 0).substr(100), Silence(1948));

  HalfToggle = 0;
  for (int v = 1; v <= 4; ++v) Voices[v] = Voice{};
  PlaySample(0, 0);  // 1 left
  PlaySample(0, 0);  // 2 right
  PlaySample(1, 0);  // 3 mixed left
  PlaySample(1, 0);  // 4 mixed right
  PlaySample(0, 0);  // dropped
  for (int v = 1; v <= 4; ++v) EXPECT_EQ(Voices[v].start, Samples[v <= 2 ? 0 : 1].data) << v;
  Voices[2].remaining = 50;  // the right copy ends early: voice 4 mixes into silence after it
  FillHalf();
  std::string left = Channel(0, 0), right = Channel(0, 1);
  for (int i = 0; i < 100; ++i) {
    uint8_t a = uint8_t(s[i]), b = uint8_t(t[i]);
    ASSERT_EQ(uint8_t(left[i]), (a >> 1) + (b >> 1)) << i;
    uint8_t under = i < 50 ? a : 0x80;
    ASSERT_EQ(uint8_t(right[i]), (under >> 1) + (b >> 1)) << i;
  }
  EXPECT_EQ(left.substr(100), Silence(1948));
  for (int v = 1; v <= 4; ++v) EXPECT_EQ(Voices[v].remaining, 0u);
}

// The player's program keeps none of the sound the card played, only the count of pieces:
// the recording is the harness's.
TEST_F(SoundTest, WithoutTheRecordingOnlyTheCountOfPiecesIsKept) {
  machine::RecordPlayedAudio(false);
  StartCard();
  PutSample(2, Pattern(5000));
  Wait(5);
  PlaySample(2, 0);
  Wait(100);
  const uint64_t count = machine::PlayedBlockCount();
  const bool nothingKept = machine::PlayedAudio().empty();
  machine::RecordPlayedAudio(true);
  EXPECT_TRUE(nothingKept);
  EXPECT_NEAR(double(count), 1 + 1.0 * 11025 / 2048, 1);
}

// The whole card: the DSP, the DMA controller and the interrupt on machine time.
TEST_F(SoundTest, TheCardPlaysTheBufferAndRefillsItOnEachInterrupt) {
  StartCard();
  const std::vector<uint8_t> start = {0x41, 0x2B, 0x11, 0xC6, 0x20, 0xFF, 0x0F};
  EXPECT_EQ(machine::DspWrites(), start);
  EXPECT_EQ(machine::PlayedBlockCount(), 1u);

  std::string s = Pattern(5000);
  PutSample(2, s);
  Wait(5);
  uint64_t asked = headless::Now();
  PlaySample(2, 0);
  PlaySample(2, 0);
  Wait(100);
  // 11025 frames a second in blocks of 2048, one refill each.
  EXPECT_NEAR(double(machine::PlayedBlockCount()), 1 + 1.0 * 11025 / 2048, 1);
  const auto& played = machine::PlayedAudio();
  ASSERT_EQ(played.size(), 3u);
  std::string left, right;
  for (const auto& block : played) {
    for (size_t i = 0; i < block.data.size(); i += 2) {
      left += char(block.data[i]);
      right += char(block.data[i + 1]);
    }
  }
  EXPECT_EQ(left.substr(0, 5000), s);
  EXPECT_EQ(right.substr(0, 5000), s);
  // Heard from the block after the next refill: between one and two blocks later.
  double delay = double(played[0].time - asked) / 1e6;
  EXPECT_GE(delay, 2048.0 / 11025);
  EXPECT_LE(delay, 2 * 2048.0 / 11025);
  for (size_t i = 1; i < played.size(); ++i) {
    EXPECT_NEAR(double(played[i].time - played[i - 1].time), 2048e6 / 11025, 1);
  }
}

TEST_F(SoundTest, StopAllVoicesSilencesAtOnce) {
  StartCard();
  PutSample(0, Pattern(20000));
  PlaySample(0, 0);
  Wait(50);
  size_t before = machine::PlayedAudio().size();
  ASSERT_GT(before, 0u);
  uint64_t stopped = headless::Now();
  StopAllVoices();
  for (int v = 1; v <= 4; ++v) EXPECT_EQ(Voices[v].remaining, 0u);
  for (uint32_t i = 0; i < DmaBufferSize; ++i) ASSERT_EQ(DmaBuffer[i], 0x80) << i;
  const std::vector<uint8_t>& writes = machine::DspWrites();
  EXPECT_EQ(std::vector<uint8_t>(writes.end() - 2, writes.end()),
            (std::vector<uint8_t>{0xD0, 0xD4}));
  Wait(100);
  // The card goes on from where it paused, with the silenced buffer: the rest of the block
  // that was playing is silence, and so is everything after it.
  const auto& played = machine::PlayedAudio();
  ASSERT_EQ(played.size(), before + 1);
  const machine::PlayedBlock& rest = played.back();
  EXPECT_EQ(rest.time, stopped);
  EXPECT_TRUE(std::all_of(rest.data.begin(), rest.data.end(), [](uint8_t b) { return b == 0x80; }));
  double end = double(rest.time) + rest.data.size() / 2 * 1e6 / 11025;
  EXPECT_NEAR(end, double(played[before - 1].time) + 2048 * 1e6 / 11025, 100)
      << "it ends where the block that was playing would have ended";
  EXPECT_GT(machine::PlayedBlockCount(), 5u);
}

TEST_F(SoundTest, ShutdownStopsTheCardThenReleasesEverything) {
  StartCard();
  PutSample(0, Pattern(300));
  PutSample(9, Pattern(30));
  PlaySample(0, 0);
  Wait(40);
  StopPlayback();
  FreeSamples();
  FreeDmaBuffer();
  RemoveHandler();
  const std::vector<uint8_t>& writes = machine::DspWrites();
  EXPECT_EQ(std::vector<uint8_t>(writes.end() - 3, writes.end()),
            (std::vector<uint8_t>{0xD0, 0xD4, 0xDA}));
  for (const SampleSlot& slot : Samples) EXPECT_EQ(slot.size, 0u);
  EXPECT_EQ(MemAvail(), machine::HeapBudget);
  EXPECT_EQ(machine::GetInterruptVector(0x0D), nullptr);
  EXPECT_NE(machine::InPort(0x21) & 0x20, 0);
  // The card ends with the block it was playing and raises no further interrupt.
  uint64_t count = machine::PlayedBlockCount();
  Wait(100);
  EXPECT_EQ(machine::PlayedBlockCount(), count);
}

}  // namespace

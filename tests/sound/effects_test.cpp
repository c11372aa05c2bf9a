/*
 * Plays every row of one table of effects in three modes: with the card on, on the speaker, and
 * with both flags off. The fixture starts the card and fills the game's sample slots, so a busy
 * voice shows by its data pointer which slot an effect started. What an effect did is then read
 * from Voices, the speaker log, the DSP writes and the machine clock. The card tests silence all
 * voices first, because a start that finds no free voice is dropped.
 */
#include "sound/effects.h"

#include <algorithm>
#include <cmath>

#include "console/console.h"
#include "sound/sound.h"
#include "sound/sound_fixture.h"

namespace {

// What one effect must do in each mode. With the card, slot must occupy starts voices and the call
// lasts wait hundredths. On the speaker, tones lists the pitch value and the hundredths of each
// tone, and their sum must equal wait: SoundKill has 15 + 20 = 35.
struct Row {
  const char* name;
  void (*effect)();
  int slot;
  int starts;
  int wait;
  std::vector<std::pair<uint16_t, int>> tones;
  // Kept apart from wait because the two can differ: SoundWalk waits 2 with the card but 3 in
  // silence.
  int silentWait;  // -1: returns at once
};

const std::vector<Row>& Table() {
  static const std::vector<Row> rows = {
      {"SoundHit",
       SoundHit,
       HitSample,
       2,
       10,
       {{1200, 2}, {800, 2}, {1200, 2}, {800, 2}, {1200, 2}},
       -1},
      {"SoundKill", SoundKill, KillSample, 2, 35, {{200, 15}, {50, 20}}, 35},
      {"SoundUse", SoundUse, UseSample, 2, 15, {{500, 3}, {1300, 6}, {2700, 6}}, 15},
      {"SoundFail", SoundFail, FailSample, 2, 18, {{200, 6}, {50, 12}}, 18},
      {"SoundDoor", SoundDoor, DoorSample, 2, 6, {{100, 2}, {400, 2}, {200, 2}}, 6},
      {"SoundWalk", SoundWalk, WalkSample, 1, 2, {{220, 1}, {360, 1}}, 3},
      {"ClickKey", ClickKey, ClickSample, 2, 7, {{420, 5}, {1000, 2}}, 7},
      {"ClickConfirm", ClickConfirm, ClickSample, 2, 12, {{320, 3}, {600, 6}, {1000, 3}}, 12},
      {"ClickMove", ClickMove, ClickSample, 2, 6, {{820, 3}, {400, 3}}, 6},
  };
  return rows;
}

// A wait of n hundredths on the DOS clock, which moves in steps of 5 or 6: Delay returns
// between n - 2 and n + 6 hundredths later.
void ExpectWaited(uint64_t micros, int n, const char* name) {
  // A hundredth is 10000 microseconds. For n = 10 the checks below accept 7.5 to 16 hundredths.
  double hundredths = double(micros) / 10000;
  EXPECT_GE(hundredths, n - 2 - 0.5) << name;
  EXPECT_LE(hundredths, n + 6) << name;
}

class EffectsTest : public SoundTest {
 protected:
  // At 11025 bytes a second, 20000 bytes last about 1.8 seconds, against a longest wait of 0.35.
  // The slot number salts the pattern, so the bytes heard also tell which slot they came from.
  void SetUp() override {
    SoundTest::SetUp();
    StartCard();
    // Longer than any wait, so that the voices stay busy.
    for (int n = 0; n < GameSamples; ++n) PutSample(n, Pattern(20000, n));
  }
  // Counts only voices still playing, matched by the address of the slot's data, which differs
  // from slot to slot. Voices are numbered from 1.
  int BusyVoices(int slot) {
    int busy = 0;
    for (int v = 1; v <= 4; ++v) {
      if (Voices[v].remaining > 0 && Voices[v].start == Samples[slot].data) ++busy;
    }
    return busy;
  }
};

TEST_F(EffectsTest, WithTheCardEachEffectStartsItsSampleAndWaits) {
  for (const Row& row : Table()) {
    // The samples outlast the waits, so without this the first two rows would hold all four voices
    // and the third row's starts would be dropped.
    StopAllVoices();
    size_t tones = machine::SpeakerLog().size();
    uint64_t before = headless::Now();
    row.effect();
    ExpectWaited(headless::Now() - before, row.wait, row.name);
    EXPECT_EQ(BusyVoices(row.slot), row.starts) << row.name;
    EXPECT_EQ(machine::SpeakerLog().size(), tones) << row.name;
  }
  // A step sounds on the left channel only.
  StopAllVoices();
  SoundWalk();
  EXPECT_GT(Voices[1].remaining, 0u);
  EXPECT_EQ(Voices[2].remaining, 0u);
}

TEST_F(EffectsTest, TheSamplesAreHeardAndStartsPastFourVoicesAreDropped) {
  StopAllVoices();
  SoundKill();  // voices 1 and 2
  SoundUse();   // 3 and 4
  SoundHit();   // all busy: dropped
  EXPECT_EQ(BusyVoices(0), 0);
  Wait(150);
  // The kill sample is heard on both channels.
  const auto& played = machine::PlayedAudio();
  auto sounding = std::find_if(played.begin(), played.end(), [](const machine::PlayedBlock& b) {
    return std::any_of(b.data.begin(), b.data.end(), [](uint8_t x) { return x != 0x80; });
  });
  ASSERT_NE(sounding, played.end());
  // A block lasts 2048 / 11025 = 0.19 seconds and SoundKill waits about 0.35, so at least one
  // refill happens before SoundUse takes voices 3 and 4. The first sounding block therefore holds
  // the kill sample alone, unmixed and at full level.
  const std::vector<uint8_t>& first = sounding->data;
  std::string kill = Pattern(20000, KillSample);
  for (int f = 0; f < 2048; ++f) {
    ASSERT_EQ(first[2 * f], uint8_t(kill[f])) << f;
    ASSERT_EQ(first[2 * f + 1], uint8_t(kill[f])) << f;
  }
}

TEST_F(EffectsTest, AnEmptySlotIsSilentButStillWaits) {
  StopAllVoices();
  // The block goes back with the size it was allocated with, so it must be freed before the slot
  // is cleared.
  FreeMem(Samples[FailSample].data, Samples[FailSample].size);
  Samples[FailSample] = SampleSlot{};
  uint64_t before = headless::Now();
  SoundFail();
  ExpectWaited(headless::Now() - before, 18, "SoundFail");
  for (int v = 1; v <= 4; ++v) EXPECT_EQ(Voices[v].remaining, 0u);
}

TEST_F(EffectsTest, OnTheSpeakerEachEffectPlaysItsTones) {
  BlasterOn = 0;  // a card, but the mode is SPEAKER
  SpeakerOn = 1;
  StopAllVoices();
  for (const Row& row : Table()) {
    size_t first = machine::SpeakerLog().size();
    // Counted after StopAllVoices, which sends DSP commands of its own.
    size_t writes = machine::DspWrites().size();
    uint64_t before = headless::Now();
    row.effect();
    uint64_t after = headless::Now();
    // The tones heard: each Sound turns the speaker off for no time and on again.
    const auto& log = machine::SpeakerLog();
    std::vector<std::pair<double, double>> heard;  // hertz, hundredths
    // A tone lasts until the next log entry, so the last entry has no length; it must be the final
    // switch-off, checked below. Entries of 0 hertz between tones are skipped.
    for (size_t i = first; i + 1 < log.size(); ++i) {
      if (log[i].hertz > 0) heard.push_back({log[i].hertz, (log[i + 1].time - log[i].time) / 1e4});
    }
    ASSERT_EQ(heard.size(), row.tones.size()) << row.name;
    int total = 0;
    for (size_t i = 0; i < row.tones.size(); ++i) {
      const auto& [value, hundredths] = row.tones[i];
      // The log holds the pitch the timer produces, 1193180 over its divisor, and not the value
      // asked for.
      EXPECT_NEAR(heard[i].first, 1193180.0 / SoundDivisor(value), 1e-6) << row.name;
      // Each tone lasts its Delay; the clock's steps make them 2 short to 6 long.
      double held = heard[i].second;
      EXPECT_GE(held, hundredths - 2.5) << row.name << " tone " << i;
      EXPECT_LE(held, hundredths + 6) << row.name << " tone " << i;
      total += hundredths;
    }
    EXPECT_EQ(total, row.wait) << row.name << ": as long as the sample's wait";
    EXPECT_EQ(log.back().hertz, 0) << row.name;
    EXPECT_FALSE(machine::SpeakerSounding());
    // Each tone's Delay may run 6 over, so the limit grows with the tones: SoundHit may take 10 +
    // 5 * 6 = 40 hundredths.
    EXPECT_LE(double(after - before) / 10000, row.wait + 6.0 * row.tones.size()) << row.name;
    EXPECT_EQ(machine::DspWrites().size(), writes) << row.name << " leaves the driver alone";
    for (int v = 1; v <= 4; ++v) EXPECT_EQ(Voices[v].remaining, 0u) << row.name;
  }
}

TEST_F(EffectsTest, SilentEffectsOnlyWait) {
  BlasterOn = 0;
  SpeakerOn = 0;
  StopAllVoices();
  size_t tones = machine::SpeakerLog().size();
  for (const Row& row : Table()) {
    uint64_t before = headless::Now();
    row.effect();
    uint64_t waited = headless::Now() - before;
    if (row.silentWait < 0) {
      EXPECT_EQ(waited, 0u) << row.name << " returns at once";
    } else {
      ExpectWaited(waited, row.silentWait, row.name);
    }
    for (int v = 1; v <= 4; ++v) EXPECT_EQ(Voices[v].remaining, 0u) << row.name;
  }
  EXPECT_EQ(machine::SpeakerLog().size(), tones);
}

}  // namespace

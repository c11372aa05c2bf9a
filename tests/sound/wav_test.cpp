/*
 * Builds WAV files byte by byte, puts them in the test folder and reads them back through LoadWav
 * or LoadSample. A file can be loaded, rejected, or end the program with a fatal stop, which
 * arrives here as a ProgramExit exception. Loaded data stays on the heap until the test frees it,
 * so the tests release it before the next file and can compare MemAvail around a load.
 */
#include <filesystem>

#include "sound/sound.h"
#include "sound/sound_fixture.h"

namespace {

using WavTest = SoundTest;

// LoadWav of SOUND\T.WAV: 0 or 1, or 1000 + the exit code of a fatal stop.
int Load(SampleSlot& slot) {
  // A stop with code 100 comes back as 1100 and code 2 as 1002, so neither can be mistaken for
  // LoadWav's own 0 or 1.
  try {
    return LoadWav("SOUND\\T.WAV", slot);
  } catch (const ProgramExit& exit) {
    return 1000 + exit.code;
  }
}

TEST_F(WavTest, ChunksAreSearchedFromTheRiffHeaderAndFromTheFmtChunksEnd) {
  const std::string data = Pattern(301);
  struct Case {
    const char* what;
    std::string file;
  };
  // Fmt writes a 16-byte body and Le16(0) makes it 18, so the search for the data chunk has to go
  // by the size in the fmt header, not by a fixed 16.
  const Case cases[] = {
      {"plain", GoodWav(data)},
      {"chunks before and between", Riff(Chunk("LIST", "INFOabcd") + Fmt(1, 1, 11025, 8) +
                                         Chunk("fact", Le32(301)) + Chunk("data", data))},
      {"an 18-byte fmt chunk", Riff(Fmt(1, 1, 11025, 8, Le16(0)) + Chunk("data", data))},
      // No padding byte after a chunk of odd size: the next header follows at once.
      {"an odd chunk", Riff(Fmt(1, 1, 11025, 8) + Chunk("junk", "xyz") + Chunk("data", data))},
      {"bytes after the data", Riff(Fmt(1, 1, 11025, 8) + Chunk("data", data) + "tail")},
  };
  for (const Case& c : cases) {
    Put("SOUND/T.WAV", c.file);
    SampleSlot slot;
    ASSERT_EQ(Load(slot), 0) << c.what;
    EXPECT_EQ(slot.size, 301u) << c.what;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(slot.data), slot.size), data) << c.what;
    EXPECT_EQ(slot.rate, 11025);
    EXPECT_EQ(slot.bits, 8);
    EXPECT_EQ(slot.channels, 1);
    FreeMem(slot.data, slot.size);
  }
}

// The fatal stop for a sample file also names the file and why, on standard error, beside
// the DOS screen's "Runtime error".
TEST_F(WavTest, AStopForASampleFileNamesItOnStandardError) {
  struct Case {
    const char* what;
    const char* file;  // nullptr: no file
    int result;
    const char* line;
  } cases[] = {
      {"missing", nullptr, 1002, "Kryptwalk: the sound file SOUND\\T.WAV is missing\n"},
      {"short", "RIFF", 1100,
       "Kryptwalk: the sound file SOUND\\T.WAV is shorter than its headers say (damaged or cut "
       "short)\n"},
  };
  // The folder exists in the missing case too, so only the file is absent.
  std::filesystem::create_directories(folder_ / "SOUND");
  for (const Case& c : cases) {
    std::filesystem::remove(folder_ / "SOUND" / "T.WAV");
    if (c.file) Put("SOUND/T.WAV", c.file);
    SampleSlot slot;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Load catches the stop, so both captures are still ended and read.
    int result = Load(slot);
    std::string errors = ::testing::internal::GetCapturedStderr();
    std::string screen = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(errors, c.line) << c.what;
    EXPECT_EQ(screen, "Runtime error " + std::to_string(c.result - 1000) + "\r\n") << c.what;
  }
}

TEST_F(WavTest, BadFilesAreRejectedOrStopTheProgram) {
  const std::string data = Pattern(64);
  const std::string fmt = Fmt(1, 1, 11025, 8);
  struct Case {
    const char* what;
    std::string file;
    int result;  // 1 rejected, 1000 + code for the fatal stop
  };
  // A search that leaps past the end finds nothing and gives 1; a read that gets only part of its
  // bytes is fatal. The cut fmt chunk has its 8-byte header but 10 of 16 body bytes, and the short
  // data claims 65 bytes and has 64. In the huge chunk, 0xFFFFFFF8 plus the 8 header bytes is 0 in
  // 32 bits, so a wrapped sum would land on the same chunk again.
  const Case cases[] = {
      {"not RIFF", "RIFX" + Le32(100) + "WAVE" + fmt + Chunk("data", data), 1},
      {"not WAVE", "RIFF" + Le32(100) + "AVI " + fmt + Chunk("data", data), 1},
      {"no fmt chunk", Riff(Chunk("data", data)), 1},
      {"no data chunk", Riff(fmt + Chunk("LIST", "abcd")), 1},
      {"format tag 3", Riff(Fmt(3, 1, 11025, 8) + Chunk("data", data)), 1},
      {"data over 65528", Riff(fmt + ChunkClaiming("data", 65529, data)), 1},
      // A size that leaps past the end: the search ends there, it never wraps round.
      {"a huge chunk", Riff(ChunkClaiming("LIST", 0xFFFFFFF8u, "") + fmt + Chunk("data", data)), 1},
      {"a fmt size past the end", Riff(ChunkClaiming("fmt ", 0x7FFFFFFF, fmt.substr(8))), 1},
      {"shorter than the RIFF header", "RIFF" + Le32(4), 1100},
      {"a cut chunk header", Riff(fmt + "dat"), 1100},
      {"a cut fmt chunk", Riff(fmt.substr(0, 8 + 10)), 1100},
      {"data shorter than its size", Riff(fmt + ChunkClaiming("data", 65, data)), 1100},
      {"empty", "", 1100},
  };
  for (const Case& c : cases) {
    Put("SOUND/T.WAV", c.file);
    SampleSlot slot;
    uint32_t avail = MemAvail();
    EXPECT_EQ(Load(slot), c.result) << c.what;
    EXPECT_EQ(slot.size, 0u) << c.what;
    // Only after a rejection does the program go on, so only then must the heap be as it was.
    if (c.result == 1) {
      EXPECT_EQ(MemAvail(), avail) << c.what;
    }
  }
  std::filesystem::remove(folder_ / "SOUND/T.WAV");
  SampleSlot slot;
  EXPECT_EQ(Load(slot), 1002) << "a missing file";
}

TEST_F(WavTest, DataLargerThanTheLargestBlockIsRejected) {
  Put("SOUND/T.WAV", GoodWav(Pattern(20000)));
  // Leaves a largest block of 19999 bytes, one fewer than the data needs.
  void* hog = GetMem(MaxAvail() - 19999);
  SampleSlot slot;
  EXPECT_EQ(Load(slot), 1);
  // MaxAvail was the whole HeapBudget when the block was taken, so this is the size it was
  // allocated with; MaxAvail itself has changed since. The same file then loads, which shows that
  // only room was lacking.
  FreeMem(hog, machine::HeapBudget - 19999);
  EXPECT_EQ(Load(slot), 0);
}

TEST_F(WavTest, LoadSampleKeepsOnly8BitMono11025) {
  const std::string data = Pattern(100);
  // The rate 11025 + 65536 = 76561 is 12B11h, whose low 16 bits are 2B11h = 11025, so it is kept.
  // The last file is a complete RIFF header with no chunks: a rejection, not a stop.
  const std::pair<std::string, uint32_t> cases[] = {
      {GoodWav(data), 100},
      {Riff(Fmt(1, 1, 22050, 8) + Chunk("data", data)), 0},
      {Riff(Fmt(1, 2, 11025, 8) + Chunk("data", data)), 0},
      {Riff(Fmt(1, 1, 11025, 16) + Chunk("data", data)), 0},
      {Riff(Fmt(1, 1, 11025 + 65536, 8) + Chunk("data", data)), 100},  // low 16 bits
      {"RIFF" + Le32(4) + "WAVE", 0},
  };
  for (const auto& [file, size] : cases) {
    Put("SOUND/T.WAV", file);
    uint32_t avail = MemAvail();
    // The file was written as T.WAV, so this also needs names to match whatever their case.
    LoadSample("SOUND\\t.wav", 3);
    EXPECT_EQ(Samples[3].size, size);
    if (size == 0) {
      EXPECT_EQ(MemAvail(), avail) << "a rejected sample's data goes back";
    }
    FreeSamples();
  }
}

TEST_F(WavTest, FilesWrittenByAnotherToolAreRead) {
  const std::string dir = KW_FIXTURES "/sound/";
  // Each number is the size left in the slot; 0 means the file was read but not kept.
  const std::pair<const char*, uint32_t> cases[] = {
      {"tone11k.wav", 220}, {"tone22k.wav", 0}, {"stereo.wav", 0}, {"pcm16.wav", 0}};
  for (const auto& [name, size] : cases) {
    std::ifstream in(dir + name, std::ios::binary);
    // Without this check a missing fixture would be copied as an empty file and the failure would
    // look like the loader's.
    ASSERT_TRUE(in) << name;
    Put(std::string("SOUND/") + name, std::string(std::istreambuf_iterator<char>(in), {}));
    LoadSample(std::string("SOUND\\") + name, 0);
    EXPECT_EQ(Samples[0].size, size) << name;
    FreeSamples();
  }
}

}  // namespace

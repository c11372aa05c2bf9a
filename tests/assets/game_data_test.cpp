// The game's own data as the build makes it: every picture, the font and every sample have
// the properties the game's loaders and drawing rely on. The files are read here with small
// readers of their own, straight from the formats.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/game_files.h"
#include "gfx/font.h"

namespace fs = std::filesystem;
using namespace game_files;

namespace {

std::vector<std::string> AllPictures() {
  std::vector<std::string> names = {"GUI1", "BKG1", "BKG2"};
  for (int n = 1; n <= 24; ++n) names.push_back("FLR" + Two(n));
  for (int n = 1; n <= 42; ++n) names.push_back("SPC" + Two(n));
  return names;
}

double Luma(Rgb c) {
  return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
}

}  // namespace

TEST(GameData, EveryPictureIsAnUncompressedEightBitBmp) {
  for (const auto& name : AllPictures()) {
    SCOPED_TRACE(name);
    Bitmap bmp;
    EXPECT_TRUE(ReadBitmap(kGame / "GRAPHICS" / name, bmp));
  }
}

TEST(GameData, FloorsAreOpaqueSeamlessTilesOfTheirOwnTone) {
  std::vector<Rgb> means;
  for (int n = 1; n <= 24; ++n) {
    SCOPED_TRACE("FLR" + Two(n));
    Bitmap f = Load("FLR" + Two(n));
    ASSERT_EQ(f.width, 24);
    ASSERT_EQ(f.height, 24);
    // drawn without a key: index 255 would show as whatever the palette holds there
    EXPECT_EQ(std::count(f.pixels.begin(), f.pixels.end(), 255), 0);

    // Seams: the step from the last column to the first (and from the last row to the
    // first) is no harsher than the harshest column (row) inside the tile, so joints that
    // repeat inside the tile may also lie on its edge, but a pattern that does not wrap fails.
    auto step = [&](int x0, int y0, int x1, int y1) {
      return std::fabs(Luma(f.palette[f.at(x0, y0)]) - Luma(f.palette[f.at(x1, y1)]));
    };
    double worstColumn = 0, worstRow = 0, wrapColumn = 0, wrapRow = 0;
    for (int k = 0; k < 24; ++k) {
      double col = 0, row = 0;
      for (int j = 0; j < 24; ++j) {
        col += step(k, j, (k + 1) % 24, j);
        row += step(j, k, j, (k + 1) % 24);
      }
      if (k == 23) {
        wrapColumn = col / 24;
        wrapRow = row / 24;
      } else {
        worstColumn = std::max(worstColumn, col / 24);
        worstRow = std::max(worstRow, row / 24);
      }
    }
    EXPECT_LE(wrapColumn, 1.5 * worstColumn + 0.5);
    EXPECT_LE(wrapRow, 1.5 * worstRow + 0.5);

    Rgb mean{0, 0, 0};
    for (uint8_t i : f.pixels) {
      mean.r += f.palette[i].r;
      mean.g += f.palette[i].g;
      mean.b += f.palette[i].b;
    }
    means.push_back({mean.r / 576, mean.g / 576, mean.b / 576});
  }
  // each floor kind reads as its own room from across the board
  for (size_t i = 0; i < means.size(); ++i)
    for (size_t j = i + 1; j < means.size(); ++j) {
      int d = std::abs(means[i].r - means[j].r) + std::abs(means[i].g - means[j].g) +
              std::abs(means[i].b - means[j].b);
      EXPECT_GE(d, 3) << "FLR" << Two(int(i + 1)) << " and FLR" << Two(int(j + 1));
    }
}

TEST(GameData, EntityPicturesFitTheirCellsAndThePortrait) {
  struct Size {
    int first, last, width, height;
  };
  // single-cell pictures stay narrower than 21 (the panel's four-times portrait, 80 x 80,
  // fits between its rules); the furniture spans two or four cells
  const Size sizes[] = {{1, 38, 20, 20}, {39, 41, 46, 20}, {42, 42, 46, 46}};
  for (const auto& s : sizes)
    for (int n = s.first; n <= s.last; ++n) {
      SCOPED_TRACE("SPC" + Two(n));
      Bitmap p = Load("SPC" + Two(n));
      EXPECT_EQ(p.width, s.width);
      EXPECT_EQ(p.height, s.height);
      const auto transparent = std::count(p.pixels.begin(), p.pixels.end(), 255);
      EXPECT_GT(transparent, 0);  // index 255 is the key: every piece has a silhouette
      EXPECT_LT(transparent, long(p.pixels.size()));
    }
}

TEST(GameData, SkinHoldsSevenElementsInTheirArrangements) {
  Bitmap skin = Load("GUI1");
  std::vector<SkinElement> el = Elements(skin);
  ASSERT_EQ(el.size(), 7u);  // element 8 has width 0
  const uint8_t key = skin.at(0, 0);
  auto px = [&](const SkinElement& e, int c, int r) { return skin.at(c, e.top + r); };

  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE("frame element " + std::to_string(k + 1));
    const SkinElement& e = el[size_t(k)];
    ASSERT_GE(e.width, 28);
    ASSERT_GE(e.height, 5);
    for (int i = 0; i < 4; ++i) {
      const uint8_t left = px(e, i, 4), right = px(e, 8 + i, 4), top = px(e, 16 + i, 4),
                    bottom = px(e, 24 + i, 4);
      for (uint8_t line : {left, right, top, bottom}) {
        EXPECT_NE(line, key);
      }
      // the corners continue the border lines: {corner pixel, the line it runs on into};
      // only the pixel where two inner lines meet may take either colour
      struct Join {
        int c, r;
        uint8_t line;
        bool meeting;
      };
      const Join joins[] = {{3, i, top, i == 3},        {i, 3, left, i == 3},       // top-left
                            {8, i, top, i == 3},        {8 + i, 3, right, i == 0},  // top-right
                            {16 + i, 0, left, i == 3},  {19, i, bottom, i == 0},    // bottom-left
                            {24 + i, 0, right, i == 0}, {24, i, bottom, i == 0}};   // bottom-right
      for (const Join& j : joins) {
        EXPECT_TRUE(j.meeting || px(e, j.c, j.r) == j.line) << "corner pixel " << j.c << "," << j.r;
      }
      for (int r = 0; r < 4; ++r)
        for (int c : {0, 8, 16, 24}) {
          EXPECT_NE(px(e, c + i, r), key);
        }
    }
  }
  // the textures are drawn without a key, and fine enough for the screen-wide grain
  for (int k : {5, 6}) {
    const SkinElement& e = el[size_t(k)];
    EXPECT_LE(e.width, 255);
    EXPECT_LE(e.height, 255);
    EXPECT_GE(e.width, 99);
    for (int r = 0; r < e.height; ++r)
      for (int c = 0; c < e.width; ++c) {
        ASSERT_NE(px(e, c, r), key) << "element " << k + 1;
      }
  }
}

TEST(GameData, InterfacePaletteGivesTheColoursTheirRoles) {
  Bitmap skin = Load("GUI1");
  const auto& p = skin.palette;
  // 6 to 15 as the start-up's shades of (29, 29, 19) leave them
  const Rgb shades[10] = {{32, 32, 32}, {31, 31, 31}, {29, 29, 19}, {25, 25, 17}, {23, 23, 15},
                          {21, 21, 14}, {19, 19, 12}, {17, 17, 11}, {13, 13, 9},  {11, 11, 7}};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(p[size_t(6 + i)].r, shades[i].r) << 6 + i;
    EXPECT_EQ(p[size_t(6 + i)].g, shades[i].g) << 6 + i;
    EXPECT_EQ(p[size_t(6 + i)].b, shades[i].b) << 6 + i;
  }
  // Texts read on the message and list background 3: ink, message text, monster messages,
  // the red and blue values, the closed list's grey (weaker on purpose).
  const double back = Luma(p[3]);
  const std::pair<int, double> texts[] = {{0, 25}, {2, 20}, {5, 18}, {16, 18}, {32, 18}, {4, 8}};
  for (auto [c, contrast] : texts) {
    EXPECT_GE(back - Luma(p[size_t(c)]), contrast) << "colour " << c;
  }
  // the message bands (flat colour 3) sit on element 7 without showing as stripes
  std::vector<SkinElement> el = Elements(skin);
  ASSERT_GE(el.size(), 7u);
  double r = 0, g = 0, b = 0;
  const SkinElement& e = el[6];
  for (int y = 0; y < e.height; ++y)
    for (int x = 0; x < e.width; ++x) {
      Rgb c = p[skin.at(x, e.top + y)];
      r += c.r;
      g += c.g;
      b += c.b;
    }
  const double n = double(e.width) * e.height;
  EXPECT_NEAR(r / n, p[3].r, 1.5);
  EXPECT_NEAR(g / n, p[3].g, 1.5);
  EXPECT_NEAR(b / n, p[3].b, 1.5);
  // the ramps pulse from dark to light; doors and walls stand apart from each other
  for (int i = 16; i < 23; ++i) {
    EXPECT_LT(Luma(p[size_t(i)]), Luma(p[size_t(i + 1)])) << i;
  }
  for (int i = 32; i < 39; ++i) {
    EXPECT_LT(Luma(p[size_t(i)]), Luma(p[size_t(i + 1)])) << i;
  }
  EXPECT_GT(std::fabs(Luma(p[1]) - Luma(p[41])), 4);  // a plain door in a wall
  EXPECT_GT(std::fabs(Luma(p[1]) - Luma(p[40])), 2);  // a secret door, barely
  EXPECT_LT(std::fabs(Luma(p[1]) - Luma(p[40])), 12);
}

TEST(GameData, BackgroundsAreOneElementOfAtMost255Square) {
  for (const char* name : {"BKG1", "BKG2"}) {
    SCOPED_TRACE(name);
    Bitmap bkg = Load(name);
    std::vector<SkinElement> el = Elements(bkg);
    ASSERT_GE(el.size(), 1u);
    EXPECT_LE(el[0].width, 255);
    EXPECT_LE(el[0].height, 255);
    // stretched over the board area (649 x 474) it is enlarged about 2.5 times
    EXPECT_NEAR(649.0 / el[0].width, 2.5, 0.3);
    EXPECT_NEAR(474.0 / el[0].height, 2.5, 0.3);
  }
}

TEST(GameData, FontHoldsTheTallyMarkAndTheKey) {
  std::vector<uint8_t> font = Slurp(kGame / "GRAPHICS" / "antique.fnt");
  ASSERT_EQ(font.size(), 4096u);
  auto row = [&](int c, int r) { return font[size_t(c) * 16 + size_t(r)]; };

  // 179: one thin upright stroke in the first 3 columns (the next mark follows 4 pixels on),
  // inside the rows 2 to 12 that the moves-left display clears
  int strokeRows = 0;
  uint8_t column = 0;
  for (int r = 0; r < 16; ++r) {
    uint8_t bits = row(179, r);
    if (!bits) continue;
    ++strokeRows;
    if (!column) column = bits;
    EXPECT_TRUE(r >= 2 && r <= 12) << "row " << r;
    EXPECT_EQ(bits, column) << "one straight stroke, row " << r;
    EXPECT_EQ(bits & (bits - 1), 0) << "one pixel wide, row " << r;
    EXPECT_GE(bits, 0x20) << "left of the fourth column, row " << r;
  }
  EXPECT_GE(strokeRows, 6);
  // 168: a small key, clear of the cell's last column
  int keyPixels = 0;
  for (int r = 0; r < 16; ++r) {
    keyPixels += __builtin_popcount(row(168, r));
    EXPECT_EQ(row(168, r) & 0x01, 0);
  }
  EXPECT_GE(keyPixels, 10);
}

TEST(GameData, FontGlyphsStayInsideTheirAdvanceAndTheMessageBands) {
  std::vector<uint8_t> font = Slurp(kGame / "GRAPHICS" / "antique.fnt");
  ASSERT_EQ(font.size(), 4096u);
  // the text drawing's advance: 8 plus the per-character adjustment
  auto advance = [](int c) { return 8 + AdvanceAdjust[size_t(c)]; };
  for (int c = 33; c <= 126; ++c) {
    if (c == '_') continue;  // runs on into its neighbours on purpose
    SCOPED_TRACE(std::string("glyph ") + char(c));
    uint8_t all = 0;
    for (int r = 0; r < 16; ++r) {
      uint8_t bits = font[size_t(c) * 16 + size_t(r)];
      all |= bits;
      // rows 0, 14 and 15 fall between or into the neighbouring message bands
      if (r == 0 || r >= 14) {
        EXPECT_EQ(bits, 0) << "row " << r;
      }
    }
    EXPECT_NE(all, 0);
    // a column of space before the next character: ink only left of column advance - 1
    const int last = std::min(advance(c) - 2, 7);
    EXPECT_EQ(all & (0xFF >> (last + 1)), 0) << "ink right of column " << last;
  }
}

namespace {

struct Wav {
  uint16_t format = 0, channels = 0, bits = 0, align = 0;
  uint32_t rate = 0, byteRate = 0;
  std::vector<uint8_t> data;
};

// Walks the chunks as the sample loader does: RIFF, WAVE, then "fmt " and "data".
::testing::AssertionResult ReadWav(const fs::path& path, Wav& w) {
  std::vector<uint8_t> b = Slurp(path);
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
    return ::testing::AssertionFailure() << path << ": not RIFF WAVE";
  if (U32(b, 4) + 8 != b.size()) return ::testing::AssertionFailure() << path << ": RIFF size";
  bool fmt = false;
  for (size_t q = 12; q + 8 <= b.size();) {
    std::string id(b.begin() + long(q), b.begin() + long(q) + 4);
    uint32_t size = U32(b, q + 4);
    if (q + 8 + size > b.size()) return ::testing::AssertionFailure() << path << ": chunk " << id;
    if (id == "fmt ") {
      w.format = U16(b, q + 8);
      w.channels = U16(b, q + 10);
      w.rate = U32(b, q + 12);
      w.byteRate = U32(b, q + 16);
      w.align = U16(b, q + 20);
      w.bits = U16(b, q + 22);
      fmt = true;
    } else if (id == "data") {
      if (!fmt) return ::testing::AssertionFailure() << path << ": data before fmt";
      w.data.assign(b.begin() + long(q) + 8, b.begin() + long(q) + 8 + size);
      return ::testing::AssertionSuccess();
    }
    q += 8 + size;
  }
  return ::testing::AssertionFailure() << path << ": no data chunk";
}

}  // namespace

TEST(GameData, SamplesArePlayableAndFitTheirEvents) {
  struct Expect {
    const char* name;
    double minSeconds, maxSeconds;
  };
  // a click is a few milliseconds, most effects a tenth to half a second, the fanfare longer
  const Expect sounds[] = {{"hit", 0.08, 0.3},   {"kill", 0.25, 0.7},   {"use", 0.1, 0.5},
                           {"fail", 0.12, 0.35}, {"click", 0.01, 0.06}, {"win", 1.5, 3.0},
                           {"walk", 0.02, 0.12}, {"door", 0.2, 0.6}};
  for (const auto& s : sounds) {
    SCOPED_TRACE(s.name);
    Wav w;
    ASSERT_TRUE(ReadWav(kGame / "SOUND" / (std::string(s.name) + ".wav"), w));
    EXPECT_EQ(w.format, 1);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.rate, 11025u);
    EXPECT_EQ(w.byteRate, 11025u);
    EXPECT_EQ(w.align, 1);
    EXPECT_EQ(w.bits, 8);
    ASSERT_GT(w.data.size(), 40u);
    EXPECT_LE(w.data.size(), 65528u);
    const double seconds = w.data.size() / 11025.0;
    EXPECT_GE(seconds, s.minSeconds);
    EXPECT_LE(seconds, s.maxSeconds);
    // silence at both ends, faded so nothing clicks; headroom, never clipped
    EXPECT_EQ(w.data.front(), 128);
    EXPECT_EQ(w.data.back(), 128);
    // nothing rises from silence to full scale faster than in 2 ms (22 samples)
    for (size_t i = 0; i < 22; ++i) {
      const int limit = int(127 * (i + 1) / 22);
      EXPECT_LE(std::abs(w.data[i] - 128), limit) << "start, sample " << i;
      EXPECT_LE(std::abs(w.data[w.data.size() - 1 - i] - 128), limit) << "end, sample " << i;
    }
    const auto [lo, hi] = std::minmax_element(w.data.begin(), w.data.end());
    EXPECT_GT(*lo, 8);
    EXPECT_LT(*hi, 248);
    double power = 0;
    for (uint8_t v : w.data) power += (v - 128.0) * (v - 128.0);
    EXPECT_GE(std::sqrt(power / w.data.size()), 10) << "loud enough to hear";
  }
}

#ifdef KWASSETS_PATH
TEST(GameData, GeneratorGivesTheSameBytesEveryRun) {
  const fs::path out =
      fs::temp_directory_path() / ("kw_assets_again_" + std::to_string(::getpid()));
  fs::remove_all(out);
  const std::string cmd = std::string("\"") + KWASSETS_PATH + "\" \"" + KW_ASSETS_DIR + "\" \"" +
                          (out / "game").string() + "\" \"" + (out / "sheets").string() + "\"";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  int files = 0;
  for (const char* folder : {"GRAPHICS", "SOUND"})
    for (const auto& entry : fs::directory_iterator(kGame / folder)) {
      ++files;
      EXPECT_EQ(Slurp(entry.path()), Slurp(out / "game" / folder / entry.path().filename()))
          << entry.path();
    }
  EXPECT_EQ(files, 69 + 1 + 8);
  fs::remove_all(out);
}

// A mistake in a source stops the build with the file and line, and writes nothing half-made.
TEST(GameData, GeneratorNamesTheFaultInABrokenSource) {
  struct Case {
    const char* file;
    std::string from, to;  // text replaced in the file; empty from = the file removed
    const char* message;
  };
  const Case cases[] = {
      {"sprites/heroes.txt", "  K  skin 4\n", "", "heroes.txt:"},  // a character not in the legend
      {"floors.txt", "floor 24 ", "floor 23 ", "floor defined twice"},
      {"palettes.txt", "ramp plain ", "ramp plain 20,20,99 ", "palettes.txt:"},
      {"sounds.txt", "sound door", "sound bell", "no sound door"},
      // a hero's named signature that does not dominate the figure
      {"sprites/heroes.txt", "signature crimson", "signature steel", "the signature steel covers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path dir =
        fs::temp_directory_path() / ("kw_assets_broken_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(KW_ASSETS_DIR, dir / "assets", fs::copy_options::recursive);
    std::vector<uint8_t> bytes = Slurp(dir / "assets" / c.file);
    std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    std::ofstream(dir / "assets" / c.file, std::ios::binary | std::ios::trunc) << text;
    const std::string cmd = std::string("\"") + KWASSETS_PATH + "\" \"" +
                            (dir / "assets").string() + "\" \"" + (dir / "game").string() +
                            "\" \"" + (dir / "sheets").string() + "\" 2>\"" +
                            (dir / "err.txt").string() + "\"";
    EXPECT_NE(std::system(cmd.c_str()), 0);
    std::vector<uint8_t> err = Slurp(dir / "err.txt");
    EXPECT_NE(std::string(err.begin(), err.end()).find(c.message), std::string::npos)
        << std::string(err.begin(), err.end());
    EXPECT_FALSE(fs::exists(dir / "game" / "GRAPHICS" / "SPC01"));
    fs::remove_all(dir);
  }
}

#endif

TEST(GameData, ShippedQuestsAreInTheGameFolder) {
  const fs::path shipped = fs::path(KW_FIXTURES).parent_path().parent_path() / "quests";
  ASSERT_TRUE(fs::is_directory(kGame / "QUESTS"));
  if (!fs::is_directory(shipped)) GTEST_SKIP() << "no quests shipped yet";
  for (const auto& entry : fs::directory_iterator(shipped)) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(Slurp(entry.path()), Slurp(kGame / "QUESTS" / entry.path().filename()))
        << entry.path().filename();
  }
}

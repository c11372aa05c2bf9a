// How the game's own pictures look, measured in the generated files as the game shows them:
// every palette colour through the 6-bit DAC, in CIELAB, differences as the Euclidean
// distance (delta E). The figures are printed for whoever changes the art next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "assets/game_files.h"

using namespace game_files;

namespace {

struct Lab {
  double L = 0, a = 0, b = 0;
};

// sRGB (D65) from the DAC's 6-bit levels to CIELAB.
Lab ToLab(Rgb c) {
  auto linear = [](int v) {
    const double s = v / 63.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  const double r = linear(c.r), g = linear(c.g), b = linear(c.b);
  const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  auto f = [](double t) {
    const double d = 6.0 / 29.0;
    return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
  };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double DeltaE(Lab p, Lab q) {
  return std::sqrt((p.L - q.L) * (p.L - q.L) + (p.a - q.a) * (p.a - q.a) +
                   (p.b - q.b) * (p.b - q.b));
}

}  // namespace

TEST(Looks, DoorMarksReadApartFromEachOtherAndFromTheWall) {
  const Bitmap skin = Load("GUI1");
  auto lab = [&](int i) { return ToLab(skin.palette[size_t(i)]); };
  const struct {
    int colour;
    const char* name;
  } marks[] = {{41, "plain"}, {20, "red"}, {36, "blue"}, {40, "secret"}};
  for (const auto& m : marks) {
    std::printf("door %-6s (colour %d): dE %5.1f from the wall", m.name, m.colour,
                DeltaE(lab(m.colour), lab(1)));
    for (const auto& n : marks)
      if (&n > &m && n.colour != 40)
        std::printf(", %5.1f from %s", DeltaE(lab(m.colour), lab(n.colour)), n.name);
    std::printf("\n");
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(DeltaE(lab(marks[i].colour), lab(1)), 30) << marks[i].name << " door and the wall";
    for (int j = i + 1; j < 3; ++j) {
      EXPECT_GE(DeltaE(lab(marks[i].colour), lab(marks[j].colour)), 45)
          << marks[i].name << " and " << marks[j].name << " doors";
    }
  }
  // the secret door is almost the wall: seen by who looks for it
  EXPECT_GE(DeltaE(lab(40), lab(1)), 4);
  EXPECT_LE(DeltaE(lab(40), lab(1)), 16);

  // The pulsing frames run through 16 to 23 and 32 to 39: lightness rises at every step and
  // no step is more than twice as large as another, so the pulse has no jumps.
  for (int first : {16, 32}) {
    std::vector<double> steps;
    std::printf("ramp %d-%d: L*", first, first + 7);
    for (int i = first; i < first + 8; ++i) std::printf(" %.0f", lab(i).L);
    std::printf(", steps");
    for (int i = first; i < first + 7; ++i) {
      steps.push_back(DeltaE(lab(i), lab(i + 1)));
      std::printf(" %.1f", steps.back());
    }
    std::printf("\n");
    for (int i = first; i < first + 7; ++i) EXPECT_LT(lab(i).L, lab(i + 1).L) << "colour " << i;
    const auto [small, large] = std::minmax_element(steps.begin(), steps.end());
    EXPECT_LE(*large, 2 * *small) << "ramp from " << first;
  }
}

// ---- floors -------------------------------------------------------------------------------

namespace {

// Brightness on a 0 to 255 scale, the art director's "L".
double Brightness(Rgb c) {
  return (0.3 * c.r + 0.59 * c.g + 0.11 * c.b) * 255.0 / 63.0;
}

struct FloorLook {
  Lab mean;
  double spreadL = 0;     // standard deviation of L*
  double brightness = 0;  // standard deviation on the 0 to 255 scale
  double cellRipple = 0;  // L* amplitude of the waves whose period is the cell
  double strongest = 0;   // the 3 x 3 patch whose mean L* lies furthest from the tile's
};

FloorLook Measure(const Bitmap& f) {
  FloorLook look;
  const int n = f.width * f.height;
  std::vector<double> l(size_t(n), 0);
  double bright = 0, bright2 = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const Lab c = ToLab(f.colour(x, y));
      l[size_t(y * f.width + x)] = c.L;
      look.mean.L += c.L / n;
      look.mean.a += c.a / n;
      look.mean.b += c.b / n;
      const double v = Brightness(f.colour(x, y));
      bright += v / n;
      bright2 += v * v / n;
    }
  double var = 0;
  for (double v : l) var += (v - look.mean.L) * (v - look.mean.L) / n;
  look.spreadL = std::sqrt(var);
  look.brightness = std::sqrt(std::max(0.0, bright2 - bright * bright));

  // The board repeats the tile every cell: a blotch, a gradient or one big stone shows as
  // waves of exactly the cell's period, along the rows, the columns and both diagonals.
  const double pi = std::acos(-1.0);
  double power = 0;
  for (auto [u, v] : {std::pair{1, 0}, {0, 1}, {1, 1}, {1, -1}}) {
    std::complex<double> c = 0;
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x)
        c += l[size_t(y * f.width + x)] *
             std::polar(1.0, -2 * pi * (u * x / double(f.width) + v * y / double(f.height)));
    const double amplitude = 2 * std::abs(c) / n;
    power += amplitude * amplitude;
  }
  look.cellRipple = std::sqrt(power);

  // A single strong feature (a bright stone, a bone, a deep crack) stands out of its patch.
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      double sum = 0;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
          sum += l[size_t(((y + j + f.height) % f.height) * f.width + (x + i + f.width) % f.width)];
      look.strongest = std::max(look.strongest, std::fabs(sum / 9 - look.mean.L));
    }
  return look;
}

std::vector<FloorLook> AllFloors() {
  std::vector<FloorLook> floors;
  for (int n = 1; n <= 24; ++n) floors.push_back(Measure(Load("FLR" + Two(n))));
  return floors;
}

}  // namespace

TEST(Looks, FloorsAreCalmBackgroundsOfTheirOwnTone) {
  const std::vector<FloorLook> floors = AllFloors();
  std::printf("floor  mean L* a* b*  L* spread  brightness spread  cell ripple  strongest patch\n");
  for (int f = 0; f < 24; ++f) {
    const FloorLook& k = floors[size_t(f)];
    std::printf("FLR%s   %3.0f %3.0f %3.0f    %5.1f        %5.1f             %5.2f         %5.1f\n",
                Two(f + 1).c_str(), k.mean.L, k.mean.a, k.mean.b, k.spreadL, k.brightness,
                k.cellRipple, k.strongest);
  }
  double closest = 1e9;
  std::string pair;
  for (int i = 0; i < 24; ++i)
    for (int j = i + 1; j < 24; ++j) {
      const double d = DeltaE(floors[size_t(i)].mean, floors[size_t(j)].mean);
      if (d < closest) {
        closest = d;
        pair = "FLR" + Two(i + 1) + " and FLR" + Two(j + 1);
      }
    }
  std::printf("closest floor tones: %s at dE %.1f\n", pair.c_str(), closest);

  for (int f = 0; f < 24; ++f) {
    const FloorLook& k = floors[size_t(f)];
    SCOPED_TRACE("FLR" + Two(f + 1));
    EXPECT_LE(k.spreadL, 10) << "a floor's contrast stays low behind the figures";
    EXPECT_LE(k.strongest, 12) << "no feature of the tile stands out to repeat in every cell";
    // the chequered marble is a pattern of the cell's own period on purpose, but a quiet one
    EXPECT_LE(k.cellRipple, f + 1 == 12 ? 3.0 : 2.5)
        << "the tile prints a cell-sized pattern over the board";
    for (int j = f + 1; j < 24; ++j) {
      EXPECT_GE(DeltaE(k.mean, floors[size_t(j)].mean), 10) << "the same tone as FLR" << Two(j + 1);
    }
  }
}

// ---- figures ------------------------------------------------------------------------------

namespace {

// Ramps: the named shades of assets/palettes.txt.
struct Ramp {
  std::string name;
  std::vector<Rgb> shades;
  Rgb mid() const { return shades[shades.size() / 2]; }
};

std::vector<Ramp> ReadRamps() {
  std::vector<uint8_t> bytes = Slurp(std::filesystem::path(KW_ASSETS_DIR) / "palettes.txt");
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::vector<Ramp> ramps;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string word, name;
    if (!(words >> word) || word != "ramp" || !(words >> name)) continue;
    Ramp ramp{name, {}};
    for (std::string shade; words >> shade;) {
      Rgb c{};
      if (std::sscanf(shade.c_str(), "%d,%d,%d", &c.r, &c.g, &c.b) == 3) ramp.shades.push_back(c);
    }
    ramps.push_back(ramp);
  }
  return ramps;
}

// The signature a hero's source names ("signature RAMP" in its picture block), or "".
std::string NamedSignature(const std::string& picture) {
  std::vector<uint8_t> bytes =
      Slurp(std::filesystem::path(KW_ASSETS_DIR) / "sprites" / "heroes.txt");
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string a, b;
    words >> a >> b;
    if (a == "picture") inside = b == picture;
    if (inside && a == "signature") return b;
    if (inside && a == "map") return "";
  }
  return "";
}

// The opaque pixels of an entity picture.
std::vector<Rgb> Figure(const Bitmap& p) {
  std::vector<Rgb> out;
  for (uint8_t i : p.pixels)
    if (i != 255) out.push_back(p.palette[i]);
  return out;
}

// Pixels per ramp: a pixel counts for every ramp that holds its colour (outlines are each
// ramp's darkest shade, so they count for the part they rim).
std::vector<int> RampPixels(const std::vector<Rgb>& figure, const std::vector<Ramp>& ramps) {
  std::vector<int> count(ramps.size(), 0);
  for (const Rgb& c : figure)
    for (size_t r = 0; r < ramps.size(); ++r)
      if (std::find(ramps[r].shades.begin(), ramps[r].shades.end(), c) != ramps[r].shades.end())
        ++count[r];
  return count;
}

// The ramp that covers the most of the figure.
size_t Dominant(const std::vector<int>& count) {
  return size_t(std::max_element(count.begin(), count.end()) - count.begin());
}

const char* const kHeroes[4] = {"Hagen", "Wren", "Dorrik", "Ysolde"};
const char* const kMonsters[13] = {"rat",    "bat",   "spider", "goblin", "skeleton",
                                   "zombie", "orc",   "ooze",   "ghost",  "cultist",
                                   "troll",  "golem", "fiend"};

double MeanBrightness(const std::vector<Rgb>& figure) {
  double sum = 0;
  for (const Rgb& c : figure) sum += Brightness(c);
  return sum / double(figure.size());
}

}  // namespace

TEST(Looks, EveryHeroWearsASignatureNoFloorAndNoMonsterShares) {
  const std::vector<Ramp> ramps = ReadRamps();
  ASSERT_FALSE(ramps.empty());
  const std::vector<FloorLook> floors = AllFloors();
  struct Worn {
    std::string ramp;
    Rgb shade;
    double share = 0;
    double nearest = 1e9;  // to a floor's mean for a hero, to a hero's signature for a monster
    int nearestTo = 0;
  };
  auto wear = [&](int picture) {
    const std::vector<Rgb> figure = Figure(Load("SPC" + Two(picture)));
    const std::vector<int> count = RampPixels(figure, ramps);
    const size_t top = Dominant(count);
    return Worn{ramps[top].name, ramps[top].mid(), double(count[top]) / double(figure.size())};
  };
  std::vector<Worn> heroes;
  for (int h = 1; h <= 4; ++h) {
    Worn w = wear(h);
    for (int f = 0; f < 24; ++f) {
      const double d = DeltaE(ToLab(w.shade), floors[size_t(f)].mean);
      if (d < w.nearest) {
        w.nearest = d;
        w.nearestTo = f + 1;
      }
    }
    std::printf(
        "%-6s signature %-8s (%2d,%2d,%2d): %2.0f %% of the figure, nearest floor FLR%s "
        "at dE %.1f\n",
        kHeroes[h - 1], w.ramp.c_str(), w.shade.r, w.shade.g, w.shade.b, 100 * w.share,
        Two(w.nearestTo).c_str(), w.nearest);
    heroes.push_back(w);
  }
  std::vector<Worn> monsters;
  for (int m = 5; m <= 17; ++m) {
    Worn w = wear(m);
    // single pixels that look like a hero's colour: a glow, a trim
    int like = 0;
    for (const Rgb& c : Figure(Load("SPC" + Two(m))))
      for (const Worn& h : heroes)
        if (DeltaE(ToLab(c), ToLab(h.shade)) < 12) {
          ++like;
          break;
        }
    for (int h = 0; h < 4; ++h) {
      const double d = DeltaE(ToLab(w.shade), ToLab(heroes[size_t(h)].shade));
      if (d < w.nearest) {
        w.nearest = d;
        w.nearestTo = h;
      }
    }
    std::printf(
        "%-8s dominant %-8s (%2d,%2d,%2d): nearest hero %s at dE %.1f; %d pixels "
        "within dE 12 of a hero's signature\n",
        kMonsters[m - 5], w.ramp.c_str(), w.shade.r, w.shade.g, w.shade.b, kHeroes[w.nearestTo],
        w.nearest, like);
    EXPECT_LE(like, 4) << "the " << kMonsters[m - 5] << " carries a hero's colour";
    monsters.push_back(w);
  }
  for (int h = 0; h < 4; ++h) {
    SCOPED_TRACE(kHeroes[h]);
    EXPECT_EQ(heroes[size_t(h)].ramp, NamedSignature("SPC" + Two(h + 1)))
        << "the source names the ramp that dominates the figure";
    EXPECT_GE(heroes[size_t(h)].nearest, 25)
        << "vanishes on FLR" << Two(heroes[size_t(h)].nearestTo);
    EXPECT_GE(heroes[size_t(h)].share, 0.45) << "the signature is what the figure is seen as";
  }
  for (int m = 0; m < 13; ++m) {
    EXPECT_GE(monsters[size_t(m)].nearest, 20)
        << "the " << kMonsters[m] << " wears " << kHeroes[monsters[size_t(m)].nearestTo]
        << "'s colour";
  }
}

TEST(Looks, MonstersGrowDarkerAsTheyGrowStronger) {
  std::vector<double> mean;
  std::printf("monster mean brightness:");
  for (int m = 5; m <= 17; ++m) {
    mean.push_back(MeanBrightness(Figure(Load("SPC" + Two(m)))));
    std::printf(" %s %.0f", kMonsters[m - 5], mean.back());
  }
  std::printf("\n");
  // the four weakest (rat to goblin) against the four strongest (cultist to fiend)
  const double weak = (mean[0] + mean[1] + mean[2] + mean[3]) / 4;
  const double strong = (mean[9] + mean[10] + mean[11] + mean[12]) / 4;
  std::printf("weakest four %.0f, strongest four %.0f\n", weak, strong);
  EXPECT_LT(strong, weak - 8);
  // no weak monster is the darkest picture of the catalogue: its outline would vanish
  for (int m = 0; m < 4; ++m) {
    EXPECT_GT(mean[size_t(m)], *std::min_element(mean.begin() + 9, mean.end())) << kMonsters[m];
  }
}

namespace {

// HSV saturation of a palette colour.
double Saturation(Rgb c) {
  const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
  return hi == 0 ? 0 : double(hi - lo) / hi;
}

Lab MeanLab(const std::vector<Rgb>& colours) {
  Lab m;
  for (const Rgb& c : colours) {
    const Lab l = ToLab(c);
    m.L += l.L / double(colours.size());
    m.a += l.a / double(colours.size());
    m.b += l.b / double(colours.size());
  }
  return m;
}

// What the eye takes for a hero's colour: the mean of the pixels of its signature ramp, the
// saturated hue that covers the most of the figure.
Lab SignatureColour(const std::vector<Rgb>& figure, const std::vector<Ramp>& ramps) {
  const Ramp& ramp = ramps[Dominant(RampPixels(figure, ramps))];
  std::vector<Rgb> chosen;
  for (const Rgb& c : figure)
    if (std::find(ramp.shades.begin(), ramp.shades.end(), c) != ramp.shades.end())
      chosen.push_back(c);
  return MeanLab(chosen);
}

double MeanSaturation(const std::vector<Rgb>& figure) {
  double sum = 0;
  for (const Rgb& c : figure) sum += Saturation(c);
  return sum / double(figure.size());
}

}  // namespace

TEST(Looks, EveryHeroStandsOutOfEveryFloor) {
  const std::vector<Ramp> ramps = ReadRamps();
  std::vector<Lab> floors;
  for (int f = 1; f <= 24; ++f) floors.push_back(MeanLab(Figure(Load("FLR" + Two(f)))));
  for (int h = 0; h < 4; ++h) {
    const Lab mark = SignatureColour(Figure(Load("SPC" + Two(h + 1))), ramps);
    int nearest = 0;
    for (int f = 1; f < 24; ++f)
      if (DeltaE(mark, floors[size_t(f)]) < DeltaE(mark, floors[size_t(nearest)])) nearest = f;
    const double d = DeltaE(mark, floors[size_t(nearest)]);
    std::printf("%-6s seen as L* %.0f a* %.0f b* %.0f: nearest floor FLR%s at dE %.1f\n",
                kHeroes[h], mark.L, mark.a, mark.b, Two(nearest + 1).c_str(), d);
    EXPECT_GE(d, 25) << kHeroes[h] << " sinks into FLR" << Two(nearest + 1);
  }
}

TEST(Looks, TheMonstersLadderReadsFromWeakToStrong) {
  struct Look {
    double L = 0, saturation = 0;
    int size = 0;
  };
  std::vector<Look> m;
  std::printf("monster   mean L*  pixels  saturation\n");
  for (int n = 5; n <= 17; ++n) {
    const std::vector<Rgb> figure = Figure(Load("SPC" + Two(n)));
    m.push_back({MeanLab(figure).L, MeanSaturation(figure), int(figure.size())});
    std::printf("%-8s   %5.1f    %3d     %.2f\n", kMonsters[n - 5], m.back().L, m.back().size,
                m.back().saturation);
  }
  const int weak[] = {0, 1, 2, 3}, strong[] = {10, 11, 12};
  for (int w : weak)
    for (int s : strong) {
      SCOPED_TRACE(std::string(kMonsters[w]) + " against " + kMonsters[s]);
      EXPECT_GT(m[size_t(w)].L, m[size_t(s)].L) << "lighter";
      EXPECT_LT(m[size_t(w)].size, m[size_t(s)].size) << "smaller";
    }
  for (size_t n = 0; n < 12; ++n) {
    EXPECT_LT(m[12].L, m[n].L) << "the fiend is the darkest; " << kMonsters[n];
    EXPECT_GE(m[12].size, m[n].size) << "the fiend is the largest; " << kMonsters[n];
  }
  EXPECT_GE(m[11].saturation, 0.3) << "the golem has a colour";
}

TEST(Looks, NoFloorDrawsAGridOfItsOwnOnTheBoard) {
  std::printf("floor  variance of the row and column lightness of a 4 x 4 block\n");
  for (int f = 1; f <= 24; ++f) {
    const Bitmap t = Load("FLR" + Two(f));
    // the board turns every other cell over its diagonal, but for the planks and the bricks,
    // which lie in courses along the rows: for those only the columns must stay even
    const bool courses = f == 3 || f == 4;
    const int n = 4 * t.width;
    std::vector<double> rows(size_t(n), 0), columns(size_t(n), 0);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const int cx = x / t.width, cy = y / t.height, u = x % t.width, v = y % t.height;
        const bool flip = !courses && (cx + cy) % 2 == 1;
        const double l = ToLab(flip ? t.colour(v, u) : t.colour(u, v)).L;
        rows[size_t(y)] += l / n;
        columns[size_t(x)] += l / n;
      }
    auto variance = [](const std::vector<double>& v) {
      double mean = 0, sum = 0;
      for (double a : v) mean += a / double(v.size());
      for (double a : v) sum += (a - mean) * (a - mean) / double(v.size());
      return sum;
    };
    const double worst = courses ? variance(columns) : std::max(variance(rows), variance(columns));
    std::printf("FLR%s  %5.1f\n", Two(f).c_str(), worst);
    EXPECT_LE(worst, 10) << "FLR" << Two(f) << " prints a grid of its own over the board";
  }
}

// ---- things -------------------------------------------------------------------------------

namespace {

// The status panel's portrait tint: a fifth of the colour, four fifths of a brown grey.
Rgb Sepia(Rgb c) {
  const int a = int(std::lround((c.r + c.g + c.b) / 3.0));
  const int t[3] = {a, a > 2 ? a - 2 : 0, a > 12 ? a - 12 : 0};
  return {int(std::lround((c.r + 4 * t[0]) / 5.0)), int(std::lround((c.g + 4 * t[1]) / 5.0)),
          int(std::lround((c.b + 4 * t[2]) / 5.0))};
}

}  // namespace

TEST(Looks, PairsTheSepiaPortraitWouldMixUpDifferInShapeOrValue) {
  auto opaque = [](const Bitmap& p) {
    std::vector<bool> mask;
    for (uint8_t i : p.pixels) mask.push_back(i != 255);
    return mask;
  };
  auto sepiaBrightness = [](const Bitmap& p) {
    double sum = 0;
    int n = 0;
    for (uint8_t i : p.pixels)
      if (i != 255) {
        sum += Brightness(Sepia(p.palette[i]));
        ++n;
      }
    return sum / n;
  };
  // the red and the blue key: the same colour in the portrait, so their bows differ
  const std::vector<bool> red = opaque(Load("SPC21")), blue = opaque(Load("SPC22"));
  int differ = 0;
  for (size_t i = 0; i < red.size(); ++i) differ += red[i] != blue[i];
  // the stairs: a dark way down, a lit way up
  const double down = sepiaBrightness(Load("SPC31")), up = sepiaBrightness(Load("SPC32"));
  std::printf("keys: %d pixels of shape differ; stairs in sepia: down %.0f, up %.0f\n", differ,
              down, up);
  EXPECT_GE(differ, 12);
  EXPECT_GE(up - down, 40);
}

TEST(Looks, FurnitureIsQuieterThanWhatTheHeroesUse) {
  const std::vector<FloorLook> floors = AllFloors();
  double usable = 0;
  for (int n = 18; n <= 33; ++n) usable += MeanBrightness(Figure(Load("SPC" + Two(n)))) / 16;
  const double banquet = MeanBrightness(Figure(Load("SPC42")));
  std::printf("usable objects' mean brightness %.0f, the banquet table %.0f\n", usable, banquet);
  EXPECT_LE(banquet, usable + 20);
  // the wooden pieces stand out of the oak floor: their main wood is another ramp
  const std::vector<Ramp> ramps = ReadRamps();
  for (int n : {34, 35, 41}) {
    const std::vector<int> count = RampPixels(Figure(Load("SPC" + Two(n))), ramps);
    const Ramp& wood = ramps[Dominant(count)];
    const double d = DeltaE(ToLab(wood.mid()), floors[2].mean);
    std::printf("SPC%s %s: dE %.1f from the oak floor\n", Two(n).c_str(), wood.name.c_str(), d);
    EXPECT_GE(d, 12) << "SPC" << Two(n) << " sinks into FLR03";
  }
}

// ---- the interface ------------------------------------------------------------------------

TEST(Looks, PressedButtonLooksPushedInAndTheHighlightStaysGold) {
  const Bitmap skin = Load("GUI1");
  const std::vector<SkinElement> elements = Elements(skin);
  ASSERT_GE(elements.size(), 5u);
  // row 4 of a frame element lists its line colours: left (outer first), right (inner
  // first), top and bottom (from the top down)
  auto lines = [&](int element) {
    const int row = elements[size_t(element - 1)].top + 4;
    std::vector<Rgb> out;
    for (int c = 0; c < 28; ++c) out.push_back(skin.palette[skin.at(c, row)]);
    return out;
  };
  struct Light {
    double topLeft = 0, bottomRight = 0;
    Lab mean;
  };
  auto light = [&](int element) {
    const std::vector<Rgb> l = lines(element);
    Light r;
    // the outermost line is a dark rim on every side; the three inner ones carry the light
    for (int i = 1; i < 4; ++i) {
      r.topLeft += (Brightness(l[size_t(i)]) + Brightness(l[size_t(16 + i)])) / 6;
      r.bottomRight += (Brightness(l[size_t(11 - i)]) + Brightness(l[size_t(27 - i)])) / 6;
    }
    for (int side : {0, 8, 16, 24})
      for (int i = 0; i < 4; ++i) {
        const Lab c = ToLab(l[size_t(side + i)]);
        r.mean.L += c.L / 16;
        r.mean.a += c.a / 16;
        r.mean.b += c.b / 16;
      }
    return r;
  };
  const Light plain = light(3), highlight = light(4), pressed = light(5);
  std::printf(
      "item frames, brightness top-left / bottom-right: plain %.0f / %.0f, highlighted "
      "%.0f / %.0f, pressed %.0f / %.0f; pressed and highlighted dE %.1f\n",
      plain.topLeft, plain.bottomRight, highlight.topLeft, highlight.bottomRight, pressed.topLeft,
      pressed.bottomRight, DeltaE(pressed.mean, highlight.mean));
  EXPECT_GT(plain.topLeft, plain.bottomRight);
  EXPECT_LT(pressed.topLeft, pressed.bottomRight - 20) << "the pressed frame's light is turned";
  EXPECT_GE(DeltaE(pressed.mean, highlight.mean), 20) << "only the highlight is gold";
  const double chroma = std::hypot(highlight.mean.a, highlight.mean.b);
  EXPECT_GT(chroma, std::hypot(plain.mean.a, plain.mean.b));
  EXPECT_GT(chroma, std::hypot(pressed.mean.a, pressed.mean.b));
}

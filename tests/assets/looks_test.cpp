// How the game's own pictures look, measured in the generated files as the game shows them:
// every palette colour through the 6-bit DAC, in CIELAB, differences as the Euclidean
// distance (delta E). The figures are printed for whoever changes the art next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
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
    // the chequered marble is a pattern of the cell's own period on purpose
    if (f + 1 != 12) {
      EXPECT_LE(k.cellRipple, 2.5) << "the tile prints a cell-sized pattern over the board";
    }
    for (int j = f + 1; j < 24; ++j) {
      EXPECT_GE(DeltaE(k.mean, floors[size_t(j)].mean), 8) << "the same tone as FLR" << Two(j + 1);
    }
  }
}

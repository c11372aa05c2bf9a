// How the game's own pictures look, measured in the generated files as the game shows them:
// every palette colour through the 6-bit DAC, in CIELAB, differences as the Euclidean
// distance (delta E). The figures are printed for whoever changes the art next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

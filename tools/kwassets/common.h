// Shared pieces of the data generator: colours, pictures, a seeded random source and the
// small text reader that every source file in assets/ goes through.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kwassets {

// A colour on the game's palette scale: every component 0 to 63.
struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

using Palette = std::array<Rgb, 256>;

// The transparent colour of every entity picture; floors never use it.
constexpr int kKey = 255;

// An 8-bit picture with its own palette, rows top-down.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  Palette palette{};

  Picture() = default;
  Picture(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  uint8_t& at(int x, int y) { return pixels[size_t(y) * width + x]; }
  uint8_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// A 24-bit picture for the contact sheets (8-bit components).
struct Rgb8 {
  uint8_t r = 0, g = 0, b = 0;
};
struct Canvas {
  int width = 0, height = 0;
  std::vector<Rgb8> pixels;
  Canvas(int w, int h, Rgb8 fill) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  void Put(int x, int y, Rgb8 c) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * width + x] = c;
  }
  Rgb8 Get(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

inline Rgb8 To8(Rgb c) {
  return {uint8_t((c.r * 255 + 31) / 63), uint8_t((c.g * 255 + 31) / 63),
          uint8_t((c.b * 255 + 31) / 63)};
}

// xorshift64*: the same seed gives the same numbers on every machine.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {
    if (state_ == 0) state_ = 1;
  }
  uint32_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return uint32_t((state_ * 0x2545F4914F6CDD1Dull) >> 32);
  }
  double Unit() { return Next() / 4294967296.0; }  // [0, 1)
  double Signed() { return Unit() * 2.0 - 1.0; }   // [-1, 1)
  int Below(int n) { return n <= 0 ? 0 : int(Next() % uint32_t(n)); }

 private:
  uint64_t state_;
};

[[noreturn]] void Fail(const std::string& message);

std::string ReadText(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// One line of a source file split into words; '#' starts a comment outside pixel maps.
struct Line {
  int number = 0;
  std::string raw;
  std::vector<std::string> words;
};

// A source file read line by line, with the file name for error messages.
class Source {
 public:
  explicit Source(const std::filesystem::path& path);
  // The next line that holds words (comments and blank lines skipped).
  const Line* NextWords();
  // The next raw line, comments included (for pixel maps); null at the end.
  const Line* NextRaw();
  [[noreturn]] void Error(const Line& line, const std::string& what) const;
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::vector<Line> lines_;
  size_t next_ = 0;
};

int ToInt(const Source& src, const Line& line, const std::string& word);
double ToReal(const Source& src, const Line& line, const std::string& word);

// Named colour ramps (assets/palettes.txt): shades from dark to light.
using Ramps = std::map<std::string, std::vector<Rgb>>;
Ramps ReadRamps(const std::filesystem::path& path);
Rgb ParseRgb(const Source& src, const Line& line, const std::string& word);
// Shade t in [0, 1] of a ramp, interpolated between its colours.
Rgb RampAt(const std::vector<Rgb>& ramp, double t);
const std::vector<Rgb>& FindRamp(const Ramps& ramps, const Source& src, const Line& line,
                                 const std::string& name);

// Files written into the game folder.
void WriteBitmap(const std::filesystem::path& path, const Picture& picture);
void WriteCanvas(const std::filesystem::path& path, const Canvas& canvas);

}  // namespace kwassets

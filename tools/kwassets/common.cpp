/*
 * Reads line-based text files into words, parses numbers and colour ramps from them, and writes
 * pictures and canvases as BMP files. A Source loads its whole file at construction and then hands
 * out lines through one forward cursor. Parsing problems go through Source::Error, which adds the
 * file name and line number before Fail throws. Both bitmap writers build the complete file in
 * memory from a shared header and pass it to WriteBytes.
 */
#include "common.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kwassets {

// Always throws, and callers rely on that: they carry on without a return or a check of their own
// after reporting an error.
void Fail(const std::string& message) {
  throw std::runtime_error(message);
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) Fail("cannot write " + path.string());
}

// Line numbers start at 1 and count blank lines, so messages match a text editor. The raw text
// keeps everything except a trailing carriage return, while words stop at the first '#'.
Source::Source(const std::filesystem::path& path) : name_(path.filename().string()) {
  std::istringstream text(ReadText(path));
  std::string raw;
  int number = 0;
  while (std::getline(text, raw)) {
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    Line line;
    line.number = number;
    line.raw = raw;
    std::string stripped = raw.substr(0, raw.find('#'));
    std::istringstream words(stripped);
    for (std::string w; words >> w;) line.words.push_back(w);
    lines_.push_back(std::move(line));
  }
}

// Skips blank and comment-only lines. It shares its position with NextRaw, so lines passed over
// here are not seen there later. The result points into lines_, and null means the end was
// reached.
const Line* Source::NextWords() {
  while (next_ < lines_.size()) {
    const Line& line = lines_[next_++];
    if (!line.words.empty()) return &line;
  }
  return nullptr;
}

const Line* Source::NextRaw() {
  return next_ < lines_.size() ? &lines_[next_++] : nullptr;
}

void Source::Error(const Line& line, const std::string& what) const {
  Fail(name_ + ":" + std::to_string(line.number) + ": " + what);
}

int ToInt(const Source& src, const Line& line, const std::string& word) {
  char* end = nullptr;
  long v = std::strtol(word.c_str(), &end, 10);
  // A partly numeric word such as "12x" leaves end at the 'x' and is rejected. An empty word needs
  // its own test, because end then already sits on the terminator.
  if (word.empty() || *end != '\0') src.Error(line, "not a whole number: " + word);
  return int(v);
}

double ToReal(const Source& src, const Line& line, const std::string& word) {
  char* end = nullptr;
  double v = std::strtod(word.c_str(), &end);
  if (word.empty() || *end != '\0') src.Error(line, "not a number: " + word);
  return v;
}

Rgb ParseRgb(const Source& src, const Line& line, const std::string& word) {
  int c[3];
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    size_t comma = word.find(',', start);
    // The first two components must be followed by a comma and the third must not, which rejects
    // both "1,2" and "1,2,3,4".
    if ((i < 2) != (comma != std::string::npos)) src.Error(line, "colour is r,g,b: " + word);
    c[i] = ToInt(src, line, word.substr(start, comma - start));
    if (c[i] < 0 || c[i] > 63) src.Error(line, "colour component out of 0..63: " + word);
    start = comma + 1;
  }
  return {c[0], c[1], c[2]};
}

Ramps ReadRamps(const std::filesystem::path& path) {
  Source src(path);
  Ramps ramps;
  while (const Line* line = src.NextWords()) {
    // Requiring three words guarantees at least one colour per ramp, which RampAt depends on.
    if (line->words[0] != "ramp" || line->words.size() < 3)
      src.Error(*line, "expected: ramp NAME r,g,b ...");
    std::vector<Rgb> shades;
    for (size_t i = 2; i < line->words.size(); ++i)
      shades.push_back(ParseRgb(src, *line, line->words[i]));
    if (!ramps.emplace(line->words[1], shades).second)
      src.Error(*line, "ramp defined twice: " + line->words[1]);
  }
  return ramps;
}

// Blends linearly between neighbouring colours, with t clamped to 0..1. With three colours, t =
// 0.75 scales to 1.5, giving the midpoint of the second and third. The ramp must not be empty.
Rgb RampAt(const std::vector<Rgb>& ramp, double t) {
  if (ramp.size() == 1) return ramp[0];
  t = std::clamp(t, 0.0, 1.0) * double(ramp.size() - 1);
  // At t = 1 the index would be the last colour, leaving no neighbour to blend with; the cap
  // selects the last pair with f = 1 instead. A single colour has returned earlier, as size - 2
  // would wrap around.
  size_t i = std::min(size_t(t), ramp.size() - 2);
  double f = t - double(i);
  auto mix = [f](int a, int b) { return int(std::lround(a + (b - a) * f)); };
  return {mix(ramp[i].r, ramp[i + 1].r), mix(ramp[i].g, ramp[i + 1].g),
          mix(ramp[i].b, ramp[i + 1].b)};
}

const std::vector<Rgb>& FindRamp(const Ramps& ramps, const Source& src, const Line& line,
                                 const std::string& name) {
  auto it = ramps.find(name);
  if (it == ramps.end()) src.Error(line, "no ramp named " + name);
  return it->second;
}

namespace {

// Stores the low byte first, as BMP fields require, whatever the byte order of the machine.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Returns the headers plus a zeroed palette area; callers fill the palette in place and append the
// rows. rowBytes must already include padding, since the size fields are computed from it.
std::vector<uint8_t> BmpHeader(int width, int height, int bits, uint32_t paletteBytes,
                               uint32_t rowBytes) {
  std::vector<uint8_t> b(54 + paletteBytes, 0);
  uint32_t dataSize = rowBytes * uint32_t(height);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, 54 + paletteBytes + dataSize);
  Put32(b, 10, 54 + paletteBytes);
  Put32(b, 14, 40);
  Put32(b, 18, uint32_t(width));
  Put32(b, 22, uint32_t(height));
  Put16(b, 26, 1);
  Put16(b, 28, uint32_t(bits));
  Put32(b, 34, dataSize);
  Put32(b, 38, 2835);  // 72 dots per inch
  Put32(b, 42, 2835);
  if (bits == 8) Put32(b, 46, 256);
  return b;
}

}  // namespace

void WriteBitmap(const std::filesystem::path& path, const Picture& p) {
  // BMP rows are padded to a multiple of four bytes, so a width of 10 takes 12.
  const uint32_t row = (uint32_t(p.width) + 3) & ~3u;
  std::vector<uint8_t> b = BmpHeader(p.width, p.height, 8, 1024, row);
  for (int i = 0; i < 256; ++i) {
    Rgb8 c = To8(p.palette[i]);
    b[54 + 4 * i] = c.b;
    b[55 + 4 * i] = c.g;
    b[56 + 4 * i] = c.r;
  }
  // A positive height in the header means the bottom row is stored first.
  for (int y = p.height - 1; y >= 0; --y) {
    for (int x = 0; x < p.width; ++x) b.push_back(p.at(x, y));
    for (uint32_t pad = uint32_t(p.width); pad < row; ++pad) b.push_back(0);
  }
  WriteBytes(path, b);
}

void WriteCanvas(const std::filesystem::path& path, const Canvas& c) {
  // Padding applies to bytes, not pixels: a width of 5 needs 15 bytes and is stored as 16.
  const uint32_t row = (uint32_t(c.width) * 3 + 3) & ~3u;
  std::vector<uint8_t> b = BmpHeader(c.width, c.height, 24, 0, row);
  for (int y = c.height - 1; y >= 0; --y) {
    for (int x = 0; x < c.width; ++x) {
      Rgb8 p = c.Get(x, y);
      b.push_back(p.b);
      b.push_back(p.g);
      b.push_back(p.r);
    }
    for (uint32_t pad = uint32_t(c.width) * 3; pad < row; ++pad) b.push_back(0);
  }
  WriteBytes(path, b);
}

}  // namespace kwassets

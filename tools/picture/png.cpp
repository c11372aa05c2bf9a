/*
 * Encodes pixels in memory as PNG or BMP files. PngFile chooses palette, RGB or RGBA from the
 * pixels, Filtered turns the rows into differences, Deflate packs them, and Chunk wraps each part
 * with its length and checksum. Inside Deflate, Symbol and Match turn bytes and repeats into
 * codes, and BitWriter alone knows the order of the bits. The pixels must hold width x height x 4
 * bytes, since no size is checked.
 */
#include "picture/png.h"

#include <array>
#include <cstdlib>
#include <map>

#include "machine/bytes.h"

namespace picture {
namespace {

// PNG and the checksum of zlib want the highest byte first; BMP wants the lowest first and uses
// PutLe16 and PutLe32.
void Be32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

using machine::PutLe16;
using machine::PutLe32;

// The checksum covers the type and the data but not the length, so start is taken after the length
// is written. type must have four characters.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Be32(out, uint32_t(data.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  Be32(out, machine::Crc32(out.data() + start, out.size() - start));
}

// Bits into bytes, the first bit into the lowest place, as deflate packs them.
struct BitWriter {
  std::vector<uint8_t>& out;
  // Between calls fewer than 8 bits wait here. With the 13 bits of the longest extra field that
  // makes 20, well within 32.
  uint32_t buffer = 0;
  int count = 0;

  // value must have no bits above the lowest n, or they would spoil the bits that follow.
  void Bits(uint32_t value, int n) {
    buffer |= value << count;
    count += n;
    while (count >= 8) {
      out.push_back(uint8_t(buffer));
      buffer >>= 8;
      count -= 8;
    }
  }
  // A Huffman code goes highest bit first.
  void Code(uint32_t code, int n) {
    // The literal 'A' has the code 01110001 and goes into Bits as 10001110, so that its highest
    // bit lands lowest.
    uint32_t reversed = 0;
    for (int k = 0; k < n; ++k) reversed |= ((code >> k) & 1) << (n - 1 - k);
    Bits(reversed, n);
  }
  // Fills the last byte with zero bits. Only for the end of the stream, as whatever follows starts
  // on a new byte.
  void Flush() {
    if (count > 0) out.push_back(uint8_t(buffer));
    buffer = 0;
    count = 0;
  }
};

// The fixed code of a literal or length symbol.
void Symbol(BitWriter& w, int s) {
  // The four ranges have codes of 8, 9, 7 and 8 bits, none the beginning of another. The end mark
  // 256 becomes seven zero bits.
  if (s < 144) {
    w.Code(uint32_t(0x30 + s), 8);
  } else if (s < 256) {
    w.Code(uint32_t(0x190 + s - 144), 9);
  } else if (s < 280) {
    w.Code(uint32_t(s - 256), 7);
  } else {
    w.Code(uint32_t(0xC0 + s - 280), 8);
  }
}

// Entry l belongs to symbol 257 + l: the shortest length it covers, with the extra bits below to
// count up from there. Length 258 has an entry of its own without extra bits.
constexpr int LengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int DistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                  33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                  1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int DistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                   6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Length must be 3 to 258 and distance 1 to 32768, or the searches leave the tables. Length 20 at
// distance 100 gives symbol 269 with extra 1 in 2 bits, then distance code 13 with extra 3 in 5
// bits.
void Match(BitWriter& w, int length, int distance) {
  int l = 28;
  while (LengthBase[l] > length) --l;
  Symbol(w, 257 + l);
  w.Bits(uint32_t(length - LengthBase[l]), LengthExtra[l]);
  int d = 29;
  while (DistanceBase[d] > distance) --d;
  w.Code(uint32_t(d), 5);
  w.Bits(uint32_t(distance - DistanceBase[d]), DistanceExtra[d]);
}

// The filtered rows: each row after the filter that makes its bytes smallest in sum, the
// usual guess for what compresses best (none alone for a picture with a palette).
std::vector<uint8_t> Filtered(const std::vector<uint8_t>& raw, size_t rowBytes, size_t pixelBytes,
                              bool filter) {
  std::vector<uint8_t> out;
  const size_t rows = rowBytes ? raw.size() / rowBytes : 0;
  std::vector<uint8_t> best, trial(rowBytes);
  for (size_t y = 0; y < rows; ++y) {
    const uint8_t* row = &raw[y * rowBytes];
    const uint8_t* up = y ? &raw[(y - 1) * rowBytes] : nullptr;
    int bestType = 0;
    // Below zero means no filter tried yet. Of equal sums the lower filter type wins.
    long bestSum = -1;
    for (int type = 0; type < (filter ? 5 : 1); ++type) {
      long sum = 0;
      for (size_t i = 0; i < rowBytes; ++i) {
        // The neighbours to the left, above, and above to the left; outside the picture they count
        // as 0. They are unfiltered bytes, which a decoder has already restored when it needs
        // them.
        const int a = i >= pixelBytes ? row[i - pixelBytes] : 0;
        const int b = up ? up[i] : 0;
        const int c = up && i >= pixelBytes ? up[i - pixelBytes] : 0;
        int predicted = 0;
        if (type == 1) predicted = a;
        if (type == 2) predicted = b;
        if (type == 3) predicted = (a + b) / 2;
        if (type == 4) {
          // With a = 50, b = 80 and c = 50, p is 80 and b is nearest. Ties must go to a, then b,
          // as decoders choose the same way.
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        trial[i] = uint8_t(row[i] - predicted);
        // The difference wraps at 256 and is weighed as a signed byte: 250 stands for -6 and adds
        // 6.
        sum += trial[i] < 128 ? trial[i] : 256 - trial[i];
      }
      if (bestSum < 0 || sum < bestSum) {
        bestSum = sum;
        bestType = type;
        best = trial;
      }
    }
    out.push_back(uint8_t(bestType));
    out.insert(out.end(), best.begin(), best.end());
  }
  return out;
}

}  // namespace

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data) {
  // The zlib header: deflate with a window of 32768 bytes.
  std::vector<uint8_t> out = {0x78, 0x01};
  BitWriter w{out};
  w.Bits(1, 1);  // the last block
  w.Bits(1, 2);  // with the fixed codes
  constexpr int Window = 32768, MinMatch = 3, MaxMatch = 258, Chain = 128;
  constexpr uint32_t HashSize = 1 << 15;
  // head holds the latest position of each hash, previous the one before it in the same chain,
  // stored by position modulo Window. -1 ends a chain.
  std::vector<int> head(HashSize, -1), previous(Window, -1);
  auto hash = [&](size_t i) {
    // Reads three bytes, so callers first make sure that i + 2 is inside the data. Different bytes
    // may share a hash, hence the full comparison below.
    return (uint32_t(data[i]) << 10 ^ uint32_t(data[i + 1]) << 5 ^ data[i + 2]) & (HashSize - 1);
  };
  auto insert = [&](size_t i) {
    if (i + MinMatch > data.size()) return;
    const uint32_t h = hash(i);
    previous[i % Window] = head[h];
    head[h] = int(i);
  };
  size_t i = 0;
  while (i < data.size()) {
    int bestLength = 0, bestDistance = 0;
    if (i + MinMatch <= data.size()) {
      int candidate = head[hash(i)];
      const size_t longest = std::min<size_t>(MaxMatch, data.size() - i);
      for (int tries = 0; candidate >= 0 && tries < Chain; ++tries) {
        const size_t c = size_t(candidate);
        // Chains run from new to old, so the first position too far back ends the search.
        if (i - c > size_t(Window - 1)) break;
        size_t n = 0;
        while (n < longest && data[c + n] == data[i + n]) ++n;
        // Only a longer match replaces the best, so the nearest of equal ones stays, and short
        // distances need fewer extra bits.
        if (int(n) > bestLength) {
          bestLength = int(n);
          bestDistance = int(i - c);
          if (n == longest) break;
        }
        const int next = previous[c % Window];
        // A link has to lead further back; this keeps the search from running in circles.
        if (next >= candidate) break;
        candidate = next;
      }
    }
    if (bestLength >= MinMatch) {
      Match(w, bestLength, bestDistance);
      // Positions inside the match are entered too, so later repeats can start there. A match may
      // overlap itself: "aaaaaa" becomes one literal and a match of length 5 at distance 1.
      for (int k = 0; k < bestLength; ++k) insert(i + size_t(k));
      i += size_t(bestLength);
    } else {
      Symbol(w, data[i]);
      insert(i);
      ++i;
    }
  }
  // The end mark is needed even when there is no data.
  Symbol(w, 256);
  w.Flush();
  // The Adler-32 sum over the data before compression. The single byte 97 gives a = 98 and b = 98,
  // written as 00 62 00 62.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  Be32(out, b << 16 | a);
  return out;
}

std::vector<uint8_t> PngFile(const Rgba& p) {
  // The colours in the order they first appear, as long as they fit a palette.
  std::map<uint32_t, uint8_t> index;
  std::vector<uint32_t> colours;
  bool paletted = true, opaque = true;
  const size_t count = size_t(p.width) * size_t(p.height);
  for (size_t k = 0; k < count; ++k) opaque = opaque && p.pixels[k * 4 + 3] == 255;
  paletted = opaque;
  for (size_t k = 0; k < count && paletted; ++k) {
    const uint8_t* q = &p.pixels[k * 4];
    const uint32_t colour = uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2];
    if (!index.count(colour)) {
      // A 257th colour ends the search, and the picture is written as RGB.
      if (colours.size() == 256) {
        paletted = false;
      } else {
        index[colour] = uint8_t(colours.size());
        colours.push_back(colour);
      }
    }
  }

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Be32(header, uint32_t(p.width));
  Be32(header, uint32_t(p.height));
  // 8 bits, a palette, RGB or RGBA, deflate, adaptive filters, no interlace.
  header.insert(header.end(), {8, uint8_t(paletted ? 3 : opaque ? 2 : 6), 0, 0, 0});
  Chunk(out, "IHDR", header);
  std::vector<uint8_t> raw;
  if (paletted) {
    std::vector<uint8_t> palette;
    for (uint32_t c : colours)
      palette.insert(palette.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    Chunk(out, "PLTE", palette);
    raw.reserve(count);
    for (size_t k = 0; k < count; ++k) {
      const uint8_t* q = &p.pixels[k * 4];
      raw.push_back(index[uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2]]);
    }
  } else if (opaque) {
    raw.reserve(count * 3);
    for (size_t k = 0; k < count; ++k)
      raw.insert(raw.end(), &p.pixels[k * 4], &p.pixels[k * 4 + 3]);
  } else {
    raw = p.pixels;
  }
  // The step from a byte to the same channel of the pixel on its left, which Filtered needs.
  const size_t pixelBytes = paletted ? 1 : opaque ? 3 : 4;
  Chunk(out, "IDAT", Deflate(Filtered(raw, size_t(p.width) * pixelBytes, pixelBytes, !paletted)));
  Chunk(out, "IEND", {});
  return out;
}

std::vector<uint8_t> BmpFile(const Rgba& p) {
  // Rows are filled up to a multiple of 4 bytes: a width of 651 takes 1953 bytes and becomes 1956.
  const uint32_t rowBytes = (uint32_t(p.width) * 3 + 3) & ~3u;
  const uint32_t imageBytes = rowBytes * uint32_t(p.height);
  std::vector<uint8_t> out = {'B', 'M'};
  PutLe32(out, 54 + imageBytes);
  PutLe32(out, 0);
  PutLe32(out, 54);
  PutLe32(out, 40);
  PutLe32(out, uint32_t(p.width));
  PutLe32(out, uint32_t(p.height));
  PutLe16(out, 1);
  PutLe16(out, 24);
  PutLe32(out, 0);
  PutLe32(out, imageBytes);
  PutLe32(out, 2835);
  PutLe32(out, 2835);
  PutLe32(out, 0);
  PutLe32(out, 0);
  // A positive height in the header means that the bottom row comes first.
  for (int y = p.height - 1; y >= 0; --y) {
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* q = &p.pixels[(size_t(y) * p.width + x) * 4];
      out.insert(out.end(), {q[2], q[1], q[0]});
    }
    for (uint32_t pad = uint32_t(p.width) * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  return out;
}

}  // namespace picture

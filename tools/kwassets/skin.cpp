#include "skin.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace kwassets {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Smooth value noise on a lattice of `cell` pixels (not periodic: skins are not tiled).
class Lattice {
 public:
  Lattice(Rng& rng, int width, int height, double cell)
      : cell_(cell), w_(int(width / cell) + 3), h_(int(height / cell) + 3), v_(size_t(w_ * h_)) {
    for (auto& x : v_) x = rng.Signed();
  }
  double At(double x, double y) const {
    double fx = x / cell_, fy = y / cell_;
    int ix = int(fx), iy = int(fy);
    double tx = fx - ix, ty = fy - iy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto g = [&](int a, int b) {
      return v_[size_t(std::min(b, h_ - 1) * w_ + std::min(a, w_ - 1))];
    };
    double top = g(ix, iy) + (g(ix + 1, iy) - g(ix, iy)) * tx;
    double bottom = g(ix, iy + 1) + (g(ix + 1, iy + 1) - g(ix, iy + 1)) * tx;
    return top + (bottom - top) * ty;
  }

 private:
  double cell_;
  int w_, h_;
  std::vector<double> v_;
};

const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

int Quantize(double t, int levels, int x, int y, double dither) {
  double d = (kBayer[y % 4][x % 4] + 0.5) / 16.0 - 0.5;
  int k = int(std::floor(t * (levels - 1) + 0.5 + d * dither));
  return std::clamp(k, 0, levels - 1);
}

std::map<std::string, std::string> KeyValues(const Source& src, const Line& line, size_t from) {
  std::map<std::string, std::string> kv;
  for (size_t i = from; i < line.words.size(); ++i) {
    size_t eq = line.words[i].find('=');
    if (eq == std::string::npos) src.Error(line, "expected key=value: " + line.words[i]);
    kv[line.words[i].substr(0, eq)] = line.words[i].substr(eq + 1);
  }
  return kv;
}

double RealOf(const Source& src, const Line& line, const std::map<std::string, std::string>& kv,
              const std::string& key, double fallback) {
  auto it = kv.find(key);
  return it == kv.end() ? fallback : ToReal(src, line, it->second);
}

std::vector<int> IndexList(const Source& src, const Line& line, const std::string& text) {
  std::vector<int> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    int v = ToInt(src, line, text.substr(start, comma - start));
    if (v < 0 || v > 254) src.Error(line, "colour index out of 0..254");
    out.push_back(v);
    start = comma + 1;
  }
  return out;
}

// A frame element: 4 x 4 corners at columns 0, 8, 16, 24 of rows 0 to 3, and in row 4 the
// line colours of the left (outermost first), right (innermost first), top (top down) and
// bottom (top down) borders. The source gives every border outer line first.
Element Frame(const Source& src, const Line& line, int key) {
  auto kv = KeyValues(src, line, 2);
  std::map<std::string, std::vector<int>> side;
  for (const char* s : {"top", "left", "bottom", "right"}) {
    if (!kv.count(s)) src.Error(line, std::string("a frame needs ") + s + "=");
    side[s] = IndexList(src, line, kv[s]);
    if (side[s].size() != 4) src.Error(line, "a border has 4 lines");
  }
  Element e{28, 5, std::vector<uint8_t>(28 * 5, uint8_t(key))};
  auto put = [&](int x, int y, int c) { e.pixels[size_t(y * 28 + x)] = uint8_t(c); };
  for (int i = 0; i < 4; ++i) {
    put(i, 4, side["left"][size_t(i)]);
    put(8 + i, 4, side["right"][size_t(3 - i)]);
    put(16 + i, 4, side["top"][size_t(i)]);
    put(24 + i, 4, side["bottom"][size_t(3 - i)]);
  }
  // Corners: each pixel belongs to the nearer border; on the diagonal the lit top-left
  // borders win over the shaded bottom-right ones, which draws a mitred joint.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // top-left: depth r from the top, c from the left
      put(c, r, r <= c ? side["top"][size_t(r)] : side["left"][size_t(c)]);
      // top-right: depth r from the top, 3 - c from the right
      int dr = 3 - c;
      put(8 + c, r, r <= dr ? side["top"][size_t(r)] : side["right"][size_t(dr)]);
      // bottom-left: depth 3 - r from the bottom, c from the left
      int db = 3 - r;
      put(16 + c, r, c <= db ? side["left"][size_t(c)] : side["bottom"][size_t(db)]);
      // bottom-right
      put(24 + c, r, db < dr ? side["bottom"][size_t(db)] : side["right"][size_t(dr)]);
    }
  if (kv.count("stud")) {
    // a round stud on every corner: one lit and one dark pixel
    auto stud = IndexList(src, line, kv["stud"]);
    if (stud.size() != 2) src.Error(line, "stud=LIGHT,DARK");
    for (int base : {0, 8, 16, 24}) {
      put(base + 1, 1, stud[0]);
      put(base + 2, 2, stud[1]);
      put(base + 2, 1, stud[1]);
      put(base + 1, 2, stud[1]);
    }
  }
  return e;
}

// A calm surface texture: low mottling, fibres along the rows, a few specks.
Element Texture(const Source& src, const Line& line, Picture& skin, const Ramps& ramps) {
  auto kv = KeyValues(src, line, 2);
  const int w = int(RealOf(src, line, kv, "width", 198)),
            h = int(RealOf(src, line, kv, "height", 148));
  const int first = int(RealOf(src, line, kv, "first", 64)),
            levels = int(RealOf(src, line, kv, "levels", 16));
  if (w < 1 || w > 255 || h < 1 || h > 255) src.Error(line, "elements are 1 to 255 pixels");
  if (first < 42 || first + levels > 255) src.Error(line, "texture colours out of range");
  const auto& ramp = FindRamp(ramps, src, line, kv["ramp"]);
  for (int k = 0; k < levels; ++k)
    skin.palette[size_t(first + k)] = RampAt(ramp, double(k) / (levels - 1));

  Rng rng(uint64_t(RealOf(src, line, kv, "seed", 1)));
  Lattice broad(rng, w, h, RealOf(src, line, kv, "cell", 24));
  Lattice fine(rng, w, h, 5);
  const double mottle = RealOf(src, line, kv, "mottle", 0.15),
               fibre = RealOf(src, line, kv, "fibre", 0.08),
               speck = RealOf(src, line, kv, "speck", 0.01),
               grain = RealOf(src, line, kv, "grain", 0.05);
  std::vector<double> t(size_t(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      t[size_t(y * w + x)] =
          0.5 + broad.At(x, y) * mottle + fine.At(x, y) * mottle * 0.4 + rng.Signed() * grain;
  // fibres: short streaks, a little lighter or darker than their ground
  int fibres = int(w * h * fibre / 6);
  for (int i = 0; i < fibres; ++i) {
    int x = rng.Below(w), y = rng.Below(h), len = 2 + rng.Below(5);
    double d = (rng.Unit() < 0.5 ? -1 : 1) * 0.09;
    for (int k = 0; k < len && x + k < w; ++k) t[size_t(y * w + x + k)] += d;
  }
  int specks = int(w * h * speck);
  for (int i = 0; i < specks; ++i) {
    const int y = rng.Below(h), x = rng.Below(w);
    t[size_t(y * w + x)] -= 0.25;
  }

  Element e{w, h, std::vector<uint8_t>(size_t(w * h))};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      e.pixels[size_t(y * w + x)] =
          uint8_t(first + Quantize(t[size_t(y * w + x)], levels, x, y, 0.5));
  return e;
}

}  // namespace

Picture SkinLayout(const std::vector<Element>& elements, const Palette& palette, int key) {
  int width = 16, height = 1 + 1;  // key row, closing header
  for (const auto& e : elements) {
    width = std::max(width, e.width);
    height += 1 + e.height;
  }
  Picture p(width, height, uint8_t(key));
  p.palette = palette;
  int y = 1;
  for (const auto& e : elements) {
    // any colour but the key is a 1 bit; the header uses the element's first pixel, or 0
    uint8_t one = uint8_t(key == 0 ? 1 : 0);
    for (int b = 0; b < 8; ++b) {
      if (e.width & (0x80 >> b)) p.at(b, y) = one;
      if (e.height & (0x80 >> b)) p.at(8 + b, y) = one;
    }
    ++y;
    for (int r = 0; r < e.height; ++r, ++y)
      for (int c = 0; c < e.width; ++c) p.at(c, y) = e.pixels[size_t(r * e.width + c)];
  }
  return p;  // the last row stays key colour: a header of width 0
}

Picture MakeSkin(const std::filesystem::path& path, const Ramps& ramps) {
  Source src(path);
  Picture palette(1, 1);
  std::map<int, Element> elements;
  const int key = kKey;
  palette.palette[size_t(key)] = {63, 0, 63};
  while (const Line* line = src.NextWords()) {
    const auto& w = line->words;
    if (w[0] == "colour" && w.size() == 3) {
      int i = ToInt(src, *line, w[1]);
      if (i < 0 || i > 254) src.Error(*line, "colour index out of 0..254");
      palette.palette[size_t(i)] = ParseRgb(src, *line, w[2]);
    } else if (w[0] == "shades" && w.size() == 2) {
      // colours 6 to 15 as the game's start-up computes them from a base colour
      Rgb base = ParseRgb(src, *line, w[1]);
      int r = std::min(base.r, 50), g = std::min(base.g, 50), b = std::min(base.b, 50);
      double a = (r + g + b) / 3.0;
      auto rnd = [](double v) { return int(std::floor(v + 0.5)); };
      palette.palette[6] = {rnd(a * 1.25), rnd(a * 1.25), rnd(a * 1.25)};
      palette.palette[7] = {rnd(a * 1.2), rnd(a * 1.2), rnd(a * 1.2)};
      const double f[8] = {1, 0.875, 0.786, 0.714, 0.643, 0.571, 0.464, 0.393};
      for (int i = 0; i < 8; ++i)
        palette.palette[size_t(8 + i)] = {rnd(r * f[i]), rnd(g * f[i]), rnd(b * f[i])};
    } else if (w[0] == "ramp-at" && w.size() == 4) {
      int first = ToInt(src, *line, w[1]), n = ToInt(src, *line, w[2]);
      if (first < 0 || n < 2 || first + n > 255) src.Error(*line, "ramp out of range");
      const auto& ramp = FindRamp(ramps, src, *line, w[3]);
      for (int k = 0; k < n; ++k)
        palette.palette[size_t(first + k)] = RampAt(ramp, double(k) / (n - 1));
    } else if (w[0] == "frame" && w.size() >= 2) {
      elements[ToInt(src, *line, w[1])] = Frame(src, *line, key);
    } else if (w[0] == "texture" && w.size() >= 2) {
      elements[ToInt(src, *line, w[1])] = Texture(src, *line, palette, ramps);
    } else {
      src.Error(*line, "expected colour, shades, ramp-at, frame or texture");
    }
  }
  std::vector<Element> list;
  for (int k = 1; k <= int(elements.size()); ++k) {
    if (!elements.count(k)) Fail(src.name() + ": element " + std::to_string(k) + " is missing");
    list.push_back(elements[k]);
  }
  return SkinLayout(list, palette.palette, key);
}

// ---- title backgrounds ------------------------------------------------------------------

namespace {

struct Scene {
  int w = 0, h = 0;
  std::vector<double> v;
  double& at(int x, int y) { return v[size_t(y * w + x)]; }
  bool In(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
  void Set(int x, int y, double value) {
    if (In(x, y)) at(x, y) = value;
  }
};

std::vector<std::pair<double, double>> Points(const Source& src, const Line& line, size_t from) {
  std::vector<std::pair<double, double>> pts;
  for (size_t i = from; i < line.words.size(); ++i) {
    const std::string& p = line.words[i];
    size_t comma = p.find(',');
    if (comma == std::string::npos) src.Error(line, "a point is x,y: " + p);
    pts.emplace_back(ToReal(src, line, p.substr(0, comma)), ToReal(src, line, p.substr(comma + 1)));
  }
  return pts;
}

void FillPolygon(Scene& s, const std::vector<std::pair<double, double>>& pts, double value,
                 double gradient = 0, double gy0 = 0, double gy1 = 1) {
  for (int y = 0; y < s.h; ++y) {
    double cy = y + 0.5;
    std::vector<double> xs;
    for (size_t i = 0; i < pts.size(); ++i) {
      auto [x0, y0] = pts[i];
      auto [x1, y1] = pts[(i + 1) % pts.size()];
      if ((y0 <= cy && y1 > cy) || (y1 <= cy && y0 > cy))
        xs.push_back(x0 + (cy - y0) / (y1 - y0) * (x1 - x0));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2)
      for (int x = int(std::ceil(xs[i] - 0.5)); x <= int(std::floor(xs[i + 1] - 0.5)); ++x) {
        double v = value;
        if (gradient != 0) v += gradient * std::clamp((cy - gy0) / (gy1 - gy0), 0.0, 1.0);
        s.Set(x, y, v);
      }
  }
}

}  // namespace

// A scene drawn with a few commands on a grey canvas (0 black, 1 the brightest), then mapped
// through a warm ramp. Commands, one per line (coordinates in pixels):
//   size W H | ramp NAME | fill V
//   gradient X0 Y0 X1 Y1 VTOP VBOTTOM       a vertical gradient in a rectangle
//   rect X0 Y0 X1 Y1 V
//   poly V x,y x,y ...                       a filled polygon
//   polygrad V DV Y0 Y1 x,y ...              a polygon whose value grows by DV from Y0 to Y1
//   ellipse CX CY RX RY V
//   arch X0 Y0 X1 Y1 V                       a round-headed opening, its crown at Y0
//   masonry X0 Y0 X1 Y1 BW BH V VAR MORTAR SEED   stone courses in a rectangle
//   glow CX CY R AMOUNT                      light added, falling off with the distance
//   flame CX CY H                            a torch flame, its base at (CX, CY)
//   vignette AMOUNT | noise AMOUNT SEED
Picture MakeBackground(const std::filesystem::path& path, const Ramps& ramps) {
  Source src(path);
  Scene s;
  const std::vector<Rgb>* ramp = nullptr;
  while (const Line* line = src.NextWords()) {
    const auto& w = line->words;
    auto R = [&](size_t i) {
      if (i >= w.size()) src.Error(*line, "too few numbers");
      return ToReal(src, *line, w[i]);
    };
    const std::string& cmd = w[0];
    if (cmd == "size") {
      s.w = int(R(1));
      s.h = int(R(2));
      if (s.w < 16 || s.w > 255 || s.h < 1 || s.h > 255)
        src.Error(*line, "a background is at most 255 x 255");
      s.v.assign(size_t(s.w * s.h), 0.0);
      continue;
    }
    if (cmd == "ramp") {
      ramp = &FindRamp(ramps, src, *line, w.at(1));
      continue;
    }
    if (s.w == 0) src.Error(*line, "size comes first");
    if (cmd == "fill") {
      for (auto& v : s.v) v = R(1);
    } else if (cmd == "gradient") {
      int x0 = int(R(1)), y0 = int(R(2)), x1 = int(R(3)), y1 = int(R(4));
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
          s.Set(x, y, R(5) + (R(6) - R(5)) * (y1 == y0 ? 0.0 : double(y - y0) / (y1 - y0)));
    } else if (cmd == "rect") {
      for (int y = int(R(2)); y <= int(R(4)); ++y)
        for (int x = int(R(1)); x <= int(R(3)); ++x) s.Set(x, y, R(5));
    } else if (cmd == "poly") {
      FillPolygon(s, Points(src, *line, 2), R(1));
    } else if (cmd == "polygrad") {
      FillPolygon(s, Points(src, *line, 5), R(1), R(2), R(3), R(4));
    } else if (cmd == "ellipse") {
      double cx = R(1), cy = R(2), rx = R(3), ry = R(4);
      for (int y = int(cy - ry - 1); y <= int(cy + ry + 1); ++y)
        for (int x = int(cx - rx - 1); x <= int(cx + rx + 1); ++x) {
          double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
          if (dx * dx + dy * dy <= 1) s.Set(x, y, R(5));
        }
    } else if (cmd == "arch") {
      double x0 = R(1), y0 = R(2), x1 = R(3), y1 = R(4), r = (x1 - x0) / 2, cx = x0 + r;
      for (int y = int(y0); y <= int(y1); ++y)
        for (int x = int(x0); x <= int(x1); ++x) {
          double dy = y + 0.5 - (y0 + r), dx = x + 0.5 - cx;
          if (dy >= 0 || dx * dx + dy * dy <= r * r) s.Set(x, y, R(5));
        }
    } else if (cmd == "masonry") {
      int x0 = int(R(1)), y0 = int(R(2)), x1 = int(R(3)), y1 = int(R(4)), bw = int(R(5)),
          bh = int(R(6));
      double v = R(7), var = R(8), mortar = R(9);
      Rng rng(uint64_t(R(10)));
      for (int row = 0; y0 + row * bh <= y1; ++row) {
        int shift = (row % 2) * bw / 2;
        for (int bx = x0 - shift; bx <= x1; bx += bw) {
          double tone = v + rng.Signed() * var;
          for (int y = y0 + row * bh; y < y0 + (row + 1) * bh && y <= y1; ++y)
            for (int x = std::max(bx, x0); x < bx + bw && x <= x1; ++x) {
              int lx = x - bx, ly = y - (y0 + row * bh);
              double t = tone;
              if (lx == 0 || ly == 0)
                t = mortar;
              else if (ly == 1 || lx == 1)
                t = tone + 0.06;  // lit upper and left edges
              else if (ly == bh - 1 || lx == bw - 1)
                t = tone - 0.05;
              s.Set(x, y, t + rng.Signed() * 0.015);
            }
        }
      }
    } else if (cmd == "glow") {
      double cx = R(1), cy = R(2), r = R(3), a = R(4);
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
          double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / r;
          if (d < 1) s.at(x, y) += a * (1 - d) * (1 - d);
        }
    } else if (cmd == "flame") {
      double cx = R(1), cy = R(2), fh = R(3);
      for (int y = int(cy - fh); y <= int(cy); ++y)
        for (int x = int(cx - fh); x <= int(cx + fh); ++x) {
          double t = (cy - (y + 0.5)) / fh;  // 0 at the base, 1 at the tip
          double half = fh * 0.32 * std::sin(std::clamp(t, 0.0, 1.0) * kPi) * (1.1 - t * 0.6);
          double dx = std::fabs(x + 0.5 - cx + std::sin(t * 5) * 0.6);
          if (t >= 0 && t <= 1 && dx <= half + 0.3) s.Set(x, y, dx < half * 0.45 ? 1.0 : 0.82);
        }
    } else if (cmd == "vignette") {
      double a = R(1);
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
          double dx = (x + 0.5) / s.w * 2 - 1, dy = (y + 0.5) / s.h * 2 - 1;
          s.at(x, y) *= 1 - a * std::clamp((dx * dx + dy * dy) * 0.5, 0.0, 1.0);
        }
    } else if (cmd == "noise") {
      Rng rng(uint64_t(R(2)));
      for (auto& v : s.v) v += rng.Signed() * R(1);
    } else {
      src.Error(*line, "unknown command " + cmd);
    }
  }
  if (s.w == 0 || !ramp) Fail(src.name() + ": a background needs size and ramp");

  const int levels = 224;
  Palette pal{};
  for (int k = 0; k < levels; ++k) pal[size_t(k)] = RampAt(*ramp, double(k) / (levels - 1));
  pal[kKey] = {63, 0, 63};
  Element e{s.w, s.h, std::vector<uint8_t>(s.v.size())};
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x)
      e.pixels[size_t(y * s.w + x)] = uint8_t(Quantize(s.at(x, y), levels, x, y, 0.8));
  return SkinLayout({e}, pal, kKey);
}

}  // namespace kwassets

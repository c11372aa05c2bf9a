// Floors are built in three layers, all periodic on the 24-pixel tile so that tiles meet
// without seams:
//   - a material per pixel (0 the main surface, 1 joints or a pattern, 2 a second accent),
//     each with its own colour ramp;
//   - a base tone per pixel (stone to stone differences, grain, fibres);
//   - a height field whose slope, lit from the top left, adds bevels to stones and planks.
// The result is quantized to a few shades per ramp with a light ordered dither.
//
// A recipe line:  floor N RECIPE key=value ...
// Common keys: ramp0= ramp1= ramp2= (ramp names), seed=, levels= (shades per ramp),
// light= (strength of the bevel light), grain= (strength of the fine grain),
// roll-x= roll-y= (the finished pattern moved by so many pixels, so that no joint lies on the
// tile's edge beside the board's own grid line), even=1 (the waves of exactly the tile's
// period taken out of the lit tone: no blotch or gradient prints a cell-sized pattern),
// mirror=1 (the pattern made the same on both sides of the diagonal from the top left, so a
// cell drawn transposed looks like its neighbours), shade= (how much of the bevel's shaded
// side is kept: 0 lights the top and left edges of a stone and leaves its other edges flat).
#include "floors.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace kwassets {
namespace {

constexpr int T = kTile;
constexpr double kPi = 3.14159265358979323846;

int Wrap(int v) {
  return ((v % T) + T) % T;
}

struct Field {
  std::array<double, T * T> v{};
  double& at(int x, int y) { return v[size_t(Wrap(y) * T + Wrap(x))]; }
  double at(int x, int y) const { return v[size_t(Wrap(y) * T + Wrap(x))]; }
};

struct Layers {
  Field tone;    // 0 .. 1 before light, 0.5 = the ramp's middle
  Field height;  // any scale; only its slope matters
  std::array<int, T * T> material{};
  int& mat(int x, int y) { return material[size_t(Wrap(y) * T + Wrap(x))]; }
};

class Params {
 public:
  Params(const Source& src, const Line& line) : src_(src), line_(line) {
    for (size_t i = 3; i < line.words.size(); ++i) {
      const std::string& w = line.words[i];
      size_t eq = w.find('=');
      if (eq == std::string::npos) src.Error(line, "expected key=value: " + w);
      values_[w.substr(0, eq)] = w.substr(eq + 1);
    }
  }
  double Real(const std::string& key, double fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : ToReal(src_, line_, it->second);
  }
  int Int(const std::string& key, int fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : ToInt(src_, line_, it->second);
  }
  std::string Text(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
  }

 private:
  const Source& src_;
  const Line& line_;
  std::map<std::string, std::string> values_;
};

// Periodic value noise: a lattice of `cells` random values per tile side, smoothly
// interpolated, wrapping at the tile's edge.
class Noise {
 public:
  Noise(Rng& rng, int cells) : n_(cells), v_(size_t(cells) * cells) {
    for (auto& x : v_) x = rng.Signed();
  }
  double At(double x, double y) const {
    double fx = x * n_ / T, fy = y * n_ / T;
    int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    double tx = fx - ix, ty = fy - iy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto g = [&](int a, int b) {
      return v_[size_t(((b % n_) + n_) % n_ * n_ + ((a % n_) + n_) % n_)];
    };
    double top = g(ix, iy) + (g(ix + 1, iy) - g(ix, iy)) * tx;
    double bottom = g(ix, iy + 1) + (g(ix + 1, iy + 1) - g(ix, iy + 1)) * tx;
    return top + (bottom - top) * ty;
  }

 private:
  int n_;
  std::vector<double> v_;
};

// Several octaves of periodic noise, about -1 .. 1.
double Fbm(const std::vector<Noise>& octaves, double x, double y) {
  double sum = 0, amp = 1, norm = 0;
  for (const auto& o : octaves) {
    sum += o.At(x, y) * amp;
    norm += amp;
    amp *= 0.55;
  }
  return sum / norm;
}

std::vector<Noise> Octaves(Rng& rng, std::initializer_list<int> cells) {
  std::vector<Noise> out;
  for (int c : cells) out.emplace_back(rng, c);
  return out;
}

// A random point of the tile; the two draws are sequenced (argument order is not).
std::pair<double, double> RandomPoint(Rng& rng) {
  double x = rng.Unit() * T;
  double y = rng.Unit() * T;
  return {x, y};
}

double WrapDelta(double d) {
  d = std::fmod(d, double(T));
  if (d > T / 2.0) d -= T;
  if (d < -T / 2.0) d += T;
  return d;
}

// Periodic Voronoi cells: the nearest point, and the distance to the cell's border
// (half the gap between the nearest and the second nearest distance).
struct Cells {
  std::vector<std::pair<double, double>> points;
  double stretchX = 1.0, stretchY = 1.0;
  void Nearest(double x, double y, int& id, double& border) const {
    double d1 = 1e9, d2 = 1e9;
    id = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      double dx = WrapDelta(x - points[i].first) * stretchX;
      double dy = WrapDelta(y - points[i].second) * stretchY;
      double d = std::sqrt(dx * dx + dy * dy);
      if (d < d1) {
        d2 = d1;
        d1 = d;
        id = int(i);
      } else if (d < d2) {
        d2 = d;
      }
    }
    border = (d2 - d1) / 2;
  }
};

// Points spread over the tile in a jittered grid, so stones come out of similar size.
Cells JitteredCells(Rng& rng, int across, int down, double jitter) {
  Cells c;
  double w = double(T) / across, h = double(T) / down;
  for (int j = 0; j < down; ++j)
    for (int i = 0; i < across; ++i) {
      double ox = (j % 2) * w * 0.5;  // every other row shifted, like laid stones
      const double jx = rng.Signed(), jy = rng.Signed();
      c.points.emplace_back((i + 0.5) * w + ox + jx * jitter * w * 0.5,
                            (j + 0.5) * h + jy * jitter * h * 0.5);
    }
  return c;
}

double Smooth(double e0, double e1, double x) {
  double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// Stones from Voronoi cells: joints of material 1, bevelled faces, a tone per stone.
void Stones(Layers& L, Rng& rng, const Params& p, const Cells& cells) {
  const double joint = p.Real("joint", 0.8), bevel = p.Real("bevel", 2.0),
               dome = p.Real("dome", 0.0), spread = p.Real("spread", 0.12);
  std::vector<double> tone(cells.points.size());
  for (auto& t : tone) t = rng.Signed() * spread;
  for (int y = 0; y < T; ++y)
    for (int x = 0; x < T; ++x) {
      int id;
      double border;
      cells.Nearest(x + 0.5, y + 0.5, id, border);
      if (border < joint) {
        L.mat(x, y) = 1;
        L.height.at(x, y) = 0;
        L.tone.at(x, y) = 0.5 + border / std::max(joint, 0.01) * 0.2;
      } else {
        double e = Smooth(joint, joint + bevel, border);
        if (dome > 0) e = e * (1 - dome) + dome * std::sqrt(std::clamp(border / 6.0, 0.0, 1.0));
        L.height.at(x, y) = e;
        L.tone.at(x, y) = 0.5 + tone[size_t(id)];
      }
    }
}

// Rectangular blocks (bricks, slabs, tiles): courses of height h, blocks of width w, each
// course shifted by `shift` pixels against the one above.
void Blocks(Layers& L, Rng& rng, const Params& p, int w, int h, int shift) {
  const double joint = p.Real("joint", 1.0), bevel = p.Real("bevel", 1.5),
               spread = p.Real("spread", 0.1);
  const int across = T / w, down = T / h;
  std::vector<double> tone(size_t(across * down));
  for (auto& t : tone) t = rng.Signed() * spread;
  for (int y = 0; y < T; ++y)
    for (int x = 0; x < T; ++x) {
      int row = y / h;
      int sx = Wrap(x - row * shift);
      int col = sx / w;
      double lx = sx - col * w + 0.5, ly = y - row * h + 0.5;
      // distance to the block's border, the joint lying on its top and left sides
      double border = std::min({lx, ly, w - lx + joint, h - ly + joint}) - joint;
      if (border < 0) {
        L.mat(x, y) = 1;
        L.height.at(x, y) = 0;
        L.tone.at(x, y) = 0.5;
      } else {
        L.height.at(x, y) = Smooth(0, bevel, border);
        L.tone.at(x, y) = 0.5 + tone[size_t(row * across + col)];
      }
    }
}

void AddGrain(Layers& L, Rng& rng, double amount, std::initializer_list<int> cells) {
  auto oct = Octaves(rng, cells);
  for (int y = 0; y < T; ++y)
    for (int x = 0; x < T; ++x) L.tone.at(x, y) += Fbm(oct, x, y) * amount;
}

void AddSpeckle(Layers& L, Rng& rng, double amount) {
  for (int y = 0; y < T; ++y)
    for (int x = 0; x < T; ++x) L.tone.at(x, y) += rng.Signed() * amount;
}

// A short stroke of material m, wrapping at the tile's edges.
void Stroke(Layers& L, double x0, double y0, double x1, double y1, int m, double tone) {
  int steps = int(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)))) + 1;
  for (int i = 0; i < steps; ++i) {
    double t = steps == 1 ? 0 : double(i) / (steps - 1);
    int x = int(std::floor(x0 + (x1 - x0) * t)), y = int(std::floor(y0 + (y1 - y0) * t));
    L.mat(x, y) = m;
    L.tone.at(x, y) = tone + 0.25 * t;  // the tip catches more light
    L.height.at(x, y) = 0.5;
  }
}

using Recipe = std::function<void(Layers&, Rng&, const Params&)>;

const std::map<std::string, Recipe>& Recipes() {
  static const std::map<std::string, Recipe> recipes = {
      {"grain",
       [](Layers& L, Rng& rng, const Params& p) {
         AddGrain(L, rng, p.Real("mottle", 0.18), {3, 6});
         for (int i = 0; i < T * T; ++i) L.tone.v[size_t(i)] += 0.5;
       }},
      {"flagstones",
       [](Layers& L, Rng& rng, const Params& p) {
         Cells c = JitteredCells(rng, p.Int("across", 3), p.Int("down", 3), p.Real("jitter", 0.7));
         c.stretchX = p.Real("stretch", 1.0);
         Stones(L, rng, p, c);
       }},
      {"random-stones",
       [](Layers& L, Rng& rng, const Params& p) {
         Cells c;
         for (int i = p.Int("count", 40); i > 0; --i) c.points.push_back(RandomPoint(rng));
         Stones(L, rng, p, c);
       }},
      {"planks",
       [](Layers& L, Rng& rng, const Params& p) {
         const int h = p.Int("height", 6);
         const double spread = p.Real("spread", 0.1), rings = p.Real("rings", 0.12);
         auto oct = Octaves(rng, {2, 4});
         const int margin = p.Int("butt-margin", 0);
         int previous = -T;
         for (int row = 0; row < T / h; ++row) {
           // the plank ends of neighbouring rows stay apart, and off the tile's edge by margin
           int butt = margin + rng.Below(T - 2 * margin);
           for (int tries = 0; tries < 16 && std::abs(butt - previous) < T / 4; ++tries)
             butt = margin + rng.Below(T - 2 * margin);
           previous = butt;
           double tone = rng.Signed() * spread;
           double phase = rng.Unit() * 2 * kPi;
           for (int y = row * h; y < row * h + h; ++y)
             for (int x = 0; x < T; ++x) {
               int ly = y - row * h;
               bool groove = ly == 0 || Wrap(x - butt) == 0;
               L.mat(x, y) = groove ? 1 : 0;
               L.height.at(x, y) = groove ? 0 : (ly == 1 || Wrap(x - butt) == 1 ? 0.6 : 1.0);
               // grain lines along the plank, bent a little by noise
               double g = std::sin((ly + 1.8 * Fbm(oct, x, y)) * 2 * kPi / 3.0 + phase);
               L.tone.at(x, y) = 0.5 + tone + g * rings;
             }
           if (p.Int("nails", 0)) {
             int nx = Wrap(butt + 2);
             L.mat(nx, row * h + h / 2) = 2;
             L.tone.at(nx, row * h + h / 2) = 0.6;
             L.mat(Wrap(butt + T / 2), row * h + h / 2) = 2;
             L.tone.at(Wrap(butt + T / 2), row * h + h / 2) = 0.6;
           }
         }
       }},
      {"bricks",
       [](Layers& L, Rng& rng, const Params& p) {
         Blocks(L, rng, p, p.Int("width", 8), p.Int("height", 4), p.Int("shift", 4));
       }},
      {"slabs",
       [](Layers& L, Rng& rng, const Params& p) {
         int s = p.Int("size", 12);
         Blocks(L, rng, p, s, p.Int("height", s), p.Int("shift", 0));
       }},
      {"diamonds",
       [](Layers& L, Rng& rng, const Params& p) {
         // one light check per cell, standing on its point; the four corners of the cells
         // around a grid crossing meet in a dark check of the same size
         auto oct = Octaves(rng, {3, 6, 12});
         const double vein = p.Real("veins", 0.08);
         for (int y = 0; y < T; ++y)
           for (int x = 0; x < T; ++x) {
             const double d = std::fabs(x + 0.5 - T / 2.0) + std::fabs(y + 0.5 - T / 2.0);
             L.mat(x, y) = d < T / 2.0 ? 0 : 2;
             L.height.at(x, y) = 0;
             double f = Fbm(oct, x, y);
             double v = std::fabs(std::sin((x - y) * kPi / 24 + 2.5 * f));
             L.tone.at(x, y) = 0.5 + f * 0.08 - (v < vein ? 0.12 : 0.0);
           }
       }},
      {"checker",
       [](Layers& L, Rng& rng, const Params& p) {
         const int s = p.Int("size", 12);
         Blocks(L, rng, p, s, s, 0);
         auto oct = Octaves(rng, {2, 4, 8});
         for (int y = 0; y < T; ++y)
           for (int x = 0; x < T; ++x) {
             if (L.mat(x, y) == 1) continue;
             bool dark = ((x / s) + (y / s)) % 2 == 1;
             L.mat(x, y) = dark ? 2 : 0;
             double vein = std::fabs(std::sin((x + y) * kPi / 12 + 3.0 * Fbm(oct, x, y)));
             L.tone.at(x, y) += (vein < 0.12 ? -0.18 : 0.0);
           }
       }},
      {"tiles",
       [](Layers& L, Rng& rng, const Params& p) {
         const int s = p.Int("size", 8);
         Blocks(L, rng, p, s, s, p.Int("shift", 0));
         const double shine = p.Real("shine", 0.0);
         if (shine > 0)
           for (int y = 0; y < T; ++y)
             for (int x = 0; x < T; ++x) {
               int lx = x % s, ly = y % s;
               if (L.mat(x, y) == 0 && lx >= 2 && ly >= 2 && lx + ly <= 5) L.tone.at(x, y) += shine;
             }
       }},
      {"carpet",
       [](Layers& L, Rng& rng, const Params& p) {
         const int s = p.Int("size", 12);
         const int r = p.Int("radius", 4);
         for (int y = 0; y < T; ++y)
           for (int x = 0; x < T; ++x) {
             int lx = x % s, ly = y % s;
             int c = s / 2;
             int d = std::abs(lx - c) + std::abs(ly - c);
             L.tone.at(x, y) = 0.5 + ((x + y) % 2 ? 0.04 : -0.04);  // woven texture
             L.height.at(x, y) = 0;
             if (d == r) {
               L.mat(x, y) = 1;
               L.tone.at(x, y) = 0.55;
             } else if (d == 0) {
               L.mat(x, y) = 1;
               L.tone.at(x, y) = 0.75;
             } else if (lx == 0 || ly == 0) {
               L.tone.at(x, y) = 0.34;  // the faint lines of the weave's grid
             }
           }
         AddSpeckle(L, rng, p.Real("fibre", 0.06));
       }},
      {"marble",
       [](Layers& L, Rng& rng, const Params& p) {
         auto oct = Octaves(rng, {2, 3, 6, 12});
         const double width = p.Real("veins", 0.1);
         for (int y = 0; y < T; ++y)
           for (int x = 0; x < T; ++x) {
             double f = Fbm(oct, x, y);
             double vein = std::fabs(std::sin((x + y) * kPi / 24 + 3.4 * f));
             L.tone.at(x, y) =
                 0.55 + f * 0.12 - (vein < width ? (width - vein) / width * 0.35 : 0.0);
           }
         if (p.Int("slabs", 0)) {
           for (int i = 0; i < T; ++i) {
             L.mat(i, 0) = 1;
             L.mat(0, i) = 1;
           }
         }
       }},
      {"moss",
       [](Layers& L, Rng& rng, const Params& p) {
         Cells c = JitteredCells(rng, p.Int("across", 3), p.Int("down", 3), 0.7);
         Stones(L, rng, p, c);
         auto oct = Octaves(rng, {3, 6, 12});
         const double cover = p.Real("cover", 0.1);
         for (int y = 0; y < T; ++y)
           for (int x = 0; x < T; ++x) {
             double n = Fbm(oct, x, y) + (L.mat(x, y) == 1 ? 0.25 : 0.0);
             if (n > cover) {
               L.mat(x, y) = 2;
               L.tone.at(x, y) = 0.45 + (n - cover) * 1.2 + rng.Signed() * 0.08;
             }
           }
       }},
      {"earth",
       [](Layers& L, Rng& rng, const Params& p) {
         AddGrain(L, rng, p.Real("mottle", 0.2), {3, 6, 12});
         for (int i = 0; i < T * T; ++i) L.tone.v[size_t(i)] += 0.5;
         AddSpeckle(L, rng, p.Real("speckle", 0.05));
         for (int i = p.Int("pebbles", 5); i > 0; --i) {
           int px = rng.Below(T), py = rng.Below(T);
           L.mat(px, py) = 1;
           L.tone.at(px, py) = 0.7;
           L.mat(px + 1, py) = 1;
           L.tone.at(px + 1, py) = 0.5;
           L.tone.at(px, py + 1) -= 0.2;  // its shadow
           L.tone.at(px + 1, py + 1) -= 0.2;
         }
       }},
      {"strokes",
       [](Layers& L, Rng& rng, const Params& p) {
         // grass blades or straw: a mottled ground with many short strokes on it
         AddGrain(L, rng, p.Real("mottle", 0.12), {3, 6});
         for (int i = 0; i < T * T; ++i) L.tone.v[size_t(i)] += p.Real("ground", 0.4);
         const int count = p.Int("count", 70);
         // angle= the strokes' direction in degrees (90 straight up; 135 up and to the left,
         // along the diagonal a transposed cell keeps)
         const double len = p.Real("length", 3), lean = p.Real("lean", 0.4),
                      flat = p.Real("flat", 0.0), angle = p.Real("angle", 90) * kPi / 180;
         for (int i = 0; i < count; ++i) {
           double x = rng.Unit() * T, y = rng.Unit() * T;
           double a = flat > 0 ? rng.Signed() * kPi : angle + rng.Signed() * lean;
           double l = len * (0.6 + 0.6 * rng.Unit());
           Stroke(L, x, y, x + std::cos(a) * l, y - std::sin(a) * l, 1, 0.35 + rng.Unit() * 0.3);
         }
       }},
      {"water",
       [](Layers& L, Rng& rng, const Params& p) {
         Cells c;
         for (int i = p.Int("count", 14); i > 0; --i) c.points.push_back(RandomPoint(rng));
         Stones(L, rng, p, c);
         for (int y = 0; y < T; ++y)
           for (int x = 0; x < T; ++x) {
             L.mat(x, y) = 0;
             L.tone.at(x, y) -= L.height.at(x, y) > 0 ? 0.0 : 0.1;
             double a = std::sin((x * 2 + y) * 2 * kPi / 24 + std::sin(y * 2 * kPi / 12) * 1.5);
             double b = std::sin((y * 2 - x) * 2 * kPi / 24 + std::sin(x * 2 * kPi / 8) * 1.2);
             double caustic = std::fabs(a + b), width = p.Real("caustic", 0.22);
             if (caustic < width) {
               L.mat(x, y) = 1;
               L.tone.at(x, y) = 0.5 + (width - caustic) / width * 0.4;
             }
           }
       }},
      {"lava",
       [](Layers& L, Rng& rng, const Params& p) {
         Cells c = JitteredCells(rng, p.Int("across", 3), p.Int("down", 3), 0.9);
         Stones(L, rng, p, c);
         for (int y = 0; y < T; ++y)
           for (int x = 0; x < T; ++x)
             if (L.mat(x, y) == 1)
               L.tone.at(x, y) = 0.62 - L.tone.at(x, y) * 0.4 + rng.Signed() * 0.08;
       }},
      {"ice",
       [](Layers& L, Rng& rng, const Params& p) {
         Cells c;
         for (int i = p.Int("count", 5); i > 0; --i) c.points.push_back(RandomPoint(rng));
         auto oct = Octaves(rng, {2, 4});
         for (int y = 0; y < T; ++y)
           for (int x = 0; x < T; ++x) {
             int id;
             double border;
             c.Nearest(x + 0.5, y + 0.5, id, border);
             double sheen = std::sin((x - y) * kPi / 12) * 0.08;
             L.tone.at(x, y) = 0.55 + Fbm(oct, x, y) * 0.1 + sheen + (id % 2) * 0.05;
             if (border < 0.45) {
               L.mat(x, y) = 1;
               L.tone.at(x, y) = 0.6;
             }
           }
       }},
      {"rock",
       [](Layers& L, Rng& rng, const Params& p) {
         auto oct = p.Int("coarse", 1) ? Octaves(rng, {2, 4, 8, 12}) : Octaves(rng, {4, 6, 8, 12});
         for (int y = 0; y < T; ++y)
           for (int x = 0; x < T; ++x) {
             double f = Fbm(oct, x, y);
             L.height.at(x, y) = f * p.Real("relief", 3.0);
             L.tone.at(x, y) = 0.5 + f * 0.12;
           }
         AddSpeckle(L, rng, p.Real("speckle", 0.04));
       }},
  };
  return recipes;
}

// Small bones scattered over a crypt floor: a shaft with knobbed ends, in two shades of
// material 2 (shaft and knobs), each casting a faint shadow.
void ScatterBones(Layers& L, Rng& rng, int count, double shaft, double knob) {
  for (int i = 0; i < count; ++i) {
    double x = rng.Unit() * T, y = rng.Unit() * T;
    double a = rng.Unit() * kPi;
    double dx = std::cos(a) * 2.5, dy = std::sin(a) * 2.5;
    Stroke(L, x - dx, y - dy, x + dx, y + dy, 2, shaft);
    for (int s : {-1, 1}) {
      int ex = int(std::floor(x + s * dx * 1.2)), ey = int(std::floor(y + s * dy * 1.2));
      L.mat(ex, ey) = 2;
      L.tone.at(ex, ey) = knob;
      if (L.mat(ex + 1, ey + 1) != 2) L.tone.at(ex + 1, ey + 1) -= 0.12;
    }
  }
}

// A few rune strokes cut into the slabs: faint, in material 2, one per quarter of the tile.
void CutRunes(Layers& L, Rng& rng, int count) {
  for (int i = 0; i < count; ++i) {
    double x = 2 + rng.Unit() * 8 + (i % 2) * 12, y = 3 + rng.Unit() * 6 + (i / 2 % 2) * 12;
    Stroke(L, x, y, x, y + 4, 2, 0.45);
    double side = rng.Unit() < 0.5 ? -2 : 2;
    const int from = rng.Below(2), to = rng.Below(3);
    Stroke(L, x, y + 1 + from, x + side, y + to, 2, 0.45);
  }
}

// Moves the whole pattern by (dx, dy) pixels; the tile stays periodic.
void Roll(Layers& L, int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  const Layers from = L;
  for (int y = 0; y < T; ++y)
    for (int x = 0; x < T; ++x) {
      L.tone.at(x + dx, y + dy) = from.tone.at(x, y);
      L.height.at(x + dx, y + dy) = from.height.at(x, y);
      L.mat(x + dx, y + dy) = from.material[size_t(y * T + x)];
    }
}

// Takes out of a field the waves whose period is the tile: along the rows, the columns and
// both diagonals. What is left repeats no cell-sized blotch or gradient.
void Even(std::array<double, T * T>& t) {
  for (auto [u, v] : {std::pair{1, 0}, {0, 1}, {1, 1}, {1, -1}}) {
    double re = 0, im = 0;
    for (int y = 0; y < T; ++y)
      for (int x = 0; x < T; ++x) {
        const double a = 2 * kPi * (u * x + v * y) / T;
        re += t[size_t(y * T + x)] * std::cos(a);
        im += t[size_t(y * T + x)] * std::sin(a);
      }
    for (int y = 0; y < T; ++y)
      for (int x = 0; x < T; ++x) {
        const double a = 2 * kPi * (u * x + v * y) / T;
        t[size_t(y * T + x)] -= 2 * (re * std::cos(a) + im * std::sin(a)) / (T * T);
      }
  }
}

// The layers made the same on both sides of the diagonal: each pixel and its mirror image
// take their mean tone and height; the material is the one of the upper-right half.
void Mirror(Layers& L) {
  for (int y = 0; y < T; ++y)
    for (int x = y + 1; x < T; ++x) {
      const double tone = (L.tone.at(x, y) + L.tone.at(y, x)) / 2;
      const double height = (L.height.at(x, y) + L.height.at(y, x)) / 2;
      L.tone.at(x, y) = L.tone.at(y, x) = tone;
      L.height.at(x, y) = L.height.at(y, x) = height;
      L.mat(y, x) = L.mat(x, y);
    }
}

Picture Quantize(const Layers& L, const std::vector<const std::vector<Rgb>*>& ramps, int levels,
                 double light, double shade, bool even) {
  // 4 x 4 ordered dither, period 4 divides the tile so the pattern wraps.
  static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  Picture p(T, T, 0);
  for (size_t m = 0; m < ramps.size(); ++m)
    for (int k = 0; k < levels; ++k)
      p.palette[m * size_t(levels) + size_t(k)] = RampAt(*ramps[m], double(k) / (levels - 1));
  std::array<double, T * T> lit{};
  for (int y = 0; y < T; ++y)
    for (int x = 0; x < T; ++x) {
      // light from the top left: a surface rising towards the bottom right faces it
      double slope = L.height.at(x + 1, y + 1) - L.height.at(x - 1, y - 1);
      if (slope < 0) slope *= shade;
      lit[size_t(y * T + x)] = L.tone.at(x, y) + slope * light;
    }
  if (even) Even(lit);
  for (int y = 0; y < T; ++y)
    for (int x = 0; x < T; ++x) {
      const double t = lit[size_t(y * T + x)];
      double d = (bayer[y % 4][x % 4] + 0.5) / 16.0 - 0.5;
      int k = int(std::floor(t * (levels - 1) + 0.5 + d * 0.6));
      k = std::clamp(k, 0, levels - 1);
      int m = std::clamp(L.material[size_t(y * T + x)], 0, int(ramps.size()) - 1);
      p.at(x, y) = uint8_t(m * levels + k);
    }
  return p;
}

}  // namespace

std::map<int, Picture> MakeFloors(const std::filesystem::path& path, const Ramps& ramps) {
  Source src(path);
  std::map<int, Picture> floors;
  while (const Line* line = src.NextWords()) {
    const auto& w = line->words;
    if (w[0] != "floor" || w.size() < 3) src.Error(*line, "expected: floor N RECIPE key=value...");
    const int number = ToInt(src, *line, w[1]);
    if (number < 1 || number > 24) src.Error(*line, "floor numbers run from 1 to 24");
    Params p(src, *line);
    auto recipe = Recipes().find(w[2]);
    if (recipe == Recipes().end()) src.Error(*line, "no recipe named " + w[2]);

    std::vector<const std::vector<Rgb>*> used;
    for (int m = 0; m < 3; ++m) {
      std::string name = p.Text("ramp" + std::to_string(m));
      if (name.empty()) break;
      used.push_back(&FindRamp(ramps, src, *line, name));
    }
    if (used.empty()) src.Error(*line, "a floor needs ramp0=");
    const int levels = p.Int("levels", 10);
    if (levels < 2 || levels * int(used.size()) > 255) src.Error(*line, "levels out of range");

    Rng rng(uint64_t(p.Int("seed", number)));
    Layers L;
    recipe->second(L, rng, p);
    if (double g = p.Real("grain", 0.0); g > 0) AddGrain(L, rng, g, {6, 12});
    if (double s = p.Real("speckle-all", 0.0); s > 0) AddSpeckle(L, rng, s);
    if (int b = p.Int("bones", 0))
      ScatterBones(L, rng, b, p.Real("shaft", 0.5), p.Real("knob", 0.8));
    if (int r = p.Int("runes", 0)) CutRunes(L, rng, r);
    Roll(L, p.Int("roll-x", 0), p.Int("roll-y", 0));
    if (p.Int("mirror", 0)) Mirror(L);
    for (auto& m : L.material) m = std::min(m, int(used.size()) - 1);
    const Picture tile = Quantize(L, used, levels, p.Real("light", 0.25), p.Real("shade", 1.0),
                                  p.Int("even", 0) != 0);
    if (!floors.emplace(number, tile).second) src.Error(*line, "floor defined twice");
  }
  for (int n = 1; n <= 24; ++n)
    if (!floors.count(n)) Fail(src.name() + ": floor " + std::to_string(n) + " is missing");
  return floors;
}

}  // namespace kwassets

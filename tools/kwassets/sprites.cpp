// The sprite files: a legend maps characters to shades of named ramps, a map draws the
// picture with them. Each file may hold several pictures sharing one legend.
//
//   legend                    # the file's legend, used by every picture after it
//     .  none                 # transparent
//     a  steel 3              # shade 3 of ramp "steel" (0 is its darkest)
//     x  12,8,6               # a colour of its own
//   end
//   picture SPC01
//   outline auto              # or none: auto draws a one-pixel outline around the figure
//   signature crimson         # optional: the ramp the figure is known by; it must cover more
//                             # of the picture than any other ramp (outlines included)
//   legend ... end            # optional additions for this picture only
//   map
//   ....aaaa....
//   end
#include "sprites.h"

#include <algorithm>
#include <cmath>

namespace kwassets {
namespace {

struct Ink {
  bool transparent = true;
  Rgb colour;
  Rgb outline;       // the darkest shade of the same ramp: what the automatic outline uses
  std::string ramp;  // empty for a colour of its own
};

using Legend = std::map<char, Ink>;

void ReadLegend(Source& src, const Ramps& ramps, Legend& legend) {
  while (const Line* line = src.NextWords()) {
    const auto& w = line->words;
    if (w[0] == "end") return;
    if (w[0].size() != 1) src.Error(*line, "a legend entry starts with one character");
    Ink ink;
    if (w.size() == 2 && w[1] == "none") {
      ink.transparent = true;
    } else if (w.size() == 3) {
      const auto& ramp = FindRamp(ramps, src, *line, w[1]);
      int level = ToInt(src, *line, w[2]);
      if (level < 0 || size_t(level) >= ramp.size()) src.Error(*line, "no such shade");
      ink.transparent = false;
      ink.colour = ramp[size_t(level)];
      ink.outline = ramp[0];
      ink.ramp = w[1];
    } else if (w.size() == 2) {
      ink.transparent = false;
      ink.colour = ParseRgb(src, *line, w[1]);
      ink.outline = {ink.colour.r * 2 / 5, ink.colour.g * 2 / 5, ink.colour.b * 2 / 5};
    } else {
      src.Error(*line, "expected: CHAR none | CHAR RAMP SHADE | CHAR r,g,b");
    }
    legend[w[0][0]] = ink;
  }
  Fail(src.name() + ": legend without end");
}

std::vector<std::string> ReadMap(Source& src) {
  std::vector<std::string> rows;
  while (const Line* line = src.NextRaw()) {
    std::string row = line->raw;
    while (!row.empty() && (row.back() == ' ' || row.back() == '\t')) row.pop_back();
    size_t first = row.find_first_not_of(" \t");
    if (first != std::string::npos && row.substr(first) == "end") return rows;
    if (first == std::string::npos) continue;
    rows.push_back(row.substr(first));
  }
  Fail(src.name() + ": map without end");
}

Picture BuildPicture(const Source& src, const Line& where, const std::vector<std::string>& rows,
                     const Legend& legend, bool outline, const std::string& signature) {
  if (rows.empty()) src.Error(where, "empty map");
  const int h = int(rows.size()), w = int(rows[0].size());
  for (const auto& r : rows)
    if (int(r.size()) != w) src.Error(where, "map rows differ in length");

  // Resolve characters to colours; -1 marks a transparent pixel.
  std::vector<int> cell(size_t(w) * h, -1);
  std::vector<Rgb> colours;
  std::vector<Rgb> outlines(size_t(w) * h);
  std::vector<std::string> rampOf(size_t(w) * h);
  auto indexOf = [&](Rgb c) {
    auto it = std::find(colours.begin(), colours.end(), c);
    if (it != colours.end()) return int(it - colours.begin());
    colours.push_back(c);
    return int(colours.size()) - 1;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto it = legend.find(rows[size_t(y)][size_t(x)]);
      if (it == legend.end())
        src.Error(where, std::string("character not in the legend: ") + rows[size_t(y)][size_t(x)]);
      if (!it->second.transparent) {
        cell[size_t(y) * w + x] = indexOf(it->second.colour);
        outlines[size_t(y) * w + x] = it->second.outline;
        rampOf[size_t(y) * w + x] = it->second.ramp;
      }
    }
  if (outline) {
    // Every transparent pixel that touches the figure on a side takes the darkest shade of
    // the neighbour's ramp, so each part of the silhouette is rimmed in its own colour.
    std::vector<int> out = cell;
    const int dx[4] = {0, -1, 1, 0}, dy[4] = {-1, 0, 0, 1};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (cell[size_t(y) * w + x] >= 0) continue;
        for (int k = 0; k < 4; ++k) {
          int nx = x + dx[k], ny = y + dy[k];
          if (nx < 0 || ny < 0 || nx >= w || ny >= h || cell[size_t(ny) * w + nx] < 0) continue;
          out[size_t(y) * w + x] = indexOf(outlines[size_t(ny) * w + nx]);
          rampOf[size_t(y) * w + x] = rampOf[size_t(ny) * w + nx];
          break;
        }
      }
    cell = out;
  }
  if (!signature.empty()) {
    std::map<std::string, int> count;
    for (const auto& r : rampOf)
      if (!r.empty()) ++count[r];
    const int own = count[signature];
    for (const auto& [name, n] : count)
      if (name != signature && n >= own)
        src.Error(where, "the signature " + signature + " covers " + std::to_string(own) +
                             " pixels, " + name + " " + std::to_string(n));
  }
  if (colours.size() > 255) src.Error(where, "more than 255 colours");

  Picture p(w, h, kKey);
  for (size_t i = 0; i < colours.size(); ++i) p.palette[i] = colours[i];
  p.palette[kKey] = {63, 0, 63};
  for (int i = 0; i < w * h; ++i)
    if (cell[size_t(i)] >= 0) p.pixels[size_t(i)] = uint8_t(cell[size_t(i)]);
  return p;
}

}  // namespace

std::map<std::string, Picture> ReadSprites(const std::filesystem::path& folder,
                                           const Ramps& ramps) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  std::sort(files.begin(), files.end());

  std::map<std::string, Picture> pictures;
  for (const auto& file : files) {
    Source src(file);
    Legend legend;
    while (const Line* line = src.NextWords()) {
      if (line->words[0] == "legend") {
        ReadLegend(src, ramps, legend);
        continue;
      }
      if (line->words[0] != "picture" || line->words.size() != 2)
        src.Error(*line, "expected: legend, or picture NAME");
      const Line where = *line;
      const std::string name = line->words[1];
      Legend own = legend;
      bool outline = true;
      std::string signature;
      while (const Line* l = src.NextWords()) {
        if (l->words[0] == "outline" && l->words.size() == 2) {
          outline = l->words[1] == "auto";
        } else if (l->words[0] == "signature" && l->words.size() == 2) {
          signature = l->words[1];
          FindRamp(ramps, src, *l, signature);
        } else if (l->words[0] == "legend") {
          ReadLegend(src, ramps, own);
        } else if (l->words[0] == "map") {
          break;
        } else {
          src.Error(*l, "expected: outline, signature, legend or map");
        }
      }
      Picture p = BuildPicture(src, where, ReadMap(src), own, outline, signature);
      if (!pictures.emplace(name, std::move(p)).second)
        src.Error(where, "picture drawn twice: " + name);
    }
  }
  return pictures;
}

}  // namespace kwassets

// A sound is a sum of layers; each layer is one oscillator or a noise source with its own
// start, length, pitch sweep, envelope and filters:
//
//   sound NAME
//     length SECONDS
//     LAYER key=value ...      LAYER: sine square triangle saw noise
//   end
//
// Layer keys: start length amp freq to (the frequency at the layer's end, swept
// exponentially) attack decay (exponential, seconds; 0 = held) release (a linear fade at the
// end) lowpass highpass (one-pole filters, Hz) vibrato (Hz) depth (fraction of the pitch)
// rough (random pitch wobble, fraction) duty (square) seed.
// "level L" sets the loudness (root mean square, fraction of full scale; 0.2 if not given);
// the peak never exceeds 0.8 of full scale. The mix is faded in and out over 4 ms and starts
// and ends on silence (128).
#include "sounds.h"

#include <algorithm>
#include <cmath>

#include "common.h"

namespace kwassets {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Layer {
  std::string type;
  double start = 0, length = -1, amp = 0.5, freq = 440, to = -1, attack = 0.002, decay = 0,
         release = 0.01, lowpass = 0, highpass = 0, vibrato = 0, depth = 0, rough = 0, duty = 0.5;
  int seed = 1;
};

double Onepole(double cutoff) {
  return 1 - std::exp(-2 * kPi * cutoff / kRate);
}

void Render(const Layer& L, std::vector<double>& out) {
  const int first = int(std::lround(L.start * kRate));
  const int count = L.length > 0 ? int(std::lround(L.length * kRate)) : int(out.size()) - first;
  Rng rng(uint64_t(L.seed));
  double phase = 0, low = 0, highIn = 0, highOut = 0, wobble = 0;
  const double a = L.lowpass > 0 ? Onepole(L.lowpass) : 1;
  const double hp = L.highpass > 0 ? std::exp(-2 * kPi * L.highpass / kRate) : 0;
  for (int i = 0; i < count && first + i < int(out.size()); ++i) {
    const double t = double(i) / kRate, len = double(count) / kRate;
    double f = L.freq;
    if (L.to > 0) f = L.freq * std::pow(L.to / L.freq, t / len);
    if (L.vibrato > 0) f *= 1 + L.depth * std::sin(2 * kPi * L.vibrato * t);
    if (L.rough > 0) {
      wobble += (rng.Signed() - wobble) * 0.02;
      f *= 1 + L.rough * wobble * 4;
    }
    phase += f / kRate;
    phase -= std::floor(phase);
    double v;
    if (L.type == "sine")
      v = std::sin(2 * kPi * phase);
    else if (L.type == "square")
      v = phase < L.duty ? 1 : -1;
    else if (L.type == "triangle")
      v = 4 * std::fabs(phase - 0.5) - 1;
    else if (L.type == "saw")
      v = 2 * phase - 1;
    else
      v = rng.Signed();
    low += (v - low) * a;
    v = low;
    if (L.highpass > 0) {
      double y = hp * (highOut + v - highIn);
      highIn = v;
      highOut = y;
      v = y;
    }
    double env = L.attack > 0 ? std::min(1.0, t / L.attack) : 1;
    if (L.decay > 0) env *= std::exp(-t / L.decay);
    if (L.release > 0 && len - t < L.release) env *= std::max(0.0, (len - t) / L.release);
    out[size_t(first + i)] += v * env * L.amp;
  }
}

Layer ParseLayer(const Source& src, const Line& line) {
  static const char* kTypes[] = {"sine", "square", "triangle", "saw", "noise"};
  Layer L;
  L.type = line.words[0];
  if (std::none_of(std::begin(kTypes), std::end(kTypes),
                   [&](const char* t) { return L.type == t; }))
    src.Error(line, "unknown layer " + L.type);
  for (size_t i = 1; i < line.words.size(); ++i) {
    const std::string& w = line.words[i];
    size_t eq = w.find('=');
    if (eq == std::string::npos) src.Error(line, "expected key=value: " + w);
    std::string key = w.substr(0, eq);
    double v = ToReal(src, line, w.substr(eq + 1));
    if (key == "start")
      L.start = v;
    else if (key == "length")
      L.length = v;
    else if (key == "amp")
      L.amp = v;
    else if (key == "freq")
      L.freq = v;
    else if (key == "to")
      L.to = v;
    else if (key == "attack")
      L.attack = v;
    else if (key == "decay")
      L.decay = v;
    else if (key == "release")
      L.release = v;
    else if (key == "lowpass")
      L.lowpass = v;
    else if (key == "highpass")
      L.highpass = v;
    else if (key == "vibrato")
      L.vibrato = v;
    else if (key == "depth")
      L.depth = v;
    else if (key == "rough")
      L.rough = v;
    else if (key == "duty")
      L.duty = v;
    else if (key == "seed")
      L.seed = int(v);
    else
      src.Error(line, "unknown key " + key);
  }
  return L;
}

std::vector<uint8_t> Finish(std::vector<double> mix, double level) {
  double peak = 1e-9, power = 0;
  for (double v : mix) {
    peak = std::max(peak, std::fabs(v));
    power += v * v;
  }
  // scaled to its level (the root mean square, as a fraction of full scale), but never
  // above a peak of 0.8: sustained tones and short blows come out about equally loud
  double gain = 0.8 / peak;
  const double rms = std::sqrt(power / std::max<size_t>(mix.size(), 1));
  if (level > 0 && rms > 0) gain = std::min(gain, level / rms);
  const int fade = kRate * 4 / 1000;
  const int n = int(mix.size());
  std::vector<uint8_t> out(mix.size());
  for (int i = 0; i < n; ++i) {
    double g = gain;
    if (i < fade) g *= double(i) / fade;
    if (n - 1 - i < fade) g *= double(n - 1 - i) / fade;
    out[size_t(i)] = uint8_t(std::clamp(128 + int(std::lround(mix[size_t(i)] * g * 127)), 1, 255));
  }
  return out;
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void PutId(std::vector<uint8_t>& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(id[i]));
}

}  // namespace

std::map<std::string, std::vector<uint8_t>> MakeSounds(const std::filesystem::path& path) {
  Source src(path);
  std::map<std::string, std::vector<uint8_t>> sounds;
  while (const Line* line = src.NextWords()) {
    if (line->words[0] != "sound" || line->words.size() != 2)
      src.Error(*line, "expected: sound NAME");
    const Line head = *line;
    std::vector<double> mix;
    std::vector<Layer> layers;
    double length = 0, level = 0.2;
    for (;;) {
      const Line* l = src.NextWords();
      if (!l) src.Error(head, "sound without end");
      if (l->words[0] == "end") break;
      if (l->words[0] == "length" && l->words.size() == 2) {
        length = ToReal(src, *l, l->words[1]);
        if (length <= 0 || length * kRate > 65000) src.Error(*l, "length out of range");
      } else if (l->words[0] == "level" && l->words.size() == 2) {
        level = ToReal(src, *l, l->words[1]);
      } else {
        layers.push_back(ParseLayer(src, *l));
      }
    }
    if (length <= 0 || layers.empty()) src.Error(head, "a sound needs a length and layers");
    mix.assign(size_t(std::lround(length * kRate)), 0.0);
    for (const auto& L : layers) Render(L, mix);
    if (!sounds.emplace(head.words[1], Finish(mix, level)).second)
      src.Error(head, "sound made twice");
  }
  return sounds;
}

std::vector<uint8_t> WavFile(const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> b;
  const uint32_t size = uint32_t(samples.size()), pad = size % 2;
  PutId(b, "RIFF");
  Put32(b, 4 + 8 + 16 + 8 + size + pad);
  PutId(b, "WAVE");
  PutId(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);      // PCM
  Put16(b, 1);      // mono
  Put32(b, kRate);  // frames per second
  Put32(b, kRate);  // bytes per second
  Put16(b, 1);      // block align
  Put16(b, 8);      // bits per sample
  PutId(b, "data");
  Put32(b, size);
  b.insert(b.end(), samples.begin(), samples.end());
  if (pad) b.push_back(128);
  return b;
}

}  // namespace kwassets

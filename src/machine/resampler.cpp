// A band-limited interpolator for the card's output: each output frame is the input under a
// Kaiser-windowed sinc, cut off a little below the lower of the two rates' Nyquist limits.
// The kernel is tabulated once per ratio and interpolated linearly between its entries.
#include <algorithm>
#include <cmath>
#include <vector>

#include "samplerate.h"

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr int ZeroCrossings = 24;   // of the kernel on either side, at the cut-off
constexpr int TableSteps = 128;     // table entries per zero crossing
constexpr double PassBand = 0.91;   // cut-off as a share of the lower Nyquist limit
constexpr double KaiserBeta = 9.0;  // about 90 dB down in the stop band

double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
    if (term < 1e-12 * sum) break;
  }
  return sum;
}

}  // namespace

struct SRC_STATE_tag {
  src_callback_t callback = nullptr;
  void* data = nullptr;
  int channels = 1;
  // Input frames from frame `first` on, interleaved; frames before 0 are silence.
  std::vector<float> input;
  long long first = 0;
  long long fetched = 0;  // frames taken from the callback since the reset
  bool ended = false;
  double position = 0;  // input frame of the next output frame
  // The kernel for `ratio`: `reach` input frames either side, `table` at `step` frames apart.
  double ratio = 0;
  double reach = 0;
  double tableStep = 0;
  std::vector<float> table;

  void Prepare(double r) {
    if (r == ratio && !table.empty()) return;
    ratio = r;
    const double scale = std::min(1.0, r) * PassBand;  // cut-off, cycles per input frame x 2
    reach = ZeroCrossings / scale;
    const int entries = ZeroCrossings * TableSteps + 2;
    tableStep = reach / (entries - 2);
    table.assign(size_t(entries), 0.0f);
    const double norm = BesselI0(KaiserBeta);
    for (int i = 0; i < entries; ++i) {
      double d = i * tableStep;
      double u = d / reach;
      if (u > 1) continue;
      double x = Pi * scale * d;
      double sinc = d == 0 ? 1.0 : std::sin(x) / x;
      double window = BesselI0(KaiserBeta * std::sqrt(1 - u * u)) / norm;
      table[size_t(i)] = float(scale * sinc * window);
    }
  }

  float Kernel(double d) const {
    double t = std::abs(d) / tableStep;
    size_t i = size_t(t);
    if (i + 1 >= table.size()) return 0;
    double f = t - double(i);
    return float(table[i] + (table[i + 1] - table[i]) * f);
  }

  // Makes frames up to `last` (inclusive) present.
  void FetchTo(long long last) {
    while (fetched <= last) {
      float* frames = nullptr;
      long got = ended ? 0 : callback(data, &frames);
      if (got <= 0 || !frames) {
        ended = true;
        input.insert(input.end(), size_t(channels) * 64, 0.0f);
        fetched += 64;
        continue;
      }
      input.insert(input.end(), frames, frames + size_t(got) * size_t(channels));
      fetched += got;
    }
  }

  // Forgets frames that no later output frame reaches.
  void Trim() {
    long long keep = (long long)std::floor(position - reach) - 1;
    if (keep - first < 4096) return;
    input.erase(input.begin(), input.begin() + (keep - first) * channels);
    first = keep;
  }

  float Frame(long long index, int channel) const {
    if (index < 0 || index < first) return 0;
    return input[size_t((index - first) * channels + channel)];
  }
};

extern "C" {

SRC_STATE* src_callback_new(src_callback_t func, int, int channels, int* error, void* cb_data) {
  if (!func || channels < 1 || channels > 8) {
    if (error) *error = 1;
    return nullptr;
  }
  auto* state = new SRC_STATE_tag;
  state->callback = func;
  state->data = cb_data;
  state->channels = channels;
  if (error) *error = 0;
  return state;
}

long src_callback_read(SRC_STATE* state, double src_ratio, long frames, float* data) {
  if (!state || !data || frames <= 0 || !(src_ratio > 0)) return 0;
  state->Prepare(src_ratio);
  const double step = 1 / src_ratio;
  const int channels = state->channels;
  for (long k = 0; k < frames; ++k) {
    const double centre = state->position;
    const long long from = (long long)std::ceil(centre - state->reach);
    const long long to = (long long)std::floor(centre + state->reach);
    state->FetchTo(to);
    for (int c = 0; c < channels; ++c) data[k * channels + c] = 0;
    for (long long i = std::max<long long>(from, 0); i <= to; ++i) {
      float w = state->Kernel(double(i) - centre);
      for (int c = 0; c < channels; ++c) data[k * channels + c] += w * state->Frame(i, c);
    }
    state->position += step;
  }
  state->Trim();
  return frames;
}

int src_reset(SRC_STATE* state) {
  if (!state) return 1;
  state->input.clear();
  state->first = 0;
  state->fetched = 0;
  state->ended = false;
  state->position = 0;
  return 0;
}

SRC_STATE* src_delete(SRC_STATE* state) {
  delete state;
  return nullptr;
}

}  // extern "C"

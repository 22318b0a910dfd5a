// The I3DL2-style reverb: input low-pass, pre-delay with early taps, allpass
// diffusers and an eight-line feedback delay network with damping.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "src/audio/audio.h"
#include "src/audio/audio_internal.h"

using namespace lsexp;

namespace {

constexpr int kPreDelay = 21184;
// A run's diffuser outputs and comb outputs.
constexpr size_t kScratch = AUDIO_BLOCK * (1 + 8);
constexpr int kAllpassLengths[4] = {142, 107, 379, 277};
constexpr int kCombLengths[8] = {1427, 1777, 1973, 2099, 2269, 2557, 2879, 3251};

// The eight combs' outputs times the 8 x 8 Sylvester Hadamard matrix (row k,
// column j: -1 to the number of bits k and j share), as three butterfly
// stages: 24 additions in place of 56, for samples (float) and lanes alike.
template <class T>
void hadamard8(const T* c, T* y) {
  T a[8], b[8];
  for (int j = 0; j < 8; j += 2) a[j] = c[j] + c[j + 1], a[j + 1] = c[j] - c[j + 1];
  for (int j : {0, 1, 4, 5}) b[j] = a[j] + a[j + 2], b[j + 2] = a[j] - a[j + 2];
  for (int j = 0; j < 4; ++j) y[j] = b[j] + b[j + 4], y[j + 4] = b[j] - b[j + 4];
}

float one_pole(double w, double x) {
  if (x >= 0.9999) return 1.0f;
  double a = 1 - std::cos(w) * x * x;
  double b = 1 - x * x;
  return static_cast<float>(1 - (a - std::sqrt(std::max(a * a - b * b, 0.0))) / b);
}

int tap(double seconds) {
  int t = static_cast<int>(seconds * AUDIO_RATE);
  return t < 2 ? 1 : t;
}

void read_preset_form(Audio* e, SexpRef r) {
  if (!sexp_is_list(r) || sexp_child_count(r) == 0) return;
  if (!sexp_atom_is(sexp_head(r), "reverb-preset")) {
    uint32_t n = sexp_child_count(r);
    for (uint32_t i = 0; i < n; ++i) read_preset_form(e, sexp_child(r, i));
    return;
  }
  NamedReverbPreset p;
  p.name = sexp_find_string(r, "name").value_or("");
  auto i32 = [&](const char* key, int32_t& out) {
    long x;
    if (audio_int_value(r, key, x)) out = static_cast<int32_t>(x);
  };
  // Gains are 10^(mB / 2000): past the I3DL2 maximum they soon overflow to
  // infinity, and the mixer's clamp would then silence everything after.
  std::string held;
  auto millibels = [&](const char* key, int32_t& out, long most) {
    long x;
    if (!audio_int_value(r, key, x)) return;
    const long in_range = std::clamp(x, -10000L, most);
    if (in_range != x) {
      held += std::string(held.empty() ? "" : ", ") + key + " " + std::to_string(x) + " held to " +
              std::to_string(in_range);
    }
    out = static_cast<int32_t>(in_range);
  };
  auto f32 = [&](const char* key, float& out) {
    float x;
    if (audio_float_value(r, key, x)) out = x;
  };
  ReverbPreset& q = p.preset;
  millibels("room", q.room, 0);
  i32("room-hf", q.room_hf);
  f32("room-rolloff", q.room_rolloff);
  f32("decay-time", q.decay_time);
  f32("decay-hf-ratio", q.decay_hf_ratio);
  millibels("reflections", q.reflections, 1000);
  f32("reflections-delay", q.reflections_delay);
  millibels("reverb", q.reverb, 2000);
  f32("reverb-delay", q.reverb_delay);
  f32("diffusion", q.diffusion);
  f32("density", q.density);
  f32("hf-reference", q.hf_reference);
  if (!held.empty()) SDL_Log("audio: reverb preset \"%s\": %s", p.name.c_str(), held.c_str());
  e->reverb_presets.push_back(std::move(p));
}

// A preset from a caller may carry NaN or infinity: each such field takes its
// default, so no delay turns into an undefined conversion and no decay into a
// NaN that would feed back forever.
ReverbPreset finite_preset(const ReverbPreset& in) {
  const ReverbPreset d;
  ReverbPreset p = in;
  float ReverbPreset::*fields[] = {&ReverbPreset::room_rolloff,   &ReverbPreset::decay_time,
                                   &ReverbPreset::decay_hf_ratio, &ReverbPreset::reflections_delay,
                                   &ReverbPreset::reverb_delay,   &ReverbPreset::diffusion,
                                   &ReverbPreset::density,        &ReverbPreset::hf_reference};
  for (float ReverbPreset::*f : fields)
    if (!std::isfinite(p.*f)) p.*f = d.*f;
  return p;
}

}  // namespace

void audio_reverb_init(ReverbState& r) {
  r.pre_delay.assign(kPreDelay, 0.0f);
  for (int k = 0; k < 4; ++k) {
    r.allpasses[k].buffer.assign(static_cast<size_t>(kAllpassLengths[k]), 0.0f);
    r.allpasses[k].length = kAllpassLengths[k];
    r.allpasses[k].index = 0;
  }
  for (int k = 0; k < 8; ++k) {
    r.combs[k].buffer.assign(static_cast<size_t>(kCombLengths[k]), 0.0f);
    r.combs[k].length = kCombLengths[k];
    r.combs[k].index = 0;
  }
  r.scratch.assign(kScratch, 0.0f);
  r.enabled = 0;
  audio_reverb_set_preset(r, ReverbPreset{});
}

void audio_reverb_set_preset(ReverbState& r, const ReverbPreset& given) {
  const ReverbPreset p = finite_preset(given);
  double w = 2 * 3.14159265358979323846 * std::min(static_cast<double>(p.hf_reference), 23520.0) / AUDIO_RATE;
  bool was = r.enabled != 0;
  r.preset = p;
  if (p.room < -9999) {
    r.input_gain = 0;
    r.enabled = 0;
  } else {
    r.input_gain = audio_millibel_gain(p.room);
    r.enabled = r.input_gain > 0 && (p.reflections >= -9999 || p.reverb >= -9999);
  }
  double x = p.room_hf < -9999 ? 0.0 : std::pow(10.0, std::min(p.room_hf, 0) / 2000.0);
  x = std::clamp(x, 0.0001, 1.0);
  r.input_coefficient = one_pole(w, x);
  double rd = std::clamp(static_cast<double>(p.reflections_delay), 0.0, 0.3);
  const double offsets[8] = {0, 0.0043, 0.0071, 0.0113, 0.0019, 0.0057, 0.0089, 0.0131};
  for (int k = 0; k < 8; ++k) r.early_taps[k] = tap(rd + offsets[k]);
  r.early_gain = p.reflections < -9999 ? 0.0f : audio_millibel_gain(p.reflections) * 0.5f;
  r.late_delay = tap(rd + std::clamp(static_cast<double>(p.reverb_delay), 0.0, 0.1));
  double scale = std::clamp(static_cast<double>(p.density), 0.0, 100.0) * 0.6 / 100 + 0.4;
  double decay = std::clamp(static_cast<double>(p.decay_time), 0.1, 20.0);
  double ratio = std::clamp(static_cast<double>(p.decay_hf_ratio), 0.1, 2.0);
  double mean = 0;
  for (int k = 0; k < 8; ++k) {
    ReverbComb& c = r.combs[k];
    c.length = std::max(static_cast<int>(kCombLengths[k] * scale), 64);
    c.index = c.index % c.length;
    double t = -3.0 * c.length / AUDIO_RATE;
    double feedback = std::pow(10.0, t / decay);
    double h = std::pow(10.0, t / (ratio * decay));
    c.feedback = static_cast<float>(feedback);
    c.damping_coefficient = one_pole(w, std::clamp(h / feedback, 0.0001, 1.0));
    mean += feedback;
  }
  mean /= 8;
  double late = p.reverb < -9999 ? 0.0 : std::pow(10.0, p.reverb / 2000.0);
  r.late_gain = static_cast<float>(late * std::sqrt((1 - mean * mean) * 8));
  r.allpass_coefficient = static_cast<float>(std::clamp(static_cast<double>(p.diffusion), 0.0, 100.0) * 0.7 / 100);
  if (!was && r.enabled) {
    std::fill(r.pre_delay.begin(), r.pre_delay.end(), 0.0f);
    for (auto& a : r.allpasses) std::fill(a.buffer.begin(), a.buffer.end(), 0.0f);
    for (auto& c : r.combs) {
      std::fill(c.buffer.begin(), c.buffer.end(), 0.0f);
      c.damping_state = 0;
    }
    r.input_state = 0;
  }
}

namespace {

// The reference: one sample after another, every step in the order above.
void reverb_samples(ReverbState& r, const float* send, float* out, int32_t n) {
  const int line = static_cast<int>(r.pre_delay.size());
  auto back = [&](int d) {
    int i = r.write_index - d;
    if (i < 0) i += line;
    return r.pre_delay[static_cast<size_t>(i)];
  };
  const float h = 0.35355338f;
  for (int i = 0; i < n; ++i) {
    r.input_state += (send[i] * r.input_gain - r.input_state) * r.input_coefficient;
    r.pre_delay[static_cast<size_t>(r.write_index)] = r.input_state;
    float e[8];
    for (int k = 0; k < 8; ++k) e[k] = back(r.early_taps[k]);
    float x = back(r.late_delay);
    float g = r.allpass_coefficient;
    for (ReverbAllpass& a : r.allpasses) {
      float& b = a.buffer[static_cast<size_t>(a.index)];
      float y = b - g * x;
      b = x + g * y;
      x = y;
    }
    float S = x;
    float c[8];
    for (int k = 0; k < 8; ++k) {
      ReverbComb& q = r.combs[k];
      q.damping_state += (q.buffer[static_cast<size_t>(q.index)] - q.damping_state) * q.damping_coefficient;
      c[k] = q.damping_state * q.feedback;
    }
    float mixed[8];
    hadamard8(c, mixed);
    for (int k = 0; k < 8; ++k) {
      float sign = (k == 1 || k == 4 || k == 7) ? -1.0f : 1.0f;
      r.combs[k].buffer[static_cast<size_t>(r.combs[k].index)] = h * mixed[k] + sign * h * S;
    }
    out[2 * i] += (c[0] + c[2] + c[4] + c[6]) * 0.5f * r.late_gain + (e[0] - e[1] + e[2] - e[3]) * r.early_gain;
    out[2 * i + 1] += (c[1] + c[3] + c[5] + c[7]) * 0.5f * r.late_gain + (e[4] - e[5] + e[6] - e[7]) * r.early_gain;
    if (++r.write_index >= line) r.write_index = 0;
    for (ReverbAllpass& a : r.allpasses)
      if (++a.index >= a.length) a.index = 0;
    for (ReverbComb& q : r.combs)
      if (++q.index >= q.length) q.index = 0;
  }
}

#if defined(__SSE2__)
typedef float Lanes __attribute__((vector_size(16)));

template <class T>
T load(const float* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void store(float* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Bit for bit the same as reverb_samples over a run in which no delay line,
// tap or comb wraps. Within such a run every line and comb slot is touched
// once: a comb slot is read and rewritten in the same sample, a tap reads
// what an earlier sample wrote (taps reach back one sample or more, and
// the line is far longer than a run). So each step runs over the whole run
// in turn, four samples at a time where samples are independent; only the
// input low-pass and the eight damping states (a lane per comb) go sample
// by sample. The diffusers, which take the late tap straight from the line,
// are shorter than a block: they go over the run in sample order, in
// stretches up to the nearest wrap, so a slot written early in the run is
// read later in it as one sample after another would. The early taps are
// read where the comb mix adds them to the output. Every value is made by
// the same operations in the same order as in reverb_samples.
// What a run reads of the state, held apart from it: the stores below go
// through memcpy, which may alias anything, so fields read from the state
// would be fetched again after each store.
struct RunView {
  const float* tap[9];
  float* comb[8];
  float early_gain, late_gain;
};

// The four diffusers in order over four samples (or one) of x in place, from
// slots b[k] + i.
template <class T>
void diffuse_lanes(float* const* b, const float* in, float* x, float g, int i) {
  T y = load<T>(in + i);
  for (int k = 0; k < 4; ++k) {
    const T z = load<T>(b[k] + i) - g * y;
    store(b[k] + i, y + g * z);
    y = z;
  }
  store(x + i, y);
}

// All four diffusers in one pass, in stretches in which none wraps: each
// slot is then touched once a stretch, and a slot written in one is read a
// diffuser's length later in another, as diffuser after diffuser over the
// whole run would leave them.
void diffuse(ReverbState& r, const float* in, float* x, int n) {
  const float g = r.allpass_coefficient;
  for (int i = 0; i < n;) {
    int len = n - i;
    for (const ReverbAllpass& a : r.allpasses) len = std::min(len, a.length - a.index);
    float* b[4];
    for (int k = 0; k < 4; ++k) b[k] = r.allpasses[k].buffer.data() + r.allpasses[k].index;
    const float* const from = in + i;
    float* const y = x + i;
    int j = 0;
    for (; j + 4 <= len; j += 4) diffuse_lanes<Lanes>(b, from, y, g, j);
    for (; j < len; ++j) diffuse_lanes<float>(b, from, y, g, j);
    i += len;
    for (ReverbAllpass& a : r.allpasses) {
      a.index += len;
      if (a.index >= a.length) a.index = 0;
    }
  }
}

// Adds a sample's (or four samples') left and right into the interleaved output.
inline void add_out(float* out, int i, float left, float right) {
  out[2 * i] += left;
  out[2 * i + 1] += right;
}

inline void add_out(float* out, int i, Lanes left, Lanes right) {
  float* o = out + 2 * i;
  const __m128 l = (__m128)left, r = (__m128)right;
  store(o, load<Lanes>(o) + (Lanes)_mm_unpacklo_ps(l, r));
  store(o + 4, load<Lanes>(o + 4) + (Lanes)_mm_unpackhi_ps(l, r));
}

template <class T>
void comb_lanes(const RunView& v, const T* c, const float* S, float* out, int i) {
  T e[8];
  for (int k = 0; k < 8; ++k) e[k] = load<T>(v.tap[k] + i);
  const T early_left = (e[0] - e[1] + e[2] - e[3]) * v.early_gain;
  const T early_right = (e[4] - e[5] + e[6] - e[7]) * v.early_gain;
  const float h = 0.35355338f;
  const T s = load<T>(S + i);
  T mixed[8];
  hadamard8(c, mixed);
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) {
    float sign = (k == 1 || k == 4 || k == 7) ? -1.0f : 1.0f;
    store(v.comb[k] + i, h * mixed[k] + sign * h * s);
  }
  add_out(out, i, (c[0] + c[2] + c[4] + c[6]) * 0.5f * v.late_gain + early_left,
          (c[1] + c[3] + c[5] + c[7]) * 0.5f * v.late_gain + early_right);
}

void reverb_run(ReverbState& r, const float* send, float* out, int n) {
  const int line = static_cast<int>(r.pre_delay.size());
  float* x = r.scratch.data();
  auto combs = reinterpret_cast<float(*)[8]>(x + AUDIO_BLOCK);
  float* pre = r.pre_delay.data();
  float input = r.input_state;
  const float input_gain = r.input_gain, input_coefficient = r.input_coefficient;
  alignas(16) float state[8], coefficient[8], feedback[8];
  const float* comb[8];
  for (int k = 0; k < 8; ++k) {
    state[k] = r.combs[k].damping_state;
    coefficient[k] = r.combs[k].damping_coefficient;
    feedback[k] = r.combs[k].feedback;
    comb[k] = r.combs[k].buffer.data() + r.combs[k].index;
  }
  __m128 D0 = _mm_load_ps(state), D1 = _mm_load_ps(state + 4);
  const __m128 C0 = _mm_load_ps(coefficient), C1 = _mm_load_ps(coefficient + 4);
  const __m128 F0 = _mm_load_ps(feedback), F1 = _mm_load_ps(feedback + 4);
  // The input low-pass and the combs' damping are chains of dependent
  // operations that touch nothing of each other's (the comb lines are read
  // before any of this run's writes): one loop lets each run while the
  // other waits.
  float* write = pre + r.write_index;
  auto damp = [&](int at, __m128 in0, __m128 in1) {
    input += (send[at] * input_gain - input) * input_coefficient;
    write[at] = input;
    D0 = _mm_add_ps(D0, _mm_mul_ps(_mm_sub_ps(in0, D0), C0));
    D1 = _mm_add_ps(D1, _mm_mul_ps(_mm_sub_ps(in1, D1), C1));
    _mm_storeu_ps(combs[at], _mm_mul_ps(D0, F0));
    _mm_storeu_ps(combs[at] + 4, _mm_mul_ps(D1, F1));
  };
  int i = 0;
  // Four samples of each line at a time, turned into four samples' inputs
  // (a lane per comb); the steps then go sample by sample as before.
  for (; i + 4 <= n; i += 4) {
    __m128 a0 = _mm_loadu_ps(comb[0] + i), b0 = _mm_loadu_ps(comb[1] + i);
    __m128 u0 = _mm_loadu_ps(comb[2] + i), w0 = _mm_loadu_ps(comb[3] + i);
    __m128 a1 = _mm_loadu_ps(comb[4] + i), b1 = _mm_loadu_ps(comb[5] + i);
    __m128 u1 = _mm_loadu_ps(comb[6] + i), w1 = _mm_loadu_ps(comb[7] + i);
    _MM_TRANSPOSE4_PS(a0, b0, u0, w0);
    _MM_TRANSPOSE4_PS(a1, b1, u1, w1);
    damp(i, a0, a1);
    damp(i + 1, b0, b1);
    damp(i + 2, u0, u1);
    damp(i + 3, w0, w1);
  }
  for (; i < n; ++i)
    // Built in registers: float stores read back as a vector would stall.
    damp(i, _mm_setr_ps(comb[0][i], comb[1][i], comb[2][i], comb[3][i]),
         _mm_setr_ps(comb[4][i], comb[5][i], comb[6][i], comb[7][i]));
  _mm_store_ps(state, D0);
  _mm_store_ps(state + 4, D1);
  r.input_state = input;
  RunView view;
  for (int k = 0; k < 9; ++k) {
    int at = r.write_index - (k < 8 ? r.early_taps[k] : r.late_delay);
    view.tap[k] = pre + (at < 0 ? at + line : at);
  }
  for (int k = 0; k < 8; ++k) view.comb[k] = r.combs[k].buffer.data() + r.combs[k].index;
  view.early_gain = r.early_gain;
  view.late_gain = r.late_gain;
  diffuse(r, view.tap[8], x, n);
  for (i = 0; i + 4 <= n; i += 4) {
    // c[k] holds comb k's four samples.
    __m128 c[8];
    for (int q = 0; q < 8; q += 4) {
      __m128 a = _mm_loadu_ps(combs[i] + q), b = _mm_loadu_ps(combs[i + 1] + q);
      __m128 u = _mm_loadu_ps(combs[i + 2] + q), v = _mm_loadu_ps(combs[i + 3] + q);
      _MM_TRANSPOSE4_PS(a, b, u, v);
      c[q] = a, c[q + 1] = b, c[q + 2] = u, c[q + 3] = v;
    }
    Lanes l[8];
    std::memcpy(l, c, sizeof l);
    comb_lanes<Lanes>(view, l, x, out, i);
  }
  for (; i < n; ++i) comb_lanes<float>(view, combs[i], x, out, i);
  auto step = [n](int32_t& index, int32_t length) {
    index += n;
    if (index >= length) index -= length;
  };
  step(r.write_index, line);
  for (int k = 0; k < 8; ++k) {
    r.combs[k].damping_state = state[k];
    step(r.combs[k].index, r.combs[k].length);
  }
}

// The longest run from here on in which nothing wraps.
int reverb_run_length(const ReverbState& r, int n) {
  const int line = static_cast<int>(r.pre_delay.size());
  int most = std::min(n, AUDIO_BLOCK);
  most = std::min(most, line - r.write_index);
  for (int k = 0; k < 9; ++k) {
    int at = r.write_index - (k < 8 ? r.early_taps[k] : r.late_delay);
    most = std::min(most, line - (at < 0 ? at + line : at));
  }
  for (const ReverbComb& q : r.combs) most = std::min(most, q.length - q.index);
  return most;
}
#endif

}  // namespace

void audio_reverb_process(ReverbState& r, const float* send, float* out, int32_t n) {
#if defined(__SSE2__)
  if (r.wide && r.scratch.size() == kScratch) {
    for (int done = 0; done < n;) {
      int k = reverb_run_length(r, n - done);
      reverb_run(r, send + done, out + 2 * done, k);
      done += k;
    }
    return;
  }
#endif
  reverb_samples(r, send, out, n);
}

void Audio::load_reverb_presets() {
  std::string path = data_root + "/audio/reverb.sexp";
  SexpDocument doc;
  if (audio_load_sexp(path, doc))
    for (size_t i = 0; i < sexp_doc_size(doc); ++i) read_preset_form(this, sexp_doc_form(doc, i));
  SDL_Log("audio: %d reverb presets", static_cast<int>(reverb_presets.size()));
}

bool Audio::find_reverb_preset(const std::string& name, ReverbPreset& out) const {
  for (const NamedReverbPreset& p : reverb_presets)
    if (p.name == name) {
      out = p.preset;
      return true;
    }
  return false;
}

void Audio::set_reverb(const ReverbPreset& preset) {
  AudioCommand c;
  c.kind = AudioCommandKind::reverb;
  c.preset = preset;
  post(c);
}

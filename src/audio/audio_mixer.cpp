// The mixer: voices, release tails, reverb and streams into float stereo at
// 48 kHz; the volume curve, 3D gain and the listener.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include "src/audio/audio.h"
#include "src/audio/audio_internal.h"

using namespace lsexp;

namespace {

constexpr double kPi = 3.14159265358979323846;

Vec3 normalised(Vec3 v) {
  float l = mat4_vec3_length(v);
  if (l <= 1e-6f) return v;
  return {v.x / l, v.y / l, v.z / l};
}

inline float sample_at(const Cue& c, int32_t i, int32_t next, double t, int ch) {
  const int16_t* s = c.samples.data();
  int n = c.channels;
  float a = s[static_cast<size_t>(i) * n + ch];
  float b = s[static_cast<size_t>(next) * n + ch];
  return static_cast<float>(((b - a) * t + a) / 32768.0);
}

inline void interpolate(const Cue& c, double p, bool loop, float& left, float& right) {
  int32_t i = static_cast<int32_t>(p);
  double t = p - i;
  int32_t next = i + 1 < c.frames ? i + 1 : (loop ? 0 : i);
  left = sample_at(c, i, next, t, 0);
  right = c.channels == 2 ? sample_at(c, i, next, t, 1) : left;
}

float bank_gain(const Audio* e, const SoundBank& b) {
  int level = static_cast<int>(static_cast<float>(e->mixer.effects_level) * b.volume) % 256;
  if (level < 0) level += 256;
  return audio_millibel_gain(e->volume_curve[level]);
}

// The groups of a cue gathered before they are mixed: two full ones can go
// through AVX together.
constexpr int kInFlight = 2;

// Up to four voices of one cue and their per-block state, a lane per voice,
// so the wide path loads each field of the four as one vector.
struct alignas(16) VoiceGroup {
  double p[4], step[4];
  float gl[4], gr[4], gs[4], dl[4], dr[4], ds[4];
  float coefficient[4], state[4];
  int32_t loop[4], active[4];  // all bits set when on
  MixVoice* v[4];
  int vi[4];
};

// Fills lane k of r; inv is 1 / n where n is a power of two (whole blocks),
// else 0.
void voice_begin(const Audio* e, const Cue& cue, MixVoice& v, int vi, float G, int n, float inv, VoiceGroup& r, int k) {
  const MixerState& m = e->mixer;
  float tl, tr, ts, coefficient;
  if (cue.is3d) {
    // Worked out again only when the voice or the listener moved. The key's
    // parts are compared where they lie (a copy read back in other widths
    // would wait on its stores).
    const Vec3* key[4] = {&v.position, &m.listener.position, &m.listener.right, &m.listener.forward};
    uint64_t moved = 0;
    for (int i = 0; i < 4; ++i) {
      uint64_t a, b;
      uint32_t c, d;
      std::memcpy(&a, v.placed_key + 3 * i, 8);
      std::memcpy(&b, key[i], 8);
      std::memcpy(&c, v.placed_key + 3 * i + 2, 4);
      std::memcpy(&d, reinterpret_cast<const char*>(key[i]) + 8, 4);
      moved |= (a ^ b) | (c ^ d);
    }
    if (!v.placed_set || moved) {
      Vec3 d;
      mat4_vec3_sub(&d, v.position, m.listener.position);
      float dist = mat4_vec3_length(d);
      float pan = 0, front = 1;
      if (dist > 0.0001f) {
        pan = mat4_vec3_dot(d, m.listener.right) / dist;
        front = mat4_vec3_dot(d, m.listener.forward) / dist;
      }
      float pv = 0.9f * pan;
      float D = audio_distance_gain(m.listener.position, v.position);
      v.placed_left = std::sqrt(1 - pv) * D;
      v.placed_right = std::sqrt(1 + pv) * D;
      v.placed_cutoff = front >= 0 ? 20000.0 : 20000.0 + 15000.0 * front;
      for (int i = 0; i < 4; ++i) std::memcpy(v.placed_key + 3 * i, key[i], sizeof(Vec3));
      v.placed_set = 1;
    }
    tl = v.placed_left * G;
    tr = v.placed_right * G;
    ts = G;
    const double f = v.placed_cutoff;
    if (f != v.lowpass_cutoff) {
      v.lowpass_coefficient = static_cast<float>(1.0 - std::exp(-2.0 * kPi * f / AUDIO_RATE));
      v.lowpass_cutoff = f;
    }
    coefficient = v.lowpass_coefficient;
  } else {
    tl = tr = static_cast<float>(std::pow(10.0, -0.25)) * G;
    ts = 0;
    coefficient = 1;
    v.lowpass_cutoff = -1;
  }
  v.lowpass_coefficient = coefficient;
  if (!v.gains_set) {
    v.gain_left = tl;
    v.gain_right = tr;
    v.send = ts;
    v.gains_set = 1;
  }
  r.v[k] = &v;
  r.vi[k] = vi;
  r.p[k] = v.play_position;
  if (v.pitch != v.step_pitch || cue.rate_ratio != v.step_ratio) {
    v.step = std::pow(2.0, v.pitch / 4096.0) * cue.rate_ratio;
    v.step_pitch = v.pitch;
    v.step_ratio = cue.rate_ratio;
  }
  r.step[k] = v.step;
  r.gl[k] = v.gain_left;
  r.gr[k] = v.gain_right;
  r.gs[k] = v.send;
  // Scaling by a power of two is exact, so the product rounds as the
  // quotient does.
  auto per_frame = [&](float d) { return inv != 0 ? d * inv : d / n; };
  r.dl[k] = per_frame(tl - r.gl[k]);
  r.dr[k] = per_frame(tr - r.gr[k]);
  r.ds[k] = per_frame(ts - r.gs[k]);
  // The targets become the last gains once the block is mixed.
  v.gain_left = tl;
  v.gain_right = tr;
  v.send = ts;
  r.coefficient[k] = coefficient;
  r.state[k] = v.lowpass_state;
  r.loop[k] = v.loop != 0 ? -1 : 0;
  r.active[k] = v.active != 0 ? -1 : 0;
}

void voice_end(const VoiceGroup& r, int k) {
  r.v[k]->play_position = r.p[k];
  r.v[k]->lowpass_state = r.state[k];
  r.v[k]->active = r.active[k] ? 1 : 0;
}

// Lane k wraps its position, or stops when it does not loop.
inline void voice_wrap(Cue& cue, VoiceGroup& r, int k) {
  if (r.loop[k]) {
    r.p[k] = std::fmod(r.p[k], static_cast<double>(cue.frames));
    return;
  }
  r.active[k] = 0;
  cue.finished_serials[r.vi[k]].store(r.v[k]->serial, std::memory_order_relaxed);
}

// A voice's sample: ((s[next] - s[i]) t + s[i]) / 32768 in single
// precision, t rounded to a float from the exact p - i. Release tails keep
// the double blend of interpolate.
inline float voice_sample(const int16_t* s, size_t i, size_t next, float t) {
  float d = static_cast<float>(s[next] - s[i]);
  return (d * t + static_cast<float>(s[i])) * (1.0f / 32768.0f);
}

inline void voice_interpolate(const Cue& c, double p, bool loop, float& left, float& right) {
  int32_t i = static_cast<int32_t>(p);
  float t = static_cast<float>(p - i);
  int32_t next = i + 1 < c.frames ? i + 1 : (loop ? 0 : i);
  const int16_t* s = c.samples.data();
  size_t n = static_cast<size_t>(c.channels), a = static_cast<size_t>(i) * n, b = static_cast<size_t>(next) * n;
  left = voice_sample(s, a, b, t);
  right = n == 2 ? voice_sample(s, a + 1, b + 1, t) : left;
}

// Frames [j0, j1) of lane k, a frame at a time.
void voice_frames(Cue& cue, VoiceGroup& r, int k, float* out, float* send, int j0, int j1) {
  const bool is3d = cue.is3d != 0, stereo = cue.channels == 2, loop = r.loop[k] != 0;
  double p = r.p[k];
  const double step = r.step[k];
  float gl = r.gl[k], gr = r.gr[k], gs = r.gs[k], state = r.state[k];
  const float dl = r.dl[k], dr = r.dr[k], ds = r.ds[k], coefficient = r.coefficient[k];
  for (int j = j0; j < j1 && r.active[k]; ++j) {
    gl += dl;
    gr += dr;
    gs += ds;
    float left, right;
    voice_interpolate(cue, p, loop, left, right);
    if (is3d) {
      float mono = stereo ? (left + right) * 0.5f : left;
      state += (mono - state) * coefficient;
      left = right = state;
      send[j] += gs * mono;
    }
    out[2 * j] += left * gl;
    out[2 * j + 1] += right * gr;
    p += step;
    if (p >= cue.frames) {
      r.p[k] = p;
      voice_wrap(cue, r, k);
      p = r.p[k];
    }
  }
  r.p[k] = p;
  r.gl[k] = gl, r.gr[k] = gr, r.gs[k] = gs;
  r.state[k] = state;
}

#if defined(__SSE2__)
// Two positions truncated to whole frames, as doubles, from their truncated
// integers i. With kRound, SSE4.1's roundpd truncates them directly (the same
// values for positions from +0 up to 2^31): converting i back takes the shuffle port,
// which the voice loops keep busiest. The instruction is written out so only
// the dispatched copies use it.
template <bool kRound>
inline __m128d truncated(__m128d q, __m128i i) {
  if constexpr (kRound) {
    __m128d r;
    asm("roundpd $11, %1, %0" : "=x"(r) : "x"(q));  // toward zero, no inexact flag
    return r;
  } else {
    return _mm_cvtepi32_pd(i);
  }
}

// Four voices of one cue side by side, four frames at a time: the same
// operations in the same order as voice_frames, one lane per voice. The
// lanes' contributions are added to the output in voice order, so the sums
// round as they do one voice after another. Lanes past their end add +0,
// which leaves every sum as it is (the output and send start at +0).
template <bool kThreeD, bool kStereo, bool kRound>
int voice_quad(Cue& cue, VoiceGroup& q, int lanes, float* out, float* send, int n, int j0) {
  const int16_t* s = cue.samples.data();
  const int frames = cue.frames;
  // Lanes past the group's voices repeat its first voice and stay dead
  // (mix_group fills them).
  auto ints = [](const int32_t* x) { return _mm_load_si128(reinterpret_cast<const __m128i*>(x)); };
  __m128d p01 = _mm_load_pd(q.p), p23 = _mm_load_pd(q.p + 2);
  const __m128d s01 = _mm_load_pd(q.step), s23 = _mm_load_pd(q.step + 2);
  const __m128d fr = _mm_set1_pd(static_cast<double>(frames));
  __m128 GL = _mm_load_ps(q.gl), GR = _mm_load_ps(q.gr), GS = _mm_load_ps(q.gs);
  const __m128 DL = _mm_load_ps(q.dl), DR = _mm_load_ps(q.dr), DS = _mm_load_ps(q.ds);
  const __m128 CO = _mm_load_ps(q.coefficient);
  __m128 ST = _mm_load_ps(q.state);
  __m128i ACT = ints(q.active);
  const __m128i LOOP = ints(q.loop);
  const __m128i FR = _mm_set1_epi32(frames), ONE = _mm_set1_epi32(1);
  const __m128 unit = _mm_set1_ps(1.0f / 32768.0f);
  // As voice_sample: the samples and their difference are whole numbers,
  // exact in floats.
  auto unscaled = [&](__m128i a, __m128i b, __m128 t) {
    __m128 d = _mm_cvtepi32_ps(_mm_sub_epi32(b, a));
    return _mm_add_ps(_mm_mul_ps(d, t), _mm_cvtepi32_ps(a));
  };
  auto blend = [&](__m128i a, __m128i b, __m128 t) { return _mm_mul_ps(unscaled(a, b, t), unit); };
  // Frames i and i + 1 of each lane, read as one 4-byte (mono) or 8-byte
  // (stereo) load: A holds frame i, B frame i + 1, a channel per 16 bits.
  auto pairs = [&](const int32_t* ia, __m128i& A, __m128i& B) {
    if (kStereo) {
      auto quad = [&](int at) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 2 * static_cast<size_t>(at)));
      };
      __m128i x01 = _mm_unpacklo_epi32(quad(ia[0]), quad(ia[1]));
      __m128i x23 = _mm_unpacklo_epi32(quad(ia[2]), quad(ia[3]));
      A = _mm_unpacklo_epi64(x01, x23);
      B = _mm_unpackhi_epi64(x01, x23);
    } else {
      auto pair = [&](int at) {
        int32_t x;
        std::memcpy(&x, s + static_cast<size_t>(at), 4);
        return x;
      };
      __m128i x = _mm_set_epi32(pair(ia[3]), pair(ia[2]), pair(ia[1]), pair(ia[0]));
      A = _mm_madd_epi16(x, _mm_set1_epi32(1));
      B = _mm_srai_epi32(x, 16);
    }
  };
  // The low 16 bits sign-extended in one step: low x 1 + high x 0.
  auto low16 = [](__m128i x) { return _mm_madd_epi16(x, _mm_set1_epi32(1)); };
  auto high16 = [](__m128i x) { return _mm_srai_epi32(x, 16); };
  // A frame's gain ramps, then each lane's frame index and fraction.
  auto begin_frame = [&](__m128d q01, __m128d q23, __m128i& i, __m128& t) {
    GL = _mm_add_ps(GL, DL);
    GR = _mm_add_ps(GR, DR);
    if (kThreeD) GS = _mm_add_ps(GS, DS);  // a 2D send stays 0
    i = _mm_unpacklo_epi64(_mm_cvttpd_epi32(q01), _mm_cvttpd_epi32(q23));
    __m128d t01 = _mm_sub_pd(q01, _mm_cvtepi32_pd(i));
    __m128d t23 = _mm_sub_pd(q23, _mm_cvtepi32_pd(_mm_unpackhi_epi64(i, i)));
    t = _mm_movelh_ps(_mm_cvtpd_ps(t01), _mm_cvtpd_ps(t23));
  };
  // The same in safe runs: each pair's two indices come out as one 64-bit
  // move, split in general registers, so the vector units skip the shuffles.
  // Without a ramp (every step +0) the gains stay as they are.
  auto begin_safe = [&]<bool kRamp>(__m128d q01, __m128d q23, int32_t* ia, __m128& t) {
    if (kRamp) {
      GL = _mm_add_ps(GL, DL);
      GR = _mm_add_ps(GR, DR);
      if (kThreeD) GS = _mm_add_ps(GS, DS);  // a 2D send stays 0
    }
    __m128i i01 = _mm_cvttpd_epi32(q01), i23 = _mm_cvttpd_epi32(q23);
    auto lo = static_cast<uint64_t>(_mm_cvtsi128_si64(i01)), hi = static_cast<uint64_t>(_mm_cvtsi128_si64(i23));
    ia[0] = static_cast<int32_t>(lo), ia[1] = static_cast<int32_t>(lo >> 32);
    ia[2] = static_cast<int32_t>(hi), ia[3] = static_cast<int32_t>(hi >> 32);
    __m128d t01 = _mm_sub_pd(q01, truncated<kRound>(q01, i01)), t23 = _mm_sub_pd(q23, truncated<kRound>(q23, i23));
    t = _mm_movelh_ps(_mm_cvtpd_ps(t01), _mm_cvtpd_ps(t23));
  };
  // One frame's low-pass (3D) and gains; lanes that are not live give +0
  // and keep their low-pass state.
  auto shade = [&]<bool kAll>(__m128 L, __m128 R, __m128 live, __m128& tl, __m128& tr, __m128& ts,
                              const __m128* given_mono = nullptr) {
    auto keep = [&](__m128 x) { return kAll ? x : _mm_and_ps(live, x); };
    if (kThreeD) {
      __m128 mono = given_mono ? *given_mono : kStereo ? _mm_mul_ps(_mm_add_ps(L, R), _mm_set1_ps(0.5f)) : L;
      __m128 nst = _mm_add_ps(ST, _mm_mul_ps(_mm_sub_ps(mono, ST), CO));
      ST = kAll ? nst : _mm_or_ps(_mm_and_ps(live, nst), _mm_andnot_ps(live, ST));
      L = R = ST;
      ts = keep(_mm_mul_ps(GS, mono));
    }
    tl = keep(_mm_mul_ps(L, GL));
    tr = keep(_mm_mul_ps(R, GR));
  };
  // Adds four frames of the lanes to the output in voice order.
  auto emit = [&]<bool kAll>(int at, __m128* tl, __m128* tr, __m128* ts) {
    const int count = kAll ? 4 : lanes;
    _MM_TRANSPOSE4_PS(tl[0], tl[1], tl[2], tl[3]);
    _MM_TRANSPOSE4_PS(tr[0], tr[1], tr[2], tr[3]);
    float* o = out + 2 * at;
    __m128 o0 = _mm_loadu_ps(o), o1 = _mm_loadu_ps(o + 4);
    for (int k = 0; k < count; ++k) {
      o0 = _mm_add_ps(o0, _mm_unpacklo_ps(tl[k], tr[k]));
      o1 = _mm_add_ps(o1, _mm_unpackhi_ps(tl[k], tr[k]));
    }
    _mm_storeu_ps(o, o0);
    _mm_storeu_ps(o + 4, o1);
    if (kThreeD) {
      _MM_TRANSPOSE4_PS(ts[0], ts[1], ts[2], ts[3]);
      __m128 sv = _mm_loadu_ps(send + at);
      for (int k = 0; k < count; ++k) sv = _mm_add_ps(sv, ts[k]);
      _mm_storeu_ps(send + at, sv);
    }
  };
  // Adds two frames of the lanes to the output in voice order: each lane's
  // left and right pair up, and the lanes' pairs go in one after another.
  auto emit2 = [&]<bool kAll>(int at, const __m128* tl, const __m128* tr, const __m128* ts) {
    const int count = kAll ? 4 : lanes;
    __m128 lo0 = _mm_unpacklo_ps(tl[0], tr[0]), hi0 = _mm_unpackhi_ps(tl[0], tr[0]);
    __m128 lo1 = _mm_unpacklo_ps(tl[1], tr[1]), hi1 = _mm_unpackhi_ps(tl[1], tr[1]);
    const __m128 v[4] = {_mm_movelh_ps(lo0, lo1), _mm_movehl_ps(lo1, lo0), _mm_movelh_ps(hi0, hi1),
                         _mm_movehl_ps(hi1, hi0)};
    float* o = out + 2 * at;
    __m128 x = _mm_loadu_ps(o);
    for (int k = 0; k < count; ++k) x = _mm_add_ps(x, v[k]);
    _mm_storeu_ps(o, x);
    if (kThreeD) {
      __m128 u = _mm_unpacklo_ps(ts[0], ts[1]), w = _mm_unpackhi_ps(ts[0], ts[1]);
      const __m128 e[4] = {u, _mm_movehl_ps(u, u), w, _mm_movehl_ps(w, w)};
      __m128 sv = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(send + at)));
      for (int k = 0; k < count; ++k) sv = _mm_add_ps(sv, e[k]);
      _mm_store_sd(reinterpret_cast<double*>(send + at), _mm_castps_pd(sv));
    }
  };
  // A safe run of frames [j, end): no lane wraps or ends inside it.
  auto safe_run = [&]<bool kAll, bool kRamp>(int& j, const int end, __m128d& f01, __m128d& f23, __m128d g01,
                                             __m128d g23) {
    const __m128 live = _mm_castsi128_ps(ACT);
    for (; j < end; j += 2) {
      __m128 tl[2], tr[2], ts[2];
      for (int f = 0; f < 2; ++f) {
        __m128 t;
        int32_t ia[4];
        begin_safe.template operator()<kRamp>(f01, f23, ia, t);
        __m128i A, B;
        pairs(ia, A, B);
        __m128 L, R;
        if (kThreeD && kStereo) {
          // Only the mean of the sides is heard: it scales once, exactly as
          // each side would (powers of two commute with rounding here).
          const __m128 mono = _mm_mul_ps(_mm_add_ps(unscaled(low16(A), low16(B), t), unscaled(high16(A), high16(B), t)),
                                         _mm_set1_ps(0.5f / 32768.0f));
          shade.template operator()<kAll>(mono, mono, live, tl[f], tr[f], ts[f], &mono);
          f01 = _mm_add_pd(f01, g01);
          f23 = _mm_add_pd(f23, g23);
          continue;
        }
        if (kStereo) {
          L = blend(low16(A), low16(B), t);
          R = blend(high16(A), high16(B), t);
        } else {
          L = R = blend(A, B, t);
        }
        shade.template operator()<kAll>(L, R, live, tl[f], tr[f], ts[f]);
        f01 = _mm_add_pd(f01, g01);
        f23 = _mm_add_pd(f23, g23);
      }
      emit2.template operator()<kAll>(j, tl, tr, ts);
    }
  };
  // Stereo runs over the scaled samples keep a lane pair's sides next to
  // each other: two lanes' frame i, and their differences to frame i + 1,
  // load as one vector each, so b - a is read, not worked out (the same
  // exact value).
  const float* sides = cue.scaled.data();
  // A cue without the scaled copy never reads these (and an offset from
  // its null data would be undefined).
  const float* nexts = cue.scaled.empty() ? sides : sides + 2 * static_cast<size_t>(frames);
  // As begin_safe without the gains, each -t twice: [-t0 -t0 -t1 -t1],
  // [-t2 -t2 -t3 -t3], and the indices (never negative, so zero-extended).
  // i - p is -(p - i) exactly and rounds to -float(p - i), so no copy of p
  // is needed for the subtraction.
  auto pair_lanes = [&](__m128d q01, __m128d q23, uint32_t* ia, __m128& t01, __m128& t23, bool twice = true) {
    auto one = [&](__m128d pos, uint32_t* at, __m128& t) {
      __m128i i = _mm_cvttpd_epi32(pos);
      t = _mm_cvtpd_ps(_mm_sub_pd(truncated<kRound>(pos, i), pos));
      if (twice) t = _mm_unpacklo_ps(t, t);
      auto both = static_cast<uint64_t>(_mm_cvtsi128_si64(i));
      at[0] = static_cast<uint32_t>(both), at[1] = static_cast<uint32_t>(both >> 32);
    };
    one(q01, ia, t01);
    one(q23, ia + 2, t23);
  };
  // Two 8-byte rows of a table, frames a and b, as one vector.
  auto rows = [](const float* row, uint32_t a, uint32_t b) {
    const __m128 lo = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 2 * size_t{a})));
    return _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(row + 2 * size_t{b}));
  };
  // Two lanes' blended sides, [L0 R0 L1 R1], from -t: a - d x (-t) is
  // a + d x t exactly (negation commutes with rounding). The same for one
  // lane's two frames, given frames a and b.
  auto blend_rows = [&](uint32_t a, uint32_t b, __m128 nt) {
    return _mm_sub_ps(rows(sides, a, b), _mm_mul_ps(rows(nexts, a, b), nt));
  };
  auto scaled_pair = [&](const uint32_t* ia, __m128 nt) { return blend_rows(ia[0], ia[1], nt); };
  // Two frames of four lanes' sides, each lane pair's as [L R L R] per
  // frame, into the output in voice order.
  auto add_pairs = [&](int at, int count, const __m128* c01, const __m128* c23) {
    float* o = out + 2 * at;
    __m128 x = _mm_loadu_ps(o);
    x = _mm_add_ps(x, _mm_movelh_ps(c01[0], c01[1]));
    if (count > 1) x = _mm_add_ps(x, _mm_movehl_ps(c01[1], c01[0]));
    if (count > 2) x = _mm_add_ps(x, _mm_movelh_ps(c23[0], c23[1]));
    if (count > 3) x = _mm_add_ps(x, _mm_movehl_ps(c23[1], c23[0]));
    _mm_storeu_ps(o, x);
  };
  // 3D stereo: the mean of the sides per lane, then the low-pass as before;
  // the low-passed sample goes out twice per lane, [s0 s0 s1 s1], against
  // the gains in the same order, [GL0 GR0 GL1 GR1] (the same products).
  auto safe_run_3d = [&]<bool kAll, bool kRamp>(int& j, const int end, __m128d& f01, __m128d& f23, __m128d g01,
                                                __m128d g23) {
    const int count = kAll ? 4 : lanes;
    const __m128 live = _mm_castsi128_ps(ACT);
    const __m128 live01 = _mm_castsi128_ps(_mm_unpacklo_epi32(ACT, ACT));
    const __m128 live23 = _mm_castsi128_ps(_mm_unpackhi_epi32(ACT, ACT));
    __m128 G01 = _mm_unpacklo_ps(GL, GR), G23 = _mm_unpackhi_ps(GL, GR);
    const __m128 D01 = _mm_unpacklo_ps(DL, DR), D23 = _mm_unpackhi_ps(DL, DR);
    auto keep = [&](__m128 x, __m128 m) { return kAll ? x : _mm_and_ps(m, x); };
    // Per voice: its gains twice and its lane mask in every lane.
    const __m128 W[4] = {_mm_movelh_ps(G01, G01), _mm_movehl_ps(G01, G01), _mm_movelh_ps(G23, G23),
                         _mm_movehl_ps(G23, G23)};
    const __m128 M[4] = {_mm_shuffle_ps(live, live, 0x00), _mm_shuffle_ps(live, live, 0x55),
                         _mm_shuffle_ps(live, live, 0xAA), _mm_shuffle_ps(live, live, 0xFF)};
    // Four frames a pass (runs are whole multiples of four): the output
    // takes them two at a time, the send all four once the lanes' sends
    // are turned into each voice's four frames.
    // A pass's four frames of samples need no low-pass state, so each pass
    // works out the next one's while its own low-pass runs: the chain from
    // state to state is then all that waits from pass to pass.
    auto samples = [&](__m128* mono) {
      // The four frames' indices and fractions first: they hang on the
      // positions alone.
      uint32_t ia4[4][4];
      __m128 t4[4][2];
      for (int f = 0; f < 4; ++f) {
        pair_lanes(f01, f23, ia4[f], t4[f][0], t4[f][1]);
        f01 = _mm_add_pd(f01, g01);
        f23 = _mm_add_pd(f23, g23);
      }
      for (int f = 0; f < 4; ++f) {
        const __m128 v01 = scaled_pair(ia4[f], t4[f][0]), v23 = scaled_pair(ia4[f] + 2, t4[f][1]);
        // A 3D cue's copy holds halves, so the sum of the sides is their
        // mean, exactly (L + R) x 0.5: halving commutes with each rounding.
        mono[f] = _mm_add_ps(_mm_shuffle_ps(v01, v23, _MM_SHUFFLE(2, 0, 2, 0)),
                             _mm_shuffle_ps(v01, v23, _MM_SHUFFLE(3, 1, 3, 1)));
      }
    };
    __m128 next[4];
    if (j < end) samples(next);
    for (; j < end; j += 4) {
      __m128 ts[4];
      const __m128 mono4[4] = {next[0], next[1], next[2], next[3]};
      if (j + 4 < end) samples(next);
      for (int h = 0; h < 4; h += 2) {
        __m128 c01[2], c23[2], lp[2];
        for (int f = 0; f < 2; ++f) {
          if (kRamp) {
            G01 = _mm_add_ps(G01, D01);
            G23 = _mm_add_ps(G23, D23);
            GS = _mm_add_ps(GS, DS);
          }
          const __m128 mono = mono4[h + f];
          const __m128 nst = _mm_add_ps(ST, _mm_mul_ps(_mm_sub_ps(mono, ST), CO));
          ST = kAll ? nst : _mm_or_ps(_mm_and_ps(live, nst), _mm_andnot_ps(live, ST));
          ts[h + f] = keep(_mm_mul_ps(GS, mono), live);
          if (kRamp) {
            c01[f] = keep(_mm_mul_ps(_mm_unpacklo_ps(ST, ST), G01), live01);
            c23[f] = keep(_mm_mul_ps(_mm_unpackhi_ps(ST, ST), G23), live23);
          } else {
            lp[f] = ST;
          }
        }
        if (kRamp) {
          add_pairs(j + h, count, c01, c23);
        } else {
          // Steady gains: each voice's two frames, [s s s' s'] (one shuffle
          // of the two frames' lanes) against [GL GR GL GR], go in as they lie.
          float* o = out + 2 * (j + h);
          __m128 acc = _mm_loadu_ps(o);
          acc = _mm_add_ps(acc, keep(_mm_mul_ps(_mm_shuffle_ps(lp[0], lp[1], 0x00), W[0]), M[0]));
          if (count > 1) acc = _mm_add_ps(acc, keep(_mm_mul_ps(_mm_shuffle_ps(lp[0], lp[1], 0x55), W[1]), M[1]));
          if (count > 2) acc = _mm_add_ps(acc, keep(_mm_mul_ps(_mm_shuffle_ps(lp[0], lp[1], 0xAA), W[2]), M[2]));
          if (count > 3) acc = _mm_add_ps(acc, keep(_mm_mul_ps(_mm_shuffle_ps(lp[0], lp[1], 0xFF), W[3]), M[3]));
          _mm_storeu_ps(o, acc);
        }
      }
      _MM_TRANSPOSE4_PS(ts[0], ts[1], ts[2], ts[3]);
      __m128 sv = _mm_loadu_ps(send + j);
      for (int k = 0; k < count; ++k) sv = _mm_add_ps(sv, ts[k]);
      _mm_storeu_ps(send + j, sv);
    }
    GL = _mm_shuffle_ps(G01, G23, _MM_SHUFFLE(2, 0, 2, 0));
    GR = _mm_shuffle_ps(G01, G23, _MM_SHUFFLE(3, 1, 3, 1));
  };
  // 2D stereo: each voice's sides go into the output as they are, in voice
  // order, with no transpose.
  auto safe_run_2d = [&]<bool kAll, bool kRamp>(int& j, const int end, __m128d& f01, __m128d& f23, __m128d g01,
                                                __m128d g23) {
    const int count = kAll ? 4 : lanes;
    const __m128 live01 = _mm_castsi128_ps(_mm_unpacklo_epi32(ACT, ACT));
    const __m128 live23 = _mm_castsi128_ps(_mm_unpackhi_epi32(ACT, ACT));
    __m128 G01 = _mm_unpacklo_ps(GL, GR), G23 = _mm_unpackhi_ps(GL, GR);
    const __m128 D01 = _mm_unpacklo_ps(DL, DR), D23 = _mm_unpackhi_ps(DL, DR);
    auto side = [&](const uint32_t* ia, __m128 t, __m128 g, __m128 live) {
      const __m128 c = _mm_mul_ps(scaled_pair(ia, t), g);
      return kAll ? c : _mm_and_ps(live, c);
    };
    if (!kRamp) {
      // Steady gains: each voice's two frames blend side by side, [L R L' R']
      // against [GL GR GL GR], and go in as they lie. Four frames a pass
      // (runs are whole multiples of four), their indices and fractions first.
      const __m128 live = _mm_castsi128_ps(ACT);
      const __m128 W[4] = {_mm_movelh_ps(G01, G01), _mm_movehl_ps(G01, G01), _mm_movelh_ps(G23, G23),
                           _mm_movehl_ps(G23, G23)};
      const __m128 M[4] = {_mm_shuffle_ps(live, live, 0x00), _mm_shuffle_ps(live, live, 0x55),
                           _mm_shuffle_ps(live, live, 0xAA), _mm_shuffle_ps(live, live, 0xFF)};
      for (; j < end; j += 4) {
        uint32_t ia[4][4];
        __m128 n01[4], n23[4];
        for (int f = 0; f < 4; ++f) {
          pair_lanes(f01, f23, ia[f], n01[f], n23[f], false);
          f01 = _mm_add_pd(f01, g01);
          f23 = _mm_add_pd(f23, g23);
        }
        for (int h = 0; h < 4; h += 2) {
          // Each voice's -t twice per frame, [-t -t -t' -t'], one shuffle apiece.
          const __m128 T[4] = {_mm_shuffle_ps(n01[h], n01[h + 1], 0x00), _mm_shuffle_ps(n01[h], n01[h + 1], 0x55),
                               _mm_shuffle_ps(n23[h], n23[h + 1], 0x00), _mm_shuffle_ps(n23[h], n23[h + 1], 0x55)};
          float* o = out + 2 * (j + h);
          __m128 acc = _mm_loadu_ps(o);
          for (int k = 0; k < count; ++k) {
            const __m128 c = _mm_mul_ps(blend_rows(ia[h][k], ia[h + 1][k], T[k]), W[k]);
            acc = _mm_add_ps(acc, kAll ? c : _mm_and_ps(M[k], c));
          }
          _mm_storeu_ps(o, acc);
        }
      }
      return;
    }
    for (; j < end; j += 2) {
      __m128 c01[2], c23[2];
      for (int f = 0; f < 2; ++f) {
        if (kRamp) {
          G01 = _mm_add_ps(G01, D01);
          G23 = _mm_add_ps(G23, D23);
        }
        uint32_t ia[4];
        __m128 t01, t23;
        pair_lanes(f01, f23, ia, t01, t23);
        c01[f] = side(ia, t01, G01, live01);
        c23[f] = side(ia + 2, t23, G23, live23);
        f01 = _mm_add_pd(f01, g01);
        f23 = _mm_add_pd(f23, g23);
      }
      add_pairs(j, count, c01, c23);
    }
    GL = _mm_shuffle_ps(G01, G23, _MM_SHUFFLE(2, 0, 2, 0));
    GR = _mm_shuffle_ps(G01, G23, _MM_SHUFFLE(3, 1, 3, 1));
  };
  // Gains ramp unless every step is +0 (then g + 0 is g: gains are never -0).
  const bool ramps =
      _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(_mm_or_si128(_mm_castps_si128(DL), _mm_castps_si128(DR)),
                                                     kThreeD ? _mm_castps_si128(DS) : _mm_setzero_si128()),
                                        _mm_setzero_si128())) != 0xFFFF;
  // Scaled blends are exact while t is 0 or at least 2^-52, so a blend is 0
  // or at least 2^-76 and stays normal at 1/65536 of it: positions 0 or at
  // least 2^-40, and steps as well.
  const bool has_table = cue.scaled.size() == 2 * cue.samples.size();
  auto scaled_ok = [&](__m128d a, __m128d b, __m128d c, __m128d d) {
    if (!has_table) return false;
    const __m128d zero = _mm_setzero_pd(), least = _mm_set1_pd(0x1p-40);
    auto ok = [&](__m128d x) { return _mm_or_pd(_mm_cmpeq_pd(x, zero), _mm_cmpge_pd(x, least)); };
    return _mm_movemask_pd(_mm_and_pd(_mm_and_pd(ok(a), ok(b)), _mm_and_pd(ok(c), ok(d)))) == 3;
  };
  int j = j0;
  while (j + 4 <= n && _mm_movemask_epi8(ACT) != 0) {
    // The frames before any live lane comes within a frame of its end need
    // no wrap, no end test and no neighbour choice: next is always i + 1.
    // Dead lanes read frames 0 and 1 meanwhile and add +0 as before.
    int run = 0;
    const __m128d on01 = _mm_castsi128_pd(_mm_unpacklo_epi32(ACT, ACT));
    const __m128d on23 = _mm_castsi128_pd(_mm_unpackhi_epi32(ACT, ACT));
    if (frames >= 2) {
      // The least of (frames - 2 - p) / step over the live lanes and n - j,
      // as one lane after another would give it: x < most ? x : most skips
      // a NaN, and dead lanes give +inf.
      const __m128d lim = _mm_set1_pd(frames - 2), inf = _mm_set1_pd(HUGE_VAL);
      auto room = [&](__m128d pos, __m128d by, __m128d live) {
        const __m128d x = _mm_div_pd(_mm_sub_pd(lim, pos), by);
        return _mm_or_pd(_mm_and_pd(live, x), _mm_andnot_pd(live, inf));
      };
      __m128d most = _mm_min_pd(room(p01, s01, on01), _mm_set1_pd(n - j));
      most = _mm_min_pd(room(p23, s23, on23), most);
      const double least = _mm_cvtsd_f64(_mm_min_sd(_mm_unpackhi_pd(most, most), most));
      run = least >= 4 ? static_cast<int>(least) & ~3 : 0;
    }
    if (run) {
      __m128d f01 = _mm_and_pd(on01, p01), f23 = _mm_and_pd(on23, p23);
      const __m128d g01 = _mm_and_pd(on01, s01), g23 = _mm_and_pd(on23, s23);
      const bool all = lanes == 4 && _mm_movemask_epi8(ACT) == 0xFFFF;
      const bool table = kStereo && scaled_ok(f01, f23, g01, g23);
      auto go = [&]<bool kRamp>() {
        if (kThreeD && table) {
          if (all)
            safe_run_3d.template operator()<true, kRamp>(j, j + run, f01, f23, g01, g23);
          else
            safe_run_3d.template operator()<false, kRamp>(j, j + run, f01, f23, g01, g23);
        } else if (table) {
          if (all)
            safe_run_2d.template operator()<true, kRamp>(j, j + run, f01, f23, g01, g23);
          else
            safe_run_2d.template operator()<false, kRamp>(j, j + run, f01, f23, g01, g23);
        } else if (all) {
          safe_run.template operator()<true, kRamp>(j, j + run, f01, f23, g01, g23);
        } else {
          safe_run.template operator()<false, kRamp>(j, j + run, f01, f23, g01, g23);
        }
      };
      ramps ? go.template operator()<true>() : go.template operator()<false>();
      p01 = _mm_or_pd(_mm_and_pd(on01, f01), _mm_andnot_pd(on01, p01));
      p23 = _mm_or_pd(_mm_and_pd(on23, f23), _mm_andnot_pd(on23, p23));
      continue;
    }
    __m128 tl[4], tr[4], ts[4];
    for (int f = 0; f < 4; ++f) {
      __m128i i;
      __m128 t;
      begin_frame(p01, p23, i, t);
      __m128i i1 = _mm_add_epi32(i, ONE);
      __m128i inside = _mm_cmplt_epi32(i1, FR);
      __m128i nx = _mm_or_si128(_mm_and_si128(inside, i1), _mm_andnot_si128(_mm_or_si128(inside, LOOP), i));
      i = _mm_and_si128(i, ACT);
      nx = _mm_and_si128(nx, ACT);
      alignas(16) int32_t ia[4], na[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(ia), i);
      __m128i aL, aR, bL, bR;
      // Past their end lanes read frame 0 and its neighbour, like every
      // lane whose next frame follows it; one 8-byte load then fetches both.
      const bool adjacent =
          frames >= 2 &&
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi32(nx, i1), _mm_andnot_si128(ACT, _mm_set1_epi32(-1)))) == 0xFFFF;
      if (kStereo && adjacent) {
        __m128i A, B;
        pairs(ia, A, B);
        aL = low16(A), aR = high16(A);
        bL = low16(B), bR = high16(B);
      } else if (kStereo) {
        _mm_store_si128(reinterpret_cast<__m128i*>(na), nx);
        auto pair = [&](int at) {
          int32_t x;
          std::memcpy(&x, s + 2 * static_cast<size_t>(at), 4);
          return x;
        };
        __m128i A = _mm_set_epi32(pair(ia[3]), pair(ia[2]), pair(ia[1]), pair(ia[0]));
        __m128i B = _mm_set_epi32(pair(na[3]), pair(na[2]), pair(na[1]), pair(na[0]));
        aL = low16(A), aR = high16(A);
        bL = low16(B), bR = high16(B);
      } else {
        _mm_store_si128(reinterpret_cast<__m128i*>(na), nx);
        aL = _mm_set_epi32(s[ia[3]], s[ia[2]], s[ia[1]], s[ia[0]]);
        bL = _mm_set_epi32(s[na[3]], s[na[2]], s[na[1]], s[na[0]]);
        aR = aL;
        bR = bL;
      }
      __m128 L = blend(aL, bL, t), R = kStereo ? blend(aR, bR, t) : L;
      const __m128 live = _mm_castsi128_ps(ACT);
      shade.template operator()<false>(L, R, live, tl[f], tr[f], ts[f]);
      const __m128d live01 = _mm_castsi128_pd(_mm_unpacklo_epi32(ACT, ACT));
      const __m128d live23 = _mm_castsi128_pd(_mm_unpackhi_epi32(ACT, ACT));
      p01 = _mm_add_pd(p01, _mm_and_pd(live01, s01));
      p23 = _mm_add_pd(p23, _mm_and_pd(live23, s23));
      int past = _mm_movemask_pd(_mm_and_pd(live01, _mm_cmpge_pd(p01, fr))) |
                 (_mm_movemask_pd(_mm_and_pd(live23, _mm_cmpge_pd(p23, fr))) << 2);
      if (past) {
        // The lanes' active flags are ACT's (only a wrap clears them).
        _mm_store_pd(q.p, p01);
        _mm_store_pd(q.p + 2, p23);
        for (int k = 0; k < 4; ++k)
          if (past & (1 << k)) voice_wrap(cue, q, k);
        p01 = _mm_load_pd(q.p);
        p23 = _mm_load_pd(q.p + 2);
        ACT = ints(q.active);
      }
    }
    emit.template operator()<false>(j, tl, tr, ts);
    j += 4;
  }
  // Dead lanes' fields take what their lanes hold; nothing reads them.
  _mm_store_pd(q.p, p01);
  _mm_store_pd(q.p + 2, p23);
  _mm_store_ps(q.gl, GL);
  _mm_store_ps(q.gr, GR);
  _mm_store_ps(q.gs, GS);
  _mm_store_ps(q.state, ST);
  return j;
}

#if defined(__x86_64__)
// Two full groups of a 3D stereo cue through their common safe run as eight
// lanes of AVX, the same operations as safe_run_3d on each lane. Each
// group's low-pass is a chain of dependent steps, a frame at a time; eight
// lanes take two groups' steps at once and halve the work per voice. Every
// sample still takes the voices in order, group a's then group b's, as one
// group after the other would add them. The lanes of a 256-bit vector
// hold the groups' voices as [a0 a1 b0 b1 | a2 a3 b2 b3], so the means of
// the sides come out of the two groups' blends in that order with two
// in-lane shuffles. The functions carry the target themselves (the build is
// for SSE2); the mixer calls them only where the processor has AVX.
#define MIX_AVX __attribute__((target("avx")))

MIX_AVX inline __m256 two_groups(const float* a, const float* b) {
  const __m128 x = _mm_load_ps(a), y = _mm_load_ps(b);
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_movelh_ps(x, y)), _mm_movehl_ps(y, x), 1);
}

MIX_AVX inline void split_groups(__m256 v, float* a, float* b) {
  const __m128 lo = _mm256_castps256_ps128(v), hi = _mm256_extractf128_ps(v, 1);
  _mm_store_ps(a, _mm_movelh_ps(lo, hi));
  _mm_store_ps(b, _mm_movehl_ps(hi, lo));
}

// Rows of a table at frames a and b, 8 bytes each, as one vector.
MIX_AVX inline __m128 table_rows(const float* row, uint32_t a, uint32_t b) {
  const __m128 lo = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 2 * size_t{a})));
  return _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(row + 2 * size_t{b}));
}

// One frame of a group's four lanes, [L0 R0 L1 R1 | L2 R2 L3 R3] blended
// from -t as sides - nexts x (-t); the positions then take a step. AVX has
// SSE4.1's truncation, which the runs with kRound use too.
MIX_AVX inline __m256 group_sides(const float* sides, const float* nexts, __m256d& p, __m256d step) {
  const __m128i i = _mm256_cvttpd_epi32(p);
  const __m128 nt = _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_round_pd(p, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), p));
  p = _mm256_add_pd(p, step);
  const auto lo = static_cast<uint64_t>(_mm_cvtsi128_si64(i)), hi = static_cast<uint64_t>(_mm_extract_epi64(i, 1));
  const auto i0 = static_cast<uint32_t>(lo), i1 = static_cast<uint32_t>(lo >> 32);
  const auto i2 = static_cast<uint32_t>(hi), i3 = static_cast<uint32_t>(hi >> 32);
  const __m256 s = _mm256_insertf128_ps(_mm256_castps128_ps256(table_rows(sides, i0, i1)), table_rows(sides, i2, i3), 1);
  const __m256 d = _mm256_insertf128_ps(_mm256_castps128_ps256(table_rows(nexts, i0, i1)), table_rows(nexts, i2, i3), 1);
  const __m256 t = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_unpacklo_ps(nt, nt)), _mm_unpackhi_ps(nt, nt), 1);
  return _mm256_sub_ps(s, _mm256_mul_ps(d, t));
}

// Four frames' means of the sides, eight lanes each.
MIX_AVX inline void pair_means(const float* sides, const float* nexts, __m256d& pa, __m256d& pb, __m256d sa,
                               __m256d sb, __m256* mono) {
  for (int f = 0; f < 4; ++f) {
    const __m256 va = group_sides(sides, nexts, pa, sa), vb = group_sides(sides, nexts, pb, sb);
    mono[f] = _mm256_add_ps(_mm256_shuffle_ps(va, vb, _MM_SHUFFLE(2, 0, 2, 0)),
                            _mm256_shuffle_ps(va, vb, _MM_SHUFFLE(3, 1, 3, 1)));
  }
}

// Four rows of four floats per 128-bit lane, transposed in place there.
MIX_AVX inline void transpose_lanes(__m256* r) {
  const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpacklo_ps(r[2], r[3]);
  const __m256 t2 = _mm256_unpackhi_ps(r[0], r[1]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
  r[0] = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
  r[1] = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
  r[2] = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
  r[3] = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

template <bool kRamp>
MIX_AVX void pair_run_3d(const Cue& cue, VoiceGroup& a, VoiceGroup& b, float* out, float* send, const int end) {
  const float* sides = cue.scaled.data();
  const float* nexts = sides + 2 * static_cast<size_t>(cue.frames);
  __m256d pa = _mm256_loadu_pd(a.p), pb = _mm256_loadu_pd(b.p);
  const __m256d sa = _mm256_loadu_pd(a.step), sb = _mm256_loadu_pd(b.step);
  __m256 GL = two_groups(a.gl, b.gl), GR = two_groups(a.gr, b.gr), GS = two_groups(a.gs, b.gs);
  const __m256 DL = two_groups(a.dl, b.dl), DR = two_groups(a.dr, b.dr), DS = two_groups(a.ds, b.ds);
  const __m256 CO = two_groups(a.coefficient, b.coefficient);
  __m256 ST = two_groups(a.state, b.state);
  __m256 next[4];
  pair_means(sides, nexts, pa, pb, sa, sb, next);
  for (int j = 0; j < end; j += 4) {
    const __m256 mono[4] = {next[0], next[1], next[2], next[3]};
    if (j + 4 < end) pair_means(sides, nexts, pa, pb, sa, sb, next);
    // Each frame's products, per voice [L R]: u holds group a's, v group b's.
    __m256 ts[4], u[4], v[4];
    for (int f = 0; f < 4; ++f) {
      if (kRamp) {
        GL = _mm256_add_ps(GL, DL);
        GR = _mm256_add_ps(GR, DR);
        GS = _mm256_add_ps(GS, DS);
      }
      ST = _mm256_add_ps(ST, _mm256_mul_ps(_mm256_sub_ps(mono[f], ST), CO));
      ts[f] = _mm256_mul_ps(GS, mono[f]);
      const __m256 pl = _mm256_mul_ps(ST, GL), pr = _mm256_mul_ps(ST, GR);
      u[f] = _mm256_unpacklo_ps(pl, pr);
      v[f] = _mm256_unpackhi_ps(pl, pr);
    }
    // Each voice's four frames, [L R L R | L R L R], into the output in
    // voice order: a0 a1 a2 a3, then b0 b1 b2 b3.
    float* o = out + 2 * j;
    __m256 acc = _mm256_loadu_ps(o);
    for (const __m256* w : {u, v}) {
      const __m256 e01 = _mm256_shuffle_ps(w[0], w[1], _MM_SHUFFLE(1, 0, 1, 0));
      const __m256 e23 = _mm256_shuffle_ps(w[2], w[3], _MM_SHUFFLE(1, 0, 1, 0));
      const __m256 d01 = _mm256_shuffle_ps(w[0], w[1], _MM_SHUFFLE(3, 2, 3, 2));
      const __m256 d23 = _mm256_shuffle_ps(w[2], w[3], _MM_SHUFFLE(3, 2, 3, 2));
      acc = _mm256_add_ps(acc, _mm256_permute2f128_ps(e01, e23, 0x20));
      acc = _mm256_add_ps(acc, _mm256_permute2f128_ps(d01, d23, 0x20));
      acc = _mm256_add_ps(acc, _mm256_permute2f128_ps(e01, e23, 0x31));
      acc = _mm256_add_ps(acc, _mm256_permute2f128_ps(d01, d23, 0x31));
    }
    _mm256_storeu_ps(o, acc);
    // The sends: rows become [a0 | a2], [a1 | a3], [b0 | b2], [b1 | b3].
    transpose_lanes(ts);
    __m128 sv = _mm_loadu_ps(send + j);
    for (int k = 0; k < 4; k += 2) {
      sv = _mm_add_ps(sv, _mm256_castps256_ps128(ts[k]));
      sv = _mm_add_ps(sv, _mm256_castps256_ps128(ts[k + 1]));
      sv = _mm_add_ps(sv, _mm256_extractf128_ps(ts[k], 1));
      sv = _mm_add_ps(sv, _mm256_extractf128_ps(ts[k + 1], 1));
    }
    _mm_storeu_ps(send + j, sv);
  }
  _mm256_storeu_pd(a.p, pa);
  _mm256_storeu_pd(b.p, pb);
  split_groups(GL, a.gl, b.gl);
  split_groups(GR, a.gr, b.gr);
  split_groups(GS, a.gs, b.gs);
  split_groups(ST, a.state, b.state);
}

// The frames from 0 that two full groups of a 3D stereo cue mix together
// through AVX (a multiple of four, as voice_quad's safe runs: 0 when the run
// is short or a group does not qualify); the groups' fields then hold where
// they stand.
int voice_pair(const Cue& cue, VoiceGroup& a, VoiceGroup& b, float* out, float* send, int n) {
  const int frames = cue.frames;
  if (!cue.is3d || cue.channels != 2 || frames < 2 || cue.scaled.size() != 2 * cue.samples.size()) return 0;
  // As voice_quad: blends stay exact for positions and steps of 0 or at
  // least 2^-40; the run is the least of (frames - 2 - p) / step and n,
  // skipping a NaN; gains ramp unless every step is +0.
  auto exact = [](double x) { return x == 0 || x >= 0x1p-40; };
  auto bits = [](float x) {
    uint32_t u;
    std::memcpy(&u, &x, 4);
    return u;
  };
  double least = n;
  bool ramps = false;
  for (const VoiceGroup* q : {&a, &b}) {
    for (int k = 0; k < 4; ++k) {
      if (!q->active[k] || !exact(q->p[k]) || !exact(q->step[k])) return 0;
      const double x = (static_cast<double>(frames - 2) - q->p[k]) / q->step[k];
      if (x < least) least = x;
      ramps = ramps || (bits(q->dl[k]) | bits(q->dr[k]) | bits(q->ds[k])) != 0;
    }
  }
  const int run = least >= 4 ? static_cast<int>(least) & ~3 : 0;
  if (run == 0) return 0;
  if (ramps)
    pair_run_3d<true>(cue, a, b, out, send, run);
  else
    pair_run_3d<false>(cue, a, b, out, send, run);
  return run;
}
#endif  // __x86_64__
#endif  // __SSE2__

// Mixes up to four voices of one cue from frame j0 on; frames the wide path
// leaves (the end of a block that is not a multiple of four) go a frame at a
// time per voice.
void mix_group(Cue& cue, VoiceGroup& q, int lanes, float* out, float* send, int n, const MixerState& m, int j0) {
  const bool wide = m.wide_mix != 0;
  int j = j0;
#if defined(__SSE2__)
  if (wide && cue.frames > 0 && (cue.channels == 1 || cue.channels == 2)) {
    for (int k = lanes; k < 4; ++k) {
      q.p[k] = q.p[0], q.step[k] = q.step[0];
      q.gl[k] = q.gl[0], q.gr[k] = q.gr[0], q.gs[k] = q.gs[0];
      q.dl[k] = q.dl[0], q.dr[k] = q.dr[0], q.ds[k] = q.ds[0];
      q.coefficient[k] = q.coefficient[0], q.state[k] = q.state[0];
      q.loop[k] = q.loop[0], q.active[k] = 0;
    }
    auto quad = [&]<bool kRound>() {
      const bool stereo = cue.channels == 2;
      if (cue.is3d)
        return stereo ? voice_quad<true, true, kRound>(cue, q, lanes, out, send, n, j0)
                      : voice_quad<true, false, kRound>(cue, q, lanes, out, send, n, j0);
      return stereo ? voice_quad<false, true, kRound>(cue, q, lanes, out, send, n, j0)
                    : voice_quad<false, false, kRound>(cue, q, lanes, out, send, n, j0);
    };
    j = m.round_positions ? quad.template operator()<true>() : quad.template operator()<false>();
  }
#else
  (void)wide;
#endif
  for (int k = 0; k < lanes; ++k) {
    if (j < n) voice_frames(cue, q, k, out, send, j, n);
    voice_end(q, k);
  }
}

// Mixes a cue's groups in turn, the last one of `lanes` voices, the others
// full; where there are two full ones, AVX takes their first frames together.
void mix_groups(Cue& cue, VoiceGroup* q, int groups, int lanes, float* out, float* send, int n, const MixerState& m) {
  int j = 0;
#if defined(__SSE2__) && defined(__x86_64__)
  if (m.wide_mix && m.pair_avx && groups == kInFlight && lanes == 4) j = voice_pair(cue, q[0], q[1], out, send, n);
#endif
  for (int g = 0; g < groups; ++g) mix_group(cue, q[g], g + 1 < groups ? 4 : lanes, out, send, n, m, j);
}

void mix_tails(Audio* e, float* out, int n) {
  for (ReleaseTail& t : e->mixer.tails) {
    if (!t.wave) continue;
    const Cue& c = *t.wave;
    for (int j = 0; j < n && t.level > 0; ++j) {
      float l, r;
      interpolate(c, t.play_position, t.loop, l, r);
      out[2 * j] += t.level * t.gain_left * l;
      out[2 * j + 1] += t.level * t.gain_right * r;
      e->mixer.send[j] += (l + r) * t.level * t.send * 0.5f;
      t.level -= 1.0f / 192.0f;
      t.play_position += t.step;
      if (t.play_position >= c.frames) {
        if (t.loop)
          t.play_position = std::fmod(t.play_position, static_cast<double>(c.frames));
        else
          t.level = 0;
      }
    }
    if (t.level <= 0) t.wave = nullptr;
  }
}

}  // namespace

int audio_stream_gains(MusicStream& s, float* gain, int k, bool wide) {
  float level = s.current_gain;
  const float target = s.target_gain, step = s.gain_step;
  int i = 0;
  // Short of the target, each gain is the running sum of the steps clamped
  // to the target: once a sum gets there the clamped gain stays, and every
  // later sum lies past it too (the steps that reach it are positive), so
  // clamping each sum gives the same gains with only the addition on the
  // chain. A -0 target goes a step at a time: a sum of +0 would differ in
  // sign from it.
  if (wide && !(target == 0 && std::signbit(target))) {
    auto ramp = [&]<bool kUp>() {
      auto next = [&](float u) { return kUp ? u + step : u - step; };
      auto clamp = [&](float u) { return kUp ? std::min(u, target) : std::max(u, target); };
      auto short_of = [&](float u) { return kUp ? u < target : u > target; };
      float u = level;
#if defined(__SSE2__)
      // Four sums at once: inside a binade, short of ties, every step adds
      // the same d, so u + d, u + 2d, u + 3d and u + 4d are the next four
      // sums wherever each is, bit for bit, the step from the one before it.
      // One vector of steps checks that off the chain; where it fails (a
      // binade's edge, a tie) the four go a step at a time and d is taken
      // again.
      const __m128 S = _mm_set1_ps(step), T = _mm_set1_ps(target), J = _mm_setr_ps(1, 2, 3, 4);
      __m128 B = _mm_set1_ps(u), D = _mm_mul_ps(_mm_set1_ps(next(u) - u), J);
      for (; i + 4 <= k && short_of(u); i += 4) {
        const __m128 C = _mm_add_ps(B, D);
        // The sums before each of C's: u, then C's first three.
        const __m128 V = _mm_move_ss(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(C), 4)), B);
        const __m128 W = kUp ? _mm_add_ps(V, S) : _mm_sub_ps(V, S);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(W), _mm_castps_si128(C))) == 0xFFFF) {
          // As clamp: min(u, target) is target only where target < u.
          _mm_storeu_ps(gain + i, kUp ? _mm_min_ps(T, C) : _mm_max_ps(T, C));
          B = _mm_shuffle_ps(C, C, 0xFF);
        } else {
          for (int f = 0; f < 4; ++f) gain[i + f] = clamp(u = next(u));
          B = _mm_set1_ps(u);
          D = _mm_mul_ps(_mm_set1_ps(next(u) - u), J);
        }
        u = _mm_cvtss_f32(B);
      }
#endif
      for (; i + 4 <= k && short_of(u); i += 4)
        for (int f = 0; f < 4; ++f) gain[i + f] = clamp(u = next(u));
      for (; i < k && short_of(u); ++i) gain[i] = clamp(u = next(u));
      if (i) level = gain[i - 1];
    };
    if (level < target)
      ramp.template operator()<true>();
    else if (level > target)
      ramp.template operator()<false>();
  } else {
    for (; i < k; ++i) {
      if (level < target)
        level = std::min(level + step, target);
      else if (level > target)
        level = std::max(level - step, target);
      gain[i] = level;
    }
  }
  const int ramped = i;
  for (; i < k; ++i) gain[i] = level;
  s.current_gain = level;
  return ramped;
}

namespace {

// Writes the streams' frames over tmp's first n: the first stream mixed
// writes +0 + its product, as adding to a cleared tmp would, and clears the
// frames it does not reach.
void mix_streams(Audio* e, float* tmp, int n, bool wide) {
  bool first = true;
  for (MusicStream& s : e->streams) {
    if (!s.mixing || s.paused) continue;
    uint64_t r = s.frames_read.load(std::memory_order_relaxed);
    uint64_t w = s.frames_written.load(std::memory_order_acquire);
    int k = static_cast<int>(std::min<uint64_t>(w - r, static_cast<uint64_t>(n)));
    // Each frame's gain first (a chain of dependent steps), then the frames
    // scaled and added where the ring does not wrap.
    alignas(16) float gain[AUDIO_BLOCK];
    const bool steady = audio_stream_gains(s, gain, k, wide) == 0;
    const float* ring = s.ring.data();
    auto scale = [&]<bool kFirst>() {
      for (int i = 0; i < k;) {
        const auto from = static_cast<uint32_t>((r + static_cast<uint64_t>(i)) % AUDIO_STREAM_FRAMES);
        const int len = std::min(k - i, static_cast<int>(AUDIO_STREAM_FRAMES - from));
        const float* src = ring + 2 * static_cast<size_t>(from);
        const float* gi = gain + i;
        float* to = tmp + 2 * i;
        int j = 0;
#if defined(__SSE2__)
        if (wide) {
          auto add = [&](int at, __m128 g) {
            const __m128 x = kFirst ? _mm_setzero_ps() : _mm_loadu_ps(to + 2 * at);
            _mm_storeu_ps(to + 2 * at, _mm_add_ps(x, _mm_mul_ps(g, _mm_loadu_ps(src + 2 * at))));
          };
          if (steady) {
            const __m128 g = _mm_set1_ps(s.current_gain);
            for (; j + 4 <= len; j += 4) {
              add(j, g);
              add(j + 2, g);
            }
          } else {
            for (; j + 4 <= len; j += 4) {
              const __m128 g = _mm_loadu_ps(gi + j);
              add(j, _mm_unpacklo_ps(g, g));
              add(j + 2, _mm_unpackhi_ps(g, g));
            }
          }
          for (; j + 2 <= len; j += 2) {
            __m128 x = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(gi + j)));
            add(j, _mm_unpacklo_ps(x, x));
          }
        }
#endif
        for (; j < len; ++j) {
          to[2 * j] = (kFirst ? 0.0f : to[2 * j]) + gi[j] * src[2 * j];
          to[2 * j + 1] = (kFirst ? 0.0f : to[2 * j + 1]) + gi[j] * src[2 * j + 1];
        }
        i += len;
      }
    };
    if (first) {
      scale.template operator()<true>();
      std::memset(tmp + 2 * k, 0, sizeof(float) * 2 * static_cast<size_t>(n - k));
      first = false;
    } else {
      scale.template operator()<false>();
    }
    s.frames_read.store(r + static_cast<uint64_t>(k), std::memory_order_release);
    s.frames_played.fetch_add(static_cast<uint64_t>(k));
    if ((k < n && !s.more_to_come.load(std::memory_order_acquire)) || (s.stopping && s.current_gain <= 0)) {
      s.mixing = 0;
      int32_t g = s.mixing_generation;
      s.playing_generation.compare_exchange_strong(g, 0);
    }
  }
  if (first) std::memset(tmp, 0, sizeof(float) * 2 * static_cast<size_t>(n));
}

// The effects, music and master volumes, the peak and the clip over a
// block's interleaved samples; a non-finite sample becomes silence there and
// the block counts as bad.
void finish_block(const MixerState& m, float* o, const float* tmp, int count, float& peak, bool& bad) {
  int i = 0;
#if defined(__SSE2__)
  if (m.wide_mix) {
    const __m128 ev = _mm_set1_ps(m.effects_volume), mv = _mm_set1_ps(m.music_volume);
    const __m128 master = _mm_set1_ps(m.master_volume), sign = _mm_set1_ps(-0.0f);
    const __m128 lo = _mm_set1_ps(-1.0f), hi = _mm_set1_ps(1.0f);
    __m128 top = _mm_set1_ps(peak);
    // Lanes stay set while every sample in them was finite; one test at the
    // end tells.
    __m128 finite = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (; i + 4 <= count; i += 4) {
      __m128 x =
          _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(o + i), ev), _mm_mul_ps(_mm_loadu_ps(tmp + i), mv)), master);
      // x - x is 0 exactly when x is finite.
      __m128 ok = _mm_cmpeq_ps(_mm_sub_ps(x, x), _mm_setzero_ps());
      finite = _mm_and_ps(finite, ok);
      x = _mm_and_ps(ok, x);
      top = _mm_max_ps(top, _mm_andnot_ps(sign, x));
      _mm_storeu_ps(o + i, _mm_min_ps(_mm_max_ps(x, lo), hi));
    }
    if (_mm_movemask_ps(finite) != 0xF) bad = true;
    alignas(16) float t[4];
    _mm_store_ps(t, top);
    peak = std::max(std::max(t[0], t[1]), std::max(t[2], t[3]));
  }
#endif
  for (; i < count; ++i) {
    float x = (o[i] * m.effects_volume + tmp[i] * m.music_volume) * m.master_volume;
    if (!std::isfinite(x)) {
      x = 0.0f;
      bad = true;
    }
    peak = std::max(peak, std::fabs(x));
    o[i] = std::clamp(x, -1.0f, 1.0f);
  }
}

}  // namespace

float audio_distance_gain(Vec3 a, Vec3 b) {
  Vec3 d;
  mat4_vec3_sub(&d, b, a);
  float h = mat4_vec3_length(d) * 0.5f;
  if (h <= 1) return 1;
  return 1.0f / ((h - 1) * 0.1f + 1);
}

void audio_track_voice(Audio* e, const Cue& cue, MixVoice& v) {
  if (!v.gains_set || !cue.has_wave || v.paused_mark != 0) return;
  ReleaseTail* pick = nullptr;
  for (ReleaseTail& t : e->mixer.tails)
    if (!t.wave) {
      pick = &t;
      break;
    }
  if (!pick) {
    pick = &e->mixer.tails[0];
    for (ReleaseTail& t : e->mixer.tails)
      if (t.level < pick->level) pick = &t;
  }
  pick->wave = &cue;
  pick->play_position = v.play_position;
  pick->step = std::pow(2.0, v.pitch / 4096.0) * cue.rate_ratio;
  pick->loop = v.loop;
  pick->gain_left = v.gain_left;
  pick->gain_right = v.gain_right;
  pick->send = v.send;
  pick->level = 1;
}

void audio_mix(Audio* e, float* out, int32_t frames) {
  std::lock_guard<std::mutex> g(e->mixer_lock);
  audio_drain_commands(e);
  MixerState& m = e->mixer;
  float peak = 0;
  uint32_t voices = 0;
  float tmp[AUDIO_BLOCK * 2];
  bool bad = false;
  for (int32_t done = 0; done < frames;) {
    int n = std::min<int32_t>(frames - done, AUDIO_BLOCK);
    float* o = out + 2 * done;
    std::memset(o, 0, sizeof(float) * 2 * static_cast<size_t>(n));
    std::memset(m.send, 0, sizeof(float) * static_cast<size_t>(n));
    voices = 0;
    const float inv = (n & (n - 1)) == 0 ? 1.0f / static_cast<float>(n) : 0.0f;
    for (SoundBank* b : m.banks) {
      if (!b) continue;
      float G = bank_gain(e, *b);
      for (Cue& cue : b->cues) {
        VoiceGroup q[kInFlight];
        int groups = 0, lanes = 0;
        const int count = static_cast<int>(cue.mixer_voices.size());
        for (int vi = 0; vi < count; ++vi) {
          MixVoice& v = cue.mixer_voices[static_cast<size_t>(vi)];
          if (v.active != 1 || v.paused_mark != 0) continue;
          voice_begin(e, cue, v, vi, G, n, inv, q[groups], lanes++);
          voices += 1;
          if (lanes == 4) {
            lanes = 0;
            if (++groups == kInFlight) {
              mix_groups(cue, q, groups, 4, o, m.send, n, m);
              groups = 0;
            }
          }
        }
        if (groups || lanes) mix_groups(cue, q, groups + (lanes ? 1 : 0), lanes ? lanes : 4, o, m.send, n, m);
      }
    }
    mix_tails(e, o, n);
    if (m.reverb.enabled) audio_reverb_process(m.reverb, m.send, o, n);
    mix_streams(e, tmp, n, m.wide_mix);
    finish_block(m, o, tmp, 2 * n, peak, bad);
    done += n;
  }
  if (bad) e->stats.bad_blocks.fetch_add(1, std::memory_order_relaxed);
  e->voices_mixed.store(voices, std::memory_order_relaxed);
  float old = e->peak.load(std::memory_order_relaxed);
  while (peak > old && !e->peak.compare_exchange_weak(old, peak)) {
  }
}

void Audio::set_volumes(float master, float music, float effects) {
  master_volume = std::clamp(master, 0.0f, 1.0f);
  music_volume = std::clamp(music, 0.0f, 1.0f);
  effects_volume = std::clamp(effects, 0.0f, 1.0f);
  AudioCommand c;
  c.kind = AudioCommandKind::volumes;
  c.numbers[0] = master_volume;
  c.numbers[1] = music_volume;
  c.numbers[2] = effects_volume;
  post(c);
}

void Audio::set_listener(Vec3 position, Vec3 forward, Vec3 up) {
  Vec3 F = normalised(forward), U = normalised(up);
  // Right = up x forward, which gives the default listener's (1, 0, 0) for
  // forward +z and up +y, so panning keeps its side after the first call.
  Vec3 R;
  mat4_vec3_cross(&R, U, F);
  R = normalised(R);
  listener = {position, F, U, R};
  AudioCommand c;
  c.kind = AudioCommandKind::listener;
  c.listener = listener;
  post(c);
}

void Audio::load_volume_curve() {
  std::string path = data_root + "/audio/volume.sexp";
  int count = 0;
  SexpDocument doc;
  if (audio_load_sexp(path, doc)) {
    struct Walk {
      Audio* e;
      int& count;
      bool done = false;
      void form(SexpRef r) {
        if (done || !sexp_is_list(r) || sexp_child_count(r) == 0) return;
        if (sexp_atom_is(sexp_head(r), "volume-millibels")) {
          uint32_t n = sexp_child_count(r);
          for (uint32_t i = 1; i < n && count < 256; ++i) {
            SexpRef v = sexp_child(r, i);
            long x;
            if (!audio_int_atom(v, x)) break;
            e->volume_curve[count++] = static_cast<int16_t>(x);
          }
          if (count >= 256) done = true;
          return;
        }
        uint32_t n = sexp_child_count(r);
        for (uint32_t i = 0; i < n; ++i) form(sexp_child(r, i));
      }
    } walk{this, count};
    for (size_t i = 0; i < sexp_doc_size(doc); ++i) walk.form(sexp_doc_form(doc, i));
  }
  if (count != 256) {
    SDL_Log("audio: no %s, using an approximate volume curve", path.c_str());
    volume_curve[0] = -9600;
    for (int i = 1; i < 256; ++i)
      volume_curve[i] = static_cast<int16_t>(std::lround(std::max(-4845.0, 2280.0 * std::log10(i / 255.0))));
  }
}

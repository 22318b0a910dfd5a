/*
 * Encodes one 4 x 4 RGBA block into 16 bytes of BC7, choosing among modes 1, 5, 6 and 7 by
 * measured error. bc_encode_bc7 sends opaque blocks through modes 6 and 1, and blocks with alpha
 * through 6, 5 and 7; a later mode replaces an earlier one when its scaled error is strictly
 * lower. For one set of pixels, bc7_fit_mode guesses endpoints along a main axis, then rounds,
 * measures and refits them while a Bc7Solution holds the best result so far. The winner becomes a
 * Bc7BlockDesc, which bc7_pack_block normalises and writes as bits. The code here keeps no state
 * between calls.
 */
#include "src/cook/bc7.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "src/cook/bc7_internal.h"
#include "src/cook/bc7_tables.h"

namespace {

constexpr uint64_t NO_ERROR_YET = ~0ull;

// What a fit needs to know about its mode and pixels. The pointers are borrowed, so pixel storage
// must outlive the fit. comp_bits excludes the p-bit, and w holds the weights from
// working_weights, whose meaning depends on `perceptual`.
struct Bc7ModeFit {
  const uint8_t (*pixels)[4] = nullptr;
  uint32_t count = 0;
  const uint32_t* weights = nullptr;
  const float (*rows)[4] = nullptr;
  uint32_t num_indices = 0;
  uint32_t comp_bits = 0;
  bool has_alpha = false;
  bool has_pbits = false;
  bool shared_pbits = false;
  bool perceptual = false;
  uint32_t w[4] = {};
  int mode = 0;
};

// Best candidate so far, replaced as a whole by bc7_evaluate. lo belongs to index 0 and hi to the
// top index. sels is numbered by position within the subset, not by pixel of the block.
struct Bc7Solution {
  uint64_t err = NO_ERROR_YET;
  uint8_t lo[4] = {};
  uint8_t hi[4] = {};
  uint8_t pbits[2] = {};
  uint8_t sels[16] = {};
};

inline uint64_t pixel_error(const int c[4], const uint8_t* p, const uint32_t w[4], bool perceptual, bool alpha) {
  uint64_t e;
  if (perceptual) {
    // The luma factors add up to 512 and the shift removes 256, so differences count double. A
    // grey step of 1 gives dy = 2 and dr = db = 0: it costs luma only, because red and blue are
    // measured relative to luma.
    const int yc = 109 * c[0] + 366 * c[1] + 37 * c[2];
    const int yp = 109 * p[0] + 366 * p[1] + 37 * p[2];
    const int dy = (yc - yp) >> 8;
    const int dr = (512 * (c[0] - p[0]) + yp - yc) >> 8;
    const int db = (512 * (c[2] - p[2]) + yp - yc) >> 8;
    e = static_cast<uint64_t>(w[0]) * static_cast<uint64_t>(dy * dy) +
        static_cast<uint64_t>(w[1]) * static_cast<uint64_t>(dr * dr) +
        static_cast<uint64_t>(w[2]) * static_cast<uint64_t>(db * db);
  } else {
    const int dr = c[0] - p[0], dg = c[1] - p[1], db = c[2] - p[2];
    e = static_cast<uint64_t>(w[0]) * static_cast<uint64_t>(dr * dr) +
        static_cast<uint64_t>(w[1]) * static_cast<uint64_t>(dg * dg) +
        static_cast<uint64_t>(w[2]) * static_cast<uint64_t>(db * db);
  }
  if (alpha) {
    const int da = c[3] - p[3];
    e += static_cast<uint64_t>(w[3]) * static_cast<uint64_t>(da * da);
  }
  return e;
}

// Scales a mode's error so that modes can be favoured or held back against each other. The float
// carries 24 significant bits, so very large errors are compared approximately.
inline uint64_t weighted(uint64_t err, float scale) {
  return static_cast<uint64_t>(static_cast<float>(err) * scale + 0.5f);
}

// Expanded 8-bit endpoint component of a code with its p-bit.
inline int expand_code(const Bc7ModeFit& f, int code, int p) {
  // The p-bit becomes the lowest bit under the code, which makes the value one bit wider before
  // expansion: mode 1 code 63 with p-bit 1 is 127 in 7 bits.
  if (f.has_pbits) return bc7_expand((code << 1) | p, static_cast<int>(f.comp_bits) + 1);
  return bc7_expand(code, static_cast<int>(f.comp_bits));
}

// Builds the palette for one pair of codes, gives every pixel a selector and sums the error. The
// return value is this candidate's total even when `sol` already holds something better and stays
// as it is. Selectors in `given` take precedence over those in params; with either, no search
// takes place.
uint64_t bc7_evaluate(const Bc7ModeFit& f, const uint8_t lo[4], const uint8_t hi[4], const uint8_t pbits[2],
                      Bc7Solution& sol, const Bc7Params& params, const uint8_t* given) {
  int elo[4], ehi[4];
  const int plo = pbits[0], phi = f.shared_pbits ? pbits[0] : pbits[1];
  for (int c = 0; c < 4; ++c) {
    elo[c] = expand_code(f, lo[c], plo);
    ehi[c] = expand_code(f, hi[c], phi);
  }
  if (!f.has_alpha && f.mode != 6) {
    elo[3] = ehi[3] = 255;
  }
  const uint32_t n = f.num_indices;
  int pal[16][4];
  for (uint32_t k = 0; k < n; ++k) {
    const int w = static_cast<int>(f.weights[k]);
    // BC7's own interpolation, with weights out of 64 and rounding by 32. It has to match the
    // decoder exactly, or the measured error would not be that of the decoded block.
    for (int c = 0; c < 4; ++c) pal[k][c] = (elo[c] * (64 - w) + ehi[c] * w + 32) >> 6;
  }
  const int comps = f.has_alpha ? 4 : 3;
  uint8_t sels[16];
  uint64_t total = 0;
  if (!given && params.use_given_selectors) given = params.given_selectors;
  for (uint32_t i = 0; i < f.count; ++i) {
    const uint8_t* p = f.pixels[i];
    uint32_t sel = 0;
    uint64_t e = 0;
    if (given) {
      // Keeps a selector made for a wider index range from reading past the palette.
      sel = std::min<uint32_t>(given[i], n - 1);
      e = pixel_error(pal[sel], p, f.w, f.perceptual, f.has_alpha);
    } else if (f.perceptual) {
      // Luma and chroma errors do not follow the straight RGB distance, so the projection used
      // below could miss the best entry; the whole palette is compared.
      e = NO_ERROR_YET;
      for (uint32_t k = 0; k < n; ++k) {
        const uint64_t d = pixel_error(pal[k], p, f.w, true, f.has_alpha);
        if (d < e) {
          e = d;
          sel = k;
        }
      }
    } else {
      // Projects the pixel onto the endpoint line and compares the two palette entries around that
      // point. Halfway along a 4-entry palette, t = int(0.5 * 4 + 0.5) = 2, so entries 1 and 2 are
      // measured. The clamp keeps t - 1 and t inside the palette. With equal endpoints dot and len
      // are 0, the small constant prevents 0/0, and the tie goes to entry 1.
      int dot = 0, len = 0;
      for (int c = 0; c < comps; ++c) {
        const int d = ehi[c] - elo[c];
        dot += (p[c] - elo[c]) * d;
        len += d * d;
      }
      int t = static_cast<int>(static_cast<float>(dot) * static_cast<float>(n) / (static_cast<float>(len) + 1.25e-6f) +
                               0.5f);
      t = std::clamp(t, 1, static_cast<int>(n) - 1);
      const uint64_t e0 = pixel_error(pal[t - 1], p, f.w, false, f.has_alpha);
      const uint64_t e1 = pixel_error(pal[t], p, f.w, false, f.has_alpha);
      if (e0 < e1) {
        sel = static_cast<uint32_t>(t - 1);
        e = e0;
      } else {
        sel = static_cast<uint32_t>(t);
        e = e1;
      }
    }
    sels[i] = static_cast<uint8_t>(sel);
    total += e;
  }
  // Strictly less, so the earlier candidate survives a tie. Only the first f.count selectors are
  // valid afterwards.
  if (total < sol.err) {
    sol.err = total;
    std::memcpy(sol.lo, lo, 4);
    std::memcpy(sol.hi, hi, 4);
    sol.pbits[0] = pbits[0];
    sol.pbits[1] = pbits[1];
    std::memcpy(sol.sels, sels, f.count);
  }
  return total;
}

// Rounds v in 0..1 to a code: truncation finds the lower neighbour, and the midpoint table decides
// whether to step up by one. The top code skips the lookup because nothing lies above it.
inline int round_mid(float v, const float* mid, int top) {
  int c = static_cast<int>(v * static_cast<float>(top));
  c = std::clamp(c, 0, top);
  if (c < top && v > mid[c]) ++c;
  return c;
}

// Where a component got one code in both endpoints although their values
// differ, the codes are pulled apart so the indices still span something.
void separate_equal_codes(int comps, int half, const float lo[4], const float hi[4], uint8_t ql[4], uint8_t qh[4]) {
  // The direction keeps both codes in range. With half = 31, two codes of 40 become 39 and 40,
  // while two codes of 10 become 10 and 11; even 63 and 0 have room to move.
  for (int c = 0; c < comps; ++c) {
    if (ql[c] == qh[c] && lo[c] != hi[c]) {
      if (ql[c] > half)
        --ql[c];
      else
        ++qh[c];
    }
  }
}

// Turns endpoints in 0..1 into codes and p-bits. There are three cases: one p-bit shared by both
// endpoints, one for each endpoint, or none. Where p-bits exist both values are tried, and
// pbit1_error_scale multiplies the error of p-bit 1 before the comparison; a tie keeps 0.
void quantize_endpoints(const Bc7ModeFit& f, const float lo_in[4], const float hi_in[4], const Bc7Params& params,
                        uint8_t ql[4], uint8_t qh[4], uint8_t pb[2]) {
  float lo[4], hi[4];
  for (int c = 0; c < 4; ++c) {
    lo[c] = std::clamp(lo_in[c], 0.0f, 1.0f);
    hi[c] = std::clamp(hi_in[c], 0.0f, 1.0f);
  }
  const int comps = f.has_alpha ? 4 : 3;
  // Components a mode does not use must read 0, since bc7_quantize_and_evaluate compares all four
  // bytes.
  std::memset(ql, 0, 4);
  std::memset(qh, 0, 4);
  pb[0] = pb[1] = 0;
  if (f.has_pbits && f.shared_pbits) {
    if (f.mode == 1 && params.mode1_table_pbits) {
      // The p-bit that rounds the largest component best decides for all.
      float top = 0.0f;
      // Only the largest component of both endpoints is rounded with each p-bit, which is cheaper
      // than the full comparison in the other branch but ignores how the remaining components come
      // out.
      for (int c = 0; c < comps; ++c) top = std::max({top, lo[c], hi[c]});
      float best = 0;
      for (int p = 0; p < 2; ++p) {
        const int code = round_mid(top, bc7_mid_6p[p], 63);
        const float d = static_cast<float>(bc7_expand(2 * code + p, 7)) / 255.0f - top;
        const float e = p == 1 ? d * d * params.pbit1_error_scale : d * d;
        if (p == 0 || e < best) {
          best = e;
          pb[0] = pb[1] = static_cast<uint8_t>(p);
        }
      }
      for (int c = 0; c < comps; ++c) {
        ql[c] = static_cast<uint8_t>(round_mid(lo[c], bc7_mid_6p[pb[0]], 63));
        qh[c] = static_cast<uint8_t>(round_mid(hi[c], bc7_mid_6p[pb[0]], 63));
      }
    } else {
      // Both endpoints share the p-bit, so their rounding errors are added over all components
      // before deciding.
      float best = 0;
      for (int p = 0; p < 2; ++p) {
        uint8_t tl[4] = {}, th[4] = {};
        float e = 0;
        for (int c = 0; c < comps; ++c) {
          tl[c] = static_cast<uint8_t>(round_mid(lo[c], bc7_mid_6p[p], 63));
          th[c] = static_cast<uint8_t>(round_mid(hi[c], bc7_mid_6p[p], 63));
          const float dl = static_cast<float>(bc7_expand(2 * tl[c] + p, 7)) / 255.0f - lo[c];
          const float dh = static_cast<float>(bc7_expand(2 * th[c] + p, 7)) / 255.0f - hi[c];
          e += dl * dl + dh * dh;
        }
        if (p == 1) e *= params.pbit1_error_scale;
        if (p == 0 || e < best) {
          best = e;
          std::memcpy(ql, tl, 4);
          std::memcpy(qh, th, 4);
          pb[0] = pb[1] = static_cast<uint8_t>(p);
        }
      }
    }
    if (f.mode == 1) separate_equal_codes(3, 31, lo, hi, ql, qh);
  } else if (f.has_pbits) {
    const bool table = f.mode == 6 && params.mode6_table_rounding;
    // The endpoints are independent here, so each picks its p-bit from its own rounding error.
    for (int e = 0; e < 2; ++e) {
      const float* v = e == 0 ? lo : hi;
      uint8_t* out = e == 0 ? ql : qh;
      float best = 0;
      for (int p = 0; p < 2; ++p) {
        uint8_t t[4];
        float err = 0;
        // Runs over four components even without alpha, because a mode 6 block stores an alpha
        // code in any case. Alpha affects the choice of p-bit only when it is being fitted.
        for (int c = 0; c < 4; ++c) {
          int code, val;
          if (table) {
            code = bc7_nearest_8p[static_cast<int>(v[c] * 2047.0f + 0.5f)][p];
            val = 2 * code + p;
          } else if (f.mode == 6) {
            // The 8-bit value is 2 * code + p, solved here for the code. For a target of 200,
            // p-bit 0 gives code 100 and hits it exactly, while p-bit 1 reaches odd values only
            // and misses by 1.
            code = static_cast<int>((255.0f * v[c] - static_cast<float>(p)) * 0.5f + 0.5f);
            code = std::clamp(code, 0, 127);
            val = 2 * code + p;
          } else {
            code = round_mid(v[c], bc7_mid_5p[p], 31);
            val = bc7_expand(2 * code + p, 6);
          }
          t[c] = static_cast<uint8_t>(code);
          if (c < comps) {
            const float d = static_cast<float>(val) - 255.0f * v[c];
            err += d * d;
          }
        }
        if (p == 1) err *= params.pbit1_error_scale;
        if (p == 0 || err < best) {
          best = err;
          std::memcpy(out, t, 4);
          pb[e] = static_cast<uint8_t>(p);
        }
      }
    }
    if (table) separate_equal_codes(comps, 63, lo, hi, ql, qh);
  } else {
    // Colour only: in mode 5 the alpha endpoints are fitted separately and written into the
    // description later.
    for (int c = 0; c < 3; ++c) {
      ql[c] = static_cast<uint8_t>(round_mid(lo[c], bc7_mid_7, 127));
      qh[c] = static_cast<uint8_t>(round_mid(hi[c], bc7_mid_7, 127));
    }
  }
}

// Rounds a candidate and measures it, unless it rounds to the codes and p-bits already held in
// `sol`. Refits often land there, and measuring the same codes again could not improve the result.
uint64_t bc7_quantize_and_evaluate(const Bc7ModeFit& f, const float lo_in[4], const float hi_in[4], Bc7Solution& sol,
                                   const Bc7Params& params) {
  uint8_t ql[4], qh[4], pb[2];
  quantize_endpoints(f, lo_in, hi_in, params, ql, qh, pb);
  if (sol.err != NO_ERROR_YET && std::memcmp(ql, sol.lo, 4) == 0 && std::memcmp(qh, sol.hi, 4) == 0 &&
      pb[0] == sol.pbits[0] && pb[1] == sol.pbits[1])
    return sol.err;
  return bc7_evaluate(f, ql, qh, pb, sol, params, nullptr);
}

// Least-squares endpoints from selectors: `top` for the top index, `zero` for index 0 (0..255).
void bc7_least_squares(const Bc7ModeFit& f, const uint8_t* sels, bool rgba, float top[4], float zero[4]) {
  // Solves the 2 x 2 normal equations for each channel. Taking r[3] as the weight w of the top
  // index, C, B and A are the sums of w*w, w*(1-w) and (1-w)*(1-w); T is the sum of w*x, and S - T
  // that of (1-w)*x. The matrix depends on the selectors alone, so one determinant serves all
  // channels.
  float A = 0, B = 0, C = 0;
  float S[4] = {0, 0, 0, 0}, T[4] = {0, 0, 0, 0};
  for (uint32_t i = 0; i < f.count; ++i) {
    const float* r = f.rows[sels[i]];
    C += r[0];
    B += r[1];
    A += r[2];
    for (int c = 0; c < 4; ++c) {
      const float x = f.pixels[i][c];
      S[c] += x;
      T[c] += r[3] * x;
    }
  }
  const float det = A * C - B * B;
  // If all pixels share one selector the equations have no unique solution. A determinant of
  // exactly 0 yields 0 for both ends, and that candidate is kept only if it measures better than
  // the current one.
  const float rr = det != 0.0f ? 1.0f / det : 0.0f;
  const int comps = rgba ? 4 : 3;
  for (int c = 0; c < comps; ++c) {
    top[c] = T[c] * A * rr - (S[c] - T[c]) * B * rr;
    zero[c] = (S[c] - T[c]) * C * rr - T[c] * B * rr;
    // A channel with one constant value can be pushed out of range by float error; it then gets
    // that value exactly. Other results outside the range are clamped when they are rounded.
    if (top[c] < 0.0f || zero[c] > 255.0f) {
      bool same = true;
      for (uint32_t i = 1; i < f.count && same; ++i) same = f.pixels[i][c] == f.pixels[0][c];
      if (same) top[c] = zero[c] = f.pixels[0][c];
    }
  }
  // Without alpha the fourth component is set opaque, because mode 6 still rounds and stores it.
  if (!rgba) top[3] = zero[3] = 255.0f;
}

// Looks up codes that bring one colour close to selector 2, taking the p-bit with the smaller
// table error summed over the channels. bc7_evaluate then measures against the real pixels, so the
// colour may also be just the average of a subset.
uint64_t solid_mode1(const Bc7ModeFit& f, const int rgb[3], Bc7Solution& sol, const Bc7Params& params) {
  uint32_t e[2] = {0, 0};
  for (int p = 0; p < 2; ++p)
    for (int c = 0; c < 3; ++c) e[p] += bc7_solid_table_mode1[p][rgb[c]].err;
  const int p = (e[1] < e[0] && e[0] != 0) ? 1 : 0;
  uint8_t lo[4] = {}, hi[4] = {}, pb[2] = {static_cast<uint8_t>(p), static_cast<uint8_t>(p)};
  for (int c = 0; c < 3; ++c) {
    lo[c] = bc7_solid_table_mode1[p][rgb[c]].lo;
    hi[c] = bc7_solid_table_mode1[p][rgb[c]].hi;
  }
  uint8_t sels[16];
  std::memset(sels, 2, 16);
  return bc7_evaluate(f, lo, hi, pb, sol, params, sels);
}

// The mode 7 counterpart, with selector 1 and four p-bit pairs. Bit 0 of the pair number is the
// low endpoint's p-bit and bit 1 the high one's: pair 2 means 0 and 1. An exact match ends the
// loop early.
uint64_t solid_mode7(const Bc7ModeFit& f, const int rgba[4], Bc7Solution& sol, const Bc7Params& params) {
  uint32_t best = 0xFFFFFFFFu;
  int best_pair = 0;
  for (int pair = 0; pair < 4 && best != 0; ++pair) {
    uint32_t e = 0;
    for (int c = 0; c < 4; ++c) e += bc7_solid_table_mode7[pair][rgba[c]].err;
    if (e < best) {
      best = e;
      best_pair = pair;
    }
  }
  uint8_t lo[4], hi[4];
  uint8_t pb[2] = {static_cast<uint8_t>(best_pair & 1), static_cast<uint8_t>(best_pair >> 1)};
  for (int c = 0; c < 4; ++c) {
    lo[c] = bc7_solid_table_mode7[best_pair][rgba[c]].lo;
    hi[c] = bc7_solid_table_mode7[best_pair][rgba[c]].hi;
  }
  uint8_t sels[16];
  std::memset(sels, 1, 16);
  return bc7_evaluate(f, lo, hi, pb, sol, params, sels);
}

void normalize(float v[4]) {
  const float l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3];
  if (l2 > 0.0f) {
    const float s = 1.0f / std::sqrt(l2);
    for (int c = 0; c < 4; ++c) v[c] *= s;
  }
}

// Fits one pixel set and leaves the best result in `sol`. Every step goes through bc7_evaluate,
// which accepts improvements only, so later steps can be added or left out without making the
// result worse. f.count must be at least 1 because the mean divides by it.
uint64_t bc7_fit_mode(int mode, const Bc7ModeFit& f, Bc7Solution& sol, const Bc7Params& params) {
  const uint32_t n = f.count;
  // A single-colour set has no axis to fit. Mode 1 ignores alpha in this test since it does not
  // store any.
  if (mode == 1 || mode == 7) {
    bool same = true;
    for (uint32_t i = 1; i < n && same; ++i) {
      same = f.pixels[i][0] == f.pixels[0][0] && f.pixels[i][1] == f.pixels[0][1] && f.pixels[i][2] == f.pixels[0][2] &&
             (mode == 1 || f.pixels[i][3] == f.pixels[0][3]);
    }
    if (same) {
      const int c[4] = {f.pixels[0][0], f.pixels[0][1], f.pixels[0][2], f.pixels[0][3]};
      return mode == 1 ? solid_mode1(f, c, sol, params) : solid_mode7(f, c, sol, params);
    }
  }
  float mean[4] = {0, 0, 0, 0};
  for (uint32_t i = 0; i < n; ++i)
    for (int c = 0; c < 4; ++c) mean[c] += f.pixels[i][c];
  for (float& m : mean) m /= static_cast<float>(n);
  float mean01[4];
  for (int c = 0; c < 4; ++c) mean01[c] = std::clamp(mean[c] / 255.0f, 0.0f, 1.0f);

  float axis[4] = {0, 0, 0, 0};
  if (!f.has_alpha) {
    float cov[6] = {0, 0, 0, 0, 0, 0};
    for (uint32_t i = 0; i < n; ++i) {
      const float r = f.pixels[i][0] - mean[0], g = f.pixels[i][1] - mean[1], b = f.pixels[i][2] - mean[2];
      cov[0] += r * r;
      cov[1] += r * g;
      cov[2] += r * b;
      cov[3] += g * g;
      cov[4] += g * b;
      cov[5] += b * b;
    }
    // Three rounds of power iteration on the covariance matrix, whose upper triangle is in cov.
    // Dividing by the largest component keeps the numbers from growing each round. Without any
    // spread the vector becomes 0 and the fallback axis below takes over.
    float v[3] = {0.9f, 1.0f, 0.7f};
    for (int k = 0; k < 3; ++k) {
      const float r = v[0] * cov[0] + v[1] * cov[1] + v[2] * cov[2];
      const float g = v[0] * cov[1] + v[1] * cov[3] + v[2] * cov[4];
      const float b = v[0] * cov[2] + v[1] * cov[4] + v[2] * cov[5];
      v[0] = r;
      v[1] = g;
      v[2] = b;
      const float m = std::max(std::fabs(v[0]), std::max(std::fabs(v[1]), std::fabs(v[2])));
      if (m > 1e-10f)
        for (float& x : v) x /= m;
    }
    const float l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (l2 >= 1e-10f) {
      const float s = 1.0f / std::sqrt(l2);
      for (int c = 0; c < 3; ++c) axis[c] = v[c] * s;
    }
  } else {
    // With alpha, a single pass replaces the covariance matrix: each pixel's offset is added in
    // proportion to its projection onto the axis gathered so far. The result depends on pixel
    // order. If the first pixel equals the mean, the axis stays 0 and the fallback is used.
    float d0[4];
    for (int c = 0; c < 4; ++c) d0[c] = f.pixels[0][c] - mean[c];
    const float len0 = std::sqrt(d0[0] * d0[0] + d0[1] * d0[1] + d0[2] * d0[2] + d0[3] * d0[3]);
    for (int c = 0; c < 4; ++c) axis[c] = d0[c] * len0;
    for (uint32_t i = 1; i < n; ++i) {
      float d[4], a[4];
      for (int c = 0; c < 4; ++c) {
        d[c] = f.pixels[i][c] - mean[c];
        a[c] = axis[c];
      }
      normalize(a);
      const float dot = d[0] * a[0] + d[1] * a[1] + d[2] * a[2] + d[3] * a[3];
      for (int c = 0; c < 4; ++c) axis[c] += dot * d[c];
    }
    normalize(axis);
  }
  // A normalised axis has squared length 1 and a missing one 0, so 0.5 separates the two.
  if (axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2] + axis[3] * axis[3] < 0.5f) {
    if (f.perceptual) {
      axis[0] = 0.213f;
      axis[1] = 0.715f;
      axis[2] = 0.072f;
      axis[3] = f.has_alpha ? 0.715f : 0.0f;
    } else {
      axis[0] = axis[1] = axis[2] = 1.0f;
      axis[3] = f.has_alpha ? 1.0f : 0.0f;
    }
    normalize(axis);
  }
  // The outermost projections become the endpoints, mean + axis * distance. Distances are in
  // 0..255 and are divided by 255 because mean01 is in 0..1.
  float lo_p = 1e30f, hi_p = -1e30f;
  for (uint32_t i = 0; i < n; ++i) {
    float d = 0;
    for (int c = 0; c < 4; ++c) d += (f.pixels[i][c] - mean[c]) * axis[c];
    lo_p = std::min(lo_p, d);
    hi_p = std::max(hi_p, d);
  }
  lo_p /= 255.0f;
  hi_p /= 255.0f;
  float e_lo[4], e_hi[4];
  float s_lo = 0, s_hi = 0;
  for (int c = 0; c < 4; ++c) {
    e_lo[c] = std::clamp(mean01[c] + axis[c] * lo_p, 0.0f, 1.0f);
    e_hi[c] = std::clamp(mean01[c] + axis[c] * hi_p, 0.0f, 1.0f);
    s_lo += e_lo[c];
    s_hi += e_hi[c];
  }
  // The sign of the axis is arbitrary, so the first guess is ordered with the darker end as the
  // low endpoint.
  if (s_lo > s_hi) std::swap(e_lo, e_hi);
  bc7_quantize_and_evaluate(f, e_lo, e_hi, sol, params);
  if (sol.err == 0) return 0;

  const uint32_t top_index = f.num_indices - 1;
  // Solves endpoints from the given selectors and offers them as a candidate. The top-index
  // solution goes in as the low endpoint and the index-0 one as the high, so newly chosen
  // selectors run the other way. Passing sol.sels itself works because solving is complete before
  // the evaluation can overwrite it.
  auto refit = [&](const uint8_t* sels) {
    float top[4], zero[4];
    bc7_least_squares(f, sels, f.has_alpha, top, zero);
    for (int c = 0; c < 4; ++c) {
      top[c] /= 255.0f;
      zero[c] /= 255.0f;
    }
    bc7_quantize_and_evaluate(f, top, zero, sol, params);
  };
  if (params.least_squares) {
    refit(sol.sels);
    if (sol.err == 0) return 0;
  }
  if (params.refine_level > 0) {
    uint8_t lowest = 255, highest = 0;
    for (uint32_t i = 0; i < n; ++i) {
      lowest = std::min(lowest, sol.sels[i]);
      highest = std::max(highest, sol.sels[i]);
    }
    // All three variants start from this copy, not from each other, even if one of them changes
    // `sol`. They move the lowest selectors up by one, the highest down by one, or both: a span of
    // 3..12 is tried as 4..12, 3..11 and 4..11. Pulling the outer selectors in lets the solver
    // place the endpoints further out.
    uint8_t best_sels[16];
    std::memcpy(best_sels, sol.sels, 16);
    for (int variant = 0; variant < 3 && sol.err != 0; ++variant) {
      uint8_t s[16];
      std::memcpy(s, best_sels, 16);
      for (uint32_t i = 0; i < n; ++i) {
        if ((variant == 0 || variant == 2) && best_sels[i] == lowest && lowest != top_index) s[i] = lowest + 1;
        if ((variant == 1 || variant == 2) && best_sels[i] == highest && highest != 0) s[i] = highest - 1;
      }
      refit(s);
    }
  }
  if (params.refine_level >= 2) {
    // Stretch the used selector span onto the whole index range and onto the
    // range pulled in by one at either end or both, refitting from each.
    const float limit = 3.5f * static_cast<float>(n);
    const int top = static_cast<int>(top_index);
    const int ranges[4][2] = {{0, top}, {1, top}, {0, top - 1}, {1, top - 1}};
    for (const auto& range : ranges) {
      // Stops once the weighted error averages at most 3.5 per pixel. The span is measured anew
      // for each range because the previous refit may have changed the selectors.
      if (!(static_cast<float>(sol.err) > limit)) break;
      int lowest = top, highest = 0;
      for (uint32_t i = 0; i < n; ++i) {
        lowest = std::min<int>(lowest, sol.sels[i]);
        highest = std::max<int>(highest, sol.sels[i]);
      }
      const int span = highest - lowest, to_lo = range[0], to_span = range[1] - range[0];
      // A single used selector cannot be stretched, and a span already covering the range would
      // repeat an earlier fit. Otherwise positions are scaled with rounding: stretching 2..5 onto
      // 0..7 maps 2, 3, 4, 5 to 0, 2, 5, 7.
      if (span <= 0 || to_span <= 0 || (lowest == to_lo && span == to_span)) continue;
      uint8_t s[16];
      for (uint32_t i = 0; i < n; ++i)
        s[i] = static_cast<uint8_t>(to_lo + (2 * (sol.sels[i] - lowest) * to_span + span) / (2 * span));
      refit(s);
    }
  }
  // Nearly uniform sets can do better with one well-matched colour than with a line, so the
  // rounded mean is tried as a solid colour. A tie keeps the fitted line.
  if ((mode == 1 || mode == 7) && sol.err != 0) {
    int c[4];
    for (int k = 0; k < 4; ++k) c[k] = static_cast<int>(mean01[k] * 255.0f + 0.5f);
    Bc7Solution trial;
    if (mode == 1)
      solid_mode1(f, c, trial, params);
    else
      solid_mode7(f, c, trial, params);
    if (trial.err < sol.err) sol = trial;
  }
  return sol.err;
}

// Sets up the constants of a mode; the caller still has to fill in pixels and count. The default
// case serves mode 7. Index weights, least-squares rows and num_indices must belong to the same
// index width.
void make_fit(int mode, const Bc7Params& params, const uint32_t w[4], bool alpha, Bc7ModeFit& f) {
  f.mode = mode;
  f.perceptual = params.perceptual;
  std::memcpy(f.w, w, sizeof(f.w));
  switch (mode) {
    case 1:
      f.weights = bc7_weights3;
      f.rows = bc7_ls_rows3;
      f.num_indices = 8;
      f.comp_bits = 6;
      f.has_pbits = true;
      f.shared_pbits = true;
      break;
    case 5:
      f.weights = bc7_weights2;
      f.rows = bc7_ls_rows2;
      f.num_indices = 4;
      f.comp_bits = 7;
      break;
    case 6:
      f.weights = bc7_weights4;
      f.rows = bc7_ls_rows4;
      f.num_indices = 16;
      f.comp_bits = 7;
      f.has_pbits = true;
      break;
    default:
      f.weights = bc7_weights2;
      f.rows = bc7_ls_rows2;
      f.num_indices = 4;
      f.comp_bits = 5;
      f.has_pbits = true;
      break;
  }
  f.has_alpha = alpha;
}

// Ranks two-subset partitions by a cheap estimate, without any endpoint fitting. Each subset is
// measured against a palette along the diagonal of its bounding box, and the partition with the
// lowest sum is returned. With fewer than two candidates allowed, partition 0 is used unmeasured.
uint32_t bc7_estimate_partition(const uint8_t* src, const Bc7Params& params, const uint32_t w[4], int mode) {
  const uint32_t n = std::min<uint32_t>(params.max_partitions, 64);
  if (n < 2) return 0;
  const bool alpha = mode == 7;
  const int comps = alpha ? 4 : 3;
  const uint32_t* weights = mode == 7 ? bc7_weights2 : bc7_weights3;
  const int entries = mode == 7 ? 4 : 8;
  uint64_t best = NO_ERROR_YET;
  uint32_t best_p = 0, first_best = 0;
  for (uint32_t i = 0; i < n && best != 0; ++i) {
    const uint32_t p = bc7_partition_order[i];
    // With pruning, search positions 14 to 34 are measured only if the partition's filter has the
    // bit of the leader after the first 14 positions. first_best is recorded at position 13 and
    // must not change afterwards.
    const bool skipped =
        params.prune_partitions && i >= 14 && i <= 34 && !((bc7_partition_filter[p] >> (first_best + 1)) & 1u);
    if (!skipped) {
      uint64_t est = 0;
      for (int s = 0; s < 2; ++s) {
        // The first subset alone is already no better than the best partition, so the second
        // cannot help.
        if (s == 1 && !(est < best)) break;
        int mn[4] = {255, 255, 255, 255}, mx[4] = {0, 0, 0, 0};
        for (int k = 0; k < 16; ++k) {
          if (bc7_subset_of(2, p, k) != s) continue;
          for (int c = 0; c < comps; ++c) {
            mn[c] = std::min<int>(mn[c], src[4 * k + c]);
            mx[c] = std::max<int>(mx[c], src[4 * k + c]);
          }
        }
        if (!alpha) mn[3] = mx[3] = 255;
        int pal[8][4], proj[8], thr[7];
        int d[4] = {0, 0, 0, 0};
        for (int c = 0; c < comps; ++c) d[c] = mx[c] - mn[c];
        for (int e = 0; e < entries; ++e) {
          const int wgt = static_cast<int>(weights[e]);
          proj[e] = 0;
          for (int c = 0; c < 4; ++c) {
            pal[e][c] = (mn[c] * (64 - wgt) + mx[c] * wgt + 32) >> 6;
            if (c < comps) proj[e] += pal[e][c] * d[c];
          }
        }
        // Thresholds lie midway between neighbouring palette entries on the diagonal. A pixel's
        // entry then follows from comparing one dot product, with no distance to every entry.
        for (int e = 0; e + 1 < entries; ++e) thr[e] = (proj[e] + proj[e + 1] + 1) >> 1;
        for (int k = 0; k < 16 && est <= best; ++k) {
          if (bc7_subset_of(2, p, k) != s) continue;
          const uint8_t* px = src + 4 * k;
          int dot = 0;
          for (int c = 0; c < comps; ++c) dot += px[c] * d[c];
          int e = 0;
          while (e + 1 < entries && dot >= thr[e]) ++e;
          est += pixel_error(pal[e], px, w, params.perceptual, alpha);
        }
      }
      // The mask is indexed by search position i, not by partition number p.
      if (i < 32 && ((bc7_low_frequency_mask >> i) & 1u))
        est = static_cast<uint64_t>(static_cast<double>(est) * static_cast<double>(params.low_frequency_scale) + 0.5);
      if (est < best) {
        best = est;
        best_p = p;
      }
    }
    if (i == 13) first_best = best_p;
    // Positions beyond 34 are searched only if partition 34 leads at this point.
    if (i == 34 && best_p != 34) break;
  }
  return best_p;
}

// The block's pixels regrouped by subset, so that each subset can be fitted as one contiguous
// array. `where` leads back: desc_from_split uses it to find the selector of each block pixel.
struct Split {
  uint8_t pixels[2][16][4];
  uint32_t count[2] = {0, 0};
  uint8_t where[16];  // position of pixel i within its subset
};

void split(const uint8_t* src, uint32_t partition, Split& sp) {
  for (int i = 0; i < 16; ++i) {
    const int s = bc7_subset_of(2, partition, i);
    sp.where[i] = static_cast<uint8_t>(sp.count[s]);
    std::memcpy(sp.pixels[s][sp.count[s]++], src + 4 * i, 4);
  }
}

void desc_from_single(Bc7BlockDesc& d, uint32_t mode, const Bc7Solution& sol) {
  d.mode = mode;
  std::memcpy(d.endpoints[0][0], sol.lo, 4);
  std::memcpy(d.endpoints[0][1], sol.hi, 4);
  d.pbits[0][0] = sol.pbits[0];
  d.pbits[0][1] = sol.pbits[1];
  std::memcpy(d.color_indices, sol.sels, 16);
}

void desc_from_split(Bc7BlockDesc& d, uint32_t mode, uint32_t partition, const Split& sp, const Bc7Solution sol[2]) {
  d.mode = mode;
  d.partition = partition;
  for (int s = 0; s < 2; ++s) {
    std::memcpy(d.endpoints[s][0], sol[s].lo, 4);
    std::memcpy(d.endpoints[s][1], sol[s].hi, 4);
    d.pbits[s][0] = sol[s].pbits[0];
    d.pbits[s][1] = sol[s].pbits[1];
  }
  for (int i = 0; i < 16; ++i) d.color_indices[i] = sol[bc7_subset_of(2, partition, i)].sels[sp.where[i]];
}

// In perceptual mode the first three weights apply to luma, red minus luma and blue minus luma,
// matching pixel_error. The factor 4 preserves some precision when cutting to integers: a weight
// of 1 gives 1 * 4 * 0.403 = 1.61, stored as 1, where without it the result would be 0.
void working_weights(const Bc7Params& params, uint32_t w[4]) {
  if (params.perceptual) {
    w[0] = static_cast<uint32_t>(static_cast<float>(params.channel_weights[0]) * 4.0f);
    w[1] = static_cast<uint32_t>(static_cast<float>(params.channel_weights[1]) * 4.0f * 0.40322658f);
    w[2] = static_cast<uint32_t>(static_cast<float>(params.channel_weights[2]) * 4.0f * 0.29042318f);
    w[3] = params.channel_weights[3] * 4;
  } else {
    std::memcpy(w, params.channel_weights, 4 * sizeof(uint32_t));
  }
}

// Two-subset modes 1 and 7: true and the description when it beats `best`.
bool try_partitioned(int mode, const uint8_t* src, const Bc7Params& params, const uint32_t w[4], float scale,
                     uint64_t best, uint64_t& out_err, Bc7BlockDesc& desc) {
  const uint32_t partition = bc7_estimate_partition(src, params, w, mode);
  Split sp;
  split(src, partition, sp);
  Bc7Solution sol[2];
  Bc7ModeFit f[2];
  for (int s = 0; s < 2; ++s) {
    make_fit(mode, params, w, mode == 7, f[s]);
    f[s].pixels = sp.pixels[s];
    f[s].count = sp.count[s];
  }
  const uint64_t e0 = bc7_fit_mode(mode, f[0], sol[0], params);
  // Gives up before fitting the second subset when the first alone exceeds the best error. On
  // false, out_err and desc are left unwritten, so callers may read them only after true.
  if (best < weighted(e0, scale)) return false;
  const uint64_t e1 = bc7_fit_mode(mode, f[1], sol[1], params);
  const uint64_t total = weighted(e0 + e1, scale);
  if (!(total < best)) return false;
  out_err = total;
  desc_from_split(desc, static_cast<uint32_t>(mode), partition, sp, sol);
  return true;
}

// Mode 6 is tried first on both paths; an exact fit ends the search.
bool fit_mode6_exact(const uint8_t (*pixels)[4], const Bc7Params& params, const uint32_t w[4], bool alpha,
                     Bc7BlockDesc& desc, uint64_t& best) {
  Bc7ModeFit f;
  make_fit(6, params, w, alpha, f);
  f.pixels = pixels;
  f.count = 16;
  Bc7Solution sol;
  // Writes best and desc whatever the error is, so it must run before the modes that compare
  // against them.
  best = weighted(bc7_fit_mode(6, f, sol, params), params.mode6_error_scale);
  desc_from_single(desc, 6, sol);
  return best == 0;
}

bool bc7_encode_alpha_block(void* dst, const uint8_t* src, const Bc7Params& params, const uint32_t w[4]) {
  const uint8_t(*pixels)[4] = reinterpret_cast<const uint8_t(*)[4]>(src);
  Bc7BlockDesc desc;
  uint64_t best = NO_ERROR_YET;
  if ((params.mode_mask & (1u << 6)) && fit_mode6_exact(pixels, params, w, true, desc, best)) {
    bc7_pack_block(dst, desc);
    return true;
  }
  if (params.mode_mask & (1u << 5)) {
    Bc7ModeFit f;
    // Mode 5 keeps colour and alpha in separate index sets, so colour is fitted as if the block
    // had no alpha, and alpha gets its own one-dimensional fit below.
    make_fit(5, params, w, false, f);
    f.pixels = pixels;
    f.count = 16;
    Bc7Solution sol;
    const uint64_t color_err = bc7_fit_mode(5, f, sol, params);
    int a = 255, b = 0;
    for (int i = 0; i < 16; ++i) {
      a = std::min<int>(a, src[4 * i + 3]);
      b = std::max<int>(b, src[4 * i + 3]);
    }
    uint64_t alpha_err = 0;
    uint8_t alpha_sels[16] = {};
    int best_a = a, best_b = b;
    // Constant alpha needs no search: mode 5 stores alpha endpoints in 8 bits, so both ends hold
    // the value exactly and the error stays 0.
    if (a != b) {
      alpha_err = NO_ERROR_YET;
      const int passes = params.refine_level > 0 ? 3 : 2;
      for (int pass = 0; pass < passes; ++pass) {
        // The 2-bit palette with weights 0, 21, 43 and 64 out of 64. For a = 0 and b = 255 it is
        // 0, 84, 171 and 255.
        const int vals[4] = {a, (43 * a + 21 * b + 32) >> 6, (21 * a + 43 * b + 32) >> 6, b};
        uint8_t s[16];
        uint64_t e = 0;
        for (int i = 0; i < 16; ++i) {
          const int v = src[4 * i + 3];
          int bi = 0, bd = 1 << 30;
          for (int k = 0; k < 4; ++k) {
            const int d = (v - vals[k]) * (v - vals[k]);
            if (d < bd) {
              bd = d;
              bi = k;
            }
          }
          s[i] = static_cast<uint8_t>(bi);
          e += static_cast<uint64_t>(w[3]) * static_cast<uint64_t>(bd);
        }
        if (e < alpha_err) {
          alpha_err = e;
          best_a = a;
          best_b = b;
          std::memcpy(alpha_sels, s, 16);
        }
        // New endpoints from the last pass would not be measured, so it ends before the refit.
        if (pass + 1 == passes) break;
        // The same normal equations as in bc7_least_squares, for one channel.
        float A = 0, B = 0, C = 0, S = 0, T = 0;
        for (int i = 0; i < 16; ++i) {
          const float* r = bc7_ls_rows2[s[i]];
          C += r[0];
          B += r[1];
          A += r[2];
          const float x = src[4 * i + 3];
          S += x;
          T += r[3] * x;
        }
        const float det = A * C - B * B;
        const float rr = det != 0.0f ? 1.0f / det : 0.0f;
        float hi = T * A * rr - (S - T) * B * rr;
        float lo = (S - T) * C * rr - T * B * rr;
        if (lo < 0.0f || hi > 255.0f) {
          bool same = true;
          for (int i = 1; i < 16 && same; ++i) same = src[4 * i + 3] == src[3];
          if (same) lo = hi = src[3];
        }
        int na = std::clamp(static_cast<int>(std::floor(lo + 0.5f)), 0, 255);
        int nb = std::clamp(static_cast<int>(std::floor(hi + 0.5f)), 0, 255);
        // Swapping the ends is possible because the next pass chooses all selectors again.
        // Unchanged endpoints would repeat this pass, so the loop ends there.
        if (na > nb) std::swap(na, nb);
        if (na == a && nb == b) break;
        a = na;
        b = nb;
      }
    }
    const uint64_t total = weighted(color_err + alpha_err, params.mode5_error_scale);
    if (total < best) {
      best = total;
      // Starts from an empty description so that nothing from the mode 6 attempt remains. The
      // alpha endpoints go in after desc_from_single, which copies the colour fit's unused fourth
      // component.
      desc = Bc7BlockDesc{};
      desc_from_single(desc, 5, sol);
      desc.endpoints[0][0][3] = static_cast<uint8_t>(best_a);
      desc.endpoints[0][1][3] = static_cast<uint8_t>(best_b);
      std::memcpy(desc.alpha_indices, alpha_sels, 16);
    }
  }
  if ((params.mode_mask & (1u << 7)) && best != 0) {
    Bc7BlockDesc d7;
    uint64_t e7;
    if (try_partitioned(7, src, params, w, params.mode7_error_scale, best, e7, d7)) {
      best = e7;
      desc = d7;
    }
  }
  bc7_pack_block(dst, desc);
  return true;
}

}  // namespace

// Runs the rounding step alone, with the same mode setup the encoder uses. Pixels are not needed
// for it, so they stay unset.
void bc7_quantize_endpoints(int mode, bool alpha, const float lo[4], const float hi[4], const Bc7Params& params,
                            uint8_t qlo[4], uint8_t qhi[4], uint8_t pbits[2]) {
  uint32_t w[4];
  working_weights(params, w);
  Bc7ModeFit f;
  make_fit(mode, params, w, alpha, f);
  quantize_endpoints(f, lo, hi, params, qlo, qhi, pbits);
}

// Returns whether the block took the alpha path, either because a pixel has alpha below 255 or
// because params ask for it. Mode 1 stores no alpha and is therefore tried on the opaque path
// only.
bool bc_encode_bc7(void* dst, const uint8_t* src, const Bc7Params& params) {
  uint32_t w[4];
  working_weights(params, w);
  bool alpha = params.treat_as_alpha;
  for (int i = 0; i < 16 && !alpha; ++i) alpha = src[4 * i + 3] < 255;
  if (alpha) return bc7_encode_alpha_block(dst, src, params, w);

  const uint8_t(*pixels)[4] = reinterpret_cast<const uint8_t(*)[4]>(src);
  Bc7BlockDesc desc;
  uint64_t best = NO_ERROR_YET;
  if ((params.mode_mask & (1u << 6)) && fit_mode6_exact(pixels, params, w, false, desc, best)) {
    bc7_pack_block(dst, desc);
    return false;
  }
  if ((params.mode_mask & (1u << 1)) && params.max_partitions > 0) {
    Bc7BlockDesc d1;
    uint64_t e1;
    if (try_partitioned(1, src, params, w, params.mode1_error_scale, best, e1, d1)) desc = d1;
  }
  bc7_pack_block(dst, desc);
  return false;
}

namespace {

// Appends values lowest bit first. Bits are only set, not cleared, so the output must be zeroed
// beforehand. A width of 0 writes nothing, which is how fields a mode lacks are passed over.
struct BitWriter {
  uint8_t* out;
  uint32_t pos = 0;
  void put(uint32_t value, uint32_t bits) {
    for (uint32_t i = 0; i < bits; ++i, ++pos)
      if ((value >> i) & 1u) out[pos >> 3] = static_cast<uint8_t>(out[pos >> 3] | (1u << (pos & 7)));
  }
};

}  // namespace

// Writes a description in BC7's bit layout. It works on a copy, since the anchor rule may require
// endpoints and indices to be turned round. The fields fill the block exactly: for mode 6, 7 mode
// bits, 56 endpoint bits, 2 p-bits and 63 index bits make 128.
void bc7_pack_block(void* dst, const Bc7BlockDesc& in) {
  Bc7BlockDesc d = in;
  const Bc7ModeInfo& m = bc7_modes[d.mode & 7];
  const bool separate = m.alpha_bits && (d.mode == 4 || d.mode == 5);
  // Index sets: the colour set has index_bits unless mode 4 selects the wide one.
  const uint32_t color_bits = (d.mode == 4 && d.index_selection) ? m.index2_bits : m.index_bits;
  const uint32_t alpha_bits = (d.mode == 4 && d.index_selection) ? m.index_bits : m.index2_bits;
  for (int s = 0; s < m.subsets; ++s) {
    const int anchor = bc7_anchor(m.subsets, d.partition, s);
    const uint32_t top = 1u << (color_bits - 1);
    // An anchor pixel's index is stored without its top bit, so that bit must be 0. Exchanging the
    // endpoints and mirroring the subset's indices gives the same colours: with 4 bits, index 11
    // becomes 15 - 11 = 4. Shared p-bits need no exchange because both ends use the same one.
    if (d.color_indices[anchor] & top) {
      const int comps = separate ? 3 : 4;
      for (int c = 0; c < comps; ++c) std::swap(d.endpoints[s][0][c], d.endpoints[s][1][c]);
      if (m.endpoint_pbits) std::swap(d.pbits[s][0], d.pbits[s][1]);
      for (int i = 0; i < 16; ++i)
        if (bc7_subset_of(m.subsets, d.partition, i) == s)
          d.color_indices[i] = static_cast<uint8_t>(((1u << color_bits) - 1) - d.color_indices[i]);
    }
    // Separate alpha indices have their own anchor at pixel 0 and are turned independently of
    // colour; that is why the colour exchange above leaves alpha out in these modes.
    if (separate && (d.alpha_indices[0] & (1u << (alpha_bits - 1)))) {
      std::swap(d.endpoints[0][0][3], d.endpoints[0][1][3]);
      for (int i = 0; i < 16; ++i)
        d.alpha_indices[i] = static_cast<uint8_t>(((1u << alpha_bits) - 1) - d.alpha_indices[i]);
    }
  }
  uint8_t* out = static_cast<uint8_t*>(dst);
  std::memset(out, 0, 16);
  BitWriter bw{out};
  // The mode is stored as that many zero bits followed by a one: mode 6 takes 7 bits with only the
  // last set.
  bw.put(1u << d.mode, d.mode + 1);
  bw.put(d.partition, m.partition_bits);
  bw.put(d.rotation, m.rotation_bits);
  bw.put(d.index_selection, m.index_selection_bits);
  // Endpoints are grouped by component: red of all subsets and both ends comes first, then green,
  // then blue.
  for (int c = 0; c < 3; ++c)
    for (int s = 0; s < m.subsets; ++s)
      for (int e = 0; e < 2; ++e) bw.put(d.endpoints[s][e][c], m.color_bits);
  if (m.alpha_bits)
    for (int s = 0; s < m.subsets; ++s)
      for (int e = 0; e < 2; ++e) bw.put(d.endpoints[s][e][3], m.alpha_bits);
  if (m.endpoint_pbits)
    for (int s = 0; s < m.subsets; ++s)
      for (int e = 0; e < 2; ++e) bw.put(d.pbits[s][e], 1);
  if (m.shared_pbits)
    for (int s = 0; s < m.subsets; ++s) bw.put(d.pbits[s][0], 1);
  // The narrower index set comes first in the block. When mode 4 gives colour the wide set, alpha
  // therefore has to lead.
  const uint8_t* first = (d.mode == 4 && d.index_selection) ? d.alpha_indices : d.color_indices;
  const uint8_t* second = (d.mode == 4 && d.index_selection) ? d.color_indices : d.alpha_indices;
  auto is_anchor = [&](int i) {
    for (int s = 0; s < m.subsets; ++s)
      if (bc7_anchor(m.subsets, d.partition, s) == i) return true;
    return false;
  };
  // Anchors take one bit less, relying on the top bit cleared above.
  for (int i = 0; i < 16; ++i) bw.put(first[i], m.index_bits - (is_anchor(i) ? 1 : 0));
  if (m.index2_bits)
    for (int i = 0; i < 16; ++i) bw.put(second[i], m.index2_bits - (i == 0 ? 1 : 0));
}

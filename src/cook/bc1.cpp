/*
 * Compresses 4x4 pixel blocks to BC1, BC3, BC4 and BC5 and decodes them again. A BC1 encode groups
 * the pixels by colour, fits two 5:6:5 endpoints to them, gives each pixel a palette entry and
 * refits the ends by least squares. Depending on the flags it then searches orderings,
 * three-colour fits and small endpoint steps, with the lowest squared error winning. Four-colour
 * selectors are positions from the low end to the high end and become format codes when packed.
 * The tables used, among them the rounding points that bc_init_bc1 makes, must be ready before an
 * encode.
 */
#include "src/cook/bc1.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "src/cook/bc1_internal.h"
#include "src/cook/bc1_tables.h"

namespace {

// With this limit the early stops cannot trigger: the largest error of a block is 16 x 3 x 255 x
// 255 = 3,121,200.
constexpr uint32_t NO_LIMIT = 0xFFFFFFFFu;

// Declared ahead because the BC3 entry points call it before its definition further down.
void bc4_encode_alpha(uint8_t* d, const uint8_t* block);

// One quality level: the flags handed to bc1_encode_block and how many candidate orderings its two
// searches may try.
struct LevelRow {
  uint32_t flags;
  // Where this is false, as in levels 0 to 4, bc_encode_bc1 ignores the caller's three-colour and
  // black-as-transparent choices.
  bool options;  // T is added
  // Read only when the flags ask for the ordering search; the encoder clamps it to 1 to 128.
  uint32_t orderings4;
  // Capped at 32 by the encoder; 0 would switch the three-colour ordering search off.
  uint32_t orderings3;
};

// Indexed by level. The entry points turn a level above 20 into 20, and row 20 holds the same
// values as row 5, so a larger number does not simply mean more work. The flag bits from
// BC1_SEARCH_ROUNDS_SHIFT upwards are not switches but the number of endpoint-step rounds.
constexpr LevelRow bc1_levels[21] = {
    {0x8000, false, 1, 1},       {0x200, false, 1, 1},       {0, false, 1, 1},
    {0x4, false, 1, 1},          {0x904, false, 1, 1},       {0x84, true, 1, 1},
    {0x86, true, 1, 1},          {0x86, true, 4, 1},         {0x86, true, 8, 1},
    {0x6, true, 11, 3},          {0x6, true, 20, 8},         {0x6, true, 28, 16},
    {0x6, true, 32, 32},         {0x5004906, true, 32, 32},  {0x8004906, true, 32, 32},
    {0x8004906, true, 56, 32},   {0x40004906, true, 80, 32}, {0x40004906, true, 128, 32},
    {0x40004926, true, 128, 32}, {0x40006926, true, 32, 32}, {0x84, true, 1, 1}};

// A block is 64 contiguous bytes, four per pixel: red, green, blue, alpha.
inline const uint8_t* px(const uint8_t* src, int i) { return src + i * 4; }

// Rounds v x 31 / 255 to the nearest code without a division. For v = 100: x = 3100, plus 128 is
// 3228, plus its own high part 12 is 3240, and 3240 >> 8 = 12 (exactly 12.16).
inline int quant5(int v) {
  const int x = v * 31;
  return (x + 128 + ((x + 128) >> 8)) >> 8;
}
// The same rounding for 63 steps: v = 128 gives 8064, then 8192 + 32 = 8224, and 8224 >> 8 = 32.
inline int quant6(int v) {
  const int x = v * 63;
  return (x + 128 + ((x + 128) >> 8)) >> 8;
}

// Squared distance with the three channels weighted alike; at most 195,075 for 8-bit values, so
// sums over a block fit 32 bits.
inline int dist3(const uint8_t* p, const int c[3]) {
  const int dr = p[0] - c[0], dg = p[1] - c[1], db = p[2] - c[2];
  return dr * dr + dg * dg + db * db;
}

// The codes must already lie in 0 to 31, 0 to 63 and 0 to 31, since an excess bit would run into
// the neighbouring channel.
inline uint16_t pack565(const int e[3]) { return static_cast<uint16_t>((e[0] << 11) | (e[1] << 5) | e[2]); }

// Turns 5:6:5 codes into the 8-bit values a decoder sees; errors are measured on these, not on the
// codes.
void expand(const int code[3], int out[3]) {
  out[0] = bc1_expand5(code[0]);
  out[1] = bc1_expand6(code[1]);
  out[2] = bc1_expand5(code[2]);
}

// The order of c0 and c1 is part of the data: c0 > c1 makes a decoder use four colours, anything
// else three colours and black. Callers therefore have to order the pair for the mode they want
// and choose codes that match that order.
void write_block(void* dst, uint16_t c0, uint16_t c1, uint32_t codes) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  d[0] = static_cast<uint8_t>(c0);
  d[1] = static_cast<uint8_t>(c0 >> 8);
  d[2] = static_cast<uint8_t>(c1);
  d[3] = static_cast<uint8_t>(c1 >> 8);
  // Low byte first, so pixel 0 owns the lowest two bits of the first code byte.
  for (int i = 0; i < 4; ++i) d[4 + i] = static_cast<uint8_t>(codes >> (8 * i));
}

// Equal 5:6:5 colours cannot make a 4-colour block; these forms decode to A.
void write_equal(void* dst, uint16_t a) {
  // Zero has no smaller neighbour to serve as the second colour, so the pair becomes (1, 0) and
  // code 1 in all pixels picks the 0. Otherwise (a, a - 1) keeps the larger colour first and code
  // 0 picks a.
  if (a == 0)
    write_block(dst, 1, 0, 0x55555555u);
  else
    write_block(dst, a, static_cast<uint16_t>(a - 1), 0);
}

// Looks up, channel by channel, the code pair whose blended entry stands for the 8-bit average.
// The averages are used as indices and so must be 0 to 255; m5 serves red and blue, m6 green.
void match_endpoints(const Bc1Match* m5, const Bc1Match* m6, const int avg[3], Bc1Endpoints& ep) {
  ep.lo[0] = m5[avg[0]].lo;
  ep.lo[1] = m6[avg[1]].lo;
  ep.lo[2] = m5[avg[2]].lo;
  ep.hi[0] = m5[avg[0]].hi;
  ep.hi[1] = m6[avg[1]].hi;
  ep.hi[2] = m5[avg[2]].hi;
}

// This bounds the float only; the code range is enforced after truncation. A value of 1.2 passes
// unchanged and ends up as code 31 or 63.
float clamp_unit_wide(float v) {
  // Keeps the truncation below defined for wild least-squares values: NaN and
  // anything not above -4 give -4, anything above 4 gives 4. maxss returns its
  // second operand unless the first is greater, which is that rule without a
  // branch.
  const __m128 x = _mm_max_ss(_mm_set_ss(v), _mm_set_ss(-4.0f));
  return _mm_cvtss_f32(_mm_min_ss(x, _mm_set_ss(4.0f)));
}

// Sums of products of the differences from avg, not divided by the pixel count, as the upper
// triangle rr, rg, rb, gg, gb, bb. A null include takes all 16 pixels; otherwise avg has to be the
// average of the included ones.
void covariance(const uint8_t* src, const uint8_t* include, const int avg[3], int cov[6]) {
  for (int k = 0; k < 6; ++k) cov[k] = 0;
  for (int i = 0; i < 16; ++i) {
    if (include && !include[i]) continue;
    const uint8_t* p = px(src, i);
    const int r = p[0] - avg[0], g = p[1] - avg[1], b = p[2] - avg[2];
    cov[0] += r * r;
    cov[1] += r * g;
    cov[2] += r * b;
    cov[3] += g * g;
    cov[4] += g * b;
    cov[5] += b * b;
  }
}

// Power iteration from the channel ranges; `v` comes back unnormalised.
void power_axis(const int cov[6], const int range[3], int steps, float v[3]) {
  // Only the direction of v matters, so the scale is free to choose. With it a step enlarges the
  // largest component at most 12,240 times, which keeps six steps without normalising well inside
  // the float range.
  const float s = 1.0f / 255.0f;
  const float c[6] = {static_cast<float>(cov[0]) * s, static_cast<float>(cov[1]) * s, static_cast<float>(cov[2]) * s,
                      static_cast<float>(cov[3]) * s, static_cast<float>(cov[4]) * s, static_cast<float>(cov[5]) * s};
  v[0] = static_cast<float>(range[0]);
  v[1] = static_cast<float>(range[1]);
  v[2] = static_cast<float>(range[2]);
  // The ranges are all positive, so red and green are turned round when they fall while blue
  // rises. Without this the start could lie across the true axis, where the few steps would not
  // bring it round.
  if (cov[2] < 0) v[0] = -v[0];
  if (cov[4] < 0) v[1] = -v[1];
  for (int k = 0; k < steps; ++k) {
    // One multiplication by the symmetric matrix, which pulls v towards its strongest direction.
    // All three results come from the old v, hence the temporaries.
    const float r = v[0] * c[0] + v[1] * c[1] + v[2] * c[2];
    const float g = v[0] * c[1] + v[1] * c[3] + v[2] * c[4];
    const float b = v[0] * c[2] + v[1] * c[4] + v[2] * c[5];
    v[0] = r;
    v[1] = g;
    v[2] = b;
  }
}

// The integer projection axis of the block's colours: the power iteration's
// direction scaled so its largest component is 2048 x 16, or the luma-like
// default when the colours have no clear direction.
void principal_axis(const int cov[6], const Bc1Stats& st, uint32_t flags, int axis[3]) {
  const int range[3] = {st.max[0] - st.min[0], st.max[1] - st.min[1], st.max[2] - st.min[2]};
  float v[3];
  power_axis(cov, range, (flags & BC1_SIX_POWER_STEPS) ? 6 : 4, v);
  const float m = std::max(std::fabs(v[0]), std::max(std::fabs(v[1]), std::fabs(v[2])));
  // The default is (306, 601, 117) x 16, so it keeps the rule that components are multiples of 16.
  axis[0] = 4896;
  axis[1] = 9616;
  axis[2] = 1872;
  // The test also keeps a zero m out of the division. For v = (10, -5, 0) the axis is (32768,
  // -16384, 0). Multiplying by 16 after the truncation leaves the low four bits clear, which lets
  // callers add a pixel number as a tie-break.
  if (m >= 2.0f)
    for (int c = 0; c < 3; ++c) axis[c] = static_cast<int>(v[c] * 2048.0f / m) * 16;
}

inline void quant_nearest(const uint8_t* p, int out[3]) {
  out[0] = quant5(p[0]);
  out[1] = quant6(p[1]);
  out[2] = quant5(p[2]);
}

}  // namespace

// Gathers the per-channel ranges, sums and rounded averages that the fits start from. Alpha is not
// read. stats_by_colour must give the same values from the grouped colours.
void bc1_block_stats(const uint8_t* src, Bc1Stats& st) {
  for (int c = 0; c < 3; ++c) {
    st.min[c] = 255;
    st.max[c] = 0;
    st.sum[c] = 0;
  }
  st.grey = true;
  st.black = false;
  for (int i = 0; i < 16; ++i) {
    const uint8_t* p = px(src, i);
    for (int c = 0; c < 3; ++c) {
      st.min[c] = std::min<int>(st.min[c], p[c]);
      st.max[c] = std::max<int>(st.max[c], p[c]);
      st.sum[c] += p[c];
    }
    // A single pixel with unequal channels makes the block not grey.
    if (p[0] != p[1] || p[1] != p[2]) st.grey = false;
    // One pixel this dark is enough to set black, which lets bc1_encode_block try the
    // black-as-transparent form.
    if (p[0] < 4 && p[1] < 4 && p[2] < 4) st.black = true;
  }
  // Divides by 16, rounding halves up: a sum of 40 gives 48 >> 4 = 3.
  for (int c = 0; c < 3; ++c) st.avg[c] = (st.sum[c] + 8) >> 4;
}

// Sums the table errors of the three channels for the four-colour match and, if allowed, for the
// three-colour midpoint match. The midpoint form has to be strictly better to be used.
void bc1_encode_solid(void* dst, int r, int g, int b, bool allow_3color) {
  const int e4 = bc1_match5[r].err + bc1_match6[g].err + bc1_match5[b].err;
  if (allow_3color) {
    const int e3 = bc1_match5_half[r].err + bc1_match6_half[g].err + bc1_match5_half[b].err;
    if (e3 < e4) {
      const int lo[3] = {bc1_match5_half[r].lo, bc1_match6_half[g].lo, bc1_match5_half[b].lo};
      const int hi[3] = {bc1_match5_half[r].hi, bc1_match6_half[g].hi, bc1_match5_half[b].hi};
      const uint16_t a = pack565(lo), bb = pack565(hi);
      // The smaller colour goes first to select three-colour mode. Code 2 is the midpoint there,
      // so exchanging the ends changes nothing.
      write_block(dst, std::min(a, bb), std::max(a, bb), 0xAAAAAAAAu);
      return;
    }
  }
  const int lo[3] = {bc1_match5[r].lo, bc1_match6[g].lo, bc1_match5[b].lo};
  const int hi[3] = {bc1_match5[r].hi, bc1_match6[g].hi, bc1_match5[b].hi};
  const uint16_t a = pack565(lo), bb = pack565(hi);
  // The match is two thirds of lo and one third of hi. With lo stored first that is code 2; if the
  // pair has to be exchanged to keep the larger colour first, the same mix is code 3. Equal
  // colours cannot be put in that order at all and take their own form.
  if (a == bb)
    write_equal(dst, a);
  else if (a > bb)
    write_block(dst, a, bb, 0xAAAAAAAAu);
  else
    write_block(dst, bb, a, 0xFFFFFFFFu);
}

// Turns endpoints in units of 0 to 1 into codes, rounding halfway between the 8-bit values two
// neighbouring codes expand to, not halfway between the codes. quantize_codes repeats this in SSE2
// and must change together with it.
void bc1_quantize_endpoints(const float lo[3], const float hi[3], Bc1Endpoints& ep) {
  const float mult[3] = {31.0f, 63.0f, 31.0f};
  const int top[3] = {31, 63, 31};
  for (int c = 0; c < 3; ++c) {
    const float l = clamp_unit_wide(lo[c]), h = clamp_unit_wide(hi[c]);
    int cl = static_cast<int>(l * mult[c]), ch = static_cast<int>(h * mult[c]);
    // Clamped before the lookup, because the code is the index into the table of rounding points.
    cl = std::clamp(cl, 0, top[c]);
    ch = std::clamp(ch, 0, top[c]);
    // Entry c is the value above which code c + 1 is nearer. Red 0.5 truncates to code 15; codes
    // 15 and 16 expand to 123 and 132, whose middle is 127.5 / 255 = 0.5, and since 0.5 is not
    // above it the code stays 15. The entry of the top code is too large to pass, so no code
    // leaves its range.
    const float* mid = c == 1 ? bc1_mid6 : bc1_mid5;
    // Added, not branched on: which way a value falls is data, not pattern.
    cl += l > mid[cl] ? 1 : 0;
    ch += h > mid[ch] ? 1 : 0;
    ep.lo[c] = cl;
    ep.hi[c] = ch;
  }
}

// Picks the first guess by the first rule that applies: grey range, line fit on the widest
// channel, inset box in floats, inset box in integers, or the extreme pixels along the principal
// axis. A grey block takes the first rule whatever the flags say.
void bc1_initial_endpoints(const uint8_t* src, const Bc1Stats& st, uint32_t flags, Bc1Endpoints& ep) {
  if (st.grey) {
    // In a grey block red speaks for all channels, so its minimum and maximum are the two ends.
    if (st.max[0] - st.min[0] > 1) {
      ep.lo[0] = ep.lo[2] = quant5(st.min[0]);
      ep.lo[1] = quant6(st.min[0]);
      ep.hi[0] = ep.hi[2] = quant5(st.max[0]);
      ep.hi[1] = quant6(st.max[0]);
    } else {
      // Greys at most one step apart give no usable line, so both ends become pixel 0's colour and
      // the later steps improve on that.
      quant_nearest(src, ep.lo);
      quant_nearest(src, ep.hi);
    }
    return;
  }
  int cov[6];
  // The principal axis uses all six sums; the box rules need only the signs of cov[2] and cov[4].
  covariance(src, nullptr, st.avg, cov);
  if (flags & BC1_AXIS_FIT_2D) {
    const int range[3] = {st.max[0] - st.min[0], st.max[1] - st.min[1], st.max[2] - st.min[2]};
    // The channel with the widest range becomes x; on a tie the earlier channel keeps the place.
    int major = 0;
    if (range[1] > range[0]) major = 1;
    if (range[2] > range[major]) major = 2;
    // Running sums for a straight line per channel, y = slope * x + icpt, over the 16 pixels.
    float sx = 0, sxx = 0;
    float sy[3] = {0, 0, 0}, sxy[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i) {
      const uint8_t* p = px(src, i);
      const float x = p[major];
      sx += x;
      sxx += x * x;
      for (int c = 0; c < 3; ++c) {
        sy[c] += static_cast<float>(p[c]);
        sxy[c] += x * static_cast<float>(p[c]);
      }
    }
    // Zero when all pixels share one x, which the slope below has to guard against.
    const float den = 16.0f * sxx - sx * sx;
    // The ends are taken a sixteenth of the range inside the extremes: from a minimum of 40 and a
    // range of 160 they are 50 and 190.
    const float x0 = static_cast<float>(st.min[major]) + static_cast<float>(range[major]) / 16.0f;
    const float x1 = static_cast<float>(st.min[major]) + static_cast<float>(range[major]) * 15.0f / 16.0f;
    float lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
      // The widest channel fitted against itself is the line y = x, so its ends are x0 and x1
      // directly.
      if (c == major) {
        lo[c] = x0 / 255.0f;
        hi[c] = x1 / 255.0f;
        continue;
      }
      // A slope of 0 makes icpt the channel's average, so both ends then meet there.
      const float slope = std::fabs(den) < 1e-8f ? 0.0f : (16.0f * sxy[c] - sx * sy[c]) / den;
      const float icpt = (sy[c] - slope * sx) / 16.0f;
      lo[c] = (slope * x0 + icpt) / 255.0f;
      hi[c] = (slope * x1 + icpt) / 255.0f;
    }
    bc1_quantize_endpoints(lo, hi, ep);
    return;
  }
  if (flags & BC1_INSET_BOX) {
    float lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
      // Each side moves in by (range - 8) / 16, so a range of 168 moves by 10 steps of 255. Below
      // a range of 8 the value is negative and the box grows instead, which is why the results are
      // clamped.
      const float e = static_cast<float>(st.max[c] - st.min[c] - 8) / 255.0f / 16.0f;
      lo[c] = std::clamp(static_cast<float>(st.min[c]) / 255.0f + e, 0.0f, 1.0f);
      hi[c] = std::clamp(static_cast<float>(st.max[c]) / 255.0f - e, 0.0f, 1.0f);
    }
    // A box has four diagonals. Red or green is turned round when it falls while blue rises, so
    // that the line runs the way the colours do.
    if (cov[2] < 0) std::swap(lo[0], hi[0]);
    if (cov[4] < 0) std::swap(lo[1], hi[1]);
    bc1_quantize_endpoints(lo, hi, ep);
    return;
  }
  if (flags & BC1_INT_BOX) {
    int lo[3], hi[3];
    bool out = false;
    for (int c = 0; c < 3; ++c) {
      // The same inset in whole 8-bit steps. The shift rounds down, so a range of 7 gives -1 and
      // widens the box by one on both sides.
      const int d = (st.max[c] - st.min[c] - 8) >> 4;
      lo[c] = st.min[c] + d;
      hi[c] = st.max[c] - d;
      if (lo[c] < 0 || lo[c] > 255 || hi[c] < 0 || hi[c] > 255) out = true;
    }
    // The clamp is needed only when a widened box has passed 0 or 255.
    if (out)
      for (int c = 0; c < 3; ++c) {
        lo[c] = std::clamp(lo[c], 0, 255);
        hi[c] = std::clamp(hi[c], 0, 255);
      }
    // Chooses the diagonal as the float box does, by the signs against blue.
    if (cov[2] < 0) std::swap(lo[0], hi[0]);
    if (cov[4] < 0) std::swap(lo[1], hi[1]);
    ep.lo[0] = quant5(lo[0]);
    ep.lo[1] = quant6(lo[1]);
    ep.lo[2] = quant5(lo[2]);
    ep.hi[0] = quant5(hi[0]);
    ep.hi[1] = quant6(hi[1]);
    ep.hi[2] = quant5(hi[2]);
    return;
  }
  int axis[3];
  principal_axis(cov, st, flags, axis);
  int lo_key = 0, hi_key = 0, lo_i = 0, hi_i = 0;
  for (int i = 0; i < 16; ++i) {
    const uint8_t* p = px(src, i);
    // The axis parts are multiples of 16, so adding i decides only between pixels that project
    // alike: the low end takes the first of them, the high end the last. axis_endpoints_by_colour
    // has to reproduce exactly this choice.
    const int key = axis[0] * p[0] + axis[1] * p[1] + axis[2] * p[2] + i;
    if (i == 0 || key < lo_key) {
      lo_key = key;
      lo_i = i;
    }
    if (i == 0 || key > hi_key) {
      hi_key = key;
      hi_i = i;
    }
  }
  // The ends are real pixels of the block, each rounded to its nearest code.
  quant_nearest(px(src, lo_i), ep.lo);
  quant_nearest(px(src, hi_i), ep.hi);
}

// Entries run along the line: 0 is lo, 1 and 2 are a third and two thirds of the way, 3 is hi.
// This is not the order of the format's codes; pack_best converts.
void bc1_palette4(const Bc1Endpoints& ep, int pal[4][3]) {
  expand(ep.lo, pal[0]);
  expand(ep.hi, pal[3]);
  // The mode is read once: the stores below could alias the global.
  const int32_t mode = bc1_approx_mode;
  if (mode == 0) {  // the cook's mode, without the per-value switch
    for (int c = 0; c < 3; ++c) {
      // Integer thirds rounded down: ends 0 and 100 give 33 and 66.
      pal[1][c] = (2 * pal[0][c] + pal[3][c]) / 3;
      pal[2][c] = (2 * pal[3][c] + pal[0][c]) / 3;
    }
    return;
  }
  const int bits[3] = {5, 6, 5};
  for (int c = 0; c < 3; ++c) {
    // In the other modes the blend is worked out from the codes. Exchanging the two arguments
    // gives the entry nearer to hi.
    pal[1][c] = bc1_interp_third(ep.lo[c], ep.hi[c], bits[c], mode);
    pal[2][c] = bc1_interp_third(ep.hi[c], ep.lo[c], bits[c], mode);
  }
}

namespace {

// Places a pixel by its projection alone, without distances. A pixel exactly on a boundary goes to
// the outer entry: on t01 to 0, on t23 to 3; on t12 it goes to 2.
inline int project_pos(const uint8_t* p, const int pal[4][3], const int d[3], int t01, int t12, int t23) {
  // Doubled because the thresholds are sums over two entries, that is twice the midpoint, which
  // avoids losing a half.
  const int v = 2 * (p[0] * d[0] + p[1] * d[1] + p[2] * d[2]);
  (void)pal;
  if (v <= t01) return 0;
  if (v < t12) return 1;
  if (v < t23) return 2;
  return 3;
}

// Makes the direction from lo to hi and the three boundaries between neighbouring entries. For one
// channel with entries 0, 85, 170, 255, t01 is 85 x 255: value 42 doubles to 84 and takes entry 0,
// value 43 doubles to 86 and takes entry 1.
void thresholds(const int pal[4][3], int d[3], int& t01, int& t12, int& t23) {
  for (int c = 0; c < 3; ++c) d[c] = pal[3][c] - pal[0][c];
  auto dot = [&](int a, int b) {
    return (pal[a][0] + pal[b][0]) * d[0] + (pal[a][1] + pal[b][1]) * d[1] + (pal[a][2] + pal[b][2]) * d[2];
  };
  t01 = dot(0, 1);
  t12 = dot(1, 2);
  t23 = dot(2, 3);
}

}  // namespace

// Selectors without an error figure, for the encoder's short path. Forced selectors are copied as
// they are and ep is then not read.
void bc1_select_by_projection(const uint8_t* src, const Bc1Endpoints& ep, const uint8_t* forced, uint8_t sels[16]) {
  if (forced) {
    std::memcpy(sels, forced, 16);
    return;
  }
  int pal[4][3], d[3], t01, t12, t23;
  bc1_palette4(ep, pal);
  thresholds(pal, d, t01, t12, t23);
  for (int i = 0; i < 16; ++i) sels[i] = static_cast<uint8_t>(project_pos(px(src, i), pal, d, t01, t12, t23));
}

// Assigns an entry to each pixel and returns the summed squared error, by the first method that
// applies: forced, projection, nearest, or the default. Once the sum reaches limit it returns
// early with sels only partly written, so a caller must drop them unless the result is below
// limit.
uint32_t bc1_evaluate4(const uint8_t* src, const Bc1Endpoints& ep, uint32_t flags, const uint8_t* forced,
                       uint32_t limit, uint8_t sels[16]) {
  int pal[4][3];
  bc1_palette4(ep, pal);
  uint32_t err = 0;
  if (forced) {
    for (int i = 0; i < 16; ++i) {
      // Masked because the value indexes the four palette entries.
      sels[i] = forced[i] & 3;
      err += static_cast<uint32_t>(dist3(px(src, i), pal[sels[i]]));
      if (err >= limit) return err;
    }
    return err;
  }
  if (flags & BC1_EVAL_PROJECTION) {
    int d[3], t01, t12, t23;
    thresholds(pal, d, t01, t12, t23);
    for (int i = 0; i < 16; ++i) {
      const uint8_t* p = px(src, i);
      sels[i] = static_cast<uint8_t>(project_pos(p, pal, d, t01, t12, t23));
      err += static_cast<uint32_t>(dist3(p, pal[sels[i]]));
      // This method tests the limit after every fourth pixel, not after each one.
      if ((i & 3) == 3 && err >= limit) return err;
    }
    return err;
  }
  if (flags & BC1_EVAL_NEAREST) {
    for (int i = 0; i < 16; ++i) {
      const uint8_t* p = px(src, i);
      int best = dist3(p, pal[0]), sel = 0;
      // An exact match with entry 0 needs no further search.
      if (best != 0) {
        for (int k = 1; k < 4; ++k) {
          const int e = dist3(p, pal[k]);
          // On a tie the earlier entry stays, except that entry 3 wins over an equal earlier one;
          // the outer entry is preferred there.
          if (e < best || (k == 3 && e == best)) {
            best = e;
            sel = k;
          }
          if (e == 0) break;
        }
      }
      sels[i] = static_cast<uint8_t>(sel);
      err += static_cast<uint32_t>(best);
      if (err >= limit) return err;
    }
    return err;
  }
  // The default projects the pixel on the line and compares just the two entries around it.
  // evaluate4_distinct and evaluate4_wide repeat these steps and must keep the same results.
  const int d[3] = {pal[3][0] - pal[0][0], pal[3][1] - pal[0][1], pal[3][2] - pal[0][2]};
  // The small addend keeps the division defined when both ends are the same colour.
  const float n = static_cast<float>(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + 1.25e-6f;
  for (int i = 0; i < 16; ++i) {
    const uint8_t* p = px(src, i);
    const int dot = (p[0] - pal[0][0]) * d[0] + (p[1] - pal[0][1]) * d[1] + (p[2] - pal[0][2]) * d[2];
    // Rounds four times the position: 0.3 gives 1.7, so t = 1 and entries 0 and 1 are compared;
    // 0.5 gives 2.5, so t = 2 and entries 1 and 2. Positions outside the line are clamped to the
    // first or last pair.
    int t = static_cast<int>(static_cast<float>(dot * 4) / n + 0.5f);
    t = std::clamp(t, 1, 3);
    const int e_lo = dist3(p, pal[t - 1]), e_hi = dist3(p, pal[t]);
    int sel = t;
    int e = e_hi;
    // Equal distances go to the upper entry, except between 0 and 1, where the lower one wins.
    if (e_lo < e_hi || (e_lo == e_hi && t == 1)) {
      sel = t - 1;
      e = e_lo;
    }
    sels[i] = static_cast<uint8_t>(sel);
    err += static_cast<uint32_t>(e);
    if (err >= limit) return err;
  }
  return err;
}

// Three-colour counterpart: entry 0 is lo, 1 is hi, 2 the midpoint and 3 black, which is already
// the format's code order. As in bc1_evaluate4, sels is incomplete when the result has reached
// limit.
uint32_t bc1_evaluate3(const uint8_t* src, const Bc1Endpoints& ep, bool allow_black, uint32_t limit, uint8_t sels[16]) {
  int c[4][3];
  expand(ep.lo, c[0]);
  expand(ep.hi, c[1]);
  const int bits[3] = {5, 6, 5};
  for (int k = 0; k < 3; ++k) {
    c[2][k] = bc1_interp_half(ep.lo[k], ep.hi[k], bits[k], bc1_approx_mode);
    c[3][k] = 0;
  }
  uint32_t err = 0;
  for (int i = 0; i < 16; ++i) {
    const uint8_t* p = px(src, i);
    const int e0 = dist3(p, c[0]), e1 = dist3(p, c[1]), e2 = dist3(p, c[2]);
    int sel, e;
    const int eb = allow_black ? dist3(p, c[3]) : 0;
    // Black has to beat all three colours outright, the midpoint both ends, and hi has to beat lo,
    // so ties end at the entry tested last.
    if (allow_black && eb < e0 && eb < e1 && eb < e2) {
      sel = 3;
      e = eb;
    } else if (e2 < e0 && e2 < e1) {
      sel = 2;
      e = e2;
    } else if (e1 < e0) {
      sel = 1;
      e = e1;
    } else {
      sel = 0;
      e = e0;
    }
    sels[i] = static_cast<uint8_t>(sel);
    err += static_cast<uint32_t>(e);
    if (err >= limit) return err;
  }
  return err;
}

namespace {

// bc1_refine4 once its sums are known: w the packed weights, qb the
// position-weighted colour sums.
bool refine4_from_sums(const Bc1Stats& st, uint32_t w, const int qb[3], const Bc1Endpoints& cur, Bc1Endpoints& out) {
  // The three bytes are the least-squares sums over the pixels: lo weight squared, lo times hi
  // weight, and hi weight squared, with weights in thirds. At most 16 x 9 = 144, so no byte
  // carries into the next.
  const int aa = static_cast<int>(w & 0xFF), ab = static_cast<int>((w >> 8) & 0xFF),
            bb = static_cast<int>((w >> 16) & 0xFF);
  const float det = static_cast<float>(aa * bb - ab * ab);
  // det is a whole number, so this asks whether it is nonzero. It is 0 when all pixels sit on one
  // entry; two ends cannot be solved from that, and the best match of the average is used.
  if (std::fabs(det) >= 1e-8f) {
    // The factor is 3 / 255: it undoes the thirds and brings 0 to 255 down to 0 to 1. With eight
    // pixels of 0 on entry 0 and eight of 255 on entry 3, aa = bb = 72, ab = 0, det = 5184 and qb
    // = 6120, so hi = 72 x 6120 / 5184 = 85, times 3 / 255 = 1.
    const float s = 0.011764706f / det;
    float lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
      // The lo and hi weights of a pixel add up to 3, so the lo sum follows from the total without
      // a second pass.
      const int qa = 3 * st.sum[c] - qb[c];
      lo[c] = s * static_cast<float>(bb * qa - ab * qb[c]);
      hi[c] = s * static_cast<float>(aa * qb[c] - ab * qa);
    }
    bc1_quantize_endpoints(lo, hi, out);
  } else {
    match_endpoints(bc1_match5, bc1_match6, st.avg, out);
  }
  // False means the codes did not change, and repeating the step would give nothing new.
  return !(out == cur);
}

}  // namespace

// Finds the two ends that suit fixed selectors best. sels holds positions 0 to 3, not format
// codes. Rounding to 5:6:5 can still make the result worse than cur, which is why the full encode
// measures it before taking it.
bool bc1_refine4(const uint8_t* src, const Bc1Stats& st, const uint8_t sels[16], const Bc1Endpoints& cur,
                 Bc1Endpoints& out) {
  uint32_t w = 0;
  int qb[3] = {0, 0, 0};
  for (int i = 0; i < 16; ++i) {
    const int s = sels[i] & 3;
    w += bc1_ls_weights4[s];
    const uint8_t* p = px(src, i);
    for (int c = 0; c < 3; ++c) qb[c] += s * p[c];
  }
  return refine4_from_sums(st, w, qb, cur, out);
}

// The same fit for three-colour blocks, with weights in halves. avg has to be the average of the
// pixels that take part, because it is the fallback when the ends cannot be solved.
bool bc1_refine3(const uint8_t* src, const uint8_t sels[16], const uint8_t* include, const int avg[3],
                 const Bc1Endpoints& cur, Bc1Endpoints& out) {
  uint32_t w = 0;
  int qb[3] = {0, 0, 0}, sum[3] = {0, 0, 0};
  for (int i = 0; i < 16; ++i) {
    // Pixels on entry 3 are black whatever the ends are, so they say nothing about them.
    if ((include && !include[i]) || sels[i] == 3) continue;
    const int s = sels[i] & 3;
    w += bc1_ls_weights3[s];
    const uint8_t* p = px(src, i);
    for (int c = 0; c < 3; ++c) {
      qb[c] += bc1_hi_weight3[s] * p[c];
      sum[c] += p[c];
    }
  }
  const int aa = static_cast<int>(w & 0xFF), ab = static_cast<int>((w >> 8) & 0xFF),
            bb = static_cast<int>((w >> 16) & 0xFF);
  const float det = static_cast<float>(aa * bb - ab * ab);
  // Also fails when no pixel took part, since all sums are then 0.
  if (std::fabs(det) >= 1e-8f) {
    // This factor is 2 / 255, for weights that add up to 2.
    const float s = 0.007843138f / det;
    float lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
      const int qa = 2 * sum[c] - qb[c];
      lo[c] = s * static_cast<float>(bb * qa - ab * qb[c]);
      hi[c] = s * static_cast<float>(aa * qb[c] - ab * qa);
    }
    bc1_quantize_endpoints(lo, hi, out);
  } else {
    match_endpoints(bc1_match5_half, bc1_match6_half, avg, out);
  }
  return !(out == cur);
}

// Orders the pixels along the line from lo to hi and keeps running colour sums, so that the sum
// over a run of neighbours is a subtraction of two prefix rows.
void bc1_sort_along(const uint8_t* src, const Bc1Endpoints& ep, Bc1Sorted& sorted) {
  int lo[3], hi[3];
  expand(ep.lo, lo);
  expand(ep.hi, hi);
  // Multiples of 16 leave the low four bits of a key free for the pixel number.
  const int d[3] = {16 * (hi[0] - lo[0]), 16 * (hi[1] - lo[1]), 16 * (hi[2] - lo[2])};
  uint32_t keys[16];
  for (int i = 0; i < 16; ++i) {
    const uint8_t* p = px(src, i);
    // The projection is at most 3,121,200 in size, so adding 1 << 28 keeps the key positive and
    // its order right as an unsigned number. The number i makes keys unique and is read back from
    // the low four bits after the sort.
    keys[i] = static_cast<uint32_t>(p[0] * d[0] + p[1] * d[1] + p[2] * d[2] + (1 << 28) + i);
  }
  std::sort(keys, keys + 16);
  // prefix[i] is the sum of the first i sorted pixels, so row 0 is zero and row 16 the total.
  for (int c = 0; c < 3; ++c) sorted.prefix[0][c] = 0;
  for (int i = 0; i < 16; ++i) {
    const int k = static_cast<int>(keys[i] & 15);
    sorted.order[i] = static_cast<uint8_t>(k);
    const uint8_t* p = px(src, k);
    for (int c = 0; c < 3; ++c) sorted.prefix[i + 1][c] = sorted.prefix[i][c] + p[c];
  }
  for (int c = 0; c < 3; ++c) sorted.total[c] = sorted.prefix[16][c];
}

// A row that puts all 16 pixels on one palette entry: the best single-colour
// match of the average stands for it.
static bool ordering_is_one_colour(const uint8_t* k, const Bc1Stats& st, Bc1Endpoints& out) {
  if (k[0] != 16 && k[1] != 16 && k[2] != 16 && k[3] != 16) return false;
  match_endpoints(bc1_match5, bc1_match6, st.avg, out);
  return true;
}

// Works out the ends for one way of sharing the sorted pixels among the four entries, without
// looking at a pixel: row k holds how many go on each entry, from the low end up.
void bc1_ordering4_endpoints(const Bc1Sorted& sorted, const Bc1Stats& st, int row, Bc1Endpoints& out) {
  const uint8_t* k = bc1_orderings4[row];
  if (ordering_is_one_colour(k, st, out)) return;
  // The cuts between the groups: counts 4, 4, 4, 4 give 4, 8 and 12.
  const int a = k[0], b = k[0] + k[1], c3 = k[0] + k[1] + k[2];
  // Plays the part of the weights over the determinant in refine4_from_sums. They depend on the
  // counts alone, so a table per row saves the division.
  const float* m = bc1_ls_matrix4[row];
  float lo[3], hi[3];
  for (int c = 0; c < 3; ++c) {
    const int s1 = sorted.prefix[b][c] - sorted.prefix[a][c];
    const int s2 = sorted.prefix[c3][c] - sorted.prefix[b][c];
    const int s3 = sorted.total[c] - sorted.prefix[c3][c];
    // Groups weigh 0, 1, 2 and 3 towards hi, the same weighting bc1_refine4 uses.
    const int qb = s1 + 2 * s2 + 3 * s3;
    const int qa = 3 * sorted.total[c] - qb;
    lo[c] = m[2] * static_cast<float>(qa) + m[1] * static_cast<float>(qb);
    hi[c] = m[0] * static_cast<float>(qb) + m[1] * static_cast<float>(qa);
  }
  bc1_quantize_endpoints(lo, hi, out);
}

namespace {

// Both endpoints' codes in one register, as the encoder's SSE2 steps pass
// them: 16-bit (lo r, g, b, 0, hi r, g, b, 0).
inline __m128i codes_of(const Bc1Endpoints& ep) {
  return _mm_setr_epi16(static_cast<int16_t>(ep.lo[0]), static_cast<int16_t>(ep.lo[1]), static_cast<int16_t>(ep.lo[2]),
                        0, static_cast<int16_t>(ep.hi[0]), static_cast<int16_t>(ep.hi[1]),
                        static_cast<int16_t>(ep.hi[2]), 0);
}

// Lanes 3 and 7 are padding and skipped. The extract fills with zeros, which suits codes, as they
// are not negative.
inline void endpoints_of(__m128i c, Bc1Endpoints& ep) {
  ep.lo[0] = _mm_extract_epi16(c, 0);
  ep.lo[1] = _mm_extract_epi16(c, 1);
  ep.lo[2] = _mm_extract_epi16(c, 2);
  ep.hi[0] = _mm_extract_epi16(c, 4);
  ep.hi[1] = _mm_extract_epi16(c, 5);
  ep.hi[2] = _mm_extract_epi16(c, 6);
}

// The 5:6:5 pair (lo << 16 | hi) of codes_of's register.
inline uint32_t key_of(__m128i c) {
  // One multiply-add makes r x 2048 + g x 32 in one lane and b in the next; the addition below
  // joins them. Codes (1, 2, 3) give 2048 + 64 + 3 = 2115, the same as pack565.
  const __m128i m = _mm_madd_epi16(c, _mm_setr_epi16(2048, 32, 1, 0, 2048, 32, 1, 0));
  const __m128i s = _mm_add_epi32(m, _mm_srli_epi64(m, 32));  // lanes 0 and 2: lo, hi
  return static_cast<uint32_t>(_mm_cvtsi128_si32(s)) << 16 |
         static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(s, 2)));
}

// bc1_quantize_endpoints on (lo r, g, b, -) and (hi r, g, b, -) lanes, into
// codes_of's layout. maxps/minps return their second operand unless the
// first wins, which is clamp_unit_wide's rule; the products, truncations and
// compares are the scalar ones lane by lane. The rounding point between
// codes c and c + 1 is worked out as bc_init_bc1 makes bc1_mid5/6: the
// float of the two expanded values' sum, halved (exact), over 255; the top
// code (a table value of 1e37) never rounds up.
inline __m128i quantize_codes(__m128 lo, __m128 hi) {
  // The 0 in lane 3 wipes out whatever the callers leave in the unused lane.
  const __m128 mult = _mm_setr_ps(31.0f, 63.0f, 31.0f, 0.0f);
  auto clamp = [](__m128 v) { return _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-4.0f)), _mm_set1_ps(4.0f)); };
  lo = clamp(lo);
  hi = clamp(hi);
  // Truncated codes, clamped after the saturating pack to 16 bits: the same
  // as clamping the 32-bit values, since the pack keeps their order.
  const __m128i top = _mm_setr_epi16(31, 63, 31, 0, 31, 63, 31, 0);
  __m128i c = _mm_packs_epi32(_mm_cvttps_epi32(_mm_mul_ps(lo, mult)), _mm_cvttps_epi32(_mm_mul_ps(hi, mult)));
  c = _mm_min_epi16(_mm_max_epi16(c, _mm_setzero_si128()), top);
  // expand5 c = 132c >> 4, expand6 c = 65c >> 4 (c + 1 is at most 64).
  const __m128i widen = _mm_setr_epi16(132, 65, 132, 0, 132, 65, 132, 0);
  // Sum of the expanded values of c and c + 1 in each lane, from which the rounding point is
  // taken.
  const __m128i sum = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(c, widen), 4),
                                    _mm_srli_epi16(_mm_mullo_epi16(_mm_add_epi16(c, _mm_set1_epi16(1)), widen), 4));
  auto mid = [](__m128i s) {
    return _mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(s), _mm_set1_ps(0.5f)), _mm_set1_ps(255.0f));
  };
  const __m128i zero = _mm_setzero_si128();
  const __m128 up_lo = _mm_cmpgt_ps(lo, mid(_mm_unpacklo_epi16(sum, zero)));
  const __m128 up_hi = _mm_cmpgt_ps(hi, mid(_mm_unpackhi_epi16(sum, zero)));
  // The test against top keeps the highest code from rounding up, and also the padding lanes,
  // where both values are 0.
  const __m128i up =
      _mm_and_si128(_mm_packs_epi32(_mm_castps_si128(up_lo), _mm_castps_si128(up_hi)), _mm_cmplt_epi16(c, top));
  return _mm_sub_epi16(c, up);  // a true compare is -1
}

// bc1_ordering4_endpoints_sse2 in codes_of's layout; `total3` is three
// times the totals (lane 3 zero), `solid` the one-colour rows' codes.
inline __m128i ordering4_codes(const Bc1Sorted& sorted, __m128i total3, __m128i solid, int row) {
  const uint8_t* k = bc1_orderings4[row];
  uint32_t counts;
  std::memcpy(&counts, k, 4);
  if (counts & 0x10101010u) return solid;  // a count of 16 (no count is larger)
  const int a = k[0], b = k[0] + k[1], c3 = k[0] + k[1] + k[2];
  const float* m = bc1_ls_matrix4[row];
  // Prefix rows are read 4 ints wide: the fourth lane (the next row's red,
  // or the totals after the last row) only meets a zero multiplier below.
  auto row4 = [](const int* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  const __m128i pa = row4(sorted.prefix[a]), pb = row4(sorted.prefix[b]), pc = row4(sorted.prefix[c3]);
  // qb = s1 + 2 s2 + 3 s3 = (total - pa) + (total - pb) + (total - pc)
  const __m128i qb = _mm_sub_epi32(total3, _mm_add_epi32(pa, _mm_add_epi32(pb, pc)));
  const __m128i qa = _mm_sub_epi32(total3, qb);
  const __m128 fa = _mm_cvtepi32_ps(qa), fb = _mm_cvtepi32_ps(qb);
  const __m128 m0 = _mm_set1_ps(m[0]), m1 = _mm_set1_ps(m[1]), m2 = _mm_set1_ps(m[2]);
  const __m128 lo = _mm_add_ps(_mm_mul_ps(m2, fa), _mm_mul_ps(m1, fb));
  const __m128 hi = _mm_add_ps(_mm_mul_ps(m0, fb), _mm_mul_ps(m1, fa));
  return quantize_codes(lo, hi);
}

// Worked out once per sorted block, since all rows of a search share it.
inline __m128i total3_of(const Bc1Sorted& sorted) {
  const __m128i total = _mm_setr_epi32(sorted.total[0], sorted.total[1], sorted.total[2], 0);
  return _mm_add_epi32(total, _mm_add_epi32(total, total));
}

// The one-colour rows give the same answer whatever the sort, so a search prepares it once and
// returns it for those rows.
inline __m128i solid_codes(const Bc1Stats& st) {
  Bc1Endpoints ep;
  match_endpoints(bc1_match5, bc1_match6, st.avg, ep);
  return codes_of(ep);
}

}  // namespace

void bc1_quantize_endpoints_sse2(const float lo[3], const float hi[3], Bc1Endpoints& ep) {
  endpoints_of(quantize_codes(_mm_setr_ps(lo[0], lo[1], lo[2], 0.0f), _mm_setr_ps(hi[0], hi[1], hi[2], 0.0f)), ep);
}

// Prepares the totals and the one-colour codes on each call. The search in bc1_encode_block calls
// ordering4_codes itself and keeps both across its rows.
void bc1_ordering4_endpoints_sse2(const Bc1Sorted& sorted, const Bc1Stats& st, int row, Bc1Endpoints& out) {
  endpoints_of(ordering4_codes(sorted, total3_of(sorted), solid_codes(st), row), out);
}

// Three-colour counterpart of bc1_ordering4_endpoints. The counts are stored in code order (lo,
// hi, midpoint), but along the line the midpoint lies between the ends.
void bc1_ordering3_endpoints(const Bc1Sorted& sorted, const Bc1Stats& st, int row, Bc1Endpoints& out) {
  const uint8_t* k = bc1_orderings3[row];
  if (k[0] == 16 || k[1] == 16 || k[2] == 16) {
    match_endpoints(bc1_match5_half, bc1_match6_half, st.avg, out);
    return;
  }
  // So the second cut adds k[2], not k[1]: counts 4, 6, 6 put pixels 0 to 3 on lo, 4 to 9 on the
  // midpoint and 10 to 15 on hi.
  const int a = k[0], b = k[0] + k[2];
  const float* m = bc1_ls_matrix3[row];
  float lo[3], hi[3];
  for (int c = 0; c < 3; ++c) {
    const int s2 = sorted.prefix[b][c] - sorted.prefix[a][c];
    const int s1 = sorted.total[c] - sorted.prefix[b][c];
    // Pixels on hi weigh 2 and those on the midpoint 1, out of 2.
    const int qb = 2 * s1 + s2;
    const int qa = 2 * sorted.total[c] - qb;
    lo[c] = m[2] * static_cast<float>(qa) + m[1] * static_cast<float>(qb);
    hi[c] = m[0] * static_cast<float>(qb) + m[1] * static_cast<float>(qa);
  }
  bc1_quantize_endpoints(lo, hi, out);
}

namespace {

// The best result so far. ep, sels and err belong together and are replaced together by take;
// three says which palette sels refers to and which packing it needs.
struct Best {
  Bc1Endpoints ep;
  uint8_t sels[16];
  // Starting at the limit lets the first measured fit win.
  uint32_t err = NO_LIMIT;
  bool three = false;
};

// The block's distinct colours with their pixel counts. The default 4-colour
// evaluation decides each pixel by its colour alone, so it runs once per
// colour and weighs the error by the count; blocks of a few colours (edges,
// flat art) then cost a few pixels instead of 16.
struct Distinct {
  // Between 1 and 16 once filled; the arrays hold nothing usable from n on.
  int n = 0;
  // Aligned because sort_by_colour reads a row with an aligned load.
  alignas(16) int rgb[16][4];  // red, green, blue, 0
  uint32_t count[16];
  // The masks do not overlap, and together they cover all 16 pixels.
  uint16_t mask[16];  // the pixels of each colour, bit i for pixel i
  uint8_t of[16];     // pixel -> colour
  uint8_t first[16];  // first and last pixel of each colour
  uint8_t last[16];
};

// The colours in the SSE2 evaluation's layout, four to a group: 16-bit
// (red, green) and (blue, 0) pairs, so one multiply-add per pair forms a
// dot product or a squared distance; lanes past the last colour count 0.
struct WideColours {
  // The number of groups in use, 1 to 4; the vectors past it are not set.
  int groups;
  __m128i rg[4], b0[4], count[4];
};

// One compare of a pixel against all 16 per colour: colours are numbered
// in order of first appearance, each with the mask of its pixels.
void find_distinct(const uint8_t* src, Distinct& dc) {
  // Drops the alpha byte, so pixels that differ in alpha alone count as one colour.
  const __m128i rgb_bits = _mm_set1_epi32(0x00FFFFFF);
  alignas(16) uint32_t pix[16];
  __m128i v[4];
  for (int k = 0; k < 4; ++k) {
    v[k] = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * k)), rgb_bits);
    _mm_store_si128(reinterpret_cast<__m128i*>(pix + 4 * k), v[k]);
  }
  __m128i of = _mm_setzero_si128();
  uint32_t left = 0xFFFF;
  int n = 0;
  while (left != 0) {
    // The lowest pixel without a colour yet. It matches itself, so every round clears at least one
    // bit and the loop ends.
    const int i = __builtin_ctz(left);
    const __m128i p = _mm_set1_epi32(static_cast<int>(pix[i]));
    // The compares give all ones or all zeros, which the signed packs keep, leaving one byte per
    // pixel in pixel order.
    const __m128i hit = _mm_packs_epi16(_mm_packs_epi32(_mm_cmpeq_epi32(v[0], p), _mm_cmpeq_epi32(v[1], p)),
                                        _mm_packs_epi32(_mm_cmpeq_epi32(v[2], p), _mm_cmpeq_epi32(v[3], p)));
    const uint32_t bits = static_cast<uint32_t>(_mm_movemask_epi8(hit));
    // A pixel is hit by one colour only, so the OR acts as a plain store of the colour's number.
    of = _mm_or_si128(of, _mm_and_si128(hit, _mm_set1_epi8(static_cast<char>(n))));
    // Counts the hits: each contributes 1, and the byte sum comes out in two halves that the next
    // line adds.
    const __m128i ones = _mm_sad_epu8(_mm_and_si128(hit, _mm_set1_epi8(1)), _mm_setzero_si128());
    dc.count[n] = static_cast<uint32_t>(_mm_cvtsi128_si32(ones) + _mm_extract_epi16(ones, 4));
    const uint8_t* q = px(src, i);
    dc.rgb[n][0] = q[0];
    dc.rgb[n][1] = q[1];
    dc.rgb[n][2] = q[2];
    dc.rgb[n][3] = 0;
    dc.mask[n] = static_cast<uint16_t>(bits);
    dc.first[n] = static_cast<uint8_t>(i);
    // The highest set bit; bits is never 0 here, as it includes pixel i.
    dc.last[n] = static_cast<uint8_t>(31 - __builtin_clz(bits));
    left &= ~bits;
    ++n;
  }
  dc.n = n;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dc.of), of);
}

// bc1_block_stats from the colours: the same minima, maxima and sums.
void stats_by_colour(const Distinct& dc, Bc1Stats& st) {
  for (int c = 0; c < 3; ++c) {
    st.min[c] = 255;
    st.max[c] = 0;
    st.sum[c] = 0;
  }
  st.grey = true;
  st.black = false;
  for (int j = 0; j < dc.n; ++j) {
    const int* p = dc.rgb[j];
    for (int c = 0; c < 3; ++c) {
      st.min[c] = std::min(st.min[c], p[c]);
      st.max[c] = std::max(st.max[c], p[c]);
      // Weighing by the count makes this the per-pixel sum: a colour held by five pixels adds five
      // times its value.
      st.sum[c] += static_cast<int>(dc.count[j]) * p[c];
    }
    if (p[0] != p[1] || p[1] != p[2]) st.grey = false;
    if (p[0] < 4 && p[1] < 4 && p[2] < 4) st.black = true;
  }
  for (int c = 0; c < 3; ++c) st.avg[c] = (st.sum[c] + 8) >> 4;
}

// bc1_initial_endpoints' principal-axis rule from the colours; false where
// another rule applies. The axis components are multiples of 16, so the
// pixel keys axis.p + i order by projection, then pixel number: the low
// end is the first pixel of the lowest colour, the high end the last pixel
// of the highest, and only their colours matter.
bool axis_endpoints_by_colour(const Distinct& dc, const Bc1Stats& st, uint32_t flags, Bc1Endpoints& ep) {
  if (st.grey || (flags & (BC1_AXIS_FIT_2D | BC1_INSET_BOX | BC1_INT_BOX))) return false;
  int cov[6] = {0, 0, 0, 0, 0, 0};
  for (int j = 0; j < dc.n; ++j) {
    const int w = static_cast<int>(dc.count[j]);
    const int r = dc.rgb[j][0] - st.avg[0], g = dc.rgb[j][1] - st.avg[1], b = dc.rgb[j][2] - st.avg[2];
    // The same sums as covariance makes, one colour at a time.
    cov[0] += w * (r * r);
    cov[1] += w * (r * g);
    cov[2] += w * (r * b);
    cov[3] += w * (g * g);
    cov[4] += w * (g * b);
    cov[5] += w * (b * b);
  }
  int axis[3];
  principal_axis(cov, st, flags, axis);
  int lo = 0, hi = 0, lo_key = 0, hi_key = 0;
  for (int j = 0; j < dc.n; ++j) {
    // These keys lack the pixel number, so the two tests below settle ties themselves by the first
    // and last pixel of the colours.
    const int key = axis[0] * dc.rgb[j][0] + axis[1] * dc.rgb[j][1] + axis[2] * dc.rgb[j][2];
    if (j == 0 || key < lo_key || (key == lo_key && dc.first[j] < dc.first[lo])) {
      lo = j;
      lo_key = key;
    }
    if (j == 0 || key > hi_key || (key == hi_key && dc.last[j] > dc.last[hi])) {
      hi = j;
      hi_key = key;
    }
  }
  const uint8_t pl[3] = {static_cast<uint8_t>(dc.rgb[lo][0]), static_cast<uint8_t>(dc.rgb[lo][1]),
                         static_cast<uint8_t>(dc.rgb[lo][2])};
  const uint8_t ph[3] = {static_cast<uint8_t>(dc.rgb[hi][0]), static_cast<uint8_t>(dc.rgb[hi][1]),
                         static_cast<uint8_t>(dc.rgb[hi][2])};
  quant_nearest(pl, ep.lo);
  quant_nearest(ph, ep.hi);
  return true;
}

// bc1_sort_along from the colours: with d a multiple of 16 the pixel keys
// order by projection, then pixel number, so when no two colours project
// alike each colour's pixels form one run in pixel order. False (and the
// caller sorts pixels) when two colours tie.
bool sort_by_colour(const Distinct& dc, const Bc1Endpoints& ep, Bc1Sorted& sorted) {
  int lo[3], hi[3];
  expand(ep.lo, lo);
  expand(ep.hi, hi);
  const int d[3] = {16 * (hi[0] - lo[0]), 16 * (hi[1] - lo[1]), 16 * (hi[2] - lo[2])};
  int key[16];
  uint8_t rank[16];
  for (int j = 0; j < dc.n; ++j) {
    key[j] = dc.rgb[j][0] * d[0] + dc.rgb[j][1] * d[1] + dc.rgb[j][2] * d[2];
    int k = j;
    // Insertion sort of at most 16 colour numbers by their keys; rank lists them from the low end
    // up.
    for (; k > 0 && key[rank[k - 1]] > key[j]; --k) rank[k] = rank[k - 1];
    rank[k] = static_cast<uint8_t>(j);
  }
  // After the sort equal keys are neighbours, so one pass finds a tie. Nothing has been written to
  // sorted at this point, so the caller can fill it from scratch.
  for (int r = 1; r < dc.n; ++r)
    if (key[rank[r - 1]] == key[rank[r]]) return false;
  // Prefix rows are written 4 ints wide in order: each row's fourth lane
  // lands on the next row, written after it, and the last one's on the
  // totals, written last.
  __m128i sum = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(sorted.prefix[0]), sum);
  int at = 0;
  for (int r = 0; r < dc.n; ++r) {
    const int j = rank[r];
    const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(dc.rgb[j]));
    // Clearing the lowest set bit each round visits the colour's pixels in ascending order, as a
    // sort of the pixels would.
    for (uint32_t m = dc.mask[j]; m != 0; m &= m - 1) {
      sorted.order[at++] = static_cast<uint8_t>(__builtin_ctz(m));
      sum = _mm_add_epi32(sum, c);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(sorted.prefix[at]), sum);
    }
  }
  for (int c = 0; c < 3; ++c) sorted.total[c] = sorted.prefix[16][c];
  return true;
}

// sels[i] = ds[of[i]], one compare per colour over all 16 pixels.
void spread_by_colour(const Distinct& dc, const uint8_t ds[16], uint8_t sels[16]) {
  const __m128i of = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dc.of));
  __m128i out = _mm_setzero_si128();
  for (int j = 0; j < dc.n; ++j) {
    const __m128i hit = _mm_cmpeq_epi8(of, _mm_set1_epi8(static_cast<char>(j)));
    out = _mm_or_si128(out, _mm_and_si128(hit, _mm_set1_epi8(static_cast<char>(ds[j]))));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(sels), out);
}

// bc1_evaluate4's default method over the distinct colours. The full sum is
// at least the per-pixel early stop's partial one, so comparing it with the
// limit gives the same verdict (callers compare the result with the limit
// only); the few colours are cheaper to sum than to branch on.
uint32_t evaluate4_distinct(const Distinct& dc, const Bc1Endpoints& ep, uint32_t limit, uint8_t sels[16]) {
  int pal[4][3];
  bc1_palette4(ep, pal);
  const int d[3] = {pal[3][0] - pal[0][0], pal[3][1] - pal[0][1], pal[3][2] - pal[0][2]};
  const float n = static_cast<float>(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + 1.25e-6f;
  uint8_t ds[16];
  uint32_t err = 0;
  for (int j = 0; j < dc.n; ++j) {
    const int* p = dc.rgb[j];
    const int dot = (p[0] - pal[0][0]) * d[0] + (p[1] - pal[0][1]) * d[1] + (p[2] - pal[0][2]) * d[2];
    // Same arithmetic and tie rule as the default method of bc1_evaluate4, applied once per
    // colour.
    int t = static_cast<int>(static_cast<float>(dot * 4) / n + 0.5f);
    t = std::clamp(t, 1, 3);
    auto dist = [p](const int* q) {
      const int dr = p[0] - q[0], dg = p[1] - q[1], db = p[2] - q[2];
      return dr * dr + dg * dg + db * db;
    };
    const int e_lo = dist(pal[t - 1]), e_hi = dist(pal[t]);
    int sel = t;
    int e = e_hi;
    if (e_lo < e_hi || (e_lo == e_hi && t == 1)) {
      sel = t - 1;
      e = e_lo;
    }
    ds[j] = static_cast<uint8_t>(sel);
    err += dc.count[j] * static_cast<uint32_t>(e);
  }
  // Here sels is left untouched, unlike the per-pixel form, which may have filled part of it.
  if (err >= limit) return err;
  spread_by_colour(dc, ds, sels);
  return err;
}

// Copies the colours into vector lanes. The arrays start as zeros, so lanes past the last colour
// have a count of 0 and add nothing to the error.
void widen_colours(const Distinct& dc, WideColours& wc) {
  alignas(16) int16_t rg[32] = {}, b0[32] = {};
  alignas(16) uint32_t count[16] = {};
  for (int j = 0; j < dc.n; ++j) {
    rg[2 * j] = static_cast<int16_t>(dc.rgb[j][0]);
    rg[2 * j + 1] = static_cast<int16_t>(dc.rgb[j][1]);
    b0[2 * j] = static_cast<int16_t>(dc.rgb[j][2]);
    count[j] = dc.count[j];
  }
  // Rounded up: five colours take two groups.
  wc.groups = (dc.n + 3) / 4;
  for (int g = 0; g < wc.groups; ++g) {
    wc.rg[g] = _mm_load_si128(reinterpret_cast<const __m128i*>(rg + 8 * g));
    wc.b0[g] = _mm_load_si128(reinterpret_cast<const __m128i*>(b0 + 8 * g));
    wc.count[g] = _mm_load_si128(reinterpret_cast<const __m128i*>(count + 4 * g));
  }
}

// evaluate4_distinct four colours at a time, with the same results: the
// products and sums are the scalar integer ones (every value fits 16 bits
// before the multiply-adds), and the float steps are the same single IEEE
// operations lane by lane.
uint32_t evaluate4_wide(const Distinct& dc, const WideColours& wc, __m128i codes, uint32_t limit, uint8_t sels[16]) {
  // x: expanded (lo r, lo g, hi r, hi g, lo b, 0, hi b, 0); swapped: hi and lo exchanged.
  __m128i x;
  // Read once, so the ends and the blends below follow the same mode.
  const bool mode0 = bc1_approx_mode == 0;
  int pal[4][3];
  if (mode0) {
    // expand5 c = 33c / 4 = 132c / 16, expand6 c = 65c / 16, each rounded down.
    x = _mm_shuffle_epi32(codes, _MM_SHUFFLE(3, 1, 2, 0));
    x = _mm_srli_epi16(_mm_mullo_epi16(x, _mm_setr_epi16(132, 65, 132, 65, 132, 0, 132, 0)), 4);
  } else {
    Bc1Endpoints ep;
    endpoints_of(codes, ep);
    bc1_palette4(ep, pal);
    x = _mm_setr_epi16(static_cast<int16_t>(pal[0][0]), static_cast<int16_t>(pal[0][1]),
                       static_cast<int16_t>(pal[3][0]), static_cast<int16_t>(pal[3][1]),
                       static_cast<int16_t>(pal[0][2]), 0, static_cast<int16_t>(pal[3][2]), 0);
  }
  const __m128i swapped = _mm_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1));
  __m128i mid;  // (pal1 r, g, pal2 r, g, pal1 b, 0, pal2 b, 0)
  if (mode0) {
    // (2a + b) / 3 for sums up to 765: the high half of s * 0xAAAB is
    // s * 2/3 + at most 0.004, so halving it and rounding down is exact.
    const __m128i s = _mm_add_epi16(_mm_add_epi16(x, x), swapped);
    // For a sum of 100 the high half is 66 and half of it 33; for 765 they are 510 and 255.
    mid = _mm_srli_epi16(_mm_mulhi_epu16(s, _mm_set1_epi16(static_cast<int16_t>(0xAAAB))), 1);
  } else {
    mid = _mm_setr_epi16(static_cast<int16_t>(pal[1][0]), static_cast<int16_t>(pal[1][1]),
                         static_cast<int16_t>(pal[2][0]), static_cast<int16_t>(pal[2][1]),
                         static_cast<int16_t>(pal[1][2]), 0, static_cast<int16_t>(pal[2][2]), 0);
  }
  const __m128i d = _mm_sub_epi16(swapped, x);  // lanes 0, 1, 4: pal3 - pal0
  const __m128i dd = _mm_madd_epi16(d, d);
  // Squared length of the line: lane 0 has the red and green parts, lane 2 the blue.
  const float n = static_cast<float>(_mm_cvtsi128_si32(dd) + _mm_cvtsi128_si32(_mm_shuffle_epi32(dd, 2))) + 1.25e-6f;
  const __m128 nv = _mm_set1_ps(n);
  // Entry k's red and green repeated in all lanes: the ends come from x, the two blends from mid.
  // p_b does the same for blue.
  const __m128i p_rg[4] = {_mm_shuffle_epi32(x, 0x00), _mm_shuffle_epi32(mid, 0x00), _mm_shuffle_epi32(mid, 0x55),
                           _mm_shuffle_epi32(x, 0x55)};
  const __m128i p_b[4] = {_mm_shuffle_epi32(x, 0xAA), _mm_shuffle_epi32(mid, 0xAA), _mm_shuffle_epi32(mid, 0xFF),
                          _mm_shuffle_epi32(x, 0xFF)};
  const __m128i d_rg = _mm_shuffle_epi32(d, 0x00), d_b = _mm_shuffle_epi32(d, 0xAA);
  const __m128i one = _mm_set1_epi32(1), two = _mm_set1_epi32(2), three = _mm_set1_epi32(3);
  __m128i sum = _mm_setzero_si128();
  __m128i sel[4];
  for (int g = 0; g < wc.groups; ++g) {
    const __m128i rg = wc.rg[g], b = wc.b0[g];
    auto dist = [&](int k) {
      const __m128i u = _mm_sub_epi16(rg, p_rg[k]), v = _mm_sub_epi16(b, p_b[k]);
      return _mm_add_epi32(_mm_madd_epi16(u, u), _mm_madd_epi16(v, v));
    };
    const __m128i dot =
        _mm_add_epi32(_mm_madd_epi16(_mm_sub_epi16(rg, p_rg[0]), d_rg), _mm_madd_epi16(_mm_sub_epi16(b, p_b[0]), d_b));
    const __m128 f = _mm_add_ps(_mm_div_ps(_mm_cvtepi32_ps(_mm_slli_epi32(dot, 2)), nv), _mm_set1_ps(0.5f));
    __m128i t = _mm_cvttps_epi32(f);
    // SSE2 has no 32-bit minimum or maximum, so the clamp to 1 to 3 is put together from masks.
    const __m128i below = _mm_cmplt_epi32(t, one), above = _mm_cmpgt_epi32(t, three);
    t = _mm_or_si128(_mm_andnot_si128(_mm_or_si128(below, above), t),
                     _mm_or_si128(_mm_and_si128(below, one), _mm_and_si128(above, three)));
    const __m128i e0 = dist(0), e1 = dist(1), e2 = dist(2), e3 = dist(3);
    const __m128i m1 = _mm_cmpeq_epi32(t, one), m2 = _mm_cmpeq_epi32(t, two);
    // Chooses by t lane by lane: the first argument for 1, the second for 2, the third for 3. That
    // yields the distances to entries t - 1 and t without a table lookup.
    auto pick = [&](__m128i a, __m128i b1, __m128i c) {
      return _mm_or_si128(_mm_and_si128(m1, a),
                          _mm_andnot_si128(m1, _mm_or_si128(_mm_and_si128(m2, b1), _mm_andnot_si128(m2, c))));
    };
    const __m128i e_lo = pick(e0, e1, e2), e_hi = pick(e1, e2, e3);
    // The lower entry wins when it is nearer, and on a tie only where t is 1, as in the scalar
    // form.
    const __m128i lo = _mm_or_si128(_mm_cmplt_epi32(e_lo, e_hi), _mm_and_si128(_mm_cmpeq_epi32(e_lo, e_hi), m1));
    const __m128i e = _mm_or_si128(_mm_and_si128(lo, e_lo), _mm_andnot_si128(lo, e_hi));
    sel[g] = _mm_add_epi32(t, lo);  // a true compare is -1
    const __m128i c = wc.count[g];
    // The multiply takes lanes 0 and 2 only, so lanes 1 and 3 are shifted down for a second one.
    // Lanes without a colour multiply by 0.
    sum = _mm_add_epi64(
        sum, _mm_add_epi64(_mm_mul_epu32(e, c), _mm_mul_epu32(_mm_srli_epi64(e, 32), _mm_srli_epi64(c, 32))));
  }
  // The whole error is at most 3,121,200, so the low 32 bits of both halves are enough.
  const uint32_t err = static_cast<uint32_t>(_mm_cvtsi128_si32(sum)) +
                       static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(sum, 2)));
  if (err >= limit) return err;
  // Groups past the last were not worked out; zeros keep the packing below from reading unset
  // vectors.
  for (int g = wc.groups; g < 4; ++g) sel[g] = _mm_setzero_si128();
  alignas(16) uint8_t ds[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(ds),
                  _mm_packus_epi16(_mm_packs_epi32(sel[0], sel[1]), _mm_packs_epi32(sel[2], sel[3])));
  spread_by_colour(dc, ds, sels);
  return err;
}

// bc1_refine4 for selectors that are alike across each colour's pixels, as
// the by-colour evaluation makes them: the same integer sums, taken once per
// colour times its count (the packed weights stay below 256 per byte).
bool refine4_by_colour(const Distinct& dc, const Bc1Stats& st, const uint8_t sels[16], const Bc1Endpoints& cur,
                       Bc1Endpoints& out) {
  uint32_t w = 0;
  int qb[3] = {0, 0, 0};
  for (int j = 0; j < dc.n; ++j) {
    // The first pixel's selector stands for the whole colour. Forced selectors can differ between
    // pixels of one colour, so they must go through bc1_refine4.
    const int s = sels[dc.first[j]] & 3;
    const int sc = s * static_cast<int>(dc.count[j]);
    w += bc1_ls_weights4[s] * dc.count[j];
    for (int c = 0; c < 3; ++c) qb[c] += sc * dc.rgb[j][c];
  }
  return refine4_from_sums(st, w, qb, cur, out);
}

// Endpoint pairs already measured, as key_of values. Each add also writes
// the key into the next three places, so a check reads whole vectors: what
// lies past the end repeats the last key, which is in the set.
struct Seen {
  // Room for two search passes of 128 candidates, plus 16 for the first fits, which add at most 2
  // x 3 keys, and for the three places written past the end.
  uint32_t key[2 * 128 + 16];
  int n = 0;
  void add(uint32_t k) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(key + n), _mm_set1_epi32(static_cast<int>(k)));
    ++n;
  }
  bool has(uint32_t k) const {
    const __m128i v = _mm_set1_epi32(static_cast<int>(k));
    __m128i hit = _mm_setzero_si128();
    // With n = 5 the second read covers keys 4 to 7; the add at place 4 wrote all of them, so no
    // unset key is compared. An empty set gives false.
    for (int i = 0; i < n; i += 4)
      hit = _mm_or_si128(hit, _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(key + i)), v));
    return _mm_movemask_epi8(hit) != 0;
  }
};

void take(Best& best, const Bc1Endpoints& ep, const uint8_t* sels, uint32_t err, bool three) {
  best.ep = ep;
  std::memcpy(best.sels, sels, 16);
  best.err = err;
  best.three = three;
}

// Brings the ends into the order their mode needs and turns selectors into codes to match.
void pack_best(void* dst, const Bc1Endpoints& ep, const uint8_t* sels, bool three) {
  const uint16_t a = pack565(ep.lo), b = pack565(ep.hi);
  uint32_t codes = 0;
  if (three) {
    // Three-colour mode needs the first colour not above the second. When the ends are exchanged
    // the codes go through a map; equal ends may stay as they are.
    const bool swap = b < a;
    for (int i = 0; i < 16; ++i)
      codes |= static_cast<uint32_t>(swap ? bc1_code_map3[sels[i] & 3] : sels[i] & 3) << (2 * i);
    if (swap)
      write_block(dst, b, a, codes);
    else
      write_block(dst, a, b, codes);
    return;
  }
  // With equal ends all four entries are the same colour, so the selectors can be dropped.
  if (a == b) {
    write_equal(dst, a);
    return;
  }
  // bc1_code_map4 {0, 2, 3, 1} bit by bit: high = s0 ^ s1, low = s1; then
  // flipped when the endpoints swap.
  const __m128i one = _mm_set1_epi8(1);
  const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sels));
  // The 16-bit shift also moves a bit in from the neighbouring byte; the mask removes it.
  const __m128i s0 = _mm_and_si128(s, one), s1 = _mm_and_si128(_mm_srli_epi16(s, 1), one);
  const __m128i flip = _mm_xor_si128(s0, s1);
  __m128i m = _mm_or_si128(_mm_add_epi8(flip, flip), s1);
  // Exchanging the ends swaps code 0 with 1 and 2 with 3, which is the low bit in both cases.
  // Selector 1 normally becomes code 2, and 3 after an exchange.
  if (a < b) m = _mm_xor_si128(m, one);
  // 16 two-bit codes into 32 bits: pairs, then fours, then eights.
  m = _mm_and_si128(_mm_or_si128(m, _mm_srli_epi16(m, 6)), _mm_set1_epi16(0x000F));
  m = _mm_and_si128(_mm_or_si128(m, _mm_srli_epi32(m, 12)), _mm_set1_epi32(0x00FF));
  m = _mm_and_si128(_mm_or_si128(m, _mm_srli_epi64(m, 24)), _mm_set_epi32(0, 0xFFFF, 0, 0xFFFF));
  codes = static_cast<uint32_t>(_mm_cvtsi128_si32(m)) | static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(m, 8)))
                                                            << 16;
  write_block(dst, std::max(a, b), std::min(a, b), codes);
}

// Three-colour fit from `start`, refined and searched; over `include` pixels for the
// least-squares steps when given.
void three_color_refine(const uint8_t* src, uint32_t flags, bool allow_black, const uint8_t* include, const int avg[3],
                        Bc1Endpoints& ep, uint8_t sels[16], uint32_t& err) {
  // Refits and measures once or twice. A pass that changes nothing or does not lower the error
  // ends the loop, because the next one would start from the same state.
  const int passes = (flags & BC1_TWO_LS_PASSES) ? 2 : 1;
  for (int k = 0; k < passes && err != 0; ++k) {
    Bc1Endpoints ne;
    if (!bc1_refine3(src, sels, include, avg, ep, ne)) break;
    uint8_t ts[16];
    const uint32_t e = bc1_evaluate3(src, ne, allow_black, NO_LIMIT, ts);
    // Leaving before the copies keeps ep, sels and err as one matching set.
    if (e >= err) break;
    ep = ne;
    std::memcpy(sels, ts, 16);
    err = e;
  }
}

}  // namespace

// Runs its stages in a fixed order: four-colour fits, ordering search, three-colour fit, black as
// transparent, endpoint steps. Each later stage is skipped once the error is 0 and replaces the
// best only by being strictly better. Writes 8 bytes to dst.
void bc1_encode_block(void* dst, const uint8_t* src, uint32_t flags, uint32_t orderings4, uint32_t orderings3,
                      const uint8_t* forced) {
  // The block's colours serve the statistics, the first fit, the sort and
  // the default evaluation; one colour is a solid block.
  Distinct dc;
  find_distinct(src, dc);
  // Alpha plays no part in this count, and forced selectors are not consulted for such a block.
  if (dc.n == 1) {
    bc1_encode_solid(dst, src[0], src[1], src[2], (flags & (BC1_BLACK_AS_TRANSPARENT | BC1_THREE_COLOR)) != 0);
    return;
  }
  Bc1Stats st;
  stats_by_colour(dc, st);
  // Tries the grouped form first; it declines grey blocks and the other fitting rules, and the
  // per-pixel function then does the work.
  auto initial_endpoints = [&](uint32_t f, Bc1Endpoints& e) {
    if (!axis_endpoints_by_colour(dc, st, f, e)) bc1_initial_endpoints(src, st, f, e);
  };
  // Falls back to sorting pixels when two colours project alike, since their pixels would have to
  // interleave by number.
  auto sort_along = [&](const Bc1Endpoints& e, Bc1Sorted& out) {
    if (!sort_by_colour(dc, e, out)) bc1_sort_along(src, e, out);
  };
  // The upper flag bits are a count; 0 leaves the endpoint steps out.
  const uint32_t rounds = flags >> BC1_SEARCH_ROUNDS_SHIFT;
  // Whether a chosen option needs measured errors to compare results.
  const bool full = (flags & (BC1_TRY_ORDERINGS | BC1_THREE_COLOR | BC1_EVAL_NEAREST)) || rounds ||
                    ((flags & BC1_BLACK_AS_TRANSPARENT) && st.black);
  const int ls_passes = (flags & BC1_TWO_LS_PASSES) ? 2 : 1;

  // The short path measures no error: it fits, assigns by projection, refits once or twice and
  // packs, taking each refit as it comes.
  if (!full) {
    Bc1Endpoints ep;
    uint8_t sels[16];
    initial_endpoints(flags, ep);
    bc1_select_by_projection(src, ep, forced, sels);
    // Ends early when a refit returns the same codes. Forced selectors stay the same throughout,
    // so then only the ends move.
    for (int k = 0; k < ls_passes; ++k) {
      Bc1Endpoints ne;
      if (!bc1_refine4(src, st, sels, ep, ne)) break;
      ep = ne;
      bc1_select_by_projection(src, ep, forced, sels);
    }
    pack_best(dst, ep, sels, false);
    return;
  }

  // Every 4-colour evaluation below goes through eval4: the distinct-colour
  // form where the default method applies, the general one otherwise.
  const bool by_colour = !forced && !(flags & (BC1_EVAL_PROJECTION | BC1_EVAL_NEAREST));
  // Left unset when by_colour is false; the lambdas below read it only in the other case.
  WideColours wc;
  if (by_colour) widen_colours(dc, wc);
  auto eval4_codes = [&](__m128i c, uint32_t limit, uint8_t* s) {
    if (by_colour) return evaluate4_wide(dc, wc, c, limit, s);
    Bc1Endpoints e;
    endpoints_of(c, e);
    return bc1_evaluate4(src, e, flags, forced, limit, s);
  };
  // The grouped refit is valid exactly where evaluate4_wide chose the selectors, because it gives
  // equal colours equal entries.
  auto refine4 = [&](const uint8_t* s, const Bc1Endpoints& e, Bc1Endpoints& ne) {
    return by_colour ? refine4_by_colour(dc, st, s, e, ne) : bc1_refine4(src, st, s, e, ne);
  };
  auto eval4 = [&](const Bc1Endpoints& e, uint32_t limit, uint8_t* s) {
    return by_colour ? evaluate4_wide(dc, wc, codes_of(e), limit, s) : bc1_evaluate4(src, e, flags, forced, limit, s);
  };

  // Endpoints already measured: none of them can beat the best error, which
  // has only fallen since. The ordering search skips them.
  Seen seen;

  Best best;
  Bc1Endpoints initial{};
  const int passes = (flags & BC1_SECOND_INITIAL) ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    // The second pass replaces the line fit by the inset box, so the two passes start from
    // different guesses.
    const uint32_t init_flags = pass == 0 ? flags : ((flags & ~BC1_AXIS_FIT_2D) | BC1_INSET_BOX);
    Bc1Endpoints ep, start;
    uint8_t sels[16];
    initial_endpoints(init_flags, ep);
    start = ep;
    // Measured without a limit, so that sels is complete for the refit that follows.
    uint32_t err = eval4(ep, NO_LIMIT, sels);
    seen.add(key_of(codes_of(ep)));
    for (int k = 0; k < ls_passes; ++k) {
      Bc1Endpoints ne;
      if (!refine4(sels, ep, ne)) break;
      // Recorded before it is measured: whether it wins or loses, trying the same pair again could
      // not improve on the best.
      seen.add(key_of(codes_of(ne)));
      uint8_t ts[16];
      // The current error is the limit, so a refit that is no better can stop early; ts is then
      // not used.
      const uint32_t e = eval4(ne, err, ts);
      if (e >= err) break;
      ep = ne;
      std::memcpy(sels, ts, 16);
      err = e;
    }
    // On a tie the second pass wins. initial keeps the unrefined start of the winning pass, from
    // which the three-colour fit sets out.
    if (pass == 0 || err <= best.err) {
      take(best, ep, sels, err, false);
      initial = start;
    }
  }

  if ((flags & BC1_TRY_ORDERINGS) && best.err != 0) {
    const bool all = (flags & BC1_ALL_ORDERINGS) != 0;
    // With the all-rows flag the caller's number does not count.
    const int count = all ? BC1_ORDERINGS4 : static_cast<int>(std::clamp<uint32_t>(orderings4, 1, 128));
    const int search_passes = (flags & BC1_ORDERINGS_TWICE) ? 2 : 1;
    for (int sp = 0; sp < search_passes; ++sp) {
      const uint32_t start_err = best.err;
      // Counts how many pixels sit on each entry; this layout selects the candidate list. The
      // grouped form gets the same counts from one pixel per colour.
      int k[4] = {0, 0, 0, 0};
      if (by_colour)
        for (int j = 0; j < dc.n; ++j) k[best.sels[dc.first[j]] & 3] += static_cast<int>(dc.count[j]);
      else
        for (int i = 0; i < 16; ++i) ++k[best.sels[i] & 3];
      int cur;
      // The index gives each count four bits, which 16 does not fit, so layouts with all pixels on
      // one entry have rows of their own. The fourth count follows from the others: 4, 4, 4, 4
      // gives 4 + 64 + 1024 = 1092.
      if (k[0] == 16)
        cur = BC1_SOLID4_ROW[0];
      else if (k[1] == 16)
        cur = BC1_SOLID4_ROW[1];
      else if (k[2] == 16)
        cur = BC1_SOLID4_ROW[2];
      else if (k[3] == 16)
        cur = BC1_SOLID4_ROW[3];
      else
        cur = bc1_ordering4_index[k[0] | (k[1] << 4) | (k[2] << 8)];
      Bc1Sorted sorted;
      // Sorted along the best ends so far, so a second search pass can see a different order and a
      // different list.
      sort_along(best.ep, sorted);
      const __m128i total3 = total3_of(sorted), solid = solid_codes(st);
      // The candidate list's endpoints are worked out first, in a loop with
      // no data-dependent branch, so their compute chains overlap.
      __m128i listed[128];
      uint32_t keys[128];
      if (!all)
        for (int l = 0; l < count; ++l) {
          listed[l] = ordering4_codes(sorted, total3, solid, bc1_candidates4[cur][l]);
          keys[l] = key_of(listed[l]);
        }
      // Many candidates quantise to endpoints already measured. The check is
      // for the candidate lists; all 969 rows go without it.
      for (int l = 0; l < count; ++l) {
        __m128i c;
        if (all) {
          c = ordering4_codes(sorted, total3, solid, l);
        } else {
          c = listed[l];
          if (seen.has(keys[l])) continue;
          seen.add(keys[l]);
        }
        uint8_t ts[16];
        const uint32_t e = eval4_codes(c, best.err, ts);
        // On failure ts may be unwritten, so it is passed on only when the error is truly below
        // the limit.
        if (e < best.err) {
          Bc1Endpoints ne;
          endpoints_of(c, ne);
          take(best, ne, ts, e, false);
          if (e == 0) break;
        }
      }
      // Another pass pays only if this one lowered the error and some is left; otherwise it would
      // repeat the same search.
      if (!(best.err < start_err && best.err != 0)) break;
    }
  }

  // A forced 3 is the high end in the four-colour palette but black in the three-colour one, so
  // such a block skips the three-colour fit.
  bool forced_black = false;
  if (forced)
    for (int i = 0; i < 16; ++i) forced_black = forced_black || (forced[i] == 3);

  if ((flags & BC1_THREE_COLOR) && best.err != 0 && !forced_black) {
    // Sets out from the unrefined four-colour start, not from the refined best, whose ends suit
    // thirds.
    Bc1Endpoints ep = initial;
    uint8_t sels[16];
    // Black stays out of this stage, so no selector is 3 and the counts further down use three
    // entries.
    uint32_t err = bc1_evaluate3(src, ep, false, NO_LIMIT, sels);
    if (err != 0) {
      three_color_refine(src, flags, false, nullptr, st.avg, ep, sels, err);
      if ((flags & BC1_TRY_ORDERINGS) && orderings3 > 0 && err != 0) {
        const bool all = (flags & BC1_ALL_ORDERINGS) != 0;
        const int count = all ? BC1_ORDERINGS3 : static_cast<int>(std::min<uint32_t>(orderings3, 32));
        int k[4] = {0, 0, 0, 0};
        for (int i = 0; i < 16; ++i) ++k[sels[i] & 3];
        int cur;
        // As in the four-colour search, a count of 16 does not fit the index. Two counts are
        // enough here because the third follows from them.
        if (k[0] == 16)
          cur = BC1_SOLID3_ROW[0];
        else if (k[1] == 16)
          cur = BC1_SOLID3_ROW[1];
        else if (k[2] == 16)
          cur = BC1_SOLID3_ROW[2];
        else
          cur = bc1_ordering3_index[k[0] | (k[1] << 4)];
        Bc1Sorted sorted;
        sort_along(ep, sorted);
        for (int l = 0; l < count; ++l) {
          const int row = all ? l : bc1_candidates3[cur][l];
          Bc1Endpoints ne;
          bc1_ordering3_endpoints(sorted, st, row, ne);
          uint8_t ts[16];
          const uint32_t e = bc1_evaluate3(src, ne, false, NO_LIMIT, ts);
          // The candidates compete within the three-colour form first; the sort stays that of the
          // ends the search began with.
          if (e < err) {
            ep = ne;
            std::memcpy(sels, ts, 16);
            err = e;
          }
        }
      }
    }
    // The four-colour block is kept on a tie.
    if (err < best.err) take(best, ep, sels, err, true);
  }

  // Here dark pixels may take entry 3, which bc1_decode_palette turns into black with alpha 0.
  const bool allow_black = (flags & BC1_BLACK_AS_TRANSPARENT) && st.black;
  if (allow_black && best.err != 0) {
    uint8_t include[16];
    int n = 0, sum[3] = {0, 0, 0}, mn[3] = {255, 255, 255}, mx[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i) {
      const uint8_t* p = px(src, i);
      // Pixels below 4 in all channels are left out of the fit, so the two ends serve the other
      // pixels alone.
      include[i] = !(p[0] < 4 && p[1] < 4 && p[2] < 4);
      if (!include[i]) continue;
      ++n;
      for (int c = 0; c < 3; ++c) {
        sum[c] += p[c];
        mn[c] = std::min<int>(mn[c], p[c]);
        mx[c] = std::max<int>(mx[c], p[c]);
      }
    }
    Bc1Endpoints ep{};
    int avg[3] = {0, 0, 0};
    // With all pixels dark there is nothing to fit: the ends stay 0 and the refit below is
    // skipped, which also avoids dividing by 0.
    if (n > 0) {
      for (int c = 0; c < 3; ++c) avg[c] = (sum[c] + n / 2) / n;
      int cov[6];
      covariance(src, include, avg, cov);
      const int range[3] = {mx[0] - mn[0], mx[1] - mn[1], mx[2] - mn[2]};
      float v[3];
      power_axis(cov, range, 4, v);
      const float m = std::max(std::fabs(v[0]), std::max(std::fabs(v[1]), std::fabs(v[2])));
      // The same default direction as in principal_axis, without the factor 16, since no pixel
      // number is added to the keys here.
      int axis[3] = {306, 601, 117};
      if (m >= 2.0f)
        for (int c = 0; c < 3; ++c) axis[c] = static_cast<int>(v[c] * 1024.0f / m);
      int lo_i = -1, hi_i = -1, lo_d = 0, hi_d = 0;
      for (int i = 0; i < 16; ++i) {
        if (!include[i]) continue;
        const uint8_t* p = px(src, i);
        const int d = axis[0] * p[0] + axis[1] * p[1] + axis[2] * p[2];
        // Strict compares, so both ends take the first pixel among equals.
        if (lo_i < 0 || d < lo_d) {
          lo_i = i;
          lo_d = d;
        }
        if (hi_i < 0 || d > hi_d) {
          hi_i = i;
          hi_d = d;
        }
      }
      quant_nearest(px(src, lo_i), ep.lo);
      quant_nearest(px(src, hi_i), ep.hi);
    }
    uint8_t sels[16];
    uint32_t err = bc1_evaluate3(src, ep, true, NO_LIMIT, sels);
    if (err != 0 && n > 0) three_color_refine(src, flags, true, include, avg, ep, sels, err);
    if (err < best.err) take(best, ep, sels, err, true);
  }

  if (rounds > 0 && best.err != 0) {
    int skip = -1;
    uint32_t last = 0;
    for (uint32_t j = 0; j < rounds; ++j) {
      // Gives up once a full round of 32 moves since the last success has brought nothing.
      if (j - last > 32) break;
      // Passes over the one move that the last success named in its fourth value.
      if (static_cast<int>(j & 31) == skip) continue;
      const int8_t* step = bc1_search_steps[j & 15];
      // Starts from the current best, so successful steps add up.
      Bc1Endpoints t = best.ep;
      // Rounds 0 to 15 move the high end and 16 to 31 the low end, through the same 16 steps.
      int* e = (j & 16) ? t.lo : t.hi;
      // Clamped to the code ranges; a step at the edge may thus repeat the best ends, which then
      // fails the strict test.
      e[0] = std::clamp(e[0] + step[0], 0, 31);
      e[1] = std::clamp(e[1] + step[1], 0, 63);
      e[2] = std::clamp(e[2] + step[2], 0, 31);
      uint8_t ts[16];
      // Stays in the palette form of the best block, so the selectors keep their meaning.
      const uint32_t err = best.three ? bc1_evaluate3(src, t, allow_black, best.err, ts) : eval4(t, best.err, ts);
      if (err < best.err) {
        take(best, t, ts, err, best.three);
        skip = static_cast<int>((j & 16) | static_cast<uint32_t>(step[3]));
        last = j;
        if (err == 0) break;
      }
    }
  }

  pack_best(dst, best.ep, best.sels, best.three);
}

// Both forms give the same error and, below limit, the same selectors; wide picks the vector one.
uint32_t bc1_evaluate4_by_colour(const uint8_t* src, const Bc1Endpoints& ep, uint32_t limit, uint8_t sels[16],
                                 bool wide) {
  Distinct dc;
  find_distinct(src, dc);
  if (!wide) return evaluate4_distinct(dc, ep, limit, sels);
  WideColours wc;
  widen_colours(dc, wc);
  return evaluate4_wide(dc, wc, codes_of(ep), limit, sels);
}

void bc1_sort_along_by_colour(const uint8_t* src, const Bc1Endpoints& ep, Bc1Sorted& sorted) {
  Distinct dc;
  find_distinct(src, dc);
  if (!sort_by_colour(dc, ep, sorted)) bc1_sort_along(src, ep, sorted);
}

// Returns true for every input. A level above 20 counts as 20.
bool bc_encode_bc1(uint32_t level, void* dst, const uint8_t* src, bool allow_3color, bool black_as_transparent,
                   const uint8_t* forced_selectors) {
  const LevelRow& row = bc1_levels[std::min<uint32_t>(level, 20)];
  uint32_t flags = row.flags;
  if (row.options)
    flags |= (allow_3color ? BC1_THREE_COLOR : 0u) | (black_as_transparent ? BC1_BLACK_AS_TRANSPARENT : 0u);
  bc1_encode_block(dst, src, flags, row.orderings4, row.orderings3, forced_selectors);
  return true;
}

// Writes 16 bytes: the alpha block first, then the colour block. The two BC1 options are not
// added, because BC3 stores its alpha separately.
void bc_encode_bc3(uint32_t level, void* dst, const uint8_t* src) {
  const LevelRow& row = bc1_levels[std::min<uint32_t>(level, 20)];
  uint8_t* d = static_cast<uint8_t*>(dst);
  bc4_encode_alpha(d, src);
  bc1_encode_block(d + 8, src, row.flags, row.orderings4, row.orderings3, nullptr);
}

// Takes flags directly but strips the two options; with no three-colour fit the 1 for its
// orderings has no effect.
void bc_encode_bc3_flags(void* dst, const uint8_t* src, uint32_t flags, uint32_t orderings4) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  bc4_encode_alpha(d, src);
  bc1_encode_block(d + 8, src, flags & ~(BC1_BLACK_AS_TRANSPARENT | BC1_THREE_COLOR), orderings4, 1, nullptr);
}

void bc_encode_bc3_searched(uint32_t level, void* dst, const uint8_t* src, uint32_t radius, uint32_t mode_bits) {
  const LevelRow& row = bc1_levels[std::min<uint32_t>(level, 20)];
  uint8_t* d = static_cast<uint8_t*>(dst);
  // Alpha is the fourth byte of each pixel, hence the offset 3 and the stride 4.
  bc4_encode_search(d, src + 3, 4, radius, mode_bits, nullptr);
  bc1_encode_block(d + 8, src, row.flags, row.orderings4, row.orderings3, nullptr);
}

// Two independent BC4 blocks, 16 bytes in all. The offsets pick the channel within a pixel and
// stride is the distance between pixels in bytes.
void bc_encode_bc5(void* dst, const uint8_t* src, uint32_t offset_a, uint32_t offset_b, uint32_t stride) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  bc4_encode_fast(d, src + offset_a, stride);
  bc4_encode_fast(d + 8, src + offset_b, stride);
}

void bc_encode_bc5_searched(void* dst, const uint8_t* src, uint32_t offset_a, uint32_t offset_b, uint32_t stride,
                            uint32_t radius, uint32_t mode_bits) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  bc4_encode_search(d, src + offset_a, stride, radius, mode_bits, nullptr);
  bc4_encode_search(d + 8, src + offset_b, stride, radius, mode_bits, nullptr);
}

namespace {

// Stores the two ends and 16 three-bit codes, pixel 0 in the lowest bits. The order of a0 and a1
// decides how the codes are read, so it must not be changed here.
void write_bc4(uint8_t* d, int a0, int a1, const uint8_t codes[16]) {
  d[0] = static_cast<uint8_t>(a0);
  d[1] = static_cast<uint8_t>(a1);
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= static_cast<uint64_t>(codes[i] & 7) << (3 * i);
  for (int i = 0; i < 6; ++i) d[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// The eight values a block can produce, shared by the search and the decoder. With a0 > a1 six
// blends lie between them: 70 and 0 give 60, 50, 40, 30, 20, 10. Otherwise there are four blends
// plus fixed 0 and 255: 0 and 50 give 10, 20, 30, 40.
void bc4_values(int a0, int a1, int v[8]) {
  v[0] = a0;
  v[1] = a1;
  if (a0 > a1) {
    for (int k = 0; k < 6; ++k) v[2 + k] = ((6 - k) * a0 + (1 + k) * a1) / 7;
  } else {
    for (int k = 0; k < 4; ++k) v[2 + k] = ((4 - k) * a0 + (1 + k) * a1) / 5;
    v[6] = 0;
    v[7] = 255;
  }
}

}  // namespace

namespace {

// bc4_encode_fast once its 16 samples and their range are known.
void bc4_fast_from_samples(uint8_t* d, const uint8_t s[16], int mx, int mn) {
  // A constant block keeps code 0, which is its own value.
  uint8_t codes[16] = {};
  if (mx != mn) {
    const int range = mx - mn;
    for (int i = 0; i < 16; ++i) {
      // Counts the odd fourteenths of the range the sample has passed, which is rounding to the
      // nearest seventh with a small lift. For a range of 70 and a sample 30 above the minimum, x
      // = 424 passes 70, 210 and 350, so the bucket is 3 and its code stands for 3/7.
      const int x = 14 * (s[i] - mn) + 4;
      int bucket = 0;
      for (int k = 1; k <= 13; k += 2) bucket += x >= k * range ? 1 : 0;
      codes[i] = bc4_code_map[bucket];
    }
  }
  write_bc4(d, mx, mn, codes);
}

// bc4_encode_fast on the alpha bytes of an RGBA block, gathered and ranged
// with SSE2 (the BC3 entry points' case).
void bc4_encode_alpha(uint8_t* d, const uint8_t* block) {
  __m128i v[4];
  for (int k = 0; k < 4; ++k)
    v[k] = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k)), 24);
  // The shift left one alpha per 32-bit lane; the packs gather them as 16 bytes in pixel order.
  const __m128i a = _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
  // Folds the upper half onto the lower, then again by 4, 2 and 1 bytes, until byte 0 holds the
  // extreme of all 16.
  __m128i hi = _mm_max_epu8(a, _mm_srli_si128(a, 8)), lo = _mm_min_epu8(a, _mm_srli_si128(a, 8));
  hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 4));
  lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 4));
  hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 2));
  lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 2));
  hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 1));
  lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 1));
  const int mx = _mm_cvtsi128_si32(hi) & 0xFF, mn = _mm_cvtsi128_si32(lo) & 0xFF;
  d[0] = static_cast<uint8_t>(mx);
  d[1] = static_cast<uint8_t>(mn);
  uint64_t bits = 0;  // all codes 0 for a constant alpha
  if (mx != mn) {
    // bc4_fast_from_samples' buckets in 16-bit lanes: x = 14 (s - mn) + 4
    // is at most 3574 and the thresholds k * range at most 3315.
    const int range = mx - mn;
    const __m128i zero = _mm_setzero_si128();
    auto buckets = [&](__m128i s16) {
      const __m128i x = _mm_add_epi16(
          _mm_mullo_epi16(_mm_sub_epi16(s16, _mm_set1_epi16(static_cast<int16_t>(mn))), _mm_set1_epi16(14)),
          _mm_set1_epi16(4));
      __m128i b = zero;
      // SSE2 lacks a greater-or-equal compare, so x is tested against the threshold minus 1. A
      // true compare is -1, and subtracting it counts up.
      for (int k = 1; k <= 13; k += 2)
        b = _mm_sub_epi16(b, _mm_cmpgt_epi16(x, _mm_set1_epi16(static_cast<int16_t>(k * range - 1))));
      return b;
    };
    const __m128i b = _mm_packus_epi16(buckets(_mm_unpacklo_epi8(a, zero)), buckets(_mm_unpackhi_epi8(a, zero)));
    // bc4_code_map {1, 7, 6, 5, 4, 3, 2, 0}: 8 - b modulo 8, the low bit
    // flipped at buckets 0 and 7.
    const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(b, zero), _mm_cmpeq_epi8(b, _mm_set1_epi8(7)));
    // Bucket 3 gives 5. Bucket 0 gives 0 and 7 gives 1, which the next line exchanges, because
    // codes 0 and 1 are the two ends.
    __m128i c = _mm_and_si128(_mm_sub_epi8(_mm_set1_epi8(8), b), _mm_set1_epi8(7));
    c = _mm_xor_si128(c, _mm_and_si128(ends, _mm_set1_epi8(1)));
    // 16 three-bit codes into 48 bits: pairs, then fours, then eights.
    c = _mm_and_si128(_mm_or_si128(c, _mm_srli_epi16(c, 5)), _mm_set1_epi16(0x003F));
    c = _mm_and_si128(_mm_or_si128(c, _mm_srli_epi32(c, 10)), _mm_set1_epi32(0x0FFF));
    c = _mm_and_si128(_mm_or_si128(c, _mm_srli_epi64(c, 20)), _mm_set_epi32(0, 0xFFFFFF, 0, 0xFFFFFF));
    bits = static_cast<uint64_t>(static_cast<uint32_t>(_mm_cvtsi128_si32(c))) |
           static_cast<uint64_t>(static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(c, 8)))) << 24;
  }
  for (int i = 0; i < 6; ++i) d[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace

// Uses the exact maximum and minimum as the ends, larger first, and so the form with eight blended
// values.
void bc4_encode_fast(void* dst, const uint8_t* first, uint32_t stride) {
  uint8_t s[16];
  int mx = 0, mn = 255;
  for (int i = 0; i < 16; ++i) {
    s[i] = first[i * stride];
    mx = std::max<int>(mx, s[i]);
    mn = std::min<int>(mn, s[i]);
  }
  bc4_fast_from_samples(static_cast<uint8_t*>(dst), s, mx, mn);
}

void bc4_encode_alpha_sse2(void* dst, const uint8_t* block) { bc4_encode_alpha(static_cast<uint8_t*>(dst), block); }

// Tries all pairs of ends within radius of the minimum and maximum and keeps the least squared
// error. Bit 0 of mode_bits allows the form with six blends, bit 1 the one with four blends, 0 and
// 255. Radius 3 means 49 pairs per mode, so the cost grows with its square.
void bc4_encode_search(void* dst, const uint8_t* first, uint32_t stride, uint32_t radius, uint32_t mode_bits,
                       const uint8_t* forced_indices) {
  uint8_t s[16];
  int mx = 0, mn = 255;
  for (int i = 0; i < 16; ++i) {
    s[i] = first[i * stride];
    mx = std::max<int>(mx, s[i]);
    mn = std::min<int>(mn, s[i]);
  }
  uint8_t* d = static_cast<uint8_t*>(dst);
  uint8_t codes[16] = {};
  if (mx == mn && !forced_indices) {
    // Equal ends decode as the second form, so they need bit 1. Without it the first end must be
    // the larger: (mx, mx - 1) with code 0, or for 0 the pair (1, 0) with code 1.
    if (mode_bits & 2) {
      write_bc4(d, mx, mx, codes);
    } else if (mx == 0) {
      for (auto& c : codes) c = 1;
      write_bc4(d, 1, 0, codes);
    } else {
      write_bc4(d, mx, mx - 1, codes);
    }
    return;
  }
  uint64_t best = ~0ull;
  int best_a0 = mx, best_a1 = mn;
  uint8_t best_codes[16] = {};
  // A radius of 255 already reaches all 8-bit values.
  const int r = static_cast<int>(std::min<uint32_t>(radius, 255));
  for (int lo_off = -r; lo_off <= r; ++lo_off) {
    for (int hi_off = -r; hi_off <= r; ++hi_off) {
      const int lo = std::clamp(mn + lo_off, 0, 255), hi = std::clamp(mx + hi_off, 0, 255);
      // Equal ends cannot express the first mode, so such pairs are left out for both.
      if (lo == hi) continue;
      for (int mode = 0; mode < 2; ++mode) {
        if (!(mode_bits & (1u << mode))) continue;
        // The offsets can carry lo past hi, so the order that selects the mode is made afresh for
        // each pair.
        const int a0 = mode == 0 ? std::max(lo, hi) : std::min(lo, hi);
        const int a1 = mode == 0 ? std::min(lo, hi) : std::max(lo, hi);
        int v[8];
        bc4_values(a0, a1, v);
        uint64_t err = 0;
        uint8_t c[16];
        // Stops as soon as the pair can no longer win; c is then incomplete but is not copied.
        for (int i = 0; i < 16 && err < best; ++i) {
          int sel = 0, e = 0;
          if (forced_indices) {
            // Forced indices are kept as given, so the search moves only the ends to suit them.
            sel = forced_indices[i] & 7;
            e = (s[i] - v[sel]) * (s[i] - v[sel]);
          } else {
            // Above the largest squared difference, 65,025, so the first value is taken.
            e = 1 << 30;
            for (int k = 0; k < 8; ++k) {
              const int dd = (s[i] - v[k]) * (s[i] - v[k]);
              if (dd < e) {
                e = dd;
                sel = k;
              }
            }
          }
          c[i] = static_cast<uint8_t>(sel);
          err += static_cast<uint64_t>(e);
        }
        // The first pair found stays on a tie, including repeats caused by the clamp.
        if (err < best) {
          best = err;
          best_a0 = a0;
          best_a1 = a1;
          std::memcpy(best_codes, c, 16);
        }
      }
    }
  }
  write_bc4(d, best_a0, best_a1, best_codes);
}

// Builds four RGBA entries in code order. Comparing the raw 16-bit colours selects the mode, and
// mode says how the blends are rounded.
void bc1_decode_palette(uint16_t color0, uint16_t color1, int32_t mode, uint8_t pal[16]) {
  const int l[3] = {color0 >> 11, (color0 >> 5) & 63, color0 & 31};
  const int h[3] = {color1 >> 11, (color1 >> 5) & 63, color1 & 31};
  const int bits[3] = {5, 6, 5};
  int e0[3], e1[3];
  expand(l, e0);
  expand(h, e1);
  for (int c = 0; c < 3; ++c) {
    pal[c] = static_cast<uint8_t>(e0[c]);
    pal[4 + c] = static_cast<uint8_t>(e1[c]);
    if (color0 > color1) {
      pal[8 + c] = static_cast<uint8_t>(bc1_interp_third(l[c], h[c], bits[c], mode));
      pal[12 + c] = static_cast<uint8_t>(bc1_interp_third(h[c], l[c], bits[c], mode));
    } else {
      pal[8 + c] = static_cast<uint8_t>(bc1_interp_half(l[c], h[c], bits[c], mode));
      pal[12 + c] = 0;
    }
  }
  pal[3] = pal[7] = pal[11] = 255;
  // In three-colour mode the last entry is black with alpha 0; in four-colour mode all entries are
  // opaque.
  pal[15] = color0 > color1 ? 255 : 0;
}

// Returns whether the block was in four-colour mode. Without set_alpha three bytes per pixel are
// written and the alpha already in pixels stays.
bool bc1_decode_block(const void* block, uint8_t* pixels, bool set_alpha, int32_t mode) {
  const uint8_t* b = static_cast<const uint8_t*>(block);
  const uint16_t c0 = static_cast<uint16_t>(b[0] | (b[1] << 8)), c1 = static_cast<uint16_t>(b[2] | (b[3] << 8));
  const uint32_t codes = static_cast<uint32_t>(b[4]) | (static_cast<uint32_t>(b[5]) << 8) |
                         (static_cast<uint32_t>(b[6]) << 16) | (static_cast<uint32_t>(b[7]) << 24);
  uint8_t pal[16];
  bc1_decode_palette(c0, c1, mode, pal);
  for (int i = 0; i < 16; ++i) {
    const int s = (codes >> (2 * i)) & 3;
    std::memcpy(pixels + 4 * i, pal + 4 * s, set_alpha ? 4 : 3);
  }
  return c0 > c1;
}

// Writes one byte per pixel, stride bytes apart, and leaves the other channels alone.
void bc4_decode_block(const void* block, uint8_t* first, uint32_t stride) {
  const uint8_t* b = static_cast<const uint8_t*>(block);
  int v[8];
  bc4_values(b[0], b[1], v);
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(b[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) first[i * stride] = static_cast<uint8_t>(v[(bits >> (3 * i)) & 7]);
}

bool bc3_decode_block(const void* block, uint8_t* pixels, int32_t mode) {
  const uint8_t* b = static_cast<const uint8_t*>(block);
  // The colour half comes first because it also writes alpha from its own palette; the alpha half
  // must then overwrite that.
  const bool four = bc1_decode_block(b + 8, pixels, true, mode);
  bc4_decode_block(b, pixels + 3, 4);
  return four;
}

void bc5_decode_block(const void* block, uint8_t* first_a, uint8_t* first_b, uint32_t stride) {
  const uint8_t* b = static_cast<const uint8_t*>(block);
  bc4_decode_block(b, first_a, stride);
  bc4_decode_block(b + 8, first_b, stride);
}

#include "src/effects/trails.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "src/battle/draw_lists.h"
#include "src/effects/effects_system.h"
#include "src/effects/fight_vec.h"
#include "src/effects/fx_lanes.h"
#include "src/render/render.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

namespace {

FxTrail* slot(EffectsSystem& fx, int32_t trail) {
  return trail >= 0 && trail < kFxTrails ? &fx.trails[trail] : nullptr;
}

constexpr size_t kPositionAt = offsetof(ModelVertex, position);
constexpr size_t kColourAt = offsetof(ModelVertex, colour);
constexpr int32_t kLanes = 40;      // the 33 points in passes of eight
constexpr int32_t kFourLanes = 36;  // and in passes of four

// One build's working rows, a column a point. Every segment ends where the
// next one starts with the same side, width and alpha, so each point's two
// ribbon vertices are worked out once and written twice.
struct alignas(32) Ribbon {
  // The points one place on (x[k + 1] is point k), so that a pass loads its
  // points' newer and older neighbours at fixed offsets; the first point is
  // its own newer neighbour and the last its own older one.
  alignas(32) float x[kLanes + 4], y[kLanes + 4], z[kLanes + 4];
  alignas(32) float sx[kLanes], sy[kLanes], sz[kLanes];  // the side at each point
  alignas(32) float width[kLanes];                       // 0 from the count on
  alignas(32) uint32_t colour[kLanes];                   // white, the point's alpha byte on top
};

// The history into columns, points 0..heads (none when heads < 0) replaced
// by the interpolated head h.
void ribbon_points(Ribbon& r, const FxTrail& t, const float (&h)[3], int64_t heads) {
  int32_t k = 0;
#if defined(__SSE2__)
  // Four points are three loads of x y z x | y z x y | z x y z.
  static_assert(sizeof(Vec3) == 3 * sizeof(float));
  const float* p = &t.points[0].x;
  for (; k + 4 <= kFxTrailPoints; k += 4, p += 12) {
    const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4), c = _mm_loadu_ps(p + 8);
    const __m128 x = _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
    const __m128 y = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
                                    _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 z = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)),
                                    _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
    _mm_storeu_ps(r.x + k + 1, x), _mm_storeu_ps(r.y + k + 1, y), _mm_storeu_ps(r.z + k + 1, z);
  }
#endif
  for (; k < kFxTrailPoints; ++k) r.x[k + 1] = t.points[k].x, r.y[k + 1] = t.points[k].y, r.z[k + 1] = t.points[k].z;
  for (k = 0; k <= std::min<int64_t>(heads, kFxTrailPoints - 1); ++k)
    r.x[k + 1] = h[0], r.y[k + 1] = h[1], r.z[k + 1] = h[2];
  r.x[0] = r.x[1], r.y[0] = r.y[1], r.z[0] = r.z[1];
  for (int32_t i = kFxTrailPoints + 1; i < kLanes + 4; ++i)
    r.x[i] = r.x[kFxTrailPoints], r.y[i] = r.y[kFxTrailPoints], r.z[i] = r.z[kFxTrailPoints];
}

#if defined(__SSE2__)

// The least float whose square root is not below 0.1: sqrt(x) < 0.1 exactly
// when x is below it, the root being rounded and so never decreasing.
float near_square() {
  float t = 0.01f;
  while (std::sqrt(t) >= 0.1f) t = std::nextafter(t, 0.0f);
  while (std::sqrt(t) < 0.1f) t = std::nextafter(t, 1.0f);
  return t;
}
const float kNearSquare = near_square();

// side(k) = normalize(cross(p[k] - eye, d(k))), d(k) pointing towards the
// next older point, or away from the newer one where those two are closer
// than 0.1. Four points a pass, each lane doing the scalar steps in their
// order.
void ribbon_sides(Ribbon& r, const Vec3& eye, int32_t from) {
  const __m128 limit = _mm_set1_ps(kNearSquare), zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const __m128 ex = _mm_set1_ps(eye.x), ey = _mm_set1_ps(eye.y), ez = _mm_set1_ps(eye.z);
  const auto pick = [](__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
  };
  const auto square = [](__m128 a, __m128 b, __m128 c) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, a), _mm_mul_ps(b, b)), _mm_mul_ps(c, c));
  };
  alignas(16) float norm[kLanes];
  for (int32_t k = from; k < kFourLanes; k += 4) {
    const __m128 px = _mm_loadu_ps(r.x + k + 1), py = _mm_loadu_ps(r.y + k + 1), pz = _mm_loadu_ps(r.z + k + 1);
    __m128 dx = _mm_sub_ps(px, _mm_loadu_ps(r.x + k + 2));
    __m128 dy = _mm_sub_ps(py, _mm_loadu_ps(r.y + k + 2));
    __m128 dz = _mm_sub_ps(pz, _mm_loadu_ps(r.z + k + 2));
    __m128 near = _mm_cmplt_ps(square(dx, dy, dz), limit);
    if (k == 0) near = _mm_and_ps(near, _mm_castsi128_ps(_mm_set_epi32(-1, -1, -1, 0)));  // point 0 has no newer one
    dx = pick(near, _mm_sub_ps(_mm_load_ps(r.x + k), px), dx);
    dy = pick(near, _mm_sub_ps(_mm_load_ps(r.y + k), py), dy);
    dz = pick(near, _mm_sub_ps(_mm_load_ps(r.z + k), pz), dz);
    const __m128 ax = _mm_sub_ps(px, ex), ay = _mm_sub_ps(py, ey), az = _mm_sub_ps(pz, ez);
    const __m128 cx = _mm_sub_ps(_mm_mul_ps(ay, dz), _mm_mul_ps(az, dy));
    const __m128 cy = _mm_sub_ps(_mm_mul_ps(az, dx), _mm_mul_ps(ax, dz));
    const __m128 cz = _mm_sub_ps(_mm_mul_ps(ax, dy), _mm_mul_ps(ay, dx));
    _mm_store_ps(r.sx + k, cx), _mm_store_ps(r.sy + k, cy), _mm_store_ps(r.sz + k, cz);
    _mm_store_ps(norm + k, square(cx, cy, cz));
  }
  // Apart from the crossing, so that the roots and divisions of several
  // passes are under way at once.
  for (int32_t k = from; k < kFourLanes; k += 4) {
    const __m128 n = _mm_load_ps(norm + k);
    const __m128 unit = _mm_cmpgt_ps(n, zero);  // a zero (or NaN) cross product is kept as it is
    const __m128 inv = _mm_div_ps(one, _mm_sqrt_ps(n));
    const __m128 cx = _mm_load_ps(r.sx + k), cy = _mm_load_ps(r.sy + k), cz = _mm_load_ps(r.sz + k);
    _mm_store_ps(r.sx + k, pick(unit, _mm_mul_ps(cx, inv), cx));
    _mm_store_ps(r.sy + k, pick(unit, _mm_mul_ps(cy, inv), cy));
    _mm_store_ps(r.sz + k, pick(unit, _mm_mul_ps(cz, inv), cz));
  }
}

// width(k) and the colour word of alpha(k) for the points before the count,
// 0 and alpha 0 from there on.
void ribbon_ramp(Ribbon& r, const FxTrail& t, float dw, float da, float f, int32_t from) {
  const __m128 hw = _mm_set1_ps(t.head_width), ha = _mm_set1_ps(t.head_alpha);
  const __m128 vdw = _mm_set1_ps(dw), vda = _mm_set1_ps(da), vf = _mm_set1_ps(f);
  const __m128i count = _mm_set1_epi32(t.count), byte = _mm_set1_epi32(0xFF), white = _mm_set1_epi32(0xFFFFFF);
  for (int32_t k = from; k < kFourLanes; k += 4) {
    const __m128i index = _mm_set_epi32(k + 3, k + 2, k + 1, k);
    const __m128 kf = _mm_cvtepi32_ps(index);
    const __m128i pushed = _mm_cmplt_epi32(index, count);
    const __m128 w = _mm_sub_ps(hw, _mm_mul_ps(vdw, kf));
    const __m128i a = _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(vf, _mm_sub_ps(ha, _mm_mul_ps(vda, kf)))), byte);
    _mm_store_ps(r.width + k, _mm_and_ps(_mm_castsi128_ps(pushed), w));
    _mm_store_si128(reinterpret_cast<__m128i*>(r.colour + k),
                    _mm_or_si128(_mm_slli_epi32(_mm_and_si128(pushed, a), 24), white));
  }
}

// One vertex's position and colour. Its first 16 bytes are written whole,
// the fourth float (the normal's x) put back as it was: one store, not two.
void put_vertex(uint8_t* vertex, __m128 at, uint32_t colour) {
  static_assert(kPositionAt == 0 && kColourAt >= 16);
  float* f = reinterpret_cast<float*>(vertex);
  const __m128 high = _mm_unpackhi_ps(at, _mm_loadu_ps(f));  // z, old z, -, old normal x
  _mm_storeu_ps(f, _mm_shuffle_ps(at, high, _MM_SHUFFLE(3, 0, 1, 0)));
  std::memcpy(vertex + kColourAt, &colour, 4);
}

// Points from..from+3 as x y z z, one a register: the fourth lane is never
// stored.
void ribbon_rows(__m128 x, __m128 y, __m128 z, __m128 (&out)[4]) {
  const __m128 xy_low = _mm_unpacklo_ps(x, y), zz_low = _mm_unpacklo_ps(z, z);
  const __m128 xy_high = _mm_unpackhi_ps(x, y), zz_high = _mm_unpackhi_ps(z, z);
  out[0] = _mm_movelh_ps(xy_low, zz_low), out[1] = _mm_movehl_ps(zz_low, xy_low);
  out[2] = _mm_movelh_ps(xy_high, zz_high), out[3] = _mm_movehl_ps(zz_high, xy_high);
}

// Both vertices of points from..from+3 (point +- side * width, z mirrored),
// stored where point k starts segment k (vertices 4k, 4k + 1) and ends
// segment k - 1 (vertices 4k - 2, 4k - 1), for the points hidden..segments.
void ribbon_write(const Ribbon& r, int32_t from, int32_t hidden, int32_t segments, uint8_t* vertices) {
  const __m128 sign = _mm_set1_ps(-0.0f);
  const __m128 px = _mm_loadu_ps(r.x + from + 1), py = _mm_loadu_ps(r.y + from + 1), pz = _mm_loadu_ps(r.z + from + 1);
  const __m128 sx = _mm_loadu_ps(r.sx + from), sy = _mm_loadu_ps(r.sy + from), sz = _mm_loadu_ps(r.sz + from);
  const __m128 w = _mm_loadu_ps(r.width + from), nw = _mm_xor_ps(w, sign);
  __m128 plus[4], minus[4];
  ribbon_rows(_mm_add_ps(px, _mm_mul_ps(sx, w)), _mm_add_ps(py, _mm_mul_ps(sy, w)),
              _mm_xor_ps(_mm_add_ps(pz, _mm_mul_ps(sz, w)), sign), plus);
  ribbon_rows(_mm_add_ps(px, _mm_mul_ps(sx, nw)), _mm_add_ps(py, _mm_mul_ps(sy, nw)),
              _mm_xor_ps(_mm_add_ps(pz, _mm_mul_ps(sz, nw)), sign), minus);
  constexpr size_t kVertex = sizeof(ModelVertex);
  uint8_t* v = vertices + kVertex * 4 * static_cast<size_t>(from);
  if (from > hidden && from + 3 < segments) {
    // Inside the shown run every point ends one segment and starts the next.
    for (int32_t i = 0; i < 4; ++i, v += 4 * kVertex) {
      const uint32_t colour = r.colour[from + i];
      put_vertex(v - 2 * kVertex, plus[i], colour), put_vertex(v - kVertex, minus[i], colour);
      put_vertex(v, plus[i], colour), put_vertex(v + kVertex, minus[i], colour);
    }
    return;
  }
  for (int32_t i = 0; i < 4; ++i, v += 4 * kVertex) {
    const int32_t k = from + i;
    if (k > segments) break;
    const uint32_t colour = r.colour[k];
    if (k > hidden) put_vertex(v - 2 * kVertex, plus[i], colour), put_vertex(v - kVertex, minus[i], colour);
    if (k < segments) put_vertex(v, plus[i], colour), put_vertex(v + kVertex, minus[i], colour);
  }
}

#if defined(__SSE2__) && defined(FX_WIDE_LANES)

// The four-lane steps eight points a pass: the same operations in the same
// order in each lane, so the same bits.
FX_WIDE inline __m256 trail_pick8(__m256 mask, __m256 yes, __m256 no) { return _mm256_blendv_ps(no, yes, mask); }
FX_WIDE inline __m256 trail_square8(__m256 a, __m256 b, __m256 c) {
  return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a, a), _mm256_mul_ps(b, b)), _mm256_mul_ps(c, c));
}

FX_WIDE void ribbon_sides8(Ribbon& r, const Vec3& eye, int32_t from) {
  const __m256 limit = _mm256_set1_ps(kNearSquare), zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  const __m256 ex = _mm256_set1_ps(eye.x), ey = _mm256_set1_ps(eye.y), ez = _mm256_set1_ps(eye.z);
  alignas(32) float norm[kLanes];
  for (int32_t k = from; k < kLanes; k += 8) {
    const __m256 px = _mm256_loadu_ps(r.x + k + 1), py = _mm256_loadu_ps(r.y + k + 1);
    const __m256 pz = _mm256_loadu_ps(r.z + k + 1);
    __m256 dx = _mm256_sub_ps(px, _mm256_loadu_ps(r.x + k + 2));
    __m256 dy = _mm256_sub_ps(py, _mm256_loadu_ps(r.y + k + 2));
    __m256 dz = _mm256_sub_ps(pz, _mm256_loadu_ps(r.z + k + 2));
    __m256 near = _mm256_cmp_ps(trail_square8(dx, dy, dz), limit, _CMP_LT_OQ);
    if (k == 0) near = _mm256_and_ps(near, _mm256_castsi256_ps(_mm256_setr_epi32(0, -1, -1, -1, -1, -1, -1, -1)));
    dx = trail_pick8(near, _mm256_sub_ps(_mm256_loadu_ps(r.x + k), px), dx);
    dy = trail_pick8(near, _mm256_sub_ps(_mm256_loadu_ps(r.y + k), py), dy);
    dz = trail_pick8(near, _mm256_sub_ps(_mm256_loadu_ps(r.z + k), pz), dz);
    const __m256 ax = _mm256_sub_ps(px, ex), ay = _mm256_sub_ps(py, ey), az = _mm256_sub_ps(pz, ez);
    const __m256 cx = _mm256_sub_ps(_mm256_mul_ps(ay, dz), _mm256_mul_ps(az, dy));
    const __m256 cy = _mm256_sub_ps(_mm256_mul_ps(az, dx), _mm256_mul_ps(ax, dz));
    const __m256 cz = _mm256_sub_ps(_mm256_mul_ps(ax, dy), _mm256_mul_ps(ay, dx));
    _mm256_store_ps(r.sx + k, cx), _mm256_store_ps(r.sy + k, cy), _mm256_store_ps(r.sz + k, cz);
    _mm256_store_ps(norm + k, trail_square8(cx, cy, cz));
  }
  for (int32_t k = from; k < kLanes; k += 8) {
    const __m256 n = _mm256_load_ps(norm + k);
    const __m256 unit = _mm256_cmp_ps(n, zero, _CMP_GT_OQ);
    const __m256 inv = _mm256_div_ps(one, _mm256_sqrt_ps(n));
    const __m256 cx = _mm256_load_ps(r.sx + k), cy = _mm256_load_ps(r.sy + k), cz = _mm256_load_ps(r.sz + k);
    _mm256_store_ps(r.sx + k, trail_pick8(unit, _mm256_mul_ps(cx, inv), cx));
    _mm256_store_ps(r.sy + k, trail_pick8(unit, _mm256_mul_ps(cy, inv), cy));
    _mm256_store_ps(r.sz + k, trail_pick8(unit, _mm256_mul_ps(cz, inv), cz));
  }
}

FX_WIDE void ribbon_ramp8(Ribbon& r, const FxTrail& t, float dw, float da, float f, int32_t from) {
  const __m256 hw = _mm256_set1_ps(t.head_width), ha = _mm256_set1_ps(t.head_alpha);
  const __m256 vdw = _mm256_set1_ps(dw), vda = _mm256_set1_ps(da), vf = _mm256_set1_ps(f);
  const __m256i count = _mm256_set1_epi32(t.count), byte = _mm256_set1_epi32(0xFF);
  const __m256i white = _mm256_set1_epi32(0xFFFFFF), lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (int32_t k = from; k < kLanes; k += 8) {
    const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(k), lanes);
    const __m256 kf = _mm256_cvtepi32_ps(index);
    const __m256i pushed = _mm256_cmpgt_epi32(count, index);
    const __m256 w = _mm256_sub_ps(hw, _mm256_mul_ps(vdw, kf));
    const __m256i a =
        _mm256_and_si256(_mm256_cvttps_epi32(_mm256_mul_ps(vf, _mm256_sub_ps(ha, _mm256_mul_ps(vda, kf)))), byte);
    _mm256_store_ps(r.width + k, _mm256_and_ps(_mm256_castsi256_ps(pushed), w));
    _mm256_store_si256(reinterpret_cast<__m256i*>(r.colour + k),
                       _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(pushed, a), 24), white));
  }
}

// A vertex's position and colour in one store: its first 32 bytes with the
// normal and the first texture coordinate put back as they were. `at` holds
// x y z in lanes 0..2 and the colour word in lane 6.
FX_WIDE inline void put_vertex8(uint8_t* vertex, __m256 at) {
  static_assert(kPositionAt == 0 && kColourAt == 24 && sizeof(ModelVertex) >= 32);
  float* f = reinterpret_cast<float*>(vertex);
  _mm256_storeu_ps(f, _mm256_blend_ps(_mm256_loadu_ps(f), at, 0x47));
}

// Eight points' x y z and colour as x y z c of points 0 and 4, 1 and 5, 2
// and 6, 3 and 7 (lanes 0..3 and 4..7).
FX_WIDE inline void ribbon_rows8(__m256 x, __m256 y, __m256 z, __m256 c, __m256 (&out)[4]) {
  const __m256 xy_low = _mm256_unpacklo_ps(x, y), xy_high = _mm256_unpackhi_ps(x, y);
  const __m256 zc_low = _mm256_unpacklo_ps(z, c), zc_high = _mm256_unpackhi_ps(z, c);
  out[0] = _mm256_shuffle_ps(xy_low, zc_low, _MM_SHUFFLE(1, 0, 1, 0));
  out[1] = _mm256_shuffle_ps(xy_low, zc_low, _MM_SHUFFLE(3, 2, 3, 2));
  out[2] = _mm256_shuffle_ps(xy_high, zc_high, _MM_SHUFFLE(1, 0, 1, 0));
  out[3] = _mm256_shuffle_ps(xy_high, zc_high, _MM_SHUFFLE(3, 2, 3, 2));
}

// ribbon_write for points from..from+7.
FX_WIDE void ribbon_write8(const Ribbon& r, int32_t from, int32_t hidden, int32_t segments, uint8_t* vertices) {
  const __m256 sign = _mm256_set1_ps(-0.0f);
  const __m256 px = _mm256_loadu_ps(r.x + from + 1), py = _mm256_loadu_ps(r.y + from + 1);
  const __m256 pz = _mm256_loadu_ps(r.z + from + 1);
  const __m256 sx = _mm256_loadu_ps(r.sx + from), sy = _mm256_loadu_ps(r.sy + from);
  const __m256 sz = _mm256_loadu_ps(r.sz + from);
  const __m256 w = _mm256_loadu_ps(r.width + from), nw = _mm256_xor_ps(w, sign);
  const __m256 c = _mm256_loadu_ps(reinterpret_cast<const float*>(r.colour + from));
  __m256 plus[4], minus[4];
  ribbon_rows8(_mm256_add_ps(px, _mm256_mul_ps(sx, w)), _mm256_add_ps(py, _mm256_mul_ps(sy, w)),
               _mm256_xor_ps(_mm256_add_ps(pz, _mm256_mul_ps(sz, w)), sign), c, plus);
  ribbon_rows8(_mm256_add_ps(px, _mm256_mul_ps(sx, nw)), _mm256_add_ps(py, _mm256_mul_ps(sy, nw)),
               _mm256_xor_ps(_mm256_add_ps(pz, _mm256_mul_ps(sz, nw)), sign), c, minus);
  // Lanes 0..2 and 6 of a vertex from the low or the high half of a row.
  const __m256i low = _mm256_setr_epi32(0, 1, 2, 3, 3, 3, 3, 3), high = _mm256_setr_epi32(4, 5, 6, 7, 7, 7, 7, 7);
  constexpr size_t kVertex = sizeof(ModelVertex);
  uint8_t* v = vertices + kVertex * 4 * static_cast<size_t>(from);
  if (from > hidden && from + 7 < segments) {
    for (int32_t i = 0; i < 8; ++i, v += 4 * kVertex) {
      const __m256i half = i < 4 ? low : high;
      const __m256 p = _mm256_permutevar8x32_ps(plus[i & 3], half);
      const __m256 m = _mm256_permutevar8x32_ps(minus[i & 3], half);
      put_vertex8(v - 2 * kVertex, p), put_vertex8(v - kVertex, m);
      put_vertex8(v, p), put_vertex8(v + kVertex, m);
    }
    return;
  }
  for (int32_t i = 0; i < 8; ++i, v += 4 * kVertex) {
    const int32_t k = from + i;
    if (k > segments) break;
    const __m256i half = i < 4 ? low : high;
    const __m256 p = _mm256_permutevar8x32_ps(plus[i & 3], half);
    const __m256 m = _mm256_permutevar8x32_ps(minus[i & 3], half);
    if (k > hidden) put_vertex8(v - 2 * kVertex, p), put_vertex8(v - kVertex, m);
    if (k < segments) put_vertex8(v, p), put_vertex8(v + kVertex, m);
  }
}

FX_WIDE void ribbon_build8(Ribbon& r, const FxTrail& t, const Vec3& eye, float dw, float da, float f, int32_t hidden,
                              int32_t segments, int32_t q, uint8_t* vertices) {
  const int32_t from = hidden & ~7;
  ribbon_sides8(r, eye, from);
  if (q <= 32) r.sx[q] = r.sx[q - 1], r.sy[q] = r.sy[q - 1], r.sz[q] = r.sz[q - 1];
  ribbon_ramp8(r, t, dw, da, f, from);
  for (int32_t pass = hidden; pass <= segments; pass += 8) ribbon_write8(r, pass, hidden, segments, vertices);
}

#endif

#else

void ribbon_sides(Ribbon& r, const Vec3& eye, int32_t from) {
  for (int32_t k = from; k < kFxTrailPoints; ++k) {
    const float* x = r.x + k + 1;
    const float* y = r.y + k + 1;
    const float* z = r.z + k + 1;
    float dx = x[0] - x[1], dy = y[0] - y[1], dz = z[0] - z[1];
    if (k > 0 && std::sqrt(dx * dx + dy * dy + dz * dz) < 0.1f) dx = x[-1] - x[0], dy = y[-1] - y[0], dz = z[-1] - z[0];
    Vec3 n;
    mat4_vec3_normalize(&n, fxv::cross({x[0] - eye.x, y[0] - eye.y, z[0] - eye.z}, {dx, dy, dz}));
    r.sx[k] = n.x, r.sy[k] = n.y, r.sz[k] = n.z;
  }
}

void ribbon_ramp(Ribbon& r, const FxTrail& t, float dw, float da, float f, int32_t from) {
  for (int32_t k = from; k < kLanes; ++k) {
    const bool pushed = k < t.count;
    const float w = t.head_width - dw * static_cast<float>(k);
    const float a = pushed ? t.head_alpha - da * static_cast<float>(k) : 0.0f;
    r.width[k] = pushed ? w : 0.0f;
    const uint8_t c[4] = {0xFF, 0xFF, 0xFF, static_cast<uint8_t>(static_cast<int32_t>(f * a))};
    std::memcpy(&r.colour[k], c, 4);
  }
}

void ribbon_write(const Ribbon& r, int32_t from, int32_t hidden, int32_t segments, uint8_t* vertices) {
  constexpr size_t kVertex = sizeof(ModelVertex);
  const auto put = [&](size_t vertex, float px, float py, float pz, float sx, float sy, float sz, float w,
                       uint32_t colour) {
    const float at[3] = {px + sx * w, py + sy * w, -(pz + sz * w)};
    std::memcpy(vertices + kVertex * vertex + kPositionAt, at, sizeof at);
    std::memcpy(vertices + kVertex * vertex + kColourAt, &colour, 4);
  };
  for (int32_t k = from; k < from + 4 && k <= segments; ++k) {
    const float px = r.x[k + 1], py = r.y[k + 1], pz = r.z[k + 1], w = r.width[k];
    const float sx = r.sx[k], sy = r.sy[k], sz = r.sz[k];
    const size_t v = 4 * static_cast<size_t>(k);
    if (k > hidden)
      put(v - 2, px, py, pz, sx, sy, sz, w, r.colour[k]), put(v - 1, px, py, pz, sx, sy, sz, -w, r.colour[k]);
    if (k < segments)
      put(v, px, py, pz, sx, sy, sz, w, r.colour[k]), put(v + 1, px, py, pz, sx, sy, sz, -w, r.colour[k]);
  }
}

#endif

void put(uint8_t* vertex, const float (&at)[4], const uint32_t& colour) {
  std::memcpy(vertex + kPositionAt, at, 3 * sizeof(float));
  std::memcpy(vertex + kColourAt, &colour, 4);
}

}  // namespace

int32_t fx_trail_start(EffectsSystem& fx, const Vec3& position, int32_t length, int32_t owner) {
  for (int32_t i = 0; i < kFxTrails; ++i) {
    FxTrail& t = fx.trails[i];
    if (t.live) continue;
    std::fill(std::begin(t.points), std::end(t.points), position);
    t.previous_head = position;
    t.live = 1;
    t.count = 0;
    t.ending = 0;
    t.fade = 0;
    t.length = length;
    t.owner = owner;
    return i;
  }
  return -1;
}

void fx_trail_push(EffectsSystem& fx, int32_t trail, const Vec3& position) {
  FxTrail* t = slot(fx, trail);
  if (!t) return;
  t->previous_head = t->points[0];
  for (int k = kFxTrailPoints - 1; k >= 1; --k) t->points[k] = t->points[k - 1];
  if (t->length <= 32)
    for (int k = 0; k <= 32 - std::max(t->length, 0); ++k) t->points[k] = position;
  t->count = std::min(t->count + 1, kFxTrailPoints);
  t->kind = 0;
  t->texture = -1;
  t->head_width = 0.1f;
  t->tail_width = 1.5f;
  t->head_alpha = 255.0f;
  t->tail_alpha = 0.0f;
}

void fx_trail_end(EffectsSystem& fx, int32_t trail) {
  if (FxTrail* t = slot(fx, trail)) t->ending = 1;
}

void fx_step_trails(EffectsSystem& fx) {
  for (FxTrail& t : fx.trails) {
    if (t.live != 1 || t.ending != 1) continue;
    const int32_t before = t.fade++;
    if (before >= 30) {
      t.live = 0;
      t.owner = -1;
    }
  }
}

void fx_trail_write(const FxTrail& t, float factor, const Vec3& eye, uint8_t* vertices, size_t count) {
  if (count < 4) return;
  const int32_t q = static_cast<int32_t>(std::min<size_t>(count / 4, INT32_MAX));
  const int32_t segments = std::min(q, 32);
  const float h[3] = {t.previous_head.x + factor * (t.points[0].x - t.previous_head.x),
                      t.previous_head.y + factor * (t.points[0].y - t.previous_head.y),
                      t.previous_head.z + factor * (t.points[0].z - t.previous_head.z)};
  // History points before 32 - length stand at the head, and the segments
  // that start on them are hidden there.
  const int64_t before = 32 - static_cast<int64_t>(t.length);
  const int32_t hidden = static_cast<int32_t>(std::clamp<int64_t>(before, 0, segments));
  Ribbon r;
  ribbon_points(r, t, h, t.length <= 32 ? before : -1);
  constexpr size_t kVertex = sizeof(ModelVertex);
  // A hidden vertex is the head plus a zero side of zero width: a -0 there
  // comes out as +0.
  const float at_head[4] = {r.x[1] + 0.0f, r.y[1] + 0.0f, -(r.z[1] + 0.0f), 0};
  static constexpr uint32_t kClear = 0;
  for (size_t v = 0; v < static_cast<size_t>(4 * hidden); ++v) put(vertices + kVertex * v, at_head, kClear);
  if (hidden == segments) return;
  const float n = t.count <= 0 ? 1.0f : static_cast<float>(t.count);
  const float tail = t.tail_width * static_cast<float>(t.count) / 33.0f;
  const float f = static_cast<float>(30 - t.fade) / 30.0f;
  const float dw = (t.head_width - tail) / n, da = (t.head_alpha - t.tail_alpha) / n;
#if defined(__SSE2__) && defined(FX_WIDE_LANES)
  if (fx_wide_lanes()) return ribbon_build8(r, t, eye, dw, da, f, hidden, segments, q, vertices);
#endif
  // Sides and ramp from the pass that holds the first shown point.
  const int32_t from = hidden & ~3;
  ribbon_sides(r, eye, from);
  // The template's last quad ends on the side it starts with.
  if (q <= 32) r.sx[q] = r.sx[q - 1], r.sy[q] = r.sy[q - 1], r.sz[q] = r.sz[q - 1];
  ribbon_ramp(r, t, dw, da, f, from);
  for (int32_t pass = hidden; pass <= segments; pass += 4) ribbon_write(r, pass, hidden, segments, vertices);
}

void fx_trail_build(const FxTrail& t, float factor, const Vec3& eye, std::vector<ModelVertex>& v) {
  fx_trail_write(t, factor, eye, reinterpret_cast<uint8_t*>(v.data()), v.size());
}

void fx_draw_trails(EffectsSystem& fx, Renderer& renderer, float factor, const Mat4& view, const Vec3& eye,
                    int32_t view_index, std::vector<DrawListEntry>& items) {
  EffectsAssets& a = fx.assets;
  if (a.trail_vertices.empty()) return;
  const auto& meshes =
      a.trail_meshes[static_cast<size_t>(view_index >= 0 && view_index < kFxTrailViews ? view_index : 0)];
  // One copy of the template serves every trail: each build rewrites the
  // same positions and colours and leaves the rest as the template has it.
  thread_local std::vector<uint8_t> bytes;
  bytes.resize(a.trail_vertices.size() * sizeof(ModelVertex));
  std::memcpy(bytes.data(), a.trail_vertices.data(), bytes.size());
  // Every trail of a kind is the same model at the same root in this view,
  // so its items differ only in mesh, texture and colour: each kind's are
  // emitted once a call and copied for the others.
  thread_local std::vector<DrawListEntry> shapes[3];
  bool emitted[3] = {false, false, false};
  for (int32_t i = 0; i < kFxTrails; ++i) {
    const FxTrail& t = fx.trails[i];
    const int32_t mesh = meshes[static_cast<size_t>(i)];
    if (t.live != 1 || mesh < 0) continue;
    fx_trail_write(t, factor, eye, bytes.data(), a.trail_vertices.size());
    renderer.update_mesh(mesh, bytes);
    const int32_t kind = t.kind >= 0 && t.kind <= 2 ? t.kind : 0;
    const int32_t texture = kind == 0 ? 365 : kind == 1 ? t.texture : -1;
    std::vector<DrawListEntry>& shape = shapes[kind];
    if (!emitted[kind]) {
      shape.clear();
      scene_emit_model_items(a.trail_models[kind], mesh, texture, kFxIdentity, 9, kind == 2 ? 0x8020u : 0x200000u, view,
                             shape);
      emitted[kind] = true;
    }
    for (const DrawListEntry& e : shape) {
      DrawListEntry& item = items.emplace_back(e);
      item.mesh = mesh;
      item.texture_base = texture;
      item.colour = kind == 2 ? t.colour : 0xFFFFFFFFu;
    }
  }
}

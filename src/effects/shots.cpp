#include "src/effects/shots.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "src/battle/draw_lists.h"
#include "src/effects/effects_system.h"
#include "src/effects/fight_vec.h"
#include "src/effects/fx_geometry.h"
#include "src/world/combat/mounts.h"
#include "src/world/combat/shots.h"
#include "src/world/part_tables.h"
#include "src/world/world.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kFixedToFloat = 1.0f / 65536.0f;
constexpr int32_t kBeamBehavior = 5;
constexpr int32_t kShotBlastState = 3;  // blasts and lingering impacts
constexpr uint8_t kShotBlastKind = 5;   // an expanding blast ring

void set_column(Mat4& m, int c, const Vec3& v, float w) {
  m.m[4 * c] = v.x;
  m.m[4 * c + 1] = v.y;
  m.m[4 * c + 2] = v.z;
  m.m[4 * c + 3] = w;
}

using fxv::column;
using fxv::cross;

// a x b, b applied first.
Mat4 operator*(const Mat4& a, const Mat4& b) { return scene_mat4_product(a, b); }

// The shot's three rows as the axes and its position as the fourth column,
// each through fx_fixed_to_float.
void set_shot_matrix(Mat4& out, const Shot& s) {
#if defined(__SSE2__)
  // Four words a load: the one after a row or the position (the next row's
  // first, the origin's or the previous position's) is cleared. The z mirror
  // rides on the scale: -z x 2^-16 and z x -2^-16 are the same float.
  static_assert(sizeof(s.orient.m[0]) == 12 && offsetof(Shot, orient) + 40 <= sizeof(Shot));
  static_assert(offsetof(Shot, pos) + 16 <= sizeof(Shot));
  const __m128 k = _mm_set_ps(0.0f, -kFixedToFloat, kFixedToFloat, kFixedToFloat);
  const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  const auto scene = [&](const void* words) {
    const __m128 v = _mm_cvtepi32_ps(_mm_loadu_si128(static_cast<const __m128i*>(words)));
    return _mm_and_ps(_mm_mul_ps(v, k), xyz);
  };
  for (int r = 0; r < 3; ++r) _mm_storeu_ps(out.m + 4 * r, scene(s.orient.m[r]));
  _mm_storeu_ps(out.m + 12, _mm_or_ps(scene(&s.pos), _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f)));
#else
  for (int r = 0; r < 3; ++r) {
    Vec3 axis;
    fx_fixed_to_float(&axis, {s.orient.m[r][0], s.orient.m[r][1], s.orient.m[r][2]});
    set_column(out, r, axis, 0.0f);
  }
  Vec3 at;
  fx_fixed_to_float(&at, s.pos);
  set_column(out, 3, at, 1.0f);
#endif
}

// Every member of the record of a live shot whose weapon slot has a row.
void fill(ShotFx& out, const EffectsSystem& fx, const WeaponSlot& m, const Shot& s, int32_t i) {
  out.weapon = s.weapon;
  set_shot_matrix(out.matrix, s);
  out.progress[0] = static_cast<float>(s.life) * kFixedToFloat;
  out.progress[1] = static_cast<float>(s.radius) * kFixedToFloat;
  out.look_kind = 0;
  out.look = -1;
  out.charge = 0;
  const int32_t behavior = m.weapon->behavior;
  const int32_t model = m.weapon->shot_model;
  if (s.state == kShotBlastState && s.kind == kShotBlastKind) {
    out.look_kind = 2;
    out.progress[1] = static_cast<float>(world_ramp_value(s.life, m)) * kFixedToFloat;
  } else if (behavior == kBeamBehavior && i == m.shot && m.reload > 0) {
    // The World flies a beam in the flying state; its slot owns the record.
    out.look_kind = 3;
    out.charge = m.reload;
  } else if (s.state == 1 && behavior <= 4 && model >= 0 && model < static_cast<int32_t>(fx.table.shot_looks.size())) {
    out.look_kind = 1;
    out.look = model;
  }
}

// m x scaling(k, k, k) and m x rotation_y(pi) as column operations: every
// shot pays them, and the full products cost more than the rest of its draw.
Mat4 scaled_axes(Mat4 m, float k) {
  for (int i = 0; i < 12; ++i) m.m[i] *= k;
  return m;
}
Mat4 turned_half(Mat4 m) {
  for (int i = 0; i < 4; ++i) {
    m.m[i] = -m.m[i];
    m.m[8 + i] = -m.m[8 + i];
  }
  return m;
}

// The axes and position between a and b; the fourth row stays b's.
Mat4 lerp(const Mat4& a, const Mat4& b, float t) {
  Mat4 m;
#if defined(__SSE2__)
  const __m128 tt = _mm_set1_ps(t);
  const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  for (int c = 0; c < 4; ++c) {
    const __m128 va = _mm_loadu_ps(a.m + 4 * c), vb = _mm_loadu_ps(b.m + 4 * c);
    const __m128 v = _mm_add_ps(va, _mm_mul_ps(_mm_sub_ps(vb, va), tt));
    _mm_storeu_ps(m.m + 4 * c, _mm_or_ps(_mm_and_ps(xyz, v), _mm_andnot_ps(xyz, vb)));
  }
#else
  for (int k = 0; k < 16; ++k) m.m[k] = k % 4 == 3 ? b.m[k] : a.m[k] + (b.m[k] - a.m[k]) * t;
#endif
  return m;
}

// fx_matrix_flip_z(scaled_axes(turned ? turned_half(m) : m, k)), a look
// model's root, in one pass by column: the same sign changes and products
// of single elements in the same order.
Mat4 look_root(const Mat4& m, float k, bool turned) {
#if defined(__SSE2__)
  const __m128 turn = turned ? _mm_set1_ps(-0.0f) : _mm_setzero_ps();
  const __m128 kk = _mm_set1_ps(k);
  const __m128 z_row = _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, 0, 0));             // elements 2, 6 and 14
  const __m128 x_y_rows = _mm_castsi128_ps(_mm_set_epi32(0, 0, INT32_MIN, INT32_MIN));  // elements 8 and 9
  const auto c = [&](int i) { return _mm_loadu_ps(m.m + 4 * i); };
  Mat4 r;
  _mm_storeu_ps(r.m, _mm_xor_ps(_mm_mul_ps(_mm_xor_ps(c(0), turn), kk), z_row));
  _mm_storeu_ps(r.m + 4, _mm_xor_ps(_mm_mul_ps(c(1), kk), z_row));
  _mm_storeu_ps(r.m + 8, _mm_xor_ps(_mm_mul_ps(_mm_xor_ps(c(2), turn), kk), x_y_rows));
  _mm_storeu_ps(r.m + 12, _mm_xor_ps(c(3), z_row));
  return r;
#else
  return fx_matrix_flip_z(scaled_axes(turned ? turned_half(m) : m, k));
#endif
}

void draw_charge_beam(EffectsSystem& fx, const ShotFx& s, const Mat4& S, float b, const Vec3& eye, const Mat4& view,
                      std::vector<DrawListEntry>& items) {
  const Vec3 T = column(S, 3);
  const Vec3 d = {eye.x - T.x, eye.y - T.y, eye.z - T.z};
  const Vec3 f = column(S, 2);
  const Vec3 side = cross(d, f);
  Mat4 F = kFxIdentity;
  set_column(F, 0, fxv::unit(side), 0.0f);
  set_column(F, 1, fxv::unit(cross(f, side)), 0.0f);
  set_column(F, 2, fxv::unit(f), 0.0f);
  set_column(F, 3, T, 1.0f);
  const Mat4 M = F * mat4_rotation_y(kPi / 2) * mat4_rotation_x(kPi / 2) * mat4_translation(-0.5f * b, 0, 0.5f) *
                 mat4_scaling(b, 0.25f, 1.0f);
  const uint32_t colour = s.charge < 8 ? static_cast<uint32_t>(s.charge) * 0x20202020u : 0xFFFFFFFFu;
  fx_emit_model_by_id(fx, 933, M, 9, 0x8020u, colour, view, items);
}

void draw_ring_beam(EffectsSystem& fx, const Mat4& S, float a, float b, const Mat4& view,
                    std::vector<DrawListEntry>& items) {
  const float angle = a * kPi * 0.03125f;
  const uint32_t colour =
      a < 20.0f ? (static_cast<uint32_t>(static_cast<int32_t>(a / 20.0f * 128.0f)) << 24) | 0xFFFFFFu : 0x80FFFFFFu;
  const float r = 2.0f * b;
  fx_emit_model_by_id(fx, 1007, S * mat4_scaling(r, 4 * b, r) * mat4_rotation_y(angle), 9, 0x20u, colour, view, items);
  fx_emit_model_by_id(fx, 1007, S * mat4_scaling(r - 0.2f, 4 * b - 0.2f, r - 0.2f) * mat4_rotation_y(-angle), 9, 0x20u,
                      colour, view, items);
  fx_emit_model_by_id(fx, 918, S * mat4_scaling(r - 0.3f, r - 0.3f, r - 0.3f) * mat4_rotation_y(-angle), 9, 0x20u,
                      colour, view, items);
}

// The shot looks' models, each looked up once a view: finding an effect
// model is a search of every loaded id, and a fight's shots share a few
// looks. Direct-mapped on the look number; a clash looks up again.
class LookModels {
 public:
  explicit LookModels(const EffectsSystem& fx) : fx_(fx) {
    for (int32_t& l : looks_) l = -1;
  }
  // Null for a model the sets don't have.
  const ModelEmitter* find(int32_t look, int32_t model, int32_t layer) {
    const size_t k = static_cast<size_t>(look) % kSlots;
    if (looks_[k] != look) {
      looks_[k] = look;
      found_[k] = fx_model_emitter(fx_, model, layer, 0, emitters_[k]);
    }
    return found_[k] ? &emitters_[k] : nullptr;
  }

 private:
  static constexpr size_t kSlots = 8;
  const EffectsSystem& fx_;
  int32_t looks_[kSlots];
  bool found_[kSlots];
  ModelEmitter emitters_[kSlots];
};

void draw_look(EffectsSystem& fx, LookModels& models, const ShotFx& s, const Mat4& S, float a, const Vec3& eye,
               const Mat4& view, std::vector<DrawListEntry>& items) {
  const ShotLook& L = fx.table.shot_looks[static_cast<size_t>(s.look)];
  const bool special = s.look == 16 || s.look == 17;
  const int32_t layer = special ? 9 : 2;
  Mat4 facing;
  if (L.billboard) fx_facing_matrix(&facing, column(S, 3), eye, 0, 0, 0);
  const Mat4& base = L.billboard ? facing : S;
  const bool turned = !L.billboard && !special;
  if (L.model != -1) {
    // White, the colour the entries start with: no stamp.
    if (const ModelEmitter* e = models.find(s.look, L.model, layer))
      scene_model_emitter_emit(*e, look_root(base, L.scale, turned), view, items);
  }
  if (L.model != -1 && !L.flame) return;  // the rest draws from the unmirrored matrix
  const Mat4 M = scaled_axes(turned ? turned_half(base) : base, L.scale);
  if (L.model == -1 && L.quad != -1) {
    Mat4 q;
    fx_facing_matrix(&q, column(M, 3), eye, 0, 0, 0);
    fx_emit_quad_model(fx, L.quad, q, 0x8020u, 0xFFFFFFFFu, layer, view, items);
  }
  if (L.flame) {
    const Mat4 flame = M * mat4_translation(0, 0, L.flame_z) *
                       mat4_scaling(L.flame_scale[0], L.flame_scale[1], L.flame_scale[2]) *
                       mat4_rotation_z(a * kPi * 0.0625f);
    fx_emit_model_by_id(fx, 1011, flame, 9, 0x8000u, 0xFFFFFFFFu, view, items);
  }
}

}  // namespace

void fx_step_shots(EffectsSystem& fx, const World& w) {
  std::swap(fx.shots[0], fx.shots[1]);
  ShotFx* current = fx.shots[0].get();
  const bool fight = w.battle_data != nullptr;
  for (int32_t i = 0; i < kFxShots; ++i) {
    const Shot& s = w.combat.shots[i];
    const WeaponSlot* m = fight && s.state != 0 && s.weapon >= 0 ? world_weapon_slot(w, s.weapon) : nullptr;
    if (m && m->weapon)
      fill(current[i], fx, *m, s, i);
    else
      current[i] = ShotFx{};
  }
}

void fx_draw_shots(EffectsSystem& fx, float alpha, const Mat4& view, const Vec3& eye,
                   std::vector<DrawListEntry>& items) {
  const ShotFx* current = fx.shots[0].get();
  const ShotFx* previous = fx.shots[1].get();
  LookModels models(fx);
  for (int32_t i = 0; i < kFxShots; ++i) {
    const ShotFx& s = current[i];
    if (s.look_kind == 0) continue;
    const ShotFx& p = previous[i];
    Mat4 S = s.matrix;
    float a = s.progress[0], b = s.progress[1];
    if (p.look_kind == s.look_kind && p.weapon == s.weapon) {
      S = lerp(p.matrix, s.matrix, alpha);
      a = p.progress[0] + (s.progress[0] - p.progress[0]) * alpha;
      b = p.progress[1] + (s.progress[1] - p.progress[1]) * alpha;
    }
    if (s.look_kind == 3)
      draw_charge_beam(fx, s, S, b, eye, view, items);
    else if (s.look_kind == 2)
      draw_ring_beam(fx, S, a, b, view, items);
    else if (s.look >= 0 && s.look < static_cast<int32_t>(fx.table.shot_looks.size()))
      draw_look(fx, models, s, S, a, eye, view, items);
  }
}

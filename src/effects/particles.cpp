#include "src/effects/particles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "src/effects/emitter_pool.h"
#include "src/effects/fx_geometry.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDegrees = kPi / 180.0f;

float rnd(uint32_t& r, float lo, float hi) { return effects_random_between(r, lo, hi); }
int32_t coin(uint32_t& r) { return effects_random(r); }
float coin_half(uint32_t& r) { return static_cast<float>(coin(r) % 2) - 0.5f; }

Vec3 add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 mul(const Vec3& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
Vec3 unit(const Vec3& v) {
  Vec3 u;
  mat4_vec3_normalize(&u, v);
  return u;
}

Vec3 apply_point(const Mat4& m, const Vec3& p) {
  return {m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12], m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13],
          m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14]};
}
Vec3 apply_dir(const Mat4& m, const Vec3& v) {
  Vec3 out;
  mat4_transform_dir(&out, v, m);
  return out;
}
Vec3 column(const Mat4& m, int c) { return {m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]}; }

float wrap_pi(float a) {
  if (!std::isfinite(a)) return 0.0f;
  while (a > kPi) a -= 2.0f * kPi;
  while (a < -kPi) a += 2.0f * kPi;
  return a;
}
// Brought below pi by whole half turns.
float reduce_half_turns(float a) {
  if (!std::isfinite(a)) return 0.0f;
  if (a > kPi) a -= kPi * std::ceil((a - kPi) / kPi);
  return a;
}

uint32_t low_byte(int32_t v) { return static_cast<uint32_t>(v) & 0xFFu; }
uint32_t channel(float c, float jitter) {
  return static_cast<uint32_t>(fx_float_to_int(std::clamp(c + jitter, 0.0f, 1.0f) * 255.0f)) & 0xFFu;
}

// The colour jitter amplitude of an hsv spread.
float jitter_amplitude(const float hsv[3]) {
  const int16_t hue = static_cast<int16_t>(fx_float_to_int(hsv[0] * 360.0f));
  const float h = std::clamp(static_cast<float>(hue) / 360.0f, 0.0f, 1.0f);
  float s = static_cast<float>(low_byte(fx_float_to_int(hsv[1] * 100.0f))) / 100.0f;
  if (s > 1.0f) s = 1.0f;
  const float v = std::min(1.0f, static_cast<float>(low_byte(fx_float_to_int(hsv[2] * 100.0f))) / 100.0f);
  const float hh = h > 0.5f ? h - 1.0f : h;
  const float m = std::clamp(2.0f - 6.0f * std::fabs(hh), 0.0f, 1.0f);
  return v * (1.0f - s * (1.0f - m));
}

// The local spawn point of shapes 0..3 and its face normal (shape kind 4,
// shape 2); false for shapes that place no point.
bool shape_point(int32_t k, int32_t q, uint32_t& r, Vec3& p, Vec3& normal) {
  if (k < 0 || k > 3) return false;
  switch (q) {
    case 0:
      p = {};
      return true;
    case 2:
      if (k == 0) {
        const float x = coin_half(r);
        p = {x, 0.0f, coin_half(r)};
      } else if (k == 1) {
        if (coin(r) % 2 == 0) {
          const float x = coin_half(r);
          p = {x, 0.0f, rnd(r, -0.5f, 0.5f)};
        } else {
          const float x = rnd(r, -0.5f, 0.5f);
          p = {x, 0.0f, coin_half(r)};
        }
      } else {
        const float x = rnd(r, -0.5f, 0.5f);
        p = {x, 0.0f, rnd(r, -0.5f, 0.5f)};
      }
      return true;
    case 3: {
      const float a = rnd(r, -kPi, kPi);
      const float radius = k == 0 ? 0.5f : 0.5f * rnd(r, 0.0f, 1.0f);
      p = {radius * std::cos(a), 0.0f, radius * std::sin(a)};
      return true;
    }
    case 4:
      if (k == 0) {
        const float x = coin_half(r), y = coin_half(r);
        p = {x, y, coin_half(r)};
      } else if (k == 1) {
        const int32_t e = coin(r) % 12;
        const float s = (e % 2) ? -0.5f : 0.5f;
        const float c = rnd(r, -0.5f, 0.5f);
        if (e < 4)
          p = {s, e % 4 < 2 ? 0.5f : -0.5f, c};
        else if (e < 8)
          p = {s, c, e < 6 ? 0.5f : -0.5f};
        else
          p = {c, s, e < 10 ? 0.5f : -0.5f};
      } else if (k == 2) {
        const int32_t f = coin(r) % 6;
        const float g = f % 2 == 0 ? 1.0f : -1.0f;
        const float a = rnd(r, -0.5f, 0.5f);
        const float b = rnd(r, -0.5f, 0.5f);
        if (f < 2) {
          p = {0.5f * g, a, b};
          normal = {g, 0.0f, 0.0f};
        } else if (f < 4) {
          p = {a, 0.5f * g, b};
          normal = {0.0f, g, 0.0f};
        } else {
          p = {a, b, 0.5f * g};
          normal = {0.0f, 0.0f, g};
        }
      } else {
        const float x = rnd(r, -0.5f, 0.5f), y = rnd(r, -0.5f, 0.5f);
        p = {x, y, rnd(r, -0.5f, 0.5f)};
      }
      return true;
    case 5: {
      const float a = rnd(r, 0.0f, kPi);
      const float b = rnd(r, -kPi, kPi);
      const float radius = k == 3 ? rnd(r, 0.0f, 0.5f) : 0.5f;
      p = fx_turned(fx_turned({radius, 0.0f, 0.0f}, b, mat4_rotation_z), a, mat4_rotation_y);
      return true;
    }
    default:
      return false;
  }
}

// The base direction of a shaped spawn.
Vec3 base_direction(int32_t k, int32_t q, int32_t axis, const Mat4& m0, const Vec3& p, const Vec3& normal,
                    const Vec3& offset_from_origin) {
  const Vec3 up = {0.0f, 1.0f, 0.0f};
  if (q == 4) {
    if (k == 2) return axis == 1 ? apply_point(m0, up) : axis == 0 ? apply_point(m0, normal) : up;
    if (k == 3) return axis == 0 ? apply_point(m0, up) : up;
    return axis == 1 ? apply_point(m0, up) : axis == 0 ? offset_from_origin : up;
  }
  if (q == 5) {
    if (axis == 1 || (axis == 0 && k == 3)) return apply_point(m0, up);
    return axis == 0 ? apply_point(m0, p) : up;
  }
  return axis == 0 || axis == 1 ? apply_point(m0, up) : up;
}

void age_and_cull(FxEmitter& e, FxParticle& p) {
  const int32_t old = p.age;
  p.clock = static_cast<int32_t>(static_cast<uint32_t>(p.clock) + 1u);
  p.age = static_cast<int32_t>(static_cast<uint32_t>(p.age) + 1u);
  bool dies = false;
  if (old >= p.life) {
    if (p.life == kFxImmortal)
      p.life = INT32_MAX;
    else
      dies = true;
  }
  // A leader is alone at its own spawn step; it goes once it is alone later.
  if (p.mode == FX_MODE_LEADER && e.particle_count == 1 && old != 0) dies = true;
  if ((e.options & FX_OPT_LEAF) && p.position.y < -3.0f) dies = true;
  if (e.options & FX_OPT_DIE_AT_CENTRE) {
    const Vec3 d = sub(p.position, e.centre);
    if (d.x * d.x + d.y * d.y + d.z * d.z < 2.0f) dies = true;
  }
  if (dies) {
    p.live = 0;
    --e.particle_count;
  }
}

void append_billboards(FxEmitterPool& pool, const FxEmitter& e, const EffectDef& d, const FxParticle& p) {
  if (e.options & FX_OPT_HIDDEN) return;
  FxBillboard b;
  b.position = p.position;
  b.second = p.mode == FX_MODE_SATELLITE ? p.position : p.previous;
  b.size = p.scale[0] * p.size[0] * 0.5f;
  b.colour[0] = static_cast<float>((p.colour >> 16) & 0xFFu) / 255.0f;
  b.colour[1] = static_cast<float>((p.colour >> 8) & 0xFFu) / 255.0f;
  b.colour[2] = static_cast<float>(p.colour & 0xFFu) / 255.0f;
  b.alpha = static_cast<float>(p.colour >> 24) / 255.0f;
  b.cell = d.texture;
  b.additive = d.draw_flag != 0 ? 1 : 0;
  b.kind = p.mode;
  b.spin = p.spin;
  constexpr uint32_t kStreaks = FX_OPT_STREAK_A | FX_OPT_STREAK_B | FX_OPT_STREAK_C;
  if (!(e.options & kStreaks)) {
    if (e.options & FX_OPT_LEAF) b.size *= (!pool.ending_switch_a && pool.ending_switch_b) ? 1.7f : 0.6f;
    pool.billboards.push_back(b);
    return;
  }
  const bool a = e.options & FX_OPT_STREAK_A;
  const float back = a || (e.options & FX_OPT_STREAK_B) ? 1.0f : 0.2f;
  b.kind = a ? 3 : 5;
  pool.billboards.push_back(b);
  b.kind = a ? 4 : 6;
  const Vec3 shift = mul(p.velocity, back);
  b.position = sub(b.position, shift);
  b.second = sub(b.second, shift);
  pool.billboards.push_back(b);
}

// The falling-leaf flutter: a new sway every 26..45 steps, gliding above the
// height limit and rocking below it.
void flutter(const FxEmitterPool& pool, uint32_t& r, FxParticle& p) {
  const float limit = pool.ending_switch_b ? 9.0f : 6.0257f;
  float& timer = p.sway[1];
  timer -= 1.0f;
  const bool high = p.position.y > limit;
  if (timer <= 0.0f) {
    p.spin_rate = rnd(r, -0.0628319f, 0.0628319f);
    const float amplitude = high ? 0.01f : 0.07f;
    p.sway[0] = rnd(r, -1.0f, 1.0f) * amplitude;
    p.sway[2] = rnd(r, -1.0f, 1.0f) * amplitude;
    timer = std::trunc(rnd(r, 26.0f, 45.0f)) * 1.01f;
    if (!high) p.velocity = mul(p.velocity, 0.1f);
  } else if (high) {
    p.velocity.x += p.sway[0];
    p.velocity.z += p.sway[2];
  } else {
    const float period = (timer - std::trunc(timer)) * 100.0f;
    if (!(period > 0.0f)) return;  // a timer without hundredths: no rocking
    const float s = std::sin((timer + 1.0f) * kPi / period);
    const float c = std::cos(timer * kPi / period);
    p.velocity.x = p.sway[0] * s;
    p.velocity.z = p.sway[2] * s;
    p.velocity.y = p.gravity.y * 15.0f * (1.4f - c * c) * 1.1f;
  }
}

// The definition's turned force axes; turned here when the pool's are stale.
FxDefForces fixed_forces(const FxEmitterPool& pool, const FxParticle& p, const EffectDef& d) {
  const auto i = static_cast<size_t>(p.particle);
  if (i < pool.forces.size()) return pool.forces[i];
  return {fx_x_axis_turned(d.force_a_rot[0] * kDegrees, d.force_a_rot[1] * kDegrees, d.force_a_rot[2] * kDegrees),
          fx_x_axis_turned(d.force_b_rot[0] * kDegrees, d.force_b_rot[1] * kDegrees, d.force_b_rot[2] * kDegrees)};
}

float curve_at(const std::vector<CurvePoint>& curve, FxParticle& p, FxParticleCursor c, float x, float def) {
  return fx_curve_eval(curve, p.cursors[c], x, def);
}

void speed_rules(const EffectDef& d, FxParticle& p) {
  const float g = mat4_vec3_length(p.velocity);
  const float f = d.speed_curve.empty() ? g : curve_at(d.speed_curve, p, FX_CUR_SPEED, 0.0f, g);
  const float lo = curve_at(d.speed_min_curve, p, FX_CUR_SPEED_MIN,
                            fx_curve_input(p.age, p.clock, p.life, d.speed_min_time), d.speed_min) /
                   30.0f;
  const float hi = curve_at(d.speed_max_curve, p, FX_CUR_SPEED_MAX,
                            fx_curve_input(p.age, p.clock, p.life, d.speed_max_time), d.speed_max) /
                   30.0f;
  p.velocity = g == 0.0f ? Vec3{} : mul(p.velocity, std::min(hi, std::max(lo, f)) / g);
}

// Forces, drag and the leaf flutter.
void accelerate(FxEmitterPool& pool, FxEmitter& e, const EffectDef& d, FxParticle& p) {
  uint32_t& r = e.random;
  Vec3 a = (e.options & FX_OPT_LEAF) ? mul(p.gravity, 3.0f) : p.gravity;
  const float t = fx_curve_input(p.age, p.clock, p.life, d.mass_time);
  const float mass = curve_at(d.mass_curve, p, FX_CUR_MASS, t, d.mass);
  // A definition without mass would divide by zero: the forces take the
  // drag's floor too.
  const float heavy = mass <= 0.0f ? 0.0001f : mass;
  if (!d.force_b_off) {
    const float spread = curve_at(d.force_b_curve, p, FX_CUR_FORCE_B, t, d.forces[2]);
    const float k = std::max(0.0f, rnd(r, -1.0f, 1.0f) * spread + d.forces[0]) * d.force_b / (heavy * 900.0f);
    if (d.force_b_radial) {
      const Vec3 from = sub(p.position, e.centre);
      if (mat4_vec3_length(from) < d.force_b_range) a = add(a, mul(unit(from), k));
    } else {
      a = add(a, mul(fixed_forces(pool, p, d).force_b, k));
    }
  }
  if (!d.force_a_off) {
    const float spread = curve_at(d.force_a_curve, p, FX_CUR_FORCE_A, t, d.forces[5]);
    const float k = std::max(0.0f, rnd(r, -1.0f, 1.0f) * spread + d.forces[3]) * d.force_a;
    if (e.options & FX_OPT_FLUTTER_PHASE) {
      const Vec3 along = fx_turned({1.0f, 0.0f, 0.0f}, p.sway[1], mat4_rotation_y);
      a = add(a, mul(along, k * p.sway[0] / (heavy * 900.0f)));
    } else {
      Vec3 along;
      if (e.options & FX_OPT_RANDOM_YAW) {
        const float yaw = static_cast<float>(coin(r)) * (1.0f / 32768.0f) * 2.0f * kPi - kPi;
        along = fx_x_axis_turned(d.force_a_rot[0] * kDegrees, yaw, d.force_a_rot[2] * kDegrees);
      } else {
        along = fixed_forces(pool, p, d).force_a;
      }
      a = add(a, mul(along, k / (heavy * 900.0f)));
    }
  }
  p.velocity = add(p.velocity, a);
  const float q = (d.forces[3] + rnd(r, -1.0f, 1.0f) * d.forces[5]) / heavy / 100.0f;
  p.velocity = mul(p.velocity, 1.0f - (q < 0.0f ? 0.0f : std::min(1.0f, q) * 0.5f));
  if (e.options & FX_OPT_LEAF) flutter(pool, r, p);
}

void colour_and_scale(const EffectDef& d, FxParticle& p) {
  const float tc = fx_curve_input(p.age, p.clock, p.life, d.color_time);
  const std::vector<ColorKey>* lists[3] = {&d.color_r, &d.color_g, &d.color_b};
  for (int i = 0; i < 3; ++i) {
    if (lists[i]->empty()) continue;
    const int32_t v = std::max(0, fx_keys_eval(*lists[i], p.cursors[FX_CUR_COLOR_R + i], tc));
    p.colour = (p.colour & ~(0xFFu << (8 * i))) | (low_byte(v) << (8 * i));
  }
  if (!d.alpha.empty()) {
    const float ta = fx_curve_input(p.age, p.clock, p.life, d.alpha_time);
    const int32_t v = std::max(0, fx_keys_eval(d.alpha, p.cursors[FX_CUR_ALPHA], ta));
    p.colour = (p.colour & 0x00FFFFFFu) | (low_byte(v) << 24);
  }
  if (!d.scale_curve.empty()) {
    const float ts = fx_curve_input(p.age, p.clock, p.life, d.scale_time);
    const float s = curve_at(d.scale_curve, p, FX_CUR_SCALE, ts, 1.0f);
    p.scale[0] = p.scale[1] = p.scale[2] = s;
  }
}

}  // namespace

void fx_particle_integrate(FxEmitterPool& pool, FxEmitter& e, FxParticle& p) {
  const EffectDef& d = pool.defs[static_cast<size_t>(p.particle)];
  p.previous = p.position;
  speed_rules(d, p);
  bool moves = !(e.options & FX_OPT_FROZEN);
  if (moves && (e.options & FX_OPT_LEAF) && p.position.y <= 0.05f) {
    p.position.y = 0.05f;
    p.spin_rate = 0.0f;
    moves = false;
  }
  if (moves) {
    accelerate(pool, e, d, p);
    p.position = add(p.position, p.velocity);
    if (p.age != 0 && !(e.options & FX_OPT_DETACHED)) p.position = add(p.position, e.motion);
  }
  colour_and_scale(d, p);
  p.spin = wrap_pi(p.spin + p.spin_rate);
  append_billboards(pool, e, d, p);
  age_and_cull(e, p);
}

void fx_particle_spawn(FxEmitterPool& pool, FxEmitter& e, FxParticle& p) {
  const EffectDef& d = pool.defs[static_cast<size_t>(p.particle)];
  uint32_t& r = e.random;
  p.age = 0;
  p.life = fx_float_to_int((rnd(r, -1.0f, 1.0f) * d.life_jitter + d.life) * 30.0f);
  for (auto& c : p.cursors) c[0] = c[1] = 0;
  p.scale[0] = p.scale[1] = p.scale[2] = 1.0f;

  const float amplitude = jitter_amplitude(d.hsv_spread);
  const float j = rnd(r, -amplitude, amplitude);
  const uint32_t alpha =
      std::min(255u, low_byte(fx_float_to_int(d.alpha_bias)) + low_byte(fx_float_to_int(d.color[3] * 255.0f)));
  p.colour = channel(d.color[0], j) << 16 | channel(d.color[1], j) << 8 | channel(d.color[2], j) | alpha << 24;

  const float size = d.scale_curve.empty() ? d.scale + rnd(r, -d.scale_jitter, d.scale_jitter) : 1.0f;
  p.size[0] = p.size[1] = p.size[2] = size;
  const float speed = d.speed + rnd(r, -d.speed_jitter, d.speed_jitter);
  const float spread = d.spread_deg + rnd(r, -d.spread_jitter, d.spread_jitter);

  Mat4 m0 = p.matrix;
  if (p.shape_scale.x != 0.0f || p.shape_scale.y != 0.0f || p.shape_scale.z != 0.0f) {
    Mat4 s;
    mat4_scaling(&s, p.shape_scale.x, p.shape_scale.y, p.shape_scale.z);
    mat4_mul(&m0, s, p.matrix);
  }
  const int32_t k = d.shape, q = d.shape_kind;
  Vec3 n = {0.0f, 1.0f, 0.0f};
  if (k == 5) {
    const float a = rnd(r, 0.1f, 1.0f), b = rnd(r, -kPi, kPi), c = rnd(r, 0.0f, 0.5f) + 0.75f;
    if (e.particle_count == 1)
      p.position = e.position;
    else
      p.position = fx_turned(fx_turned({0.0f, -c * p.scale[2] * p.size[2], 0.0f}, std::asin(a), mat4_rotation_y), b,
                             mat4_rotation_z);
  } else {
    Vec3 local = {}, normal = {};
    if (shape_point(k, q, r, local, normal)) {
      p.position = add(p.origin, apply_point(m0, local));
      n = base_direction(k, q, d.shape_axis, m0, local, normal, sub(p.position, p.origin));
    }
  }
  if (e.options & FX_OPT_BURST_POINT) {
    const float a = rnd(r, 0.0f, kPi), b = rnd(r, -kPi, kPi);
    const Vec3 v = fx_turned(fx_turned({d.burst_radius, 0.0f, 0.0f}, b, mat4_rotation_z), a, mat4_rotation_y);
    p.position = add(p.origin, apply_point(m0, v));
  }
  if (e.options & FX_OPT_BURST) {
    const float a = rnd(r, 0.0f, kPi), b = rnd(r, -kPi, kPi);
    const Vec3 v = fx_turned(fx_turned({0.3f * d.burst_radius, 0.0f, 0.0f}, b, mat4_rotation_z), a, mat4_rotation_y);
    p.position = add(add(p.origin, e.centre), apply_point(m0, v));
  }

  Vec3 w = {n.x + 1.0f, 1.0f - n.y, n.z - 1.0f};
  if (mat4_vec3_length(w) == 0.0f) w.x += 1.0f;
  Vec3 t;
  mat4_vec3_cross(&t, n, w);
  const float roll = rnd(r, -kPi, kPi);
  float tilt = spread * kPi / 180.0f;
  if (!(e.options & FX_OPT_FULL_SPREAD)) tilt = rnd(r, 0.0f, tilt);
  Mat4 turn;
  fx_axis_rotation(&turn, t, tilt);
  Vec3 dir = apply_dir(turn, n);
  fx_axis_rotation(&turn, n, roll);
  dir = unit(apply_dir(turn, dir));
  p.velocity = mul(dir, speed / 30.0f);
  if (e.options & FX_OPT_RANDOM_YAW) p.velocity = mul(p.velocity, rnd(r, 0.2f, 1.0f));
  if (e.options & FX_OPT_PUSH_OUT) {
    const Vec3 across = sub(p.velocity, mul(n, mat4_vec3_dot(n, p.velocity)));
    p.position = add(p.position, mul(unit(across), d.burst_radius));
  }
  if (e.options & FX_OPT_TRAIL_BACK) p.position = sub(p.position, mul(e.motion, rnd(r, 0.0f, 1.0f)));

  if (k == 5) {
    p.mode = FX_MODE_SATELLITE;
    if (e.particle_count == 1) {
      p.life = kFxImmortal;
      p.mode = FX_MODE_LEADER;
    }
  } else {
    p.mode = (e.options & FX_OPT_NEAR) ? FX_MODE_NEAR : FX_MODE_PLAIN;
  }

  p.spin = rnd(r, -kPi, kPi);
  if (e.options & FX_OPT_SPIN) {
    p.spin_rate = rnd(r, -0.6283185f, 0.6283185f);
  } else if (e.options & FX_OPT_LEAF) {
    p.spin_rate = rnd(r, -0.0628319f, 0.0628319f);
    p.sway[0] = rnd(r, -1.0f, 1.0f) * 0.01f;
    p.sway[2] = rnd(r, -1.0f, 1.0f) * 0.01f;
    p.sway[1] = std::trunc(rnd(r, 26.0f, 45.0f)) * 1.01f;
  } else if (e.options & FX_OPT_FLUTTER_PHASE) {
    p.spin_rate = 0.0f;
    const float phase = p.sway[1];
    const float g = static_cast<float>(e.age) * kPi;
    const float a = reduce_half_turns(g * 0.08f + phase);
    const float b = reduce_half_turns(phase * 3.2f + g * 0.0577f);
    p.sway[0] = std::sin(a) * std::sin(b);
  } else {
    p.spin_rate = 0.0f;
  }

  if (e.options & FX_OPT_FROZEN) {
    // The owner keeps the streak's start, step and two spread axes in the
    // emitter's matrix columns.
    const Vec3 c0 = column(e.matrix, 0), c1 = column(e.matrix, 1), c2 = column(e.matrix, 2), c3 = column(e.matrix, 3);
    p.velocity = mul(c1, 0.1f);
    p.position = add(c0, mul(c1, 0.1f));
    Vec3 jitter = {};
    for (int step = 2; step <= 9 && e.particle_count <= kFxParticleCap; ++step) {
      FxParticle& child = e.particles[e.next_particle];
      e.next_particle = fx_particle_slot(e);
      ++e.particle_count;
      child = p;
      child.velocity = add(mul(c1, 0.1f), jitter);
      const float ja = rnd(r, -1.0f, 1.0f) * 0.1f * d.burst_radius;
      const float jb = rnd(r, -1.0f, 1.0f) * 0.1f * d.burst_radius;
      jitter = add(mul(c2, ja), mul(c3, jb));
      child.position = add(add(c0, mul(c1, 0.1f * static_cast<float>(step))), jitter);
      child.spin = rnd(r, -kPi, kPi);
      fx_particle_integrate(pool, e, child);
    }
  }
  fx_particle_integrate(pool, e, p);
}

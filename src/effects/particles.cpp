#include "src/effects/particles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <numbers>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "src/effects/emitter_pool.h"
#include "src/effects/fx_geometry.h"
#include "src/effects/fx_lanes.h"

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

float length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// What every particle of one emitter shares in a step, worked out once an
// emitter: the option tests, the values of the curves a definition leaves
// empty and the fixed force axes. The step itself then does only the work
// that differs between particles, with the same arithmetic in the same order.
struct StepPlan {
  const EffectDef* d = nullptr;
  FxDefForces forces;
  float lo = 0, hi = 0;  // the speed bounds a step, for empty bound curves
  float heavy = 0;       // the floored mass, for an empty mass curve
  float heavy900 = 0;    // heavy x 900
  float leaf_size = 1;   // the leaf flutter's billboard size factor
  bool speed_curve = false, lo_curve = false, hi_curve = false, mass_curve = false;
  bool force_a_curve = false, force_b_curve = false;
  bool forces_time = false;  // a curve of the mass time kind is read
  bool moves = true, leaf = false, detached = false, die_at_centre = false;
  bool flutter_phase = false, random_yaw = false, hidden = false;
  bool streak = false;
  bool colours = false;                   // a colour, alpha or scale list to follow
  int32_t kind_front = 0, kind_back = 0;  // streak kinds
  float back = 0;                         // the streak's offset along the velocity
};

// The definition's turned force axes; turned here when the pool's are stale.
FxDefForces fixed_forces(const FxEmitterPool& pool, int32_t particle, const EffectDef& d) {
  const auto i = static_cast<size_t>(particle);
  if (i < pool.forces.size()) return pool.forces[i];
  return {fx_x_axis_turned(d.force_a_rot[0] * kDegrees, d.force_a_rot[1] * kDegrees, d.force_a_rot[2] * kDegrees),
          fx_x_axis_turned(d.force_b_rot[0] * kDegrees, d.force_b_rot[1] * kDegrees, d.force_b_rot[2] * kDegrees)};
}

StepPlan make_plan(const FxEmitterPool& pool, const FxEmitter& e, int32_t particle) {
  const EffectDef& d = pool.defs[static_cast<size_t>(particle)];
  StepPlan s;
  s.d = &d;
  s.forces = fixed_forces(pool, particle, d);
  s.speed_curve = !d.speed_curve.empty();
  s.lo_curve = !d.speed_min_curve.empty();
  s.hi_curve = !d.speed_max_curve.empty();
  s.mass_curve = !d.mass_curve.empty();
  s.force_a_curve = !d.force_a_curve.empty();
  s.force_b_curve = !d.force_b_curve.empty();
  s.colours =
      !d.color_r.empty() || !d.color_g.empty() || !d.color_b.empty() || !d.alpha.empty() || !d.scale_curve.empty();
  s.forces_time = s.mass_curve || (!d.force_a_off && s.force_a_curve) || (!d.force_b_off && s.force_b_curve);
  s.lo = d.speed_min / 30.0f;
  s.hi = d.speed_max / 30.0f;
  s.heavy = d.mass <= 0.0f ? 0.0001f : d.mass;
  s.heavy900 = s.heavy * 900.0f;
  const uint32_t o = e.options;
  s.moves = !(o & FX_OPT_FROZEN);
  s.leaf = o & FX_OPT_LEAF;
  s.detached = o & FX_OPT_DETACHED;
  s.die_at_centre = o & FX_OPT_DIE_AT_CENTRE;
  s.flutter_phase = o & FX_OPT_FLUTTER_PHASE;
  s.random_yaw = o & FX_OPT_RANDOM_YAW;
  s.hidden = o & FX_OPT_HIDDEN;
  s.leaf_size = (!pool.ending_switch_a && pool.ending_switch_b) ? 1.7f : 0.6f;
  s.streak = o & (FX_OPT_STREAK_A | FX_OPT_STREAK_B | FX_OPT_STREAK_C);
  const bool a = o & FX_OPT_STREAK_A;
  s.back = a || (o & FX_OPT_STREAK_B) ? 1.0f : 0.2f;
  s.kind_front = a ? 3 : 5;
  s.kind_back = a ? 4 : 6;
  return s;
}

inline void age_and_cull(FxEmitter& e, const StepPlan& s, FxParticle& p, const Vec3& position) {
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
  if (s.leaf && position.y < -3.0f) dies = true;
  if (s.die_at_centre) {
    const Vec3 d = sub(position, e.centre);
    if (d.x * d.x + d.y * d.y + d.z * d.z < 2.0f) dies = true;
  }
  if (dies) {
    p.live = 0;
    --e.particle_count;
  }
}

// A colour byte over 255, looked up: the billboards take four a particle.
constexpr auto kByteUnit = [] {
  std::array<float, 256> t{};
  for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = static_cast<float>(i) / 255.0f;
  return t;
}();

// Room for n records at the update's next billboard, in the list.
FxBillboard* billboard_room(FxEmitterPool& pool, size_t n) {
  std::vector<FxBillboard>& list = pool.billboards;
  pool.billboards_made = std::min(pool.billboards_made, list.size());  // the list was emptied
  if (list.size() < pool.billboards_made + n) list.resize(pool.billboards_made + n);
  return list.data() + pool.billboards_made;
}

// One billboard, written field by field into the list: a record built
// aside and copied in whole would be read back before its stores are done.
// It is cleared first, as a new record is, so its padding stays zero.
inline void put_billboard(FxEmitterPool& pool, const StepPlan& s, const FxParticle& p, const Vec3& position,
                          const Vec3& second, float size, int32_t kind) {
  FxBillboard& b = *billboard_room(pool, 1);
  ++pool.billboards_made;
  b = FxBillboard{};
  b.position = position;
  b.second = second;
  b.size = size;
  b.colour[0] = kByteUnit[(p.colour >> 16) & 0xFFu];
  b.colour[1] = kByteUnit[(p.colour >> 8) & 0xFFu];
  b.colour[2] = kByteUnit[p.colour & 0xFFu];
  b.alpha = kByteUnit[p.colour >> 24];
  b.cell = s.d->texture;
  b.additive = s.d->draw_flag != 0 ? 1 : 0;
  b.kind = kind;
  b.spin = p.spin;
}

void append_billboards(FxEmitterPool& pool, const StepPlan& s, const FxParticle& p, const Vec3& position,
                       const Vec3& previous, const Vec3& velocity) {
  if (s.hidden) return;
  const Vec3 second = p.mode == FX_MODE_SATELLITE ? position : previous;
  const float size = p.scale[0] * p.size[0] * 0.5f;
  if (!s.streak) {
    put_billboard(pool, s, p, position, second, s.leaf ? size * s.leaf_size : size, p.mode);
    return;
  }
  put_billboard(pool, s, p, position, second, size, s.kind_front);
  const Vec3 shift = mul(velocity, s.back);
  put_billboard(pool, s, p, sub(position, shift), sub(second, shift), size, s.kind_back);
}

// The falling-leaf flutter: a new sway every 26..45 steps, gliding above the
// height limit and rocking below it.
Vec3 flutter(const FxEmitterPool& pool, uint32_t& r, FxParticle& p, float height, Vec3 velocity) {
  const float limit = pool.ending_switch_b ? 9.0f : 6.0257f;
  float& timer = p.sway[1];
  timer -= 1.0f;
  const bool high = height > limit;
  if (timer <= 0.0f) {
    p.spin_rate = rnd(r, -0.0628319f, 0.0628319f);
    const float amplitude = high ? 0.01f : 0.07f;
    p.sway[0] = rnd(r, -1.0f, 1.0f) * amplitude;
    p.sway[2] = rnd(r, -1.0f, 1.0f) * amplitude;
    timer = std::trunc(rnd(r, 26.0f, 45.0f)) * 1.01f;
    if (!high) velocity = mul(velocity, 0.1f);
  } else if (high) {
    velocity.x += p.sway[0];
    velocity.z += p.sway[2];
  } else {
    const float period = (timer - std::trunc(timer)) * 100.0f;
    if (!(period > 0.0f)) return velocity;  // a timer without hundredths: no rocking
    const float s = std::sin((timer + 1.0f) * kPi / period);
    const float c = std::cos(timer * kPi / period);
    velocity.x = p.sway[0] * s;
    velocity.z = p.sway[2] * s;
    velocity.y = p.gravity.y * 15.0f * (1.4f - c * c) * 1.1f;
  }
  return velocity;
}

float curve_at(const std::vector<CurvePoint>& curve, FxParticle& p, FxParticleCursor c, float x, float def) {
  return fx_curve_eval(curve, p.cursors[c], x, def);
}

// The velocity after the speed rules.
inline Vec3 speed_rules(const StepPlan& s, FxParticle& p, const Vec3& velocity) {
  const EffectDef& d = *s.d;
  const float g = length(velocity);
  const float f = s.speed_curve ? curve_at(d.speed_curve, p, FX_CUR_SPEED, 0.0f, g) : g;
  const float lo = s.lo_curve ? curve_at(d.speed_min_curve, p, FX_CUR_SPEED_MIN,
                                         fx_curve_input(p.age, p.clock, p.life, d.speed_min_time), d.speed_min) /
                                    30.0f
                              : s.lo;
  const float hi = s.hi_curve ? curve_at(d.speed_max_curve, p, FX_CUR_SPEED_MAX,
                                         fx_curve_input(p.age, p.clock, p.life, d.speed_max_time), d.speed_max) /
                                    30.0f
                              : s.hi;
  return g == 0.0f ? Vec3{} : mul(velocity, std::min(hi, std::max(lo, f)) / g);
}

// The draws of one moving particle's forces and drag, in their order.
// No member initialisers: the staged step keeps an array of them a batch.
struct ForceDraws {
  float b, a;   // force B's and force A's spread
  int32_t yaw;  // force A's random yaw
  float drag;
};

inline ForceDraws take_draws(const StepPlan& s, uint32_t& r) {
  ForceDraws w{};
  if (!s.d->force_b_off) w.b = rnd(r, -1.0f, 1.0f);
  if (!s.d->force_a_off) {
    w.a = rnd(r, -1.0f, 1.0f);
    if (s.random_yaw && !s.flutter_phase) w.yaw = coin(r);
  }
  w.drag = rnd(r, -1.0f, 1.0f);
  return w;
}

// The velocity after the forces and the drag.
inline Vec3 accelerate(const FxEmitter& e, const StepPlan& s, FxParticle& p, const Vec3& position, Vec3 velocity,
                       const ForceDraws& w) {
  const EffectDef& d = *s.d;
  Vec3 a = s.leaf ? mul(p.gravity, 3.0f) : p.gravity;
  const float t = s.forces_time ? fx_curve_input(p.age, p.clock, p.life, d.mass_time) : 0.0f;
  float heavy = s.heavy, heavy900 = s.heavy900;
  if (s.mass_curve) {
    // A definition without mass would divide by zero: the forces take the
    // drag's floor too.
    const float mass = curve_at(d.mass_curve, p, FX_CUR_MASS, t, d.mass);
    heavy = mass <= 0.0f ? 0.0001f : mass;
    heavy900 = heavy * 900.0f;
  }
  if (!d.force_b_off) {
    const float spread = s.force_b_curve ? curve_at(d.force_b_curve, p, FX_CUR_FORCE_B, t, d.forces[2]) : d.forces[2];
    const float k = std::max(0.0f, w.b * spread + d.forces[0]) * d.force_b / heavy900;
    if (d.force_b_radial) {
      const Vec3 from = sub(position, e.centre);
      if (length(from) < d.force_b_range) a = add(a, mul(unit(from), k));
    } else {
      a = add(a, mul(s.forces.force_b, k));
    }
  }
  if (!d.force_a_off) {
    const float spread = s.force_a_curve ? curve_at(d.force_a_curve, p, FX_CUR_FORCE_A, t, d.forces[5]) : d.forces[5];
    const float k = std::max(0.0f, w.a * spread + d.forces[3]) * d.force_a;
    if (s.flutter_phase) {
      const Vec3 along = fx_turned({1.0f, 0.0f, 0.0f}, p.sway[1], mat4_rotation_y);
      a = add(a, mul(along, k * p.sway[0] / heavy900));
    } else {
      Vec3 along;
      if (s.random_yaw) {
        const float yaw = static_cast<float>(w.yaw) * (1.0f / 32768.0f) * 2.0f * kPi - kPi;
        along = fx_x_axis_turned(d.force_a_rot[0] * kDegrees, yaw, d.force_a_rot[2] * kDegrees);
      } else {
        along = s.forces.force_a;
      }
      a = add(a, mul(along, k / heavy900));
    }
  }
  velocity = add(velocity, a);
  const float q = (d.forces[3] + w.drag * d.forces[5]) / heavy / 100.0f;
  return mul(velocity, 1.0f - (q < 0.0f ? 0.0f : std::min(1.0f, q) * 0.5f));
}

inline Vec3 carried(const FxEmitter& e, const StepPlan& s, const FxParticle& p, Vec3 position, const Vec3& velocity) {
  position = add(position, velocity);
  if (p.age != 0 && !s.detached) position = add(position, e.motion);
  return position;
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

// The rest of a step once the particle has moved and holds its new
// previous, position and velocity: its billboards, and its age and death, in
// slot order.
inline void finish_moved(FxEmitterPool& pool, FxEmitter& e, const StepPlan& s, FxParticle& p) {
  if (s.colours) colour_and_scale(*s.d, p);
  p.spin = wrap_pi(p.spin + p.spin_rate);
  append_billboards(pool, s, p, p.position, p.previous, p.velocity);
  age_and_cull(e, s, p, p.position);
}

#if defined(__SSE2__)
// What the four-at-a-time move reads lane by lane where the plan holds no
// single value, by slot: the curves' values (each particle keeps its own
// cursors) and force A's turned axis. Each is worked out by the scalar
// step's own expressions, in the scalar step's order for any one particle;
// a free slot reads 0.
struct LaneInputs {
  alignas(16) float f[kFxParticles], lo[kFxParticles], hi[kFxParticles];
  alignas(16) float heavy[kFxParticles], heavy900[kFxParticles];
  alignas(16) float spread_b[kFxParticles], spread_a[kFxParticles], sway0[kFxParticles];
  alignas(16) float along[3][kFxParticles];
};

Vec3 dir_by(const Mat4& m, const Vec3& v) {  // mat4_transform_dir's sums
  const float* e = m.m;
  return {e[0] * v.x + e[4] * v.y + e[8] * v.z, e[1] * v.x + e[5] * v.y + e[9] * v.z,
          e[2] * v.x + e[6] * v.y + e[10] * v.z};
}

// The raw draws (0..32767) of a staged emitter by slot, taken in slot order
// as take_draws takes them (0 for a free slot); the four-at-a-time move
// scales them four at once.
struct RawDraws {
  alignas(16) int32_t b[kFxParticles], a[kFxParticles], yaw[kFxParticles], drag[kFxParticles];
};

// The generator's state k draws on, as one multiply and add from the state
// now (modular arithmetic, so exactly the state that k steps reach): a
// particle's draws are then taken side by side, not one after another.
struct Jump {
  uint32_t a, c;
};
constexpr Jump jump(int k) {
  Jump j{1u, 0u};
  for (int i = 0; i < k; ++i) j = {j.a * 214013u, j.c * 214013u + 2531011u};
  return j;
}
inline int32_t draw_at(uint32_t r, Jump j) { return static_cast<int32_t>(((r * j.a + j.c) >> 16) & 0x7FFFu); }

// The draws of slots i..i+3 from r on, as take_draws takes them.
template <bool B, bool A, bool Yaw>
inline void take_four(uint32_t& r, const uint8_t* live, int32_t i, RawDraws& out) {
  constexpr int kb = B ? 1 : 0, ka = kb + (A ? 1 : 0), ky = ka + (Yaw ? 1 : 0), kd = ky + 1;
  constexpr auto jumps = [] {
    std::array<Jump, 4 * kd + 1> t{};
    for (int k = 0; k <= 4 * kd; ++k) t[static_cast<size_t>(k)] = jump(k);
    return t;
  }();
  auto at = [&](int k) { return jumps[static_cast<size_t>(k)]; };
  uint32_t four;
  std::memcpy(&four, live + i, 4);
  if (four == 0x01010101u) {  // four live slots: sixteen draws on at most, all from r
    for (int k = 0; k < 4; ++k) {
      if constexpr (B) out.b[i + k] = draw_at(r, at(k * kd + kb));
      if constexpr (A) out.a[i + k] = draw_at(r, at(k * kd + ka));
      if constexpr (Yaw) out.yaw[i + k] = draw_at(r, at(k * kd + ky));
      out.drag[i + k] = draw_at(r, at(k * kd + kd));
    }
    r = r * at(4 * kd).a + at(4 * kd).c;
    return;
  }
  for (int32_t j = i; j < i + 4; ++j) {
    const bool on = live[j] != 0;
    if constexpr (B) out.b[j] = on ? draw_at(r, at(kb)) : 0;
    if constexpr (A) out.a[j] = on ? draw_at(r, at(ka)) : 0;
    if constexpr (Yaw) out.yaw[j] = on ? draw_at(r, at(ky)) : 0;
    out.drag[j] = on ? draw_at(r, at(kd)) : 0;
    const uint32_t next = r * at(kd).a + at(kd).c;
    r = on ? next : r;
  }
}

template <bool B, bool A, bool Yaw>
void take_raw(uint32_t& state, const uint8_t* live, RawDraws& out) {
  uint32_t r = state;  // a local: the lists' stores could otherwise alias it
  for (int32_t i = 0; i < kFxParticles; i += 4) take_four<B, A, Yaw>(r, live, i, out);
  state = r;
}

#if defined(FX_WIDE_LANES)
// One kind of draw of eight live slots in a row, by the jumps of each slot's.
struct EightJumps {
  uint32_t a[8], c[8];
};
template <int Kd>
constexpr EightJumps eight_jumps(int kind) {
  EightJumps t{};
  for (int k = 0; k < 8; ++k) t.a[k] = jump(k * Kd + kind).a, t.c[k] = jump(k * Kd + kind).c;
  return t;
}
FX_WIDE inline void draws8(int32_t* out, __m256i r, const EightJumps& j) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(j.a));
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(j.c));
  const __m256i v = _mm256_add_epi32(_mm256_mullo_epi32(r, a), c);  // modulo 2^32, as draw_at
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_and_si256(_mm256_srli_epi32(v, 16), _mm256_set1_epi32(0x7FFF)));
}

// take_raw with eight live slots in a row drawn side by side.
template <bool B, bool A, bool Yaw>
FX_WIDE void take_raw_wide(uint32_t& state, const uint8_t* live, RawDraws& out) {
  constexpr int kb = B ? 1 : 0, ka = kb + (A ? 1 : 0), ky = ka + (Yaw ? 1 : 0), kd = ky + 1;
  static constexpr EightJumps jb = eight_jumps<kd>(kb), ja = eight_jumps<kd>(ka), jy = eight_jumps<kd>(ky),
                              jd = eight_jumps<kd>(kd);
  constexpr Jump on = jump(8 * kd);
  uint32_t r = state;
  for (int32_t i = 0; i < kFxParticles; i += 8) {
    uint64_t eight;
    std::memcpy(&eight, live + i, 8);
    if (eight != 0x0101010101010101ull) {
      take_four<B, A, Yaw>(r, live, i, out);
      take_four<B, A, Yaw>(r, live, i + 4, out);
      continue;
    }
    const __m256i rv = _mm256_set1_epi32(static_cast<int32_t>(r));
    if constexpr (B) draws8(out.b + i, rv, jb);
    if constexpr (A) draws8(out.a + i, rv, ja);
    if constexpr (Yaw) draws8(out.yaw + i, rv, jy);
    draws8(out.drag + i, rv, jd);
    r = r * on.a + on.c;
  }
  state = r;
}
#endif

template <bool B, bool A, bool Yaw>
void take_raw_any(uint32_t& state, const uint8_t* live, RawDraws& out) {
#if defined(FX_WIDE_LANES)
  if (fx_wide_lanes()) return take_raw_wide<B, A, Yaw>(state, live, out);
#endif
  take_raw<B, A, Yaw>(state, live, out);
}

void take_raw_draws(const StepPlan& s, uint32_t& r, const uint8_t* live, RawDraws& out) {
  const bool b = !s.d->force_b_off, a = !s.d->force_a_off, yaw = a && s.random_yaw && !s.flutter_phase;
  if (b && a && yaw)
    take_raw_any<true, true, true>(r, live, out);
  else if (b && a)
    take_raw_any<true, true, false>(r, live, out);
  else if (b)
    take_raw_any<true, false, false>(r, live, out);
  else if (a && yaw)
    take_raw_any<false, true, true>(r, live, out);
  else if (a)
    take_raw_any<false, true, false>(r, live, out);
  else
    take_raw_any<false, false, false>(r, live, out);
}

// effects_random_between(r, -1, 1) of four raw draws.
inline __m128 unit_spread(const int32_t* raw) {
  const __m128 lo = _mm_set1_ps(-1.0f), hi = _mm_set1_ps(1.0f);
  const __m128 f =
      _mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(raw))), _mm_set1_ps(3.0518509e-5f));
  const __m128 v = _mm_add_ps(lo, _mm_mul_ps(_mm_sub_ps(hi, lo), f));
  return _mm_max_ps(lo, _mm_min_ps(hi, v));  // above hi gives hi, then below lo gives lo
}

inline __m128 pick(__m128 mask, __m128 yes, __m128 no) {
  return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}
inline __m128i pick(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
// Four slots of a field from slot i, the free ones keeping what they held.
inline void store4(float* field, int32_t i, __m128 v, __m128 live, bool all) {
  _mm_storeu_ps(field + i, all ? v : pick(live, v, _mm_loadu_ps(field + i)));
}
inline void store4(int32_t* field, int32_t i, __m128i v, __m128i live, bool all) {
  auto* at = reinterpret_cast<__m128i*>(field + i);
  _mm_storeu_si128(at, all ? v : pick(live, v, _mm_loadu_si128(at)));
}
inline __m128i load4(const int32_t* field, int32_t i) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(field + i));
}

// The live slots as bits, sixteen a word.
static_assert(kFxParticles % 16 == 0);
inline void live_words(const FxParticleSlots& P, uint32_t* words) {
  for (int32_t w = 0; w < kFxParticles / 16; ++w) {
    const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(P.live + 16 * w));
    words[w] = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_setzero_si128()))) ^ 0xFFFFu;
  }
}
// The number of bits set, of four bits.
constexpr int8_t kFourBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
// Four bits as lanes of all ones or zeros.
constexpr auto kLaneMasks = [] {
  std::array<std::array<int32_t, 4>, 16> t{};
  for (int b = 0; b < 16; ++b)
    for (int k = 0; k < 4; ++k) t[static_cast<size_t>(b)][static_cast<size_t>(k)] = (b >> k) & 1 ? -1 : 0;
  return t;
}();
inline __m128i lane_mask(int bits) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLaneMasks[static_cast<size_t>(bits)].data()));
}

// fx_curve_input of four slots, as four lanes: the same operations.
inline __m128 curve_input4(__m128i age, __m128i clock, __m128i life, int32_t kind) {
  if (kind == 0) return _mm_setzero_ps();
  if (kind == 1) return _mm_cvtepi32_ps(age);
  if (kind == 2) return _mm_cvtepi32_ps(clock);
  const __m128 share = _mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(age), _mm_set1_ps(100.0f)), _mm_cvtepi32_ps(life));
  return pick(_mm_castsi128_ps(_mm_cmpgt_epi32(life, _mm_setzero_si128())), share, _mm_set1_ps(100.0f));
}

// The segment (a, b) that the live slots (bits) of i..i+3 all remember for
// cursor list c, when no lane's x moves it on (advance_cursor would return
// at once for each of them): their values then come from one pair of points.
template <typename Point, typename X>
inline bool shared_segment(const std::vector<Point>& list, const FxParticleSlots& P, int32_t i, int bits, int32_t c,
                           __m128 x, X x_of, size_t& a, size_t& b) {
  int first = -1;
  for (int k = 0; k < 4; ++k) {
    if (!(bits & (1 << k))) continue;
    const int pair = P.cursors[i + k][c][0] | P.cursors[i + k][c][1] << 8;
    if (first < 0)
      first = pair;
    else if (pair != first)
      return false;
  }
  a = static_cast<size_t>(first & 0xFF);
  b = static_cast<size_t>(first >> 8);
  const size_t n = list.size();
  if (first < 0 || a >= n || b >= n) return false;
  const float bx = x_of(list[b]);
  if (!(bx >= 0.0f) || b + 1 >= n) return true;
  return (_mm_movemask_ps(_mm_cmpgt_ps(x, _mm_set1_ps(bx))) & bits) == 0;
}

// fx_curve_eval of a curve that is not empty, at x, for the live slots
// (bits) of i..i+3: each live slot's cursor moves as the scalar one does,
// then the segments' ends are gathered and the four values worked out side
// by side by the same operations. Free lanes read the first point.
inline __m128 curve4(const std::vector<CurvePoint>& curve, FxParticleSlots& P, int32_t i, int bits, FxParticleCursor c,
                     __m128 x) {
  const auto x_of = [](const CurvePoint& q) { return q.x; };
  __m128 p_x, p_y, c_x, c_y;
  size_t sa = 0, sb = 0;
  if (shared_segment(curve, P, i, bits, c, x, x_of, sa, sb)) {
    p_x = _mm_set1_ps(curve[sa].x);
    p_y = _mm_set1_ps(curve[sa].y);
    c_x = _mm_set1_ps(curve[sb].x);
    c_y = _mm_set1_ps(curve[sb].y);
  } else {
    alignas(16) float xs[4];
    float px[4], py[4], cx[4], cy[4];
    _mm_store_ps(xs, x);
    for (int k = 0; k < 4; ++k) {
      size_t a = 0, b = 0;
      if (bits & (1 << k)) {
        uint8_t* cursor = P.cursors[i + k][c];
        fx_detail::advance_cursor(curve, cursor, xs[k], x_of);
        a = cursor[0];
        b = cursor[1];
      }
      px[k] = curve[a].x;
      py[k] = curve[a].y;
      cx[k] = curve[b].x;
      cy[k] = curve[b].y;
    }
    // Built from registers: four scalar stores read back as one load would
    // wait for the stores to drain.
    p_x = _mm_setr_ps(px[0], px[1], px[2], px[3]);
    p_y = _mm_setr_ps(py[0], py[1], py[2], py[3]);
    c_x = _mm_setr_ps(cx[0], cx[1], cx[2], cx[3]);
    c_y = _mm_setr_ps(cy[0], cy[1], cy[2], cy[3]);
  }
  const __m128 held = _mm_or_ps(_mm_cmplt_ps(c_x, _mm_setzero_ps()), _mm_cmpeq_ps(c_x, p_x));
  const __m128 v =
      _mm_add_ps(p_y, _mm_mul_ps(_mm_div_ps(_mm_sub_ps(x, p_x), _mm_sub_ps(c_x, p_x)), _mm_sub_ps(c_y, p_y)));
  return pick(held, p_y, v);
}

// fx_keys_eval of a key list that is not empty, at x, for the live slots
// (bits) of i..i+3, as curve4 does it: the cursors move one by one, the
// segments' ends are gathered, and the interpolation and its saturating
// conversion run side by side; the 64-bit sum and its clamp stay scalar.
inline void keys4(const std::vector<ColorKey>& keys, FxParticleSlots& P, int32_t i, int bits, int32_t c, __m128 x,
                  int32_t* out) {
  alignas(16) float xs[4];
  float pt[4], ct[4], rise[4];
  int32_t pv[4];
  _mm_store_ps(xs, x);
  const auto time_of = [](const ColorKey& q) { return q.time; };
  size_t sa = 0, sb = 0;
  const bool shared = shared_segment(keys, P, i, bits, c, x, time_of, sa, sb);
  for (int k = 0; k < 4; ++k) {
    size_t a = 0, b = 0;
    if (shared) {
      a = sa;
      b = sb;
    } else if (bits & (1 << k)) {
      uint8_t* cursor = P.cursors[i + k][c];
      fx_detail::advance_cursor(keys, cursor, xs[k], time_of);
      a = cursor[0];
      b = cursor[1];
    }
    pt[k] = keys[a].time;
    ct[k] = keys[b].time;
    pv[k] = keys[a].value;
    rise[k] = static_cast<float>(int64_t{keys[b].value} - keys[a].value);
  }
  const __m128 p_t = _mm_setr_ps(pt[0], pt[1], pt[2], pt[3]), c_t = _mm_setr_ps(ct[0], ct[1], ct[2], ct[3]);
  const __m128 held =
      _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(c_t, _mm_setzero_ps()), _mm_cmpeq_ps(c_t, p_t)), _mm_cmpngt_ps(x, p_t));
  const __m128 f =
      _mm_div_ps(_mm_mul_ps(_mm_sub_ps(x, p_t), _mm_setr_ps(rise[0], rise[1], rise[2], rise[3])), _mm_sub_ps(c_t, p_t));
  // fx_float_to_int: NaN 0, the ends of the 32-bit range past them (the
  // conversion gives INT32_MIN out of range, right for the low end).
  __m128i t = _mm_and_si128(_mm_cvttps_epi32(f), _mm_castps_si128(_mm_cmpord_ps(f, f)));
  t = pick(_mm_castps_si128(_mm_cmpge_ps(f, _mm_set1_ps(2147483648.0f))), _mm_set1_epi32(INT32_MAX), t);
  alignas(16) int32_t ts[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(ts), t);
  const int hold = _mm_movemask_ps(held);
  for (int k = 0; k < 4; ++k) {
    const int64_t v = int64_t{pv[k]} + ts[k];
    out[k] = hold & (1 << k) ? pv[k] : static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  }
}

void lane_inputs(const StepPlan& s, FxParticleSlots& P, const uint32_t* words, const int32_t* yaw_draws,
                 LaneInputs& L) {
  const EffectDef& d = *s.d;
  const bool a_on = !d.force_a_off, b_on = !d.force_b_off;
  const bool turn_a = a_on && (s.flutter_phase || s.random_yaw);
  if (s.speed_curve || s.lo_curve || s.hi_curve || s.forces_time) {
    // The curves four slots at a time; a group without live slots is not read.
    const __m128 thirty = _mm_set1_ps(30.0f);
    for (int32_t i = 0; i < kFxParticles; i += 4) {
      const int bits = static_cast<int>((words[i / 16] >> (i % 16)) & 0xFu);
      if (!bits) continue;
      const __m128i age = load4(P.age, i), clock = load4(P.clock, i), life = load4(P.life, i);
      if (s.speed_curve) _mm_store_ps(L.f + i, curve4(d.speed_curve, P, i, bits, FX_CUR_SPEED, _mm_setzero_ps()));
      if (s.lo_curve)
        _mm_store_ps(L.lo + i, _mm_div_ps(curve4(d.speed_min_curve, P, i, bits, FX_CUR_SPEED_MIN,
                                                 curve_input4(age, clock, life, d.speed_min_time)),
                                          thirty));
      if (s.hi_curve)
        _mm_store_ps(L.hi + i, _mm_div_ps(curve4(d.speed_max_curve, P, i, bits, FX_CUR_SPEED_MAX,
                                                 curve_input4(age, clock, life, d.speed_max_time)),
                                          thirty));
      const __m128 t = s.forces_time ? curve_input4(age, clock, life, d.mass_time) : _mm_setzero_ps();
      if (s.mass_curve) {
        const __m128 mass = curve4(d.mass_curve, P, i, bits, FX_CUR_MASS, t);
        const __m128 heavy = pick(_mm_cmple_ps(mass, _mm_setzero_ps()), _mm_set1_ps(0.0001f), mass);
        _mm_store_ps(L.heavy + i, heavy);
        _mm_store_ps(L.heavy900 + i, _mm_mul_ps(heavy, _mm_set1_ps(900.0f)));
      }
      if (b_on && s.force_b_curve) _mm_store_ps(L.spread_b + i, curve4(d.force_b_curve, P, i, bits, FX_CUR_FORCE_B, t));
      if (a_on && s.force_a_curve) _mm_store_ps(L.spread_a + i, curve4(d.force_a_curve, P, i, bits, FX_CUR_FORCE_A, t));
    }
  }
  if (!turn_a) return;
  // Force A's random yaw turns (1, 0, 0) about x, then y, then z: only the
  // middle turn differs between particles.
  Mat4 turn_z;
  mat4_rotation_z(&turn_z, d.force_a_rot[2] * kDegrees);
  const Vec3 turned_x = fx_turned({1.0f, 0.0f, 0.0f}, d.force_a_rot[0] * kDegrees, mat4_rotation_x);
  // The flutter phase comes from the emitter, so its particles mostly share it.
  uint32_t last_phase = 0;
  Vec3 last_along = {};
  bool have_last = false;
  for (int32_t i = 0; i < kFxParticles; ++i) {
    if (!P.live[i]) {
      L.sway0[i] = L.along[0][i] = L.along[1][i] = L.along[2][i] = 0.0f;
      continue;
    }
    Vec3 along;
    if (s.flutter_phase) {
      const float phase = P.sway[1][i];
      uint32_t bits;
      std::memcpy(&bits, &phase, 4);
      if (!have_last || bits != last_phase) {
        last_along = fx_turned({1.0f, 0.0f, 0.0f}, phase, mat4_rotation_y);
        last_phase = bits;
        have_last = true;
      }
      along = last_along;
      L.sway0[i] = P.sway[0][i];
    } else {
      const float yaw = static_cast<float>(yaw_draws[i]) * (1.0f / 32768.0f) * 2.0f * kPi - kPi;
      Mat4 turn_y;
      mat4_rotation_y(&turn_y, yaw);
      along = dir_by(turn_z, dir_by(turn_y, turned_x));
    }
    L.along[0][i] = along.x;
    L.along[1][i] = along.y;
    L.along[2][i] = along.z;
  }
}

// colour_and_scale over a staged emitter's live slots, with the lists' tests
// taken once: the same evaluations on each particle's own cursors. Alpha
// keyed like the colours reads the same input.
void colours_all(const EffectDef& d, FxParticleSlots& P, const uint32_t* words) {
  const std::vector<ColorKey>* lists[3] = {&d.color_r, &d.color_g, &d.color_b};
  int32_t keyed[3], nkeyed = 0;
  for (int32_t i = 0; i < 3; ++i)
    if (!lists[i]->empty()) keyed[nkeyed++] = i;
  const bool alpha = !d.alpha.empty(), scale = !d.scale_curve.empty();
  const bool alpha_as_colour = nkeyed > 0 && d.alpha_time == d.color_time;
  for (int32_t g = 0; g < kFxParticles; g += 4) {
    const int bits = static_cast<int>((words[g / 16] >> (g % 16)) & 0xFu);
    if (!bits) continue;
    const __m128i age = load4(P.age, g), clock = load4(P.clock, g), life = load4(P.life, g);
    const __m128 tc = nkeyed > 0 ? curve_input4(age, clock, life, d.color_time) : _mm_setzero_ps();
    const __m128 ta = !alpha ? _mm_setzero_ps() : alpha_as_colour ? tc : curve_input4(age, clock, life, d.alpha_time);
    int32_t keys[4][4];  // by list (three colours, alpha), then slot
    for (int32_t n = 0; n < nkeyed; ++n)
      keys4(*lists[keyed[n]], P, g, bits, FX_CUR_COLOR_R + keyed[n], tc, keys[keyed[n]]);
    if (alpha) keys4(d.alpha, P, g, bits, FX_CUR_ALPHA, ta, keys[3]);
    for (int k = 0; k < 4; ++k) {
      if (!(bits & (1 << k))) continue;
      const int32_t j = g + k;
      uint32_t colour = P.colour[j];
      for (int32_t n = 0; n < nkeyed; ++n) {
        const int32_t i = keyed[n];
        const int32_t v = std::max(0, keys[i][k]);
        colour = (colour & ~(0xFFu << (8 * i))) | (low_byte(v) << (8 * i));
      }
      if (alpha) colour = (colour & 0x00FFFFFFu) | (low_byte(std::max(0, keys[3][k])) << 24);
      P.colour[j] = colour;
    }
    if (scale)
      store4(P.scale, g, curve4(d.scale_curve, P, g, bits, FX_CUR_SCALE, curve_input4(age, clock, life, d.scale_time)),
             _mm_castsi128_ps(lane_mask(bits)), bits == 0xF);
  }
}

static_assert(sizeof(FxBillboard) == 60 && offsetof(FxBillboard, second) == 12 && offsetof(FxBillboard, size) == 24 &&
              offsetof(FxBillboard, colour) == 28 && offsetof(FxBillboard, alpha) == 40 &&
              offsetof(FxBillboard, cell) == 44 && offsetof(FxBillboard, additive) == 48 &&
              offsetof(FxBillboard, kind) == 52 && offsetof(FxBillboard, spin) == 56);

// wrap_pi four at a time: each lane takes the scalar loop's steps.
inline __m128 wrap_pi4(__m128 a) {
  const __m128 pi = _mm_set1_ps(kPi), minus_pi = _mm_set1_ps(-kPi), turn = _mm_set1_ps(2.0f * kPi);
  const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), a);
  a = _mm_and_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(std::numeric_limits<float>::infinity())), a);
  for (__m128 m = _mm_cmpgt_ps(a, pi); _mm_movemask_ps(m); m = _mm_cmpgt_ps(a, pi)) a = pick(m, _mm_sub_ps(a, turn), a);
  for (__m128 m = _mm_cmplt_ps(a, minus_pi); _mm_movemask_ps(m); m = _mm_cmplt_ps(a, minus_pi))
    a = pick(m, _mm_add_ps(a, turn), a);
  return a;
}

// The new spins of slots i..i+3, stored for the live ones and given back.
// Free lanes wrap 0: whatever a free slot holds, the loop ends.
inline __m128 spin4(FxParticleSlots& P, int32_t i, __m128 live, bool all) {
  const __m128 sp = wrap_pi4(_mm_and_ps(live, _mm_add_ps(_mm_loadu_ps(P.spin + i), _mm_loadu_ps(P.spin_rate + i))));
  store4(P.spin, i, sp, live, all);
  return sp;
}

// The billboards of a staged emitter that is not a leaf, four slots at a
// time: what put_billboard writes, field for field, turned from one
// register a field into four records, for the live slots in slot order.
// They are written in place over the last update's records.
class BillboardMaker {
 public:
  // Room for `most` records (and the last one's four bytes past it).
  BillboardMaker(const StepPlan& s, FxEmitterPool& pool, int32_t most)
      : pool_(pool),
        made(billboard_room(pool, static_cast<size_t>(most) + 1)),
        streak_(s.streak),
        back_(_mm_set1_ps(s.back)),
        cell_(_mm_castsi128_ps(_mm_set1_epi32(s.d->texture))),
        additive_(_mm_castsi128_ps(_mm_set1_epi32(s.d->draw_flag != 0 ? 1 : 0))),
        front_kind_(_mm_castsi128_ps(_mm_set1_epi32(s.kind_front))),
        back_kind_(_mm_castsi128_ps(_mm_set1_epi32(s.kind_back))) {}

  // The live slots (bits) of i..i+3, of the given modes and new spins, with
  // their new position p, velocity v and previous q.
  void put(const FxParticleSlots& P, int32_t i, int bits, __m128i mode, __m128 sp, __m128 px, __m128 py, __m128 pz,
           __m128 vx, __m128 vy, __m128 vz, __m128 qx, __m128 qy, __m128 qz) {
    const __m128 sat = _mm_castsi128_ps(_mm_cmpeq_epi32(mode, _mm_set1_epi32(FX_MODE_SATELLITE)));
    const __m128 sx = pick(sat, px, qx), sy = pick(sat, py, qy), sz = pick(sat, pz, qz);
    const __m128 bsize = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(P.scale + i), _mm_loadu_ps(P.size + i)), _mm_set1_ps(0.5f));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P.colour + i));
    const __m128i bytes = _mm_set1_epi32(0xFF);
    const __m128 unit = _mm_set1_ps(255.0f);  // kByteUnit's division
    const __m128 c0 = _mm_div_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(c, 16), bytes)), unit);
    const __m128 c1 = _mm_div_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(c, 8), bytes)), unit);
    const __m128 c2 = _mm_div_ps(_mm_cvtepi32_ps(_mm_and_si128(c, bytes)), unit);
    const __m128 alpha = _mm_div_ps(_mm_cvtepi32_ps(_mm_srli_epi32(c, 24)), unit);
    const int count = kFourBits[bits];
    if (!streak_) {
      put4(made_, 1, bits, px, py, pz, sx, sy, sz, bsize, c0, c1, c2, alpha, _mm_castsi128_ps(mode), sp);
      made_ += count;
      return;
    }
    put4(made_, 2, bits, px, py, pz, sx, sy, sz, bsize, c0, c1, c2, alpha, front_kind_, sp);
    const __m128 hx = _mm_mul_ps(vx, back_), hy = _mm_mul_ps(vy, back_), hz = _mm_mul_ps(vz, back_);
    put4(made_ + 1, 2, bits, _mm_sub_ps(px, hx), _mm_sub_ps(py, hy), _mm_sub_ps(pz, hz), _mm_sub_ps(sx, hx),
         _mm_sub_ps(sy, hy), _mm_sub_ps(sz, hz), bsize, c0, c1, c2, alpha, back_kind_, sp);
    made_ += 2 * count;
  }

#if defined(FX_WIDE_LANES)
  // put for the live slots (bits) of i..i+7, eight lanes at once: the same
  // values, turned into records by one eight by eight transpose a half.
  FX_WIDE __attribute__((always_inline)) void put8(const FxParticleSlots& P, int32_t i, int bits, __m256i mode,
                                                   __m256 sp, __m256 px, __m256 py, __m256 pz, __m256 vx, __m256 vy,
                                                   __m256 vz, __m256 qx, __m256 qy, __m256 qz) {
    const __m256 sat = _mm256_castsi256_ps(_mm256_cmpeq_epi32(mode, _mm256_set1_epi32(FX_MODE_SATELLITE)));
    const __m256 sx = _mm256_blendv_ps(qx, px, sat), sy = _mm256_blendv_ps(qy, py, sat),
                 sz = _mm256_blendv_ps(qz, pz, sat);
    const __m256 bsize =
        _mm256_mul_ps(_mm256_mul_ps(_mm256_loadu_ps(P.scale + i), _mm256_loadu_ps(P.size + i)), _mm256_set1_ps(0.5f));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P.colour + i));
    const __m256i bytes = _mm256_set1_epi32(0xFF);
    const __m256 unit = _mm256_set1_ps(255.0f);  // kByteUnit's division
    const __m256 c0 = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(c, 16), bytes)), unit);
    const __m256 c1 = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(c, 8), bytes)), unit);
    const __m256 c2 = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_and_si256(c, bytes)), unit);
    const __m256 alpha = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(c, 24)), unit);
    const __m256 cell = _mm256_set_m128(cell_, cell_), additive = _mm256_set_m128(additive_, additive_);
    const int count = kFourBits[bits & 0xF] + kFourBits[bits >> 4];
    if (!streak_) {
      put8_records(made_, 1, bits, px, py, pz, sx, sy, sz, bsize, c0, c1, c2, alpha, cell, additive,
                   _mm256_castsi256_ps(mode), sp, true);
      made_ += count;
      return;
    }
    put8_records(made_, 2, bits, px, py, pz, sx, sy, sz, bsize, c0, c1, c2, alpha, cell, additive,
                 _mm256_set_m128(front_kind_, front_kind_), sp, true);
    const __m256 back = _mm256_set_m128(back_, back_);
    const __m256 hx = _mm256_mul_ps(vx, back), hy = _mm256_mul_ps(vy, back), hz = _mm256_mul_ps(vz, back);
    put8_records(made_ + 1, 2, bits, _mm256_sub_ps(px, hx), _mm256_sub_ps(py, hy), _mm256_sub_ps(pz, hz),
                 _mm256_sub_ps(sx, hx), _mm256_sub_ps(sy, hy), _mm256_sub_ps(sz, hz), bsize, c0, c1, c2, alpha, cell,
                 additive, _mm256_set_m128(back_kind_, back_kind_), sp, false);
    made_ += 2 * count;
  }
#endif

  void finish() const { pool_.billboards_made += static_cast<size_t>(made_); }

 private:
  void put4(int32_t first, int32_t step, int bits, __m128 px, __m128 py, __m128 pz, __m128 sx, __m128 sy, __m128 sz,
            __m128 size, __m128 c0, __m128 c1, __m128 c2, __m128 alpha, __m128 kind, __m128 spin) {
    __m128 a0 = px, a1 = py, a2 = pz, a3 = sx;
    _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
    __m128 b0 = sy, b1 = sz, b2 = size, b3 = c0;
    _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
    __m128 e0 = c1, e1 = c2, e2 = alpha, e3 = cell_;
    _MM_TRANSPOSE4_PS(e0, e1, e2, e3);
    // Additive, kind and spin lie side by side at 48. Records made one after
    // another take one store there, whose last four bytes fall on the next
    // record, written after it (or past the last, on the room kept for
    // them); a streak's pairs are made two passes apart, so they take two.
    const __m128 lo = _mm_unpacklo_ps(additive_, kind), spin_lo = _mm_unpacklo_ps(spin, spin);
    const __m128 hi = _mm_unpackhi_ps(additive_, kind), spin_hi = _mm_unpackhi_ps(spin, spin);
    const __m128 f0 = _mm_movelh_ps(lo, spin_lo), f1 = _mm_movehl_ps(spin_lo, lo);
    const __m128 f2 = _mm_movelh_ps(hi, spin_hi), f3 = _mm_movehl_ps(spin_hi, hi);
    const __m128 r[4][4] = {{a0, b0, e0, f0}, {a1, b1, e1, f1}, {a2, b2, e2, f2}, {a3, b3, e3, f3}};
    char* o = reinterpret_cast<char*>(made) + static_cast<ptrdiff_t>(first) * 60;
    const ptrdiff_t stride = static_cast<ptrdiff_t>(step) * 60;
    auto record = [&](int k) {
      for (int c = 0; c < 3; ++c) _mm_storeu_ps(reinterpret_cast<float*>(o + 16 * c), r[k][c]);
      if (step == 1) {
        _mm_storeu_ps(reinterpret_cast<float*>(o + 48), r[k][3]);
      } else {
        _mm_storel_pi(reinterpret_cast<__m64*>(o + 48), r[k][3]);  // additive (and its padding), kind
        _mm_store_ss(reinterpret_cast<float*>(o + 56), _mm_movehl_ps(r[k][3], r[k][3]));
      }
      o += stride;
    };
    if (bits == 0xF) {
      for (int k = 0; k < 4; ++k) record(k);
      return;
    }
    for (int k = 0; k < 4; ++k)
      if (bits & (1 << k)) record(k);
  }

#if defined(FX_WIDE_LANES)
  // Eight fields of eight lanes in, the eight lanes' fields out.
  FX_WIDE __attribute__((always_inline)) static void transpose8(__m256 r[8]) {
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
  }

  // As put4, eight lanes: a record's first 32 bytes and its last 28 (with
  // four more that fall on the next record, written after it, or past the
  // last). A streak's second records would fall on the next pair's first:
  // they end with an 8- and a 4-byte store.
  FX_WIDE __attribute__((always_inline)) void put8_records(int32_t first, int32_t step, int bits, __m256 px, __m256 py,
                                                           __m256 pz, __m256 sx, __m256 sy, __m256 sz, __m256 size,
                                                           __m256 c0, __m256 c1, __m256 c2, __m256 alpha, __m256 cell,
                                                           __m256 additive, __m256 kind, __m256 spin, bool spill) {
    __m256 a[8] = {px, py, pz, sx, sy, sz, size, c0};
    __m256 b[8] = {c1, c2, alpha, cell, additive, kind, spin, spin};  // the last four bytes spill
    transpose8(a);
    transpose8(b);
    char* o = reinterpret_cast<char*>(made) + static_cast<ptrdiff_t>(first) * 60;
    const ptrdiff_t stride = static_cast<ptrdiff_t>(step) * 60;
    for (int k = 0; k < 8; ++k) {
      if (!(bits & (1 << k))) continue;
      _mm256_storeu_ps(reinterpret_cast<float*>(o), a[k]);
      if (spill) {
        _mm256_storeu_ps(reinterpret_cast<float*>(o + 32), b[k]);
      } else {
        const __m128 high = _mm256_extractf128_ps(b[k], 1);
        _mm_storeu_ps(reinterpret_cast<float*>(o + 32), _mm256_castps256_ps128(b[k]));
        _mm_storel_pi(reinterpret_cast<__m64*>(o + 48), high);
        _mm_store_ss(reinterpret_cast<float*>(o + 56), _mm_movehl_ps(high, high));
      }
      o += stride;
    }
  }
#endif

  FxEmitterPool& pool_;
  FxBillboard* made;
  bool streak_;
  __m128 back_, cell_, additive_, front_kind_, back_kind_;
  int32_t made_ = 0;
};

// age_and_cull of one slot.
void age_slot(FxEmitter& e, const StepPlan& s, int32_t i) {
  FxParticleSlots& P = e.particles;
  const int32_t old = P.age[i];
  P.clock[i] = static_cast<int32_t>(static_cast<uint32_t>(P.clock[i]) + 1u);
  P.age[i] = static_cast<int32_t>(static_cast<uint32_t>(old) + 1u);
  bool dies = false;
  if (old >= P.life[i]) {
    if (P.life[i] == kFxImmortal)
      P.life[i] = INT32_MAX;
    else
      dies = true;
  }
  if (P.mode[i] == FX_MODE_LEADER && e.particle_count == 1 && old != 0) dies = true;
  if (s.die_at_centre) {
    const Vec3 d = sub({P.position[0][i], P.position[1][i], P.position[2][i]}, e.centre);
    if (d.x * d.x + d.y * d.y + d.z * d.z < 2.0f) dies = true;
  }
  if (dies) {
    P.live[i] = 0;
    --e.particle_count;
  }
}

// age_and_cull of the live slots (bits) of i..i+3 in slot order, from their
// age, life, clock and mode as read before the step and their new position.
// A leader's death reads the live count as the particles before it leave
// it, so a group with a leader ages one by one.
inline void age_four(FxEmitter& e, const StepPlan& s, int32_t i, int bits, __m128i live, __m128i age, __m128i life,
                     __m128i clock, __m128i mode, __m128 px, __m128 py, __m128 pz) {
  FxParticleSlots& P = e.particles;
  const int leaders = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(mode, _mm_set1_epi32(FX_MODE_LEADER))));
  if (leaders & bits) {
    for (int k = 0; k < 4; ++k)
      if (bits & (1 << k)) age_slot(e, s, i + k);
    return;
  }
  const bool all = bits == 0xF;
  const __m128i one = _mm_set1_epi32(1);
  const __m128i expired = _mm_andnot_si128(_mm_cmpgt_epi32(life, age), _mm_set1_epi32(-1));  // age >= life
  const __m128i immortal = _mm_cmpeq_epi32(life, _mm_set1_epi32(kFxImmortal));
  const __m128i waking = _mm_and_si128(expired, immortal);
  const __m128i new_life = pick(waking, _mm_set1_epi32(INT32_MAX), life);
  __m128 dies = _mm_castsi128_ps(_mm_andnot_si128(immortal, expired));
  if (s.die_at_centre) {
    const __m128 dx = _mm_sub_ps(px, _mm_set1_ps(e.centre.x)), dy = _mm_sub_ps(py, _mm_set1_ps(e.centre.y)),
                 dz = _mm_sub_ps(pz, _mm_set1_ps(e.centre.z));
    const __m128 sq = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    dies = _mm_or_ps(dies, _mm_cmplt_ps(sq, _mm_set1_ps(2.0f)));
  }
  store4(P.age, i, _mm_add_epi32(age, one), live, all);
  store4(P.life, i, new_life, live, all);
  store4(P.clock, i, _mm_add_epi32(clock, one), live, all);
  const int dying = _mm_movemask_ps(dies) & bits;
  if (!dying) return;
  for (int k = 0; k < 4; ++k)
    if (dying & (1 << k)) {
      P.live[i + k] = 0;
      --e.particle_count;
    }
}

// speed_rules, accelerate and carried of a moving plan that is not a leaf,
// four slots side by side: the same float operations in the same order,
// lane by lane (the library builds without contraction, so no step is
// fused), and the selects give what the scalar comparisons give, NaN
// included. Free slots are worked through and nothing of them is kept. The
// live particles' previous, position, velocity and spin are written back,
// their billboards made (unless `made` is null) and the particles aged.
void move_by_fours(FxEmitter& e, const StepPlan& s, const RawDraws& w, const LaneInputs& L, BillboardMaker* made) {
  FxParticleSlots& P = e.particles;
  const EffectDef& d = *s.d;
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
  const __m128 lo_all = _mm_set1_ps(s.lo), hi_all = _mm_set1_ps(s.hi);
  const __m128 heavy_all = _mm_set1_ps(s.heavy), heavy900_all = _mm_set1_ps(s.heavy900);
  const __m128 hundred = _mm_set1_ps(100.0f);
  const __m128 f0 = _mm_set1_ps(d.forces[0]), f2 = _mm_set1_ps(d.forces[2]);
  const __m128 f3 = _mm_set1_ps(d.forces[3]), f5 = _mm_set1_ps(d.forces[5]);
  const __m128 force_b = _mm_set1_ps(d.force_b), force_a = _mm_set1_ps(d.force_a);
  const __m128 fbx = _mm_set1_ps(s.forces.force_b.x), fby = _mm_set1_ps(s.forces.force_b.y),
               fbz = _mm_set1_ps(s.forces.force_b.z);
  const __m128 fax = _mm_set1_ps(s.forces.force_a.x), fay = _mm_set1_ps(s.forces.force_a.y),
               faz = _mm_set1_ps(s.forces.force_a.z);
  const __m128 cx = _mm_set1_ps(e.centre.x), cy = _mm_set1_ps(e.centre.y), cz = _mm_set1_ps(e.centre.z);
  const __m128 range = _mm_set1_ps(d.force_b_range);
  const __m128 mx = _mm_set1_ps(e.motion.x), my = _mm_set1_ps(e.motion.y), mz = _mm_set1_ps(e.motion.z);
  const bool b_on = !d.force_b_off, a_on = !d.force_a_off, radial = d.force_b_radial;
  const bool turn_a = a_on && (s.flutter_phase || s.random_yaw);
  const __m128i carry_all = s.detached ? _mm_setzero_si128() : _mm_set1_epi32(-1);
  // Read before the loop: a group's ageing frees only its own slots.
  uint32_t words[kFxParticles / 16];
  live_words(P, words);
  for (int32_t i = 0; i < kFxParticles; i += 4) {
    const int bits = static_cast<int>((words[i / 16] >> (i % 16)) & 0xFu);
    if (!bits) continue;
    const bool all = bits == 0xF;
    const __m128i live_i = lane_mask(bits);
    const __m128 live = _mm_castsi128_ps(live_i);
    const __m128i age = load4(P.age, i), life = load4(P.life, i), clock = load4(P.clock, i), mode = load4(P.mode, i);
    const __m128 px0 = _mm_loadu_ps(P.position[0] + i), py0 = _mm_loadu_ps(P.position[1] + i),
                 pz0 = _mm_loadu_ps(P.position[2] + i);
    __m128 x = _mm_loadu_ps(P.velocity[0] + i), y = _mm_loadu_ps(P.velocity[1] + i),
           z = _mm_loadu_ps(P.velocity[2] + i);
    __m128 ax = _mm_loadu_ps(P.gravity[0] + i), ay = _mm_loadu_ps(P.gravity[1] + i),
           az = _mm_loadu_ps(P.gravity[2] + i);
    auto lane = [&](const float* v) { return _mm_load_ps(v + i); };
    const __m128 g = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
    const __m128 f = s.speed_curve ? lane(L.f) : g;
    const __m128 lo = s.lo_curve ? lane(L.lo) : lo_all, hi = s.hi_curve ? lane(L.hi) : hi_all;
    const __m128 scale = _mm_div_ps(_mm_min_ps(_mm_max_ps(f, lo), hi), g);
    const __m128 moving = _mm_cmpneq_ps(g, zero);
    x = _mm_and_ps(moving, _mm_mul_ps(x, scale));
    y = _mm_and_ps(moving, _mm_mul_ps(y, scale));
    z = _mm_and_ps(moving, _mm_mul_ps(z, scale));
    const __m128 heavy = s.mass_curve ? lane(L.heavy) : heavy_all;
    const __m128 heavy900 = s.mass_curve ? lane(L.heavy900) : heavy900_all;
    if (b_on) {
      const __m128 spread = s.force_b_curve ? lane(L.spread_b) : f2;
      const __m128 m = _mm_add_ps(_mm_mul_ps(unit_spread(w.b + i), spread), f0);
      const __m128 k = _mm_div_ps(_mm_mul_ps(_mm_max_ps(m, zero), force_b), heavy900);
      if (radial) {
        const __m128 rx = _mm_sub_ps(px0, cx), ry = _mm_sub_ps(py0, cy), rz = _mm_sub_ps(pz0, cz);
        const __m128 sq = _mm_add_ps(_mm_add_ps(_mm_mul_ps(rx, rx), _mm_mul_ps(ry, ry)), _mm_mul_ps(rz, rz));
        const __m128 near = _mm_cmplt_ps(_mm_sqrt_ps(sq), range);
        // unit(): from x 1/sqrt(sq) when sq > 0, else from itself.
        const __m128 positive = _mm_cmpgt_ps(sq, zero);
        const __m128 inv = _mm_div_ps(one, _mm_sqrt_ps(sq));
        const __m128 ux = pick(positive, _mm_mul_ps(rx, inv), rx), uy = pick(positive, _mm_mul_ps(ry, inv), ry),
                     uz = pick(positive, _mm_mul_ps(rz, inv), rz);
        ax = pick(near, _mm_add_ps(ax, _mm_mul_ps(ux, k)), ax);
        ay = pick(near, _mm_add_ps(ay, _mm_mul_ps(uy, k)), ay);
        az = pick(near, _mm_add_ps(az, _mm_mul_ps(uz, k)), az);
      } else {
        ax = _mm_add_ps(ax, _mm_mul_ps(fbx, k));
        ay = _mm_add_ps(ay, _mm_mul_ps(fby, k));
        az = _mm_add_ps(az, _mm_mul_ps(fbz, k));
      }
    }
    if (a_on) {
      const __m128 spread = s.force_a_curve ? lane(L.spread_a) : f5;
      const __m128 k = _mm_mul_ps(_mm_max_ps(_mm_add_ps(_mm_mul_ps(unit_spread(w.a + i), spread), f3), zero), force_a);
      const __m128 kf = s.flutter_phase ? _mm_div_ps(_mm_mul_ps(k, lane(L.sway0)), heavy900) : _mm_div_ps(k, heavy900);
      const __m128 ux = turn_a ? lane(L.along[0]) : fax, uy = turn_a ? lane(L.along[1]) : fay,
                   uz = turn_a ? lane(L.along[2]) : faz;
      ax = _mm_add_ps(ax, _mm_mul_ps(ux, kf));
      ay = _mm_add_ps(ay, _mm_mul_ps(uy, kf));
      az = _mm_add_ps(az, _mm_mul_ps(uz, kf));
    }
    x = _mm_add_ps(x, ax);
    y = _mm_add_ps(y, ay);
    z = _mm_add_ps(z, az);
    const __m128 q = _mm_div_ps(_mm_div_ps(_mm_add_ps(f3, _mm_mul_ps(unit_spread(w.drag + i), f5)), heavy), hundred);
    const __m128 drag = _mm_andnot_ps(_mm_cmplt_ps(q, zero), _mm_mul_ps(_mm_min_ps(q, one), half));
    const __m128 keep = _mm_sub_ps(one, drag);
    x = _mm_mul_ps(x, keep);
    y = _mm_mul_ps(y, keep);
    z = _mm_mul_ps(z, keep);
    // Carried lanes add the emitter's motion; the others keep the sum.
    const __m128 carried_mask =
        _mm_castsi128_ps(_mm_andnot_si128(_mm_cmpeq_epi32(age, _mm_setzero_si128()), carry_all));
    const __m128 px = _mm_add_ps(px0, x), py = _mm_add_ps(py0, y), pz = _mm_add_ps(pz0, z);
    const __m128 nx = pick(carried_mask, _mm_add_ps(px, mx), px), ny = pick(carried_mask, _mm_add_ps(py, my), py),
                 nz = pick(carried_mask, _mm_add_ps(pz, mz), pz);
    store4(P.previous[0], i, px0, live, all);
    store4(P.previous[1], i, py0, live, all);
    store4(P.previous[2], i, pz0, live, all);
    store4(P.position[0], i, nx, live, all);
    store4(P.position[1], i, ny, live, all);
    store4(P.position[2], i, nz, live, all);
    store4(P.velocity[0], i, x, live, all);
    store4(P.velocity[1], i, y, live, all);
    store4(P.velocity[2], i, z, live, all);
    const __m128 sp = spin4(P, i, live, all);
    if (made) made->put(P, i, bits, mode, sp, nx, ny, nz, x, y, z, px0, py0, pz0);
    age_four(e, s, i, bits, live_i, age, life, clock, mode, nx, ny, nz);
  }
}

#if defined(FX_WIDE_LANES)

// Masks here are whole lanes of ones or zeros, so a blend picks as pick does.
FX_WIDE inline __m256 pick8(__m256 mask, __m256 yes, __m256 no) { return _mm256_blendv_ps(no, yes, mask); }
FX_WIDE inline __m256i load8(const int32_t* field, int32_t i) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(field + i));
}
FX_WIDE inline void store8(float* field, int32_t i, __m256 v, __m256 live, bool all) {
  _mm256_storeu_ps(field + i, all ? v : pick8(live, v, _mm256_loadu_ps(field + i)));
}
FX_WIDE inline void store8(int32_t* field, int32_t i, __m256i v, __m256i live, bool all) {
  auto* at = reinterpret_cast<__m256i*>(field + i);
  _mm256_storeu_si256(at, all ? v : _mm256_blendv_epi8(_mm256_loadu_si256(at), v, live));
}
FX_WIDE inline __m256 unit_spread8(const int32_t* raw) {
  const __m256 lo = _mm256_set1_ps(-1.0f), hi = _mm256_set1_ps(1.0f);
  const __m256 f = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(raw))),
                                 _mm256_set1_ps(3.0518509e-5f));
  const __m256 v = _mm256_add_ps(lo, _mm256_mul_ps(_mm256_sub_ps(hi, lo), f));
  return _mm256_max_ps(lo, _mm256_min_ps(hi, v));
}
FX_WIDE inline __m256 wrap_pi8(__m256 a) {
  const __m256 pi = _mm256_set1_ps(kPi), minus_pi = _mm256_set1_ps(-kPi), turn = _mm256_set1_ps(2.0f * kPi);
  const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a);
  a = _mm256_and_ps(_mm256_cmp_ps(magnitude, _mm256_set1_ps(std::numeric_limits<float>::infinity()), _CMP_LT_OS), a);
  for (__m256 m = _mm256_cmp_ps(a, pi, _CMP_GT_OS); _mm256_movemask_ps(m); m = _mm256_cmp_ps(a, pi, _CMP_GT_OS))
    a = pick8(m, _mm256_sub_ps(a, turn), a);
  for (__m256 m = _mm256_cmp_ps(a, minus_pi, _CMP_LT_OS); _mm256_movemask_ps(m);
       m = _mm256_cmp_ps(a, minus_pi, _CMP_LT_OS))
    a = pick8(m, _mm256_add_ps(a, turn), a);
  return a;
}
FX_WIDE inline __m128 low4(__m256 v) { return _mm256_castps256_ps128(v); }
FX_WIDE inline __m128 high4(__m256 v) { return _mm256_extractf128_ps(v, 1); }
FX_WIDE inline __m128i low4(__m256i v) { return _mm256_castsi256_si128(v); }
FX_WIDE inline __m128i high4(__m256i v) { return _mm256_extracti128_si256(v, 1); }

// age_four of slots i..i+7; a group with a leader takes its halves in turn.
FX_WIDE inline void age_eight(FxEmitter& e, const StepPlan& s, int32_t i, int bits, __m256i live, __m256i age,
                              __m256i life, __m256i clock, __m256i mode, __m256 px, __m256 py, __m256 pz) {
  const __m256i leader = _mm256_cmpeq_epi32(mode, _mm256_set1_epi32(FX_MODE_LEADER));
  if (_mm256_movemask_ps(_mm256_castsi256_ps(leader)) & bits) {
    const int low = bits & 0xF, high = bits >> 4;
    if (low)
      age_four(e, s, i, low, low4(live), low4(age), low4(life), low4(clock), low4(mode), low4(px), low4(py), low4(pz));
    if (high)
      age_four(e, s, i + 4, high, high4(live), high4(age), high4(life), high4(clock), high4(mode), high4(px), high4(py),
               high4(pz));
    return;
  }
  FxParticleSlots& P = e.particles;
  const bool all = bits == 0xFF;
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i expired = _mm256_andnot_si256(_mm256_cmpgt_epi32(life, age), _mm256_set1_epi32(-1));  // age >= life
  const __m256i immortal = _mm256_cmpeq_epi32(life, _mm256_set1_epi32(kFxImmortal));
  const __m256i waking = _mm256_and_si256(expired, immortal);
  const __m256i new_life = _mm256_blendv_epi8(life, _mm256_set1_epi32(INT32_MAX), waking);
  __m256 dies = _mm256_castsi256_ps(_mm256_andnot_si256(immortal, expired));
  if (s.die_at_centre) {
    const __m256 dx = _mm256_sub_ps(px, _mm256_set1_ps(e.centre.x)), dy = _mm256_sub_ps(py, _mm256_set1_ps(e.centre.y)),
                 dz = _mm256_sub_ps(pz, _mm256_set1_ps(e.centre.z));
    const __m256 sq = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), _mm256_mul_ps(dz, dz));
    dies = _mm256_or_ps(dies, _mm256_cmp_ps(sq, _mm256_set1_ps(2.0f), _CMP_LT_OS));
  }
  store8(P.age, i, _mm256_add_epi32(age, one), live, all);
  store8(P.life, i, new_life, live, all);
  store8(P.clock, i, _mm256_add_epi32(clock, one), live, all);
  const int dying = _mm256_movemask_ps(dies) & bits;
  if (!dying) return;
  for (int k = 0; k < 8; ++k)
    if (dying & (1 << k)) {
      P.live[i + k] = 0;
      --e.particle_count;
    }
}

// move_by_fours eight slots at a time, for processors with AVX2: the same
// float operations lane by lane (AVX2 brings no fused multiply and add, and
// the library builds without contraction anyway), so both give the same
// bits; the ageing takes each half in turn.
FX_WIDE void move_by_eights(FxEmitter& e, const StepPlan& s, const RawDraws& w, const LaneInputs& L,
                            BillboardMaker* made) {
  FxParticleSlots& P = e.particles;
  const EffectDef& d = *s.d;
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), half = _mm256_set1_ps(0.5f);
  const __m256 lo_all = _mm256_set1_ps(s.lo), hi_all = _mm256_set1_ps(s.hi);
  const __m256 heavy_all = _mm256_set1_ps(s.heavy), heavy900_all = _mm256_set1_ps(s.heavy900);
  const __m256 hundred = _mm256_set1_ps(100.0f);
  const __m256 f0 = _mm256_set1_ps(d.forces[0]), f2 = _mm256_set1_ps(d.forces[2]);
  const __m256 f3 = _mm256_set1_ps(d.forces[3]), f5 = _mm256_set1_ps(d.forces[5]);
  const __m256 force_b = _mm256_set1_ps(d.force_b), force_a = _mm256_set1_ps(d.force_a);
  const __m256 fbx = _mm256_set1_ps(s.forces.force_b.x), fby = _mm256_set1_ps(s.forces.force_b.y),
               fbz = _mm256_set1_ps(s.forces.force_b.z);
  const __m256 fax = _mm256_set1_ps(s.forces.force_a.x), fay = _mm256_set1_ps(s.forces.force_a.y),
               faz = _mm256_set1_ps(s.forces.force_a.z);
  const __m256 cx = _mm256_set1_ps(e.centre.x), cy = _mm256_set1_ps(e.centre.y), cz = _mm256_set1_ps(e.centre.z);
  const __m256 range = _mm256_set1_ps(d.force_b_range);
  const __m256 mx = _mm256_set1_ps(e.motion.x), my = _mm256_set1_ps(e.motion.y), mz = _mm256_set1_ps(e.motion.z);
  const bool b_on = !d.force_b_off, a_on = !d.force_a_off, radial = d.force_b_radial;
  const bool turn_a = a_on && (s.flutter_phase || s.random_yaw);
  const __m256i carry_all = s.detached ? _mm256_setzero_si256() : _mm256_set1_epi32(-1);
  const __m256i lane_bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  uint32_t words[kFxParticles / 16];
  live_words(P, words);
  for (int32_t i = 0; i < kFxParticles; i += 8) {
    const int bits = static_cast<int>((words[i / 16] >> (i % 16)) & 0xFFu);
    if (!bits) continue;
    const bool all = bits == 0xFF;
    const __m256i live_i = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(bits), lane_bits), lane_bits);
    const __m256 live = _mm256_castsi256_ps(live_i);
    const __m256i age = load8(P.age, i), life = load8(P.life, i), clock = load8(P.clock, i), mode = load8(P.mode, i);
    const __m256 px0 = _mm256_loadu_ps(P.position[0] + i), py0 = _mm256_loadu_ps(P.position[1] + i),
                 pz0 = _mm256_loadu_ps(P.position[2] + i);
    __m256 x = _mm256_loadu_ps(P.velocity[0] + i), y = _mm256_loadu_ps(P.velocity[1] + i),
           z = _mm256_loadu_ps(P.velocity[2] + i);
    __m256 ax = _mm256_loadu_ps(P.gravity[0] + i), ay = _mm256_loadu_ps(P.gravity[1] + i),
           az = _mm256_loadu_ps(P.gravity[2] + i);
    const __m256 g =
        _mm256_sqrt_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, x), _mm256_mul_ps(y, y)), _mm256_mul_ps(z, z)));
    const __m256 f = s.speed_curve ? _mm256_loadu_ps(L.f + i) : g;
    const __m256 lo = s.lo_curve ? _mm256_loadu_ps(L.lo + i) : lo_all;
    const __m256 hi = s.hi_curve ? _mm256_loadu_ps(L.hi + i) : hi_all;
    const __m256 scale = _mm256_div_ps(_mm256_min_ps(_mm256_max_ps(f, lo), hi), g);
    const __m256 moving = _mm256_cmp_ps(g, zero, _CMP_NEQ_UQ);
    x = _mm256_and_ps(moving, _mm256_mul_ps(x, scale));
    y = _mm256_and_ps(moving, _mm256_mul_ps(y, scale));
    z = _mm256_and_ps(moving, _mm256_mul_ps(z, scale));
    const __m256 heavy = s.mass_curve ? _mm256_loadu_ps(L.heavy + i) : heavy_all;
    const __m256 heavy900 = s.mass_curve ? _mm256_loadu_ps(L.heavy900 + i) : heavy900_all;
    if (b_on) {
      const __m256 spread = s.force_b_curve ? _mm256_loadu_ps(L.spread_b + i) : f2;
      const __m256 m = _mm256_add_ps(_mm256_mul_ps(unit_spread8(w.b + i), spread), f0);
      const __m256 k = _mm256_div_ps(_mm256_mul_ps(_mm256_max_ps(m, zero), force_b), heavy900);
      if (radial) {
        const __m256 rx = _mm256_sub_ps(px0, cx), ry = _mm256_sub_ps(py0, cy), rz = _mm256_sub_ps(pz0, cz);
        const __m256 sq =
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(rx, rx), _mm256_mul_ps(ry, ry)), _mm256_mul_ps(rz, rz));
        const __m256 near = _mm256_cmp_ps(_mm256_sqrt_ps(sq), range, _CMP_LT_OS);
        const __m256 positive = _mm256_cmp_ps(sq, zero, _CMP_GT_OS);
        const __m256 inv = _mm256_div_ps(one, _mm256_sqrt_ps(sq));
        const __m256 ux = pick8(positive, _mm256_mul_ps(rx, inv), rx), uy = pick8(positive, _mm256_mul_ps(ry, inv), ry),
                     uz = pick8(positive, _mm256_mul_ps(rz, inv), rz);
        ax = pick8(near, _mm256_add_ps(ax, _mm256_mul_ps(ux, k)), ax);
        ay = pick8(near, _mm256_add_ps(ay, _mm256_mul_ps(uy, k)), ay);
        az = pick8(near, _mm256_add_ps(az, _mm256_mul_ps(uz, k)), az);
      } else {
        ax = _mm256_add_ps(ax, _mm256_mul_ps(fbx, k));
        ay = _mm256_add_ps(ay, _mm256_mul_ps(fby, k));
        az = _mm256_add_ps(az, _mm256_mul_ps(fbz, k));
      }
    }
    if (a_on) {
      const __m256 spread = s.force_a_curve ? _mm256_loadu_ps(L.spread_a + i) : f5;
      const __m256 k =
          _mm256_mul_ps(_mm256_max_ps(_mm256_add_ps(_mm256_mul_ps(unit_spread8(w.a + i), spread), f3), zero), force_a);
      const __m256 kf = s.flutter_phase ? _mm256_div_ps(_mm256_mul_ps(k, _mm256_loadu_ps(L.sway0 + i)), heavy900)
                                        : _mm256_div_ps(k, heavy900);
      const __m256 ux = turn_a ? _mm256_loadu_ps(L.along[0] + i) : fax;
      const __m256 uy = turn_a ? _mm256_loadu_ps(L.along[1] + i) : fay;
      const __m256 uz = turn_a ? _mm256_loadu_ps(L.along[2] + i) : faz;
      ax = _mm256_add_ps(ax, _mm256_mul_ps(ux, kf));
      ay = _mm256_add_ps(ay, _mm256_mul_ps(uy, kf));
      az = _mm256_add_ps(az, _mm256_mul_ps(uz, kf));
    }
    x = _mm256_add_ps(x, ax);
    y = _mm256_add_ps(y, ay);
    z = _mm256_add_ps(z, az);
    const __m256 q =
        _mm256_div_ps(_mm256_div_ps(_mm256_add_ps(f3, _mm256_mul_ps(unit_spread8(w.drag + i), f5)), heavy), hundred);
    const __m256 drag =
        _mm256_andnot_ps(_mm256_cmp_ps(q, zero, _CMP_LT_OS), _mm256_mul_ps(_mm256_min_ps(q, one), half));
    const __m256 keep = _mm256_sub_ps(one, drag);
    x = _mm256_mul_ps(x, keep);
    y = _mm256_mul_ps(y, keep);
    z = _mm256_mul_ps(z, keep);
    const __m256 carried_mask =
        _mm256_castsi256_ps(_mm256_andnot_si256(_mm256_cmpeq_epi32(age, _mm256_setzero_si256()), carry_all));
    const __m256 px = _mm256_add_ps(px0, x), py = _mm256_add_ps(py0, y), pz = _mm256_add_ps(pz0, z);
    const __m256 nx = pick8(carried_mask, _mm256_add_ps(px, mx), px),
                 ny = pick8(carried_mask, _mm256_add_ps(py, my), py),
                 nz = pick8(carried_mask, _mm256_add_ps(pz, mz), pz);
    store8(P.previous[0], i, px0, live, all);
    store8(P.previous[1], i, py0, live, all);
    store8(P.previous[2], i, pz0, live, all);
    store8(P.position[0], i, nx, live, all);
    store8(P.position[1], i, ny, live, all);
    store8(P.position[2], i, nz, live, all);
    store8(P.velocity[0], i, x, live, all);
    store8(P.velocity[1], i, y, live, all);
    store8(P.velocity[2], i, z, live, all);
    const __m256 sp =
        wrap_pi8(_mm256_and_ps(live, _mm256_add_ps(_mm256_loadu_ps(P.spin + i), _mm256_loadu_ps(P.spin_rate + i))));
    store8(P.spin, i, sp, live, all);
    if (made) made->put8(P, i, bits, mode, sp, nx, ny, nz, x, y, z, px0, py0, pz0);
    age_eight(e, s, i, bits, live_i, age, life, clock, mode, nx, ny, nz);
  }
}
#else
void move_by_eights(FxEmitter& e, const StepPlan& s, const RawDraws& w, const LaneInputs& L, BillboardMaker* made) {
  move_by_fours(e, s, w, L, made);
}
#endif

// One step of a staged emitter that moves and is not a leaf, with `live`
// live slots: the draws in slot order first (they depend on the plan alone), the curves and turns
// that differ between particles, then the colours and scales (they read
// nothing the move writes, and the billboards need them), then one pass
// that moves, makes the billboards and ages.
void step_slots(FxEmitterPool& pool, FxEmitter& e, const StepPlan& s, int32_t live) {
  RawDraws w;
  take_raw_draws(s, e.random, e.particles.live, w);
  uint32_t words[kFxParticles / 16];
  live_words(e.particles, words);
  LaneInputs L;
  lane_inputs(s, e.particles, words, w.yaw, L);
  if (s.colours) colours_all(*s.d, e.particles, words);
  const bool wide = fx_wide_lanes();
  if (s.hidden) {
    wide ? move_by_eights(e, s, w, L, nullptr) : move_by_fours(e, s, w, L, nullptr);
  } else {
    BillboardMaker made(s, pool, s.streak ? 2 * live : live);
    wide ? move_by_eights(e, s, w, L, &made) : move_by_fours(e, s, w, L, &made);
    made.finish();
  }
}
#endif

// One step of one particle, all stages at once.
void step(FxEmitterPool& pool, FxEmitter& e, const StepPlan& s, FxParticle& p) {
  const Vec3 previous = p.position;
  Vec3 position = previous;
  Vec3 velocity = speed_rules(s, p, p.velocity);
  bool moves = s.moves;
  if (moves && s.leaf && position.y <= 0.05f) {
    position.y = 0.05f;
    p.spin_rate = 0.0f;
    moves = false;
  }
  if (moves) {
    uint32_t r = e.random;
    const ForceDraws w = take_draws(s, r);
    velocity = accelerate(e, s, p, position, velocity, w);
    if (s.leaf) velocity = flutter(pool, r, p, position.y, velocity);
    e.random = r;
    position = carried(e, s, p, position, velocity);
  }
  p.previous = previous;
  p.position = position;
  p.velocity = velocity;
  finish_moved(pool, e, s, p);
}

// One step of a record of its own definition.
void integrate(FxEmitterPool& pool, FxEmitter& e, FxParticle& p) { step(pool, e, make_plan(pool, e, p.particle), p); }

}  // namespace

void fx_particle_integrate(FxEmitterPool& pool, FxEmitter& e, int32_t slot) {
  FxParticle p = e.particles.get(slot);
  integrate(pool, e, p);
  e.particles.put(slot, p);
}

// The particles of an emitter step in slot order. A moving emitter that is
// not a leaf and whose particles share its definition steps four slots at a
// time, stage by stage (step_slots). Particles share only the emitter's
// generator (its draws are taken in slot order in a stage of their own), the
// live count (aged in slot order) and the billboard list (filled in slot
// order), so the results are those of stepping them one by one, to the bit.
// The leaf flutter draws by its timer, and a particle of another definition
// needs its own plan: such emitters, and frozen ones, step records taken out
// of the slots and put back.
void fx_particles_step(FxEmitterPool& pool, FxEmitter& e) {
  const StepPlan s = make_plan(pool, e, e.particle);
  FxParticleSlots& P = e.particles;
  // Without branches: nearly every slot is live, in no order a guess follows.
  int32_t n = 0;
  uint32_t other = 0;  // a live particle of another definition
#if defined(__SSE2__)
  {
    uint32_t words[kFxParticles / 16];
    live_words(P, words);
    const __m128i own = _mm_set1_epi32(e.particle);
    for (int32_t i = 0; i < kFxParticles; i += 4) {
      const uint32_t bits = (words[i / 16] >> (i % 16)) & 0xFu;
      const uint32_t same =
          static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(load4(P.particle, i), own))));
      n += kFourBits[bits];
      other |= bits & ~same;
    }
  }
#else
  for (int32_t i = 0; i < kFxParticles; ++i) {
    const uint32_t on = P.live[i] != 0;
    n += static_cast<int32_t>(on);
    other |= on & static_cast<uint32_t>(P.particle[i] != e.particle);
  }
#endif
  if (n == 0) return;
  const bool staged = !s.leaf && !other;
#if defined(__SSE2__)
  if (staged && s.moves) {
    step_slots(pool, e, s, n);
    return;
  }
#endif
  int32_t slots[kFxParticles];
  n = 0;
  for (int32_t i = 0; i < kFxParticles; ++i)
    if (P.live[i]) slots[n++] = i;
  union Records {
    Records() {}
    FxParticle r[kFxParticles];
  } records;
  FxParticle* live[kFxParticles];
  for (int32_t i = 0; i < n; ++i) live[i] = new (&records.r[i]) FxParticle(P.get(slots[i]));
  if (!staged) {
    for (int32_t i = 0; i < n; ++i) {
      FxParticle& p = *live[i];
      if (p.particle == e.particle)
        step(pool, e, s, p);
      else
        integrate(pool, e, p);
    }
  } else {
    ForceDraws w[kFxParticles];
    if (s.moves) {
      uint32_t r = e.random;
      for (int32_t i = 0; i < n; ++i) w[i] = take_draws(s, r);
      e.random = r;
    }
    for (int32_t i = 0; i < n; ++i) {
      FxParticle& p = *live[i];
      const Vec3 previous = p.position;
      Vec3 velocity = speed_rules(s, p, p.velocity);
      Vec3 position = previous;
      if (s.moves) {
        velocity = accelerate(e, s, p, previous, velocity, w[i]);
        position = carried(e, s, p, previous, velocity);
      }
      p.previous = previous;
      p.position = position;
      p.velocity = velocity;
    }
    // Each particle's finish touches only itself but for the ageing, which
    // runs in slot order and reads nothing the others' finishes write.
    for (int32_t i = 0; i < n; ++i) finish_moved(pool, e, s, *live[i]);
  }
  for (int32_t i = 0; i < n; ++i) P.put(slots[i], *live[i]);
}

void fx_particle_spawn(FxEmitterPool& pool, FxEmitter& e, int32_t slot) {
  FxParticle p = e.particles.get(slot);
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

  const Vec3 origin = e.position;
  Mat4 m0 = e.matrix;
  if (e.shape_scale.x != 0.0f || e.shape_scale.y != 0.0f || e.shape_scale.z != 0.0f) {
    Mat4 s;
    mat4_scaling(&s, e.shape_scale.x, e.shape_scale.y, e.shape_scale.z);
    mat4_mul(&m0, s, e.matrix);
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
      p.position = add(origin, apply_point(m0, local));
      n = base_direction(k, q, d.shape_axis, m0, local, normal, sub(p.position, origin));
    }
  }
  if (e.options & FX_OPT_BURST_POINT) {
    const float a = rnd(r, 0.0f, kPi), b = rnd(r, -kPi, kPi);
    const Vec3 v = fx_turned(fx_turned({d.burst_radius, 0.0f, 0.0f}, b, mat4_rotation_z), a, mat4_rotation_y);
    p.position = add(origin, apply_point(m0, v));
  }
  if (e.options & FX_OPT_BURST) {
    const float a = rnd(r, 0.0f, kPi), b = rnd(r, -kPi, kPi);
    const Vec3 v = fx_turned(fx_turned({0.3f * d.burst_radius, 0.0f, 0.0f}, b, mat4_rotation_z), a, mat4_rotation_y);
    p.position = add(add(origin, e.centre), apply_point(m0, v));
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
      const int32_t at = e.next_particle;
      e.next_particle = fx_particle_slot(e);
      ++e.particle_count;
      FxParticle child = p;
      child.velocity = add(mul(c1, 0.1f), jitter);
      const float ja = rnd(r, -1.0f, 1.0f) * 0.1f * d.burst_radius;
      const float jb = rnd(r, -1.0f, 1.0f) * 0.1f * d.burst_radius;
      jitter = add(mul(c2, ja), mul(c3, jb));
      child.position = add(add(c0, mul(c1, 0.1f * static_cast<float>(step))), jitter);
      child.spin = rnd(r, -kPi, kPi);
      integrate(pool, e, child);
      e.particles.put(at, child);
    }
  }
  integrate(pool, e, p);
  e.particles.put(slot, p);
}

bool fx_wide_lanes() {
#if defined(FX_WIDE_LANES)
  static const bool wide = [] {
    const char* v = std::getenv("DUSK_FX_LANES");
    if (v && std::strcmp(v, "4") == 0) return false;
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return wide;
#else
  return false;
#endif
}

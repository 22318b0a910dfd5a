/*
 * Carries a shot from a free pool record through launch to its flight. Launch copies the muzzle
 * frame and derives the kind from the weapon's delivery; each flight step then moves the shot by
 * the rule of its kind. Speed, turn and blast values are read from the mount again each step, so
 * changing a mount also changes its shots in the air. Positions and velocities are fixed point and
 * wrap on overflow.
 */
#include "src/world/combat/shots.h"

#include <algorithm>
#include <bit>

#include "src/world/fighter.h"
#include "src/world/fixed_math_internal.h"
#include "src/world/combat/mounts.h"
#include "src/world/queries.h"
#include "src/world/random_table.h"
#include "src/world/world.h"
#include "src/world/wrap_math.h"

namespace {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

void cross(int64_t out[3], const FixedVec3& a, const FixedVec3& b) {
  const int64_t x[3] = {a.x, a.y, a.z};
  const int64_t y[3] = {b.x, b.y, b.z};
  sim_cross64(out, x, y);  // exact: each product is below 2^62
}

void unit_row(Fixed row[3], const int64_t v[3]) { sim_fixed_normalize(row, v[0], v[1], v[2], kFixedOne); }

int bit_length(UInt128 v) {
  const auto hi = static_cast<uint64_t>(v >> 64);
  return hi != 0 ? 128 - std::countl_zero(hi) : 64 - std::countl_zero(static_cast<uint64_t>(v));
}

}  // namespace

// Works from a copy of forward into a local matrix, so out may overlap an input. Scaling the cross
// products loses only low bits, since just their direction is used.
void sim_frame_from_dir(FixedMat3& out, const FixedVec3& forward, const FixedVec3& up_hint) {
  const FixedVec3 f = forward;
  int64_t r[3];
  cross(r, up_hint, f);
  sim_scale_below_2_30(r);
  FixedMat3 m;
  unit_row(m.m[0], r);
  int64_t v[3];
  cross(v, f, FixedVec3{m.m[0][0], m.m[0][1], m.m[0][2]});
  sim_scale_below_2_30(v);
  unit_row(m.m[1], v);
  sim_fixed_normalize(m.m[2], f.x, f.y, f.z, kFixedOne);
  out = m;
}

// Takes the arctangent of the smaller of dot product and cross length over the larger, so the
// ratio stays within 0..1. With dot -5 and length 5 it gives an eighth turn, 2^29, which the
// negative dot mirrors to 2^31 - 2^29, or 135 degrees.
Angle sim_vector_angle(const FixedVec3& a, const FixedVec3& b) {
  int64_t c[3];
  cross(c, a, b);
  // The dot product of three such products may pass 2^63: kept in 128 bits.
  Int128 d = Int128{a.x} * b.x + Int128{a.y} * b.y + Int128{a.z} * b.z;
  // c and d must shrink by the same shift, or their ratio changes. Below 2^30 the three squares
  // sum to less than 2^62.
  const int n = sim_shift_below_2_30(c);
  if (n > 0) {
    for (int64_t& v : c) v = sim_round_shift64(v, n);
    const Int128 half = Int128{1} << (n - 1);
    d = d >= 0 ? (d + half) >> n : -((half - d) >> n);
  }
  const uint64_t len = sim_isqrt_round(static_cast<uint64_t>(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]));
  // Happens only for a zero input; hi would be 0 in the division below.
  if (d == 0 && len == 0) return 0;
  const UInt128 p = d < 0 ? static_cast<UInt128>(-d) : static_cast<UInt128>(d);
  UInt128 hi = p > len ? p : UInt128{len};
  UInt128 lo = p > len ? UInt128{len} : p;
  if (hi >> 32 != 0) {
    const int shift = bit_length(hi) - 32;
    hi >>= shift;
    lo >>= shift;
  }
  const auto u = static_cast<uint32_t>((lo << 30) / hi);
  const uint32_t g = sim_atan_ratio(u);
  const uint32_t h = p < len ? kQuarterTurn - g : g;
  return d < 0 ? 0x80000000u - h : h;
}

namespace {

constexpr Fixed kBallisticDrop = 892;  // a step's fall of a ballistic shot's velocity
constexpr FixedVec3 kUp{0, kFixedOne, 0};

FixedVec3 forward_row(const FixedMat3& m) { return {m.m[2][0], m.m[2][1], m.m[2][2]}; }

FixedVec3 scaled(const FixedVec3& dir, Fixed len) {
  return {sim_mul(dir.x, len), sim_mul(dir.y, len), sim_mul(dir.z, len)};
}

FixedVec3 normalized(const FixedVec3& v, Fixed len) {
  int32_t out[3];
  sim_fixed_normalize(out, v.x, v.y, v.z, len);
  return {out[0], out[1], out[2]};
}

bool same_point(const FixedVec3& a, const FixedVec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// min(old + rate, top) without overflow.
Fixed capped_speed(Fixed old, Fixed rate, Fixed top) {
  return static_cast<Fixed>(std::min<int64_t>(int64_t{old} + rate, top));
}

const Fighter* target_fighter(const World& w, int32_t target) {
  return target >= 0 && target < 6 ? &w.fighters[target] : nullptr;
}

// Keeps only the old velocity's length and points it along the forward row. From speed 1.0 with
// rate 0.5 and top 2.0 the speed becomes 1.5 and the move is 1.5 + 0.25 = 1.75.
void fly_straight(Shot& s, const WeaponSlot& m) {
  s.origin = s.pos;
  const FixedVec3 fwd = forward_row(s.orient);
  const Fixed old = sim_vec_length(s.vel);
  const Fixed speed = capped_speed(old, m.beam_rate, m.beam_length);
  s.vel = scaled(fwd, speed);
  const Fixed gain = static_cast<Fixed>(std::min<int64_t>(std::max<int64_t>(int64_t{speed} - old, 0), m.beam_rate));
  s.trail_pos = s.prev_pos;
  s.prev_pos = s.pos;
  const FixedVec3 half = scaled(fwd, gain / 2);
  s.pos = {wrap_add(s.pos.x, wrap_add(half.x, s.vel.x)), wrap_add(s.pos.y, wrap_add(half.y, s.vel.y)),
           wrap_add(s.pos.z, wrap_add(half.z, s.vel.z))};
}

void fly_ballistic(Shot& s) {
  s.vel.y = wrap_sub(s.vel.y, kBallisticDrop);
  sim_frame_from_dir(s.orient, s.vel, kUp);
  s.origin = s.pos;
  s.trail_pos = s.prev_pos;
  s.prev_pos = s.pos;
  s.pos = {wrap_add(s.pos.x, s.vel.x), wrap_sub(wrap_add(s.pos.y, s.vel.y), kBallisticDrop / 2),
           wrap_add(s.pos.z, s.vel.z)};
}

// The direction toward d turned from forward f by at most `turn`.
FixedVec3 limited_turn(const FixedVec3& d, const FixedVec3& f, Angle turn) {
  const FixedVec3 u = normalized(d, kFixedOne);
  const Fixed q = sim_round16_wide(SimWide{u.x} * f.x + SimWide{u.y} * f.y + SimWide{u.z} * f.z);
  // p is the part of u along f, which must be a unit vector. e, the unit of the rest, is the side
  // to turn toward, so f cos + e sin is f turned by `turn`.
  const FixedVec3 p = scaled(f, q);
  if (same_point(u, p)) return u;
  const FixedVec3 e = normalized({wrap_sub(u.x, p.x), wrap_sub(u.y, p.y), wrap_sub(u.z, p.z)}, kFixedOne);
  const Fixed c = sim_cos(turn), sn = sim_sin(turn);
  return normalized({wrap_add(sim_mul(f.x, c), sim_mul(e.x, sn)), wrap_add(sim_mul(f.y, c), sim_mul(e.y, sn)),
                     wrap_add(sim_mul(f.z, c), sim_mul(e.z, sn))},
                    kFixedOne);
}

// Moves by the old velocity less half the speed gain, steers from the new position, then sets the
// new speed along the orientation. From 1.0 with rate 0.5 and top 2.0 it moves 0.75 and leaves at
// 1.5.
void fly_rocket(const World& w, Shot& s, const WeaponSlot& m) {
  const FixedVec3 vel = s.vel;  // the steering and the new speed read the velocity before the move
  const Fixed old = sim_vec_length(vel);
  const Fixed gain = static_cast<Fixed>(std::min<int64_t>(
      std::max<int64_t>(int64_t{capped_speed(old, m.beam_rate, m.beam_length)} - old, 0), m.beam_rate));
  s.trail_pos = s.prev_pos;
  s.prev_pos = s.pos;
  // A zero length scales every direction to zero: no root needed.
  const FixedVec3 hv = gain / 2 == 0 ? FixedVec3{} : normalized(vel, gain / 2);
  s.pos = {wrap_sub(wrap_add(s.pos.x, vel.x), hv.x), wrap_sub(wrap_add(s.pos.y, vel.y), hv.y),
           wrap_sub(wrap_add(s.pos.z, vel.z), hv.z)};
  s.origin = s.pos;
  const Fighter* t = s.kind == 3 ? target_fighter(w, s.target) : nullptr;
  if (t) {
    const FixedVec3 tp = t->combat.target_point;
    const FixedVec3 d{wrap_sub(tp.x, s.pos.x), wrap_sub(tp.y, s.pos.y), wrap_sub(tp.z, s.pos.z)};
    const Angle angle = sim_vector_angle(d, vel);
    const FixedVec3 dir = m.turn < angle ? limited_turn(d, forward_row(s.orient), m.turn) : normalized(d, kFixedOne);
    // A target a quarter turn or more off the flight direction does not steer the shot; one at the
    // shot's own position gives no direction.
    if (angle < kQuarterTurn && !same_point(tp, s.pos)) sim_frame_from_dir(s.orient, dir, kUp);
  }
  s.vel = scaled(forward_row(s.orient), capped_speed(old, m.beam_rate, m.beam_length));
}

}  // namespace

void world_free_shot(Shot& s) { s = Shot{}; }

int32_t world_claim_shot(World& w) {
  int32_t& cursor = w.combat.next_shot;
  const uint32_t c = cursor >= 0 && cursor <= kShotCount ? static_cast<uint32_t>(cursor) : 0u;
  for (uint32_t n = 0; n < kShotCount; ++n) {
    const uint32_t i = (c + n) % kShotCount;
    if (w.combat.shots[i].state != 0) continue;
    // Clears what a free record still holds. state stays 0, so the record counts as free until
    // world_shot_launch sets it to 1.
    world_free_shot(w.combat.shots[i]);
    cursor = static_cast<int32_t>(i + 1);
    return static_cast<int32_t>(i);
  }
  return -1;
}

void world_shot_launch(World& w, const Fighter& f, const WeaponSlot& m, int32_t weapon_id, Shot& s,
                       const FixedXform& frame) {
  const int32_t delivery = m.weapon ? m.weapon->delivery : -1;
  s.weapon = weapon_id;
  s.trail_pos = s.prev_pos = s.pos = s.origin = frame.t;
  s.orient = frame.rot;
  Fixed k = kFixedOne;
  if (delivery == 0) {
    // The value is dropped, but the draw advances the shared random index and so affects later
    // draws.
    sim_random_next(w.random);
  } else if (delivery == 2) {
    sim_random_next(w.random);
    const int32_t r = sim_random_next(w.random);
    const int32_t k1 = sim_round_div_wide(SimWide{r} * 65536, 32767);
    // Speed factor (r / 32767 + 3) / 3.5: r = 0 gives about 0.857, r = 32767 about 1.143.
    k = sim_round_div_wide((SimWide{k1} + 0x30000) * 65536, 0x38000);
  }
  const Fixed speed = sim_mul(m.shot_speed, k);
  const FixedVec3 fwd = forward_row(s.orient);
  const FixedVec3 v = scaled(fwd, speed);
  auto doubled = [](Fixed x) { return sim_saturate_wide(SimWide{x} * 2); };
  s.vel = {wrap_add(v.x, doubled(f.vel.x)), wrap_add(v.y, doubled(f.vel.y)), wrap_add(v.z, doubled(f.vel.z))};
  s.hit_flags = 0;
  // Rounds up to an even number of steps in 16.16: 5 becomes 6.0, 4 stays 4.0.
  s.life = static_cast<Fixed>(static_cast<uint32_t>((int64_t{m.shot_life} + 1) / 2) << 17);
  s.radius = 19661;  // 0.3
  s.damage = m.damage;
  if (delivery == 2) {
    s.target = m.lock_target;
    // Homing needs both a target and a turn rate; otherwise the shot flies unsteered as kind 4.
    s.kind = m.lock_target == -1 ? 4 : m.turn != 0 ? 3 : 4;
  } else {
    s.target = -1;
    s.kind = delivery == 0 ? 1 : delivery == 1 ? 2 : 4;
  }
  s.state = 1;
}

void world_shot_fly(World& w, Shot& s) {
  const WeaponSlot* m = world_weapon_slot(w, s.weapon);
  if (!m) return;
  switch (s.kind) {
    case 1:
      fly_straight(s, *m);
      break;
    case 2:
      fly_ballistic(s);
      break;
    case 3:
      // Camouflage breaks the homing for good: the shot coasts this step without accelerating, and
      // kind 4 ignores its target.
      if (target_fighter(w, s.target) && world_fighter_camo_active(w, s.target)) {
        s.trail_pos = s.prev_pos;
        s.prev_pos = s.pos;
        s.pos = {wrap_add(s.pos.x, s.vel.x), wrap_add(s.pos.y, s.vel.y), wrap_add(s.pos.z, s.vel.z)};
        s.origin = s.pos;
        s.kind = 4;
        break;
      }
      fly_rocket(w, s, *m);
      break;
    case 4:
      fly_rocket(w, s, *m);
      break;
    case 5:
      s.damage = m->impact_damage / 65536;
      s.radius = world_ramp_value(s.life, *m);
      break;
    default:
      break;
  }
}

// Works back from the end radius by the share of life left: start 1.0, end 5.0, 8 frames and 6
// steps left give 5.0 - 6 * 4.0 / 8 = 2.0. Without frames the result is 0, not a division by zero.
Fixed world_ramp_value(Fixed steps_left, const WeaponSlot& m) {
  const Fixed n = m.impact_frames;
  if (n <= 0) return 0;
  const Fixed q = sim_round_div_wide(SimWide{steps_left} * (int64_t{m.blast_radius_end} - m.blast_radius_start), n);
  return wrap_sub(m.blast_radius_end, q);
}

Fixed sim_vec_length(const FixedVec3& v) {
  // Each square is at most 2^62, so the sum of three fits unsigned 64 bits but not signed. The
  // root can pass INT32_MAX, hence the clamp.
  const uint64_t sq = static_cast<uint64_t>(int64_t{v.x} * v.x) + static_cast<uint64_t>(int64_t{v.y} * v.y) +
                      static_cast<uint64_t>(int64_t{v.z} * v.z);
  return static_cast<Fixed>(std::min<uint64_t>(sim_isqrt_round(sq), INT32_MAX));
}

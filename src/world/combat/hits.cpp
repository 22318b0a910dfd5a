/*
 * Tests shots against fighters and books the damage on the target for the damage step.
 * world_shot_hit_fighters treats beams, melee strikes, blasts and other shots differently, while
 * world_beam_sweep_fighters covers the triangle a beam has swept. Both pass a contact to
 * fighter_take_weapon_damage, which applies the defences and rolls, and hand its result to
 * fighter_register_hit. The caller must read break_roll before the damage call, because comparing
 * it afterwards is how a break caused by this hit is recognised.
 */
#include "src/world/combat/hits.h"

#include "src/world/combat.h"
#include "src/world/combat/mounts.h"
#include "src/world/combat/weapon_behavior.h"
#include "src/world/events.h"
#include "src/world/fighter.h"
#include "src/world/fixed_math_internal.h"
#include "src/world/random_table.h"
#include "src/world/stage.h"
#include "src/world/stage/collision_grid.h"
#include "src/world/world.h"
#include "src/world/wrap_math.h"

namespace {

constexpr uint64_t kChatterBackHit = 0x80, kChatterShield = 0x400, kChatterCritical = 0x20000,
                   kChatterBlastHit = 0x8000000;
constexpr Fixed kShieldImmunity = 0x1E0000;  // 30.0 steps
constexpr int32_t kCos45 = 46341;

FixedVec3 diff(const FixedVec3& a, const FixedVec3& b) {
  // Subtracting as unsigned makes an overflowing difference wrap instead of being undefined.
  auto d = [](int32_t x, int32_t y) { return static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(y)); };
  return {d(a.x, b.x), d(a.y, b.y), d(a.z, b.z)};
}

bool is_zero(const FixedVec3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

Fixed length_of(const FixedVec3& v) {
  // Each square can reach 2^62, so a signed 64-bit sum of three could overflow; the unsigned one
  // holds it.
  const uint64_t sq = static_cast<uint64_t>(int64_t{v.x} * v.x) + static_cast<uint64_t>(int64_t{v.y} * v.y) +
                      static_cast<uint64_t>(int64_t{v.z} * v.z);
  return static_cast<Fixed>(std::min<uint64_t>(sim_isqrt_round(sq), INT32_MAX));
}

bool eligible(const Fighter& k, const Fighter& o) {
  return k.active == 1 && k.slot != o.slot && k.combat.shot_immune < kFixedOne;
}

FixedVec3 unit(const FixedVec3& v, Fixed len) {
  int32_t out[3];
  sim_fixed_normalize(out, v.x, v.y, v.z, len);
  return {out[0], out[1], out[2]};
}

// The shot's owner and mount; false for a weapon id naming no mount.
bool shot_parts(World& w, const Shot& s, const WeaponSlot*& m, Fighter*& owner) {
  m = world_weapon_slot(w, s.weapon);
  if (!m || !m->weapon) return false;
  // The slot lookup above has already rejected ids out of range, so this index is within the
  // fighters.
  owner = &w.fighters[s.weapon / 5];
  return true;
}

void beam_hit_event(World& w, const Fighter& o, const Fighter& k, const FixedVec3& at) {
  world_push_combat_event(w, kEventBeamHit, o.slot, k.slot, at, -1, FixedVec3{}, 0, 0);
}

}  // namespace

FixedVec3 sim_cross(const FixedVec3& a, const FixedVec3& b) {
  return {sim_round16_wide(SimWide{a.y} * b.z - SimWide{a.z} * b.y),
          sim_round16_wide(SimWide{a.z} * b.x - SimWide{a.x} * b.z),
          sim_round16_wide(SimWide{a.x} * b.y - SimWide{a.y} * b.x)};
}

// The order of the tests is part of the result: immunity and damage below 1 return before the
// random index moves, and a shield block returns before the critical draw. Moving a draw or an
// exit would shift the rolls that follow.
int32_t fighter_take_weapon_damage(World& w, Fighter& t, const WeaponSlot& m, Fighter& o, int32_t a,
                                   const FixedVec3& dir, bool back_test) {
  FighterCombat& c = t.combat;
  if (c.immune > 0) return 0;
  if (back_test && !is_zero(dir)) {
    const FixedVec3& f = c.facing;
    const int64_t d = sim_round16_wide(SimWide{dir.x} * f.x + SimWide{dir.y} * f.y + SimWide{dir.z} * f.z);
    const int64_t ld = length_of(dir), lf = length_of(f);
    const int64_t p = std::min<int64_t>((lf * ld + 0x8000) >> 16, INT32_MAX);
    // dir follows the shot's travel, so pointing the same way as the facing means a hit from
    // behind. The dot product over the two lengths must exceed 0.7071, a 45 degree cone: facing
    // (0,0,1) and dir (0,0,5) give 1.0, a back hit. If the length product rounds to 0, the sign of
    // the dot product decides.
    const bool behind = p == 0 ? d >= 0 : sim_round_div_wide(SimWide{d} * 65536, p) > kCos45;
    if (behind) {
      a = sim_saturate_wide(SimWide{a} * 3);
      t.chatter_events |= kChatterBackHit;
    }
  }
  if (m.weapon && m.weapon->behavior == kBeam) {
    // laser_reduction is a 16.16 fraction: 0x4000 takes 25 from a damage of 100 and leaves 75.
    a = static_cast<int32_t>(int64_t{a} - ((int64_t{c.laser_reduction} * a) >> 16));
  }
  if (a < 1) return 0;
  if (sim_random_scaled(w.random, 0x10000) < c.shield_chance) {
    c.immune = kShieldImmunity;
    t.chatter_events |= kChatterShield;
    return 0;
  }
  if (sim_random_scaled(w.random, 0x640000) < o.combat.crit_chance) {
    t.chatter_events |= kChatterCritical;
    a = sim_saturate_wide(SimWide{a} * 2);
    // A break needs a critical hit first, and one already rolled is kept until housekeeping clears
    // it. The chance is break_chance less break_resist, out of 100.0.
    if (c.break_resist < m.break_chance && c.break_roll == 0) {
      const int32_t r3 = sim_random_scaled(w.random, 0x640000);
      if (int64_t{r3} < int64_t{m.break_chance} - c.break_resist) {
        c.break_roll = 1;
        // Up crossed with the facing gives the sideways axis. For facing (0,0,1) it is (1,0,0), so
        // a shot moving toward positive x sets side 1, and roll_break then picks slot 0 or 2.
        const FixedVec3 s = sim_cross(FixedVec3{0, kFixedOne, 0}, c.facing);
        const int64_t side = int64_t{s.x} * dir.x + int64_t{s.y} * dir.y + int64_t{s.z} * dir.z;
        c.break_side = side > 0 ? 1u : 0u;
      }
    }
  }
  // The strongest stagger of the step wins; staggers do not add up, unlike the pushes below.
  c.stagger = std::max(c.stagger, m.stagger);
  if (!is_zero(dir)) {
    const int32_t x = static_cast<int32_t>(0x640000 - int64_t{t.knockback_resist});
    // Turns the resistance from a percentage into the share that remains: 25.0 leaves 75.0, which
    // becomes 0.75.
    const int32_t k = sim_round_div_wide(x, 100);
    const Fixed p = sim_mul(sim_mul(m.knockback, k), 34594);
    const FixedVec3 push = unit(dir, p);
    t.drift = {wrap_add(t.drift.x, push.x), wrap_add(t.drift.y, push.y), wrap_add(t.drift.z, push.z)};
  }
  return a;
}

void fighter_register_hit(World& w, Fighter& o, Fighter& t, int32_t weapon, int32_t damage, uint8_t break_before) {
  // Callers also pass the 0 of a miss, an immune target or a shield block; returning here keeps
  // those from touching the score or the last-hit record.
  if (damage == 0 || t.combat.alive == 0 || o.slot == t.slot) return;
  const int32_t j = o.slot;
  if (j < 0 || j >= kFighterCount) return;
  FighterCombat& c = t.combat;
  c.damage_from[j] = wrap_add(c.damage_from[j], damage);
  c.last_hit_weapon[j] = weapon;
  c.last_hit_step[j] = w.step;
  o.combat.score = wrap_add(o.combat.score, 1);
  // The bonus goes to the hit that turned break_roll from 0 to 1, not to later hits in the same
  // step.
  if (break_before == 0 && c.break_roll == 1) o.combat.score = wrap_add(o.combat.score, c.kill_points / 10);
  world_push_combat_event(w, kEventHit, t.slot, damage, c.hit_centre, -1, FixedVec3{}, 0, 0);
  world_push_combat_event(w, kEventPopup, o.slot, 1, c.hit_centre, 1, FixedVec3{}, 0, 0);
}

int32_t world_shot_hit_fighters(World& w, int32_t i, bool even) {
  if (i < 0 || i >= kShotCount) return -1;
  Shot& s = w.combat.shots[i];
  if (s.state != 1 && s.state != 3) return -1;
  const WeaponSlot* mp = nullptr;
  Fighter* op = nullptr;
  if (!shot_parts(w, s, mp, op)) return -1;
  const WeaponSlot& m = *mp;
  Fighter& o = *op;
  const int32_t b = m.weapon->behavior;
  int32_t result = -1;
  FixedVec3 p;
  if (b == kBeam) {
    for (Fighter& k : w.fighters) {
      if (eligible(k, o) && world_segment_vs_sphere(s.origin, s.pos, k.combat.hit_centre, k.combat.hit_radius, p)) {
        // Pulling the beam's end in to the contact means later fighters are tested against what is
        // left of the line, and the last one touched becomes the result.
        s.pos = p;
        result = k.slot;
      }
    }
  } else if (b == kMelee) {
    // Melee strikes are tested on even steps and report -1 even when they land, as their damage is
    // booked inside the loop.
    if (!even) return -1;
    for (Fighter& k : w.fighters) {
      if (!eligible(k, o)) continue;
      const uint8_t before = k.combat.break_roll;
      int32_t damage = 0;
      const Fixed r = sim_mul(k.radius, 78643);  // 1.2 times the body radius
      const FixedVec3 d = diff(s.origin, k.combat.hit_centre);
      const uint64_t sq = static_cast<uint64_t>(int64_t{d.x} * d.x) + static_cast<uint64_t>(int64_t{d.y} * d.y) +
                          static_cast<uint64_t>(int64_t{d.z} * d.z);
      if (o.combat.melee_armed == 1 && k.radius >= 0 && r != 0 && sq < static_cast<uint64_t>(int64_t{r} * r)) {
        damage = fighter_take_weapon_damage(w, k, m, o, m.damage, diff(s.trail_pos, s.pos), true);
        o.combat.melee_swing = 0;
        // A strike that does damage disarms the swing, so fighters later in the loop are spared.
        // One stopped by immunity or a shield leaves it armed.
        if (damage != 0) {
          o.combat.melee_armed = 0;
          s.hit_pos = s.pos;
          s.hit_flags |= 1u;
        }
      }
      fighter_register_hit(w, o, k, s.weapon, damage, before);
    }
    return -1;
  } else {
    for (Fighter& k : w.fighters) {
      if (!eligible(k, o)) continue;
      const uint8_t before = k.combat.break_roll;
      int32_t damage = 0;
      if (world_segment_vs_sphere(s.prev_pos, s.pos, k.combat.hit_centre, wrap_add(s.radius, k.combat.hit_radius), p)) {
        if (s.state == 3) {
          if (even) {
            // A blast can hurt several fighters in one pass. It uses the shot's own damage rather
            // than the weapon's, pushes away from the blast's centre and has no back-hit bonus.
            damage = fighter_take_weapon_damage(w, k, m, o, s.damage, diff(k.combat.hit_centre, s.pos), false);
            if (damage != 0 && k.combat.durability > 0) k.chatter_events |= kChatterBlastHit;
          }
        } else {
          // The shot is cut short at the contact and its damage waits until after the loop, so
          // that one fighter takes it.
          s.pos = p;
          result = k.slot;
        }
      }
      fighter_register_hit(w, o, k, s.weapon, damage, before);
    }
  }
  if (result < 0 || result >= kFighterCount) return -1;
  Fighter& t = w.fighters[result];
  const uint8_t before = t.combat.break_roll;
  int32_t damage = 0;
  if (b == kBeam) {
    // A beam's line is tested and shortened on odd steps too, but it hurts on even ones.
    if (even) {
      beam_hit_event(w, o, t, s.pos);
      damage = fighter_take_weapon_damage(w, t, m, o, m.damage, diff(s.pos, s.origin), true);
    }
  } else {
    // State 2 fails the state test at the top, so a spent shot cannot hit again through this
    // function.
    s.state = 2;
    s.hit_pos = s.pos;
    s.hit_flags |= 1u;
    damage = fighter_take_weapon_damage(w, t, m, o, m.damage, diff(s.pos, s.prev_pos), true);
  }
  fighter_register_hit(w, o, t, s.weapon, damage, before);
  return result;
}

void world_beam_sweep_fighters(World& w, int32_t i, int32_t except) {
  if (i < 0 || i >= kShotCount) return;
  Shot& s = w.combat.shots[i];
  const WeaponSlot* mp = nullptr;
  Fighter* op = nullptr;
  if (!shot_parts(w, s, mp, op)) return;
  for (Fighter& k : w.fighters) {
    // `except` lets the caller leave out one fighter, such as one the beam's line has already hit.
    // The beam is not shortened here, so several fighters can be struck.
    if (k.slot == except || !eligible(k, *op)) continue;
    FixedVec3 p;
    if (!world_sweep_vs_sphere(s.pos, s.trail_pos, s.origin, k.combat.hit_centre, k.combat.hit_radius, p)) continue;
    const uint8_t before = k.combat.break_roll;
    beam_hit_event(w, *op, k, p);
    const int32_t damage = fighter_take_weapon_damage(w, k, *mp, *op, mp->damage, diff(s.origin, p), true);
    fighter_register_hit(w, *op, k, s.weapon, damage, before);
  }
}

bool world_sweep_vs_sphere(const FixedVec3& a, const FixedVec3& b, const FixedVec3& c, const FixedVec3& centre,
                           Fixed radius, FixedVec3& out) {
  // With b equal to c the triangle is a line, so the face test is skipped and the edges decide.
  if (b.x != c.x || b.y != c.y || b.z != c.z) {
    const FixedVec3 e1 = diff(b, a), e2 = diff(c, a);
    const int64_t x1[3] = {e2.x, e2.y, e2.z}, x2[3] = {e1.x, e1.y, e1.z};
    int64_t raw[3];
    sim_cross64(raw, x1, x2);
    const FixedVec3 n{sim_round16_wide(raw[0]), sim_round16_wide(raw[1]), sim_round16_wide(raw[2])};
    const int64_t l = int64_t{n.x} * n.x + int64_t{n.y} * n.y + int64_t{n.z} * n.z;
    if (l != 0) {
      const FixedVec3 to = diff(centre, a);
      const SimWide h = SimWide{n.x} * to.x + SimWide{n.y} * to.y + SimWide{n.z} * to.z;
      // The face counts for a centre on the side the normal points to; a negative h falls through
      // to the edge tests.
      if (h >= 0 && h < SimWide{radius} * (l >> 16)) {
        sim_scale_below_2_30(raw);
        ShapeTriangle tri;
        tri.v0 = a;
        tri.v1 = b;
        tri.v2 = c;
        int32_t u[3];
        sim_fixed_normalize(u, raw[0], raw[1], raw[2], kFixedOne);
        tri.normal = {u[0], u[1], u[2]};
        if (world_triangle_contains(world_triangle_project(tri, centre))) {
          // The contact is the point on the sphere's surface toward corner a, not the centre's
          // projection onto the triangle.
          const FixedVec3 push = unit(diff(a, centre), radius);
          out = {wrap_add(centre.x, push.x), wrap_add(centre.y, push.y), wrap_add(centre.z, push.z)};
          return true;
        }
      }
    }
  }
  // The edges catch spheres the face test turned down. The first edge to hit supplies the contact
  // point.
  return world_segment_vs_sphere(b, a, centre, radius, out) || world_segment_vs_sphere(c, a, centre, radius, out) ||
         world_segment_vs_sphere(c, b, centre, radius, out);
}

/*
 * Turns a build's weapon ids and tunes into ready slots, then runs a slot through one step of its
 * trigger. fighter_weapon_slots_setup copies table rows into the slots; fighter_weapon_step drops
 * slots that can't fire and hands the rest to the melee, beam or gun routine by the row's
 * behavior. Those routines claim records in the world's shot pool, place them at the muzzle and
 * keep the slot's counters. A melee or beam slot holds its record by index in s.shot between
 * steps, while a gun launches its shots and keeps no index.
 */
#include "src/world/machine/weapon_slots.h"

#include <algorithm>

#include "src/world/battle_data.h"
#include "src/world/combat/mounts.h"
#include "src/world/combat/shots.h"
#include "src/world/combat/weapon_behavior.h"
#include "src/world/fighter.h"
#include "src/world/fixed_math_internal.h"
#include "src/world/machine/fighter_build.h"
#include "src/world/motion/motion_states.h"
#include "src/world/random_table.h"
#include "src/world/world.h"
#include "src/world/wrap_math.h"

namespace {

constexpr int32_t kLockMissile = 1, kVolleyOnce = 2;
constexpr int32_t kBuiltInRow = 36;
constexpr int32_t kMeleeState = 9;
constexpr int32_t kBurstGap = 10;
constexpr uint64_t kChatterBackFire = uint64_t{1} << 32;

// 16.16 degrees to an angle, rounded halves away from zero.
Angle degrees(int64_t d) {
  // One degree is 65536, and 65536 * 763549742 / 2^22 is 11930464.7, so 11930465; about 360 of
  // these fill the 32-bit angle.
  const int64_t p = d * 763549742;
  return static_cast<Angle>(static_cast<uint64_t>(p >= 0 ? (p + 0x200000) >> 22 : -((0x200000 - p) >> 22)));
}

// Shifted as unsigned, so a large v wraps instead of overflowing: 3 gives 196608, while 32768
// comes out negative.
Fixed whole_fixed(int32_t v) { return static_cast<Fixed>(static_cast<uint32_t>(v) << 16); }

// Null for an index outside the pool, which covers the -1 a slot holds when it has no shot.
Shot* shot_at(World& w, int32_t i) { return i >= 0 && i < kShotCount ? &w.combat.shots[i] : nullptr; }

int32_t valid_shot(int32_t i) { return i >= 0 && i < kShotCount ? i : -1; }

// Rotation about x (rows: x, y, z images under the row-vector convention).
FixedMat3 rotation_x(Angle a) {
  const Fixed c = sim_cos(a), s = sim_sin(a);
  FixedMat3 m;
  m.m[0][0] = kFixedOne;
  m.m[1][1] = c;
  m.m[1][2] = s;
  m.m[2][1] = -s;
  m.m[2][2] = c;
  return m;
}

FixedMat3 rotation_z(Angle a) {
  const Fixed c = sim_cos(a), s = sim_sin(a);
  FixedMat3 m;
  m.m[0][0] = c;
  m.m[0][1] = s;
  m.m[1][0] = -s;
  m.m[1][1] = c;
  m.m[2][2] = kFixedOne;
  return m;
}

// Turns a later shot of a volley by the random spread: r1 tilts it, r2 spins
// the tilt about the forward axis.
void spread_frame(World& w, const WeaponSlot& s, FixedXform& frame) {
  const int32_t r1 = sim_random_next(w.random);
  // r1 = 0 gives 0 and 0x7FFF gives 0x10000; less 0x8000, the tilt runs from minus half to plus
  // half of s.spread. With a spread of 10 degrees, r1 = 0 tilts by -5.
  const int32_t a = sim_mul_div(r1, 0x10000, 0x7FFF);
  const int64_t p = (int64_t{a} - 0x8000) * static_cast<int32_t>(s.spread);
  const Angle e = static_cast<Angle>(static_cast<uint64_t>(p >= 0 ? (p + 0x8000) >> 16 : -((0x8000 - p) >> 16)));
  const auto r2 = static_cast<uint32_t>(sim_random_next(w.random));
  const auto q = static_cast<Angle>((uint64_t{r2} << 32) / 0x7FFF);
  FixedMat3 zm;
  // Under the row-vector convention the left factor acts first: a direction is tilted, then spun,
  // then carried into the world by the muzzle's old rotation.
  sim_mat3_mul(zm, rotation_z(q), frame.rot);
  sim_mat3_mul(frame.rot, rotation_x(e), zm);
}

// A rising trigger starts a strike by claiming a shot and setting the attack motion. The second
// half runs on every call, keeping the shot on the muzzle during state 9 and freeing it when the
// strike ends.
void melee_step(World& w, Fighter& f, WeaponSlot& s, const TriggerRecord& t) {
  FighterCombat& c = f.combat;
  if (t.raising == 1 && c.alive) {
    fighter_block_request(w, f, s);
    const int32_t i = valid_shot(s.shot) >= 0 ? s.shot : world_claim_shot(w);
    // State 9 is the strike itself, so a press in mid-swing does not restart the clip. The ammo
    // tested next is only a condition; nothing here spends it.
    const bool busy = f.state == 6 || f.state == 7 || f.state == kMeleeState || f.state == 10;
    if (i >= 0 && !busy && s.fitted == 1 && s.ammo >= kFixedOne) {
      s.shot = i;
      Shot& shot = w.combat.shots[i];
      shot.state = 1;
      // Five numbers a fighter, so the value names both owner and mount: fighter 2 with mount 1
      // gives 11.
      shot.weapon = wrap_add(static_cast<int32_t>(static_cast<uint32_t>(f.slot) * 5u), s.slot);
      c.melee_armed = 1;
      FixedXform frame;
      if (fighter_next_muzzle(w, f, s, frame, true, true)) {
        // All four positions start equal, so no travel is left over from the record's previous
        // use.
        shot.origin = shot.pos = shot.prev_pos = shot.trail_pos = frame.t;
        c.track_shot = i;
      }
      // The battle asset load refuses a melee weapon on a back mount, which has
      // no attack clip; only a World read from outside still holds one.
      if (w.battle_data && s.slot >= 0 && s.slot < 2) {
        fighter_set_motion(f, *w.battle_data, c.arm_attack_clip[s.slot] + (f.on_ground ? 0 : 10), kMeleeState, 1, 0);
      }
      // A locked strike aims at the tracked fighter's target point, or at the striker's own
      // position when the tracked index is outside 0..5.
      if (c.melee_locked == 1) {
        c.melee_swing = 1;
        const int32_t tf = c.track_fighter;
        c.melee_point = tf >= 0 && tf < 6 ? w.fighters[tf].combat.target_point : f.pos;
      } else {
        c.melee_swing = 0;
      }
    }
  }
  Shot* shot = shot_at(w, s.shot);
  if (!shot) return;
  FixedXform frame;
  if (shot->state == 1 && f.state == kMeleeState && fighter_next_muzzle(w, f, s, frame, true, true)) {
    shot->prev_pos = shot->pos;
    shot->pos = frame.t;
  }
  shot->origin = shot->pos;
  // Mode 3, death or leaving state 9 ends the strike. A swing made on a lock also empties that
  // lock, so the next locked strike needs a new one.
  if (f.mode == 3 || c.alive != 1 || f.state != kMeleeState) {
    world_free_shot(*shot);
    s.shot = -1;
    if (f.state != kMeleeState) c.melee_armed = 0;
    if (c.melee_swing == 1) {
      c.melee_swing = 0;
      c.melee_lock = LockSlot{-1, 0, -1};
      c.melee_locked = 0;
    }
    c.track_shot = -1;
  }
}

// Here reload is not a refire delay but a count that climbs to 8 while firing and falls when the
// beam is off. From 8, a released beam lasts through 7 down to 2, six more steps, and is freed at
// 1.
void beam_step(World& w, Fighter& f, WeaponSlot& s, const TriggerRecord& t) {
  const bool on = s.ammo >= kFixedOne && s.fitted && f.combat.alive && t.trigger_code != 0;
  const bool had_shot = valid_shot(s.shot) >= 0;
  bool fired = false;
  if (on) {
    int32_t i = valid_shot(s.shot);
    // A new beam needs a full charge, but one that still has its record goes on with the ammo
    // left, even when the trigger returns during the fade.
    if (i < 0 && s.ammo == whole_fixed(s.resource)) i = world_claim_shot(w);
    FixedXform frame;
    // No record (not charged, or a full pool): nothing changes this step.
    if (i >= 0 && fighter_next_muzzle(w, f, s, frame, true, true)) {
      s.shot = i;
      Shot& shot = w.combat.shots[i];
      shot.weapon = wrap_add(static_cast<int32_t>(static_cast<uint32_t>(f.slot) * 5u), s.slot);
      shot.orient = frame.rot;
      shot.origin = frame.t;
      if (s.reload < 8) ++s.reload;
      s.ammo = wrap_sub(s.ammo, kFixedOne);
      shot.state = 1;
      fired = true;
    }
  } else if (s.reload > 0) {
    --s.reload;
  }
  Shot* shot = shot_at(w, s.shot);
  if (shot && s.reload > (on ? 0 : 1)) {
    // The beam lengthens only on steps that fired; during the fade it keeps its length, origin and
    // direction.
    if (fired) shot->radius = wrap_add(shot->radius, s.beam_rate);
    shot->radius = std::min(shot->radius, s.beam_length);
    shot->prev_pos = shot->pos;
    const Fixed(&r)[3][3] = shot->orient.m;
    // Row 2 is the image of the forward axis, so the tip lies radius units ahead of the origin.
    shot->pos = {wrap_add(shot->origin.x, sim_mul(r[2][0], shot->radius)),
                 wrap_add(shot->origin.y, sim_mul(r[2][1], shot->radius)),
                 wrap_add(shot->origin.z, sim_mul(r[2][2], shot->radius))};
    if (!had_shot) shot->trail_pos = shot->pos;
    return;
  }
  // Ammo comes back only from here on, when no beam is left. A held trigger does not stop it, so
  // the slot can fill up and then fire.
  if (shot) world_free_shot(*shot);
  s.shot = -1;
  s.reload = 0;
  const Fixed full = whole_fixed(s.resource);
  if (s.recharge_frames < 1) {
    s.ammo = full;
  } else {
    // recharge_frames is 16.16 and counts double: a resource of 30 with 60.0 frames gains 16384, a
    // quarter unit, and fills from empty in 120 steps. The cap keeps the doubled divisor within 32
    // bits.
    const int32_t gain = sim_mul_div(full, 0x10000, static_cast<int32_t>(std::min<int64_t>(2 * int64_t{s.recharge_frames}, INT32_MAX)));
    s.ammo = static_cast<Fixed>(std::min<int64_t>(int64_t{s.ammo} + gain, full));
  }
}

// Fires on a ready trigger, or goes on with a burst whose gap has run out, which needs neither
// trigger nor reload; otherwise the step only counts down. kVolleyOnce pays one unit for the whole
// volley, the other behaviors one for each shot.
void gun_step(World& w, Fighter& f, WeaponSlot& s, const TriggerRecord& t, int32_t behavior) {
  const bool ready = s.ammo >= kFixedOne && s.fitted && f.combat.alive && t.trigger_code != 0 && s.reload < 1;
  if (!ready && !(s.burst_on == 1 && s.burst_gap <= 0)) {
    if (s.reload > 0) --s.reload;
    if (s.burst_on == 1) s.burst_gap = wrap_sub(s.burst_gap, 1);
    return;
  }
  fighter_block_request(w, f, s);
  if ((s.slot == 2 || s.slot == 3) && (behavior == 1 || behavior == 3)) f.chatter_events |= kChatterBackFire;
  // With a turn rate, lock missiles leave one a pass as a burst; without one they leave together
  // as a volley.
  if (behavior == kLockMissile && s.turn != 0) s.burst_on = 1;

  const int32_t n = s.shots;
  bool fired = false, gap = false, burst_step = false;
  if (n < 1) {
    gap = s.burst_on != 0;
  } else if (s.ammo <= 0) {
    // A dry burst still counts its passes, so it comes to an end instead of waiting for ammo.
    burst_step = s.burst_on == 1;
  } else {
    const int32_t wid = wrap_add(static_cast<int32_t>(static_cast<uint32_t>(f.slot) * 5u), s.slot);
    for (int32_t j = 1;; ++j) {
      int32_t i = -1;
      if (s.ammo > 0 && (i = world_claim_shot(w)) >= 0) {
        FixedXform frame;
        if (fighter_next_muzzle(w, f, s, frame, j == 1 || behavior != kVolleyOnce, true)) {
          // The first shot keeps the muzzle's direction; only later ones draw from the random
          // sequence.
          if (j > 1) spread_frame(w, s, frame);
          // Must be set before the launch, which is handed the slot; it is cleared again after the
          // volley.
          s.lock_target = behavior == kLockMissile ? fighter_take_lock_target(f, s.slot) : -1;
          world_shot_launch(w, f, s, wid, w.combat.shots[i], frame);
          fired = true;
          if (behavior != kVolleyOnce) s.ammo = wrap_sub(s.ammo, kFixedOne);
        }
      }
      if (s.burst_on == 1) {
        burst_step = true;
        break;
      }
      // Without ammunition or a free shot the rest of the volley does
      // nothing, and no volley outlasts the pool: a record's shot count far
      // past both would only spin here.
      if (j >= n || i < 0 || j >= kShotCount) break;
    }
  }
  if (burst_step) {
    s.burst_count = wrap_add(s.burst_count, 1);
    // The last line of the function makes this 9 in the same step. Nine waiting steps follow, so
    // the next shot leaves 10 steps after this one unless the slot is ready sooner.
    s.burst_gap = kBurstGap;
    gap = true;
    if (s.burst_count >= n) {
      s.burst_on = 0;
      s.burst_count = s.burst_gap = 0;
      gap = false;
    }
  }
  s.lock_target = -1;
  // The low bit makes the delay odd: 3 and 4 both give 5. It counts down to 0 and the step after
  // may fire, so a held trigger fires every 6 steps.
  s.reload = wrap_add(s.refire_frames, 1) | 1;
  if (fired && behavior == kVolleyOnce) s.ammo = wrap_sub(s.ammo, kFixedOne);
  if (gap) s.burst_gap = wrap_sub(s.burst_gap, 1);
}

}  // namespace

const WeaponRow* fighter_weapon_row(const BattleData& data, int32_t k, int32_t id) {
  const std::vector<WeaponRow>& rows = k < 2 ? data.weapon_tables.arm : data.weapon_tables.back;
  if (id == -1 || rows.empty()) return nullptr;
  if (id < 0 || static_cast<size_t>(id) >= rows.size()) return &rows[0];
  return &rows[static_cast<size_t>(id)];
}

void fighter_setup_weapon_slot(WeaponSlot& s, const WeaponRow& row, int32_t tune) {
  // Points into the weapon table, which must outlive the slot and not be resized meanwhile.
  s.weapon = &row;
  s.weight = fighter_tuned_value(row.weight, tune);
  s.elevation = degrees(int64_t{row.elevation_deg} << 16);
  s.refire_frames = row.refire_frames;
  s.shot_life = row.shot_life;
  s.shot_speed = row.shot_speed;
  s.beam_length = row.beam_length;
  s.beam_rate = row.beam_rate;
  s.spread = degrees(int64_t{row.spread_deg} << 16);
  // turn_min_deg is already 16.16 like the tuned value, whereas the elevation and spread are whole
  // degrees and are shifted first.
  s.turn = degrees(std::max(row.turn_min_deg, fighter_tuned_value(row.turn_deg, tune)));
  s.shots = std::max(row.shots_min, fighter_tuned_whole(row.shots, tune));
  s.damage = std::max(row.damage_min, fighter_tuned_whole(row.damage, tune));
  s.blast_radius_end = fighter_tuned_value(row.blast_radius_end, tune);
  s.blast_radius_start = whole_fixed(row.blast_radius_start);
  s.impact_frames = fighter_tuned_value(row.impact_frames, tune);
  s.impact_damage = fighter_tuned_value(row.impact_damage, tune);
  s.resource = std::max(row.resource_min, fighter_tuned_whole(row.resource, tune));
  s.recharge_frames = fighter_tuned_value(row.recharge_frames, tune);
  s.stagger = fighter_tuned_value(row.stagger, tune);
  s.knockback = fighter_tuned_value(row.knockback, tune);
  s.break_chance = fighter_tuned_value(row.break_chance, tune);
}

void fighter_slot_block_reset(WeaponSlot& s, const BuildWeaponBlock& block) {
  s.block_frame = 0;
  s.block_clip_end = block.clip_last_frame;
  s.block_state = s.block_state_next = 0;
  s.block_hold = 0;
}

void fighter_weapon_range(WeaponSlot& s) {
  if (!s.weapon) return;
  const WeaponRow& row = *s.weapon;
  s.range_min = 0;
  if (row.behavior == kMelee) {
    s.range_max = 0xF0000;
  } else if (row.behavior == kBeam) {
    s.range_max = s.beam_length;
  } else if (row.delivery == 1 && (s.slot == 2 || s.slot == 3)) {
    constexpr Fixed kShotGravity = 1784;  // 0.0272 a step squared
    constexpr Fixed kMargin = 0x50000;
    // Level range is 2 * vx * vy / gravity. At 45 degrees and speed 1.0 both parts are 0.707, t is
    // about 26 and the reach about 36.7.
    const Fixed vx = sim_mul(sim_cos(s.pitch), s.shot_speed);
    const Fixed sine = sim_sin(s.pitch);
    const Fixed vy = sim_mul(sine, s.shot_speed);
    Fixed reach = 0xA0000;  // a downward launch
    if (sine >= 0 || vy == 0) {
      const Fixed t = sim_mul_div(vx, 0x10000, kShotGravity);
      const Fixed m = sim_mul(t, wrap_add(vy, vy));
      reach = m < 0 ? wrap_sub(0, m) : m;
    }
    s.range_max = wrap_add(wrap_add(reach, s.blast_radius_end), kMargin);
    // With a reach of 36.7 and a blast of 2.0 the band runs from 29.7 to 43.7. Raising the
    // difference to kMargin first keeps range_min from going below zero.
    s.range_min = wrap_sub(std::max(wrap_sub(reach, s.blast_radius_end), kMargin), kMargin);
  } else {
    // For these shots beam_rate is the acceleration and beam_length the top speed. From 1.0 at 0.1
    // a step to 3.0, t is 20; a life of 60 covers 20 + 20 while speeding up and 40 * 3 after, 160
    // in all.
    const Fixed life = whole_fixed(s.shot_life), v = s.shot_speed, a = s.beam_rate, top = s.beam_length;
    if (a == 0) {
      s.range_max = sim_mul(life, v);
      return;
    }
    const Fixed t = sim_mul_div(wrap_sub(top, v), 0x10000, a);
    if (t <= life) {
      const uint64_t tt = static_cast<uint64_t>(int64_t{t} * t);
      const auto sq = static_cast<Fixed>(std::min<uint64_t>((tt + 0x8000) >> 16, 0x7FFFFFFF));
      s.range_max = wrap_add(wrap_add(sim_mul(v, t), sim_mul(sim_mul(sq, a), 0x8000)), sim_mul(wrap_sub(life, t), top));
    } else {
      // A life past 181 steps squares beyond 32 bits: held at the largest value.
      const auto sq = static_cast<Fixed>(std::min<int64_t>((int64_t{life} * life) >> 16, 0x7FFFFFFF));
      s.range_max = wrap_add(sim_mul(v, life), sim_mul(sim_mul(sq, a), 0x8000));
    }
  }
}

// Writes only block_state_next: states 0 and 4 ask for 1, state 3 asks for 2, and a block without
// frames goes straight to 2. A block with frames in state 1 is left as it is.
void fighter_block_request(World& w, const Fighter& f, WeaponSlot& s) {
  if (!w.battle_data || static_cast<uint32_t>(s.slot) > 3 || s.block_state == 2) return;
  const FighterBuild* b = fighter_find_build(*w.battle_data, f.build_id);
  if (!b) return;
  if (!b->blocks[s.slot].has_frames) {
    s.block_state_next = 2;
  } else if (s.block_state == 0 || s.block_state == 4) {
    s.block_state_next = 1;
  } else if (s.block_state == 3) {
    s.block_state_next = 2;
  }
}

int32_t fighter_take_lock_target(Fighter& f, int32_t n) {
  if (n != 2 && n != 3) return -1;
  FighterCombat& c = f.combat;
  for (int32_t j = 0; j < 24; ++j) {
    LockSlot& l = c.locks[j];
    // A target outside the six fighters counts as a free lock slot.
    if (l.target < 0 || l.target >= 6 || l.kind != n - 2 || l.timer > 0) continue;
    const int32_t target = l.target;
    l.target = -1;
    l.timer = 0;
    c.lock_count[n - 2] = std::max(c.lock_count[n - 2] - 1, 0);
    // The pick must not go on naming a lock that has just been released.
    if (c.lock_pick[n - 2] == j) c.lock_pick[n - 2] = -1;
    return target;
  }
  return -1;
}

void fighter_weapon_step(World& w, Fighter& f, int k) {
  if (k < 0 || k > 3) return;
  WeaponSlot& s = f.combat.weapons[k];
  if (s.usable != 1 || !s.weapon || f.combat.part_broken[k] != 0) return;
  // A mount outside 0..3 (only a World read from outside holds one) has no trigger.
  if (static_cast<uint32_t>(s.slot) > 3) return;
  // k chooses the weapon and its broken-part flag, but the slot's own mount number chooses the
  // trigger.
  const TriggerRecord& t = f.combat.triggers[s.slot];
  const int32_t behavior = s.weapon->behavior;
  if (behavior == kMelee) {
    melee_step(w, f, s, t);
  } else if (behavior == kBeam) {
    beam_step(w, f, s, t);
  } else {
    gun_step(w, f, s, t, behavior);
  }
  // The reach of a lobbed shot depends on s.pitch, so it is worked out afresh after the firing.
  fighter_weapon_range(s);
}

void fighter_weapon_slots_reset(Fighter& f) {
  for (int k = 0; k < 5; ++k) {
    f.combat.weapons[k] = WeaponSlot{};
    f.combat.weapons[k].slot = k < 4 ? k : 0;
  }
}

bool fighter_check_build_weapons(const BattleData& data, int32_t build_id, const BuildParts& build,
                                 std::string& error) {
  for (int32_t k = 2; k < 4; ++k) {
    const WeaponRow* row = fighter_weapon_row(data, k, build.weapon[k]);
    // An empty mount passes, and an id past the table is judged as row 0, the row that set-up
    // would fit.
    if (!row || row->behavior != kMelee) continue;
    error = "build " + std::to_string(build_id) + ": melee weapon " + std::to_string(build.weapon[k]) +
            " on back mount " + std::to_string(k);
    return false;
  }
  return true;
}

void fighter_weapon_slots_setup(Fighter& f, const BattleData& data, const EntrantBuild& build) {
  FighterCombat& c = f.combat;
  for (WeaponSlot& s : c.weapons) s = WeaponSlot{};
  const std::vector<WeaponRow>& arm = data.weapon_tables.arm;
  if (!arm.empty()) {
    WeaponSlot& s = c.weapons[4];
    fighter_setup_weapon_slot(s, arm.size() > kBuiltInRow ? arm[kBuiltInRow] : arm[0], 0);
    // The id recorded is 36 even when the table is too short and row 0 is used.
    s.weapon_id = kBuiltInRow;
    s.slot = 0;
    s.fitted = s.usable = 1;
    s.ammo = whole_fixed(s.resource);
  }
  const FighterBuild* fb = fighter_find_build(data, f.build_id);
  for (int32_t k = 0; k < 4; ++k) {
    WeaponSlot& s = c.weapons[k];
    s.slot = k;
    const WeaponRow* row = fighter_weapon_row(data, k, build.weapon[k]);
    if (!row) continue;
    fighter_setup_weapon_slot(s, *row, build.weapon_tune[k]);
    s.weapon_id = build.weapon[k];
    s.fitted = s.usable = 1;
    s.ammo = whole_fixed(s.resource);
    if (fb) fighter_slot_block_reset(s, fb->blocks[k]);
    // These flags and caps are set but not cleared here, so set-up expects fresh combat data.
    if (row->behavior != kMelee) c.triggers[k].aims = 1;
    if (row->lock_rule == 1) c.lock_rule_1[k] = 1;
    // Arms 0 and 1 get clips 23 and 24, or 25 and 26 for geometry 7; melee_step adds 10 off the
    // ground.
    if (k < 2) c.arm_attack_clip[k] = (row->geometry == 7 ? 25 : 23) + k;
    if (k >= 2 && row->lock_rule == 2) c.lock_max[k - 2] = s.shots;
    fighter_weapon_range(s);
  }
}

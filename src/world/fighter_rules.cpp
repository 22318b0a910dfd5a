/*
 * Applies three rules to one fighter per call: collected crates, the lock-on warning and leaving
 * through a door. Crates pass from the fighter's three pending slots, by kind, into score, repair
 * or a refill, while the other two rules are small state machines whose state lives in the world
 * under the fighter's slot. Results leave as changed state, as pushed events and as chatter bits
 * OR-ed into the fighter.
 */
#include "src/world/fighter_rules.h"

#include "src/world/events.h"
#include "src/world/part_tables.h"
#include "src/world/queries.h"
#include "src/world/random_table.h"
#include "src/world/setup/fight_result.h"
#include "src/world/stage/collision_grid_internal.h"
#include "src/world/step_codes.h"
#include "src/world/world.h"

using namespace stage_math;

namespace {

// Chatter bits the rules set.
constexpr uint64_t kChatterRepairLow = 0x800;
constexpr uint64_t kChatterRepairOk = 0x20000000;
constexpr uint64_t kChatterAmmoLow = 0x80000;
constexpr uint64_t kChatterAmmoSome = 0x40000000;
constexpr uint64_t kChatterDoorLow = 0x200;
constexpr uint64_t kChatterDoorOk = 0x10000000;

constexpr uint32_t kDoorNear = 391250;  // 5.97 across
constexpr int32_t kDoorAbove = 688127;  // below 10.5 above the point
constexpr Fixed kExitSteps = 0xF00000;  // 240.0
constexpr int32_t kExitScene = 6;
constexpr int32_t kWarningOnSteps = 9;  // even steps the warning stays on

// A repair step is a tenth of the maximum, or a twentieth for an entrant whose ticket role is
// kTicketFixed: value 3 with a maximum of 1000 heals 300 or 150, capped at the maximum. The slot
// range is tested before the entrant lookup that uses it.
void repair(World& w, Fighter& f, int32_t value) {
  FighterCombat& c = f.combat;
  const bool fixed =
      f.slot >= 0 && f.slot < kFighterCount && world_rumble_entrant(w, f.slot).ticket.role == kTicketFixed;
  const int64_t heal = int64_t{value} * c.durability_max / (fixed ? 20 : 10);
  const int64_t d = int64_t{c.durability} + heal;
  c.durability = static_cast<int32_t>(d < c.durability_max ? d : c.durability_max);
  f.chatter_events |= 4 * int64_t{c.durability} < c.durability_max ? kChatterRepairLow : kChatterRepairOk;
}

void refill(World& w, Fighter& f, int32_t value) {
  int candidates[4];
  int count = 0;
  for (int k = 0; k < 4; ++k) {
    const WeaponSlot& s = f.combat.weapons[k];
    if (s.fitted != 1 || !s.weapon || s.weapon->behavior == 5 || s.weapon->behavior == 6) continue;
    // ammo is 16.16 while resource counts whole units, so the limit is shifted up to compare; a
    // full weapon stays out of the draw.
    if (int64_t{s.ammo} >= int64_t{s.resource} << 16) continue;
    candidates[count++] = k;
  }
  // The draw happens only with a candidate present, so a fighter with nothing to fill takes no
  // number from the world's random sequence.
  if (count > 0) {
    const int32_t r = sim_random_below(w.random, count);
    if (r >= 0 && r < count) {
      WeaponSlot& s = f.combat.weapons[candidates[r]];
      const int64_t full = int64_t{s.resource} << 16;
      // The division comes before the shift, so whole units are added: value 3 on a resource of 25
      // gives 75 / 10 = 7 units.
      const int64_t more = int64_t{s.ammo} + ((int64_t{value} * s.resource / 10) << 16);
      s.ammo = sat32(more < full ? more : full);
      world_push_combat_event(w, kEventRefill, f.slot, s.slot, f.pos, -1, FixedVec3{}, 0, 0);
    }
  }
  const Fixed a = f.combat.ammo_fraction;
  if (a <= 0x7FFF) {
    f.chatter_events |= kChatterAmmoLow;
  } else if (static_cast<uint32_t>(a) <= 0xFFFF) {
    f.chatter_events |= kChatterAmmoSome;
  }
}

}  // namespace

// Clearing the slot at the end makes a crate count once. A fighter whose alive is not 1 still
// reports the pickup and uses up the crate, but gains nothing.
void fighter_apply_crates(World& w, Fighter& f) {
  for (int k = 0; k < 3; ++k) {
    const int32_t kind = f.crate_kinds[k];
    if (kind < 0) continue;
    world_push_stage_event(w.stage, kStageGetItem, f.crate_positions[k], f.slot, kind, 0);
    if (f.combat.alive == 1) {
      if (f.seat != -1) world_push_stage_event(w.stage, kStagePlayCue, f.pos, 3, 38, 0);
      if (kind <= 3) {
        f.combat.score = wadd(f.combat.score, kCrateEffect[kind]);
      } else if (kind <= 6) {
        repair(w, f, kCrateEffect[kind]);
      } else if (kind <= 9) {
        refill(w, f, kCrateEffect[kind]);
      }
    }
    f.crate_kinds[k] = -1;
  }
}

void fighter_lock_warning_step(World& w, Fighter& f) {
  if ((w.step & 1) || f.seat == -1 || f.slot < 0 || f.slot >= kFighterCount) return;
  LockWarning& l = w.lock_warnings[f.slot];
  const FighterHud& h = w.huds[f.slot];
  auto announce = [&](uint8_t on) {
    l.on = on;
    world_push_combat_event(w, kEventLockWarning, f.slot, on, f.pos, -1, FixedVec3{}, 0, 0);
  };
  if (f.combat.durability <= 0) {
    if (l.on == 1) announce(0);
    return;
  }
  const int32_t c = l.countdown;
  l.countdown = wsub(c, 1);
  if (c > 0) return;
  if (l.on == 1) {
    announce(0);
    return;
  }
  bool locked = false;
  for (uint8_t b : h.locking_me) locked |= b != 0;
  if (l.on == 0 && locked) {
    announce(1);
    // Set at step T, the count reads 9 at T + 2 and 0 at T + 20, where the warning goes off; at T
    // + 22 it can come on again.
    l.countdown = kWarningOnSteps;
  }
}

void fighter_exit_door_step(World& w, Fighter& f) {
  if (w.battle_state.live != 1 || !w.battle_data || f.slot < 0 || f.slot >= kFighterCount) return;
  BattleSlot& s = w.battle_state.slots[f.slot];
  const std::vector<EntryPoint>& points = w.battle_data->entry_points;
  int found = -1;
  for (size_t e = 0; e < points.size() && found < 0; ++e) {
    const EntryPoint& p = points[e];
    const int64_t dx = int64_t{f.combat.hit_centre.x} - p.x, dz = int64_t{f.combat.hit_centre.z} - p.z;
    const uint64_t across = sim_isqrt_round(static_cast<uint64_t>(wadd64(wmul(dx, dx), wmul(dz, dz))));
    const int32_t above = wsub(f.combat.hit_centre.y, p.y);
    if (across < kDoorNear && above >= 1 && above <= kDoorAbove) found = static_cast<int>(e);
  }
  // State 0 waits until the fighter is off every entry point, so starting on one triggers nothing;
  // 1 is armed; 2 is spent, even when the test below withholds the exit scene.
  if (s.door_state == 0) {
    if (found < 0) s.door_state = 1;
    return;
  }
  if (s.door_state != 1 || found < 0) return;
  s.door_state = 2;
  FighterCombat& c = f.combat;
  if (!world_day_rule_special(w) && c.durability > 0) {
    const EntryPoint& p = points[static_cast<size_t>(found)];
    s.scene = kExitScene;
    s.scene_phase = 0;
    s.timer = kExitSteps;
    c.immune = kExitSteps;
    c.shot_immune = s.timer;
    s.target = FixedVec3{p.x, p.y, p.z};
    s.target_heading = p.heading;
    s.scene_arg = found;
  }
  f.chatter_events |= static_cast<int32_t>(4u * static_cast<uint32_t>(c.durability)) < c.durability_max
                          ? kChatterDoorLow
                          : kChatterDoorOk;
}

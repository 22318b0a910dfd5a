/*
 * Turns the damage booked against a fighter during a step into durability loss, kill credit,
 * stagger, part breaks and chatter bits. fighter_damage_step drives it: the camouflage step, the
 * sum of damage_from, apply_damage, then destruction or a part break, and housekeeping last. The
 * order matters because the threshold and kill code reads damage_from and the old durability,
 * which apply_damage changes right after. housekeeping then wipes damage_from, stagger and
 * break_roll, so that a hit counts in one step and the next starts from an empty record.
 */
#include "src/world/combat/damage.h"

#include <algorithm>

#include "src/world/battle_data.h"
#include "src/world/combat/camouflage.h"
#include "src/world/combat/shots.h"
#include "src/world/events.h"
#include "src/world/motion/motion_states.h"
#include "src/world/queries.h"
#include "src/world/random_table.h"
#include "src/world/setup/fight_defeat.h"
#include "src/world/setup/story_reads.h"
#include "src/world/step_codes.h"
#include "src/world/world.h"
#include "src/world/world_step.h"
#include "src/world/wrap_math.h"

namespace {

constexpr uint64_t bit(int n) { return uint64_t{1} << n; }

constexpr uint32_t kActionTriggers = 0x3C0;  // action bits 6..9
constexpr int32_t kDrift = 58617;            // the push keeps about 0.8944 a step

// n / d rounded to nearest, ties away from zero, saturated; d > 0.
int32_t div_round(int64_t n, int64_t d) {
  // Half of d is added before the truncating division, and a negative n is mirrored so that it
  // rounds the same way: 7 / 2 gives 4 and -7 / 2 gives -4.
  const int64_t q = n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d);
  return sat32(q);
}

bool fixed_entrant(const World& w, int32_t slot) {
  return slot >= 0 && slot < kFighterCount && world_rumble_entrant(w, slot).ticket.role == kTicketFixed;
}

bool below_quarter(const Fighter& f) { return 4 * int64_t{f.combat.durability} < f.combat.durability_max; }

// Without battle data (a bare World) there are no clip records to copy; the
// clip and state still change so that the rules reading them hold.
void set_motion(World& w, Fighter& f, int32_t clip, int32_t state) {
  if (w.battle_data) {
    fighter_set_motion(f, *w.battle_data, clip, state, 1, 0);
  } else {
    f.clip = clip;
    f.state = state;
    f.mode = 1;
    f.phase = 0;
  }
}

void credit_kill(World& w, Fighter& f, int32_t i) {
  Fighter& a = w.fighters[i];
  FighterCombat& ac = a.combat;
  // The streak is read before it is raised, so the first kill pays kill_points once and further
  // kills within the window pay double.
  const int32_t points = ac.streak > 0 ? wrap_add(f.combat.kill_points, f.combat.kill_points) : f.combat.kill_points;
  world_push_combat_event(w, kEventPopup, i, 2, f.pos, points, FixedVec3{}, 0, 0);
  ac.score = wrap_add(ac.score, points);
  ac.kills = wrap_add(ac.kills, 1);
  ac.streak = wrap_add(ac.streak, 1);
  // The window shrinks with the streak just raised: 780 steps after the first kill, 660 after the
  // second, 180 from the sixth on. The shift makes it 16.16, since housekeeping takes off 1.0 a
  // step.
  const int64_t window = std::max<int64_t>(900 - 120 * int64_t{ac.streak}, 180);
  ac.streak_timer = static_cast<Fixed>(window << 16);
  fighter_kill_chatter(w, f, a);
  world_note_defeat(w, f, a);
  world_start_defeat_scene(w, f, i, f.combat.last_hit_weapon[i] != -1 && a.state != kStateDestroyed);
}

void start_stagger(World& w, Fighter& f) {
  FixedVec3 v;
  // Turning the drift by minus the heading puts it in the fighter's own frame, where the larger
  // axis picks the clip. A local drift of x 1, z -3 gives clip 18, or 30 in the air; a tie goes to
  // x.
  sim_rotate_y(v, f.drift, 0u - f.heading);
  const int64_t ax = v.x < 0 ? -int64_t{v.x} : v.x;
  const int64_t az = v.z < 0 ? -int64_t{v.z} : v.z;
  int32_t clip = ax < az ? (v.z >= 0 ? 17 : 18) : (v.x > 0 ? 20 : 19);
  if (!f.on_ground) clip += 12;
  set_motion(w, f, clip, kStateStagger);
  const int64_t step = 2 * int64_t{kFixedOne};
  // Rounds the stagger up to a multiple of two steps, so 3.0 becomes 4.0; the clip's length caps
  // the result.
  const int64_t end = (int64_t{f.combat.stagger} + step - 1) / step * step;
  f.combat.hit_clip_end = sat32(std::min<int64_t>(end, f.clip_length));
}

void roll_break(World& w, Fighter& f) {
  const int32_t r1 = sim_random_next(w.random);
  const int32_t r2 = sim_random_next(w.random);
  const bool back = r2 <= r1;
  // The low bit is the side and 2 is added for the back: break_side 0 with back gives slot 3,
  // break_side 1 without it gives slot 0.
  const int k = (f.combat.break_side == 0 ? 1 : 0) + (back ? 2 : 0);
  WeaponSlot& s = f.combat.weapons[k];
  if (s.usable == 0 || f.combat.part_broken[k] != 0) {
    fighter_break_chatter(f, back);
    return;
  }
  // Set before the chatter call, which reads part_broken to tell whether both front slots are
  // gone.
  f.combat.part_broken[k] = 1;
  s.fitted = 0;
  s.ammo = 0;
  fighter_break_chatter(f, back);
  // A shot index outside the pool (a World read from outside) counts as none.
  if (s.shot >= 0 && s.shot < kShotCount) {
    world_free_shot(w.combat.shots[s.shot]);
    s.shot = -1;
    if (f.combat.track_shot >= 0) f.combat.track_shot = -1;
  }
  world_push_combat_event(w, kEventBreak, f.slot, k, f.pos, -1, FixedVec3{}, 0, 0);
}

void apply_damage(World& w, Fighter& f, int32_t b) {
  FighterCombat& c = f.combat;
  world_push_combat_event(w, kEventPopup, f.slot, 0, f.pos, 0, FixedVec3{}, 0, 0);
  if (f.seat >= 0 && f.camera.camera_type == 0) {
    w.stage.hurt_flashes = 15;
    w.stage.shake_steps = 15;
    w.stage.shake_seat = f.seat;
  }
  fighter_damage_thresholds(w, f, b);
  const int32_t d = c.durability;
  // On the fatal step every fighter with damage booked gets full credit: at durability 50, hits of
  // 30 from two fighters credit both. A survivor instead forgets its last hits, so a later kill
  // sees no stale weapon.
  if (d < 1 || b < d) {
    for (int32_t& e : c.last_hit_weapon) e = -1;
  } else {
    for (int i = 0; i < kFighterCount; ++i)
      if (c.damage_from[i] > 0) credit_kill(w, f, i);
  }
  c.durability = sat32(int64_t{d} - b);
  for (int32_t& e : c.damage_from) e = 0;
  fighter_camo_break(f);
  if (c.stagger > 0) start_stagger(w, f);
  if (f.seat >= 0 && w.battle_phase == 0)
    world_push_combat_event(w, kEventRumble, f.slot, b, f.pos, -1, FixedVec3{}, 0, 0);
}

void housekeeping(World& w, Fighter& f) {
  FighterCombat& c = f.combat;
  c.hit_centre = FixedVec3{f.pos.x, wrap_add(f.pos.y, f.radius), f.pos.z};
  for (int32_t& e : c.damage_from) e = 0;
  c.stagger = 0;
  sim_rotate_y(c.facing, FixedVec3{0, 0, kFixedOne}, f.heading);
  // Truncation toward zero lets a tiny drift die out: 1 * 58617 / 65536 is 0.
  for (int32_t* p : {&f.drift.x, &f.drift.y, &f.drift.z}) *p = sat32(int64_t{*p} * kDrift / 65536);
  c.target_point = c.hit_centre;
  c.break_roll = 0;
  if (c.immune > 0) c.immune -= kFixedOne;
  if (c.shot_immune > 0) c.shot_immune -= kFixedOne;
  if (c.streak_timer > 0) {
    // Tested before the subtraction, so the streak ends on the same step as its timer.
    if (c.streak_timer <= kFixedOne) c.streak = 0;
    c.streak_timer -= kFixedOne;
  }
  if (w.stage.present && w.battle_state.front_state == 6) fighter_update_ammo_fraction(f);
  fighter_camo_cues(w, f);
}

}  // namespace

void fighter_damage_thresholds(World& w, Fighter& f, int32_t b) {
  const int64_t d = f.combat.durability;
  const int64_t m = f.combat.durability_max;
  // Needs the durability from before the damage. With a maximum of 100, falling from 60 to 20
  // crosses both marks, and the quarter is tested first, so the half bit stays unset.
  if (m < 4 * d && m >= 4 * (d - b)) {
    bool fixed_attacker = false;
    for (int i = 0; i < kFighterCount; ++i)
      if (f.combat.damage_from[i] > 0 && fixed_entrant(w, i)) fixed_attacker = true;
    f.chatter_events |= fixed_attacker ? bit(3) : bit(14);
  } else if (m < 2 * d && m >= 2 * (d - b)) {
    f.chatter_events |= bit(24);
  }
}

void fighter_kill_chatter(World& w, Fighter& v, Fighter& a) {
  v.chatter_events |= fixed_entrant(w, a.slot) ? bit(2) : bit(5);
  if (a.seat < 0) return;
  if (fixed_entrant(w, v.slot) && world_ticket_beaten_state(w.story, world_rumble_entrant(w, v.slot).ticket) == 0) {
    a.chatter_events |= bit(1);
  } else {
    a.chatter_events |= below_quarter(a) ? bit(8) : bit(21);
  }
}

void fighter_break_chatter(Fighter& f, bool back) {
  if (below_quarter(f)) {
    f.chatter_events |= bit(12);
  } else if (!back) {
    f.chatter_events |= f.combat.part_broken[0] && f.combat.part_broken[1] ? bit(6) : bit(15);
  }
}

void fighter_update_ammo_fraction(Fighter& f) {
  int64_t sum = 0;
  int64_t count = 0;
  for (int k = 0; k < 4; ++k) {
    const WeaponSlot& s = f.combat.weapons[k];
    if (s.usable == 0 || s.fitted == 0 || !s.weapon || s.weapon->behavior == 5 || s.weapon->behavior == 6) continue;
    if (s.resource <= 0) continue;
    sum += div_round(s.ammo, s.resource);
    ++count;
  }
  if (count == 0) {
    f.combat.ammo_fraction = kFixedOne;
    return;
  }
  const Fixed mean = div_round(sum, count);
  // Compares the old fraction with the new one, so the bit is raised on the step that crosses half
  // and not again while the fraction stays low. The old value must be overwritten after this test.
  if (f.combat.ammo_fraction > 0x8000 && mean <= 0x8000) f.chatter_events |= below_quarter(f) ? bit(13) : bit(20);
  f.combat.ammo_fraction = mean;
}

void fighter_damage_step(World& w, Fighter& f) {
  fighter_camo_step(w, f);
  FighterCombat& c = f.combat;
  // A destroyed fighter, or one in a decided match, takes no more damage: housekeeping discards
  // what was booked.
  if (f.state == kStateDestroyed || world_vs_match_over(w)) {
    for (TriggerRecord& t : c.triggers) t.raising = 0;
    f.flags &= ~kActionTriggers;
    housekeeping(w, f);
    return;
  }
  if (f.slot >= 0 && f.slot < kFighterCount) c.damage_from[f.slot] = 0;
  int64_t total = 0;
  for (int32_t e : c.damage_from) total += e;
  const int32_t b = sat32(total);
  if (b > 0) apply_damage(w, f, b);
  if (c.durability < 1) {
    c.alive = 0;
    // Replaces a stagger clip that apply_damage may have just started. The new state sends later
    // steps down the early return, so the destroyed event is not repeated.
    set_motion(w, f, 12, kStateDestroyed);
    c.durability = 0;
    fighter_camo_break(f);
    world_push_combat_event(w, kEventDestroyed, f.slot, 0, f.pos, -1, FixedVec3{}, 0, 0);
  } else if (c.break_roll == 1) {
    roll_break(w, f);
  }
  housekeeping(w, f);
}

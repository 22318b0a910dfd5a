/*
 * Picks and runs the moves an entrant makes on top of its normal state: a ram at its target, a run
 * to a crate, and the rk family of aiming, holding, walking a route, attacking and strafing.
 * sim_ai_pick_special first lets sim_ai_rk_entry choose an rk step, then may replace it with a ram
 * or, without a target, a crate run. The choice lives in ai.step, which the two dispatchers at the
 * end turn into one handler call; a handler hands over by writing the next step. Bits in
 * ai.special mark a ram, crate run, aim or hold in progress and keep rk entries and new crate runs
 * out until they are cleared.
 */
#include "src/world/ai/ai_entrant_states.h"

#include "src/world/ai/ai_driver.h"
#include "src/world/ai/ai_helpers.h"
#include "src/world/ai/ai_internal.h"
#include "src/world/ai/ai_route.h"
#include "src/world/ai/ai_states.h"
#include "src/world/ai/ai_steering.h"
#include "src/world/ai/ai_weapons.h"
#include "src/world/combat.h"
#include "src/world/fixed_math_internal.h"
#include "src/world/queries.h"
#include "src/world/world.h"

namespace {

// Numbered from 16 to stay clear of the entry steps 0..14 that sim_ai_set_state writes. The order
// counts: 16..20 belong to sim_ai_ram_crate_step and 21..30 to sim_ai_rk_states.
enum EntrantStep : uint8_t {
  kRamStart = 16,
  kRamJump,
  kRamCoast,
  kCrateStart,
  kCrate,
  kRkAim,
  kRkAimUpd,
  kRkHold,
  kRkHoldUpd,
  kRkRoute,
  kRkRouteUpd,
  kRkAttack,
  kRkAttackUpd,
  kRkStrafe,
  kRkStrafeUpd,
};

// One bit per activity, so the value can be tested as a whole: kAnySpecial is 2 + 4 + 8 + 16 =
// 0x1E and leaves bit 0 out.
enum Special : uint32_t { kRam = 2, kCrateRun = 4, kRkAiming = 8, kRkHolding = 16, kAnySpecial = 0x1E };

// The same four kinds that sim_ai_entrant_class puts in class 2; the two lists have to agree.
bool rk_kind(int32_t k) { return k == 0 || k == 1 || k == 10 || k == 19; }

bool entrant_has_target(const AiContext& c) { return ai_target(*c.ai) >= 0; }

void entrant_choose_route(AiContext& c) { sim_ai_choose_route(c, false); }

// f . normalize(d) rounded to 16.16, f the fighter's facing.
Fixed facing_dot(const AiContext& c, int64_t dx, int64_t dy, int64_t dz) {
  // Both vectors are 16.16, so the summed products carry 32 fraction bits and the division brings
  // them back to 16.16. With a facing of unit length, 65536 means dead ahead and 0 means square to
  // the side.
  int32_t n[3];
  sim_fixed_normalize(n, dx, dy, dz, kFixedOne);
  const FixedVec3 f = sim_ai_facing(c);
  const int64_t sum = int64_t{f.x} * n[0] + int64_t{f.y} * n[1] + int64_t{f.z} * n[2];
  return ai_saturate(ai_round_half_away(sum, 65536));
}

// Only the given bit goes, then state 1 is entered afresh: its entry step 2 replaces the run's
// step, the timer is reloaded and the buttons in 0x37 are let go.
void end_run(AiContext& c, uint32_t bit) {
  c.ai->special &= ~bit;
  sim_ai_set_state(c, 1);
}

// Back to rk_route with a fresh rk timer.
void to_rk_route(AiState& ai) {
  ai.timer = 0;
  ai.rk_timer = 240;
  ai.step = kRkRoute;
}

bool fighter_low(const Fighter& f) {
  // The low spots: inside the circle around (30.52, -59.59) of radius 39.29
  // a little below 0 counts, outside it only below -2.5.
  const int64_t dx = int64_t{f.pos.x} - 2000290;
  // The test stays in squared 16.16 units to avoid a root: the limit is 2575237 squared less 1,
  // and 2575237 / 65536 is the radius of 39.29. The heights are just under -0.5 inside and -2.5 or
  // lower outside.
  const int64_t dz = int64_t{f.pos.z} + 3905559;
  const uint64_t sum = static_cast<uint64_t>(dx * dx) + static_cast<uint64_t>(dz * dz);
  return sum <= 6631845606168u ? f.pos.y <= -32769 : f.pos.y <= -163840;
}

// True for a target more than 5.0 and less than 20.0 away (327680 and 1310720 in 16.16) and within
// 15 degrees of the facing, as a full turn is 2^32 and 178956979 is a 24th of it. The x and y
// differences wrap at 32 bits while z keeps 64, so the squares are summed in the wide type and
// capped before the root.
bool ram_range_and_facing(const AiContext& c, const Fighter& t) {
  const Fighter& f = *c.fighter;
  const int64_t dx = static_cast<int32_t>(static_cast<uint32_t>(t.pos.x) - static_cast<uint32_t>(f.pos.x));
  const int64_t dy = static_cast<int32_t>(static_cast<uint32_t>(t.pos.y) - static_cast<uint32_t>(f.pos.y));
  const int64_t dz = int64_t{t.pos.z} - f.pos.z;
  const SimWide sq = SimWide{dx} * dx + SimWide{dy} * dy + SimWide{dz} * dz;
  const uint64_t v = sim_isqrt_round(sq > static_cast<SimWide>(UINT64_MAX) ? UINT64_MAX : static_cast<uint64_t>(sq));
  if (v < 327681 || v > 1310719) return false;
  return facing_dot(c, int64_t{t.pos.x} - f.pos.x, int64_t{t.pos.y} - f.pos.y, dz) > sim_cos(178956979);
}

// The chance is drawn after the area, height, state and target tests, so a fighter that fails one
// of them leaves the random index alone. Moving the draw forward would shift later draws and break
// replays. The target test also guards the index into w.fighters.
bool start_ram(AiContext& c) {
  const World& w = *c.world;
  const int32_t area = w.story.area_selected;
  if (area == 2 || area == 3) return false;
  if (!fighter_low(*c.fighter) || sim_ai_has_behavior6(c)) return false;
  if (sim_ai_in_state4(c) || sim_ai_in_state5(c)) return false;
  const int32_t target = ai_target(*c.ai);
  if (target < 0 || !sim_ai_chance(c, 15, 255)) return false;
  return ram_range_and_facing(c, w.fighters[target]);
}

// The first step of a ram or crate run.
void start_run(AiContext& c, uint32_t press, uint8_t next) {
  AiState& ai = *c.ai;
  ai.timer = 0;
  ai.mode = 0;
  ai_zero_sticks(ai);
  sim_ai_press(c, press);
  sim_ai_roll_aims(c);
  ai.step = next;
}

// Returning false leaves ram_jump for the next think, whereas crate_start returns true and lets
// crate_run follow at once.
bool ram_start(AiContext& c) {
  start_run(c, 6, kRamJump);
  return false;
}

// Pushes forward and aims for as long as the fighter is in state 4 or 5. The first think that
// finds it in neither lets go of button 4 but not of 2, and starts the coast with a timer of 90.
bool ram_jump(AiContext& c) {
  AiState& ai = *c.ai;
  if (!entrant_has_target(c)) {
    ai.timer = 0;
    end_run(c, kRam);
    return false;
  }
  sim_ai_check_ranges(c);
  ai.move_y = kFixedOne;
  sim_ai_aim_at_target(c, 12);
  if (sim_ai_in_state4(c)) {
    sim_ai_press(c, 6);
  } else if (sim_ai_in_state5(c)) {
    sim_ai_press(c, 2);
  } else {
    sim_ai_release(c, 4);
    ai.timer = 90;
    ai.step = kRamCoast;
  }
  return false;
}

bool ram_coast(AiContext& c) {
  AiState& ai = *c.ai;
  if (entrant_has_target(c)) sim_ai_aim_at_target(c, 12);
  // The count is lowered before the test and ends below 0, so by this decrement alone a timer of
  // 90 lasts 90 thinks and the run ends on the 91st.
  ai.timer = static_cast<int16_t>(ai.timer - 1);
  if (ai.timer >= 0) return false;
  ai.timer = 0;
  end_run(c, kRam);
  return false;
}

bool crate_start(AiContext& c) {
  start_run(c, 0x4000, kCrate);
  return true;
}

bool crate_run(AiContext& c) {
  AiState& ai = *c.ai;
  const World& w = *c.world;
  const Fighter& f = *c.fighter;
  sim_ai_release(c, 1);
  const int32_t crate = ai_crate(ai);
  const int32_t state = crate >= 0 ? world_crate_state(w, crate) : 0;
  // Gives up when the crate is gone, in state 0, 3 or 4, or still not reached after 151 thinks
  // (crate_steps 0 to 150). Clearing ai.crate first leaves no old index behind.
  if (crate < 0 || !(state == 1 || state == 2 || state > 4) || ai.crate_steps >= 151) {
    ai.crate = -1;
    end_run(c, kCrateRun);
    return false;
  }
  FixedVec3 p;
  world_crate_pos(p, w, crate);
  sim_ai_steer_to_point(c, p);
  sim_ai_jump_when_stuck(c);
  ai.crate_steps = static_cast<int16_t>(ai.crate_steps + 1);
  const int64_t dx = int64_t{p.x} - f.pos.x;
  const int64_t dy = int64_t{p.y} - f.pos.y;
  const int64_t dz = int64_t{p.z} - f.pos.z;
  const Fixed dot = facing_dot(c, dx, dy, dz);
  const SimWide dd = SimWide{dx} * dx + SimWide{dy} * dy + SimWide{dz} * dz;
  // Reach is the fighter's radius plus 0.5. The radius test on the next line keeps it above 0; a
  // negative reach would turn positive when squared and pass as a real distance.
  const int64_t reach = int64_t{f.radius} + 0x8000;
  if (f.radius >= -32767 && dd < SimWide{reach} * reach && int64_t{p.y} > int64_t{f.pos.y} + 3 * kFixedOne) {
    // On top of a crate out of reach: jump for it.
    ai.move_y = 0;
    sim_ai_press(c, 6);
    return false;
  }
  if (dot >= 63304) {  // within 15 degrees
    if (sim_ai_entrant_class(w, c.index) >= 2) sim_ai_press(c, 1);
    ai.move_y = kFixedOne;
    return false;
  }
  if (dot >= 46342) {  // within 45 degrees: slow down near it
    // dd has 32 fraction bits, so the shift leaves whole squared units, and below 25 means nearer
    // than 5.0. At 4.0 away the value is 16 and the fighter stops; farther out it moves at about
    // 0.69 of full stick.
    ai.move_y = (dd >> 32) < 25 ? 0 : 45220;
    return false;
  }
  ai.move_y = 0;
  return false;
}

// The opening of rk_aim and rk_strafe.
void stand_and_watch(AiContext& c) {
  AiState& ai = *c.ai;
  ai.mode = ai.think_count % 5;
  ai.sub_timer = 90;
  ai_zero_sticks(ai);
  sim_ai_clear_aims(c);
}

// The aiming bit holds off both the timed re-entry in sim_ai_rk_entry and new crate runs, so the
// stance lasts until rk_aim_upd loses the target or a ram takes over.
void rk_aim(AiContext& c) {
  AiState& ai = *c.ai;
  stand_and_watch(c);
  ai.step = kRkAimUpd;
  entrant_choose_route(c);
  ai.special |= kRkAiming;
}

void rk_aim_upd(AiContext& c) {
  AiState& ai = *c.ai;
  if (!entrant_has_target(c)) {
    ai.special &= ~kRkAiming;
    to_rk_route(ai);
    return;
  }
  sim_ai_aim_at_target(c, 12);
  sim_ai_jump_when_stuck(c);
  sim_ai_check_ranges(c);
  // Written after the helper calls, so the fighter stands still whatever they leave in move_y.
  ai.move_y = 0;
}

void rk_hold(AiContext& c) {
  AiState& ai = *c.ai;
  sim_ai_restart_route(c);
  ai.special |= kRkHolding;
  ai.step = kRkHoldUpd;
}

// Needs no timer reset on the way out, unlike rk_aim_upd, because rk_route sets both timers
// itself. The holding bit must go, or sim_ai_rk_entry would stay shut.
void rk_hold_upd(AiContext& c) {
  AiState& ai = *c.ai;
  if (!entrant_has_target(c)) {
    ai.special &= ~kRkHolding;
    ai.step = kRkRoute;
    return;
  }
  sim_ai_aim_at_target(c, 12);
  sim_ai_jump_when_stuck(c);
}

void rk_route(AiContext& c) {
  AiState& ai = *c.ai;
  entrant_choose_route(c);
  // The slot values lie above 0x7FFF, so the cast makes the timer negative: slot 0 gives 0xA7A4,
  // which reads as -22620.
  ai.timer = static_cast<int16_t>(sim_ai_slot_route_timer(c.index));
  ai.rk_timer = 240;
  sim_ai_press(c, 0x4000);
  sim_ai_roll_aims(c);
  ai.step = kRkRouteUpd;
}

// Keeps walking while it looks for a target and holds button 0x4000 until there is one. With a
// target it draws a 10 in 255 chance on each think to go over to the attack.
void rk_route_upd(AiContext& c) {
  sim_ai_walk_route(c, 0, 3);
  if (!entrant_has_target(c)) {
    sim_ai_press(c, 0x4000);
    return;
  }
  sim_ai_aim_at_target(c, 4);
  sim_ai_check_ranges(c);
  sim_ai_release(c, 0x4000);
  if (sim_ai_chance(c, 10, 255)) c.ai->step = kRkAttack;
}

void rk_attack(AiContext& c) {
  AiState& ai = *c.ai;
  sim_ai_restart_route(c);
  sim_ai_roll_aims(c);
  ai.attack_steps = 0;
  ai.attack_hits = 0;
  ai.rk_timer = 240;
  // Restarts the count that sim_ai_rk_entry raises, so that rk_attack_upd measures how long the
  // player goes unhurt during this attack.
  ai.player_unhurt = 0;
  ai.step = kRkAttackUpd;
}

void rk_attack_upd(AiContext& c) {
  AiState& ai = *c.ai;
  sim_ai_release(c, 1);
  if (ai.blocked == 1) {
    sim_ai_press(c, 4);
    ai.attack_hits = static_cast<int16_t>(ai.attack_hits + 1);
  } else {
    sim_ai_release(c, 4);
  }
  // The attack goes on while there is a target and fewer than three blocked thinks, or, whatever
  // those say, once the player has gone unhurt for more than 105 thinks. Three blocked thinks at a
  // count of 50 end it; at 106 they don't.
  if (!((entrant_has_target(c) && ai.attack_hits < 3) || ai.player_unhurt > 105)) {
    ai.step = kRkRoute;
    return;
  }
  sim_ai_aim_at_target(c, 12);
  sim_ai_check_ranges(c);
  const SightEntry* s = sim_ai_target_sight(c);
  if (!s) return;
  // attack_steps counts thinks in a row without a clear view: it dodges at 18 and 48, and the
  // think that finds 60 gives up for a route. One clear view sets it back to 0.
  if (s->occluded) {
    ai.move_y = 0;
    const int16_t k = ai.attack_steps;
    if (k == 48 || k == 18) sim_ai_dodge_by_count(c);
    if (k == 0) sim_ai_release(c, 6);
    if (k > 59)
      ai.step = kRkRoute;
    else
      ai.attack_steps = static_cast<int16_t>(k + 1);
    return;
  }
  ai.attack_steps = 0;
  ai.move_y = 0;
  if (ai.flat_dist >= 0x120001) {  // above 18.0: close in
    sim_ai_press(c, 1);
    ai.move_y = kFixedOne;
  } else if (sim_ai_chance(c, ai.strafe_chance, 255)) {
    ai.step = kRkStrafe;
  }
}

void rk_strafe(AiContext& c) {
  AiState& ai = *c.ai;
  stand_and_watch(c);
  ai.step = kRkStrafeUpd;
  // The low bit of the think count picks the side, which costs no random draw and stays fixed for
  // the whole strafe.
  ai.strafe_side = static_cast<uint8_t>(ai.think_count & 1);
}

void rk_strafe_upd(AiContext& c) {
  AiState& ai = *c.ai;
  if (!entrant_has_target(c)) {
    to_rk_route(ai);
    return;
  }
  sim_ai_aim_at_target(c, 12);
  // Strafing starts at 18.0 or nearer but ends only beyond 25.0. The gap keeps a fighter near one
  // limit from switching back and forth.
  if (ai.blocked || ai.flat_dist >= 0x190001) {  // above 25.0
    to_rk_route(ai);
  } else if (ai.strafe_side == 1) {
    sim_ai_press(c, 0x10);
    sim_ai_release(c, 0x20);
  } else {
    sim_ai_release(c, 0x10);
    sim_ai_press(c, 0x20);
  }
  sim_ai_check_ranges(c);
  ai.move_y = 0;
}

}  // namespace

// Phase 1 grants the 0xC permits to all entrants; the branches below add by kind. Kinds 0, 1, 10
// and 19 are taken by the first two, so the last one is left to other kinds whose pool word is 2
// or more.
void sim_ai_setup_entrant(AiContext& c) {
  AiState& ai = *c.ai;
  if (c.world->battle_phase == 1) ai.fire_permits |= 0xC;
  const int32_t kind = sim_ai_entrant_kind(*c.world, c.index);
  if (kind == 0 || kind == 10 || kind == 19) {
    ai.hold_fire_base = 150;
    ai.strafe_chance = 10;
  } else if (kind == 1) {
    ai.camo_always = 1;
    ai.hold_fire_base = 150;
    ai.strafe_chance = 50;
    ai.fire_permits |= 0xC;
  } else if (sim_ai_entrant_class(*c.world, c.index) >= 2) {
    ai.hold_fire_base = 15;
    ai.fire_permits |= 0xC;
  }
}

void sim_ai_rk_entry(AiContext& c) {
  AiState& ai = *c.ai;
  const World& w = *c.world;
  if (!rk_kind(sim_ai_entrant_kind(w, c.index))) return;
  if (w.fighters[0].active) {
    // Capped before adding, so the count stops at 65535 and can't wrap to 0, which would look like
    // a fresh hit.
    ai.player_unhurt = (ai.player_unhurt < 0xFFFE ? ai.player_unhurt : 0xFFFE) + 1;
    const int32_t d = world_fighter_durability(w, 0);
    if (d < ai.player_durability) ai.player_unhurt = 0;
    ai.player_durability = d;
  }
  const int16_t v = static_cast<int16_t>(ai.rk_timer - 1);
  ai.rk_timer = v < -10000 ? int16_t{-10000} : v > 20000 ? int16_t{20000} : v;
  // The timer has run out at 0 or below: set to 240, it lets the 240th call through. It keeps
  // falling while a special bit is set, so the entry comes as soon as the bit is cleared.
  if (v > 0) return;
  if (ai.special & kAnySpecial) return;
  const bool no_target = !entrant_has_target(c);
  bool e = no_target;
  // Permits are added and not taken back here, so a fighter passing through several bands collects
  // them. In band 4 a target usually isn't enough for the quick attack: the 40 in 255 chance must
  // succeed, and it is drawn only when there is a target.
  switch (ai.health_band) {
    case 2:
      ai.fire_permits |= 0xC;
      break;
    case 3:
      ai.fire_permits |= 2;
      break;
    case 4:
      ai.fire_permits |= 1;
      e = no_target || !sim_ai_chance(c, 40, 255);
      break;
    default:  // bands 0 and 1
      ai.evade_all = 1;
      break;
  }
  if (ai.think_count >= 5401 && !no_target) ai.evade_all = 1;
  if (e) {
    ai.rk_timer = 240;
    // Without a target, or after a failed chance in band 4, odd think counts attack and even ones
    // walk a route.
    ai.step = (ai.think_count & 1) ? kRkAttack : kRkRoute;
  } else {
    ai.rk_timer = 120;
    ai.step = kRkAttack;
  }
}

// The order sets the priority: a step chosen by sim_ai_rk_entry is overwritten by a ram, and a
// crate run is tried last.
void sim_ai_pick_special(AiContext& c) {
  AiState& ai = *c.ai;
  sim_ai_rk_entry(c);
  if (ai.special & kRam) return;
  if (start_ram(c)) {
    // Assigned rather than added, so a ram also ends a crate run, aim or hold that was under way.
    ai.special = kRam;
    ai.step = kRamStart;
    return;
  }
  if ((ai.special & kAnySpecial) || entrant_has_target(c)) return;
  ai.crate = world_nearest_crate(*c.world, c.fighter->pos, c.index, 25 * kFixedOne);
  if (ai.crate == -1) return;
  // Skilled opponents run only for crate kinds 4 and up.
  if (c.world->battle_phase != 1 && sim_ai_level(c) >= 31 && world_crate_kind(*c.world, ai.crate) < 4) return;
  ai.crate_steps = 0;
  ai.special |= kCrateRun;
  ai.step = kCrateStart;
}

bool sim_ai_ram_crate_step(AiContext& c) {
  switch (c.ai->step) {
    case kRamStart:
      return ram_start(c);
    case kRamJump:
      return ram_jump(c);
    case kRamCoast:
      return ram_coast(c);
    case kCrateStart:
      return crate_start(c);
    case kCrate:
      return crate_run(c);
    default:
      return false;
  }
}

bool sim_ai_rk_states(AiContext& c) {
  switch (c.ai->step) {
    case kRkAim:
      rk_aim(c);
      break;
    case kRkAimUpd:
      rk_aim_upd(c);
      break;
    case kRkHold:
      rk_hold(c);
      break;
    case kRkHoldUpd:
      rk_hold_upd(c);
      break;
    case kRkRoute:
      rk_route(c);
      break;
    case kRkRouteUpd:
      rk_route_upd(c);
      break;
    case kRkAttack:
      rk_attack(c);
      break;
    case kRkAttackUpd:
      rk_attack_upd(c);
      break;
    case kRkStrafe:
      rk_strafe(c);
      break;
    case kRkStrafeUpd:
      rk_strafe_upd(c);
      break;
    default:
      return false;
  }
  return true;
}

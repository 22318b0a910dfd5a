#include "src/world/ai/ai_states.h"

#include "src/world/ai/ai_driver.h"
#include "src/world/ai/ai_entrant_states.h"
#include "src/world/ai/ai_helpers.h"
#include "src/world/ai/ai_internal.h"
#include "src/world/ai/ai_route.h"
#include "src/world/ai/ai_steering.h"
#include "src/world/ai/ai_weapons.h"
#include "src/world/combat.h"
#include "src/world/random_table.h"
#include "src/world/world.h"

namespace {

enum Step : uint8_t {
  kStandFire = 0,
  kStandFireUpd,
  kRoute,
  kRouteUpd,
  kPause2,
  kPause2Upd,
  kCombat,
  kCombatUpd,
  kLostTarget,
  kSearchUpd,
  kPause4,
  kPause4Upd,
  kBackOff,
  kBackOffUpd,
  kWander,
  kWanderUpd,
};

enum class Next { kStop, kContinue };

int16_t minus_one(int16_t v) { return static_cast<int16_t>(v - 1); }

void choose_route(AiContext& c) { sim_ai_choose_route(c, false); }

bool has_target(const AiContext& c) { return ai_target(*c.ai) >= 0; }

// Aim, and check the ranges while there still is a target.
void aim_and_check(AiContext& c, uint32_t keep) {
  sim_ai_aim_at_target(c, keep);
  if (has_target(c)) sim_ai_check_ranges(c);
}

// One draw: mode 0, 1 or 2.
int32_t draw_stand_mode(AiContext& c) {
  const int32_t r = sim_random_next(c.world->random);
  return (r * 3 / 32767) % 3;
}

void pick_and_enter(AiContext& c) {
  const int32_t s = sim_ai_pick_transition(c);
  if (s >= 0) sim_ai_set_state(c, s);
}

// The transition tail of the update steps.
Next transition(AiContext& c) {
  c.ai->timer = minus_one(c.ai->timer);
  pick_and_enter(c);
  return Next::kStop;
}

Next stand_fire(AiContext& c) {
  AiState& ai = *c.ai;
  ai.move_y = 0;
  ai.mode = draw_stand_mode(c);
  ai.settle_timer = ai.timer = ai.sub_timer = 60;
  sim_ai_roll_aims(c);
  sim_ai_press(c, 0x4000);
  ai.step = kStandFireUpd;
  return Next::kStop;
}

Next stand_fire_upd(AiContext& c) {
  AiState& ai = *c.ai;
  sim_ai_react(c);
  if (!has_target(c)) {
    ai.sub_timer = minus_one(ai.sub_timer);
    if (ai.sub_timer < 0) ai.mode = draw_stand_mode(c);
  } else {
    aim_and_check(c, 12);
  }
  return transition(c);
}

Next route(AiContext& c) {
  sim_ai_restart_route(c);
  c.ai->step = kRouteUpd;
  return Next::kStop;
}

Next route_upd(AiContext& c) {
  sim_ai_walk_route(c, 0, 3);
  const int32_t s = sim_ai_pick_transition(c);
  if (s >= 0) {
    sim_ai_set_state(c, s);
    return Next::kStop;
  }
  if (has_target(c)) aim_and_check(c, 4);
  c.ai->timer = minus_one(c.ai->timer);
  return Next::kStop;
}

Next pause2(AiContext& c) {
  AiState& ai = *c.ai;
  ai.pause_draw = sim_random_next(c.world->random);
  ai_zero_sticks(ai);
  sim_ai_roll_aims(c);
  ai.step = kPause2Upd;
  return Next::kContinue;
}

// pause2_upd and pause4_upd: one decrement, then the pick.
Next pause_upd(AiContext& c) {
  sim_ai_check_ranges(c);
  c.ai->timer = minus_one(c.ai->timer);
  pick_and_enter(c);
  return Next::kStop;
}

Next combat(AiContext& c) {
  AiState& ai = *c.ai;
  ai.mode = ai.think_count % 5;
  if (sim_ai_has_behavior6(c) && sim_ai_chance(c, 220, 255))
    ai.mode = 4;
  else if (ai.mode == 4)
    ai.mode = 3;
  ai.sub_timer = 90;
  ai_zero_sticks(ai);
  sim_ai_roll_aims(c);
  ai.step = kCombatUpd;
  choose_route(c);
  return Next::kContinue;
}

Next combat_upd(AiContext& c) {
  AiState& ai = *c.ai;
  if (!has_target(c)) {
    ai.step = kLostTarget;
    return Next::kStop;
  }
  sim_ai_aim_at_target(c, 12);
  sim_ai_jump_when_stuck(c);
  sim_ai_check_ranges(c);
  int16_t n = ai.sub_timer;
  if (n <= 0) {
    sim_ai_react(c);
    ai.sub_timer = n = 90;
  }
  switch (ai.mode) {
    case 3:
      sim_ai_walk_route(c, 0, 3);
      if (ai.sub_timer > 0) ai.sub_timer = minus_one(ai.sub_timer);
      break;
    case 4:
      ai.move_y = ai.flat_dist >= 0xC0001 ? kFixedOne : 0;
      ai.sub_timer = minus_one(n);
      break;
    default:
      ai.sub_timer = minus_one(n);
      break;
  }
  return transition(c);
}

bool draw_odd(AiContext& c) { return sim_random_next(c.world->random) & 1; }

Next lost_target(AiContext& c) {
  AiState& ai = *c.ai;
  ai.search_move = sim_ai_pick_search_move(c);
  if (ai.search_move <= 3) ai.timer = ai.settle_timer = 60;
  sim_ai_clear_fire_requests(c);
  ai.turn = draw_odd(c) ? -kFixedOne : kFixedOne;
  switch (ai.search_move) {
    case 0:
      choose_route(c);
      ai.move_y = kFixedOne;
      break;
    case 1:
      ai.move_y = draw_odd(c) ? kFixedOne : -kFixedOne;
      sim_ai_press(c, 6);
      break;
    case 2:
      sim_ai_dodge_by_count(c);
      break;
    case 3:
      ai.timer = 60;
      break;
    default:
      ai.search_move = 4;
      choose_route(c);
      break;
  }
  ai.strafe = kFixedOne;
  ai.step = kSearchUpd;
  return Next::kContinue;
}

Next search_upd(AiContext& c) {
  AiState& ai = *c.ai;
  const SightEntry* s = sim_ai_target_sight(c);
  if (s && has_target(c) && !s->occluded) {
    ai.step = kCombatUpd;
    return Next::kStop;
  }
  if (ai.search_move >= 4) sim_ai_walk_route(c, 0, 3);
  // The right stick sweeps the aim between +-45 degrees.
  const Fixed p = sim_ai_aim_pitch(c);
  if (ai.strafe < 0 && p > 51471) ai.strafe = kFixedOne;
  if (ai.strafe >= 0 && p <= -51472) ai.strafe = -kFixedOne;
  return transition(c);
}

Next pause4(AiContext& c) {
  AiState& ai = *c.ai;
  ai.mode = 0;
  ai_zero_sticks(ai);
  sim_ai_roll_aims(c);
  ai.step = kPause4Upd;
  return Next::kContinue;
}

Next back_off(AiContext& c) {
  sim_ai_roll_aims(c);
  c.ai->step = kBackOffUpd;
  return Next::kContinue;
}

Next back_off_upd(AiContext& c) {
  AiState& ai = *c.ai;
  sim_ai_release(c, 7);
  ai.strafe = ai.turn = ai.look_y = 0;
  if (sim_ai_level(c) <= 0) {
    ai.move_y = kFixedOne;
    sim_ai_face_away(c);
  } else {
    ai.move_y = -kFixedOne;
    aim_and_check(c, 12);
  }
  sim_ai_react(c);
  return transition(c);
}

Next wander(AiContext& c) {
  choose_route(c);
  c.ai->step = kWanderUpd;
  return Next::kStop;
}

Next wander_upd(AiContext& c) {
  sim_ai_route_step(c, 2, 0);
  if (has_target(c)) {
    sim_ai_aim_at_target(c, 4);
    sim_ai_check_ranges(c);
  }
  sim_ai_follow_route(c);
  return Next::kStop;
}

Next run_ai_step(AiContext& c) {
  switch (c.ai->step) {
    case kStandFire:
      return stand_fire(c);
    case kStandFireUpd:
      return stand_fire_upd(c);
    case kRoute:
      return route(c);
    case kRouteUpd:
      return route_upd(c);
    case kPause2:
      return pause2(c);
    case kPause2Upd:
      return pause_upd(c);
    case kCombat:
      return combat(c);
    case kCombatUpd:
      return combat_upd(c);
    case kLostTarget:
      return lost_target(c);
    case kSearchUpd:
      return search_upd(c);
    case kPause4:
      return pause4(c);
    case kPause4Upd:
      return pause_upd(c);
    case kBackOff:
      return back_off(c);
    case kBackOffUpd:
      return back_off_upd(c);
    case kWander:
      return wander(c);
    case kWanderUpd:
      return wander_upd(c);
    default:
      return sim_ai_ram_crate_step(c) ? Next::kContinue : Next::kStop;
  }
}

}  // namespace

void sim_ai_walk_route(AiContext& c, uint32_t mode, uint32_t avoid) {
  sim_ai_route_step(c, mode, avoid);
  sim_ai_follow_route(c);
}

void sim_ai_restart_route(AiContext& c) {
  choose_route(c);
  c.ai->timer = static_cast<int16_t>(sim_ai_slot_route_timer(c.index));
  sim_ai_press(c, 0x4000);
}

void sim_ai_jump_when_stuck(AiContext& c) {
  if (c.ai->blocked || sim_ai_in_state4(c))
    sim_ai_press(c, 6);
  else
    sim_ai_release(c, 4);
}

void sim_ai_dodge_by_count(AiContext& c) {
  if (c.ai->think_count & 1) {
    sim_ai_release(c, 0x10);
    sim_ai_press(c, 0x20);
  } else {
    sim_ai_press(c, 0x10);
    sim_ai_release(c, 0x20);
  }
}

void sim_ai_run_states(AiContext& c) {
  for (;;) {
    if (sim_ai_rk_states(c)) return;
    if (c.ai->step > 20) return;
    if (run_ai_step(c) == Next::kStop) return;
  }
}

/*
 * Runs one step of the simulation in a fixed order. In a fight the shared state goes first
 * (separation, battle state, script, versus match, test commands), then each fighter in slot order
 * thinks, moves and takes damage, then combat and sight run for all, and a second pass does
 * lock-on and weapons. The stage step closes both a fight and a free flight. Event queues are
 * emptied at the start, so their events last until the next step.
 */
#include "src/world/world_step.h"

#include "src/world/ai/ai_driver.h"
#include "src/world/combat/combat_step.h"
#include "src/world/combat/damage.h"
#include "src/world/combat/lock_on.h"
#include "src/world/combat/sight.h"
#include "src/world/fighter_rules.h"
#include "src/world/events.h"
#include "src/world/machine/weapon_slots.h"
#include "src/world/motion/motion_step.h"
#include "src/world/scenes/lessons.h"
#include "src/world/scenes/slot_scenes.h"
#include "src/world/scenes/test_commands.h"
#include "src/world/scenes/versus_end.h"
#include "src/world/separation.h"
#include "src/world/setup/battle_state_step.h"
#include "src/world/stage/prop_tests.h"
#include "src/world/stage/stage_part.h"
#include "src/world/step_input.h"
#include "src/world/world.h"

namespace {

constexpr int32_t kPitchLimit = 0x3FC00000;

// A 16.16 product's rounding, halves away from zero, without saturation;
// the caller keeps the low 32 bits.
int64_t round16_unsaturated(int64_t p) { return p >= 0 ? (p + 0x8000) >> 16 : -((0x8000 - p) >> 16); }

// Adds modulo 2^32 through unsigned arithmetic, which avoids signed overflow: 0x7FFFFFFF plus 1
// gives the lowest int32_t, and a b of 2^32 + 5 adds 5.
int32_t wrap_add_wide(int32_t a, int64_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(static_cast<uint64_t>(b)));
}

const PadState kZeroPad{};
const SeatExtras kZeroExtras{};

}  // namespace

bool world_vs_match_over(const World& w) { return w.vs.enabled == 1 && w.vs.state > 0; }

void world_script_acknowledge(World& w, int32_t script_done) {
  BattleState& b = w.battle_state;
  // The counts must match, so a late report for an earlier request cannot clear a newer one.
  if (b.script_pending == 1 && script_done == b.script_request_count) b.script_pending = 0;
}

// Valid means only that the index is in range. On an invalid index the old position stays, so
// readers must check the flag first. Within a step, fighters of lower index have already moved and
// those of higher index have not.
void fighter_update_track_points(World& w, Fighter& f) {
  FighterCombat& c = f.combat;
  c.track_shot_valid = c.track_shot >= 0 && c.track_shot < kShotCount;
  if (c.track_shot_valid) c.track_shot_pos = w.combat.shots[c.track_shot].pos;
  c.track_fighter_valid = c.track_fighter >= 0 && c.track_fighter < kFighterCount;
  if (c.track_fighter_valid) c.track_fighter_pos = w.fighters[c.track_fighter].combat.target_point;
}

void fighter_refill_weapons_when_empty(World& w, Fighter& f) {
  for (int k = 0; k < 4; ++k) {
    WeaponSlot& s = f.combat.weapons[k];
    if (s.ammo > 0) continue;
    // Whole rounds become 16.16: a resource of 30 gives 1,966,080. A slot with even a fraction
    // left is not refilled.
    s.ammo = static_cast<Fixed>(static_cast<uint32_t>(s.resource) << 16);
    world_push_stage_event(w.stage, kStagePlayCue, f.pos, 3, 38, 0);
  }
}

void world_fly_camera(World& w, const StepInput& in) {
  WorldCamera& cam = w.camera;
  cam.yaw += static_cast<Angle>(in.look_yaw);
  // Read as signed so that the two clamps can bound the pitch on both sides, while the yaw wraps
  // freely.
  int32_t p = wrap_add_wide(static_cast<int32_t>(cam.pitch), in.look_pitch);
  if (p < -kPitchLimit) p = -kPitchLimit;
  if (p > kPitchLimit) p = kPitchLimit;
  cam.pitch = static_cast<Angle>(p);
  const int64_t sp = sim_sin(cam.pitch), cp = sim_cos(cam.pitch);
  const int64_t sy = sim_sin(cam.yaw), cy = sim_cos(cam.yaw);
  // 2^(2s + 14) a key unit; above 16 the products would pass 64 bits.
  const int speed = in.fly_speed > 16 ? 16 : in.fly_speed;
  // Speed 0 gives 2^14, a quarter in 16.16, and speed 1 gives 2^16, a whole unit; each further
  // speed is four times faster.
  const int64_t u = int64_t{1} << (2 * speed + 14);
  const int64_t k = in.fly_axes[2] * u, j = in.fly_axes[0] * u, r = in.fly_axes[1] * u;
  const int64_t hx = (sy * cp) >> 16, hz = (cy * cp) >> 16;
  // Forward follows yaw and pitch, but strafing stays level, at right angles to the heading: at
  // yaw 0 forward is +z and a strafe of 1 goes towards -x.
  cam.pos.x = wrap_add_wide(wrap_add_wide(cam.pos.x, round16_unsaturated(-cy * j)), round16_unsaturated(hx * k));
  cam.pos.y = wrap_add_wide(wrap_add_wide(cam.pos.y, r), round16_unsaturated(sp * k));
  cam.pos.z = wrap_add_wide(wrap_add_wide(cam.pos.z, round16_unsaturated(sy * j)), round16_unsaturated(hz * k));
}

int64_t world_step(World& w, const StepInput& in) {
  w.stage.event_count = 0;
  const BattleData* data = w.battle_data.get();
  if (!data) {
    world_fly_camera(w, in);
  } else {
    w.combat.event_count = 0;
    for (Fighter& f : w.fighters) f.chatter_events = 0;
    sim_separate_fighters(w);
    world_battle_state_step(w);
    world_script_acknowledge(w, in.script_done);
    world_vs_match_step(w, in);
    world_apply_test_commands(w, in.test_commands);
    // Read once after the match step, so all the fighters get the same answer within a step.
    const bool over = world_vs_match_over(w);
    // The props' shapes as the contact and combat steps test them, each
    // prepared by its first test: no shape changes before the stage step.
    PreparedShape shapes[kStagePropCount];
    for (int i = 0; i < kFighterCount; ++i) {
      Fighter& f = w.fighters[i];
      BattleSlot& s = w.battle_state.slots[i];
      if (f.active != 1 || s.parked != 0) continue;
      // Only the thinking is skipped for a held or destroyed fighter; its scene, motion and damage
      // steps still run.
      if (f.seat == -1 && s.ai_hold == 0 && f.combat.durability > 0) sim_ai_think(w, i);
      const bool seated = f.seat >= 0 && f.seat <= 3;
      const PadState& pad = seated ? in.pads[f.seat] : kZeroPad;
      const SeatExtras& extras = seated ? in.seat_extras[f.seat] : kZeroExtras;
      fighter_update_track_points(w, f);
      // Taken before the scene step, so the lesson check below judges by the scene the step began
      // in.
      const FighterStepStart start{f.heading, f.pos, s.scene, s.scene_phase};
      fighter_scene_step(w, f);
      int32_t block_before[4];
      for (int k = 0; k < 4; ++k) block_before[k] = f.combat.weapons[k].block_state;
      fighter_motion_step(f, *data, pad, extras, w.step, over, w.stage, w.battle_phase == 5,
                          w.battle_state.human_count < 2, shapes);
      if (f.seat != -1) {
        for (int k = 0; k < 4; ++k) {
          const int32_t now = f.combat.weapons[k].block_state;
          // Reports only the change from 0 to 1 or 3, so a weapon that stays open raises no second
          // event.
          if (block_before[k] == 0 && (now == 1 || now == 3))
            world_push_combat_event(w, kEventWeaponOpen, i, k, f.pos, -1, FixedVec3{}, 0, 0);
        }
      }
      fighter_apply_crates(w, f);
      if (start.scene >= 24 && start.scene <= 46) fighter_lesson_progress(w, f, start);
      if (w.battle_phase == 4) fighter_refill_weapons_when_empty(w, f);
      fighter_damage_step(w, f);
      fighter_lock_warning_step(w, f);
      fighter_exit_door_step(w, f);
      if (f.seat == -1) sim_ai_after_step(w, i);
    }
    world_combat_step(w, shapes);
    world_update_sight(w);
    // A separate pass, so lock-on and weapons see every fighter after its move and after the
    // combat and sight steps.
    for (Fighter& f : w.fighters) {
      // The slot the fighter names, not the loop index; a slot outside the
      // six battle slots has no parked flag to read and is skipped.
      if (!f.active || f.slot < 0 || f.slot >= kFighterCount) continue;
      if (w.battle_state.slots[f.slot].parked != 0) continue;
      fighter_lock_on_step(w, f);
      for (int k = 0; k < 4; ++k) fighter_weapon_step(w, f, k);
    }
  }
  world_stage_step(w.stage, w.random, w.step, data ? &data->collision : nullptr);
  // Capped at the queue's size, so the stamping stays inside events even if the count runs past
  // it.
  const int32_t queued = w.stage.event_count < kStageEventCount ? w.stage.event_count : kStageEventCount;
  // Stamped before the counter advances: events of step 100 carry 100, and the call returns 101.
  for (int32_t e = 0; e < queued; ++e) w.stage.events[e].step = w.step;
  return ++w.step;
}

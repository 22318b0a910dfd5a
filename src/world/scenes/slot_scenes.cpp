/*
 * Moves fighters through their scripted scenes: the walk-in, the door exit, and the defeat,
 * ending, downed and lesson scenes that it hands to other code. fighter_scene_step picks the
 * handler from the slot's scene and scene_phase, where 0 enters, 1 runs and other values finish.
 * Handlers change the phase themselves, and the change takes effect on the next step. Entry and
 * exit count the slot's timer down and turn movement into velocity and clip time, while the battle
 * state shared by all slots holds the letterbox and the mark that the boss entry is over.
 */
#include "src/world/scenes/slot_scenes.h"

#include "src/world/motion/clip.h"
#include "src/world/motion/motion_states.h"
#include "src/world/queries.h"
#include "src/world/random_table.h"
#include "src/world/scenes/lessons.h"
#include "src/world/setup/battle_state_step.h"
#include "src/world/setup/fight_result.h"
#include "src/world/setup/slot_endings.h"
#include "src/world/stage/collision_grid_internal.h"
#include "src/world/stage/prop_tests.h"
#include "src/world/step_codes.h"
#include "src/world/world.h"

using namespace stage_math;

namespace {

constexpr Fixed kEntryImmune = 300 * kFixedOne;
constexpr Fixed kEntryFastSpeed = 3 * kFixedOne;  // a computer opponent's walk-in
constexpr Fixed kEntryFastEnd = 180 * kFixedOne;  // below it the fast walk-in ends at once
constexpr Fixed kEntryIdleFrom = 181 * kFixedOne;
constexpr Fixed kGateOpenAt = 480 * kFixedOne;
constexpr Fixed kCueLast = 30 * kFixedOne, kCueNear = 90 * kFixedOne, kMusicAt = 360 * kFixedOne;
constexpr uint32_t kRootMoveMin = 327;        // root moves below it do not step the clip
constexpr int32_t kExitAimWindow = 68360699;  // about 5.73 degrees
constexpr int32_t kExitTurnStep = 35786628;   // about 3.0 degrees a step
constexpr uint32_t kExitLandWithin = 6555;    // about 0.1: the last step lands on the point
constexpr int32_t kExitStride = 6554;
constexpr uint32_t kExitIdleWithin = 328;
constexpr int32_t kExitCloseAt = 30;  // whole steps left when the player's gate closes
constexpr Fixed kExitGoneImmune = 30 * kFixedOne;
constexpr int32_t kGoneRetire = 241;  // the retirement count one short of 242
constexpr uint64_t kChatterEntry = uint64_t{1} << 18;
constexpr uint64_t kChatterFixedQueued = uint64_t{1} << 4, kChatterFixed = 1;

enum BattleEventKind : uint8_t { kEventCue = 0, kEventMusic = 1, kEventTournamentMusic = 2 };
constexpr int32_t kMusicBossEntry = 6, kMusicFight = 16;

bool computer(const Fighter& f) { return f.seat == -1; }

const BattleData& data_of(const World& w) { return *w.battle_data; }

BattleSlot& slot_of(World& w, const Fighter& f) { return w.battle_state.slots[f.slot]; }

// v's clip time for a root move of d: d / walk_root rounded (ties up,
// saturated), or half a frame for a leg without a walk root.
Fixed clip_step(uint64_t d, Fixed walk_root) {
  if (walk_root < 1) return kFixedOne / 2;
  const uint64_t r = static_cast<uint64_t>(walk_root);
  // Doubling both sides and adding r rounds to nearest without fractions: d = 0.5 with a walk_root
  // of 2.0 gives 16384, a quarter of a frame.
  return sat32(static_cast<int64_t>((d * 0x20000 + r) / (2 * r)));
}

void wrap_scene_phase(Fighter& f) {
  // Takes off one loop length and keeps the overshoot: with a loop from 10 to 50, phase 51 becomes
  // 11. It subtracts once, so the phase must be less than one loop past the end.
  if (f.phase >= f.loop_end) f.phase = wadd(f.phase, wsub(f.loop_start, f.loop_end));
}

// The idle clip: started, or stepped a frame while it plays.
void play_idle(const World& w, Fighter& f) {
  if (f.clip == kClipIdle) {
    f.phase = wadd(f.phase, kFixedOne);
  } else {
    fighter_set_motion(f, data_of(w), kClipIdle, kStateIdle, kModeEnding, 0);
  }
  wrap_scene_phase(f);
}

// Open below and closed above, so a timer that falls by the window's width each step lands in it
// exactly once.
bool in_window(Fixed t, Fixed low_open, Fixed high) { return t > low_open && t <= high; }

// ---- entry (scenes 1..5) ----

void entry_enter(World& w, Fighter& f, BattleSlot& s) {
  const RosterEntry& e = fighter_rumble_entrant(w, f);
  fighter_set_motion(f, data_of(w), kClipWalk, kStateIdle, kModeEnding, 0);
  f.combat.immune = kEntryImmune;
  BattleState& b = w.battle_state;
  if (computer(f)) {
    world_freeze_fighter(w, f.slot);
    // Returning here or just below leaves scene_phase at 0, so the whole entry, with its motion
    // and immunity, is set up again next step.
    if (world_scene_blocks(w, f.slot)) return;
    // entry_wait is a time limit: the opponent waits on the day rule or a busy stage object only
    // until it has run down to 0.
    if ((world_day_rule_special(w) || !world_stage_object_idle(w.stage, s.scene_arg)) && s.entry_wait > 0) {
      s.entry_wait = wsub(s.entry_wait, kFixedOne);
      return;
    }
    if (world_fighter_special_venue(w, e) && !b.boss_entry_done) {
      b.letterbox = kLetterboxIn;
      s.scene = kSceneEntryBoss;
      world_park_others(w, f);
      world_craft_hold(w.stage);
      if (world_day_rule_special(w)) {
        world_push_battle_event(w, kEventTournamentMusic, w.story.lineup[b.rumble_slot & 3], 0);
      } else {
        world_push_battle_event(w, kEventMusic, kMusicBossEntry, 0);
      }
    }
  } else {
    b.letterbox = kLetterboxShown;
    // Table values are 0 or more, so this gives scenes 1 to 4. The draw moves the World's shared
    // index, so adding or skipping one would shift the later draws.
    s.scene = sim_random_next(w.random) % 4 + 1;
  }
  if (w.battle_phase == 0 || w.battle_phase == 2) {
    if (e.ticket.role == kTicketFixed) {
      f.chatter_events |= e.queue == 1 ? kChatterFixedQueued : kChatterFixed;
    } else {
      f.chatter_events |= kChatterEntry;
    }
  }
  s.scene_phase = 1;
}

void entry_walk(World& w, Fighter& f, BattleSlot& s) {
  f.combat.immune = kEntryImmune;
  Fixed v = kFixedOne;
  if (computer(f) && !world_fighter_special_venue(w, fighter_rumble_entrant(w, f))) {
    v = kEntryFastSpeed;
    // The rest of the step still runs: the timer drops from 1.0 to -2.0 below, and the end test
    // near the bottom sets it back to 1.0.
    if (s.timer < kEntryFastEnd) {
      s.scene_phase = 2;
      s.timer = kFixedOne;
    }
  }
  s.timer = wsub(s.timer, v);
  f.prev_phase = f.phase;
  f.prev_pos = f.pos;

  Fixed dx = 0, dz = 0;
  const BattleSceneCameras& cams = data_of(w).scene_cameras;
  if (s.scene < kSceneCount && cams.entries[s.scene].present) {
    const BattleSceneCamera& c = cams.entries[s.scene];
    const Fixed d = static_cast<Fixed>(static_cast<uint32_t>(cams.durations[s.scene]) << 16);
    auto clamp = [d](Fixed t) { return t < 0 ? 0 : t > d ? d : t; };
    // u is the time since the scene began and u0 the time one step earlier, both kept within the
    // camera's duration. With a duration of 600 and the timer now at 599, they are 1 and 0, and
    // the curve's difference between them is this step's movement.
    const Fixed u = clamp(wsub(d, s.timer)), u0 = clamp(wsub(u, v));
    dz = wsub(sim_curve_eval(c.translate_z, u), sim_curve_eval(c.translate_z, u0));
    if (f.state >= kStateJump) dx = wsub(sim_curve_eval(c.translate_x, u), sim_curve_eval(c.translate_x, u0));
  }

  if (s.timer >= kEntryFastEnd) {
    const uint64_t d = sim_isqrt_round(static_cast<uint64_t>(wadd64(wmul(dx, dx), wmul(dz, dz))));
    // The walk clip advances by distance covered, not by time, so the stride matches the movement.
    // At or below 181.0 the idle clip replaces it.
    if (d > kRootMoveMin) f.phase = wadd(f.phase, clip_step(d, f.walk_root));
    if (s.timer <= kEntryIdleFrom) {
      if (f.clip == kClipIdle) {
        f.phase = wadd(f.phase, kFixedOne);
      } else {
        fighter_set_motion(f, data_of(w), kClipIdle, kStateIdle, kModeEnding, 0);
      }
    }
    wrap_scene_phase(f);
  }
  if (in_window(s.timer, wsub(kGateOpenAt, v), kGateOpenAt)) world_trigger_stage_object(w.stage, s.scene_arg);
  // The last step returns before the velocity is written and before the player's cues.
  if (s.timer <= v) {
    s.timer = kFixedOne;
    s.scene_phase = 2;
    return;
  }
  FixedVec3 turned;
  // The curve movement is relative to the fighter, so it is turned by the heading to give a world
  // velocity.
  sim_rotate_y(turned, FixedVec3{dx, 0, dz}, f.heading);
  f.vel.x = turned.x;
  f.vel.z = turned.z;
  if (computer(f)) return;
  if (in_window(s.timer, wsub(kCueLast, v), kCueLast)) {
    world_push_battle_event(w, kEventCue, 0, 1);
  } else if (in_window(s.timer, wsub(kCueNear, v), kCueNear)) {
    world_push_battle_event(w, kEventCue, 0, 0);
  }
  // Closed below and open above, the reverse of in_window, but it also matches one step only, as
  // the timer falls by v.
  if (s.timer >= kMusicAt && s.timer < wadd(kMusicAt, v) && (w.battle_phase == 0 || w.battle_phase == 2))
    world_push_battle_event(w, kEventMusic, kMusicFight, 0);
}

void entry_finish(World& w, Fighter& f, BattleSlot& s) {
  s.timer = 0;
  s.scene = kSceneFighting;
  s.scene_phase = 1;
  fighter_set_motion(f, data_of(w), kClipIdle, kStateIdle, kModeEnding, 0);
  BattleState& b = w.battle_state;
  if (computer(f)) {
    s.ai_hold = 0;
    // Ordinary opponents leave here, so they don't touch the letterbox. The first boss entry goes
    // on to undo the parking and craft hold from entry_enter, and the mark keeps that from
    // happening twice.
    if (!world_fighter_special_venue(w, fighter_rumble_entrant(w, f)) || b.boss_entry_done) return;
    b.boss_entry_done = 1;
    world_unpark_others(w, f);
    world_craft_release(w.stage);
  }
  b.letterbox = kLetterboxOut;
}

void entry_step(World& w, Fighter& f, BattleSlot& s) {
  if (s.scene_phase == 0) {
    entry_enter(w, f, s);
  } else if (s.scene_phase == 1) {
    entry_walk(w, f, s);
  } else {
    entry_finish(w, f, s);
  }
}

}  // namespace

// ---- door exit (scene 6) ----

void fighter_exit_start(World& w, Fighter& f) {
  BattleSlot& s = slot_of(w, f);
  if (!computer(f)) {
    w.battle_state.letterbox = kLetterboxIn;
    world_fight_result(w, f);
  }
  // x comes first, so heading 0 points along +z. The differences are 64-bit because two far-apart
  // positions could overflow 32 bits.
  s.target_heading = sim_atan2(int64_t{s.target.x} - f.pos.x, int64_t{s.target.z} - f.pos.z);
  fighter_set_motion(f, data_of(w), kClipWalk, kStateWalk, kModeStarting, 0);
  s.scene_phase = 1;
}

void fighter_exit_walk(World& w, Fighter& f) {
  BattleSlot& s = slot_of(w, f);
  s.timer = wsub(s.timer, kFixedOne);
  f.prev_phase = f.phase;
  // The signed cast gives the shorter way round. Outside the aim window the fighter only turns: an
  // error of 90 degrees takes 29 steps of about 3 degrees to come within 5.73, and then walking
  // starts with the heading left as it is.
  const int32_t e = static_cast<int32_t>(s.target_heading - f.heading);
  if (e < -kExitAimWindow || e > kExitAimWindow) {
    f.prev_heading = f.heading;
    f.heading += static_cast<Angle>(e < -kExitTurnStep ? -kExitTurnStep : e > kExitTurnStep ? kExitTurnStep : e);
  } else {
    const int64_t dx = int64_t{s.target.x} - f.pos.x, dz = int64_t{s.target.z} - f.pos.z;
    if (dx == 0 && dz == 0) {
      f.vel.x = f.vel.z = 0;
      play_idle(w, f);
    } else {
      uint64_t d = sim_isqrt_round(static_cast<uint64_t>(wadd64(wmul(dx, dx), wmul(dz, dz))));
      // The remaining offset is at most one stride, so it becomes the velocity itself and the
      // fighter lands on the point instead of stepping past it.
      if (d < kExitLandWithin) {
        f.vel.x = static_cast<Fixed>(dx);
        f.vel.z = static_cast<Fixed>(dz);
      } else {
        int32_t n[3];
        sim_fixed_normalize(n, dx, 0, dz, kExitStride);
        f.vel.x = n[0];
        f.vel.z = n[2];
        // The clip must advance by the stride taken this step, not by the whole distance left.
        d = kExitStride;
      }
      if (d < kExitIdleWithin) {
        play_idle(w, f);
      } else {
        f.phase = wadd(f.phase, clip_step(d, f.walk_root));
        wrap_scene_phase(f);
      }
    }
  }
  // The timer falls by 1.0 a step, so its whole part is 30 on one step only. scene_arg -1 stands
  // for no stage object, and returning early skips an end test that can't pass at 30.
  if (!computer(f) && (s.timer >> 16) == kExitCloseAt) {
    if (s.scene_arg == -1) return;
    world_close_stage_object(w.stage, s.scene_arg);
  }
  // Time alone ends the walk, whether or not the target was reached.
  if (s.timer <= kFixedOne) {
    s.timer = kFixedOne;
    s.scene_phase = 2;
  }
}

void fighter_exit_finish(World& w, Fighter& f) {
  BattleSlot& s = slot_of(w, f);
  play_idle(w, f);
  f.vel.x = f.vel.z = 0;
  if (computer(f)) {
    f.combat.immune = kExitGoneImmune;
    f.combat.shot_immune = kExitGoneImmune;
    // The scene stays in phase 2, so a computer fighter counts one more step each time. An idle
    // stage object cuts the wait short: the count is set to 241 and the line below makes it 242.
    if (s.scene_arg != -1 && world_stage_object_idle(w.stage, s.scene_arg)) f.gone_steps = kGoneRetire;
    f.gone_steps = wadd(f.gone_steps, 1);
  } else if (w.battle_state.front_state == kFrontFreePlay || w.battle_state.front_state == kFrontTestDrive) {
    w.battle_phase = kPhaseAfterEnding;
  } else {
    w.battle_state.mode = kModeEnded;
  }
  s.timer = 0;
}

bool fighter_scene_step(World& w, Fighter& f) {
  f.scene_active = 0;
  const int32_t phase = w.battle_phase;
  if (!w.stage.present || !w.battle_data || phase == 1 || phase == 5 || phase < 0 || phase > 6) return false;
  if (f.slot < 0 || f.slot >= kFighterCount) return false;
  BattleSlot& s = slot_of(w, f);
  const int32_t scene = s.scene, p = s.scene_phase;
  if (scene == kSceneFighting || scene < 0 || scene > kSceneLessonLast) return false;
  if (scene >= kSceneLessonFirst) {
    // A lesson step reports false and leaves scene_active at 0, unlike the other scenes handled
    // below.
    fighter_lesson_step(w, f);
    return false;
  }
  // The tests go up through the scene numbers, so each upper bound catches only what the earlier
  // ones let through, and the last branch takes the rest below the lessons.
  if (scene <= kSceneEntryBoss) {
    entry_step(w, f, s);
  } else if (scene == kSceneDoorExit) {
    if (p == 0) {
      fighter_exit_start(w, f);
    } else if (p == 1) {
      fighter_exit_walk(w, f);
    } else {
      fighter_exit_finish(w, f);
    }
  } else if (scene == kSceneDestroyed) {
    if (p == 0) {
      // Entering the defeat can yield 0; then the fighter isn't marked as in a scene and the
      // caller gets false for this step.
      f.scene_active = fighter_defeat_enter(w, f) != 0;
      return f.scene_active != 0;
    }
    if (p == 1) {
      fighter_defeat_run(w, f);
    } else {
      fighter_defeat_finish(w, f);
    }
  } else if (scene <= kSceneEndingLast) {
    if (p == 0) {
      fighter_ending_enter(w, f);
    } else if (p == 1) {
      fighter_ending_run(w, f);
    } else {
      fighter_ending_next(w, f);
    }
  } else {
    if (p == 0) {
      fighter_downed_enter(w, f);
    } else if (p == 1) {
      fighter_downed_run(w, f);
    } else {
      fighter_downed_finish(w, f);
    }
  }
  f.scene_active = 1;
  return true;
}

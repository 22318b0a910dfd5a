/*
 * Plays out the scripted scenes that follow a machine's destruction and the ending sequence, one
 * call per step. Each family moves its slot through scene_phase 0 (enter), 1 (run) and 2 (finish),
 * and the slot's timer, scene_arg and waits carry the state between calls, with meanings that
 * change from phase to phase. Downing the final opponent saves the player's ammo, fitted and
 * broken weapons and durability in the story's carry, from which the ending later restores them.
 * Parking and craft holding come in pairs: whatever an enter handler holds, a finish handler has
 * to release if the fight goes on.
 */
#include "src/world/setup/slot_endings.h"

#include <algorithm>

#include "src/world/events.h"
#include "src/world/motion/camera.h"
#include "src/world/motion/clip.h"
#include "src/world/motion/motion_states.h"
#include "src/world/queries.h"
#include "src/world/scenes/slot_scenes.h"
#include "src/world/setup/battle_state_step.h"
#include "src/world/setup/fight_result.h"
#include "src/world/stage/supply.h"
#include "src/world/stage_props.h"
#include "src/world/step_codes.h"
#include "src/world/world.h"
#include "src/world/wrap_math.h"

namespace {

constexpr int32_t kMotionIdle = 11, kMotionDestroyed = 10;
constexpr int32_t kClipStand = 0, kClipReplay = 28;
constexpr Fixed kReplaySteps = 0x1FE0000, kAimUntil = 0x14B0000, kEnterWait = 0x1490000;  // 510, 331, 329
constexpr Fixed kFinishWait = 0x3C0000, kDownedSteps = 0xB40000, kFinalSteps = 0xF00000;  // 60, 180, 240
constexpr Fixed kHalf = 0x8000, kEndingMin = 0x20000, kBeepLead = 0x3C0000;
constexpr int32_t kEndingScript = 2371260, kEndingScriptStride = 52;

// Shifts as unsigned because shifting a negative count left was undefined before C++20.
Fixed steps_fixed(int32_t n) { return static_cast<Fixed>(static_cast<uint32_t>(n) << 16); }

BattleSlot& clamped_slot_of(World& w, const Fighter& f) {
  return w.battle_state.slots[f.slot >= 0 && f.slot < 6 ? f.slot : 0];
}

// Stops at the clip's end, so a finished clip holds its last pose instead of looping.
void play_clip(Fighter& f) { f.phase = std::min(wrap_add(f.phase, kFixedOne), f.clip_length); }

void set_ending_motion(const World& w, Fighter& f, int32_t clip, int32_t state, int32_t mode, Fixed phase) {
  if (w.battle_data) fighter_set_motion(f, *w.battle_data, clip, state, mode, phase);
}

int32_t scene_duration(const World& w, int32_t s) {
  if (!w.battle_data || s < 0 || s >= kSceneCount) return 0;
  return w.battle_data->scene_cameras.durations[s];
}

// Hands back an empty shot when there is no data, so callers can read fields without a null test.
const EndingShot& ending_shot(const World& w, int32_t s) {
  static const EndingShot kNone{};
  if (!w.battle_data || !w.battle_data->scene_ending.loaded || s < kSceneEndingFirst || s > kSceneEndingLast)
    return kNone;
  return w.battle_data->scene_ending.shots[s - kSceneEndingFirst];
}

// The destroyer's mount m whose last hit took f down, when the replay can
// show it: a fighter index and an arm or back weapon.
bool replay_mount(const Fighter& f, int32_t j, int32_t& m) {
  if (j < 0 || j >= kFighterCount) return false;
  const int32_t c = f.combat.last_hit_weapon[j];
  // Five codes belong to each group and the last is not a mount: code 7 gives mount 2, code 9
  // gives 4 and is refused.
  if (c < 0 || c % 5 > 3) return false;
  m = c % 5;
  return true;
}

void aim_at(Fighter& a, int32_t m, const Fighter& wreck, uint32_t code) {
  TriggerRecord& t = a.combat.triggers[m];
  t.trigger_code = code;
  t.raising = 1;
  a.aim_point = a.combat.track_point = wreck.pos;
}

}  // namespace

void world_freeze_fighter(World& w, int a) {
  if (a < 0 || a >= kFighterCount) return;
  w.battle_state.slots[a].ai_hold = 1;
  Fighter& f = w.fighters[a];
  f.move_y = f.turn = f.look_y = f.strafe = 0;
  f.flags = 0;
  AiState& ai = w.ai[a];
  std::fill(ai.last_sticks, ai.last_sticks + 4, 0);
  ai.last_flags = 0;
}

void world_park_others(World& w, const Fighter& f) {
  // The release list is rewritten on every call. A second call before the unpark would find the
  // others already parked, record 0 for them, and leave them parked for good as far as
  // world_unpark_others can tell.
  BattleSlot& own = clamped_slot_of(w, f);
  for (int k = 0; k < kFighterCount; ++k) {
    BattleSlot& s = w.battle_state.slots[k];
    const bool park = w.fighters[k].active && k != f.slot && !s.parked && world_rumble_entrant(w, k).player != -2;
    own.release[k] = park ? 1 : 0;
    if (park) s.parked = 1;
  }
}

void world_unpark_others(World& w, const Fighter& f) {
  BattleSlot& own = clamped_slot_of(w, f);
  for (int k = 0; k < kFighterCount; ++k) {
    if (!own.release[k]) continue;
    w.battle_state.slots[k].parked = 0;
    // Cleared so that a repeated unpark cannot free a fighter that something else parked since.
    own.release[k] = 0;
  }
}

bool world_craft_hold(StagePart& stage) {
  SupplyCraft& c = stage.craft;
  // Refusing a second hold protects held_state: it would otherwise be overwritten with kCraftHeld
  // and the release would have no state to return to.
  if (c.state == kCraftHeld) return false;
  c.held_state = c.state;
  c.state = kCraftHeld;
  return true;
}

bool world_craft_release(StagePart& stage) {
  SupplyCraft& c = stage.craft;
  if (c.state != kCraftHeld) return false;
  c.state = c.held_state;
  if (c.state == kCraftIngress || c.state == kCraftHovering)
    world_push_stage_event(stage, kStageCraftIngress, c.route_pos, 0, 0, 0);
  else if (c.state == kCraftFlying)
    world_push_stage_event(stage, kStageCraftArrive, c.route_pos, 0, 0, 0);
  return true;
}

void world_craft_start_route(StagePart& stage, int32_t r) {
  constexpr int32_t kEndingRoutes = 24;
  if (r < 0 || r > 6) r = 0;
  if (!stage.table) {
    stage.craft = SupplyCraft{};
    return;
  }
  // Ending routes follow the first 24 choices, so r = 2 reads route_choices[26]. The halved speed
  // goes with the scene timer, which fighter_ending_run lowers by half a step per call.
  world_craft_take_route(stage, stage.table->route_choices[kEndingRoutes + r], stage.table->ending_speeds[r] / 2);
}

void world_craft_stop(StagePart& stage) { stage.craft.state = kCraftNone; }

void fighter_follow_scene_path(const BattleData& data, Fighter& f, const BattleSlot& s, int32_t& distance,
                               int32_t& turn) {
  distance = turn = 0;
  if (s.scene < 0 || s.scene >= kSceneCount) return;
  const BattleSceneCamera& cam = data.scene_cameras.entries[s.scene];
  if (!cam.present) return;
  const Fixed d = steps_fixed(data.scene_cameras.durations[s.scene]);
  // The timer counts down while the curves run forward: with a duration of 100 steps, timer 30
  // evaluates at 70. The clamp keeps the evaluation at least one step short of the end, so timer 0
  // gives 99.
  Fixed u = wrap_sub(d, s.timer);
  u = std::min(std::max(u, 0), wrap_sub(d, kFixedOne));
  if (cam.has_rotate) {
    // Half a turn is added to the curve's angle, and the sum wraps within the 32-bit circle.
    const Angle e = sim_angle_from_radians(sim_curve_eval(cam.rotate_y, u)) + 0x80000000u;
    // Read as signed, the wrapped difference is the shorter way round, at most half a turn.
    const int32_t diff = static_cast<int32_t>(e - f.heading);
    const uint64_t mag = diff < 0 ? 0u - static_cast<uint32_t>(diff) : static_cast<uint32_t>(diff);
    // Converts the angle to radians in 16.16, rounded to nearest: a quarter turn, 0x40000000,
    // becomes 102944, about 1.5708 * 65536. The magnitude is at most 2^31, so the product fits 64
    // bits.
    turn = static_cast<int32_t>((mag * 105414357u + (uint64_t{1} << 39)) >> 40);
    f.heading = e;
  }
  const FixedVec3 p{sim_curve_eval(cam.translate_x, u), sim_curve_eval(cam.translate_y, u),
                    sim_curve_eval(cam.translate_z, u)};
  // 64-bit squares and sum, wrapping where a jump across the whole range
  // would pass 2^64.
  const uint64_t dx = static_cast<uint64_t>(int64_t{p.x} - f.pos.x), dy = static_cast<uint64_t>(int64_t{p.y} - f.pos.y),
                 dz = static_cast<uint64_t>(int64_t{p.z} - f.pos.z);
  const uint64_t root = sim_isqrt_round(dx * dx + dy * dy + dz * dz);
  distance = static_cast<int32_t>(std::min<uint64_t>(root, INT32_MAX));
  f.prev_pos = f.pos;
  f.pos = p;
}

// ---- scene 7: the player's machine destroyed ----

int32_t fighter_defeat_enter(World& w, Fighter& f) {
  BattleSlot& s = clamped_slot_of(w, f);
  // The old timer value is tested, so counting up from 0 this returns early 330 times and goes on
  // at the 331st call. The result is then taken once, before the replay alters anything.
  const Fixed t = s.timer;
  s.timer = wrap_add(t, kFixedOne);
  if (t <= kEnterWait) return 0;
  world_fight_result(w, f);
  const int32_t j = s.scene_arg;
  int32_t m = 0;
  // A replay needs phase and weapon to fit; scene_arg holds the destroyer's fighter index until
  // the replay shot is released.
  if ((w.battle_phase == kPhaseStory || w.battle_phase == kPhaseReplay) && replay_mount(f, j, m)) {
    Fighter& a = w.fighters[j];
    s.timer = kReplaySteps;
    // Refits and refills the weapon from its resource count, so a mount that has since broken or
    // run dry can still fire in the replay.
    WeaponSlot& ws = a.combat.weapons[m];
    ws.fitted = 1;
    ws.reload = 0;
    ws.ammo = static_cast<Fixed>(static_cast<uint32_t>(ws.resource) << 16);
    aim_at(a, m, f, 3);
    // The slot's target must already hold the place and heading from which the destroyer is to be
    // shown.
    a.pos = s.target;
    a.heading = s.target_facing;
    world_freeze_fighter(w, j);
    set_ending_motion(w, a, kClipReplay, kMotionIdle, 0, 0);
    s.scene_phase = 1;
    w.battle_state.letterbox = kLetterboxIn;
  } else {
    // Without a replay the scene points at the wreck itself and skips the run phase.
    s.scene_arg = f.slot;
    s.timer = kFinishWait;
    s.scene_phase = 2;
  }
  return 0;
}

void fighter_defeat_run(World& w, Fighter& f) {
  BattleSlot& s = clamped_slot_of(w, f);
  const Fixed t = s.timer;
  s.timer = wrap_sub(t, kFixedOne);
  // From 510 the timer spends 179 calls aiming (510 down to 332), then 331 calls playing the
  // wreck's clip (331 down to 1), and the call that finds 0 moves on to the finish.
  if (t < kFixedOne) {
    s.timer = kFinishWait;
    s.scene_phase = 2;
    return;
  }
  if (t <= kAimUntil) {
    play_clip(f);
    return;
  }
  const int32_t j = s.scene_arg;
  int32_t m = 0;
  if (replay_mount(f, j, m)) aim_at(w.fighters[j], m, f, 2);
  // Holds the wreck at the start of its clip until the shot is released.
  f.phase = 0;
  // True on the last aiming call alone, when the timer drops from 332 to 331: the destroyer's AI
  // is let go and the scene turns to the wreck. Later calls must not read scene_arg as the
  // destroyer.
  if (s.timer <= kAimUntil) {
    if (j >= 0 && j < kFighterCount) w.battle_state.slots[j].ai_hold = 0;
    s.scene_arg = f.slot;
  }
}

void fighter_defeat_finish(World& w, Fighter& f) {
  BattleState& bs = w.battle_state;
  if (bs.front_state == kFrontFreePlay || bs.front_state == kFrontTestDrive)
    w.battle_phase = kPhaseAfterEnding;
  else
    bs.mode = kModeLost;
  BattleSlot& s = clamped_slot_of(w, f);
  s.timer = wrap_sub(s.timer, kFixedOne);
  play_clip(f);
}

// ---- scenes 8..18: the ending sequence ----

void fighter_ending_enter(World& w, Fighter& f) {
  BattleState& bs = w.battle_state;
  BattleSlot& s = clamped_slot_of(w, f);
  // Repeated on each call of the enter phase, so nobody moves while the wait runs.
  for (int k = 0; k < kFighterCount; ++k) {
    if (!w.fighters[k].active) continue;
    world_freeze_fighter(w, k);
    set_ending_motion(w, w.fighters[k], kClipStand, kMotionIdle, 0, 0);
  }
  fighter_camera_set(f, kCameraCockpit);
  const StoryCarry& carry = w.story.carry;
  // Puts back the ammo and fitted flags saved by fighter_downed_finish. Durability and broken
  // parts were restored earlier, when the set-up placed the player.
  if (carry.carry_valid) {
    for (int k = 0; k < 4; ++k) {
      f.combat.weapons[k].ammo = static_cast<Fixed>(carry.carry_ammo[k]);
      f.combat.weapons[k].fitted = carry.carry_fitted[k];
    }
  }
  int32_t distance = 0, turn = 0;
  if (w.battle_data) fighter_follow_scene_path(*w.battle_data, f, s, distance, turn);
  const int32_t scene = s.scene;
  const EndingShot& e = ending_shot(w, scene);
  s.entry_wait = wrap_add(s.entry_wait, kHalf);
  // The wait grows by half a step per call, so a length of 10 steps takes 20 calls from 0.
  // Afterwards entry_wait is reused to hold the shot's fade_in.
  if (s.entry_wait >= e.length) {
    s.entry_wait = e.fade_in;
    s.timer = steps_fixed(scene_duration(w, scene));
    s.scene_phase = 1;
    s.scene_arg = 0;
    set_ending_motion(w, f, kClipStand, kMotionIdle, 0, 0);
    f.pose_blend_step = -1;
    if (scene == 9) world_push_battle_event(w, 1, 57, 0);
  }
  // The window is half a step wide, the same as the increment, so at most one call lands in it and
  // the event is not repeated.
  if (scene == kSceneEndingFirst && s.entry_wait >= 0xF0000 && s.entry_wait < 0xF8000)
    world_push_battle_event(w, 0, 0, 47);
  if (e.route == -1)
    world_craft_stop(w.stage);
  else
    world_craft_start_route(w.stage, e.route);
  bs.letterbox = kLetterboxShown;
}

void fighter_ending_run(World& w, Fighter& f) {
  BattleState& bs = w.battle_state;
  BattleSlot& s = clamped_slot_of(w, f);
  const int32_t scene = s.scene;
  // Half speed: a scene of 100 steps takes about 200 calls.
  s.timer = wrap_sub(s.timer, kHalf);
  f.prev_phase = f.phase;
  int32_t d = 0, turn = 0;
  if (w.battle_data) fighter_follow_scene_path(*w.battle_data, f, s, d, turn);

  Fixed step = kFixedOne;
  if (f.walk_root > 0) {
    // d / walk_root in 16.16, rounded half away from zero (d is never negative).
    const int64_t num = static_cast<int64_t>(d) << 16;
    // Advances the walk clip by the distance covered: moving half of walk_root gives 0x8000, half
    // a clip step, so the feet keep pace with the path.
    const int64_t q = (2 * num + f.walk_root) / (2 * int64_t{f.walk_root});
    step = static_cast<Fixed>(std::min<int64_t>(q, INT32_MAX));
    // Turning almost on the spot, by 0.025 radians or more, would leave the legs nearly still; the
    // clip then advances by at least an eighth of a step.
    if (step <= 8191 && turn >= 1639) step = 8192;
  }
  f.phase = wrap_add(f.phase, step);
  // Steps back by one loop length, keeping the overshoot: with a loop from 10 to 30, phase 31
  // becomes 11.
  if (f.loop_end > 0 && f.phase >= f.loop_end) f.phase = wrap_add(f.phase, wrap_sub(f.loop_start, f.loop_end));

  const EndingShot& e = ending_shot(w, scene);
  const Fixed u = wrap_sub(steps_fixed(scene_duration(w, scene)), s.timer);
  // The cue fires in the one call whose half-step span contains script_at: 20.25 fires at u = 20,
  // not at 20.5. The 64-bit sum avoids overflow at the top of the range.
  if (e.script == 1 && e.script_at >= u && int64_t{e.script_at} < int64_t{u} + kHalf) {
    bs.script_request = kEndingScript + kEndingScriptStride * (scene - kSceneEndingFirst);
    bs.script_request_count = wrap_add(bs.script_request_count, 1);
    bs.script_pending = 1;
    if (scene != kSceneEndingLast) world_push_battle_event(w, 0, 1, 45);
  }
  if (scene == kSceneEndingLast) {
    // True on one step in four, which sets the pace of the repeated events below.
    const bool q4 = (w.step & 3) == 2;
    if (s.timer <= kBeepLead && q4) world_push_battle_event(w, 0, 3, 39);
    const SceneEnding* table = w.battle_data ? &w.battle_data->scene_ending : nullptr;
    const int32_t n = s.scene_arg;
    const int32_t count = table ? std::min(table->beep_count, kEndingBeeps) : 0;
    // scene_arg is the index of the next beep, started at 0 by the enter phase. At most one listed
    // beep goes out per call; once the list ends, or a -1 is met, the event repeats every fourth
    // step.
    if (n >= 0 && n < count && table->beeps[n] != -1) {
      if ((u >> 16) >= table->beeps[n]) {
        world_push_battle_event(w, 0, 1, 45);
        s.scene_arg = n + 1;
      }
    } else if (q4) {
      world_push_battle_event(w, 0, 1, 45);
    }
  }
  if (s.timer <= kEndingMin) {
    // Held at two steps so the path position stays just before the end.
    s.timer = kEndingMin;
    s.scene_phase = 2;
  }
}

void fighter_ending_next(World& w, Fighter& f) {
  BattleSlot& s = clamped_slot_of(w, f);
  s.timer = kFixedOne;
  // The next enter phase counts from 0, while the run left the fade value here.
  s.entry_wait = 0;
  if (s.scene >= kSceneEndingLast) {
    w.battle_phase = kPhaseAfterEnding;
    return;
  }
  s.scene += 1;
  s.scene_phase = 0;
  s.timer = steps_fixed(scene_duration(w, s.scene));
}

// ---- scenes 19..23: a special opponent down ----

void fighter_downed_enter(World& w, Fighter& f) {
  BattleState& bs = w.battle_state;
  BattleSlot& s = clamped_slot_of(w, f);
  const RosterEntry& e = fighter_rumble_entrant(w, f);
  play_clip(f);
  // Anyone but a computer fighter in a special venue goes straight back to the fighting scene,
  // before anything is parked or held.
  if (f.seat != -1 || !world_fighter_special_venue(w, e)) {
    s.timer = 0;
    s.scene = kSceneFighting;
    s.scene_phase = 1;
    return;
  }
  s.timer = kDownedSteps;
  s.target = f.pos;
  s.target_facing = f.heading;
  bs.letterbox = kLetterboxIn;
  world_park_others(w, f);
  world_craft_hold(w.stage);
  set_ending_motion(w, f, kClipDestroyed, kMotionIdle, 0, 0);
  s.scene_wait = 0;
  if (w.story_tables) {
    const int32_t slot = bs.rumble_slot >= 0 && bs.rumble_slot < 4 ? bs.rumble_slot : 0;
    const int32_t r = story_tournament_rule(*w.story_tables, w.story.lineup[slot]);
    const int32_t a = w.story.area_selected;
    if (r == 23) {
      world_push_battle_event(w, 3, -1, 0);
      s.scene = kSceneFinalDown;
      s.timer = kFinalSteps;
    } else if (r == 22 && a >= -1 && a <= 5) {
      // Areas -1 to 1 give 0, 2 and 3 give 1, 4 and 5 give 2; the number picks both the scene and
      // the bark.
      const int32_t k = a / 2;
      s.scene = kSceneVenueDown + k;
      if (e.queue == 1) {
        if (w.battle_phase == kPhaseStory) world_push_battle_event(w, 3, k, 0);
        if ((w.battle_phase == kPhaseStory || w.battle_phase == kPhaseReplay) && w.battle_data)
          s.scene_wait = steps_fixed(w.battle_data->bark_lengths[k]);
      } else {
        bs.letterbox = kLetterboxOut;
      }
    }
  }
  s.scene_phase = 1;
}

void fighter_downed_run(World& w, Fighter& f) {
  BattleSlot& s = clamped_slot_of(w, f);
  s.timer = wrap_sub(s.timer, kFixedOne);
  if (s.scene_wait > 0) s.scene_wait = wrap_sub(s.scene_wait, kFixedOne);
  f.prev_phase = f.phase;
  play_clip(f);
  s.target = f.pos;
  if (s.timer <= kFixedOne) {
    s.timer = kFixedOne;
    // Both counts must run out. With a timer of 180 steps and a wait of 200, the timer stands at 1
    // from call 179 and the finish phase comes at call 200.
    if (s.scene_wait <= 0) s.scene_phase = 2;
  }
  // Stops sideways drift but leaves the vertical speed alone.
  f.vel.x = f.vel.z = 0;
}

void fighter_downed_finish(World& w, Fighter& f) {
  BattleState& bs = w.battle_state;
  BattleSlot& s = clamped_slot_of(w, f);
  set_ending_motion(w, f, kClipDestroyed, kMotionDestroyed, 1, f.clip_length);
  if (s.scene == kSceneBossDown) {
    s.scene = kSceneFighting;
    s.scene_phase = 1;
    // The same test as in fighter_downed_enter, so the release matches what was parked and held
    // there.
    if (f.seat == -1 && world_fighter_special_venue(w, fighter_rumble_entrant(w, f))) {
      world_unpark_others(w, f);
      world_craft_release(w.stage);
      bs.letterbox = kLetterboxOut;
    }
  } else if (s.scene == kSceneFinalDown) {
    bs.continue_fight = 1;
    if (w.battle_phase == kPhaseStory) w.battle_phase = kPhaseAfterEnding;
    const Fighter& p = w.fighters[0];
    if (p.active) {
      StoryCarry& carry = w.story.carry;
      // Copied from fighter 0, before the next set-up clears the fighters. carry_valid is set last
      // and tells the readers that the values are filled.
      for (int k = 0; k < 4; ++k) {
        carry.carry_ammo[k] = static_cast<uint32_t>(p.combat.weapons[k].ammo);
        carry.carry_fitted[k] = p.combat.weapons[k].fitted;
        carry.carry_broken[k] = p.combat.part_broken[k];
      }
      carry.carry_durability = p.combat.durability;
      carry.carry_valid = 1;
    }
  } else {
    bs.mode = kModeEnded;
  }
}

/*
 * Runs the tutorial exercises as a three-phase machine held in the fighter's battle slot: phase 0
 * sets up the controls, phase 1 restricts them or waits, and phase 2 moves to the next scene or
 * ends the fight. fighter_lesson_step drives these phases; fighter_lesson_progress then measures
 * what the fighter did during a phase 1 step and closes the exercise at its goal. Most transitions
 * do nothing while script_pending is 1, so the same phase is simply run again on the next step.
 * The slot's progress_a and progress_b change meaning from scene to scene.
 */
#include "src/world/scenes/lessons.h"

#include <algorithm>

#include "src/world/motion/motion_states.h"
#include "src/world/motion/motion_step.h"
#include "src/world/scenes/slot_scenes.h"
#include "src/world/setup/slot_endings.h"
#include "src/world/stage/collision_grid_internal.h"
#include "src/world/step_codes.h"
#include "src/world/world.h"
#include "src/world/world_step.h"

using namespace stage_math;

namespace {

constexpr int32_t kScriptBase = 0x243080;
constexpr int32_t kChaseCamera = 1;
constexpr Fixed kLessonAhead = 30 * kFixedOne;  // scene 43's target stands this far ahead
constexpr Fixed kWalkGoal = 15 * kFixedOne;     // scenes 25, 45 and 46
// One unit below 80.0 (0x500000), so the strict test in progress already passes at exactly 80.0.
constexpr Fixed kRunGoal = 0x4FFFFF;         // scene 28: above 80.0
constexpr Fixed kJumpHeightGoal = 8 * kFixedOne;  // scene 30
constexpr Fixed kFullTurn = 411774;          // 2 pi
constexpr Angle kBodyTurnFar = 0x1FFFFFFF;   // scene 32: past about 45 degrees each way
constexpr uint32_t kFlagCamo = kActSpecial;  // the camouflage request scene 43 teaches
constexpr int32_t kCamoOn = 4;

enum LessonRestriction : int32_t {
  kForwardOnly = 1,  // move_y within +-0.7
  kTurnRight = 2,
  kTurnLeft = 3,
  kStrafeRight = 4,
  kStrafeLeft = 5,
};

BattleSlot& lesson_slot(World& w, const Fighter& f) { return w.battle_state.slots[f.slot]; }
bool pending(const World& w) { return w.battle_state.script_pending == 1; }
int32_t variant(const Fighter& f) { return static_cast<int32_t>(f.control_options & 1); }

void lock_all(Fighter& f) {
  std::fill(f.input_lock, f.input_lock + 4, uint8_t{1});
  f.flags_mask = 0;
}

// Asks the front end for script id x when the fight has it.
void request_script(World& w, int32_t id) {
  const std::vector<int32_t>& ids = w.battle_data->bark_ids;
  const auto it = std::lower_bound(ids.begin(), ids.end(), id);
  // An id the fight lacks leaves script_pending untouched, so the lesson goes on without waiting.
  // The search needs bark_ids sorted.
  if (it == ids.end() || *it != id) return;
  BattleState& b = w.battle_state;
  b.script_request = id;
  b.script_request_count = wadd(b.script_request_count, 1);
  b.script_pending = 1;
}

void request_opening(World& w, const Fighter& f, int32_t scene) {
  request_script(w, lesson_script_id(scene, variant(f), 0));
}

void end_fight(World& w) { w.battle_phase = kPhaseAfterEnding; }

// Scenes 26, 27, 45 and 46: one command freed, without a fresh mask.
void begin_single(World& w, Fighter& f, BattleSlot& s, int lock) {
  // The lock comes before the pending test, so the controls stay shut on every step spent waiting
  // in phase 0.
  lock_all(f);
  if (pending(w)) return;
  f.input_lock[lock] = 0;
  s.scene_phase = 1;
  s.scene_arg = 0;
  s.progress_a = s.progress_b = 0;
}

// Scenes 36..40: every command free, one weapon bit admitted.
void begin_weapons(World& w, Fighter& f, BattleSlot& s) {
  // Indexed by scene - 36. Of bits 6 to 13, scenes 36 to 39 admit just bit 6, 7, 8 and 9 in turn,
  // while scene 40 admits those four together; bits 10 to 13 stay blocked throughout.
  static constexpr uint32_t kMasks[5] = {0xFFFFC07F, 0xFFFFC0BF, 0xFFFFC13F, 0xFFFFC23F, 0xFFFFC3FF};
  const int32_t scene = s.scene;
  lock_all(f);
  // Scene 36 counts the kills made before it; the later ones start from 0.
  if (scene != 36) f.combat.kills = 0;
  // Placed before the pending test so that the computer fighters are also held while the opening
  // script is pending.
  world_hold_computer_fighters(w, false);
  if (pending(w)) return;
  std::fill(f.input_lock, f.input_lock + 4, uint8_t{0});
  f.flags_mask = kMasks[scene - 36];
  s.scene_phase = 1;
  s.scene_arg = f.combat.kills;
  if (scene == 36) f.combat.kills = 0;
}

// Scene 43: fighter 1 put 30.0 ahead, facing back, to be hidden from.
void begin_camo(World& w, Fighter& f, BattleSlot& s) {
  lock_all(f);
  Fighter& other = w.fighters[1];
  if (other.active) {
    other.pos = FixedVec3{f.pos.x, f.pos.y, wadd(f.pos.z, kLessonAhead)};
    // Adding 0x80000000 is half of the 32-bit circle; the unsigned sum wraps, so any heading is
    // valid input.
    other.heading = f.heading + 0x80000000u;
    other.combat.immune = 0;
  }
  world_hold_computer_fighters(w, false);
  // input_lock stays fully set from lock_all: the fighter can't move, and the camouflage request
  // is the one action let through.
  f.flags_mask = kFlagCamo;
  s.scene_phase = 1;
}

// Phase 0. The begin helpers for most scenes leave scene_phase at 0 while a script is pending, so
// a case here can run on many steps and must bear being repeated.
void enter(World& w, Fighter& f, BattleSlot& s) {
  const int32_t scene = s.scene;
  switch (scene) {
    case 24:
      lock_all(f);
      f.camera.camera_type = kChaseCamera;
      s.scene_phase = 1;
      break;
    case 25:
      fighter_lesson_begin(w, f, 0, kUnlockMoveY, true);
      break;
    case 26:
    case 27:
      begin_single(w, f, s, 1);
      break;
    case 28:
      fighter_lesson_begin(w, f, 1, kUnlockMoveY | kUnlockTurn, true);
      break;
    case 29:
      // The action masks grow along the chain: 5 is bits 0 and 2, 7 in scene 30 adds bit 1, and 55
      // in scene 31 adds bits 4 and 5.
      fighter_lesson_begin(w, f, 5, kUnlockMoveY | kUnlockTurn, true);
      break;
    case 30:
      fighter_lesson_begin(w, f, 7, kUnlockMoveY | kUnlockTurn, false);
      break;
    case 31:
      fighter_lesson_begin(w, f, 55, kUnlockMoveY | kUnlockTurn, true);
      break;
    case 32:
      fighter_lesson_begin(w, f, 0, kUnlockStrafe, true);
      break;
    case 33:
      fighter_lesson_begin(w, f, 0x4000, 0, true);
      break;
    case 34:
      s.scene_phase = 1;
      s.scene_arg = 0;
      break;
    case 35:
    case 42:
      lock_all(f);
      f.camera.camera_type = kChaseCamera;
      s.scene_phase = 1;
      world_hold_computer_fighters(w, false);
      break;
    case 41:
    case 44:
      lock_all(f);
      world_hold_computer_fighters(w, false);
      if (scene == 44) f.camera.camera_type = kChaseCamera;
      s.scene_phase = 1;
      break;
    case 43:
      begin_camo(w, f, s);
      break;
    case 45:
    case 46:
      begin_single(w, f, s, 3);
      break;
    default:  // 36..40
      begin_weapons(w, f, s);
      break;
  }
}

void run(World& w, Fighter& f, BattleSlot& s) {
  const int32_t scene = s.scene;
  switch (scene) {
    case 24:
      request_script(w, lesson_script_id(24, variant(f), 0));  // no pending test here
      // Phase 2 then waits in fighter_lesson_goto until this script is no longer pending, and only
      // after that does scene 25 begin.
      s.scene_phase = 2;
      break;
    case 25:
      f.input_restriction = kForwardOnly;
      break;
    case 26:
    case 27:
      f.input_restriction = scene == 26 ? kTurnRight : kTurnLeft;
      break;
    case 45:
    case 46:
      f.input_restriction = scene == 45 ? kStrafeRight : kStrafeLeft;
      break;
    case 34:
      if (!pending(w)) s.scene_phase = 2;
      break;
    case 35:
    case 42:
      world_hold_computer_fighters(w, false);
      request_opening(w, f, scene);
      s.scene_phase = 2;
      break;
    case 41:
    case 44:
      world_hold_computer_fighters(w, false);
      // The closing scenes have no exercise. They wait here for the script, and move_on ends the
      // fight on the following step.
      if (!pending(w)) s.scene_phase = 2;
      break;
    default:
      break;
  }
}

void move_on(World& w, Fighter& f, BattleSlot& s) {
  const int32_t scene = s.scene;
  const bool second_layout = (f.control_options & 1) != 0;
  switch (scene) {
    case 25:
      fighter_lesson_goto(w, f, second_layout ? 45 : 26);
      break;
    case 31:
      fighter_lesson_goto(w, f, second_layout ? 34 : 32);
      break;
    case 34:
    case 41:
    case 44:
      end_fight(w);
      break;
    case 35:
    case 42:
      world_hold_computer_fighters(w, false);
      if (pending(w)) break;
      // Set by hand instead of through fighter_lesson_goto, which would request an opening script
      // for the new scene in both cases. Scene 36 gets one below; scene 43 starts without, which
      // is why begin_camo has no pending test.
      s.scene = scene + 1;
      s.scene_phase = 0;
      s.scene_arg = 0;
      if (scene == 35) request_opening(w, f, 36);
      break;
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
    case 43:
      // fighter_lesson_goto returns early while the completion script is pending, so this repeats
      // the hold on each step of that wait.
      world_hold_computer_fighters(w, false);
      fighter_lesson_goto(w, f, scene + 1);
      break;
    case 45:
      fighter_lesson_goto(w, f, 46);
      break;
    case 46:
      fighter_lesson_goto(w, f, 26);
      break;
    default:  // 24, 26..30, 32, 33
      fighter_lesson_goto(w, f, scene + 1);
      break;
  }
}

// The step's forward and side movement along the heading's axes.
struct StepMove {
  Fixed a, b;
};

StepMove step_move(const Fighter& f, const FighterStepStart& start) {
  const int64_t dx = int64_t{f.pos.x} - start.pos.x, dz = int64_t{f.pos.z} - start.pos.z;
  return {sat32(round_shift(dx * sim_sin(f.heading), 16)), sat32(round_shift(dz * sim_cos(f.heading), 16))};
}

// The heading change since the step began, in 16.16 radians.
Fixed turned_radians(const Fighter& f, const FighterStepStart& start) {
  // Start minus current, so a falling heading counts as positive; the signed cast takes the
  // shorter way round. The factor is 2 pi * 2^24, and the shift by 40 brings the product to 16.16:
  // a fall of 0x40000000, a quarter turn, gives 102944, about 1.5708.
  const int64_t e = static_cast<int32_t>(start.heading - f.heading);
  const uint64_t m = (uabs64(e) * 105414357u + (uint64_t{1} << 39)) >> 40;
  return static_cast<Fixed>(e < 0 ? -static_cast<int64_t>(m) : static_cast<int64_t>(m));
}

// Whether the exercise's goal is reached this step.
bool progress(World& w, Fighter& f, BattleSlot& s, const FighterStepStart& start) {
  const StepMove m = step_move(f, start);
  const Fixed n = wadd(std::min(m.a, 0x7FFFFFFF), std::min(m.b, 0x7FFFFFFF));
  Fixed& a = s.progress_a;
  Fixed& b = s.progress_b;
  const bool ground = f.on_ground != 0;
  switch (s.scene) {
    case 25:
      if (f.state == kStateWalk || f.state == kStateWalkBack) {
        // The sign of n sorts the distance: b collects walking back, a walking forward. Both must
        // pass 15.0, in either order.
        if (n < 0) {
          b = wsub(b, n);
        } else {
          a = wadd(a, n);
        }
      }
      return a > kWalkGoal && b > kWalkGoal;
    case 26:
    case 27: {
      const Fixed e = turned_radians(f, start);
      if (f.state == kStateTurn) {
        b = wadd(b, e);
        // Scene 26 needs the sum to rise by a full turn and scene 27 to fall by one. A step of the
        // opposite sign is shifted by a full turn first: -1000 in scene 26 counts as 410774.
        if (s.scene == 26 && e < 0) b = wadd(b, kFullTurn);
        if (s.scene == 27 && e > 0) b = wsub(b, kFullTurn);
      }
      return s.scene == 26 ? b > kFullTurn - 1 : b < -(kFullTurn - 1);
    }
    case 28:
      if (f.state == kStateRun || f.state == kStateRunBack) a = wadd(a, n < 0 ? wsub(0, n) : n);
      return a > kRunGoal;
    case 29:
      // Here a is only a mark that a jump was seen in the air. The goal is met on the first later
      // step that finds the fighter on the ground.
      if (!ground && f.state == kStateJump) {
        a = kWalkGoal;
        return false;
      }
      return a != 0;
    case 30:
      // b keeps the highest y reached and a marks having been off the ground. The goal is judged
      // on landing; a landing with b at 8.0 or less clears a, so another jump is needed.
      b = std::max(b, f.pos.y);
      if (!ground) {
        a = kWalkGoal;
        return false;
      }
      if (b > kJumpHeightGoal && a != 0) return true;
      a = 0;
      return false;
    case 31:
      // a and b count steps, not distance: each needs two steps whose prev_clip belongs to its own
      // pair of clips.
      if (f.prev_clip == 13 || f.prev_clip == 15) a = wadd(a, kFixedOne);
      if (f.prev_clip == 14 || f.prev_clip == 16) b = wadd(b, kFixedOne);
      return a >= 2 * kFixedOne && b >= 2 * kFixedOne;
    case 32: {
      // Read as signed, body_turn is positive to one side and negative to the other. Each side is
      // remembered once reached, so they may come at different times.
      const int32_t t = static_cast<int32_t>(f.body_turn);
      if (t > static_cast<int32_t>(kBodyTurnFar)) a = kFixedOne;
      if (t < -static_cast<int32_t>(kBodyTurnFar)) b = kFixedOne;
      return a >= kFixedOne && b >= kFixedOne;
    }
    case 33:
      return f.body_turn == 0;
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
      fighter_refill_weapons_when_empty(w, f);
      // Phase 1 undoes the hold that begin_weapons placed, on each step, so the targets act while
      // the exercise runs.
      world_hold_computer_fighters(w, true);
      return wsub(f.combat.kills, s.scene_arg) >= (s.scene == 40 ? 10 : 3);
    case 43:
      world_hold_computer_fighters(w, false);
      // Once the request has been seen the mask closes, so it isn't admitted again while
      // camo_state is still on its way to 4.
      if (f.flags & kFlagCamo) f.flags_mask = 0;
      if (f.camo.camo_state != kCamoOn) return false;
      s.scene_arg = 0;
      return true;
    case 45:
    case 46: {
      const int64_t dy = int64_t{f.pos.y} - start.pos.y;
      const uint64_t sum = static_cast<uint64_t>(wadd64(wadd64(wmul(m.a, m.a), wmul(dy, dy)), wmul(m.b, m.b)));
      b = wadd(b, isqrt32(sum));
      return b >= kWalkGoal;
    }
    default:
      return false;
  }
}

}  // namespace

int32_t lesson_script_id(int32_t scene, int32_t variant, int32_t kind) {
  // Each scene takes 8 ids, with the completion script 4 after the opening one. 184 is 23 scenes *
  // 8, so the second layout's block follows the first: scene 25, variant 1, kind 1 is the base +
  // 200 + 184 + 4.
  return kScriptBase + 8 * scene + 184 * variant + 4 * kind;
}

void fighter_lesson_begin(World& w, Fighter& f, uint32_t mask, uint32_t unlock, bool reset) {
  lock_all(f);
  if (pending(w)) return;
  for (int k = 0; k < 4; ++k)
    if (unlock & (1u << k)) f.input_lock[k] = 0;
  f.flags_mask = mask;
  BattleSlot& s = lesson_slot(w, f);
  s.scene_phase = 1;
  if (reset) s.scene_arg = 0;
  s.progress_a = s.progress_b = 0;
}

void fighter_lesson_goto(World& w, Fighter& f, int32_t scene) {
  // A refused call changes nothing, and move_on calls again on each phase 2 step, so the move
  // happens once the script clears.
  if (pending(w)) return;
  BattleSlot& s = lesson_slot(w, f);
  s.scene = scene;
  s.scene_phase = 0;
  s.scene_arg = 0;
  request_opening(w, f, scene);
}

void fighter_lesson_done(World& w, Fighter& f) {
  BattleSlot& s = lesson_slot(w, f);
  s.scene_phase = 2;
  lock_all(f);
  // s.scene must still name the finished exercise here. The pending mark this sets is what keeps
  // move_on from leaving at once.
  request_script(w, lesson_script_id(s.scene, variant(f), 1));
}

void world_hold_computer_fighters(World& w, bool release) {
  for (int i = 0; i < kFighterCount; ++i) {
    const Fighter& f = w.fighters[i];
    if (f.active != 1 || f.seat != -1) continue;
    if (release) {
      w.battle_state.slots[i].ai_hold = 0;
    } else {
      world_freeze_fighter(w, i);
    }
  }
}

void fighter_lesson_step(World& w, Fighter& f) {
  // The slot number is checked before lesson_slot uses it as an index.
  if (!w.battle_data || f.slot < 0 || f.slot >= kFighterCount) return;
  BattleSlot& s = lesson_slot(w, f);
  if (s.scene < kSceneLessonFirst || s.scene > kSceneLessonLast) return;
  if (s.scene_phase == 0) {
    enter(w, f, s);
  } else if (s.scene_phase == 1) {
    run(w, f, s);
  } else {
    move_on(w, f, s);
  }
}

void fighter_lesson_progress(World& w, Fighter& f, const FighterStepStart& start) {
  if (!w.battle_data || f.slot < 0 || f.slot >= kFighterCount) return;
  BattleSlot& s = lesson_slot(w, f);
  // Measures only a step that began and ended in phase 1 of the same scene, so the step that set
  // the exercise up doesn't count.
  if (s.scene != start.scene || start.scene_phase != 1 || s.scene_phase != 1) return;
  if (s.scene < 25 || s.scene > kSceneLessonLast) return;
  if (progress(w, f, s, start)) fighter_lesson_done(w, f);
}

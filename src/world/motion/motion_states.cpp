/*
 * Advances a fighter's motion by one step: commands may change the state, the state's handler then
 * moves heading and phase, and the step's velocity follows from the phase or a set speed. Each
 * clip change goes through fighter_set_motion, which reloads the loop bounds that the phase
 * helpers wrap against. Handlers save prev_phase before advancing phase, because root motion is
 * the curve difference between the two. motion_count is shared: it delays swaps between walk and
 * run and also times how long an idle fighter has been left alone. Sideways motion is added after
 * the handler, and the sum is laid onto the floor last.
 */
#include "src/world/motion/motion_states.h"

#include <algorithm>
#include <cstdlib>

#include "src/world/battle_data.h"
#include "src/world/fighter.h"
#include "src/world/fixed_math_internal.h"
#include "src/world/motion/air_states.h"
#include "src/world/motion/clip.h"
#include "src/world/motion/motion_internal.h"
#include "src/world/motion/motion_step.h"
#include "src/world/stage/collision_grid.h"

using namespace motion;

namespace {

constexpr Fixed kStickMoves = 655;        // a stick past 1%
constexpr Fixed kStickOn = 654;           // moving on
constexpr Fixed kStickRun = 45875;        // 0.7
// Counting from 0, the count still rises at 31.0 and reaches 32.0, so the swap comes on the 33rd
// step.
constexpr Fixed kHysteresis = 31 * kFixedOne;  // steps past 0.7 (or below it) before walk and run swap
constexpr uint64_t kChatterIdle = uint64_t{1} << 33;

const LegClassAssets& leg_assets(const BattleData& d, int32_t leg_class) {
  // A class out of range uses the assets of class 0.
  return d.leg_classes[leg_class >= 0 && leg_class < kLegClassCount ? leg_class : 0];
}

Fixed loop_start_of(const Fighter& f, const BattleData& d, int32_t clip) {
  if (clip < 0 || clip >= kLegMotionSlots) return 0;
  return leg_assets(d, f.leg_class).timing[clip].phase_a;
}

bool in(int32_t s, std::initializer_list<int32_t> states) {
  for (int32_t x : states)
    if (s == x) return true;
  return false;
}

// Played out: the clip runs to its end.
void stop(Fighter& f) {
  // With phase already at the clip's end, walk_step's next advance goes over to idle, while
  // run_step looks at the mode alone.
  f.mode = kModeStopping;
  f.phase = f.prev_phase = f.clip_length;
}

void start_idle(Fighter& f, const BattleData& d) { fighter_set_motion(f, d, kClipIdle, kStateIdle, kModeEnding, 0); }

void start_walk(Fighter& f, const BattleData& d, bool backward) {
  fighter_set_motion(f, d, backward ? kClipWalkBack : kClipWalk, backward ? kStateWalkBack : kStateWalk, kModeStarting,
                     0);
  // Kept because the run rules later need the direction, and because the stick may already have
  // been let go or reversed by then.
  f.walk_backward = backward ? 1 : 0;
}

void keep_slide(Fighter& f) {
  // Taken from last step's velocity, before a stop replaces it; run_stop_step later slides the
  // fighter.
  f.slide_vel = FixedVec3{sim_mul(f.prev_vel.x, f.slide_ratio), 0, sim_mul(f.slide_ratio, f.prev_vel.z)};
}

void count_down(Fighter& f) { f.motion_count = std::max(wrap_sub(f.motion_count, kFixedOne), 0); }

// Mode 1 and 2's loop: at loop_start the clip is at speed, at loop_end it
// wraps back.
void loop_phase(Fighter& f) {
  if (f.phase >= f.loop_start) {
    f.mode = kModeLooping;
    f.at_speed = 1;
  }
  // One wrap a call, keeping the overshoot: with a loop from 10 to 30, phase 30.5 becomes 10.5.
  // This holds as long as a step is shorter than the loop.
  if (f.phase >= f.loop_end) f.phase = wrap_add(f.phase, wrap_sub(f.loop_start, f.loop_end));
}

void wrap_phase(Fighter& f) {
  if (f.phase >= f.loop_end) f.phase = wrap_add(f.phase, wrap_sub(f.loop_start, f.loop_end));
}

// Ground speed of a walk or run: root motion for clip-rate speeds, else the
// speed ramped up to loop_start and down from loop_end.
void gait_velocity(Fighter& f, const BattleData& d, Fixed speed, bool is_rate, bool backward) {
  if (is_rate) {
    FixedVec3 v;
    sim_rotate_y(v, fighter_clip_root_motion(f, d), f.heading);
    f.vel.x = v.x;
    f.vel.z = v.z;
    return;
  }
  Fixed e = backward ? static_cast<Fixed>(0u - static_cast<uint32_t>(speed)) : speed;
  // At phase 5 of a loop_start of 10 the speed is halved. The branch needs phase below loop_start,
  // so for phases from 0 up the divisor can't be zero.
  if (f.phase < f.loop_start) {
    e = sim_mul_div(e, f.phase, f.loop_start);
  } else if (f.phase >= f.loop_end) {
    e = sim_mul_div(e, wrap_sub(f.clip_length, f.phase), f.loop_end);
  }
  set_ground_vel(f.vel, e, f.heading);
}

void root_velocity(Fighter& f, const BattleData& d) {
  FixedVec3 v;
  sim_rotate_y(v, fighter_clip_root_motion(f, d), f.heading);
  f.vel.x = v.x;
  f.vel.z = v.z;
}

// The grounded command rules: run, walk, their swaps, stops and the jump.
void ground_commands(Fighter& f, const BattleData& d) {
  const Fixed y = f.move_y;
  const Fixed ay = magnitude(y);
  const int32_t s0 = f.state;
  if (f.flags & kActRun) {
    // With run held, turning alone is enough to start a run; a walker with both sticks at rest
    // stops instead.
    if (in(s0, {kStateWalk, kStateWalkBack, kStateIdle, kStateRunStop})) {
      if (ay > kStickMoves || magnitude(f.turn) > kStickMoves) {
        fighter_start_run(f, d);
      } else if (s0 == kStateWalk || s0 == kStateWalkBack) {
        stop(f);
      }
    } else if ((f.walk_backward == 0 && y < -kStickRun) || (f.walk_backward != 0 && y > kStickRun)) {
      stop(f);
      f.part_flags |= 0x200;
    }
  } else {
    const bool moving_on = f.walk_backward == 0 ? y > kStickOn : y < -kStickOn;
    if (s0 == kStateIdle || s0 == kStateRunStop) {
      if (y > kStickMoves)
        start_walk(f, d, false);
      else if (y < -kStickMoves)
        start_walk(f, d, true);
    } else if (s0 == kStateWalk || s0 == kStateWalkBack) {
      if (moving_on) {
        // A stick at 0.7 or less drains the count a step at a time instead of clearing it, so a
        // short dip doesn't lose the progress toward a run.
        if (ay < kStickRun + 1) {
          count_down(f);
        } else if (f.motion_count <= kHysteresis) {
          f.motion_count += kFixedOne;
        } else {
          fighter_start_run(f, d);
        }
      } else {
        f.motion_count = 0;
        keep_slide(f);
        stop(f);
      }
    } else if (s0 == kStateRun || s0 == kStateRunBack) {
      // While the push holds, a stick below 0.7 for 33 counted steps drops the run to a walk. The
      // walk enters at its loop start in looping mode, so the speed doesn't ramp up from zero
      // again.
      if (moving_on || f.mode == kModeStopping) {
        if (ay < kStickRun) {
          if (f.motion_count <= kHysteresis) {
            f.motion_count += kFixedOne;
          } else {
            const bool back = f.walk_backward != 0;
            const int32_t clip = back ? kClipWalkBack : kClipWalk;
            const Fixed at = loop_start_of(f, d, clip);
            fighter_set_motion(f, d, clip, back ? kStateWalkBack : kStateWalk, kModeLooping, at);
          }
        } else {
          count_down(f);
        }
      } else {
        // Released or reversed: slide_vel must be saved before run_step changes the clip, later in
        // this step.
        f.motion_count = 0;
        keep_slide(f);
        stop(f);
        f.pose_blend_step = 0;
        f.part_flags |= 0x200;
        if (ay < kStickRun) f.motion_count = kFixedOne;
      }
    }
  }
  if (f.flags & kActJump) {
    // Read again, since the rules above may just have changed the state.
    const int32_t s = f.state;
    if (in(s, {kStateWalk, kStateWalkBack, kStateIdle, kStateTurn, kStateRunStop, kStateSideStep, kStateRun,
               kStateRunBack})) {
      // A running jump skips the part of the clip before its loop start.
      const Fixed at = (s == kStateRun || s == kStateRunBack) ? loop_start_of(f, d, kClipJump) : 0;
      fighter_set_motion(f, d, kClipJump, kStateJump, kModeStarting, at);
      f.launch_vel = f.prev_vel;
      f.thrust_released = 0;
      f.airborne = 1;
    }
  }
  // Checked after the jump, whose state fails this test, so a jump wins over a side step.
  if ((f.control_options & kControlAltSticks) && (f.state == kStateIdle || f.state == kStateTurn)) {
    if (f.strafe > kStickOn)
      fighter_set_motion(f, d, kClipTurnLeft, kStateSideStep, kModeStarting, 0);
    else if (f.strafe < -kStickOn)
      fighter_set_motion(f, d, kClipTurnRight, kStateSideStep, kModeStarting, 0);
  }
}

void walk_step(Fighter& f, const BattleData& d) {
  f.prev_pos = f.pos;
  f.prev_phase = f.phase;
  fighter_turn(f);
  if (f.mode == kModeEnding || f.mode == kModeStopping) {
    // walk is a clip rate when walk_is_rate is set, otherwise a ground speed, in which case the
    // clip plays at one frame a step.
    f.phase = wrap_add(f.phase, f.walk_is_rate ? f.walk : kFixedOne);
    if (f.phase >= f.clip_length) {
      start_idle(f, d);
      return;
    }
  } else {
    // The stick scales the playback between half and full rate: a push of 0.3 plays 0.5 frames a
    // step, or 0.75 with a clip rate of 1.5.
    Fixed r = std::clamp(magnitude(f.move_y), kFixedOne / 2, kFixedOne);
    if (f.walk_is_rate) r = sim_mul(r, f.walk);
    f.phase = wrap_add(f.phase, r);
    loop_phase(f);
  }
  gait_velocity(f, d, f.walk, f.walk_is_rate != 0, f.move_y < 0);
}

void run_step(Fighter& f, const BattleData& d) {
  f.prev_pos = f.pos;
  f.prev_phase = f.phase;
  fighter_turn(f);
  if (f.mode == kModeStarting || f.mode == kModeLooping) {
    f.phase = wrap_add(f.phase, f.run_is_rate ? f.run : kFixedOne);
    // May swap to another banked clip, so it comes before loop_phase, which must test against the
    // bounds of the clip now playing.
    fighter_run_clip(f, d);
    loop_phase(f);
  } else if (f.mode == kModeStopping) {
    // at_speed tells whether the run ever reached its loop: if so it ends in the run stop,
    // otherwise directly in idle.
    if (f.at_speed == 1) {
      fighter_set_motion(f, d, kClipRunStop, kStateRunStop, kModeStarting, 0);
    } else {
      start_idle(f, d);
    }
    return;
  }
  gait_velocity(f, d, f.run, f.run_is_rate != 0, f.walk_backward != 0);
}

void idle_step(Fighter& f, const BattleData& d) {
  f.prev_phase = f.phase;
  const int32_t v = fighter_turn(f);
  auto start = [&](int32_t clip, int32_t state) {
    fighter_set_motion(f, d, clip, state, kModeStarting, 0);
    // prev_phase stays 0, so the new clip's first frame counts as root motion in this step.
    f.phase = kFixedOne;
  };
  // A walk that had reached its loop also passes through here: walk_step goes to idle with
  // at_speed still 1, and the slide clip starts on the next step.
  if (f.at_speed == 1) {
    start(kClipRunStop, kStateRunStop);
  } else if (f.camera.turning != 0 || v != 0) {
    start(v < 0 ? kClipTurnRight : kClipTurnLeft, kStateTurn);
  } else {
    f.phase = wrap_add(f.phase, kFixedOne);
  }
  if (f.phase >= f.clip_length) {
    // Both phases are cleared, so the restart yields no root motion rather than a jump backwards.
    f.phase = f.prev_phase = 0;
    f.mode = kModeEnding;
  }
  if (f.input_touched == 0) {
    // A fighter left alone for 900 steps chatters.
    const Fixed before = f.motion_count;
    // Input only pauses this count; fighter_set_motion is what clears it. From 0, the step that
    // finds 899 is the 900th.
    f.motion_count = wrap_add(before, kFixedOne);
    if (before >= 899 * kFixedOne) {
      f.motion_count = 0;
      f.chatter_events |= kChatterIdle;
    }
  }
  root_velocity(f, d);
}

bool walk_from_stick(Fighter& f, const BattleData& d) {
  if (f.move_y > kStickMoves) {
    start_walk(f, d, false);
  } else if (f.move_y < -kStickMoves) {
    start_walk(f, d, true);
  } else {
    return false;
  }
  return true;
}

void turn_step(Fighter& f, const BattleData& d) {
  f.prev_phase = f.phase;
  const int32_t v = fighter_turn(f);
  // The heading has already turned in this step, so a walk started here sets off along the new
  // direction.
  if (walk_from_stick(f, d)) return;
  if (f.mode != kModeStarting && f.mode != kModeLooping) return;
  // A quick turn plays the clip at a quarter frame a step; a turn by stick scales that, so 0.5
  // gives 0.125.
  Fixed step = kFixedOne / 4;
  if (f.camera.turning == 0) {
    if (v == 0) {
      start_idle(f, d);
      return;
    }
    step = sim_mul(magnitude(f.turn), kFixedOne / 4);
  }
  f.phase = wrap_add(f.phase, step);
  wrap_phase(f);
}

void run_stop_step(Fighter& f, const BattleData& d) {
  f.prev_pos = f.pos;
  f.prev_phase = f.phase;
  fighter_slide(f);
  f.phase = wrap_add(f.phase, kFixedOne);
  wrap_phase(f);
  // The clip loops while the slide lasts, and at_speed going to 0 ends it.
  if (f.at_speed == 0) start_idle(f, d);
}

void side_step(Fighter& f, const BattleData& d) {
  f.prev_pos = f.pos;
  f.prev_phase = f.phase;
  fighter_turn(f);
  if (walk_from_stick(f, d)) return;
  if (f.mode != kModeStarting && f.mode != kModeLooping) return;
  // The feet follow the strength of the push; falling back to 1% or less returns to idle.
  f.phase = wrap_add(f.phase, magnitude(f.strafe));
  wrap_phase(f);
  if (magnitude(f.strafe) <= kStickOn) start_idle(f, d);
}

void run_state(Fighter& f, const BattleData& d, int64_t step) {
  // Reads the state after the command rules, so a state entered in this step also takes its first
  // step now.
  switch (f.state) {
    case kStateWalk:
    case kStateWalkBack:
      walk_step(f, d);
      break;
    case kStateRun:
    case kStateRunBack:
      run_step(f, d);
      break;
    case kStateJump:
      fighter_jump_step(f, d, step);
      break;
    case kStateFall:
      fighter_fall_step(f, d, step);
      break;
    case kStateDodge:
      fighter_dodge_step(f, d, step);
      break;
    case kStateStagger:
      fighter_stagger_step(f, d);
      break;
    case kStateLunge:
      fighter_lunge_step(f, d);
      break;
    case kStateDestroyed:
      fighter_destroyed_step(f, d);
      break;
    case kStateIdle:
      idle_step(f, d);
      break;
    case kStateTurn:
      turn_step(f, d);
      break;
    case kStateRunStop:
      run_stop_step(f, d);
      break;
    case kStateSideStep:
      side_step(f, d);
      break;
    default:
      break;  // state 8 has no handler
  }
}

// The second layout's strafe on the ground moves the fighter sideways.
void side_velocity(Fighter& f) {
  if (!(f.control_options & kControlAltSticks) || f.on_ground != 1) return;
  // The second layout drops any stored slide here, after the handlers have run, so a run stopped
  // next step ends in idle unless at_speed is set again before then.
  f.slide_vel = FixedVec3{};
  f.at_speed = 0;
  const Fixed s = clamp_one(f.strafe);
  if (magnitude(s) <= kStickOn || (f.state >= kStateJump && f.state <= kStateDestroyed)) return;
  // walk is a clip rate here, and multiplying by walk_root turns it into a ground speed.
  const Fixed w = f.walk_is_rate ? sim_mul(f.walk, f.walk_root) : f.walk;
  FixedVec3 v;
  // A positive strafe moves along the fighter's negative x, hence the negation.
  sim_rotate_y(v, FixedVec3{static_cast<Fixed>(0u - static_cast<uint32_t>(sim_mul(w, s))), 0, 0}, f.heading);
  f.vel.x = wrap_add(f.vel.x, v.x);
  f.vel.y = wrap_add(f.vel.y, v.y);
  f.vel.z = wrap_add(f.vel.z, v.z);
}

// round(p * q - r * s): the difference exact, rounded once and saturated.
Fixed round_cross(Fixed p, Fixed q, Fixed r, Fixed s) { return sim_round16_wide(SimWide{p} * q - SimWide{r} * s); }

// Each component is rounded once from the exact difference, so two nearly equal products don't
// lose their low bits.
FixedVec3 rounded_cross(const FixedVec3& a, const FixedVec3& b) {
  return FixedVec3{round_cross(a.y, b.z, a.z, b.y), round_cross(a.z, b.x, a.x, b.z), round_cross(a.x, b.y, a.y, b.x)};
}

// On a floor the horizontal velocity is laid onto it, keeping its speed.
void follow_ground(Fighter& f, const BattleData& d) {
  if (f.on_ground != 1 || d.collision.loaded == 0) return;
  FixedVec3 n;
  // Looks for the floor from 1.0 above the feet to 1.0 below; without a hit the velocity stays as
  // it was.
  const FixedVec3 top{f.pos.x, wrap_add(f.pos.y, kFixedOne), f.pos.z};
  const FixedVec3 bottom{f.pos.x, wrap_sub(f.pos.y, kFixedOne), f.pos.z};
  if (world_grid_midpoint_test(d.collision, top, bottom, n) == 0) return;
  const FixedVec3 v{f.vel.x, 0, f.vel.z};
  // n x (v x n) is the part of v lying in the floor plane. On a 45 degree slope v = (1, 0, 0)
  // becomes (0.5, 0.5, 0), which is then stretched back to length 1.0 as (0.707, 0.707, 0). On a
  // level floor v keeps its direction.
  const FixedVec3 w = rounded_cross(n, rounded_cross(v, n));
  const uint64_t h2 =
      static_cast<uint64_t>(int64_t{f.vel.x} * f.vel.x) + static_cast<uint64_t>(int64_t{f.vel.z} * f.vel.z);
  const auto h = static_cast<int32_t>(std::min<uint64_t>(sim_isqrt_round(h2), INT32_MAX));
  int32_t u[3];
  sim_fixed_normalize(u, w.x, w.y, w.z, h);
  // The slope's rise is added to the vertical velocity already there instead of replacing it.
  f.vel = FixedVec3{u[0], wrap_add(u[1], f.vel.y), u[2]};
}

}  // namespace

void fighter_set_motion(Fighter& f, const BattleData& d, int32_t c, int32_t s, int32_t m, Fixed t) {
  LegMotionTiming record;
  if (c >= 0 && c < kLegMotionSlots) record = leg_assets(d, f.leg_class).timing[c];
  f.clip_start = record.track;
  f.loop_start = record.phase_a;
  f.loop_end = record.phase_b;
  f.clip_length = record.phase_end;
  f.state = s;
  f.mode = m;
  // fighter_motion_step sets prev_clip to -1 before the states run, so a clip number here marks a
  // change in this step.
  f.prev_clip = f.clip;
  f.clip = c;
  f.vel = f.prev_vel;
  f.phase = f.prev_phase = t;
  // Callers that want a count, a phase offset or a launch velocity must set it after this call.
  f.motion_count = 0;
  f.pose_blend_step = 0;
}

int32_t fighter_turn(Fighter& f) {
  f.prev_heading = f.heading;
  // The clamp also takes in stick values slightly past 1.0. A positive turn lowers the heading,
  // which wraps round as an unsigned angle.
  const Fixed v = sim_mul(as_signed(f.turn_rate), clamp_one(f.turn));
  f.heading -= static_cast<Angle>(v);
  return v;
}

FixedVec3 fighter_clip_root_motion(const Fighter& f, const BattleData& d) {
  if (f.clip < 0 || f.clip >= kLegMotionSlots) return FixedVec3{};
  const LegMotionSlot& slot = leg_assets(d, f.leg_class).slots[f.clip];
  if (slot.loaded == 0) return FixedVec3{};
  // For a curve rising by 1.0 a frame and a loop from 10 to 30, going from 29.5 to 10.5 gives
  // (10.5 + 30) - (29.5 + 10) = 1.0, the same as an unbroken step. It accounts for one wrap
  // between the two phases.
  auto delta = [&](const FixedCurve& c) {
    const Fixed now = sim_curve_eval(c, f.phase), before = sim_curve_eval(c, f.prev_phase);
    if (f.phase >= f.prev_phase) return wrap_sub(now, before);
    // Wrapped: to the loop's end, then from its start.
    return wrap_sub(wrap_add(now, sim_curve_eval(c, f.loop_end)), wrap_add(before, sim_curve_eval(c, f.loop_start)));
  };
  return FixedVec3{f.state >= kStateJump ? delta(slot.translate_x) : 0, 0, delta(slot.translate_z)};
}

void fighter_run_clip(Fighter& f, const BattleData& d) {
  const bool banks = (f.leg_class == 4 || (f.leg_kind >= 3 && f.leg_kind <= 6)) && f.leg_class != 20;
  const bool back = f.walk_backward != 0;
  if (banks) {
    auto choose = [](int64_t t) { return t >= 19661 ? 3 : (t < -19660 ? 4 : kClipRun); };
    const Fixed s = f.turn_smooth;
    // Closes about 3% of the gap to the stick each step, so a flick doesn't change the clip: from
    // 0 with full turn, t is 2081, well short of the 19661 (0.3) that picks clip 3.
    const int64_t t = int64_t{s} + sim_mul(wrap_sub(f.turn, s), 2081);
    f.turn_smooth = clamp_one(t);
    const int32_t clip = choose(t);
    // A nonzero phase means a run is already playing, and it restarts only when the bank changes.
    // The new clip takes over at the same phase, so the stride doesn't start again; backward runs
    // use the clips three numbers higher.
    if (f.phase != 0 && choose(s) == clip) return;
    fighter_set_motion(f, d, back ? clip + 3 : clip, back ? kStateRunBack : kStateRun, kModeStarting, f.phase);
    return;
  }
  if (f.phase != 0) return;
  fighter_set_motion(f, d, back ? kClipRunBack : kClipRun, back ? kStateRunBack : kStateRun, kModeStarting, 0);
}

void fighter_start_run(Fighter& f, const BattleData& d) {
  // Phase must be 0 before fighter_run_clip, which takes any other value as a run under way and
  // may return without starting one.
  f.phase = 0;
  f.turn_smooth = 0;
  // A run started by the turn stick alone goes forward.
  f.walk_backward = f.move_y < -kStickMoves ? 1 : 0;
  f.part_flags |= 0x100;
  fighter_run_clip(f, d);
}

void fighter_motion_states(Fighter& f, const BattleData& d, int64_t step) {
  // These four states ignore walk, run, jump and dodge commands and leave the ground bookkeeping
  // alone until their own handlers are done.
  if (!in(f.state, {kStateDodge, kStateStagger, kStateLunge, kStateDestroyed})) {
    if (f.on_ground == 1) {
      f.air_steps = 0;
      f.thrust_over = 0;
      f.airborne = 0;
      f.grounded_once = 1;
      // Jump and fall have their own handlers for coming down, so ground commands wait until they
      // have changed the state.
      if (f.state != kStateJump && f.state != kStateFall) ground_commands(f, d);
    } else {
      f.airborne = 1;
      const Fixed before = f.air_steps;
      f.air_steps = wrap_add(before, kFixedOne);
      // Short gaps under the feet are ignored: the count must already be past 19.0, so the fall
      // begins on the 21st step off the ground.
      if (f.state != kStateJump && f.state != kStateFall && before > 19 * kFixedOne) {
        fighter_set_motion(f, d, kClipFall, kStateFall, kModeLooping, loop_start_of(f, d, kClipFall));
        f.launch_vel = f.prev_vel;
      }
    }
    fighter_start_dodge(f, d);
  }
  run_state(f, d, step);
  // Needs the handler's velocity to add to, and must come before follow_ground so that the
  // sideways part also follows the slope.
  side_velocity(f);
  follow_ground(f, d);
}

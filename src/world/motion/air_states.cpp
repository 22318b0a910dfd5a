/*
 * Moves a fighter one step through its jump, fall, dodge, stagger, lunge and destroyed states.
 * Each handler advances the clip phase, then sets velocity, heading or the next motion; the
 * position itself is not moved here. Jump, fall and dodge share fighter_air_step, which applies
 * thrust, gravity, steering and drag. A jump passes to the fall at its top or at the clip's end;
 * the fall calls fighter_land on contact and then fighter_slide while at_speed is 1. The step
 * number n decides which steps draw thrust, so it must rise by one a step.
 */
#include "src/world/motion/air_states.h"

#include <algorithm>

#include "src/world/battle_data.h"
#include "src/world/fighter.h"
#include "src/world/fixed_math_internal.h"
#include "src/world/motion/motion_internal.h"
#include "src/world/motion/motion_states.h"
#include "src/world/motion/motion_step.h"

using namespace motion;

namespace {

constexpr Fixed kThrustPerEvenStep = 1784;
constexpr Fixed kAfterThrustGravity = -2676;
constexpr Fixed kDodgeImmune = 819200;  // 12.5 steps

// Holds the impact product in fighter_land, which extreme 32-bit speeds and landing values can
// push past 64 bits.
__extension__ typedef __int128 Int128;

// Every handler's start: the clip advances a step.
void advance(Fighter& f, bool moves) {
  if (moves) f.prev_pos = f.pos;
  f.prev_phase = f.phase;
  f.phase = wrap_add(f.phase, kFixedOne);
}

Fixed fall_loop_start(const BattleData& d, const Fighter& f) {
  const int32_t c = f.leg_class >= 0 && f.leg_class < kLegClassCount ? f.leg_class : 0;
  return d.leg_classes[c].timing[kClipFall].phase_a;
}

void start_air_idle(Fighter& f, const BattleData& d) {
  fighter_set_motion(f, d, kClipIdle, kStateIdle, kModeEnding, 0);
}

// The end of a special state: idle on the ground, falling in the air.
void land_or_fall(Fighter& f, const BattleData& d) {
  if (f.on_ground == 1) {
    start_air_idle(f, d);
  } else {
    fighter_set_motion(f, d, kClipFall, kStateFall, kModeLooping, fall_loop_start(d, f));
  }
}

void turn_vel_to_heading(Fighter& f, const FixedVec3& local) {
  FixedVec3 v;
  sim_rotate_y(v, local, f.heading);
  f.vel.x = v.x;
  f.vel.z = v.z;
}

void wrap_loop(Fighter& f) {
  // Goes back one loop length and keeps the overshoot: in a loop from 20 to 40, phase 40.5 becomes
  // 20.5.
  if (f.phase >= f.loop_end) f.phase = wrap_add(f.phase, wrap_sub(f.loop_start, f.loop_end));
}

// The vertical term of the step: thrust, the fall after it, or nothing.
Fixed vertical_term(Fighter& f, int64_t n) {
  // A plain return of b leaves the last thrust_accel in force, and fighter_air_step still adds it.
  const Fixed b = f.vel.y;
  const bool thrust = (f.flags & kActThrust) != 0;
  if (f.state != kStateJump) {
    if ((f.flags & kActJump) && f.thrust_over == 0) {
      f.at_speed = 0;
      f.thrust_over = 1;
    }
    return b;
  }
  if (!thrust) return b;
  if (f.thrust_released) {
    // Reached only when thrust is pressed again after a release, as the release is latched. Thrust
    // is over once the climb is slower than half of what was spent: with 8,000 used, below 4,000.
    const Fixed spent_half = sim_round_div_wide(int64_t{f.jump_thrust} - f.thrust_left, 2);
    if (f.thrust_over == 0 && b < spent_half) {
      f.thrust_over = 1;
      f.at_speed = 0;
    }
    return b;
  }
  // Thrust is drawn on even steps counted from take-off; the odd step between repeats the held
  // acceleration.
  const bool even = ((n - f.launch_step) & 1) == 0;
  if (even) f.thrust_on = f.thrust_left > 0 ? 1 : 0;
  if (!f.thrust_on) return b;
  // The climb approaches jump_speed_half by about 5% a step.
  const Fixed c = wrap_add(sim_mul(b, 62173), sim_mul(f.jump_speed_half, 3363));
  if (!even) {
    f.thrust_accel = f.thrust_accel_held;
    return c;
  }
  const Fixed g = f.thrust_left;
  Fixed r;
  if (g >= kThrustPerEvenStep + 1) {
    f.thrust_left = g - kThrustPerEvenStep;
    r = kThrustPerEvenStep;
  } else {
    f.thrust_left = 0;
    r = wrap_sub(kThrustPerEvenStep, g);
  }
  // A quarter, rounded: a full draw of 1784 gives 446.
  f.thrust_accel = f.thrust_accel_held = static_cast<Fixed>((int64_t{r} + 2) >> 2);
  return c;
}

}  // namespace

// The vertical speed comes first, then turning, steering and drag. The whole change of velocity,
// drag included, is then added to f.thrust, so it has to be measured against the speed saved at
// the start. Returns the vertical change alone.
int32_t fighter_air_step(Fighter& f, int64_t n) {
  const FixedVec3 old = f.vel;
  const Fixed c = vertical_term(f, n);
  if (f.thrust_over) f.thrust_accel = kAfterThrustGravity;
  f.vel.y = wrap_add(c, f.thrust_accel);
  // Stick values up to 655, about 0.01, are a dead zone.
  if (magnitude(f.turn) > 655) {
    const Fixed m = sim_mul(f.turn, as_signed(f.air_turn_rate));
    f.heading -= static_cast<Angle>(m);
    if (f.flags & kActRun) {
      // The velocity turns with the heading by a third.
      const Fixed a = sim_mul(static_cast<Fixed>(0u - static_cast<uint32_t>(m)), 21845);
      sim_rotate_y(f.vel, f.vel, static_cast<Angle>(a));
    }
  }
  if (magnitude(f.move_y) > 655) {
    // Full stick adds 128 a step. Against the drag below, the speed settles near 128 * 65043 / 493
    // = 16888, about 0.26 a step.
    const Fixed k = sim_mul(f.move_y, 128);
    FixedVec3 forward;
    sim_rotate_y(forward, FixedVec3{0, 0, kFixedOne}, f.heading);
    f.vel.x = wrap_add(f.vel.x, sim_mul(k, forward.x));
    f.vel.z = wrap_add(f.vel.z, sim_mul(k, forward.z));
  }
  f.vel.x = scale_truncated(f.vel.x, 65043);
  f.vel.z = scale_truncated(f.vel.z, 65043);
  f.thrust.x = wrap_add(f.thrust.x, wrap_sub(f.vel.x, old.x));
  f.thrust.y = wrap_add(f.thrust.y, wrap_sub(f.vel.y, old.y));
  f.thrust.z = wrap_add(f.thrust.z, wrap_sub(f.vel.z, old.z));
  return wrap_sub(f.vel.y, old.y);
}

void fighter_jump_step(Fighter& f, const BattleData& d, int64_t n) {
  if (!(f.flags & kActThrust)) f.thrust_released = 1;
  // Read before the take-off below clears on_ground. The take-off step thus makes no air step,
  // air_delay skips the next one, and the first comes at launch_step + 2, an even step that can
  // draw thrust.
  const bool grounded = f.on_ground != 0;
  advance(f, true);
  if (f.mode == kModeLooping) {
    wrap_loop(f);
    if (f.vel.y <= 0) fighter_set_motion(f, d, kClipFall, kStateFall, kModeStarting, f.loop_end);  // the top
  } else if (f.mode == kModeStarting) {
    if (f.prev_phase >= 8 * kFixedOne) {  // the crouch is over: take off
      f.vel = f.launch_vel;
      f.on_ground = 0;
      // A downward launch speed is dropped instead of weakening the climb.
      f.vel.y = wrap_add(std::max(f.vel.y, 0), f.jump_speed_half);
      f.thrust_left = f.jump_thrust;
      f.mode = kModeLooping;
      f.launch_step = n;
      f.air_delay = 1;
    }
  } else if (f.phase >= f.clip_length) {
    f.at_speed = 1;
    fighter_set_motion(f, d, kClipFall, kStateFall, kModeStarting, f.phase);
  }
  if (!grounded) {
    if (f.air_delay > 0) {
      f.air_delay -= 1;
    } else {
      fighter_air_step(f, n);
    }
  }
}

void fighter_fall_step(Fighter& f, const BattleData& d, int64_t n) {
  if (!(f.flags & kActThrust)) f.thrust_released = 1;
  advance(f, true);
  if (f.mode == kModeLooping) {
    wrap_loop(f);
    if (f.on_ground == 1) fighter_land(f);
  } else if (f.mode == kModeStarting) {
    if (f.phase >= f.loop_start) f.mode = kModeLooping;
    if (f.on_ground == 1) fighter_land(f);
  } else {
    // This is the landing part of the clip, entered through fighter_land. fighter_slide clears
    // at_speed when the slide is over, which ends these calls.
    if (f.at_speed == 1) fighter_slide(f);
    if (f.phase >= f.clip_length) {
      start_air_idle(f, d);
      f.prev_pos = f.pos;
      f.slide_vel = FixedVec3{};
    }
  }
  if (f.on_ground == 0) fighter_air_step(f, n);
}

void fighter_land(Fighter& f) {
  // Below 5 the product rounds to 0 anyway (16 * 1784 / 65536 is 0.44), and a negative radius must
  // not reach the unsigned root.
  const int64_t a = f.radius;
  // The speed of a fall from twice the radius under the contact step's gravity.
  const int64_t s = a >= 5 ? static_cast<int64_t>(sim_isqrt_round(static_cast<uint64_t>(
                                 static_cast<int64_t>(sim_mul(static_cast<Fixed>(4 * a), 1784)) * 65536)))
                           : 0;
  // With s = 0.4, a fall speed of 0.3 and landing 0 this comes to (0.6 - 0.4) * 2 = 0.4; a landing
  // of 50 halves it to 0.2. A fall slower than half of s goes negative and is raised to 3277, or
  // 0.05.
  const Int128 impact = Int128{-s - 2 * int64_t{f.prev_vel.y}} * 2 * (int64_t{100 * kFixedOne} - f.landing);
  const Fixed l = std::clamp(sim_round_div_wide(impact, 100 * int64_t{kFixedOne}), 3277, kFixedOne);
  // A harder landing plays more of the clip: at a length of 145 steps, 0.4 starts at 145 - 0.4 *
  // 40 = 129 and 1.0 starts at 105.
  f.phase = f.prev_phase = wrap_sub(f.clip_length, sim_mul(l, wrap_sub(f.clip_length, 105 * kFixedOne)));
  f.slide_vel = FixedVec3{sim_mul(f.prev_vel.x, f.slide_ratio), 0, sim_mul(f.slide_ratio, f.prev_vel.z)};
  f.launch_vel = FixedVec3{};
  f.mode = kModeStopping;
  f.pose_blend_step = 0;
  f.landed = 1;
  f.airborne = 0;
}

void fighter_slide(Fighter& f) {
  const FixedVec3& v = f.slide_vel;
  const auto speed2 = static_cast<uint64_t>(int64_t{v.x} * v.x) + static_cast<uint64_t>(int64_t{v.y} * v.y) +
                      static_cast<uint64_t>(int64_t{v.z} * v.z);
  const auto step2 = static_cast<uint64_t>(int64_t{f.slide_step} * f.slide_step);
  // Squares are compared, which spares a root. The slide ends when its speed drops below
  // slide_step; a slide_step of zero or less lets it run as long as the fighter is grounded.
  if (f.on_ground == 1 && (f.slide_step <= 0 || speed2 >= step2)) {
    f.prev_heading = f.heading;
    // Turning twice as fast while sliding.
    const int64_t turn = int64_t{clamp_one(f.turn)} * 2 * as_signed(f.turn_rate);
    f.heading -= static_cast<Angle>(sim_round_div_wide(turn, 65536));
    f.slide_vel = FixedVec3{scale_truncated(v.x, f.slide_root), 0, scale_truncated(v.z, f.slide_root)};
    f.slide_turned = 1;
    f.vel.x = wrap_add(f.vel.x, f.slide_vel.x);
    f.vel.z = wrap_add(f.vel.z, f.slide_vel.z);
  } else {
    f.slide_vel = FixedVec3{};
    f.at_speed = 0;
  }
}

bool fighter_start_dodge(Fighter& f, const BattleData& d) {
  if (!(f.flags & (kActDodgeRight | kActDodgeLeft)) || f.grounded_once != 1) return false;
  if (!((f.state >= kStateWalk && f.state <= kStateFall) || (f.state >= kStateIdle && f.state <= kStateSideStep)))
    return false;
  FixedVec3 v;
  sim_rotate_y(v, f.prev_vel, 0u - f.heading);  // the move velocity in the fighter's frame
  const bool air = f.on_ground != 1;
  const Fixed side = air ? f.dodge_air : f.dodge_ground;
  // Right wins when both flags are set; in the fighter's frame it is towards negative x.
  const bool right = (f.flags & kActDodgeRight) != 0;
  const Fixed x = right ? wrap_sub(v.x, side) : wrap_add(v.x, side);
  f.dodge_vel = FixedVec3{sim_mul(x, 65371), v.y, sim_mul(v.z, 65371)};
  // Right adds 0, left 1 and the air 2, so an airborne left dodge plays kClipDodge + 3.
  fighter_set_motion(f, d, kClipDodge + (right ? 0 : 1) + (air ? 2 : 0), kStateDodge, kModeStarting, 0);
  f.combat.shot_immune = kDodgeImmune;
  f.slide_vel = FixedVec3{};
  f.at_speed = 0;
  return true;
}

void fighter_dodge_step(Fighter& f, const BattleData& d, int64_t n) {
  f.prev_pos = f.pos;
  f.prev_phase = f.phase;
  fighter_turn(f);
  f.phase = wrap_add(f.phase, kFixedOne);
  const bool air = f.on_ground != 1;
  if (f.mode == kModeLooping) {
    f.dodge_vel.x = scale_truncated(f.dodge_vel.x, 65207);
    f.dodge_vel.z = scale_truncated(f.dodge_vel.z, 65207);
    // dodge_vel stays in the fighter's frame and is turned anew each step, so steering bends the
    // path.
    turn_vel_to_heading(f, f.dodge_vel);
    if (f.phase >= f.loop_end) {
      f.mode = kModeStopping;
      f.dodge_glide = 0;
    }
  } else if (f.mode == kModeStarting) {
    const int64_t whole = (int64_t{f.loop_start} + 0xFFFF) >> 16;  // loop_start rounded up to whole steps
    // Rounded up to an even step: a loop_start of 6.5 counts as 7 and waits for phase 8.
    if (f.phase >= 2 * ((whole + 1) / 2) * kFixedOne) {
      f.mode = kModeLooping;
      f.dodge_glide = 1;
    }
  } else {
    const Fixed l = f.clip_length;
    if (f.phase < l) {
      if (!air) {
        // Ten steps before the end this is 0.05 + 9.5 * 0.05 = 0.525, one step before it 0.075. It
        // scales an unchanged dodge_vel, so the braking is linear and does not compound.
        const Fixed k = wrap_add(3277, sim_mul(wrap_sub(wrap_sub(l, f.phase), kFixedOne / 2), 3277));
        turn_vel_to_heading(f,
                            FixedVec3{sim_mul(k, f.dodge_vel.x), sim_mul(k, f.dodge_vel.y), sim_mul(k, f.dodge_vel.z)});
      } else {
        const FixedVec3 old = f.vel;
        f.vel.x = scale_truncated(f.vel.x, 62173);
        f.vel.z = scale_truncated(f.vel.z, 62173);
        // fighter_air_step below records only its own change, so this braking has to be added
        // here.
        f.thrust.x = wrap_add(f.thrust.x, wrap_sub(f.vel.x, old.x));
        f.thrust.z = wrap_add(f.thrust.z, wrap_sub(f.vel.z, old.z));
      }
    } else {
      land_or_fall(f, d);
    }
  }
  if (air) fighter_air_step(f, n);
}

void fighter_stagger_step(Fighter& f, const BattleData& d) {
  advance(f, false);
  // The switch to idle comes before the root motion is read, so that call already sees the new
  // state.
  if (f.phase >= f.combat.hit_clip_end) start_air_idle(f, d);
  FixedVec3 v;
  sim_rotate_y(v, fighter_clip_root_motion(f, d), f.heading);
  f.vel.x = v.x;
  f.vel.z = v.z;
  if (f.on_ground != 1) f.vel.y = v.y;
}

void fighter_lunge_step(Fighter& f, const BattleData& d) {
  advance(f, false);
  FighterCombat& c = f.combat;
  Fixed speed = 0;
  if (f.mode == kModeStarting || f.mode == kModeLooping) {
    c.melee_armed = 1;
    speed = kFixedOne / 4;
    Fixed h = 0;
    // A strike made on a lock stays in place: no speed, climb or homing turn.
    if (c.melee_swing == 1) {
      speed = 0;
    } else if (c.track_shot_valid && c.track_fighter_valid) {
      const FixedVec3& p = c.track_shot_pos;
      const FixedVec3& q = c.track_fighter_pos;
      const Fixed limit = f.jump_speed_half;
      // About a tenth (6919 / 65536) of the height gap a step: 2.0 below the point gives 0.21. The
      // min and max keep the bounds in order for a negative limit, as std::clamp requires.
      h = std::clamp(sim_mul(wrap_sub(c.melee_point.y, p.y), 6919), std::min(-limit, limit), std::max(-limit, limit));
      const int64_t dx = int64_t{p.x} - q.x, dz = int64_t{p.z} - q.z;
      // The horizontal gap itself is the speed, enough to close it in one step unless speed_cap
      // holds it back at the end.
      speed = static_cast<Fixed>(std::min<uint64_t>(
          sim_isqrt_round(static_cast<uint64_t>(dx * dx) + static_cast<uint64_t>(dz * dz)), INT32_MAX));
      const int32_t a = as_signed(sim_atan2(-dx, -dz) - f.heading);
      if (a > static_cast<int32_t>(kQuarterTurn) || a < -static_cast<int32_t>(kQuarterTurn)) {
        speed = 0;  // the target is behind
      } else {
        // At most about 3.9 degrees a step for seat -1 and 5.6 for the others.
        const int32_t turn = f.seat == -1 ? 46976202 : 67108867;
        f.heading += static_cast<Angle>(std::clamp(a, -turn, turn));
      }
    }
    f.vel.y = wrap_add(h, 446);
    if (f.phase >= f.loop_end) f.mode = kModeStopping;
  } else {
    c.melee_armed = 0;
    if (f.phase >= f.clip_length) {
      f.at_speed = 0;
      land_or_fall(f, d);
    }
  }
  // Past the looping mode speed is still 0, so this stops the horizontal motion.
  turn_vel_to_heading(f, FixedVec3{0, 0, std::min(speed, f.speed_cap)});
}

void fighter_destroyed_step(Fighter& f, const BattleData& d) {
  advance(f, false);
  // The phase is held at the clip's end and steps past it again on each call, so gone_steps counts
  // the steps since the clip ran out.
  if (f.phase > f.clip_length) {
    f.phase = f.clip_length;
    f.gone_steps += 1;
  }
  FixedVec3 v;
  sim_rotate_y(v, fighter_clip_root_motion(f, d), f.heading);
  f.vel.x = v.x;
  f.vel.z = v.z;
}
